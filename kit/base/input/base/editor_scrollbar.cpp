/*
 * Builds a fresh scrollbar for the field in each prepaint, from the scroll geometry that the last
 * layout of the text left in the state. Layout asks for the full box, prepaint makes the scrollbar
 * and lays it out as a root of its own, and paint draws that same element. The text must have been
 * laid out earlier in the frame, or the thumb would show older geometry. Between the steps nothing
 * is kept here but the prepared element.
 */
#include "kit/base/input/base/editor_scrollbar.h"

#include "kit/base/input/base/state.h"
#include "kit/base/scrollbar/scrollbar.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace dedo_rive::input {

template <class M>
std::pair<zoda::LayoutId, zoda::element::NoState> EditorScrollbar<M>::request_layout(
    const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Window& window, zoda::App& app) {
  zoda::Style style = zoda::Style::default_style();
  style.size.width = zoda::Length::fraction(1.0f);
  style.size.height = zoda::Length::fraction(1.0f);
  return {window.request_layout(style, {}, app), {}};
}

template <class M>
typename EditorScrollbar<M>::PrepaintState EditorScrollbar<M>::prepaint(const zoda::GlobalElementId*,
                                                                        const zoda::inspector::InspectorElementId*,
                                                                        zoda::Bounds<zoda::Pixels>,
                                                                        RequestLayoutState&, zoda::Window& window,
                                                                        zoda::App& app) {
  const State& s = state_.read(app);
  // No geometry yet means no element, and paint then has nothing to draw.
  if (!s.scrollbar_layout) return std::nullopt;
  // Copied out of the state, because the app is passed on as mutable further down.
  const ScrollbarLayout bar = *s.scrollbar_layout;

  // The offset the layout recorded goes into the handle first, so the thumb stands where the
  // text was drawn in this same frame.
  SharedScrollbarHandle handle = scrollbar_handle(s.scroll_handle);
  // The handle is written only when its offset differs from the recorded one, so a settled field
  // does not set its scroll position again each frame.
  const zoda::Point<zoda::Pixels> held = handle->offset();
  if (held.x.value != bar.scroll_offset.x.value || held.y.value != bar.scroll_offset.y.value)
    handle->set_offset(bar.scroll_offset);

  // Wrapped lines never overflow sideways: the vertical bar alone. The two kinds keep their state
  // apart.
  Scrollbar built = bar.soft_wrap
                        ? Scrollbar(std::move(handle)).id("editor-scrollbar-vertical").axis(scrollbar::ScrollbarAxis::Vertical)
                        : Scrollbar(std::move(handle)).id("editor-scrollbar");
  // The bar works with the recorded bounds, not with the box given to this element, so it matches
  // the area the text was laid out in.
  zoda::AnyElement element = zoda::element::into_any_element(
      std::move(built).viewport(bar.bounds).scroll_size(bar.content_size));
  (void)element.prepaint_as_root(bar.bounds.origin,
                                 {zoda::AvailableSpace::definite(bar.bounds.size.width),
                                  zoda::AvailableSpace::definite(bar.bounds.size.height)},
                                 window, app);
  return element;
}

template <class M>
void EditorScrollbar<M>::paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                               zoda::Bounds<zoda::Pixels>, RequestLayoutState&, PrepaintState& prepainted,
                               zoda::Window& window, zoda::App& app) {
  if (prepainted) prepainted->paint(window, app);
}

// The single-line mode has no instance: the definitions are in this file, so using it with
// `InputMode` would not link.
template class EditorScrollbar<TextareaMode>;
template class EditorScrollbar<EditorMode>;

}  // namespace dedo_rive::input
