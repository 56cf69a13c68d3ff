// The render snapshot against the real terminal library: resolved colours, minimum contrast,
// wide characters, the cursor, the row cache and synchronized output.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/vt/vt.h"

namespace mirvo_app::vt {
namespace {

// An empty cell adds one space, so each column leaves something in the text, including the second
// half of a wide character. Offsets into the result match columns only while every cell holds a
// single byte.
std::string snapshot_row_text(const Row& row) {
  std::string out;
  for (const Cell& cell : *row) out += cell.text.empty() ? std::string(" ") : cell.text;
  return out;
}

// A terminal sized for the test and given a theme with known colours.
struct SnapshotTerminal {
  // The default contrast of 1 leaves colours as the program set them, so only the contrast cases
  // pass another value.
  explicit SnapshotTerminal(uint16_t cols, uint16_t rows, float minimum_contrast = 1) : vt(cols, rows) {
    vt.resize(cols, rows, 9, 18);
    // The copy keeps the palette of the theme in effect and changes just the fields the
    // expectations name. Nothing reaches the terminal until set_theme is called with the finished
    // copy.
    TerminalTheme t = vt.theme;
    t.foreground = {0xdd, 0xdd, 0xdd};
    t.background = {0x10, 0x10, 0x10};
    t.cursor = {0x00, 0xff, 0x00};
    t.selection = {0x33, 0x44, 0x55};
    t.minimum_contrast = minimum_contrast;
    vt.set_theme(t);
  }
  Vt vt;
};

// One line of output and the foreground expected in its first cell.
struct ContrastCase {
  const char* name;
  float minimum;
  std::string output;
  Rgb fg;
};

// Equal greys have a contrast ratio of 1, below 4.5, so the text colour is replaced. Against
// 119,119,119 the light f2f2f4 gives about 4.0 by the WCAG formula and the dark 1b1b1e about 3.8,
// so light wins even though neither reaches 4.5. On white the dark one wins. Line, block and
// pattern characters keep their colour at the same ratio of 1.
TEST(VtSnapshot, MinimumContrastLiftsFaintTextExceptShapes) {
  const ContrastCase cases[] = {
      {"grey on grey turns light", 4.5f, "\x1b[38;2;119;119;119;48;2;119;119;119mX", {0xf2, 0xf2, 0xf4}},
      {"near white on white turns dark", 4.5f, "\x1b[38;2;238;238;238;48;2;255;255;255mX", {0x1b, 0x1b, 0x1e}},
      {"enough contrast stays", 4.5f, "\x1b[38;2;255;255;255;48;2;0;0;0mX", {0xff, 0xff, 0xff}},
      {"no background measures against the theme's", 4.5f, "\x1b[38;2;16;16;17mX", {0xf2, 0xf2, 0xf4}},
      {"box drawing keeps its colour", 4.5f, "\x1b[38;2;119;119;119;48;2;119;119;119m\xe2\x94\x80", {119, 119, 119}},
      {"powerline keeps its colour", 4.5f, "\x1b[38;2;119;119;119;48;2;119;119;119m\xee\x82\xb0", {119, 119, 119}},
      {"braille keeps its colour", 4.5f, "\x1b[38;2;119;119;119;48;2;119;119;119m\xe2\xa0\x81", {119, 119, 119}},
      {"legacy computing keeps its colour", 4.5f, "\x1b[38;2;119;119;119;48;2;119;119;119m\xf0\x9f\xac\x80",
       {119, 119, 119}},
      {"a minimum of 1 changes nothing", 1.0f, "\x1b[38;2;119;119;119;48;2;119;119;119mX", {119, 119, 119}},
  };
  for (const ContrastCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new terminal, because colours set by one case's escape sequence would stay
    // in force for the next.
    SnapshotTerminal t(10, 2, c.minimum);
    t.vt.write(c.output);
    Snapshot s = t.vt.frame();
    // This stops the test before rows[0] is indexed, should the snapshot have too few rows.
    ASSERT_EQ(s.rows.size(), 2u);
    EXPECT_EQ((*s.rows[0])[0].fg, c.fg);
  }
}

// Selects columns first..last of viewport row `row`.
void snapshot_select(Vt& vt, uint16_t row, uint16_t first, uint16_t last) {
  // Value initialisation zeroes every field, so the size has to be filled in by hand below.
  dededoz_selection selection{};
  selection.size = sizeof selection;
  // In a point the column comes before the row. Both ends belong to the selection: first 0 and
  // last 1 select two cells.
  dededoz_point start{DEDEDOZ_POINT_TAG_VIEWPORT, 0, first, 0, row};
  dededoz_point end{DEDEDOZ_POINT_TAG_VIEWPORT, 0, last, 0, row};
  // A failed ASSERT returns from this helper only; the calling test runs on without the selection.
  ASSERT_EQ(dededoz_terminal_grid_ref(vt.terminal, &start, &selection.start), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_terminal_grid_ref(vt.terminal, &end, &selection.end), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_terminal_set(vt.terminal, DEDEDOZ_TERMINAL_OPT_SELECTION, &selection), DEDEDOZ_OK);
}

// A is inverse with explicit colours, B keeps those colours after 27 switches inverse off, and C
// is inverse after a full reset, so it has just the theme's colours to swap. Columns 0 and 1 are
// selected, which leaves C to show inverse video alone.
TEST(VtSnapshot, InverseVideoAndSelection) {
  SnapshotTerminal t(10, 2);
  t.vt.write("\x1b[7;38;2;1;2;3;48;2;4;5;6mA\x1b[27mB\x1b[0;7mC");
  snapshot_select(t.vt, 0, 0, 1);
  Snapshot s = t.vt.frame();
  // The reference points into a row held by s, so s has to stay alive while it is used.
  const std::vector<Cell>& row = *s.rows[0];
  // Selected and inverse: the selection colour behind, the former background in front.
  EXPECT_EQ(row[0].bg, (Rgb{0x33, 0x44, 0x55}));
  EXPECT_EQ(row[0].fg, (Rgb{4, 5, 6}));
  // Selected, not inverse: the foreground stays.
  EXPECT_EQ(row[1].bg, (Rgb{0x33, 0x44, 0x55}));
  EXPECT_EQ(row[1].fg, (Rgb{1, 2, 3}));
  // Inverse without a background: the theme background becomes the foreground.
  EXPECT_EQ(row[2].bg, (Rgb{0xdd, 0xdd, 0xdd}));
  EXPECT_EQ(row[2].fg, (Rgb{0x10, 0x10, 0x10}));
  // Column 3 was never written. No value means the cell has no background of its own, which
  // differs from carrying the theme's colour.
  EXPECT_EQ(row[3].bg, std::nullopt);
}

TEST(VtSnapshot, StylesAndText) {
  SnapshotTerminal t(12, 1);
  // The first cell has all five attributes at once; 4:3 asks for a curly underline, which still
  // reads as underline here. The 8 hides only the h, and the last cell is an e followed by a
  // combining acute accent.
  t.vt.write("\x1b[1;3;2;4:3;9ma\x1b[0m\x1b[8mh\x1b[0me\xcc\x81");
  Snapshot s = t.vt.frame();
  const std::vector<Cell>& row = *s.rows[0];
  ASSERT_EQ(row.size(), 12u);
  EXPECT_EQ(row[0].text, "a");
  EXPECT_TRUE(row[0].bold && row[0].italic && row[0].faint && row[0].underline && row[0].strikethrough);
  EXPECT_EQ(row[1].text, "");  // invisible
  // Both code points share one cell, so the accent takes no column of its own.
  EXPECT_EQ(row[2].text, "e\xcc\x81");
  EXPECT_FALSE(row[2].bold);
  EXPECT_EQ(row[2].fg, (Rgb{0xdd, 0xdd, 0xdd}));
  // The theme background is given once for the whole snapshot, for cells that have none.
  EXPECT_EQ(s.background, (Rgb{0x10, 0x10, 0x10}));
}

// Text cells take their background from their style, once per run of one style; cells erased in a
// colour carry their own, wherever they stand in such a run. A cell repeating its neighbour reads
// like it, except for a selection's edge and a grapheme's own marks.
struct BackgroundCase {
  const char* name;
  std::string output;
  std::string text;                             // the row's text, a space for an empty cell
  std::vector<std::optional<Rgb>> backgrounds;  // column by column
  // The default lets the cases without a selection leave this field out.
  std::optional<std::pair<uint16_t, uint16_t>> selected = std::nullopt;  // first and last column
};

// In "text between erased cells", erasing fills all five columns with red, the style is reset and
// the cursor goes to column index 2. The x written there replaces the erased cell and brings its
// own style, which has no background, hence red, red, none, red, red.
TEST(VtSnapshot, BackgroundsAndTextOfTextErasedAndRepeatedCells) {
  // The last two repeat the selection and foreground colours that SnapshotTerminal installs, and
  // have to change along with them.
  const Rgb red{200, 0, 0}, green{0, 200, 0}, chosen{0x33, 0x44, 0x55}, light{0xdd, 0xdd, 0xdd};
  const std::optional<Rgb> none;
  const std::vector<BackgroundCase> cases = {
      {"plain text", "ab", "ab   ", {none, none, none, none, none}},
      {"styled background on text", "\x1b[48;2;0;200;0mab\x1b[0mc", "abc  ", {green, green, none, none, none}},
      {"text between erased cells", "\x1b[48;2;200;0;0m\x1b[K\x1b[0m\x1b[3Gx", "  x  ", {red, red, none, red, red}},
      {"styled text between erased cells", "\x1b[48;2;200;0;0m\x1b[K\x1b[0m\x1b[2G\x1b[1mxy", " xy  ",
       {red, none, none, red, red}},
      {"a differently coloured style over erased cells", "\x1b[48;2;200;0;0m\x1b[K\x1b[2G\x1b[48;2;0;200;0mxy",
       " xy  ", {red, green, green, red, red}},
      {"erased cells then text in the erasing style", "\x1b[48;2;200;0;0m\x1b[K\x1b[3Gxy", "  xy ",
       {red, red, red, red, red}},
      {"non-ASCII and combined characters", "\xc3\xa9" "e\xcc\x81\xe2\x82\xac", "\xc3\xa9" "e\xcc\x81\xe2\x82\xac  ",
       {none, none, none, none, none}},
      {"repeated letters, a selection inside", "aaaaa", "aaaaa", {none, chosen, chosen, none, none}, std::pair{1, 2}},
      {"repeated erased cells, a selection at the start", "\x1b[48;2;200;0;0m\x1b[K", "     ",
       {chosen, chosen, red, red, red}, std::pair{0, 1}},
      {"repeated inverse letters", "\x1b[7mxxx", "xxx  ", {light, light, light, none, none}},
      {"one letter with different marks", "e\xcc\x81" "e\xcc\x80" "e\xcc\x81", "e\xcc\x81" "e\xcc\x80" "e\xcc\x81  ",
       {none, none, none, none, none}},
  };
  for (const BackgroundCase& c : cases) {
    SCOPED_TRACE(c.name);
    SnapshotTerminal t(5, 1);
    t.vt.write(c.output);
    // The selection is set after the output, so its ends refer to cells that already hold the
    // case's text.
    if (c.selected) snapshot_select(t.vt, 0, c.selected->first, c.selected->second);
    Snapshot s = t.vt.frame();
    ASSERT_EQ(s.rows[0]->size(), c.backgrounds.size());
    EXPECT_EQ(snapshot_row_text(s.rows[0]), c.text);
    for (size_t x = 0; x < c.backgrounds.size(); ++x) EXPECT_EQ((*s.rows[0])[x].bg, c.backgrounds[x]) << "column " << x;
  }
}

TEST(VtSnapshot, WideCharacterAndCursorOnItsTrailingHalf) {
  SnapshotTerminal t(10, 2);
  // The literal is split before the b because b is a hex digit and would otherwise be read as part
  // of the \xad escape.
  t.vt.write("\xe4\xb8\xad" "b\x1b[1;2H");  // cursor to column index 1: the trailing half
  Snapshot s = t.vt.frame();
  const std::vector<Cell>& row = *s.rows[0];
  EXPECT_EQ(row[0].text, "\xe4\xb8\xad");
  EXPECT_TRUE(row[0].wide);
  EXPECT_EQ(row[1].text, "");
  EXPECT_FALSE(row[1].wide);
  EXPECT_EQ(row[2].text, "b");
  // The cursor is drawn on the leading half, column 0, while cursor_at below keeps the real
  // column, 1.
  EXPECT_EQ(s.cursor.x, 0);
  EXPECT_EQ(s.cursor.y, 0);
  EXPECT_EQ(s.cursor.shape, CursorShape::Block);
  EXPECT_EQ(s.cursor.color, (Rgb{0x00, 0xff, 0x00}));
  EXPECT_EQ(s.cursor_at, (CursorAt{true, 1, 0}));
}

TEST(VtSnapshot, CursorShapesAndInvisibleCursor) {
  struct {
    const char* output;
    CursorShape shape;
  } cases[] = {
      {"\x1b[6 q", CursorShape::Bar},
      {"\x1b[4 q", CursorShape::Underline},
      {"\x1b[2 q", CursorShape::Block},
      {"\x1b[?25l", CursorShape::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    SnapshotTerminal t(10, 3);
    // The text before the sequence leaves the cursor at column 0 of row 1, so the position checked
    // below is not the starting one.
    t.vt.write(std::string("ab\r\n") + c.output);
    Snapshot s = t.vt.frame();
    EXPECT_EQ(s.cursor.shape, c.shape);
    // The position is the same for all four cases, the hidden cursor included, so the first field
    // does not tell whether the cursor is visible.
    EXPECT_EQ(s.cursor_at, (CursorAt{true, 0, 1}));
  }
}

// Rows are compared by address, not content: a reused row is the same object as in the earlier
// snapshot, and a rebuilt one is a new object.
TEST(VtSnapshot, UnchangedRowsAreReusedAndAFreshSelectionRebuildsItsRow) {
  SnapshotTerminal t(10, 3);
  t.vt.write("one\r\ntwo\r\nthree");
  Snapshot first = t.vt.frame();
  EXPECT_TRUE(first.changed);
  t.vt.write("!");
  Snapshot second = t.vt.frame();
  // The third row was rebuilt, yet this stays false: an edit to one row's text does not raise it,
  // whereas the first frame above does.
  EXPECT_FALSE(second.changed);
  ASSERT_EQ(second.rows.size(), 3u);
  EXPECT_TRUE(ptr_eq(second.rows[0], first.rows[0]));
  EXPECT_TRUE(ptr_eq(second.rows[1], first.rows[1]));
  EXPECT_FALSE(ptr_eq(second.rows[2], first.rows[2]));
  EXPECT_EQ(snapshot_row_text(second.rows[2]).substr(0, 6), "three!");
  // There is one entry for each visible row; the former version of the third row does not pile up
  // beside the new one.
  EXPECT_EQ(t.vt.rows_cache.size(), 3u);

  // No output is written here, so the selection alone must make the cached row stale.
  snapshot_select(t.vt, 1, 0, 2);
  Snapshot third = t.vt.frame();
  EXPECT_FALSE(ptr_eq(third.rows[1], second.rows[1]));
  EXPECT_EQ((*third.rows[1])[0].bg, (Rgb{0x33, 0x44, 0x55}));
  EXPECT_EQ((*third.rows[1])[3].bg, std::nullopt);
}

TEST(VtSnapshot, ScrollingShowsTheNewLinesInOrder) {
  SnapshotTerminal t(10, 3);
  t.vt.write("one\r\ntwo\r\nthree");
  // This frame fills the row cache, so the next one has to place cached rows correctly after the
  // scroll.
  t.vt.frame();
  t.vt.write("\r\nfour");
  Snapshot s = t.vt.frame();
  ASSERT_EQ(s.rows.size(), 3u);
  EXPECT_EQ(snapshot_row_text(s.rows[0]).substr(0, 3), "two");
  EXPECT_EQ(snapshot_row_text(s.rows[1]).substr(0, 5), "three");
  EXPECT_EQ(snapshot_row_text(s.rows[2]).substr(0, 4), "four");
}

TEST(VtSnapshot, ThemeOrColumnChangeRebuildsEveryRow) {
  SnapshotTerminal t(10, 2);
  t.vt.write("x");
  Snapshot first = t.vt.frame();
  // A frame with nothing new in between gives false, so the later true values come from the theme
  // and the resize.
  EXPECT_FALSE(t.vt.frame().changed);
  TerminalTheme other = t.vt.theme;
  // The x does not use palette entry 3, and its row is still rebuilt: a theme change drops rows
  // without checking which colours they use.
  other.ansi[3] = {9, 9, 9};
  t.vt.set_theme(other);
  Snapshot second = t.vt.frame();
  EXPECT_TRUE(second.changed);
  EXPECT_FALSE(ptr_eq(second.rows[0], first.rows[0]));
  t.vt.resize(12, 2, 9, 18);
  EXPECT_TRUE(t.vt.frame().changed);
}

// Taking a frame records what was drawn, and shows_change compares the terminal with that record.
// Each frame() call therefore sets a new baseline for the checks after it.
TEST(VtSnapshot, ShowsChangeAfterOutputOrACursorMoveOnly) {
  SnapshotTerminal t(10, 2);
  t.vt.write("x");
  t.vt.frame();
  EXPECT_FALSE(t.vt.shows_change());
  t.vt.write("y");
  EXPECT_TRUE(t.vt.shows_change());
  t.vt.frame();
  EXPECT_FALSE(t.vt.shows_change());
  t.vt.write("\x1b[?25l");
  EXPECT_TRUE(t.vt.shows_change());
  // drawable() reads the state as it is now, while drawn still holds that of the last frame, since
  // none was taken after the cursor was hidden.
  EXPECT_EQ(t.vt.drawable().cursor_visible, false);
  EXPECT_EQ(t.vt.drawn.cursor_visible, true);
}

TEST(VtSnapshot, ColoursSetByTheProgramChangeTheDrawnState) {
  SnapshotTerminal t(10, 2);
  t.vt.write("x");
  t.vt.frame();
  t.vt.write("\x1b]12;#ff0000\x07");  // cursor colour
  EXPECT_TRUE(t.vt.shows_change());
  Snapshot s = t.vt.frame();
  EXPECT_TRUE(s.changed);
  EXPECT_EQ(s.cursor.color, (Rgb{0xff, 0, 0}));
  EXPECT_FALSE(t.vt.shows_change());
  t.vt.write("\x1b]4;1;#010203\x07");  // palette entry 1
  EXPECT_TRUE(t.vt.shows_change());
  // No frame followed the palette change, so the drawn colours are still the former ones.
  EXPECT_NE(t.vt.drawable().colors, t.vt.drawn.colors);
}

TEST(VtSnapshot, SynchronizedOutputHoldsThePictureForOneSecondAtMost) {
  SnapshotTerminal t(10, 2);
  zoda::Instant clock{1'000'000'000};
  // The lambda captures the clock by reference, so assigning to it later moves the time the
  // emulator sees.
  t.vt.shared->now = [&clock] { return clock; };
  t.vt.write("old");
  t.vt.frame();
  // The mode is switched on first, then the carriage return lets "new" overwrite "old". The
  // terminal already holds the new text while the frames keep showing the former one.
  t.vt.write("\x1b[?2026h\rnew");
  ASSERT_EQ(t.vt.shared->hold_since, clock);
  EXPECT_TRUE(t.vt.shows_change());
  EXPECT_EQ(snapshot_row_text(t.vt.frame().rows[0]).substr(0, 3), "old");

  // The limit is inclusive: at exactly one second, 2,000,000,000 ns on this clock, the picture is
  // still held. One nanosecond more releases it.
  clock = clock + zoda::Duration::seconds(1);
  EXPECT_EQ(snapshot_row_text(t.vt.frame().rows[0]).substr(0, 3), "old");
  ASSERT_TRUE(t.vt.shared->hold_since);

  clock = clock + zoda::Duration::nanoseconds(1);
  EXPECT_EQ(snapshot_row_text(t.vt.frame().rows[0]).substr(0, 3), "new");
  EXPECT_FALSE(t.vt.shared->hold_since);
  // The value starts as true, so a call that wrote nothing could not pass the check. The expired
  // hold must also switch the mode off in the library.
  dededoz_mode_value mode{2026, true};
  ASSERT_EQ(dededoz_terminal_get(t.vt.terminal, DEDEDOZ_TERMINAL_DATA_MODE, &mode), DEDEDOZ_OK);
  EXPECT_FALSE(mode.value);
}

TEST(VtSnapshot, ProgramEndingTheHoldShowsTheNewPicture) {
  SnapshotTerminal t(10, 2);
  t.vt.write("old");
  t.vt.frame();
  t.vt.write("\x1b[?2026h\rnew");
  EXPECT_EQ(snapshot_row_text(t.vt.frame().rows[0]).substr(0, 3), "old");
  t.vt.write("\x1b[?2026l");
  // The hold ends while the output is being written, before a frame is asked for, and the clock
  // plays no part.
  EXPECT_FALSE(t.vt.shared->hold_since);
  EXPECT_EQ(snapshot_row_text(t.vt.frame().rows[0]).substr(0, 3), "new");
}

TEST(VtSnapshot, PlaceholderCellsShowNoTextOrLines) {
  SnapshotTerminal t(10, 1);
  // The first character is U+10EEEE, the image placeholder of the kitty graphics protocol, with
  // two combining marks that belong to its cell. Underline and strikethrough are on for both
  // cells, so the a shows that only the placeholder loses them.
  t.vt.write("\x1b[4;9m\xf4\x8e\xbb\xae\xcc\x85\xcc\x85" "a");
  Snapshot s = t.vt.frame();
  const std::vector<Cell>& row = *s.rows[0];
  EXPECT_EQ(row[0].text, "");
  EXPECT_FALSE(row[0].underline);
  EXPECT_FALSE(row[0].strikethrough);
  EXPECT_EQ(row[1].text, "a");
  EXPECT_TRUE(row[1].underline);
}

}  // namespace
}  // namespace mirvo_app::vt
