// Terminal modes: the ANSI modes (CSI Pm h/l) and DEC private modes (CSI ? Pm h/l) this library
// knows, their values packed one bit per mode, and the DECRQM mode report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace terminal::modes {

// A mode tag: the mode number in the low 15 bits, the top bit set for ANSI modes.
using Tag = uint16_t;
inline constexpr Tag ansi_flag = 0x8000;

constexpr Tag tag(uint16_t number, bool ansi) { return ansi ? static_cast<Tag>(number | ansi_flag) : number; }
constexpr uint16_t number(Tag t) { return t & 0x7FFF; }
constexpr bool is_ansi(Tag t) { return (t & ansi_flag) != 0; }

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
inline constexpr size_t mode_count = 43;

struct ModeInfo {
  Tag tag;
  std::string_view name;
  bool default_on;
};

// The table entry of a mode, indexed by its bit.
const ModeInfo& info(Mode mode);
inline Tag tag_of(Mode mode) { return info(mode).tag; }

// The known tags in ascending order (DEC modes first, the ANSI modes last) with each one's bit.
struct SortedTag {
  Tag tag;
  uint8_t bit;
};
extern const SortedTag sorted_tags[mode_count];

// The mode a tag names: a branch-free binary search over the sorted tags.
inline std::optional<Mode> modeFromTag(Tag t) {
  const SortedTag* base = sorted_tags;
  size_t n = mode_count;
  while (n > 1) {
    const size_t half = n / 2;
    base = base[half].tag <= t ? base + half : base;
    n -= half;
  }
  if (base->tag != t) return std::nullopt;
  return static_cast<Mode>(base->bit);
}

// The mode a number names, or none for numbers of 32768 and above and unknown numbers.
inline std::optional<Mode> modeFromInt(uint16_t number, bool ansi) {
  if (number >= 0x8000) return std::nullopt;
  return modeFromTag(tag(number, ansi));
}

// One bit per known mode: 32 bits followed by 16 bits.
struct Packed {
  uint32_t low = 0;
  uint16_t high = 0;

  bool operator==(const Packed&) const = default;
};

// Inline: printing asks for several modes per run of text.
inline bool getPacked(const Packed& set, Mode mode) {
  auto bit = static_cast<unsigned>(mode);
  return bit < 32 ? (set.low >> bit) & 1 : (set.high >> (bit - 32)) & 1;
}
void setPacked(Packed& set, Mode mode, bool value);

// The modes whose built-in default is on.
Packed builtin_defaults();

struct Report {
  enum class State : uint8_t { not_recognized = 0, set = 1, reset = 2, permanently_set = 3, permanently_reset = 4 };
  uint16_t number = 0;
  bool ansi = false;
  State state = State::not_recognized;

  // Writes ESC [ [?] number ; state $ y into `out` and returns the length, or 0 when `room`
  // is too small (a report is at most 16 bytes).
  size_t encode(char* out, size_t room) const;
  static constexpr size_t max_length = 16;
};

struct ModeState {
  Packed values = builtin_defaults();
  Packed saved = builtin_defaults();
  Packed defaults = builtin_defaults();

  bool get(Mode mode) const { return getPacked(values, mode); }
  void set(Mode mode, bool value) { setPacked(values, mode, value); }
  void save(Mode mode) { setPacked(saved, mode, get(mode)); }
  bool restore(Mode mode) {
    bool value = getPacked(saved, mode);
    set(mode, value);
    return value;
  }

  Report getReport(uint16_t number, bool ansi) const;
};

}  // namespace terminal::modes
