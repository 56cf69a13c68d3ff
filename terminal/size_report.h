// What a CSI t size report asks for.
#pragma once

#include <cstdint>

namespace terminal::size_report {

enum class Kind : uint8_t {
  text_area_pixels = 0,  // CSI 14 t
  cell_pixels = 1,       // CSI 16 t
  text_area_chars = 2,   // CSI 18 t
  screen_chars = 3,      // CSI 19 t
  title = 4,             // CSI 21 t
};

}  // namespace terminal::size_report
