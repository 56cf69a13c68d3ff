/*
 * Backs the window's draw with the frame operations it needs: emptying a frame for reuse after the
 * swap, reading its focus path, placing tooltips and copying a deferred draw for replay.
 */
#include "zoda/window/frame/frame.h"
#include "zoda/window/frame/element_state.h"


namespace zoda::window::frame {

DeferredDraw DeferredDraw::copy_without_element() const {
  // The element stays absent, which makes draw_roots replay the copied ranges; a field added to
  // the struct must be copied here too.
  DeferredDraw copy;
  copy.text_style_stack = text_style_stack;
  copy.current_view = current_view;
  copy.priority = priority;
  copy.parent_node = parent_node;
  copy.element_id_stack = element_id_stack;
  copy.absolute_offset = absolute_offset;
  copy.prepaint_range = prepaint_range;
  copy.paint_range = paint_range;
  copy.content_mask = content_mask;
  copy.rem_size = rem_size;
  return copy;
}

Point<Pixels> tooltip_origin(Point<Pixels> mouse, Size<Pixels> size, Size<Pixels> viewport) {
  auto place = [](Pixels pointer, Pixels extent, Pixels limit) {
    Pixels after = pointer + px(1);
    if (after + extent <= limit) return after;
    // With limit 100 and extent 30, a pointer at 90 would end at 121, so the start flips to 59.
    Pixels before = pointer - extent - px(1);
    return before < px(0) ? px(0) : before;
  };
  return {place(mouse.x, size.width, viewport.width), place(mouse.y, size.height, viewport.height)};
}

Frame::Frame(Frame&&) noexcept = default;
Frame& Frame::operator=(Frame&&) noexcept = default;
Frame::~Frame() = default;

void Frame::clear() {
  element_state::detail::invalidate_element_state_hints();
  element_states.clear();
  accessed_element_states.clear();
  // True again because the list was just emptied and holds no pointers.
  accessed_cells_live = true;
  mouse_listeners.clear();
  dispatch_tree.clear();
  scene.clear();
  input_handlers.clear();
  tooltip_requests.clear();
  cursor_styles.clear();
  tab_stops.clear();
  hitboxes.clear();
  window_control_hitboxes.clear();
  deferred_draws.clear();
  inspector_instance_counts.clear();
  inspector_hitboxes.clear();
  focus.reset();
}

std::vector<FocusId> Frame::focus_path() const {
  if (!focus) return {};
  dispatch::FocusPath path = dispatch_tree.focus_path(*focus);
  // Copied out, so the draw can still compare the old path once this frame's tree is cleared.
  return std::vector<FocusId>(path.begin(), path.end());
}

}  // namespace zoda::window::frame
