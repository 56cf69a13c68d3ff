/*
 * Gives roles and actions their names and turns logical bounds into device-pixel rectangles. Both
 * name lookups use the enum value as an unchecked index into a constant array, so the array must
 * follow the order of the enum.
 */
#include "zoda/accessibility/node.h"

#include <iterator>

namespace zoda::accessibility::node {

// The names come from the same macro list as the enum, so a role added there gets its name here
// without further work.
std::string_view role_name(Role role) {
  static constexpr std::string_view names[] = {
#define ZODA_ACCESSIBILITY_ROLE(name) #name,
      ZODA_ACCESSIBILITY_ROLES(ZODA_ACCESSIBILITY_ROLE)
#undef ZODA_ACCESSIBILITY_ROLE
  };
  static_assert(std::size(names) == ROLE_COUNT);
  return names[static_cast<size_t>(role)];
}

std::string_view action_name(A11yAction action) {
  // Written by hand in the order of A11yAction: Focus is 1 and so gives "focus". A new action
  // needs its name at the same position.
  static constexpr std::string_view names[] = {"click",
                                               "focus",
                                               "blur",
                                               "collapse",
                                               "expand",
                                               "custom_action",
                                               "decrement",
                                               "increment",
                                               "hide_tooltip",
                                               "show_tooltip",
                                               "replace_selected_text",
                                               "scroll_down",
                                               "scroll_left",
                                               "scroll_right",
                                               "scroll_up",
                                               "scroll_into_view",
                                               "scroll_to_point",
                                               "set_scroll_offset",
                                               "set_text_selection",
                                               "set_sequential_focus_navigation_starting_point",
                                               "set_value",
                                               "show_context_menu"};
  // Catches a missing or surplus name, but not two names in the wrong order.
  static_assert(std::size(names) == A11Y_ACTION_COUNT);
  return names[static_cast<size_t>(action)];
}

// The far corner is summed before scaling: x 10 and width 20 at scale 1.5 give x0 15 and x1 45.
Rect Rect::from_bounds(const geometry::Bounds<geometry::Pixels>& bounds, float scale_factor) {
  float x = bounds.origin.x.value;
  float y = bounds.origin.y.value;
  float right = x + bounds.size.width.value;
  float bottom = y + bounds.size.height.value;
  return Rect{x * scale_factor, y * scale_factor, right * scale_factor, bottom * scale_factor};
}

}  // namespace zoda::accessibility::node
