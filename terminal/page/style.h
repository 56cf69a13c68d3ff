#pragma once
// The style of a cell: three colours and a flag word. Styles are interned per page; id 0 is
// the default style and is never stored.
#include <cstdint>
#include <utility>

namespace terminal::style {

enum class ColorTag : uint8_t { none = 0, palette = 1, rgb = 2 };

// A palette index in the low 8 bits of `value`, or RGB as red bits 0-7, green 8-15, blue 16-23.
struct Color {
  uint32_t value = 0;
  ColorTag tag = ColorTag::none;

  static constexpr Color palette(uint8_t index) { return Color{index, ColorTag::palette}; }
  static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) {
    return Color{uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16), ColorTag::rgb};
  }
  constexpr uint8_t index() const { return static_cast<uint8_t>(value); }
  constexpr uint8_t r() const { return static_cast<uint8_t>(value); }
  constexpr uint8_t g() const { return static_cast<uint8_t>(value >> 8); }
  constexpr uint8_t b() const { return static_cast<uint8_t>(value >> 16); }

  // The bits that count: none has no value, a palette colour only its index.
  constexpr uint32_t significant() const {
    switch (tag) {
      case ColorTag::none: return 0;
      case ColorTag::palette: return value & 0xFF;
      case ColorTag::rgb: return value & 0xFFFFFF;
    }
    return 0;
  }
  constexpr bool operator==(const Color& o) const { return tag == o.tag && significant() == o.significant(); }
};

enum class Underline : uint8_t { none = 0, single = 1, double_ = 2, curly = 3, dotted = 4, dashed = 5 };

namespace flag {
inline constexpr uint16_t bold = 1 << 0;
inline constexpr uint16_t italic = 1 << 1;
inline constexpr uint16_t faint = 1 << 2;
inline constexpr uint16_t blink = 1 << 3;
inline constexpr uint16_t inverse = 1 << 4;
inline constexpr uint16_t invisible = 1 << 5;
inline constexpr uint16_t strikethrough = 1 << 6;
inline constexpr uint16_t overline = 1 << 7;
inline constexpr uint16_t underline_shift = 8;
inline constexpr uint16_t underline_mask = 7 << 8;
}  // namespace flag

struct Style {
  Color fg_color;
  Color bg_color;
  Color underline_color;
  uint16_t flags = 0;

  constexpr Underline underline() const { return static_cast<Underline>((flags & flag::underline_mask) >> 8); }
  constexpr void set_underline(Underline u) {
    flags = static_cast<uint16_t>((flags & ~flag::underline_mask) | (static_cast<uint16_t>(u) << 8));
  }
  constexpr bool has(uint16_t f) const { return (flags & f) != 0; }

  constexpr bool eql(const Style& o) const {
    return flags == o.flags && fg_color == o.fg_color && bg_color == o.bg_color && underline_color == o.underline_color;
  }
  constexpr bool operator==(const Style& o) const { return eql(o); }
  constexpr bool is_default() const { return eql(Style{}); }

  uint64_t hash() const;
};

static_assert(sizeof(Color) == 8);
static_assert(sizeof(Style) == 28);

// How a page's style set hashes, compares and drops styles.
struct SetContext {
  uint64_t hash(const Style& s) const { return s.hash(); }
  bool eql(const Style& value, const Style& item) const { return value.eql(item); }
  void deleted(Style&) const {}
  // Field by field: the value is usually the cursor's style, changed a field at a time just
  // before, and a whole-struct copy would read those fresh stores with wider, overlapping
  // loads that the processor cannot forward.
  void store(Style& item, const Style& value) const {
    for (auto [to, from] : {std::pair{&item.fg_color, &value.fg_color}, std::pair{&item.bg_color, &value.bg_color},
                            std::pair{&item.underline_color, &value.underline_color}}) {
      to->value = from->value;
      to->tag = from->tag;
    }
    item.flags = value.flags;
  }
};

}  // namespace terminal::style
