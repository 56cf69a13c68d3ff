#pragma once
// TEMPORARY: the least of the terminal modes and colour state that the terminal object needs
// until the stream parser's own `terminal/modes.h` and `terminal/color.h` land. The names and
// shapes follow those headers, so folding them together means including the real headers
// instead of this one and deleting it.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace terminal::modes {

// The known modes; the enumerator's value is the mode's bit in a packed set.
enum class Mode : uint8_t {
  keyboard_action, insert, send_receive, linefeed_newline,
  cursor_key_application, column_132, smooth_scroll, reverse_video, origin, autowrap, autorepeat,
  x10_mouse, blinking_cursor, cursor_visible, allow_80_132, reverse_wraparound, alternate_screen_47,
  numeric_keypad_application, backarrow_key, left_right_margin, normal_mouse_tracking,
  button_event_mouse, any_event_mouse, focus_in_out, utf8_mouse, sgr_mouse, alternate_scroll,
  urxvt_mouse, sgr_pixel_mouse, numlock_modifiers, meta_sends_escape, alt_sends_escape,
  extended_reverse_wraparound, alternate_screen_1047, save_cursor_1048, alternate_screen_1049,
  bracketed_paste, synchronized_output, grapheme_clusters, color_scheme_reports,
  visibility_reports, in_band_resize, kitty_clipboard_events,
};

// One bit per known mode: 32 bits followed by 16 bits.
struct Packed {
  uint32_t low = 0;
  uint16_t high = 0;

  bool operator==(const Packed&) const = default;
};

inline bool getPacked(const Packed& set, Mode mode) {
  auto bit = static_cast<unsigned>(mode);
  return bit < 32 ? (set.low >> bit) & 1 : (set.high >> (bit - 32)) & 1;
}

inline void setPacked(Packed& set, Mode mode, bool value) {
  auto bit = static_cast<unsigned>(mode);
  if (bit < 32) {
    set.low = value ? set.low | (uint32_t{1} << bit) : set.low & ~(uint32_t{1} << bit);
  } else {
    auto m = static_cast<uint16_t>(1u << (bit - 32));
    set.high = static_cast<uint16_t>(value ? set.high | m : set.high & ~m);
  }
}

// The modes whose built-in default is on: SRM, 7, 25, 1007, 1035 and 1036.
inline Packed builtin_defaults() {
  Packed p;
  for (Mode m : {Mode::send_receive, Mode::autowrap, Mode::cursor_visible, Mode::alternate_scroll,
                 Mode::numlock_modifiers, Mode::meta_sends_escape}) {
    setPacked(p, m, true);
  }
  return p;
}

struct ModeState {
  Packed values = builtin_defaults();
  Packed saved = builtin_defaults();
  Packed defaults = builtin_defaults();

  bool get(Mode mode) const { return getPacked(values, mode); }
  void set(Mode mode, bool value) { setPacked(values, mode, value); }
};

}  // namespace terminal::modes

namespace terminal::color {

struct RGB {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;

  bool operator==(const RGB&) const = default;
};

using Palette = std::array<RGB, 256>;

// The built-in palette: 16 named colours, the 6 × 6 × 6 cube and 24 grays.
inline const Palette& default_palette() {
  static const Palette table = [] {
    Palette p{};
    const RGB named[16] = {{29, 31, 33},    {204, 102, 102}, {181, 189, 104}, {240, 198, 116},
                           {129, 162, 190}, {178, 148, 187}, {138, 190, 183}, {197, 200, 198},
                           {102, 102, 102}, {213, 78, 83},   {185, 202, 74},  {231, 197, 71},
                           {122, 166, 218}, {195, 151, 216}, {112, 192, 177}, {234, 234, 234}};
    for (int i = 0; i < 16; ++i) p[i] = named[i];
    const uint8_t level[6] = {0, 95, 135, 175, 215, 255};
    for (int r = 0; r < 6; ++r) {
      for (int g = 0; g < 6; ++g) {
        for (int b = 0; b < 6; ++b) p[16 + 36 * r + 6 * g + b] = {level[r], level[g], level[b]};
      }
    }
    for (int k = 0; k < 24; ++k) {
      auto v = static_cast<uint8_t>(8 + 10 * k);
      p[232 + k] = {v, v, v};
    }
    return p;
  }();
  return table;
}

struct DynamicPalette {
  const Palette* original = &default_palette();
  std::bitset<256> mask;
  Palette current = default_palette();

  // The palette in use back to the default, nothing marked changed.
  void reset() {
    current = *original;
    mask.reset();
  }
};

struct DynamicRGB {
  std::optional<RGB> override_;
  std::optional<RGB> default_;
};

struct Colors {
  DynamicPalette palette;
  DynamicRGB background;
  DynamicRGB foreground;
  DynamicRGB cursor;
};

}  // namespace terminal::color
