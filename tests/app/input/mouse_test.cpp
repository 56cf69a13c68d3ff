// The emulator's mouse reports, scrolling and the selection gesture.
#include <gtest/gtest.h>

#include "src/vt/vt.h"

namespace mirvo_app::vt {
namespace {

TEST(EncodeMouse, ReportsUnderTrackingAndNeverTheSameMotionTwice) {
  Vt vt(80, 24);
  EXPECT_EQ(vt.encode_mouse(DEDEDOZ_MOUSE_ACTION_PRESS, 1, 0, 9, 18, true, 5, 5), "");
  vt.write("\x1b[?1003h\x1b[?1006h");  // any motion, SGR format
  EXPECT_EQ(vt.encode_mouse(DEDEDOZ_MOUSE_ACTION_PRESS, 1, 0, 9, 18, true, 9 * 2 + 1, 18 * 3 + 1), "\x1b[<0;3;4M");
  EXPECT_EQ(vt.encode_mouse(DEDEDOZ_MOUSE_ACTION_MOTION, 1, 0, 9, 18, true, 9 * 4 + 1, 18 * 3 + 1),
            "\x1b[<32;5;4M");
  // The same motion again is not reported; a release always is.
  EXPECT_EQ(vt.encode_mouse(DEDEDOZ_MOUSE_ACTION_MOTION, 1, 0, 9, 18, true, 9 * 4 + 2, 18 * 3 + 2), "");
  EXPECT_EQ(vt.encode_mouse(DEDEDOZ_MOUSE_ACTION_RELEASE, 1, 0, 9, 18, false, 9 * 4 + 2, 18 * 3 + 2),
            "\x1b[<0;5;4m");
  // Fractional cells are rounded and the position kept in its cell; the middle button.
  EXPECT_EQ(vt.encode_mouse(DEDEDOZ_MOUSE_ACTION_PRESS, 3, 0, 8.6f, 17.6f, true, 8.6f * 10 + 0.5f, 0.5f),
            "\x1b[<1;11;1M");
  EXPECT_EQ(vt.encode_mouse(DEDEDOZ_MOUSE_ACTION_PRESS, 4, 0, 9, 18, false, 0, 0), "\x1b[<64;1;1M");
}

TEST(Scrolling, ViewportMovesThroughHistory) {
  Vt vt(10, 4);
  for (int i = 0; i < 20; ++i) vt.write("line\r\n");
  auto bottom = vt.scrollbar();
  ASSERT_TRUE(bottom);
  EXPECT_EQ(bottom->len, 4u);
  vt.scroll_viewport(-3);
  EXPECT_EQ(vt.scrollbar()->offset, bottom->offset - 3);
  vt.scroll_to_top();
  EXPECT_EQ(vt.scrollbar()->offset, 0u);
  vt.scroll_to_row(5);
  EXPECT_EQ(vt.scrollbar()->offset, 5u);
  vt.scroll_to_bottom();
  EXPECT_EQ(vt.scrollbar()->offset, bottom->offset);
  EXPECT_FALSE(vt.alternate_screen());
  vt.write("\x1b[?1049h");
  EXPECT_TRUE(vt.alternate_screen());
}

TEST(Selection, PressDragReleaseSelectsAndCopies) {
  Vt vt(20, 4);
  vt.write("hello world\r\nsecond");
  // The end cell counts once the pointer is past 60% of it.
  EXPECT_FALSE(vt.selection_text());
  vt.select(DEDEDOZ_SELECTION_GESTURE_PRESS, 0, 0, 1, 1, 9, 72);
  vt.select(DEDEDOZ_SELECTION_GESTURE_DRAG, 4, 0, 9 * 4 + 7, 1, 9, 72);
  vt.select(DEDEDOZ_SELECTION_GESTURE_RELEASE, 4, 0, 9 * 4 + 7, 1, 9, 72);
  EXPECT_EQ(vt.selection_text(), "hello");
  // Across rows, trailing blanks trimmed.
  vt.select(DEDEDOZ_SELECTION_GESTURE_PRESS, 6, 0, 9 * 6 + 1, 1, 9, 72);
  vt.select(DEDEDOZ_SELECTION_GESTURE_DRAG, 2, 1, 9 * 2 + 7, 19, 9, 72);
  EXPECT_EQ(vt.selection_text(), "world\nsec");
  vt.clear_selection();
  EXPECT_FALSE(vt.selection_text());
  // A cell beyond the grid is taken as the last one.
  vt.select(DEDEDOZ_SELECTION_GESTURE_PRESS, 0, 1, 1, 19, 9, 72);
  vt.select(DEDEDOZ_SELECTION_GESTURE_DRAG, 500, 500, 9000, 9000, 9, 72);
  EXPECT_EQ(vt.selection_text(), "second");
}

}  // namespace
}  // namespace mirvo_app::vt
