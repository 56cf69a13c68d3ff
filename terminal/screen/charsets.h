#pragma once
// Character sets a program can designate into G0 to G3 and invoke into GL or GR, and the
// tables that translate printed code points for the two sets that change anything.
#include <array>
#include <cstdint>
#include <optional>

namespace terminal::charsets {

enum class Charset : uint32_t { utf8 = 0, ascii = 1, british = 2, dec_special = 3 };
enum class Slot : uint8_t { g0 = 0, g1 = 1, g2 = 2, g3 = 3 };

using Table = std::array<uint16_t, 256>;

namespace detail {
constexpr Table identity() {
  Table t{};
  for (uint16_t i = 0; i < 256; ++i) t[i] = i;
  return t;
}
constexpr Table make_british() {
  Table t = identity();
  t[0x23] = 0x00A3;
  return t;
}
constexpr Table make_dec_special() {
  Table t = identity();
  constexpr uint16_t graphics[] = {
      0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B, 0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA,
      0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
  };
  for (uint16_t i = 0; i < sizeof(graphics) / sizeof(graphics[0]); ++i) t[0x60 + i] = graphics[i];
  return t;
}
}  // namespace detail

inline constexpr Table british = detail::make_british();
inline constexpr Table dec_special = detail::make_dec_special();

// The table of a charset that translates, or null.
constexpr const Table* table(Charset c) {
  switch (c) {
    case Charset::british: return &british;
    case Charset::dec_special: return &dec_special;
    case Charset::utf8:
    case Charset::ascii: return nullptr;
  }
  return nullptr;
}

constexpr uint32_t translate(Charset c, uint32_t cp) {
  const Table* t = table(c);
  return t && cp <= 0xFF ? (*t)[cp] : cp;
}

// What a screen holds: the four designated sets, the slots invoked into GL and GR, and a
// pending single shift.
struct State {
  std::array<Charset, 4> slots{};
  Slot gl = Slot::g0;
  Slot gr = Slot::g2;
  std::optional<Slot> single_shift;

  Charset at(Slot s) const { return slots[static_cast<uint8_t>(s)]; }
  // The set for the next printed character; a pending single shift is used up.
  Charset take() {
    if (single_shift) {
      Charset c = at(*single_shift);
      single_shift.reset();
      return c;
    }
    return at(gl);
  }
  bool operator==(const State&) const = default;
};

}  // namespace terminal::charsets
