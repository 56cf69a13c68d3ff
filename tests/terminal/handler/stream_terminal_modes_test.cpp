// Mode actions and their immediate effects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/terminal/handler_fixture.h"

namespace {

using terminal::MouseEvent;
using terminal::MouseFormat;
using terminal_test::Mode;
using terminal_test::Vt;

// The hold effect follows the mode's value, not the number of sequences. In the fourth case off is
// saved, the set raises 1, the first restore raises 0 and the second finds the mode already off.
// In the fifth the saved value is on, so the restore is silent.
TEST(ModeActions, RenderHoldOncePerChange) {
  struct Case {
    std::string input;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"\x1b[?2026h\x1b[?2026h", {"renderHold 1"}},
      {"\x1b[?2026h\x1b[?2026l\x1b[?2026l", {"renderHold 1", "renderHold 0"}},
      {"\x1b[?2026l", {}},
      // Restoring calls it only when the value changes.
      {"\x1b[?2026s\x1b[?2026h\x1b[?2026r\x1b[?2026r", {"renderHold 1", "renderHold 0"}},
      {"\x1b[?2026h\x1b[?2026s\x1b[?2026r", {"renderHold 1"}},
  };
  for (const Case& c : cases) {
    // A fresh terminal for each case: some cases leave the mode on, which would swallow the next
    // case's first event.
    Vt vt;
    vt.listen_all();
    vt.write(c.input);
    EXPECT_EQ(vt.take_events(), c.events) << terminal_test::escape_bytes(c.input);
  }
}

// Event and format are separate settings, so setting a format alone leaves events at none. In the
// last case resetting 1005, which was never set, still drops the format to x10 although 1006 and
// 1016 were set before it.
TEST(ModeActions, MouseModes) {
  struct Case {
    std::string input;
    MouseEvent event;
    MouseFormat format;
  };
  const std::vector<Case> cases = {
      {"\x1b[?9h", MouseEvent::x10, MouseFormat::x10},
      {"\x1b[?1000h\x1b[?1006h", MouseEvent::normal, MouseFormat::sgr},
      {"\x1b[?1002h\x1b[?1005h", MouseEvent::button, MouseFormat::utf8},
      {"\x1b[?1003;1015h", MouseEvent::any, MouseFormat::urxvt},
      {"\x1b[?1016h", MouseEvent::none, MouseFormat::sgr_pixels},
      // A reset turns events off even while another mouse mode is still set.
      {"\x1b[?1003h\x1b[?1000l", MouseEvent::none, MouseFormat::x10},
      {"\x1b[?1006h\x1b[?1016h\x1b[?1005l", MouseEvent::none, MouseFormat::x10},
  };
  for (const Case& c : cases) {
    Vt vt;
    vt.write(c.input);
    EXPECT_EQ(vt.t().flags.mouse_event, c.event) << terminal_test::escape_bytes(c.input);
    EXPECT_EQ(vt.t().flags.mouse_format, c.format) << terminal_test::escape_bytes(c.input);
  }
  Vt vt;
  vt.write("\x1b[?1003h\x1b[?1000l");
  // The mode bit of 1003 outlives the reset of 1000, so the event flag cannot be worked out from
  // the mode bits alone.
  EXPECT_TRUE(vt.t().mode(Mode::any_event_mouse));
}

TEST(ModeActions, ColumnSwitch) {
  // Without mode 40 the switch stays off and nothing changes.
  Vt vt(80, 5);
  vt.write("hello\x1b[3;3H\x1b[?3h");
  EXPECT_FALSE(vt.t().mode(Mode::column_132));
  EXPECT_EQ(vt.t().cols, 80);
  EXPECT_EQ(vt.row(0), "hello");

  // With it the terminal becomes 132 columns wide, is erased and the cursor goes home.
  vt.write("\x1b[?40h\x1b[2;4r\x1b[3;3H\x1b[?3h");
  EXPECT_TRUE(vt.t().mode(Mode::column_132));
  EXPECT_EQ(vt.t().cols, 132);
  EXPECT_EQ(vt.t().rows, 5);
  EXPECT_EQ(vt.screen().cols(), 132);
  EXPECT_EQ(vt.row(0), "");
  EXPECT_EQ(vt.cursor().x, 0);
  EXPECT_EQ(vt.cursor().y, 0);
  // The margins from 2;4r are gone too: the region again spans all 132 columns and 5 rows.
  EXPECT_EQ(vt.t().region.right, 131);
  EXPECT_EQ(vt.t().region.bottom, 4);
  // Column 130 is x 129, so the three letters end exactly in the last column, x 131, without
  // wrapping.
  vt.write("\x1b[1;130Hxyz");
  EXPECT_EQ(vt.row(0), std::string(129, ' ') + "xyz");
  EXPECT_EQ(vt.t().tab_stops.cols(), 132);

  vt.write("\x1b[?3l");
  EXPECT_EQ(vt.t().cols, 80);
  EXPECT_EQ(vt.row(0), "");
  // At 80 columns "a" takes the last cell and "b" wraps to row 1, which shows that writing obeys
  // the new width.
  vt.write("\x1b[1;80Hab");
  EXPECT_EQ(vt.row(1), "b");
  // The alternate screen follows.
  vt.write("\x1b[?1049h\x1b[?3h\x1b[1;132Hz\x1b[?1049l");
  // The switch was made on the alternate screen, yet the primary one, active again here, must have
  // the new width as well.
  EXPECT_EQ(vt.screen().cols(), 132);
  EXPECT_EQ(vt.t().screens.alternate->cols(), 132);
}

TEST(ModeActions, ResizeRewrapsAndComesBack) {
  Vt vt(10, 3);
  // The literal is split after \xad because the following "cdef" would otherwise be read as more
  // hex digits. The first line fills all 10 cells (2 + 2 + 6), and four lines on three rows push
  // it into the scrollback.
  vt.write("\x1b[31mab\xe4\xb8\xad" "cdefgh\r\nline2\r\nline3\r\nline4");
  // At 3 columns the wide character does not fit in the one cell left after "ab" and moves to the
  // next row. Widening must not leave that gap in the text.
  ASSERT_TRUE(vt.t().resize(3, 3).has_value());
  EXPECT_SCREEN_OK(vt.screen());
  ASSERT_TRUE(vt.t().resize(20, 4).has_value());
  EXPECT_SCREEN_OK(vt.screen());
  // Narrowed and widened again, the soft-wrapped lines join up as they were, and the line the
  // taller screen has room for comes back from the scrollback.
  EXPECT_EQ(vt.row(0), "ab\xe4\xb8\xad" "cdefgh");
  EXPECT_EQ(vt.row(1), "line2");
  EXPECT_EQ(vt.row(3), "line4");
  EXPECT_FALSE(vt.t().resize(0, 4).has_value());
}

TEST(ModeActions, CursorHomeAndMargins) {
  Vt vt(20, 10);
  // Mode 69 has to be set before 5;15s for that sequence to set the side margins. Setting origin
  // mode then homes the cursor to the region's corner, x 4 and y 2, rather than leaving it at 6;6.
  vt.write("\x1b[3;8r\x1b[?69h\x1b[5;15s\x1b[6;6H\x1b[?6h");
  EXPECT_EQ(vt.cursor().x, 4);
  EXPECT_EQ(vt.cursor().y, 2);
  vt.write("\x1b[6;6H\x1b[?6l");
  EXPECT_EQ(vt.cursor().x, 0);
  EXPECT_EQ(vt.cursor().y, 0);
  // Setting mode 69 while it is already on keeps the margins; only the reset widens them to 0 to
  // 19.
  vt.write("\x1b[?69h");
  EXPECT_EQ(vt.t().region.left, 4);
  EXPECT_EQ(vt.t().region.right, 14);
  vt.write("\x1b[?69l");
  EXPECT_EQ(vt.t().region.left, 0);
  EXPECT_EQ(vt.t().region.right, 19);
}

TEST(ModeActions, SaveAndRestore) {
  Vt vt(20, 5);
  // Off is saved before the set, so the restore has to carry out the mode's effect and switch
  // screens, not just put the bit back.
  vt.write("primary\x1b[?1049s\x1b[?1049h");
  EXPECT_EQ(vt.t().screens.active_key, terminal::ScreenSet::Key::alternate);
  vt.write("\x1b[?1049r");
  EXPECT_EQ(vt.t().screens.active_key, terminal::ScreenSet::Key::primary);
  EXPECT_EQ(vt.row(0), "primary");

  vt.write("\x1b[?7s\x1b[?7l\x1b[?7r");
  EXPECT_TRUE(vt.t().mode(Mode::autowrap));
  vt.write("\x1b[?1000;1006s\x1b[?1000;1006h\x1b[?1000;1006r");
  EXPECT_EQ(vt.t().flags.mouse_event, MouseEvent::none);
  EXPECT_EQ(vt.t().flags.mouse_format, MouseFormat::x10);

  // Mode 1048 saves and restores the cursor.
  vt.write("\x1b[2;3H\x1b[?1048h\x1b[5;5H\x1b[?1048l");
  EXPECT_EQ(vt.cursor().x, 2);
  EXPECT_EQ(vt.cursor().y, 1);
  // ESC = and ESC > are the keypad mode.
  vt.write("\x1b=");
  EXPECT_TRUE(vt.t().mode(Mode::numeric_keypad_application));
  vt.write("\x1b>");
  EXPECT_FALSE(vt.t().mode(Mode::numeric_keypad_application));
}

TEST(ModeActions, ReportsOnEverySet) {
  Vt vt;
  vt.listen_all();
  vt.size = terminal::size_report::ReportSize{24, 80, 8, 16};
  // Unlike the render hold, a repeated set is answered again, while the reset sends nothing. The
  // pixel sizes are 24 rows x 16 = 384 and 80 columns x 8 = 640.
  vt.write("\x1b[?2048h\x1b[?2048h\x1b[?2048l");
  EXPECT_EQ(vt.replies, (std::vector<std::string>{"\x1b[48;24;80;384;640t", "\x1b[48;24;80;384;640t"}));
  vt.replies.clear();
  vt.t().flags.visibility = false;
  // Setting 2033 reports at once and 998n asks for the same report, hence two equal replies.
  vt.write("\x1b[?2033h\x1b[?998n");
  EXPECT_EQ(vt.take_replies(), "\x1b[?999;2n\x1b[?999;2n");
}

}  // namespace
