/*
 * Looks up, stores and reports modes from one table whose row index is both the enumerator's value
 * and the mode's bit in a packed set. A copy of the tags, sorted at compile time, serves the
 * inline search in the header, which hands that index back. A report goes from the number asked
 * for through this search to the current bit, and encode turns it into text.
 */
#include "terminal/screen/modes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace terminal::modes {
namespace {

constexpr Tag mode_ansi(uint16_t n) { return tag(n, true); }

// Rows must follow the order of the Mode enumerators, since info() indexes by enumerator and
// builtin_defaults() casts a row index back into one.
constexpr std::array<ModeInfo, mode_count> mode_table{{
    {mode_ansi(2), "keyboard_action", false},
    {mode_ansi(4), "insert", false},
    {mode_ansi(12), "send_receive", true},
    {mode_ansi(20), "linefeed_newline", false},
    {1, "cursor_key_application", false},
    {3, "column_132", false},
    {4, "smooth_scroll", false},
    {5, "reverse_video", false},
    {6, "origin", false},
    {7, "autowrap", true},
    {8, "autorepeat", false},
    {9, "x10_mouse", false},
    {12, "blinking_cursor", false},
    {25, "cursor_visible", true},
    {40, "allow_80_132", false},
    {45, "reverse_wraparound", false},
    {47, "alternate_screen_47", false},
    {66, "numeric_keypad_application", false},
    {67, "backarrow_key", false},
    {69, "left_right_margin", false},
    {1000, "normal_mouse_tracking", false},
    {1002, "button_event_mouse", false},
    {1003, "any_event_mouse", false},
    {1004, "focus_in_out", false},
    {1005, "utf8_mouse", false},
    {1006, "sgr_mouse", false},
    {1007, "alternate_scroll", true},
    {1015, "urxvt_mouse", false},
    {1016, "sgr_pixel_mouse", false},
    {1035, "numlock_modifiers", true},
    {1036, "meta_sends_escape", true},
    {1039, "alt_sends_escape", false},
    {1045, "extended_reverse_wraparound", false},
    {1047, "alternate_screen_1047", false},
    {1048, "save_cursor_1048", false},
    {1049, "alternate_screen_1049", false},
    {2004, "bracketed_paste", false},
    {2026, "synchronized_output", false},
    {2027, "grapheme_clusters", false},
    {2031, "color_scheme_reports", false},
    {2033, "visibility_reports", false},
    {2048, "in_band_resize", false},
    {5522, "kitty_clipboard_events", false},
}};

constexpr std::array<SortedTag, mode_count> modes_sorted = [] {
  std::array<SortedTag, mode_count> out{};
  for (size_t i = 0; i < mode_count; ++i) out[i] = {mode_table[i].tag, static_cast<uint8_t>(i)};
  std::sort(out.begin(), out.end(), [](const SortedTag& a, const SortedTag& b) { return a.tag < b.tag; });
  return out;
}();

// A table with fewer rows than mode_count ends in zero tags, which sort to the front and fail this
// check. ANSI tags carry the top bit, so ANSI 20 (0x8014) sorts after DEC 5522.
static_assert(modes_sorted.front().tag == 1 && modes_sorted.back().tag == mode_ansi(20));

}  // namespace

// constinit rules out run-time initialization, so lookups work even from constructors of other
// static objects. The 8 groups of 5 plus 3 must grow with mode_count, or zero tags at the end
// break the ascending order the search needs.
constinit const SortedTag sorted_tags[mode_count] = {
#define MODES_AT(i) modes_sorted[i], modes_sorted[i + 1], modes_sorted[i + 2], modes_sorted[i + 3], modes_sorted[i + 4]
    MODES_AT(0), MODES_AT(5), MODES_AT(10), MODES_AT(15), MODES_AT(20), MODES_AT(25), MODES_AT(30), MODES_AT(35),
    modes_sorted[40], modes_sorted[41], modes_sorted[42],
#undef MODES_AT
};

const ModeInfo& info(Mode mode) { return mode_table[static_cast<size_t>(mode)]; }

void setPacked(Packed& set, Mode mode, bool value) {
  auto bit = static_cast<unsigned>(mode);
  if (bit >= mode_count) {
    std::fputs("terminal::modes::setPacked: not a known mode\n", stderr);
    std::abort();
  }
  if (bit < 32) {
    set.low = value ? set.low | (1u << bit) : set.low & ~(1u << bit);
  } else {
    // Bits from 32 up live in the high word: bracketed_paste is bit 36, so here it is bit 4, mask
    // 0x10.
    auto mask = static_cast<uint16_t>(1u << (bit - 32));
    set.high = value ? static_cast<uint16_t>(set.high | mask) : static_cast<uint16_t>(set.high & ~mask);
  }
}

Packed builtin_defaults() {
  Packed set;
  for (size_t i = 0; i < mode_count; ++i) {
    if (mode_table[i].default_on) setPacked(set, static_cast<Mode>(i), true);
  }
  return set;
}

Report ModeState::getReport(uint16_t number, bool ansi) const {
  Report report{number, ansi, Report::State::not_recognized};
  static constexpr uint16_t permanently_reset_ansi[] = {1, 5, 7, 10, 11, 13, 14, 15, 16, 17, 18, 19};
  // These numbers have no table row; without this test they would be reported as not recognized.
  if (ansi ? std::find(std::begin(permanently_reset_ansi), std::end(permanently_reset_ansi), number) !=
                 std::end(permanently_reset_ansi)
           : number == 117) {
    report.state = Report::State::permanently_reset;
  } else if (auto mode = modeFromInt(number, ansi)) {
    report.state = get(*mode) ? Report::State::set : Report::State::reset;
  }
  return report;
}

size_t Report::encode(char* out, size_t room) const {
  char buf[max_length];
  size_t n = 0;
  buf[n++] = '\x1b';
  buf[n++] = '[';
  if (!ansi) buf[n++] = '?';
  // The longest report, for a five-digit DEC number, takes 12 bytes, so the buffer suffices. DEC
  // mode 7 when set gives ESC [ ? 7 ; 1 $ y, 8 bytes without a terminator.
  n = static_cast<size_t>(std::to_chars(buf + n, buf + max_length, number).ptr - buf);
  buf[n++] = ';';
  buf[n++] = static_cast<char>('0' + static_cast<int>(state));
  buf[n++] = '$';
  buf[n++] = 'y';
  if (n > room) return 0;
  std::memcpy(out, buf, n);
  return n;
}

}  // namespace terminal::modes
