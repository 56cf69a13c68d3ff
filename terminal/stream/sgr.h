// The SGR parser: the parameters of one CSI ... m sequence become a series of attributes. It is
// the only sequence whose parameters may be separated by colons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "terminal/screen/color.h"

namespace terminal::sgr {

enum class Underline : uint8_t { none, single, double_, curly, dotted, dashed };

struct Attribute {
  enum class Kind : uint8_t {
    unset, unknown, bold, reset_bold, italic, reset_italic, faint, underline, underline_color,
    underline_color_256, reset_underline_color, overline, reset_overline, blink, reset_blink,
    inverse, reset_inverse, invisible, reset_invisible, strikethrough, reset_strikethrough,
    direct_color_fg, direct_color_bg, bg_8, fg_8, reset_fg, reset_bg, bright_bg_8, bright_fg_8,
    bg_256, fg_256,
  };

  Kind kind = Kind::unset;
  Underline underline = Underline::none;  // underline
  color::RGB rgb;                          // underline_color, direct_color_fg, direct_color_bg
  uint8_t index = 0;                       // palette kinds
  // unknown: every parameter of the sequence, and the part that was not understood.
  std::span<const uint16_t> full;
  std::span<const uint16_t> partial;
};

const char* kind_name(Attribute::Kind kind);

struct Parser {
  std::span<const uint16_t> params;
  uint32_t separators = 0;  // bit i: parameter i was followed by a colon
  size_t idx = 0;

  // The next attribute, or none once the parameters are used up.
  std::optional<Attribute> next();

 private:
  bool colon_after(size_t i) const { return i < 32 && ((separators >> i) & 1) != 0; }
  std::optional<color::RGB> parseDirectColor(size_t code_at);
  void consumeUnknownColon();
  Attribute unknown_from(size_t start, size_t end) const;
};

}  // namespace terminal::sgr
