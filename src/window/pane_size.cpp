#include "src/window/pane_size.h"

#include "src/window/window.h"

namespace mirvo_app::window {

std::optional<PaneArea> pane_size(const layout::Node&, std::string_view, const layout::PaneFrame*,
                                  const std::set<std::string>&, float, float, float) {
  return std::nullopt;
}
std::optional<ContextArea> context_area(const AppWindow&) { return std::nullopt; }
std::optional<GridSize> displayed_size(const AppWindow&, const layout::Node&, size_t, std::string_view,
                                       const std::set<std::string>&, float, float) {
  return std::nullopt;
}
std::optional<GridSize> initial_size(const AppWindow&, const layout::Node&, std::string_view, float, float) {
  return std::nullopt;
}

}  // namespace mirvo_app::window
