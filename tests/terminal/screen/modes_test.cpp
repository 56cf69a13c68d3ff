/*
 * Checks the table of terminal modes and the state kept for them. Lookups go from a number and its
 * ANSI flag to a Mode, a Mode's position doubles as its bit in a Packed pair of 32-bit words, and
 * ModeState answers queries with encoded replies. The loops cast each index below mode_count to
 * Mode, so they rely on the enumerators being contiguous from zero.
 */
#include <gtest/gtest.h>

#include "terminal/screen/modes.h"

namespace {

using terminal::modes::builtin_defaults;
using terminal::modes::getPacked;
using terminal::modes::info;
using terminal::modes::Mode;
using terminal::modes::mode_count;
using terminal::modes::modeFromInt;
using terminal::modes::modeFromTag;
using terminal::modes::ModeState;
using terminal::modes::Packed;
using terminal::modes::Report;
using terminal::modes::setPacked;
using terminal::modes::Tag;
using terminal::modes::tag_of;

// The encoder returns a length, and the string is built from exactly that many bytes, so nothing
// here relies on a terminating zero.
std::string mode_report(const ModeState& state, uint16_t number, bool ansi) {
  char buf[Report::max_length];
  size_t n = state.getReport(number, ansi).encode(buf, sizeof(buf));
  return std::string(buf, n);
}

TEST(Modes, LookupByNumberAndKind) {
  EXPECT_EQ(modeFromInt(4, true), Mode::insert);
  EXPECT_EQ(modeFromInt(4, false), Mode::smooth_scroll);  // the same number names two modes
  EXPECT_EQ(modeFromInt(1, false), Mode::cursor_key_application);
  EXPECT_EQ(modeFromInt(5522, false), Mode::kitty_clipboard_events);
  EXPECT_EQ(modeFromInt(20, true), Mode::linefeed_newline);
  EXPECT_EQ(modeFromInt(1, true), std::nullopt);
  EXPECT_EQ(modeFromInt(0, false), std::nullopt);
  EXPECT_EQ(modeFromInt(9999, false), std::nullopt);
  EXPECT_EQ(modeFromInt(65535, false), std::nullopt);
  // 32772 is 4 with bit 15 added. A lookup that dropped the top bit would wrongly find
  // smooth_scroll here.
  EXPECT_EQ(modeFromInt(32768 + 4, false), std::nullopt);
  // Every mode is found by its own tag.
  for (size_t bit = 0; bit < mode_count; ++bit) {
    auto mode = static_cast<Mode>(bit);
    EXPECT_EQ(modeFromTag(tag_of(mode)), mode) << info(mode).name;
  }
}

TEST(Modes, PackedSetsUseBothWords) {
  Packed set;
  setPacked(set, Mode::keyboard_action, true);
  setPacked(set, Mode::kitty_clipboard_events, true);  // bit 42, in the high word
  EXPECT_TRUE(getPacked(set, Mode::kitty_clipboard_events));
  EXPECT_TRUE(getPacked(set, Mode::keyboard_action));
  EXPECT_FALSE(getPacked(set, Mode::in_band_resize));
  EXPECT_EQ(set.low, 1u);
  // Bit 42 lands at 42 - 32 = 10 of the high word, while keyboard_action is bit 0 of the low one.
  EXPECT_EQ(set.high, 1u << 10);
  setPacked(set, Mode::kitty_clipboard_events, false);
  EXPECT_EQ(set.high, 0u);
}

TEST(Modes, BuiltinDefaults) {
  Packed defaults = builtin_defaults();
  // Six bits for the six modes that the loop below expects to be on. A mode inserted ahead of one
  // of them moves its bit, and this literal has to follow.
  EXPECT_EQ(defaults.low, (1u << 2) | (1u << 9) | (1u << 13) | (1u << 26) | (1u << 29) | (1u << 30));
  EXPECT_EQ(defaults.high, 0u);

  ModeState state;
  for (size_t bit = 0; bit < mode_count; ++bit) {
    auto mode = static_cast<Mode>(bit);
    Tag t = tag_of(mode);
    auto r = state.getReport(terminal::modes::number(t), terminal::modes::is_ansi(t));
    bool on = mode == Mode::send_receive || mode == Mode::autowrap || mode == Mode::cursor_visible ||
              mode == Mode::alternate_scroll || mode == Mode::numlock_modifiers || mode == Mode::meta_sends_escape;
    EXPECT_EQ(r.state, on ? Report::State::set : Report::State::reset) << info(mode).name;
  }
}

TEST(Modes, Reports) {
  ModeState state;
  state.set(Mode::bracketed_paste, true);
  EXPECT_EQ(mode_report(state, 2004, false), "\x1b[?2004;1$y");
  EXPECT_EQ(mode_report(state, 4, true), "\x1b[4;2$y");
  // In these replies 1 is set, 2 is reset, 4 is permanently reset and 0 is not recognised. No Mode
  // yields 4, as the loop over the defaults shows, so 117 and ANSI 13 are answered without one.
  EXPECT_EQ(mode_report(state, 117, false), "\x1b[?117;4$y");
  EXPECT_EQ(mode_report(state, 13, true), "\x1b[13;4$y");
  EXPECT_EQ(mode_report(state, 9999, false), "\x1b[?9999;0$y");
  EXPECT_EQ(mode_report(state, 40000, false), "\x1b[?40000;0$y");
  // Nothing set this mode in the test: it is send_receive, which is on by default.
  EXPECT_EQ(mode_report(state, 12, true), "\x1b[12;1$y");

  char small[4];
  // The full reply takes 11 bytes. With four available the encoder returns 0 instead of a cut-off
  // sequence.
  EXPECT_EQ(state.getReport(2004, false).encode(small, sizeof(small)), 0u);
}

TEST(Modes, SaveAndRestore) {
  ModeState state;
  state.set(Mode::origin, true);
  state.save(Mode::origin);
  // Cleared between save and restore, so the true that comes back can only be the saved value.
  state.set(Mode::origin, false);
  EXPECT_TRUE(state.restore(Mode::origin));
  EXPECT_TRUE(state.get(Mode::origin));
  // The saved set starts as the defaults.
  state.set(Mode::autowrap, false);
  EXPECT_TRUE(state.restore(Mode::autowrap));
}

}  // namespace
