#pragma once
// Character properties for printing: width in columns, grapheme break class, whether a code
// point joins a preceding cluster and whether it takes an emoji variation selector; and the
// grapheme cluster boundary test. Both are table lookups: the property table is generated at
// build time from the Unicode character database, the break table is computed at compile time.
#include <array>
#include <cstdint>

namespace terminal::unicode {

// Grapheme break classes. 18 to 20 are the line and control characters, which printing never
// sees but a complete boundary test needs.
enum class BreakClass : uint8_t {
  other = 0,
  prepend = 1,
  regional_indicator = 2,
  spacing_mark = 3,
  l = 4,
  v = 5,
  t = 6,
  lv = 7,
  lvt = 8,
  zwj = 9,
  zwnj = 10,
  extended_pictographic = 11,
  extended_pictographic_base = 12,  // an emoji modifier may follow
  emoji_modifier = 13,
  extend = 14,
  indic_conjunct_linker = 15,
  further_mark = 16,  // U+1CF5, U+1CF6, U+11A3A
  indic_conjunct_consonant = 17,
  cr = 18,
  lf = 19,
  control = 20,
};
inline constexpr unsigned break_class_count = 21;

inline constexpr uint32_t vs15 = 0xFE0E;
inline constexpr uint32_t vs16 = 0xFE0F;

struct Properties {
  uint16_t raw = 0;

  constexpr uint8_t width() const { return raw & 3; }
  // Joins a preceding cluster without changing its width.
  constexpr bool joins() const { return (raw >> 2) & 1; }
  constexpr BreakClass break_class() const { return static_cast<BreakClass>((raw >> 3) & 31); }
  constexpr bool takes_variation_selector() const { return (raw >> 8) & 1; }
};

// The generated table's three stages.
extern const uint16_t property_stage1[];
extern const uint8_t property_stage2[];
extern const uint16_t property_stage3[];

inline Properties properties(uint32_t cp) {
  if (cp > 0x10FFFF) cp = 0xFFFD;
  uint32_t block = property_stage1[cp >> 8];
  return Properties{property_stage3[property_stage2[(block << 8) | (cp & 0xFF)]]};
}

inline uint8_t width(uint32_t cp) { return properties(cp).width(); }

// The grapheme boundary test. `state` carries what the preceding code points of the cluster
// started (an emoji sequence, a run of regional indicators, an Indic conjunct); a new cluster
// starts with state 0, and each test updates it.
namespace grapheme {

using State = uint8_t;

// Entry: bit 0 set when there is a boundary, bits 1-3 the next state.
extern const std::array<uint8_t, break_class_count * break_class_count * 8> break_table;

inline uint32_t break_index(BreakClass prev, BreakClass next, State state) {
  return ((static_cast<uint32_t>(prev) * break_class_count) + static_cast<uint32_t>(next)) * 8 + (state & 7);
}

inline bool grapheme_break_classes(BreakClass prev, BreakClass next, State& state) {
  uint8_t e = break_table[break_index(prev, next, state)];
  state = static_cast<State>(e >> 1);
  return e & 1;
}

// Whether a cluster boundary lies between `prev` and `next`.
inline bool grapheme_break(uint32_t prev, uint32_t next, State& state) {
  return grapheme_break_classes(properties(prev).break_class(), properties(next).break_class(), state);
}

}  // namespace grapheme
}  // namespace terminal::unicode
