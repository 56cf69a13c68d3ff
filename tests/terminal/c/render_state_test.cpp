// Render states through the C interface, over terminals fed real output: the walk of a known
// screen, the dirty levels and what forces a full rebuild, cursor and colours, selections,
// partial records, style runs, stale walkers and running out of memory part way.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "terminal/screen/terminal.h"
#include "tests/terminal/c/vt_handle.h"

namespace terminal_test {
namespace {

std::array<int, 3> palette_entry(const Render& r, size_t i) {
  const terminal::color::RGB c = r.model().palette[i];
  return {c.r, c.g, c.b};
}

// What a painter sees of one row beyond its text: each cell's styling, as one word per cell.
std::string row_styles(Render& r, uint32_t y, uint32_t cols) {
  std::string out;
  r.at(y, 0);
  for (uint32_t x = 0; x < cols; ++x) {
    if (x != 0) {
      EXPECT_TRUE(dededoz_render_state_row_cells_next(r.cells));
    }
    dededoz_style st{};
    EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_STYLE, st), DEDEDOZ_OK);
    out += std::to_string(st.fg_color.tag) + ":" + std::to_string(st.fg_color.value.palette) + "/" +
           std::to_string(st.bg_color.tag) + ":" + std::to_string(st.bg_color.value.palette) + "/" +
           (st.bold ? "b" : "") + " ";
  }
  return out;
}

TEST(RenderState, WalksAKnownScreen) {
  VtHandle vt(80, 24);
  vt.write("hello world\r\n");
  vt.write("\x1b[31mred\x1b[0m plain \x1b[1;44mbold\x1b[0m\r\n");
  vt.write("wide: \xe6\x97\xa5\xe6\x9c\xac\r\n");        // two wide characters
  vt.write("e\xcc\x81 accent\r\n");                       // e and a combining acute accent
  vt.write("\x1b[42m\x1b[K\x1b[0m\r\n");                  // a row of green background only
  vt.write("\x1b[10;5H");

  Render r;
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  uint16_t cols = 0;
  uint16_t rows = 0;
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_COLS, &cols), DEDEDOZ_OK);
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_ROWS, &rows), DEDEDOZ_OK);
  EXPECT_EQ(cols, 80);
  EXPECT_EQ(rows, 24);
  EXPECT_EQ(r.dirty(), DEDEDOZ_RENDER_STATE_DIRTY_FULL);

  const std::vector<Render::Row> walked = r.walk();
  ASSERT_EQ(walked.size(), 24u);
  const std::vector<std::string> want = {"hello world", "red plain bold", "wide: \xe6\x97\xa5\xe6\x9c\xac",
                                         "e\xcc\x81 accent", "", ""};
  for (size_t y = 0; y < walked.size(); ++y) {
    EXPECT_EQ(walked[y].number, static_cast<int32_t>(y));
    EXPECT_TRUE(walked[y].dirty) << y;
    EXPECT_EQ(walked[y].cell_count, 80u) << y;
    EXPECT_FALSE(walked[y].selection) << y;
    EXPECT_EQ(walked[y].text, y < want.size() ? want[y] : "") << y;
  }

  // Red text: a palette foreground resolved through the snapshot's palette.
  r.at(1, 0);
  dededoz_rgb fg{};
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_FOREGROUND, fg), DEDEDOZ_OK);
  EXPECT_EQ(rgb3(fg), palette_entry(r, 1));
  dededoz_rgb bg{};
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_BACKGROUND, bg), DEDEDOZ_INVALID_VALUE);
  // Plain text has no styling and no colours of its own.
  r.at(1, 5);
  bool styled = true;
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_HAS_STYLING, styled), DEDEDOZ_OK);
  EXPECT_FALSE(styled);
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_FOREGROUND, fg), DEDEDOZ_INVALID_VALUE);
  dededoz_style st{};
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_STYLE, st), DEDEDOZ_OK);
  EXPECT_EQ(st.size, 72u);
  EXPECT_EQ(st.fg_color.tag, DEDEDOZ_STYLE_COLOR_NONE);
  // Bold on blue.
  r.at(1, 12);
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_STYLE, st), DEDEDOZ_OK);
  EXPECT_TRUE(st.bold);
  EXPECT_EQ(st.bg_color.tag, DEDEDOZ_STYLE_COLOR_PALETTE);
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_BACKGROUND, bg), DEDEDOZ_OK);
  EXPECT_EQ(rgb3(bg), palette_entry(r, 4));

  // The accented e: two code points, three bytes of UTF-8.
  r.at(3, 0);
  uint32_t count = 0;
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_CODEPOINT_COUNT, count), DEDEDOZ_OK);
  EXPECT_EQ(count, 2u);
  uint32_t cps[2] = {0, 0};
  dededoz_render_state_cell_codepoints cp_buf{cps, 2, 0};
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_CODEPOINTS, cp_buf), DEDEDOZ_OK);
  EXPECT_EQ(cp_buf.len, 2u);
  EXPECT_EQ(cps[0], U'e');
  EXPECT_EQ(cps[1], 0x301u);

  // A background-only cell gives its own colour and no foreground.
  r.at(4, 40);
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_BACKGROUND, bg), DEDEDOZ_OK);
  EXPECT_EQ(rgb3(bg), palette_entry(r, 2));
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_FOREGROUND, fg), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_CODEPOINT_COUNT, count), DEDEDOZ_OK);
  EXPECT_EQ(count, 0u);

  dededoz_render_state_cursor cursor{};
  cursor.size = sizeof(cursor);
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_CURSOR, &cursor), DEDEDOZ_OK);
  EXPECT_TRUE(cursor.in_viewport);
  EXPECT_EQ(cursor.viewport_x, 4);
  EXPECT_EQ(cursor.viewport_y, 9);
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.visual_style, DEDEDOZ_CURSOR_VISUAL_STYLE_BLOCK);
}

TEST(RenderState, OnlyChangedRowsAreRebuilt) {
  VtHandle vt(80, 24);
  vt.write("one\r\ntwo\r\nthree");
  Render r;
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(r.model().rows_rebuilt, 24u);
  r.clean();
  EXPECT_EQ(r.dirty(), DEDEDOZ_RENDER_STATE_DIRTY_NONE);
  EXPECT_TRUE(r.dirty_rows().empty());

  // Nothing changed: nothing is copied.
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(r.dirty(), DEDEDOZ_RENDER_STATE_DIRTY_NONE);
  EXPECT_EQ(r.model().rows_rebuilt, 24u);

  // One character on the cursor's row: that row alone.
  vt.write("s");
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(r.dirty(), DEDEDOZ_RENDER_STATE_DIRTY_PARTIAL);
  EXPECT_EQ(r.dirty_rows(), std::vector<int>{2});
  EXPECT_EQ(r.model().rows_rebuilt, 25u);
  EXPECT_EQ(r.walk()[2].text, "threes");

  // Clearing a selection there is none of, as a view does at each key, rebuilds nothing.
  r.clean();
  ASSERT_EQ(dededoz_terminal_set(vt.t, DEDEDOZ_TERMINAL_OPT_SELECTION, nullptr), DEDEDOZ_OK);
  vt.write("!");
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(r.dirty(), DEDEDOZ_RENDER_STATE_DIRTY_PARTIAL);
  EXPECT_EQ(r.dirty_rows(), std::vector<int>{2});

  // Without a clean, the level only rises: a full rebuild stays full after a later small change.
  vt.write("\x1b[?1049h");
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  vt.write("x");
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(r.dirty(), DEDEDOZ_RENDER_STATE_DIRTY_FULL);
}

// Edits that change a row other than the cursor's, or a cell without printing into it, must
// mark what they change, or the painter keeps showing the old row.
TEST(RenderState, EditsBesideTheCursorRowAreSeen) {
  VtHandle vt(20, 6);
  Render r;
  const auto raw_row = [&](uint32_t y) { return r.model().row_list.col<terminal::render::row_raw>()[y]; };
  const auto raw_cell = [&](uint32_t y, uint32_t x) {
    return r.model().row_list.col<terminal::render::row_cells>()[y].col<terminal::render::cell_raw>()[x];
  };
  const auto settle = [&](const std::string& bytes) {
    vt.write(bytes);
    ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
    r.clean();
  };

  // Erasing the end of a soft-wrapped row ends the wrap, which changes the row below too.
  settle(std::string(25, 'w') + "\x1b[1;10H");
  ASSERT_TRUE(raw_row(1).wrap_continuation());
  vt.write("\x1b[K");
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(r.dirty_rows(), (std::vector<int>{0, 1}));
  EXPECT_FALSE(raw_row(1).wrap_continuation());

  // A wide character that did not fit at the end of a row leaves a spacer head there; writing
  // over the character on the next row makes that spacer an ordinary blank.
  settle("\x1b[2J\x1b[H" + std::string(19, 'a') + "\xe4\xb8\xad\x1b[2;1H");
  ASSERT_EQ(raw_cell(0, 19).wide(), terminal::page::Wide::spacer_head);
  vt.write("x");
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(r.dirty_rows(), (std::vector<int>{0, 1}));
  EXPECT_EQ(raw_cell(0, 19).wide(), terminal::page::Wide::narrow);

  // A combining mark joins the character before it, with or without grapheme clustering.
  for (const char* clustering : {"\x1b[?2027l", "\x1b[?2027h"}) {
    settle(std::string(clustering) + "\x1b[4;1He");
    vt.write("\xcc\x81");
    ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
    EXPECT_EQ(r.dirty_rows(), std::vector<int>{3}) << clustering;
    EXPECT_EQ(r.walk()[3].text, "e\xcc\x81") << clustering;
  }
}

TEST(RenderState, WhatForcesAFullRebuild) {
  struct Case {
    const char* what;
    std::function<void(VtHandle&)> act;
  } cases[] = {
      {"viewport scrolled one row",
       [](VtHandle& vt) {
         dededoz_scroll_viewport s{DEDEDOZ_SCROLL_VIEWPORT_DELTA, {}};
         s.value.delta = -1;
         dededoz_terminal_scroll_viewport(vt.t, &s);
       }},
      {"to the alternate screen", [](VtHandle& vt) { vt.write("\x1b[?1049h"); }},
      {"palette set through the interface",
       [](VtHandle& vt) {
         dededoz_rgb palette[256] = {};
         ASSERT_EQ(dededoz_terminal_set(vt.t, DEDEDOZ_TERMINAL_OPT_COLOR_PALETTE, palette), DEDEDOZ_OK);
       }},
      {"resized", [](VtHandle& vt) { ASSERT_TRUE(vt.model().resize(70, 20).has_value()); }},
      {"screen erased", [](VtHandle& vt) { vt.write("\x1b[2J"); }},
      {"full reset", [](VtHandle& vt) { vt.write("\x1b" "c"); }},
      {"selection set",
       [](VtHandle& vt) {
         dededoz_selection sel{sizeof(sel), vt.viewport(0, 0), vt.viewport(3, 0), false, {}};
         ASSERT_EQ(dededoz_terminal_set(vt.t, DEDEDOZ_TERMINAL_OPT_SELECTION, &sel), DEDEDOZ_OK);
       }},
  };
  for (const Case& c : cases) {
    VtHandle vt(40, 10);
    for (int i = 0; i < 30; ++i) vt.write("line " + std::to_string(i) + "\r\n");
    Render r;
    ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
    r.clean();
    c.act(vt);
    ASSERT_EQ(r.update(vt), DEDEDOZ_OK) << c.what;
    EXPECT_EQ(r.dirty(), DEDEDOZ_RENDER_STATE_DIRTY_FULL) << c.what;
    const std::vector<Render::Row> rows = r.walk();
    EXPECT_EQ(r.dirty_rows().size(), rows.size()) << c.what;
    // And once cleaned, the next update without changes is quiet again.
    r.clean();
    ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
    EXPECT_EQ(r.dirty(), DEDEDOZ_RENDER_STATE_DIRTY_NONE) << c.what;
  }
}

TEST(RenderState, ScreenSwitchesAndTheViewportShowTheRightRows) {
  VtHandle vt(20, 5);
  for (int i = 0; i < 8; ++i) vt.write("row " + std::to_string(i) + (i < 7 ? "\r\n" : ""));
  Render r;
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(r.walk()[0].text, "row 3");

  dededoz_scroll_viewport s{DEDEDOZ_SCROLL_VIEWPORT_DELTA, {}};
  s.value.delta = -1;
  dededoz_terminal_scroll_viewport(vt.t, &s);
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(r.walk()[0].text, "row 2");
  EXPECT_EQ(r.walk()[4].text, "row 6");

  dededoz_scroll_viewport bottom{DEDEDOZ_SCROLL_VIEWPORT_BOTTOM, {}};
  dededoz_terminal_scroll_viewport(vt.t, &bottom);
  vt.write("\x1b[?1049h\x1b[Halt");
  r.clean();
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(r.dirty(), DEDEDOZ_RENDER_STATE_DIRTY_FULL);
  EXPECT_EQ(r.walk()[0].text, "alt");

  vt.write("\x1b[?1049l");
  r.clean();
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(r.dirty(), DEDEDOZ_RENDER_STATE_DIRTY_FULL);
  EXPECT_EQ(r.walk()[4].text, "row 7");
}

TEST(RenderState, RowIdentityFollowsTheShownPageRow) {
  VtHandle vt(20, 5);
  vt.write("a\r\nb");
  Render r;
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  auto identity = [&](uint32_t y) {
    EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_ROW_ITERATOR, &r.rows), DEDEDOZ_OK);
    for (uint32_t i = 0; i <= y; ++i) EXPECT_TRUE(dededoz_render_state_row_iterator_next(r.rows));
    dededoz_render_state_row_identity id{};
    EXPECT_EQ(dededoz_render_state_row_get(r.rows, DEDEDOZ_RENDER_STATE_ROW_DATA_IDENTITY, &id), DEDEDOZ_OK);
    return std::pair<uint64_t, uint64_t>{id.serial, id.row};
  };
  const auto before = identity(1);
  EXPECT_EQ(before.second, 2u);
  vt.write("c");  // the row changes, but still shows the same page row
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(identity(1), before);
  vt.write("\r\n\r\n\r\n\r\n");  // the content scrolls: another page row is shown there
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_NE(identity(1), before);
}

TEST(RenderState, ColoursAndPalette) {
  VtHandle vt(20, 5);
  Render r;
  // Only a background known: both colours keep what they had (black on white at first).
  const dededoz_rgb bg{10, 20, 30};
  const dededoz_rgb fg{200, 210, 220};
  ASSERT_EQ(dededoz_terminal_set(vt.t, DEDEDOZ_TERMINAL_OPT_COLOR_BACKGROUND, &bg), DEDEDOZ_OK);
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  dededoz_rgb got{};
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_COLOR_BACKGROUND, &got), DEDEDOZ_OK);
  EXPECT_EQ(rgb3(got), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_COLOR_FOREGROUND, &got), DEDEDOZ_OK);
  EXPECT_EQ(rgb3(got), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_COLOR_CURSOR, &got), DEDEDOZ_INVALID_VALUE);
  bool has = true;
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_COLOR_CURSOR_HAS_VALUE, &has), DEDEDOZ_OK);
  EXPECT_FALSE(has);

  // Both known; then reverse colours swap them.
  ASSERT_EQ(dededoz_terminal_set(vt.t, DEDEDOZ_TERMINAL_OPT_COLOR_FOREGROUND, &fg), DEDEDOZ_OK);
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_COLOR_BACKGROUND, &got), DEDEDOZ_OK);
  EXPECT_EQ(rgb3(got), rgb3(bg));
  vt.write("\x1b[?5h");
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_COLOR_BACKGROUND, &got), DEDEDOZ_OK);
  EXPECT_EQ(rgb3(got), rgb3(fg));
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_COLOR_FOREGROUND, &got), DEDEDOZ_OK);
  EXPECT_EQ(rgb3(got), rgb3(bg));

  // A new palette through the interface rebuilds fully and is copied then.
  dededoz_rgb palette[256] = {};
  palette[4] = dededoz_rgb{1, 2, 3};
  ASSERT_EQ(dededoz_terminal_set(vt.t, DEDEDOZ_TERMINAL_OPT_COLOR_PALETTE, palette), DEDEDOZ_OK);
  r.clean();
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(r.dirty(), DEDEDOZ_RENDER_STATE_DIRTY_FULL);
  dededoz_rgb entries[256];
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_COLOR_PALETTE, entries), DEDEDOZ_OK);
  EXPECT_EQ(rgb3(entries[4]), (std::array<int, 3>{1, 2, 3}));
  // The palette is copied on full rebuilds only: an entry changed behind the terminal's back
  // stays unseen through a partial update.
  vt.model().colors.palette.current[4] = terminal::color::RGB{9, 9, 9};
  vt.write("x");
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_COLOR_PALETTE, entries), DEDEDOZ_OK);
  EXPECT_EQ(rgb3(entries[4]), (std::array<int, 3>{1, 2, 3}));
}

TEST(RenderState, CursorOnAWideTailAndOutOfView) {
  VtHandle vt(20, 5);
  vt.write("\xe6\x97\xa5\x1b[D");  // a wide character, then one column back onto its tail
  Render r;
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  bool tail = false;
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_CURSOR_ON_WIDE_TAIL, &tail), DEDEDOZ_OK);
  EXPECT_TRUE(tail);

  for (int i = 0; i < 10; ++i) vt.write("\r\nmore");
  dededoz_scroll_viewport top{DEDEDOZ_SCROLL_VIEWPORT_TOP, {}};
  dededoz_terminal_scroll_viewport(vt.t, &top);
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  bool in_view = true;
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_CURSOR_IN_VIEWPORT, &in_view), DEDEDOZ_OK);
  EXPECT_FALSE(in_view);
  uint16_t x = 77;
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_CURSOR_VIEWPORT_X, &x), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_CURSOR_VIEWPORT_Y, &x), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_CURSOR_ON_WIDE_TAIL, &tail), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(x, 77);
  // The record leaves the position alone too.
  dededoz_render_state_cursor cursor;
  std::memset(&cursor, 0xA5, sizeof(cursor));
  cursor.size = sizeof(cursor);
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_CURSOR, &cursor), DEDEDOZ_OK);
  EXPECT_FALSE(cursor.in_viewport);
  EXPECT_EQ(cursor.viewport_x, 0xA5A5);
  EXPECT_EQ(cursor.viewport_y, 0xA5A5);
}

TEST(RenderState, SizedRecordsWriteOnlyWhatFits) {
  VtHandle vt(20, 5);
  const dededoz_rgb cursor_colour{7, 8, 9};
  ASSERT_EQ(dededoz_terminal_set(vt.t, DEDEDOZ_TERMINAL_OPT_COLOR_CURSOR, &cursor_colour), DEDEDOZ_OK);
  vt.write("\x1b[3;6H");
  Render r;
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);

  // 16 bytes: in-viewport, column, row, wide tail and visible, but not blinking or the style.
  dededoz_render_state_cursor cursor;
  std::memset(&cursor, 0xA5, sizeof(cursor));
  cursor.size = 16;
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_CURSOR, &cursor), DEDEDOZ_OK);
  EXPECT_EQ(cursor.size, 16u);
  EXPECT_TRUE(cursor.in_viewport);
  EXPECT_EQ(cursor.viewport_x, 5);
  EXPECT_EQ(cursor.viewport_y, 2);
  EXPECT_FALSE(cursor.on_wide_tail);
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&cursor)[offsetof(dededoz_render_state_cursor, blinking)], 0xA5);
  EXPECT_EQ(cursor.visual_style, 0xA5A5A5A5u);

  // 18 + 3 × 16 bytes: both colours, the cursor colour, its flag and 16 palette entries.
  dededoz_render_state_colors colors;
  std::memset(&colors, 0xA5, sizeof(colors));
  colors.size = 18 + 3 * 16;
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_COLORS, &colors), DEDEDOZ_OK);
  EXPECT_EQ(rgb3(colors.cursor), rgb3(cursor_colour));
  EXPECT_TRUE(colors.cursor_has_value);
  EXPECT_EQ(rgb3(colors.palette[15]), palette_entry(r, 15));
  EXPECT_EQ(rgb3(colors.palette[16]), (std::array<int, 3>{0xA5, 0xA5, 0xA5}));

  // Below the least size: refused and untouched.
  std::memset(&cursor, 0xA5, sizeof(cursor));
  cursor.size = 7;
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_CURSOR, &cursor), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(cursor.viewport_x, 0xA5A5);
  dededoz_render_state_row_selection sel;
  std::memset(&sel, 0xA5, sizeof(sel));
  sel.size = 15;
  r.at(0, 0);
  EXPECT_EQ(dededoz_render_state_row_get(r.rows, DEDEDOZ_RENDER_STATE_ROW_DATA_SELECTION, &sel), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(sel.start, 0xA5A5);
}

TEST(RenderState, SelectedColumns) {
  VtHandle vt(10, 4);
  vt.write("abcdefghij\r\n");                     // row 0
  vt.write("a\xe6\x97\xa5" "b\r\n");              // row 1: a, wide character, its tail, b
  vt.write("abcdefghi\xe6\x97\xa5");              // row 2 ends on a spacer head, row 3 holds the wide one
  Render r;
  auto select = [&](dededoz_grid_ref a, dededoz_grid_ref b) {
    dededoz_selection sel{sizeof(sel), a, b, false, {}};
    ASSERT_EQ(dededoz_terminal_set(vt.t, DEDEDOZ_TERMINAL_OPT_SELECTION, &sel), DEDEDOZ_OK);
    ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  };
  using Sel = std::optional<std::pair<uint16_t, uint16_t>>;

  select(vt.viewport(3, 0), vt.viewport(5, 0));
  std::vector<Render::Row> rows = r.walk();
  EXPECT_EQ(rows[0].selection, (Sel{{3, 5}}));
  EXPECT_EQ(rows[1].selection, Sel{});
  bool selected[10];
  r.at(0, 0);
  for (uint32_t x = 0; x < 10; ++x) {
    if (x != 0) {
      ASSERT_TRUE(dededoz_render_state_row_cells_next(r.cells));
    }
    ASSERT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_SELECTED, selected[x]), DEDEDOZ_OK);
  }
  EXPECT_FALSE(selected[2]);
  EXPECT_TRUE(selected[3] && selected[4] && selected[5]);
  EXPECT_FALSE(selected[6]);

  // Starting on the tail of a wide character takes the whole character.
  select(vt.viewport(2, 1), vt.viewport(3, 1));
  EXPECT_EQ(r.walk()[1].selection, (Sel{{1, 3}}));

  // Ending on a spacer head reaches the wide character it stands for.
  select(vt.viewport(4, 2), vt.viewport(9, 2));
  rows = r.walk();
  EXPECT_EQ(rows[2].selection, (Sel{{4, 9}}));
  EXPECT_EQ(rows[3].selection, (Sel{{0, 0}}));

  // Cleared: a full rebuild, and no row keeps a selection.
  r.clean();
  ASSERT_EQ(dededoz_terminal_set(vt.t, DEDEDOZ_TERMINAL_OPT_SELECTION, nullptr), DEDEDOZ_OK);
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(r.dirty(), DEDEDOZ_RENDER_STATE_DIRTY_FULL);
  for (const Render::Row& row : r.walk()) EXPECT_EQ(row.selection, Sel{}) << row.number;
}

TEST(RenderState, UnchangedStylingIsNotWrittenAgain) {
  VtHandle vt(20, 3);
  vt.write("\x1b[31mred\x1b[0m");
  Render r;
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  // Mark the style the snapshot holds for the first cell.
  terminal::render::Cells& row0 = r.model().row_list.col<terminal::render::row_cells>()[0];
  row0.col<terminal::render::cell_style>()[0].fg_color = terminal::style::Color::rgb(1, 2, 3);

  vt.write("\r\x1b[31mred\x1b[0m");  // the row changes, its styling does not
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(r.model().rows_rebuilt, 4u);
  r.at(0, 0);
  dededoz_rgb fg{};
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_FOREGROUND, fg), DEDEDOZ_OK);
  EXPECT_EQ(rgb3(fg), (std::array<int, 3>{1, 2, 3}));

  vt.write("\r\x1b[32mred\x1b[0m");  // new styling is written
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  r.at(0, 0);
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_FOREGROUND, fg), DEDEDOZ_OK);
  EXPECT_EQ(rgb3(fg), palette_entry(r, 2));
}

TEST(RenderState, CellTextAndCodePointBuffersAreChecked) {
  VtHandle vt(20, 3);
  vt.write("e\xcc\x81" "a\xe2\x82\xac");  // é as two code points, a, €
  Render r;
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);

  uint8_t bytes[8];
  std::memset(bytes, 0xA5, sizeof(bytes));
  r.at(0, 0);
  dededoz_render_state_cell_text text{bytes, 2, 0};
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_TEXT, text), DEDEDOZ_OUT_OF_SPACE);
  EXPECT_EQ(text.len, 3u);
  EXPECT_EQ(bytes[0], 0xA5);
  text.cap = 3;
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_TEXT, text), DEDEDOZ_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), text.len), "e\xcc\x81");

  uint32_t cps[2] = {0xA5A5A5A5, 0xA5A5A5A5};
  dededoz_render_state_cell_codepoints buf{cps, 1, 0};
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_CODEPOINTS, buf), DEDEDOZ_OUT_OF_SPACE);
  EXPECT_EQ(buf.len, 2u);
  EXPECT_EQ(cps[0], 0xA5A5A5A5u);
  buf = {nullptr, 0, 0};
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_CODEPOINTS, buf), DEDEDOZ_OUT_OF_SPACE);
  EXPECT_EQ(buf.len, 2u);

  // One ASCII byte needs room for one byte; the euro sign three.
  ASSERT_TRUE(dededoz_render_state_row_cells_next(r.cells));
  text = {nullptr, 0, 0};
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_TEXT, text), DEDEDOZ_OUT_OF_SPACE);
  EXPECT_EQ(text.len, 1u);
  ASSERT_TRUE(dededoz_render_state_row_cells_next(r.cells));
  text = {bytes, sizeof(bytes), 0};
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_TEXT, text), DEDEDOZ_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), text.len), "\xe2\x82\xac");
  // An empty cell has no text and nothing to copy.
  ASSERT_TRUE(dededoz_render_state_row_cells_next(r.cells));
  text = {nullptr, 0, 99};
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_TEXT, text), DEDEDOZ_OK);
  EXPECT_EQ(text.len, 0u);
}

TEST(RenderState, WalkersAreBoundedAndGoStaleOnUpdate) {
  VtHandle vt(10, 3);
  Render r;
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  bool dirty = false;
  ASSERT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_ROW_ITERATOR, &r.rows), DEDEDOZ_OK);
  EXPECT_EQ(dededoz_render_state_row_get(r.rows, DEDEDOZ_RENDER_STATE_ROW_DATA_DIRTY, &dirty), DEDEDOZ_INVALID_VALUE);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(dededoz_render_state_row_iterator_next(r.rows));
  EXPECT_EQ(dededoz_render_state_row_get(r.rows, DEDEDOZ_RENDER_STATE_ROW_DATA_DIRTY, &dirty), DEDEDOZ_OK);
  EXPECT_FALSE(dededoz_render_state_row_iterator_next(r.rows));
  EXPECT_EQ(dededoz_render_state_row_get(r.rows, DEDEDOZ_RENDER_STATE_ROW_DATA_DIRTY, &dirty), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_render_state_row_get(r.rows, DEDEDOZ_RENDER_STATE_ROW_DATA_INVALID, &dirty), DEDEDOZ_INVALID_VALUE);

  r.at(2, 9);
  EXPECT_FALSE(dededoz_render_state_row_cells_next(r.cells));
  uint64_t raw = 0;
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_RAW, raw), DEDEDOZ_INVALID_VALUE);

  // After an update both must be aimed again.
  r.at(1, 1);
  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  EXPECT_EQ(dededoz_render_state_row_get(r.rows, DEDEDOZ_RENDER_STATE_ROW_DATA_DIRTY, &dirty), DEDEDOZ_INVALID_VALUE);
  EXPECT_FALSE(dededoz_render_state_row_iterator_next(r.rows));
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_RAW, raw), DEDEDOZ_INVALID_VALUE);
  EXPECT_FALSE(dededoz_render_state_row_cells_next(r.cells));

  // Walkers outlive their state: freeing the state first leaves them un-aimed.
  dededoz_render_state other = nullptr;
  ASSERT_EQ(dededoz_render_state_new(nullptr, &other), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_render_state_update(other, vt.t), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_render_state_get(other, DEDEDOZ_RENDER_STATE_DATA_ROW_ITERATOR, &r.rows), DEDEDOZ_OK);
  ASSERT_TRUE(dededoz_render_state_row_iterator_next(r.rows));
  ASSERT_EQ(dededoz_render_state_row_get(r.rows, DEDEDOZ_RENDER_STATE_ROW_DATA_CELLS, &r.cells), DEDEDOZ_OK);
  dededoz_render_state_free(other);
  EXPECT_FALSE(dededoz_render_state_row_iterator_next(r.rows));
  EXPECT_EQ(r.cell(DEDEDOZ_RENDER_STATE_CELL_DATA_RAW, raw), DEDEDOZ_INVALID_VALUE);
}

// A compact picture of a snapshot: each row's text, selection and styling.
std::vector<std::string> picture(Render& r, uint32_t cols) {
  std::vector<std::string> out;
  const std::vector<Render::Row> rows = r.walk();
  for (uint32_t y = 0; y < rows.size(); ++y) {
    std::string line = rows[y].text + " | " + row_styles(r, y, cols);
    if (rows[y].selection) line += " sel " + std::to_string(rows[y].selection->first) + "-" + std::to_string(rows[y].selection->second);
    out.push_back(line);
  }
  return out;
}

// Every allocation of an update is refused in turn; the next update with memory must show
// exactly what a fresh snapshot shows.
void expect_recovery(const char* what, const std::function<void(VtHandle&)>& before,
                     const std::function<void(VtHandle&)>& change) {
  for (size_t k = 1;; ++k) {
    VtHandle vt(12, 6);
    before(vt);
    FailingTable table;
    Render r(table.get());
    if (change) {
      ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
      r.clean();
      change(vt);
    }
    table.fail_from = table.allocations + k;
    const dededoz_result failed = r.update(vt);
    table.fail_from = 0;
    if (failed == DEDEDOZ_OK) {
      EXPECT_GT(k, 1u) << what << ": the update allocates nothing";
      return;
    }
    ASSERT_EQ(failed, DEDEDOZ_OUT_OF_MEMORY) << what << " k=" << k;
    if (change) {
      EXPECT_EQ(r.dirty(), DEDEDOZ_RENDER_STATE_DIRTY_NONE) << what << " k=" << k;
    }
    ASSERT_EQ(r.update(vt), DEDEDOZ_OK) << what << " k=" << k;
    EXPECT_NE(r.dirty(), DEDEDOZ_RENDER_STATE_DIRTY_NONE) << what << " k=" << k;
    Render fresh;
    ASSERT_EQ(fresh.update(vt), DEDEDOZ_OK);
    EXPECT_EQ(picture(r, 12), picture(fresh, 12)) << what << " k=" << k;
  }
}

TEST(RenderState, RecoversFromRunningOutOfMemoryAnywhere) {
  auto content = [](VtHandle& vt) {
    vt.write("\x1b[31mred\x1b[0m e\xcc\x81\r\n\x1b[44mblue\x1b[42m\x1b[K\x1b[0m\r\nplain");
    dededoz_selection sel{sizeof(sel), vt.viewport(1, 0), vt.viewport(2, 1), false, {}};
    ASSERT_EQ(dededoz_terminal_set(vt.t, DEDEDOZ_TERMINAL_OPT_SELECTION, &sel), DEDEDOZ_OK);
  };
  expect_recovery("first update", content, nullptr);
  // Rows scrolled inside a region mark their page for a redraw; new graphemes and styles need
  // new storage part way through those rows.
  expect_recovery("region scroll", content, [](VtHandle& vt) {
    vt.write("\x1b[1;5r\x1b[5;1H\x1b[1Sa\xcc\x81" "b\xcc\x82\x1b[1;7mc\x1b[0m\x1b[r");
  });
  expect_recovery("one new grapheme", content, [](VtHandle& vt) { vt.write("\x1b[4;1Hx\xcc\x83"); });
  // Rows that move up within their page are not marked one by one: the page is.
  auto plain_then_graphemes = [](VtHandle& vt) {
    vt.write("r0\r\nr1\r\na\xcc\x81" "b\xcc\x81" "c\xcc\x81\r\nr3\r\nr4");
  };
  expect_recovery("rows moved up", plain_then_graphemes, [](VtHandle& vt) { vt.write("\x1b[2;5r\x1b[5;1H\n\x1b[r"); });
  // Scrolling back shows rows whose graphemes need room the snapshot rows do not have yet.
  auto graphemes_then_lines = [](VtHandle& vt) {
    vt.write("a\xcc\x81" "b\xcc\x81" "c\xcc\x81");
    for (int i = 1; i < 10; ++i) vt.write("\r\nline " + std::to_string(i));
  };
  expect_recovery("viewport scrolled back", graphemes_then_lines, [](VtHandle& vt) {
    dededoz_scroll_viewport s{DEDEDOZ_SCROLL_VIEWPORT_TOP, {}};
    dededoz_terminal_scroll_viewport(vt.t, &s);
  });
}

TEST(RenderState, NullAndUnknownArguments) {
  VtHandle vt(10, 3);
  Render r;
  EXPECT_EQ(dededoz_render_state_new(nullptr, nullptr), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_render_state_update(nullptr, vt.t), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_render_state_update(r.state, nullptr), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_render_state_clean(nullptr), DEDEDOZ_INVALID_VALUE);
  uint32_t v = 0;
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_INVALID, &v), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_render_state_get(r.state, static_cast<dededoz_render_state_data>(22), &v), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_DIRTY, nullptr), DEDEDOZ_INVALID_VALUE);
  dededoz_render_state_row_iterator none = nullptr;
  EXPECT_EQ(dededoz_render_state_get(r.state, DEDEDOZ_RENDER_STATE_DATA_ROW_ITERATOR, &none), DEDEDOZ_INVALID_VALUE);
  EXPECT_FALSE(dededoz_render_state_row_iterator_next(nullptr));
  EXPECT_FALSE(dededoz_render_state_row_cells_next(nullptr));
  EXPECT_EQ(dededoz_render_state_row_get(nullptr, DEDEDOZ_RENDER_STATE_ROW_DATA_DIRTY, &v), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_render_state_row_cells_get(nullptr, DEDEDOZ_RENDER_STATE_CELL_DATA_RAW, &v), DEDEDOZ_INVALID_VALUE);
  // Never aimed.
  EXPECT_FALSE(dededoz_render_state_row_iterator_next(r.rows));
  EXPECT_EQ(dededoz_render_state_row_get(r.rows, DEDEDOZ_RENDER_STATE_ROW_DATA_DIRTY, &v), DEDEDOZ_INVALID_VALUE);
  dededoz_render_state_free(nullptr);
  dededoz_render_state_row_iterator_free(nullptr);
  dededoz_render_state_row_cells_free(nullptr);

  ASSERT_EQ(r.update(vt), DEDEDOZ_OK);
  r.at(0, 0);
  EXPECT_EQ(r.cell(static_cast<dededoz_render_state_cell_data>(10), v), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_render_state_row_get(r.rows, static_cast<dededoz_render_state_row_data>(8), &v), DEDEDOZ_INVALID_VALUE);
  dededoz_render_state_row_cells no_cells = nullptr;
  EXPECT_EQ(dededoz_render_state_row_get(r.rows, DEDEDOZ_RENDER_STATE_ROW_DATA_CELLS, &no_cells), DEDEDOZ_INVALID_VALUE);
  dededoz_render_state_row_raw_cells raw{};
  EXPECT_EQ(dededoz_render_state_row_get(r.rows, DEDEDOZ_RENDER_STATE_ROW_DATA_RAW_CELLS, &raw), DEDEDOZ_OK);
  EXPECT_EQ(raw.len, 10u);
  EXPECT_NE(raw.ptr, nullptr);
}

}  // namespace
}  // namespace terminal_test
