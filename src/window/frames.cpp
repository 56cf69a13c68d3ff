#include "src/window/frames.h"

#include "src/window/window.h"
#include "zoda/elements/div_element.h"

namespace mirvo_app::window {

const layout::PaneFrame* pane_frame(const AppWindow&) { return nullptr; }
zoda::AnyElement frame_pane(const layout::Node&, const layout::PaneFrame&, bool, zoda::AnyElement content,
                            std::optional<zoda::AnyElement>) {
  return content;
}
zoda::AnyElement separator(AppWindow&, const layout::Node&, bool, size_t, float) {
  return zoda::element::into_any_element(zoda::div());
}
bool grip_pressed(AppWindow&, const std::string&, size_t, bool) { return false; }
bool pointer_moved(AppWindow&, Point, bool) { return false; }
void pointer_released(AppWindow&) {}

}  // namespace mirvo_app::window
