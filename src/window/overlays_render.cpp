#include "src/window/overlays_render.h"

#include "src/window/window.h"

namespace mirvo_app::window {

std::vector<zoda::AnyElement> render_overlays(AppWindow&, zoda::Window&, zoda::App&, float, float,
                                              const OverlayParts&) {
  return {};
}

}  // namespace mirvo_app::window
