// The text view whose content is being prepainted or painted: the innermost entry of the kit's
// text-view stack. Pieces of a view (inline text, objects, flows, custom blocks) read its flags,
// style, line spans and selection adapter through it.
#pragma once

#include <optional>

#include "kit/base/text/state.h"

namespace dedo_rive::text::view_stack {

// The innermost text view state, when one is being drawn.
std::optional<zoda::Entity<state::TextViewState>> current_text_view(const zoda::App& app);

// The view's last multi-click in window coordinates: its point and line bounds moved by the
// content origin and, in a scrollable view, the list's scroll offset.
struct WindowMultiClick {
  zoda::Point<zoda::Pixels> point;
  std::optional<zoda::Bounds<zoda::Pixels>> line_bounds;
  uint32_t granularity = 0;
};
std::optional<WindowMultiClick> multi_click_in_window(const state::TextViewState& view);

// Whether a participant's published selection holds both ends.
bool has_window_selection(const state::TextViewState& view, const zoda::App& app);
// Whether a click in the view must leave links alone: a selection of the view's own is shown or
// pending, or (in a selectable view) the window selection holds one in it.
bool selection_blocks_links(const state::TextViewState& view, const zoda::App& app);

// Pushes the view onto the stack for the scope.
class TextViewScope {
 public:
  TextViewScope(zoda::AnyEntity view, zoda::App& app);
  ~TextViewScope();
  TextViewScope(const TextViewScope&) = delete;
  TextViewScope& operator=(const TextViewScope&) = delete;

 private:
  zoda::App& app_;
};

}  // namespace dedo_rive::text::view_stack
