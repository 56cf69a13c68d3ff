/*
 * Tells which text view is being drawn and what selection it holds. `TextViewScope` keeps a view
 * on the stack while it lives, and `current_text_view` reads the top entry. The other functions
 * work on a view state passed to them, reading its flags and the window selection's snapshot.
 */
#include "kit/base/text/view_stack.h"

#include "kit/base/global_state.h"
#include "zoda/app/app.h"

namespace dedo_rive::text::view_stack {

std::optional<zoda::Entity<state::TextViewState>> current_text_view(const zoda::App& app) {
  const GlobalState* global = app.try_global<GlobalState>();
  if (!global) return std::nullopt;
  auto stack = global->text_view_states.borrow();
  if (stack->empty()) return std::nullopt;
  return stack->back().downcast<state::TextViewState>();
}

std::optional<WindowMultiClick> multi_click_in_window(const state::TextViewState& view) {
  if (!view.multi_click) return std::nullopt;
  // The click is stored relative to the content: a point at (10, 50), with the origin at (100,
  // 200) and a scroll offset of (0, -30), comes out at (110, 220).
  zoda::Point<zoda::Pixels> shift = view.bounds.origin;
  if (view.scrollable) {
    const zoda::Point<zoda::Pixels> offset = view.list_state.scroll_px_offset_for_scrollbar();
    shift = {shift.x + offset.x, shift.y + offset.y};
  }
  WindowMultiClick out;
  out.point = {view.multi_click->point.x + shift.x, view.multi_click->point.y + shift.y};
  if (view.multi_click->line_bounds) {
    zoda::Bounds<zoda::Pixels> b = *view.multi_click->line_bounds;
    b.origin = {b.origin.x + shift.x, b.origin.y + shift.y};
    out.line_bounds = b;
  }
  out.granularity = view.multi_click->granularity;
  return out;
}

bool has_window_selection(const state::TextViewState& view, const zoda::App& app) {
  const auto& snapshot = view.selection_adapter.handle().state().read(app).snapshot;
  return snapshot && snapshot->anchor_position && snapshot->focus_position;
}

bool selection_blocks_links(const state::TextViewState& view, const zoda::App& app) {
  if (view.all_selected || view.multi_click || view.multi_click_text) return true;
  // The view's own selection, tested above, blocks links even when the view is not selectable.
  return view.selectable && has_window_selection(view, app);
}

TextViewScope::TextViewScope(zoda::AnyEntity view, zoda::App& app) : app_(app) {
  app_.default_global<GlobalState>().push_text_view_state(std::move(view));
}

// Scopes must end in the reverse order of their start, so that each pop matches its own push.
TextViewScope::~TextViewScope() { app_.default_global<GlobalState>().pop_text_view_state(); }

}  // namespace dedo_rive::text::view_stack
