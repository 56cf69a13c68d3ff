/*
 * Turns what a node recorded but its component cannot use into warnings, all sent through `warn`
 * under `TARGET`. The functions share no state and return nothing, so callers may run them in
 * whatever order suits them. The ones given a list warn once per offending entry, while the key
 * and surface checks test one condition at a time. Input with nothing to report produces no
 * output.
 */
#include "kit/shell/materialize/warnings.h"

#include <algorithm>

#include "kit/shell/materialize/report.h"

namespace rizi_vivuz::materialize {

// The key is copied nowhere: a view of it goes to `warn`, so `behavior` has to stay alive for the
// call.
void warn_ignored_key(const Behavior& behavior, std::string_view component) {
  if (!behavior.id) return;
  warn(TARGET, "id(\"{}\") is ignored on a {}: it is already identified by the id passed to {}.new(...)",
       std::string_view(*behavior.id), component, component);
}

void warn_unsupported(std::string_view component, std::span<const std::pair<std::string_view, bool>> methods) {
  for (const auto& [method, given] : methods)
    if (given)
      warn(TARGET, "`{}` is not a {} method: base's {} has no such builder, so the call is dropped", method, component,
           component);
}

// The second half of each pair goes unused; the slot's name alone identifies what was dropped.
void warn_unread_slots(std::span<const std::pair<std::string_view, uint32_t>> remaining, std::string_view component) {
  for (const auto& [slot, target] : remaining)
    warn(TARGET,
         "{} has no `{}` slot, so the element given to it is not rendered at all: a slot element is not drawn as an "
         "ordinary child",
         component, slot);
}

void warn_unhonoured_a11y(const Behavior& behavior, std::string_view component,
                          std::span<const std::string_view> honoured) {
  // The optional fields are tested for presence, not value, so an explicit `tab_stop` of false or
  // `tab_index` of 0 still counts as recorded. The names must match the spelling callers use in
  // `honoured`, since they are compared as text.
  const std::pair<std::string_view, bool> recorded[] = {
      {"track_focus", behavior.track_focus.has_value()},
      {"content_focus_handle", behavior.content_focus_handle.has_value()},
      {"tab_index", behavior.tab_index.has_value()},
      {"tab_stop", behavior.tab_stop.has_value()},
      {"role", behavior.role.has_value()},
      {"aria_selected", behavior.aria_selected.has_value()},
      {"aria_active_descendant", behavior.aria_active_descendant},
  };
  for (const auto& [method, given] : recorded) {
    if (!given || std::find(honoured.begin(), honoured.end(), method) != honoured.end()) continue;
    warn(TARGET,
         "`{}` is not wired on a {}: base's {} owns this part of its own focus and accessibility. Put it on an element "
         "around it",
         method, component, component);
  }
}

void warn_without_surface(std::string_view component, const zoda::StyleRefinement& base, const StateStyles& states,
                          size_t children) {
  // Comparing with a default-constructed refinement finds a style set in whichever field, without
  // listing the fields here.
  if (!(base == zoda::StyleRefinement{}))
    warn(TARGET,
         "styles on a {} are ignored: it has no box of its own. Style the element you gave to `trigger`, or the one you "
         "gave to `content`",
         component);
  if (states.any()) warn(TARGET, "state styles on a {} are ignored; put them on the element you gave to `trigger`", component);
  // The three checks are independent, so one node can draw up to three warnings.
  if (children > 0)
    warn(TARGET, "a {} renders its `trigger` and `content` slots and nothing else, so the {} ordinary children given to it "
         "are dropped",
         component, children);
}

}  // namespace rizi_vivuz::materialize
