/*
 * Reads the parameters of one CSI m sequence as a series of attributes, one per call of
 * Parser::next. The cursor idx is the only state that changes, and each call moves it past what it
 * used, from one parameter up to a whole colour. Colons bind parameters into a group, which is
 * understood as a whole or reported as unknown. Unknown attributes point into the caller's
 * parameter array, so that array must outlive them.
 */
#include "terminal/stream/sgr.h"

namespace terminal::sgr {

const char* kind_name(Attribute::Kind kind) {
  // Indexed by the enumerator's value; the order must match Attribute::Kind.
  static constexpr const char* names[] = {
      "unset", "unknown", "bold", "reset_bold", "italic", "reset_italic", "faint", "underline",
      "underline_color", "underline_color_256", "reset_underline_color", "overline", "reset_overline",
      "blink", "reset_blink", "inverse", "reset_inverse", "invisible", "reset_invisible",
      "strikethrough", "reset_strikethrough", "direct_color_fg", "direct_color_bg", "bg_8", "fg_8",
      "reset_fg", "reset_bg", "bright_bg_8", "bright_fg_8", "bg_256", "fg_256",
  };
  return names[static_cast<size_t>(kind)];
}

Attribute Parser::unknown_from(size_t start, size_t end) const {
  Attribute a;
  a.kind = Attribute::Kind::unknown;
  a.full = params;
  a.partial = params.subspan(start, end - start);
  return a;
}

// Moves idx from inside a colon group to just past its end. For 4:3:1;5 and idx 0 it stops on the
// 1 at index 2, the first parameter with no colon after it, and leaves idx at 3.
void Parser::consumeUnknownColon() {
  while (idx + 1 < params.size() && colon_after(idx)) ++idx;
  ++idx;
}

std::optional<color::RGB> Parser::parseDirectColor(size_t code_at) {
  // idx is on the 2; the code and at least four more parameters must remain.
  if (params.size() - code_at < 5) return std::nullopt;
  auto rgb_at = [&](size_t at) {
    return color::RGB{static_cast<uint8_t>(params[at]), static_cast<uint8_t>(params[at + 1]),
                      static_cast<uint8_t>(params[at + 2])};
  };
  // Semicolon form: 38;2;10;20;30 has idx 1, reads indexes 2 to 4 and leaves idx at 5.
  if (!colon_after(code_at)) {
    auto rgb = rgb_at(idx + 1);
    idx += 4;
    return rgb;
  }
  // Counts colons from the 2 onward. 38:2:r:g:b has three; 38:2:x:r:g:b has four, with an extra
  // value before red. Taking the colour from the end of the group serves both forms. Components
  // keep their low 8 bits.
  size_t colons = 0;
  for (size_t j = idx; j + 1 < params.size() && colon_after(j); ++j) ++colons;
  if (colons == 3 || colons == 4) {
    size_t last = idx + colons;  // the blue component
    auto rgb = rgb_at(last - 2);
    idx = last + 1;
    return rgb;
  }
  consumeUnknownColon();
  return std::nullopt;
}

std::optional<Attribute> Parser::next() {
  using K = Attribute::Kind;
  const size_t n = params.size();
  if (idx >= n) {
    // An empty list yields one unset attribute, because CSI m means reset. Moving idx past n makes
    // the following call return none.
    bool first = idx == 0 && n == 0;
    idx = n + 1;
    if (first) return Attribute{};
    return std::nullopt;
  }

  const size_t at = idx;
  const uint16_t code = params[idx++];
  const bool colon = colon_after(at);

  // Only underline and the three colour codes take colon arguments. For the rest the whole group
  // is skipped, so 1:2;3 gives one unknown and then italic.
  if (colon && code != 4 && code != 38 && code != 48 && code != 58) {
    idx = at;
    consumeUnknownColon();
    return unknown_from(at, idx);
  }

  auto simple = [](K kind) {
    Attribute a;
    a.kind = kind;
    return a;
  };
  auto palette = [](K kind, unsigned index) {
    Attribute a;
    a.kind = kind;
    a.index = static_cast<uint8_t>(index);
    return a;
  };
  auto underline = [](Underline style) {
    Attribute a;
    a.kind = K::underline;
    a.underline = style;
    return a;
  };

  switch (code) {
    case 0: return simple(K::unset);
    case 1: return simple(K::bold);
    case 2: return simple(K::faint);
    case 3: return simple(K::italic);
    case 4: {
      if (!colon) return underline(Underline::single);
      if (idx >= n) return underline(Underline::none);  // a trailing colon: CSI 4 : m
      // Exactly one argument, as in 4:3 for curly. Styles above 5 have no enumerator and become
      // single.
      if (idx + 1 >= n || !colon_after(idx)) {
        uint16_t style = params[idx++];
        return underline(style > 5 ? Underline::single : static_cast<Underline>(style));
      }
      consumeUnknownColon();
      return unknown_from(at, idx);
    }
    case 5:
    case 6: return simple(K::blink);
    case 7: return simple(K::inverse);
    case 8: return simple(K::invisible);
    case 9: return simple(K::strikethrough);
    case 21: return underline(Underline::double_);
    case 22: return simple(K::reset_bold);
    case 23: return simple(K::reset_italic);
    case 24: return underline(Underline::none);
    case 25: return simple(K::reset_blink);
    case 27: return simple(K::reset_inverse);
    case 28: return simple(K::reset_invisible);
    case 29: return simple(K::reset_strikethrough);
    case 39: return simple(K::reset_fg);
    case 49: return simple(K::reset_bg);
    case 53: return simple(K::overline);
    case 55: return simple(K::reset_overline);
    case 59: return simple(K::reset_underline_color);
    case 38:
    case 48:
    case 58: {
      if (idx >= n) return unknown_from(at, n);
      const uint16_t form = params[idx];
      if (form == 5) {
        if (idx + 1 >= n) return unknown_from(at, n);
        // Only the low 8 bits count, so 300 selects entry 44.
        unsigned index = params[idx + 1] & 0xFF;
        idx += 2;
        return palette(code == 38 ? K::fg_256 : code == 48 ? K::bg_256 : K::underline_color_256, index);
      }
      if (form == 2) {
        if (auto rgb = parseDirectColor(at)) {
          Attribute a;
          a.kind = code == 38 ? K::direct_color_fg : code == 48 ? K::direct_color_bg : K::underline_color;
          a.rgb = *rgb;
          return a;
        }
      }
      return unknown_from(at, n);
    }
    default: break;
  }
  if (code >= 30 && code <= 37) return palette(K::fg_8, code - 30);
  if (code >= 40 && code <= 47) return palette(K::bg_8, code - 40);
  // Bright colours take palette entries 8 to 15: 94 gives 12, and 101 below gives 9.
  if (code >= 90 && code <= 97) return palette(K::bright_fg_8, code - 82);
  if (code >= 100 && code <= 107) return palette(K::bright_bg_8, code - 92);
  // The partial span runs to the end, but idx is only past this code: 99;1 gives unknown, then
  // bold.
  return unknown_from(at, n);
}

}  // namespace terminal::sgr
