#include "kit/base/input/base/editor_scrollbar.h"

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

template class EditorScrollbar<TextareaMode>;
template class EditorScrollbar<EditorMode>;

}  // namespace dedo_rive::input
