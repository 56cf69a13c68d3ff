// The fonts the application carries for its terminals, registered with the text system at start.
#pragma once

#include <span>
#include <string_view>

#include "zoda/base/error.h"

namespace zoda::text_system {
class TextSystem;
}

namespace mirvo_app::terminal {

// One font file compiled into the application: its file name and its bytes.
struct EmbeddedFont {
  std::string_view name;
  std::string_view bytes;
};

// "JetBrains Mono" in medium and bold, upright and italic.
std::span<const EmbeddedFont> embedded_fonts();

// Hands every embedded font to the text system.
zoda::Result<void> add_embedded_fonts(zoda::text_system::TextSystem& text_system);

}  // namespace mirvo_app::terminal
