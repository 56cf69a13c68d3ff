// The terminal library's 24-bit colour.
#pragma once

#include <cstdint>

namespace terminal::color {

struct RGB {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;

  bool operator==(const RGB&) const = default;
};

}  // namespace terminal::color
