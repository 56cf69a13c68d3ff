// The interface font the application carries, registered with the text system at start so the
// windows find it by its family name, "Geist", whether or not the system has it installed.
#pragma once

#include <span>
#include <string_view>

#include "zoda/base/error.h"

namespace zoda::text_system {
class TextSystem;
}

namespace mirvo_app::window {

// One font file compiled into the application: its file name and its bytes.
struct InterfaceFont {
  std::string_view name;
  std::string_view bytes;
};

// "Geist" in regular, italic, medium, semibold and bold.
std::span<const InterfaceFont> interface_fonts();

// Hands every interface font to the text system.
zoda::Result<void> add_interface_fonts(zoda::text_system::TextSystem& text_system);

}  // namespace mirvo_app::window
