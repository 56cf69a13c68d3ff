/*
 * Wraps the bytes of each compiled-in font without copying them and registers the lot in one call,
 * so those bytes must outlive the text system's use of them.
 */
#include "src/window/fonts.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "zoda/platform/text_system.h"
#include "zoda/text_system/text_system.h"

namespace mirvo_app::window {

zoda::Result<void> add_interface_fonts(zoda::text_system::TextSystem& text_system) {
  std::vector<zoda::text_system::FontData> fonts;
  for (const InterfaceFont& font : interface_fonts())
    fonts.push_back(zoda::text_system::FontData::from_static(
        {reinterpret_cast<const uint8_t*>(font.bytes.data()), font.bytes.size()}));
  return text_system.add_fonts(std::move(fonts));
}

}  // namespace mirvo_app::window
