#include "terminal/screen/unicode.h"

#include <array>

namespace terminal::unicode {
namespace {

using BC = BreakClass;

// States of the boundary test. 0 means nothing is known beyond the previous code point.
constexpr uint8_t gb_none = 0;
constexpr uint8_t gb_emoji = 1;            // Extended_Pictographic Extend*
constexpr uint8_t gb_emoji_zwj = 2;        // Extended_Pictographic Extend* ZWJ
constexpr uint8_t gb_ri_odd = 3;           // an unpaired regional indicator
constexpr uint8_t gb_ri_even = 4;          // a completed pair of regional indicators
constexpr uint8_t gb_conjunct = 5;         // an Indic consonant, then extenders
constexpr uint8_t gb_conjunct_linked = 6;  // an Indic consonant, then extenders with at least one linker

constexpr bool gb_is_pictographic(BC c) { return c == BC::extended_pictographic || c == BC::extended_pictographic_base; }
constexpr bool gb_is_control(BC c) { return c == BC::cr || c == BC::lf || c == BC::control; }
// Grapheme_Cluster_Break=Extend or ZWJ.
constexpr bool gb_is_extend(BC c) {
  return c == BC::extend || c == BC::zwj || c == BC::zwnj || c == BC::emoji_modifier || c == BC::indic_conjunct_linker;
}
// Indic_Conjunct_Break=Extend: the extenders that may stand between a consonant and a linker.
constexpr bool gb_is_conjunct_extend(BC c) { return c == BC::extend || c == BC::zwj || c == BC::emoji_modifier; }

constexpr uint8_t gb_initial(BC prev) {
  if (gb_is_pictographic(prev)) return gb_emoji;
  if (prev == BC::regional_indicator) return gb_ri_odd;
  if (prev == BC::indic_conjunct_consonant) return gb_conjunct;
  return gb_none;
}

// The extended grapheme cluster rules of UAX #29 for one pair of classes.
constexpr bool gb_boundary(BC prev, BC next, uint8_t state) {
  if (prev == BC::cr && next == BC::lf) return false;                     // GB3
  if (gb_is_control(prev) || gb_is_control(next)) return true;            // GB4, GB5
  if (prev == BC::l && (next == BC::l || next == BC::v || next == BC::lv || next == BC::lvt)) return false;  // GB6
  if ((prev == BC::lv || prev == BC::v) && (next == BC::v || next == BC::t)) return false;                   // GB7
  if ((prev == BC::lvt || prev == BC::t) && next == BC::t) return false;  // GB8
  if (gb_is_extend(next)) return false;                                   // GB9
  if (next == BC::spacing_mark) return false;                             // GB9a
  if (prev == BC::prepend) return false;                                  // GB9b
  if (next == BC::indic_conjunct_consonant && state == gb_conjunct_linked) return false;  // GB9c
  if (prev == BC::zwj && state == gb_emoji_zwj && gb_is_pictographic(next)) return false;  // GB11
  if (prev == BC::regional_indicator && next == BC::regional_indicator && state == gb_ri_odd) return false;  // GB12, GB13
  return true;                                                            // GB999
}

constexpr uint8_t gb_next_state(BC next, uint8_t state, bool boundary) {
  if (gb_is_pictographic(next)) return gb_emoji;
  if (next == BC::regional_indicator) return !boundary && state == gb_ri_odd ? gb_ri_even : gb_ri_odd;
  if (next == BC::indic_conjunct_consonant) return gb_conjunct;
  if (boundary) return gb_none;
  bool conjunct = state == gb_conjunct || state == gb_conjunct_linked;
  if (next == BC::zwj) {
    if (state == gb_emoji) return gb_emoji_zwj;
    return conjunct ? state : gb_none;
  }
  if (next == BC::indic_conjunct_linker) {
    if (state == gb_emoji) return gb_emoji;
    return conjunct ? gb_conjunct_linked : gb_none;
  }
  if (gb_is_extend(next)) {
    if (state == gb_emoji) return gb_emoji;
    return conjunct && gb_is_conjunct_extend(next) ? state : gb_none;
  }
  return gb_none;
}

constexpr std::array<uint8_t, break_class_count * break_class_count * 8> gb_make_table() {
  std::array<uint8_t, break_class_count * break_class_count * 8> t{};
  for (unsigned p = 0; p < break_class_count; ++p) {
    for (unsigned n = 0; n < break_class_count; ++n) {
      for (unsigned s = 0; s < 8; ++s) {
        BC prev = static_cast<BC>(p), next = static_cast<BC>(n);
        uint8_t state = s != gb_none ? static_cast<uint8_t>(s) : gb_initial(prev);
        bool boundary = gb_boundary(prev, next, state);
        uint8_t after = gb_next_state(next, state, boundary);
        t[(p * break_class_count + n) * 8 + s] = static_cast<uint8_t>((after << 1) | (boundary ? 1 : 0));
      }
    }
  }
  return t;
}

}  // namespace

#include "unicode_tables.inc"

constexpr std::array<uint8_t, break_class_count * break_class_count * 8> grapheme::break_table = gb_make_table();

}  // namespace terminal::unicode
