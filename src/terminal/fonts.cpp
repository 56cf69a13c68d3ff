/*
 * Collects the fonts compiled into the application and registers them with the text system in a
 * single call, wrapping their bytes as static data that must stay in place afterwards.
 */
#include "src/terminal/fonts.h"

#include <vector>

#include "zoda/platform/text_system.h"
#include "zoda/text_system/text_system.h"

namespace mirvo_app::terminal {

zoda::Result<void> add_embedded_fonts(zoda::text_system::TextSystem& text_system) {
  std::vector<zoda::text_system::FontData> fonts;
  for (const EmbeddedFont& font : embedded_fonts())
    fonts.push_back(zoda::text_system::FontData::from_static(
        {reinterpret_cast<const uint8_t*>(font.bytes.data()), font.bytes.size()}));
  return text_system.add_fonts(std::move(fonts));
}

}  // namespace mirvo_app::terminal
