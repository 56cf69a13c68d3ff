// Selection gestures through the C interface: click series, what each click selects, cell
// boundaries decided inside a cell, dragging by word, line and output, auto-scroll steps, and
// the events' fields and their errors.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "terminal/screen/terminal.h"
#include "tests/terminal/c/vt_handle.h"

namespace terminal_test {
namespace {

// Positions in tenths of a cell: column c at fraction f is x = 10c + 10f; rows are 20 high.
constexpr uint32_t cell_w = 10;
constexpr uint32_t row_h = 20;
// Has the same unit as the press times. The limit is inclusive: after a press at 1000, one at 1500
// continues the series and one at 1501 starts a new one.
constexpr uint64_t interval = 500;
// Has the same unit as the positions, so with cells 10 wide it is 0.4 of a cell. This limit is
// inclusive too.
constexpr double distance = 4;

using Corners = std::pair<std::pair<int, int>, std::pair<int, int>>;  // start, end as viewport points

// Drives one gesture handle on a terminal that it does not own. It keeps one event per kind, and
// an event holds its fields from one feed to the next, so the values set in the constructor stay
// in force until a test changes them. `vt` must outlive this object, because the destructor still
// needs its terminal.
struct Gesture {
  VtHandle& vt;
  dededoz_selection_gesture g = nullptr;
  dededoz_selection_gesture_event_handle ev[5] = {};
  dededoz_selection last{};
  dededoz_selection_gesture_geometry geometry{};

  explicit Gesture(VtHandle& v) : vt(v) {
    EXPECT_EQ(dededoz_selection_gesture_new(nullptr, &g), DEDEDOZ_OK);
    // The kind doubles as the index into `ev`; `set` and `feed` rely on that.
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(dededoz_selection_gesture_event_new(nullptr, &ev[k], k), DEDEDOZ_OK);
    // For a terminal of 20 columns and 5 rows this is {20, 10, 0, 100}. It is computed once, so a
    // resize of the terminal would leave it stale.
    geometry = {vt.model().cols, cell_w, 0, uint32_t{vt.model().rows} * row_h};
    const double d = distance;
    EXPECT_EQ(set(DEDEDOZ_SELECTION_GESTURE_PRESS, DEDEDOZ_SELECTION_GESTURE_EVENT_MAX_DISTANCE, &d), DEDEDOZ_OK);
    EXPECT_EQ(set(DEDEDOZ_SELECTION_GESTURE_PRESS, DEDEDOZ_SELECTION_GESTURE_EVENT_INTERVAL, &interval), DEDEDOZ_OK);
    EXPECT_EQ(set(DEDEDOZ_SELECTION_GESTURE_DRAG, DEDEDOZ_SELECTION_GESTURE_EVENT_GEOMETRY, &geometry), DEDEDOZ_OK);
    EXPECT_EQ(set(DEDEDOZ_SELECTION_GESTURE_SCROLL_STEP, DEDEDOZ_SELECTION_GESTURE_EVENT_GEOMETRY, &geometry), DEDEDOZ_OK);
  }
  ~Gesture() {
    for (auto* e : ev) dededoz_selection_gesture_event_free(e);
    // Passes the terminal along so that the gesture can release the position it tracks there. The
    // last test checks this.
    dededoz_selection_gesture_free(g, vt.t);
  }
  // A copy would hold the same handles and free them a second time.
  Gesture(const Gesture&) = delete;
  Gesture& operator=(const Gesture&) = delete;

  dededoz_result set(uint32_t kind, uint32_t key, const void* value) {
    return dededoz_selection_gesture_event_set(ev[kind], key, value);
  }
  dededoz_result feed(uint32_t kind) {
    // Cleared first, so that a selection left from an earlier event cannot be taken for the result
    // of this one.
    last = {};
    return dededoz_selection_gesture_event(g, vt.t, ev[kind], &last);
  }
  static dededoz_selection_gesture_position at(uint16_t col, double fraction, double y) {
    // Column 2 at fraction 0.7 gives x = 20 + 7 = 27. `y` is passed on as it is, so a caller can
    // place the pointer at a height that does not belong to the cell it names.
    return {col * double{cell_w} + fraction * cell_w, y};
  }

  // A press on a viewport cell, `fraction` of the way into it, at `time` (none: no time).
  dededoz_result press(uint16_t col, uint16_t row, double fraction = 0.1, std::optional<uint64_t> time = std::nullopt) {
    // Cell, position and time are set on each press, since the event would otherwise keep those of
    // the press before. A missing time is passed as null, which clears the field. The height is 5
    // units into the row: 45 for row 2.
    const dededoz_grid_ref ref = vt.viewport(col, row);
    const auto pos = at(col, fraction, row * double{row_h} + 5);
    EXPECT_EQ(set(DEDEDOZ_SELECTION_GESTURE_PRESS, DEDEDOZ_SELECTION_GESTURE_EVENT_CELL, &ref), DEDEDOZ_OK);
    EXPECT_EQ(set(DEDEDOZ_SELECTION_GESTURE_PRESS, DEDEDOZ_SELECTION_GESTURE_EVENT_POSITION, &pos), DEDEDOZ_OK);
    EXPECT_EQ(set(DEDEDOZ_SELECTION_GESTURE_PRESS, DEDEDOZ_SELECTION_GESTURE_EVENT_TIME, time ? &*time : nullptr),
              DEDEDOZ_OK);
    return feed(DEDEDOZ_SELECTION_GESTURE_PRESS);
  }
  dededoz_result drag(uint16_t col, uint16_t row, double fraction = 0.5, std::optional<double> y = std::nullopt,
                      bool rectangle = false) {
    // The cell is looked up in the viewport as it stands now, so the same arguments name another
    // cell after a scroll. The rectangle flag is set even when false, or an earlier true would
    // stay in the event.
    const dededoz_grid_ref ref = vt.viewport(col, row);
    const auto pos = at(col, fraction, y ? *y : row * double{row_h} + 5);
    EXPECT_EQ(set(DEDEDOZ_SELECTION_GESTURE_DRAG, DEDEDOZ_SELECTION_GESTURE_EVENT_CELL, &ref), DEDEDOZ_OK);
    EXPECT_EQ(set(DEDEDOZ_SELECTION_GESTURE_DRAG, DEDEDOZ_SELECTION_GESTURE_EVENT_POSITION, &pos), DEDEDOZ_OK);
    EXPECT_EQ(set(DEDEDOZ_SELECTION_GESTURE_DRAG, DEDEDOZ_SELECTION_GESTURE_EVENT_RECTANGLE, &rectangle), DEDEDOZ_OK);
    return feed(DEDEDOZ_SELECTION_GESTURE_DRAG);
  }
  // Both corners are relative to the current scroll position. The start may lie after the end,
  // because a backward drag by cells keeps the pressed side as its start.
  Corners corners() const { return {vt.where(last.start), vt.where(last.end)}; }
};

TEST(SelectionGesture, ClickSeriesSelectWordThenLine) {
  VtHandle vt(20, 5);
  vt.write("hello world\r\nnext");
  Gesture g(vt);
  EXPECT_EQ(g.press(1, 0, 0.1, 0), DEDEDOZ_NO_VALUE);  // one click selects nothing
  ASSERT_EQ(g.press(1, 0, 0.1, 300), DEDEDOZ_OK);
  EXPECT_EQ(g.corners(), (Corners{{0, 0}, {4, 0}}));
  EXPECT_EQ(g.last.size, sizeof(dededoz_selection));
  EXPECT_EQ(g.last.start.size, sizeof(dededoz_grid_ref));
  EXPECT_FALSE(g.last.rectangle);
  // The interval runs from the press before, not from the first one: 600 is too late for the press
  // at 0 but only 300 after the second.
  ASSERT_EQ(g.press(1, 0, 0.1, 600), DEDEDOZ_OK);
  EXPECT_EQ(g.corners(), (Corners{{0, 0}, {10, 0}}));
  ASSERT_EQ(g.press(1, 0, 0.1, 900), DEDEDOZ_OK);  // the count stays at three
  EXPECT_EQ(g.corners(), (Corners{{0, 0}, {10, 0}}));
}

TEST(SelectionGesture, WhatContinuesASeries) {
  struct Case {
    const char* what;
    // The first press is at x = 11. Fraction 0.5 puts the second at 15, which is 4 units away and
    // still in the series; 0.6 puts it at 16, one unit too far.
    double fraction;  // of the second press, inside the same cell as the first (at 0.1)
    uint16_t col;
    std::optional<uint64_t> first;
    std::optional<uint64_t> second;
    bool repeat;
  } cases[] = {
      {"within the interval", 0.1, 1, 1000, 1300, true},
      {"exactly at the interval", 0.1, 1, 1000, 1000 + interval, true},
      {"one unit late", 0.1, 1, 1000, 1000 + interval + 1, false},
      {"earlier than the first", 0.1, 1, 1000, 999, false},
      {"4 units away", 0.5, 1, 1000, 1100, true},
      {"5 units away", 0.6, 1, 1000, 1100, false},
      {"no time on the second", 0.1, 1, 1000, std::nullopt, false},
      {"no time on the first", 0.1, 1, std::nullopt, 1100, false},
  };
  for (const Case& c : cases) {
    // A new terminal and gesture for each case, so that no click count or time carries over.
    VtHandle vt(20, 5);
    vt.write("hello world");
    Gesture g(vt);
    EXPECT_EQ(g.press(1, 0, 0.1, c.first), DEDEDOZ_NO_VALUE) << c.what;
    // The return value tells the two outcomes apart: a second click in the series selects the
    // word, while the first click of a new series selects nothing.
    EXPECT_EQ(g.press(c.col, 0, c.fraction, c.second), c.repeat ? DEDEDOZ_OK : DEDEDOZ_NO_VALUE) << c.what;
  }
}

TEST(SelectionGesture, GranularityPerClickAndOutputBlocks) {
  VtHandle vt(20, 8);
  using Kind = terminal::Terminal::SemanticPromptCommand::Kind;
  // The ASSERT returns only from the lambda, so a mark that fails is recorded and the test goes
  // on.
  auto mark = [&](Kind kind) { ASSERT_TRUE(vt.model().semantic_prompt({kind, {}}).has_value()); };
  // The marks tell prompt, input and output apart. Row 0 becomes "$ ls", with the prompt and the
  // input on it, and rows 1 and 2 hold the command's output. Without the marks the third click
  // would have no output block to find.
  mark(Kind::fresh_line_new_prompt);
  vt.write("$ ");
  mark(Kind::end_prompt_start_input);
  vt.write("ls");
  mark(Kind::end_input_start_output);
  vt.write("\r\nfile one\r\nfile two\r\n");
  mark(Kind::end_command);
  mark(Kind::fresh_line_new_prompt);
  vt.write("$ ");

  Gesture g(vt);
  // One entry for each click of a series: the first selects a word, the second a line, the third
  // an output block. With the defaults, as in the tests above, the first click selects nothing.
  const uint32_t granularity[3] = {1, 2, 3};
  ASSERT_EQ(g.set(DEDEDOZ_SELECTION_GESTURE_PRESS, DEDEDOZ_SELECTION_GESTURE_EVENT_GRANULARITY, granularity), DEDEDOZ_OK);
  // Column 6 of "file one" lies in "one", which covers columns 5 to 7.
  ASSERT_EQ(g.press(6, 1, 0.1, 0), DEDEDOZ_OK);  // one click: the word
  EXPECT_EQ(g.corners(), (Corners{{5, 1}, {7, 1}}));
  ASSERT_EQ(g.press(6, 1, 0.1, 100), DEDEDOZ_OK);  // two: the line
  EXPECT_EQ(g.corners(), (Corners{{0, 1}, {7, 1}}));
  ASSERT_EQ(g.press(6, 1, 0.1, 200), DEDEDOZ_OK);  // three: the command's output
  EXPECT_EQ(g.corners(), (Corners{{0, 1}, {7, 2}}));
  // Dragging by output blocks from the prompt, where there is none, yields nothing.
  ASSERT_EQ(g.press(0, 0, 0.1, 1000), DEDEDOZ_OK);
  // 1000 is more than the interval after the last press, so the count began again there. Word and
  // line can be selected on the prompt row; only the third click, for output, finds nothing. The
  // drag then ends on a row of output, but with no block at the pressed cell it still yields
  // nothing.
  ASSERT_EQ(g.press(0, 0, 0.1, 1100), DEDEDOZ_OK);
  EXPECT_EQ(g.press(0, 0, 0.1, 1200), DEDEDOZ_NO_VALUE);
  EXPECT_EQ(g.drag(3, 2), DEDEDOZ_NO_VALUE);
}

TEST(SelectionGesture, CellBoundariesFollowTheSixtyPercentRule) {
  // A forward drag takes in the pressed cell if the press was before 60 % and the last cell if the
  // pointer is past it. Backwards both tests turn round: a press in column 5 at 30 % starts at
  // column 4, and a pointer in column 2 at 70 % ends at column 3.
  struct Case {
    const char* what;
    uint16_t click_col;
    double click_frac;
    uint16_t drag_col;
    uint16_t drag_row;
    // Over a row's edge an excluded cell gives way to its neighbour in reading order. A press in
    // column 18 at 90 % starts at column 19, and a pointer at 10 % of the next row's first cell
    // ends back at column 19 of the row above.
    double drag_frac;
    bool rectangle;
    // The pressed side comes first even when it lies to the right. No value means that the drag
    // must select nothing, as in a rectangle within one column whose press is past 60 %: the press
    // leaves out the only column there is.
    std::optional<Corners> want;
  } cases[] = {
      {"left part to the next cell's right part", 2, 0.1, 3, 0, 0.9, false, Corners{{2, 0}, {3, 0}}},
      {"from past 60 % leaves the first cell out", 2, 0.7, 3, 0, 0.9, false, Corners{{3, 0}, {3, 0}}},
      {"to before 60 % leaves the last cell out", 2, 0.1, 4, 0, 0.5, false, Corners{{2, 0}, {3, 0}}},
      {"inside one cell, 10 % to 90 %", 2, 0.1, 2, 0, 0.9, false, Corners{{2, 0}, {2, 0}}},
      {"inside one cell, 90 % to 10 %", 2, 0.9, 2, 0, 0.1, false, Corners{{2, 0}, {2, 0}}},
      {"inside one cell, 10 % to 30 %", 2, 0.1, 2, 0, 0.3, false, std::nullopt},
      {"backwards", 5, 0.3, 2, 0, 0.7, false, Corners{{4, 0}, {3, 0}}},
      {"inside one cell, 70 % to 90 %", 2, 0.7, 2, 0, 0.9, false, std::nullopt},
      {"down to the next row, before its first cell", 18, 0.9, 0, 1, 0.1, false, Corners{{19, 0}, {19, 0}}},
      {"down to the next row, into its first cell", 18, 0.9, 0, 1, 0.9, false, Corners{{19, 0}, {0, 1}}},
      {"reversed rectangle, click past 60 %", 5, 0.7, 2, 2, 0.3, true, Corners{{5, 0}, {2, 2}}},
      {"reversed rectangle, click before 60 %", 5, 0.3, 2, 2, 0.3, true, Corners{{4, 0}, {2, 2}}},
      {"rectangle in one column, click past 60 %", 5, 0.7, 5, 2, 0.9, true, std::nullopt},
  };
  for (const Case& c : cases) {
    // The terminal stays blank, because selecting by cells does not depend on there being text.
    VtHandle vt(20, 5);
    Gesture g(vt);
    EXPECT_EQ(g.press(c.click_col, 0, c.click_frac, 0), DEDEDOZ_NO_VALUE) << c.what;
    const dededoz_result r = g.drag(c.drag_col, c.drag_row, c.drag_frac, std::nullopt, c.rectangle);
    ASSERT_EQ(r, c.want ? DEDEDOZ_OK : DEDEDOZ_NO_VALUE) << c.what;
    if (c.want) {
      EXPECT_EQ(g.corners(), *c.want) << c.what;
      EXPECT_EQ(g.last.rectangle, c.rectangle) << c.what;
    }
  }
}

TEST(SelectionGesture, DraggingByWordsAndLines) {
  VtHandle vt(20, 5);
  vt.write("one two three\r\nfour five\r\n  six  ");
  Gesture g(vt);
  ASSERT_EQ(g.press(5, 0, 0.1, 0), DEDEDOZ_NO_VALUE);
  ASSERT_EQ(g.press(5, 0, 0.1, 10), DEDEDOZ_OK);  // "two"
  // The pointer is on the second letter of "five", columns 5 to 8, and the end still moves out to
  // column 8. The start stays at column 4, where "two" begins.
  ASSERT_EQ(g.drag(6, 1), DEDEDOZ_OK);             // to "five": whole words at both ends
  EXPECT_EQ(g.corners(), (Corners{{4, 0}, {8, 1}}));
  ASSERT_EQ(g.drag(1, 0), DEDEDOZ_OK);             // back to "one"
  // Going backwards by words, the start is the earlier corner: from "one" at column 0 to the end
  // of "two" at column 6. A backward drag by cells reports its corners the other way round.
  EXPECT_EQ(g.corners(), (Corners{{0, 0}, {6, 0}}));

  // The drags in between did not break the series, because this press has the same position as the
  // last one and comes 10 units after it.
  ASSERT_EQ(g.press(5, 0, 0.1, 20), DEDEDOZ_OK);  // the third click: lines
  EXPECT_EQ(g.corners(), (Corners{{0, 0}, {12, 0}}));
  ASSERT_EQ(g.drag(3, 2), DEDEDOZ_OK);  // down to the line "  six  ", trimmed
  // The third row holds "six" in columns 2 to 4, so the two blanks after it are left out of the
  // selection.
  EXPECT_EQ(g.corners(), (Corners{{0, 0}, {4, 2}}));

  // A release ends nothing: the next press within the interval still continues the series.
  EXPECT_EQ(g.feed(DEDEDOZ_SELECTION_GESTURE_RELEASE), DEDEDOZ_NO_VALUE);
  ASSERT_EQ(g.press(5, 0, 0.1, 30), DEDEDOZ_OK);
  EXPECT_EQ(g.corners(), (Corners{{0, 0}, {12, 0}}));
}

TEST(SelectionGesture, AutoScrollStepsExtendIntoTheScrollback) {
  VtHandle vt(20, 5);
  for (int i = 0; i < 12; ++i) vt.write("line " + std::to_string(i) + (i < 11 ? "\r\n" : ""));
  Gesture g(vt);
  // A viewport cell rather than a grid reference: it means the top left of whatever is shown, so
  // the same value picks a new row after each scroll.
  const dededoz_point_coordinate top{0, 0};
  ASSERT_EQ(g.set(DEDEDOZ_SELECTION_GESTURE_SCROLL_STEP, DEDEDOZ_SELECTION_GESTURE_EVENT_VIEWPORT_CELL, &top), DEDEDOZ_OK);

  // No drag yet: a step has nowhere to go.
  EXPECT_EQ(g.feed(DEDEDOZ_SELECTION_GESTURE_SCROLL_STEP), DEDEDOZ_NO_VALUE);
  ASSERT_EQ(g.press(3, 2, 0.1, 0), DEDEDOZ_NO_VALUE);  // on "line 9"
  ASSERT_EQ(g.drag(0, 0, 0.1, 0.5), DEDEDOZ_OK);       // above the grid's top edge: scroll up
  // `drag` sets the position on the drag event only. The scroll step is a separate event and needs
  // its own.
  const auto pos = Gesture::at(0, 0.1, 0.5);
  ASSERT_EQ(g.set(DEDEDOZ_SELECTION_GESTURE_SCROLL_STEP, DEDEDOZ_SELECTION_GESTURE_EVENT_POSITION, &pos), DEDEDOZ_OK);
  ASSERT_EQ(g.feed(DEDEDOZ_SELECTION_GESTURE_SCROLL_STEP), DEDEDOZ_OK);
  dededoz_terminal_scrollbar bar{};
  ASSERT_EQ(dededoz_terminal_get(vt.t, DEDEDOZ_TERMINAL_DATA_SCROLLBAR, &bar), DEDEDOZ_OK);
  // Twelve lines on five rows put the bottom of the view at offset 7, so one step up gives 6 and
  // the next one 5.
  EXPECT_EQ(bar.offset, 6u);  // one row up from the bottom
  // The press on screen row 9 was viewport row 2 and is now row 3. Its column is 2 and not 3,
  // because a press at 10 % of a cell leaves that cell out when the drag goes backwards.
  EXPECT_EQ(g.corners(), (Corners{{2, 3}, {0, 0}}));  // the anchor moved down with the view
  dededoz_point_coordinate end{};
  ASSERT_EQ(dededoz_terminal_point_from_grid_ref(vt.t, &g.last.end, DEDEDOZ_POINT_TAG_SCREEN, &end), DEDEDOZ_OK);
  EXPECT_EQ(end.y, 6u);  // "line 6"
  ASSERT_EQ(g.feed(DEDEDOZ_SELECTION_GESTURE_SCROLL_STEP), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_terminal_get(vt.t, DEDEDOZ_TERMINAL_DATA_SCROLLBAR, &bar), DEDEDOZ_OK);
  EXPECT_EQ(bar.offset, 5u);

  // A release stops the scrolling.
  EXPECT_EQ(g.feed(DEDEDOZ_SELECTION_GESTURE_RELEASE), DEDEDOZ_NO_VALUE);
  EXPECT_EQ(g.feed(DEDEDOZ_SELECTION_GESTURE_SCROLL_STEP), DEDEDOZ_NO_VALUE);
  ASSERT_EQ(dededoz_terminal_get(vt.t, DEDEDOZ_TERMINAL_DATA_SCROLLBAR, &bar), DEDEDOZ_OK);
  EXPECT_EQ(bar.offset, 5u);
}

TEST(SelectionGesture, SelectWordEndsTheSeries) {
  VtHandle vt(20, 5);
  vt.write("hello world");
  Gesture g(vt);
  // The gesture keeps its pressed cell as one of the screen's tracked pins. Comparing with this
  // count later shows whether that pin was given back.
  const size_t pins = vt.model().screen().pages.tracked_pins.size();
  EXPECT_EQ(g.feed(DEDEDOZ_SELECTION_GESTURE_SELECT_WORD), DEDEDOZ_NO_VALUE);  // no series
  ASSERT_EQ(g.press(7, 0, 0.1, 0), DEDEDOZ_NO_VALUE);
  ASSERT_EQ(g.feed(DEDEDOZ_SELECTION_GESTURE_SELECT_WORD), DEDEDOZ_OK);
  EXPECT_EQ(g.corners(), (Corners{{6, 0}, {10, 0}}));
  EXPECT_EQ(vt.model().screen().pages.tracked_pins.size(), pins);  // the anchor is released
  // Time and place would have continued the series, so it is the word selection that ended it.
  EXPECT_EQ(g.press(7, 0, 0.1, 10), DEDEDOZ_NO_VALUE);  // a new series
}

TEST(SelectionGesture, WordBoundaryLists) {
  VtHandle vt(20, 5);
  vt.write("foo-bar baz:qux");
  Gesture g(vt);
  // Two presses one unit apart make a double click. Callers pass times 1000 apart, more than the
  // interval, so the first press here begins a new series and selects nothing. The lambda uses
  // EXPECT because a fatal assertion cannot return from a function that returns a value.
  auto word_at = [&](uint16_t col, uint64_t t) {
    EXPECT_EQ(g.press(col, 0, 0.1, t), DEDEDOZ_NO_VALUE);
    EXPECT_EQ(g.press(col, 0, 0.1, t + 1), DEDEDOZ_OK);
    return g.corners();
  };
  EXPECT_EQ(word_at(9, 0), (Corners{{8, 0}, {10, 0}}));  // the default list ends words at ':'

  // No array with a length of 1 is refused, whereas the same null pointer with length 0 further
  // down is a proper list without entries.
  const dededoz_selection_gesture_boundaries bad{nullptr, 1};
  EXPECT_EQ(g.set(DEDEDOZ_SELECTION_GESTURE_PRESS, DEDEDOZ_SELECTION_GESTURE_EVENT_BOUNDARIES, &bad),
            DEDEDOZ_INVALID_VALUE);
  // The second entry lies above 0x10FFFF, the largest Unicode code point. The first is valid and
  // would change the outcome on its own: with only blanks as boundaries the next check would find
  // "baz:qux", columns 8 to 14, instead of 8 to 10.
  const uint32_t too_big[] = {U' ', 0x200000};
  const dededoz_selection_gesture_boundaries out_of_range{too_big, 2};
  EXPECT_EQ(g.set(DEDEDOZ_SELECTION_GESTURE_PRESS, DEDEDOZ_SELECTION_GESTURE_EVENT_BOUNDARIES, &out_of_range),
            DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(word_at(9, 1000), (Corners{{8, 0}, {10, 0}}));  // still the default list

  const uint32_t dash[] = {U'-'};
  const dededoz_selection_gesture_boundaries only_dash{dash, 1};
  ASSERT_EQ(g.set(DEDEDOZ_SELECTION_GESTURE_PRESS, DEDEDOZ_SELECTION_GESTURE_EVENT_BOUNDARIES, &only_dash), DEDEDOZ_OK);
  // The list replaces the default one and does not add to it. Blanks and colons no longer end a
  // word, so it runs from after the dash at column 3 to the end of the text.
  EXPECT_EQ(word_at(5, 2000), (Corners{{4, 0}, {14, 0}}));

  const dededoz_selection_gesture_boundaries empty{nullptr, 0};
  ASSERT_EQ(g.set(DEDEDOZ_SELECTION_GESTURE_PRESS, DEDEDOZ_SELECTION_GESTURE_EVENT_BOUNDARIES, &empty), DEDEDOZ_OK);
  EXPECT_EQ(word_at(5, 3000), (Corners{{0, 0}, {14, 0}}));  // nothing ends a word

  ASSERT_EQ(g.set(DEDEDOZ_SELECTION_GESTURE_PRESS, DEDEDOZ_SELECTION_GESTURE_EVENT_BOUNDARIES, nullptr), DEDEDOZ_OK);
  // The default list has no dash, so the word at column 5 is "foo-bar", columns 0 to 6.
  EXPECT_EQ(word_at(5, 4000), (Corners{{0, 0}, {6, 0}}));  // the default again
}

TEST(SelectionGesture, EventFieldsAndTheirErrors) {
  // A made-up handle value that is compared but never used as a handle. It shows that a refused
  // kind leaves the output alone, whereas creating a search with bad arguments sets its handle to
  // null.
  dededoz_selection_gesture_event_handle e = reinterpret_cast<dededoz_selection_gesture_event_handle>(uintptr_t{1});
  EXPECT_EQ(dededoz_selection_gesture_event_new(nullptr, &e, 5), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(e, reinterpret_cast<dededoz_selection_gesture_event_handle>(uintptr_t{1}));
  EXPECT_EQ(dededoz_selection_gesture_event_new(nullptr, nullptr, 0), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_selection_gesture_new(nullptr, nullptr), DEDEDOZ_INVALID_VALUE);

  // Which kinds take which keys.
  const bool takes[5][10] = {
      {1, 1, 1, 1, 1, 1, 1, 0, 0, 0},  // press
      {1, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // release
      {1, 1, 0, 0, 0, 1, 0, 1, 1, 0},  // drag
      {0, 1, 0, 0, 0, 1, 0, 1, 1, 1},  // scroll step
      {0, 0, 0, 0, 0, 1, 0, 0, 0, 0},  // select word
  };
  for (uint32_t kind = 0; kind < 5; ++kind) {
    ASSERT_EQ(dededoz_selection_gesture_event_new(nullptr, &e, kind), DEDEDOZ_OK);
    for (uint32_t key = 0; key < 11; ++key) {
      // A null value clears a field, so it shows which kinds accept a key without a proper value
      // for each. Key 10 is past the end of the table; testing `key < 10` first keeps the lookup
      // inside it.
      const dededoz_result want = key < 10 && takes[kind][key] ? DEDEDOZ_OK : DEDEDOZ_INVALID_VALUE;
      EXPECT_EQ(dededoz_selection_gesture_event_set(e, key, nullptr), want) << "kind " << kind << " key " << key;
    }
    dededoz_selection_gesture_event_free(e);
  }
  EXPECT_EQ(dededoz_selection_gesture_event_set(nullptr, 1, nullptr), DEDEDOZ_INVALID_VALUE);

  ASSERT_EQ(dededoz_selection_gesture_event_new(nullptr, &e, DEDEDOZ_SELECTION_GESTURE_DRAG), DEDEDOZ_OK);
  const dededoz_grid_ref no_page{sizeof(dededoz_grid_ref), nullptr, 0, 0, 0};
  EXPECT_EQ(dededoz_selection_gesture_event_set(e, DEDEDOZ_SELECTION_GESTURE_EVENT_CELL, &no_page), DEDEDOZ_INVALID_VALUE);
  // Each entry has one zero that makes it unusable: no columns, no cell width, no height. The
  // third number is 0 in the geometry used by the other tests too and is accepted.
  for (const dededoz_selection_gesture_geometry bad :
       {dededoz_selection_gesture_geometry{0, 10, 0, 100}, dededoz_selection_gesture_geometry{10, 0, 0, 100},
        dededoz_selection_gesture_geometry{10, 10, 0, 0}}) {
    EXPECT_EQ(dededoz_selection_gesture_event_set(e, DEDEDOZ_SELECTION_GESTURE_EVENT_GEOMETRY, &bad),
              DEDEDOZ_INVALID_VALUE);
  }
  dededoz_selection_gesture_event_free(e);
  ASSERT_EQ(dededoz_selection_gesture_event_new(nullptr, &e, DEDEDOZ_SELECTION_GESTURE_PRESS), DEDEDOZ_OK);
  const uint32_t granularity[3] = {0, 4, 1};
  EXPECT_EQ(dededoz_selection_gesture_event_set(e, DEDEDOZ_SELECTION_GESTURE_EVENT_GRANULARITY, granularity),
            DEDEDOZ_INVALID_VALUE);
  dededoz_selection_gesture_event_free(e);
  dededoz_selection_gesture_event_free(nullptr);
  dededoz_selection_gesture_free(nullptr, nullptr);

  // Required fields, and nothing written without a selection.
  VtHandle vt(20, 5);
  Gesture g(vt);
  dededoz_selection out;
  // A byte pattern that the calls below must leave as it is; the comparison at the end fails if
  // one of them writes to `out`. They go to the C function directly, because `feed` would hand it
  // the fixture's own selection.
  std::memset(&out, 0xA5, sizeof(out));
  // The constructor gave the press event a distance and an interval but no cell, and without a
  // cell the press is refused.
  EXPECT_EQ(dededoz_selection_gesture_event(g.g, vt.t, g.ev[DEDEDOZ_SELECTION_GESTURE_PRESS], &out), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_selection_gesture_event(nullptr, vt.t, g.ev[0], &out), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_selection_gesture_event(g.g, nullptr, g.ev[0], &out), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_selection_gesture_event(g.g, vt.t, nullptr, &out), DEDEDOZ_INVALID_VALUE);
  // Takes away the geometry that the constructor set, so that the drag below has its cell but
  // still lacks a required field.
  ASSERT_EQ(g.set(DEDEDOZ_SELECTION_GESTURE_DRAG, DEDEDOZ_SELECTION_GESTURE_EVENT_GEOMETRY, nullptr), DEDEDOZ_OK);
  const dededoz_grid_ref cell = vt.viewport(1, 1);
  ASSERT_EQ(g.set(DEDEDOZ_SELECTION_GESTURE_DRAG, DEDEDOZ_SELECTION_GESTURE_EVENT_CELL, &cell), DEDEDOZ_OK);
  EXPECT_EQ(dededoz_selection_gesture_event(g.g, vt.t, g.ev[DEDEDOZ_SELECTION_GESTURE_DRAG], &out), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_selection_gesture_event(g.g, vt.t, g.ev[DEDEDOZ_SELECTION_GESTURE_SCROLL_STEP], &out),
            DEDEDOZ_INVALID_VALUE);  // no viewport cell
  EXPECT_EQ(g.press(1, 1, 0.1, 0), DEDEDOZ_NO_VALUE);
  EXPECT_EQ(dededoz_selection_gesture_event(g.g, vt.t, g.ev[DEDEDOZ_SELECTION_GESTURE_RELEASE], &out), DEDEDOZ_NO_VALUE);
  uint8_t untouched[sizeof(out)];
  std::memset(untouched, 0xA5, sizeof(out));
  EXPECT_EQ(std::memcmp(&out, untouched, sizeof(out)), 0);
}

TEST(SelectionGesture, CellsOffTheActiveScreenAreRefused) {
  VtHandle vt(20, 5);
  vt.write("hello");
  Gesture g(vt);

  // A cell of another terminal, and one whose terminal is gone.
  dededoz_grid_ref foreign{};
  dededoz_grid_ref gone{};
  {
    VtHandle other(20, 5);
    foreign = other.viewport(0, 0);
    // Setting the cell succeeds, since the event knows no terminal yet. The refusal comes when the
    // event is fed together with one that does not own the cell.
    ASSERT_EQ(g.set(DEDEDOZ_SELECTION_GESTURE_PRESS, DEDEDOZ_SELECTION_GESTURE_EVENT_CELL, &foreign), DEDEDOZ_OK);
    EXPECT_EQ(g.feed(DEDEDOZ_SELECTION_GESTURE_PRESS), DEDEDOZ_INVALID_VALUE);
    // Kept beyond the block, at whose end the other terminal is destroyed, so this reference then
    // names a page that no longer exists.
    gone = foreign;
  }
  ASSERT_EQ(g.set(DEDEDOZ_SELECTION_GESTURE_PRESS, DEDEDOZ_SELECTION_GESTURE_EVENT_CELL, &gone), DEDEDOZ_OK);
  EXPECT_EQ(g.feed(DEDEDOZ_SELECTION_GESTURE_PRESS), DEDEDOZ_INVALID_VALUE);

  // A cell of the primary screen while the alternate one is shown.
  const dededoz_grid_ref primary = vt.viewport(1, 0);
  vt.write("\x1b[?1049h");
  ASSERT_EQ(g.set(DEDEDOZ_SELECTION_GESTURE_PRESS, DEDEDOZ_SELECTION_GESTURE_EVENT_CELL, &primary), DEDEDOZ_OK);
  EXPECT_EQ(g.feed(DEDEDOZ_SELECTION_GESTURE_PRESS), DEDEDOZ_INVALID_VALUE);
}

TEST(SelectionGesture, SwitchingScreensBreaksTheSeries) {
  VtHandle vt(20, 5);
  vt.write("hello world");
  Gesture g(vt);
  const size_t pins = vt.model().screen().pages.tracked_pins.size();
  ASSERT_EQ(g.press(1, 0, 0.1, 0), DEDEDOZ_NO_VALUE);
  EXPECT_EQ(vt.model().screens.primary->pages.tracked_pins.size(), pins + 1);  // the anchor
  vt.write("\x1b[?1049h");
  EXPECT_EQ(g.drag(3, 0), DEDEDOZ_NO_VALUE);
  // Same place and only 10 units later, yet a first click again, because the series belonged to
  // the other screen. Beginning the new one also gives back the pin on the primary screen, as the
  // next check shows.
  EXPECT_EQ(g.press(1, 0, 0.1, 10), DEDEDOZ_NO_VALUE);  // a new series on the alternate screen
  EXPECT_EQ(vt.model().screens.primary->pages.tracked_pins.size(), pins);
  vt.write("\x1b[?1049l");
  EXPECT_EQ(g.drag(3, 0), DEDEDOZ_NO_VALUE);
  // A scroll step finds the series on a screen that is not shown: it ends it.
  vt.write("\x1b[?1049h");
  ASSERT_EQ(g.press(1, 0, 0.1, 1000), DEDEDOZ_NO_VALUE);
  // Holds the pointer at the top edge, so that a scroll would be due when the step arrives after
  // the reset.
  ASSERT_EQ(g.drag(0, 0, 0.1, 0.5), DEDEDOZ_OK);
  // The literal is split because a hex escape takes in as many hex digits as follow: written in
  // one piece, the "c" would become part of the number.
  vt.write("\x1b" "c");  // a full reset drops the alternate screen and the anchor with it
  const dededoz_point_coordinate top{0, 0};
  ASSERT_EQ(g.set(DEDEDOZ_SELECTION_GESTURE_SCROLL_STEP, DEDEDOZ_SELECTION_GESTURE_EVENT_VIEWPORT_CELL, &top), DEDEDOZ_OK);
  EXPECT_EQ(g.feed(DEDEDOZ_SELECTION_GESTURE_SCROLL_STEP), DEDEDOZ_NO_VALUE);
  // Reads the count inside the handle, because DEDEDOZ_NO_VALUE alone would not show that the
  // series was ended.
  EXPECT_EQ(g.g->gesture.click_count, 0);
}

TEST(SelectionGesture, FreeingWithTheTerminalReleasesTheAnchor) {
  VtHandle vt(20, 5);
  const size_t pins = vt.model().screen().pages.tracked_pins.size();
  dededoz_selection_gesture g = nullptr;
  dededoz_selection_gesture_event_handle press = nullptr;
  ASSERT_EQ(dededoz_selection_gesture_new(nullptr, &g), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_selection_gesture_event_new(nullptr, &press, DEDEDOZ_SELECTION_GESTURE_PRESS), DEDEDOZ_OK);
  const dededoz_grid_ref cell = vt.viewport(2, 2);
  ASSERT_EQ(dededoz_selection_gesture_event_set(press, DEDEDOZ_SELECTION_GESTURE_EVENT_CELL, &cell), DEDEDOZ_OK);
  // A press needs only its cell; position and time are left unset. The place for the selection may
  // be null when the caller does not want one.
  EXPECT_EQ(dededoz_selection_gesture_event(g, vt.t, press, nullptr), DEDEDOZ_NO_VALUE);
  EXPECT_EQ(vt.model().screen().pages.tracked_pins.size(), pins + 1);
  // The gesture goes first, while the terminal is still there to take back the pin. The event is a
  // handle of its own and is freed separately.
  dededoz_selection_gesture_free(g, vt.t);
  EXPECT_EQ(vt.model().screen().pages.tracked_pins.size(), pins);
  dededoz_selection_gesture_event_free(press);
}

}  // namespace
}  // namespace terminal_test
