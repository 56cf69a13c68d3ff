#include "src/window/look.h"

namespace mirvo_app::window {

zoda::Hsla color_of(std::string_view) { return zoda::Hsla{}; }
zoda::Div apply_look(zoda::Div box, const layout::Node&, bool) { return box; }
zoda::Div paint(zoda::Div box, const layout::Background&) { return box; }
zoda::Div shadow(zoda::Div box, const std::optional<std::string>&) { return box; }

}  // namespace mirvo_app::window
