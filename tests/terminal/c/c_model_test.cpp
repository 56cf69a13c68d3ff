// The C interface over content written straight into the model: grid references on text,
// wraps, styles, graphemes and links, the coordinate spaces with scrollback, the scrollbar,
// selection order and corners, scrollback options, log output and the system hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dededoz/dededoz.h"
#include "terminal/c/sys.h"
#include "terminal/lib/log.h"
#include "terminal/screen/kitty/decode.h"
#include "terminal/screen/kitty/loading.h"
#include "terminal/stream/stream_log.h"
#include "terminal/c/terminal.h"
#include "tests/terminal/c/vt_handle.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

using terminal_test::grid_ref_at;
using terminal_test::put;

// The tests put content into a terminal's model and read it back through the C functions, or set
// something through C and check the model. The handle owns the terminal, while model() lends a
// reference that is valid only as long as the handle lives. The last group drives the system
// hooks, which are set without a terminal and so outlast any handle; those tests clear their hooks
// before they end.
struct CHandle {
  dededoz_terminal t = nullptr;
  explicit CHandle(uint16_t cols = 10, uint16_t rows = 5) { EXPECT_EQ(dededoz_terminal_new(nullptr, &t, cols, rows), DEDEDOZ_OK); }
  ~CHandle() { dededoz_terminal_free(t); }
  terminal::Terminal& model() const { return *t->model; }

  dededoz_grid_ref ref(uint32_t tag, uint16_t x, uint32_t y) const { return grid_ref_at(t, tag, x, y); }
  uint32_t codepoint(const dededoz_grid_ref& r) const {
    // Reading takes two steps: the reference yields the raw 64-bit cell, and the getter then
    // decodes one field from that value alone.
    uint64_t raw = 0;
    EXPECT_EQ(dededoz_grid_ref_cell(&r, &raw), DEDEDOZ_OK);
    uint32_t cp = 0;
    EXPECT_EQ(dededoz_cell_get(raw, DEDEDOZ_CELL_DATA_CODEPOINT, &cp), DEDEDOZ_OK);
    return cp;
  }
  bool row_flag(const dededoz_grid_ref& r, dededoz_row_data key) const {
    uint64_t raw = 0;
    EXPECT_EQ(dededoz_grid_ref_row(&r, &raw), DEDEDOZ_OK);
    bool v = false;
    EXPECT_EQ(dededoz_row_get(raw, key, &v), DEDEDOZ_OK);
    return v;
  }
  // Rows 0, 1, 2 … each holding its number, then a line feed; 5 rows visible.
  void fill_lines(int n) {
    // The digit is the row number modulo 10, so each row is one cell of text. No line feed follows
    // the last row, so n rows on a screen of r leave exactly n - r in the scrollback: 12 on 5
    // leave 7.
    for (int i = 0; i < n; ++i) put(model(), std::to_string(i % 10) + (i + 1 < n ? "\r\n" : ""));
  }
};

TEST(CGridRef, SpacesAgreeUntilTheViewportScrolls) {
  CHandle h(10, 5);
  h.fill_lines(12);  // rows 0..6 in the scrollback, 7..11 active
  EXPECT_EQ(h.codepoint(h.ref(DEDEDOZ_POINT_TAG_ACTIVE, 0, 0)), U'7');
  EXPECT_EQ(h.codepoint(h.ref(DEDEDOZ_POINT_TAG_VIEWPORT, 0, 0)), U'7');
  EXPECT_EQ(h.codepoint(h.ref(DEDEDOZ_POINT_TAG_SCREEN, 0, 0)), U'0');
  // Screen and history name the same cell, also in the active area.
  for (uint32_t y : {0u, 3u, 9u}) {
    // Row 9 is inside the active area, which starts at row 7, so the history space is not cut off
    // at the end of the scrollback.
    dededoz_grid_ref s = h.ref(DEDEDOZ_POINT_TAG_SCREEN, 0, y), hi = h.ref(DEDEDOZ_POINT_TAG_HISTORY, 0, y);
    EXPECT_TRUE(s.node == hi.node && s.y == hi.y) << y;
  }

  dededoz_scroll_viewport up{DEDEDOZ_SCROLL_VIEWPORT_DELTA, {}};
  // A negative delta scrolls up: the viewport's top goes from row 7 to row 4, while the active
  // area stays where it is.
  up.value.delta = -3;
  dededoz_terminal_scroll_viewport(h.t, &up);
  EXPECT_EQ(h.codepoint(h.ref(DEDEDOZ_POINT_TAG_VIEWPORT, 0, 0)), U'4');
  EXPECT_EQ(h.codepoint(h.ref(DEDEDOZ_POINT_TAG_ACTIVE, 0, 0)), U'7');

  // The last active row seen from the scrolled viewport lies below it, not nowhere.
  dededoz_grid_ref last = h.ref(DEDEDOZ_POINT_TAG_ACTIVE, 2, 4);
  dededoz_point_coordinate c{};
  ASSERT_EQ(dededoz_terminal_point_from_grid_ref(h.t, &last, DEDEDOZ_POINT_TAG_VIEWPORT, &c), DEDEDOZ_OK);
  EXPECT_EQ(c.x, 2);
  // Active row 4 is screen row 11, and 11 minus the viewport's top row 4 gives 7. That is past the
  // five visible rows and is still reported.
  EXPECT_EQ(c.y, 7u);
  // A scrollback row lies before the active area.
  dededoz_grid_ref old = h.ref(DEDEDOZ_POINT_TAG_SCREEN, 0, 1);
  // Screen row 1 comes before active row 0, and the unsigned y could not express that, so the call
  // reports no value.
  EXPECT_EQ(dededoz_terminal_point_from_grid_ref(h.t, &old, DEDEDOZ_POINT_TAG_ACTIVE, &c), DEDEDOZ_NO_VALUE);
  ASSERT_EQ(dededoz_terminal_point_from_grid_ref(h.t, &old, DEDEDOZ_POINT_TAG_HISTORY, &c), DEDEDOZ_OK);
  EXPECT_EQ(c.y, 1u);
}

TEST(CGridRef, WrapFlagsMarkEveryRowOfALogicalLine) {
  CHandle h(4, 5);
  put(h.model(), "abcdefghij");  // three rows: abcd efgh ij
  // The wrap flag says that a row goes on in the next one, the continuation flag that it goes on
  // from the previous one. The middle row has both, the first and last only one each.
  const bool wrap[] = {true, true, false}, cont[] = {false, true, true};
  for (uint32_t y = 0; y < 3; ++y) {
    dededoz_grid_ref r = h.ref(DEDEDOZ_POINT_TAG_ACTIVE, 0, y);
    EXPECT_EQ(h.row_flag(r, DEDEDOZ_ROW_DATA_WRAP), wrap[y]) << y;
    EXPECT_EQ(h.row_flag(r, DEDEDOZ_ROW_DATA_WRAP_CONTINUATION), cont[y]) << y;
  }
}

TEST(CGridRef, StyleGraphemesAndLinks) {
  CHandle h(10, 3);
  terminal::Screen& s = h.model().screen();
  s.cursor.style.fg_color = terminal::style::Color::rgb(1, 2, 3);
  s.cursor.style.bg_color = terminal::style::Color::palette(9);
  s.cursor.style.flags = terminal::style::flag::bold | terminal::style::flag::overline;
  s.cursor.style.set_underline(terminal::style::Underline::curly);
  // The style fields were edited directly, so this update has to succeed before the text is put.
  ASSERT_TRUE(s.manual_style_update().has_value());
  ASSERT_TRUE(s.start_hyperlink("https://example.test/x", std::nullopt).has_value());
  put(h.model(), "e\u0301");  // e + combining acute: one cell with a grapheme
  s.end_hyperlink();

  dededoz_grid_ref r = h.ref(DEDEDOZ_POINT_TAG_ACTIVE, 0, 0);
  dededoz_style st{};
  ASSERT_EQ(dededoz_grid_ref_style(&r, &st), DEDEDOZ_OK);
  // The struct started zeroed, so the call itself filled in the size. The number pins the layout
  // that C callers depend on.
  EXPECT_EQ(st.size, 72u);
  EXPECT_EQ(st.fg_color.tag, DEDEDOZ_STYLE_COLOR_RGB);
  EXPECT_EQ(st.fg_color.value.rgb.g, 2);
  EXPECT_EQ(st.bg_color.tag, DEDEDOZ_STYLE_COLOR_PALETTE);
  EXPECT_EQ(st.bg_color.value.palette, 9);
  EXPECT_EQ(st.underline_color.tag, DEDEDOZ_STYLE_COLOR_NONE);
  EXPECT_TRUE(st.bold && st.overline && !st.italic);
  EXPECT_EQ(st.underline, 3u);

  // The sevens are markers: a buffer that is too small must be left alone, while n still reports
  // the needed count. A caller can thus ask with a null buffer first and allocate afterwards.
  uint32_t cps[2] = {7, 7};
  size_t n = 0;
  EXPECT_EQ(dededoz_grid_ref_graphemes(&r, cps, 1, &n), DEDEDOZ_OUT_OF_SPACE);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(cps[0], 7u);  // untouched
  EXPECT_EQ(dededoz_grid_ref_graphemes(&r, nullptr, 0, &n), DEDEDOZ_OUT_OF_SPACE);
  ASSERT_EQ(dededoz_grid_ref_graphemes(&r, cps, 2, &n), DEDEDOZ_OK);
  EXPECT_EQ(cps[0], U'e');
  EXPECT_EQ(cps[1], 0x301u);

  const std::string uri = "https://example.test/x";
  // Four spare bytes of 0xA5 show where writing stops. The first call offers one byte too few and
  // must leave even the first byte unchanged.
  std::vector<uint8_t> buf(uri.size() + 4, 0xA5);
  EXPECT_EQ(dededoz_grid_ref_hyperlink_uri(&r, buf.data(), uri.size() - 1, &n), DEDEDOZ_OUT_OF_SPACE);
  EXPECT_EQ(n, uri.size());
  EXPECT_EQ(buf[0], 0xA5);
  ASSERT_EQ(dededoz_grid_ref_hyperlink_uri(&r, buf.data(), buf.size(), &n), DEDEDOZ_OK);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + n), uri);
  EXPECT_EQ(buf[n], 0xA5);  // no terminating zero, nothing beyond the address

  // A cell holding only a background colour has no text but reads its colour.
  terminal::page::Cell& bg = terminal_test::active_pin(h.model(), 5, 1).cell();
  // The colour is written straight into the cell, with no cursor style or text involved.
  bg.set_bg_rgb(10, 20, 30);
  dededoz_grid_ref b = h.ref(DEDEDOZ_POINT_TAG_ACTIVE, 5, 1);
  // An empty cell is a success with a count of zero, not an error.
  ASSERT_EQ(dededoz_grid_ref_graphemes(&b, cps, 2, &n), DEDEDOZ_OK);
  EXPECT_EQ(n, 0u);
  uint64_t raw = 0;
  ASSERT_EQ(dededoz_grid_ref_cell(&b, &raw), DEDEDOZ_OK);
  dededoz_rgb rgb{};
  ASSERT_EQ(dededoz_cell_get(raw, DEDEDOZ_CELL_DATA_COLOR_RGB, &rgb), DEDEDOZ_OK);
  EXPECT_TRUE(rgb.r == 10 && rgb.g == 20 && rgb.b == 30);
  // Starting from 1 makes the expected 0 proof that the getter wrote it.
  uint32_t cp = 1;
  ASSERT_EQ(dededoz_cell_get(raw, DEDEDOZ_CELL_DATA_CODEPOINT, &cp), DEDEDOZ_OK);
  EXPECT_EQ(cp, 0u);
}

TEST(CGridRef, ARefToAnErasedPageIsRefused) {
  CHandle h(200, 5);  // wide rows: a few hundred rows fill a page
  h.fill_lines(1200);
  dededoz_grid_ref first = h.ref(DEDEDOZ_POINT_TAG_SCREEN, 0, 0);
  // The first row must be in another page than the first active row, because only a page without
  // active rows can disappear entirely when the history is erased.
  ASSERT_NE(first.node, h.ref(DEDEDOZ_POINT_TAG_ACTIVE, 0, 0).node);
  uint64_t raw = 0;
  ASSERT_EQ(dededoz_grid_ref_cell(&first, &raw), DEDEDOZ_OK);
  uint64_t zero = 0;
  // A limit of zero drops the history, and with it the page that the saved reference points to.
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_BYTES, &zero), DEDEDOZ_OK);
  // The marker shows that a refused read also leaves the output untouched.
  raw = 7;
  EXPECT_EQ(dededoz_grid_ref_cell(&first, &raw), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(raw, 7u);
  dededoz_point_coordinate c{};
  EXPECT_EQ(dededoz_terminal_point_from_grid_ref(h.t, &first, DEDEDOZ_POINT_TAG_SCREEN, &c), DEDEDOZ_INVALID_VALUE);
}

TEST(CScrollbar, FollowsTheViewport) {
  CHandle h(10, 24);
  // 124 rows on a screen of 24 leave 100 above it. At the bottom, offset plus length equals the
  // total: 100 + 24 = 124.
  h.fill_lines(124);
  dededoz_terminal_scrollbar bar{};
  ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_SCROLLBAR, &bar), DEDEDOZ_OK);
  EXPECT_EQ(bar.total, 124u);
  EXPECT_EQ(bar.offset, 100u);
  EXPECT_EQ(bar.len, 24u);

  dededoz_scroll_viewport req{DEDEDOZ_SCROLL_VIEWPORT_TOP, {}};
  dededoz_terminal_scroll_viewport(h.t, &req);
  ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_SCROLLBAR, &bar), DEDEDOZ_OK);
  EXPECT_EQ(bar.offset, 0u);
  bool bottom = true;
  ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_VIEWPORT_AT_BOTTOM, &bottom), DEDEDOZ_OK);
  EXPECT_FALSE(bottom);

  req = {DEDEDOZ_SCROLL_VIEWPORT_ROW, {}};
  // The row counts from the top of the scrollback, so it comes back unchanged as the offset.
  req.value.row = 37;
  dededoz_terminal_scroll_viewport(h.t, &req);
  ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_SCROLLBAR, &bar), DEDEDOZ_OK);
  EXPECT_EQ(bar.offset, 37u);
  // A fresh count from the pinned row agrees with the remembered one.
  h.model().screen().pages.viewport_pin_row_offset.reset();
  ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_SCROLLBAR, &bar), DEDEDOZ_OK);
  EXPECT_EQ(bar.offset, 37u);

  // Delta 0 leaves it; a row beyond the scrollback is the bottom.
  req = {DEDEDOZ_SCROLL_VIEWPORT_DELTA, {}};
  // The braces zero the value, so this request has a delta of 0.
  dededoz_terminal_scroll_viewport(h.t, &req);
  ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_SCROLLBAR, &bar), DEDEDOZ_OK);
  EXPECT_EQ(bar.offset, 37u);
  req = {DEDEDOZ_SCROLL_VIEWPORT_ROW, {}};
  // The largest possible row checks that the target is clamped and does not wrap around in the
  // arithmetic.
  req.value.row = UINT64_MAX;
  dededoz_terminal_scroll_viewport(h.t, &req);
  ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_VIEWPORT_AT_BOTTOM, &bottom), DEDEDOZ_OK);
  EXPECT_TRUE(bottom);

  // No scrollback at all: the active area is everything.
  uint64_t zero = 0;
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_BYTES, &zero), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_SCROLLBAR, &bar), DEDEDOZ_OK);
  EXPECT_EQ(bar.total, 24u);
  EXPECT_EQ(bar.offset, 0u);
  ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_VIEWPORT_AT_BOTTOM, &bottom), DEDEDOZ_OK);
  EXPECT_TRUE(bottom);
  uint64_t rows = 0;
  ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_SCROLLBACK_ROWS, &rows), DEDEDOZ_OK);
  EXPECT_EQ(rows, 0u);
}

TEST(CQueries, PromptAndCursorDefaults) {
  CHandle h(10, 5);
  bool at_prompt = true;
  ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_CURSOR_AT_PROMPT, &at_prompt), DEDEDOZ_OK);
  EXPECT_FALSE(at_prompt);
  // Input typed by the user counts as being at a prompt, so setting the cursor's content kind is
  // enough to flip the answer.
  h.model().screen().cursor.content_kind = terminal::page::SemanticContent::input;
  ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_CURSOR_AT_PROMPT, &at_prompt), DEDEDOZ_OK);
  EXPECT_TRUE(at_prompt);
  // Mode 1049 switches to the alternate screen, where the answer is false although the primary
  // screen's cursor was just marked as input.
  ASSERT_TRUE(h.model().switch_screen_mode(terminal::Terminal::ScreenMode::mode_1049, true).has_value());
  ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_CURSOR_AT_PROMPT, &at_prompt), DEDEDOZ_OK);
  EXPECT_FALSE(at_prompt);

  // A new default cursor style applies at once while the program has chosen none.
  uint32_t underline = 2;
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_DEFAULT_CURSOR_STYLE, &underline), DEDEDOZ_OK);
  EXPECT_EQ(h.model().screen().cursor.shape, terminal::CursorShape::underline);
  bool blink = false;
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_DEFAULT_CURSOR_BLINK, &blink), DEDEDOZ_OK);
  EXPECT_FALSE(h.model().mode(terminal::modes::Mode::blinking_cursor));
  // Clearing this flag stands for a program that has picked its own shape. The new default, 0 for
  // bar, is then only remembered, and the cursor keeps its underline.
  h.model().shape_is_default = false;
  uint32_t bar = 0;
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_DEFAULT_CURSOR_STYLE, &bar), DEDEDOZ_OK);
  EXPECT_EQ(h.model().screen().cursor.shape, terminal::CursorShape::underline);
  EXPECT_EQ(h.model().default_shape, terminal::CursorShape::bar);
}

TEST(COptions, ModeDefaultSurvivesAFullReset) {
  CHandle h(10, 5);
  // Mode 2027 is grapheme clustering and 2004 is bracketed paste. The first is set as a default,
  // the second only as the current value, so a full reset keeps the first on and turns the second
  // off.
  dededoz_mode_value mv{2027, true};
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_MODE_DEFAULT, &mv), DEDEDOZ_OK);
  mv = {2004, true};
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_MODE, &mv), DEDEDOZ_OK);
  h.model().full_reset();
  EXPECT_TRUE(h.model().mode(terminal::modes::Mode::grapheme_clusters));
  EXPECT_FALSE(h.model().mode(terminal::modes::Mode::bracketed_paste));
}

TEST(COptions, ScrollbackByteLimitZeroErasesHistory) {
  CHandle h(10, 5);
  h.fill_lines(40);
  uint64_t rows = 0;
  ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_SCROLLBACK_ROWS, &rows), DEDEDOZ_OK);
  EXPECT_EQ(rows, 35u);
  dededoz_scroll_viewport top{DEDEDOZ_SCROLL_VIEWPORT_TOP, {}};
  // The viewport now rests on rows that are about to be erased, so dropping them must also bring
  // it back to the bottom.
  dededoz_terminal_scroll_viewport(h.t, &top);
  uint64_t zero = 0;
  ASSERT_EQ(dededoz_terminal_set(h.t, DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_BYTES, &zero), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_SCROLLBACK_ROWS, &rows), DEDEDOZ_OK);
  EXPECT_EQ(rows, 0u);
  bool bottom = false;
  ASSERT_EQ(dededoz_terminal_get(h.t, DEDEDOZ_TERMINAL_DATA_VIEWPORT_AT_BOTTOM, &bottom), DEDEDOZ_OK);
  EXPECT_TRUE(bottom);
  // The text of the active area is still there, and the cursor still writes.
  EXPECT_EQ(terminal_test::active_row(h.model(), 4), "9");
  put(h.model(), "x");
  EXPECT_EQ(terminal_test::active_row(h.model(), 4), "9x");
}

// Selection order and corners -----------------------------------------------------------------

struct OrderCase {
  bool rectangle;
  // Start and end are given in the order they were set, in active-area coordinates; the end may
  // lie before the start.
  uint16_t sx, sy, ex, ey;
  terminal::Selection::Order order;
  // The expected corners are the same whichever end was set first.
  uint16_t tl_x, tl_y, br_x, br_y;
};

TEST(CSelection, OrderAndCorners) {
  using O = terminal::Selection::Order;
  // Without a rectangle the corners are the two ends in reading order, so (1,3) to (8,1) keeps
  // column 8 at the top. A rectangle takes the smaller and larger column and row separately: (7,0)
  // to (2,3) gives (2,0) and (7,3).
  const OrderCase cases[] = {
      {false, 3, 1, 3, 1, O::forward, 3, 1, 3, 1},  // one cell
      {true, 3, 1, 3, 1, O::forward, 3, 1, 3, 1},
      {false, 5, 1, 2, 1, O::reverse, 2, 1, 5, 1},  // one row, start right of end
      {false, 1, 3, 8, 1, O::reverse, 8, 1, 1, 3},
      {true, 4, 3, 4, 1, O::reverse, 4, 1, 4, 3},  // one column, start below: never mirrored
      {true, 6, 2, 1, 2, O::reverse, 1, 2, 6, 2},  // one row, start right
      {true, 7, 0, 2, 3, O::mirrored_forward, 2, 0, 7, 3},
      {true, 2, 3, 7, 0, O::mirrored_reverse, 2, 0, 7, 3},
      {true, 1, 0, 6, 3, O::forward, 1, 0, 6, 3},
  };
  CHandle h(10, 5);
  const terminal::PageList& list = h.model().screen().pages;
  for (const OrderCase& c : cases) {
    terminal::Selection sel{terminal_test::active_pin(h.model(), c.sx, c.sy),
                            terminal_test::active_pin(h.model(), c.ex, c.ey), c.rectangle};
    SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy << " -> " << c.ex << "," << c.ey << " rect " << c.rectangle);
    EXPECT_EQ(sel.order(list), c.order);
    EXPECT_EQ(sel.top_left(list), terminal_test::active_pin(h.model(), c.tl_x, c.tl_y));
    EXPECT_EQ(sel.bottom_right(list), terminal_test::active_pin(h.model(), c.br_x, c.br_y));
  }
}

TEST(CSelection, BorrowedColumnIsClampedToItsPage) {
  CHandle h(10, 5);
  const terminal::PageList& list = h.model().screen().pages;
  // From bottom-left to top-right, the top-right end at a column past its page's width (as a
  // pin of a wider page would be during a reflow).
  terminal::PageList::Pin start = terminal_test::active_pin(h.model(), 2, 3);
  terminal::PageList::Pin end = terminal_test::active_pin(h.model(), 0, 0);
  // The page is only 10 columns wide, so its last column is 9.
  end.x = 400;
  terminal::Selection sel{start, end, true};
  ASSERT_EQ(sel.order(list), terminal::Selection::Order::mirrored_reverse);
  EXPECT_EQ(sel.top_left(list), terminal_test::active_pin(h.model(), 2, 0));
  // This corner combines the end's column with the start's row. Column 400 must become 9 here, or
  // the pin would point past the cells of its row.
  EXPECT_EQ(sel.bottom_right(list), terminal_test::active_pin(h.model(), 9, 3));
}

// Log output and hooks -------------------------------------------------------------------------

struct LogCall {
  uint32_t level;
  std::string scope;
  // Only the length of each message is kept, because the tests check how it was split and not its
  // text.
  size_t len;
};
// The hook is a plain function and cannot capture anything, so it finds its list here. The list is
// a local of the running test, so the pointer is reset before that test returns.
std::vector<LogCall>* c_model_log_calls = nullptr;

void c_model_record_log(void*, uint32_t level, const uint8_t* scope, size_t scope_len, const uint8_t*, size_t len) {
  // The scope comes with a length, so the string is built from both and needs no terminating zero.
  c_model_log_calls->push_back({level, std::string(reinterpret_cast<const char*>(scope), scope_len), len});
}

TEST(CSys, LongMessagesArriveInPartsOfAtMost2048Bytes) {
  std::vector<LogCall> calls;
  c_model_log_calls = &calls;
  ASSERT_EQ(dededoz_sys_set(DEDEDOZ_SYS_OPT_LOG, reinterpret_cast<const void*>(&c_model_record_log)), DEDEDOZ_OK);
  // The cases lie on either side of the limit: 2048 stays whole, 2049 leaves a part of one byte,
  // and 5000 is 2048 + 2048 + 904.
  const struct {
    size_t len;
    std::vector<size_t> parts;
  } cases[] = {{1, {1}}, {2048, {2048}}, {2049, {2048, 1}}, {5000, {2048, 2048, 904}}};
  for (const auto& c : cases) {
    calls.clear();
    terminal::c::sys::log(DEDEDOZ_LOG_WARN, "terminal_c", std::string(c.len, 'x'));
    ASSERT_EQ(calls.size(), c.parts.size()) << c.len;
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].len, c.parts[i]);
      EXPECT_EQ(calls[i].scope, "terminal_c");
      EXPECT_EQ(calls[i].level, DEDEDOZ_LOG_WARN);
    }
  }
  // The library's own log statements reach the hook too, with their module as scope.
  calls.clear();
  // The library has two log writers, and setting the one hook must connect both.
  terminal::lib::log::write(terminal::lib::log::Level::err, "screen", "boom");
  terminal::stream_log::write(terminal::stream_log::Level::info, "stream", "hello");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].scope, "screen");
  EXPECT_EQ(calls[0].level, DEDEDOZ_LOG_ERR);
  EXPECT_EQ(calls[1].level, DEDEDOZ_LOG_INFO);

  // Removing the hook silences the library and turns its formatting off again.
  ASSERT_EQ(dededoz_sys_set(DEDEDOZ_SYS_OPT_LOG, nullptr), DEDEDOZ_OK);
  EXPECT_FALSE(terminal::lib::log::enabled());
  EXPECT_FALSE(terminal::stream_log::enabled());
  calls.clear();
  terminal::c::sys::log(DEDEDOZ_LOG_ERR, "terminal_c", "gone");
  EXPECT_TRUE(calls.empty());
  c_model_log_calls = nullptr;
}

bool c_model_png_null(void*, const dededoz_allocator*, const uint8_t*, size_t, dededoz_sys_image* out) {
  out->width = 1;
  return true;  // claims success without pixels
}

bool c_model_png_ok(void* user, const dededoz_allocator* alloc, const uint8_t* png, size_t len, dededoz_sys_image* out) {
  EXPECT_EQ(user, reinterpret_cast<void*>(0x1234));
  EXPECT_NE(png, nullptr);  // never null, also for empty input
  out->width = 1;
  out->height = 2;
  // One by two pixels at four bytes each make 8.
  out->data_len = 8;
  // The pixels come from the allocator passed in, and the caller takes them over and releases them
  // with free_image.
  out->data = dededoz_alloc(alloc, 8);
  // The hook succeeds only for empty input, so an ok result also proves that the length arrived as
  // 0.
  return len == 0;
}

TEST(CSys, PngHookOutcomes) {
  dededoz_sys_image image{};
  const uint8_t png[] = {0x89, 'P', 'N', 'G'};
  ASSERT_EQ(dededoz_sys_set(DEDEDOZ_SYS_OPT_DECODE_PNG, nullptr), DEDEDOZ_OK);
  // With no hook set, the result is told apart from a hook that ran and delivered nothing usable.
  EXPECT_EQ(terminal::c::sys::decode_png(nullptr, png, sizeof(png), image), terminal::c::sys::PngResult::unsupported);
  ASSERT_EQ(dededoz_sys_set(DEDEDOZ_SYS_OPT_DECODE_PNG, reinterpret_cast<const void*>(&c_model_png_null)), DEDEDOZ_OK);
  EXPECT_EQ(terminal::c::sys::decode_png(nullptr, png, sizeof(png), image), terminal::c::sys::PngResult::invalid);
  // The user data goes in before the hook that checks it.
  ASSERT_EQ(dededoz_sys_set(DEDEDOZ_SYS_OPT_USER_DATA, reinterpret_cast<void*>(0x1234)), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_sys_set(DEDEDOZ_SYS_OPT_DECODE_PNG, reinterpret_cast<const void*>(&c_model_png_ok)), DEDEDOZ_OK);
  ASSERT_EQ(terminal::c::sys::decode_png(nullptr, nullptr, 0, image), terminal::c::sys::PngResult::ok);
  EXPECT_EQ(image.height, 2u);
  terminal::c::sys::free_image(nullptr, image);
  // Freeing also clears the pointer, so the struct does not keep a stale address.
  EXPECT_EQ(image.data, nullptr);
  dededoz_sys_set(DEDEDOZ_SYS_OPT_DECODE_PNG, nullptr);
  dededoz_sys_set(DEDEDOZ_SYS_OPT_USER_DATA, nullptr);
}

bool c_model_png_pixel(void*, const dededoz_allocator* alloc, const uint8_t*, size_t, dededoz_sys_image* out) {
  out->data = dededoz_alloc(alloc, 8);
  // With a small limit this allocation can fail, and the hook has to report that and not write
  // through null.
  if (!out->data) return false;
  std::memcpy(out->data, "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  *out = {2, 1, out->data, 8};
  return true;
}

// Kitty images are decoded by the hook, with memory that stops at the screen's limit.
TEST(CSys, PngHookDecodesKittyImages) {
  terminal::kitty::Transmission t;
  t.format = terminal::kitty::Format::png;
  const uint8_t png[] = {0x89, 'P', 'N', 'G'};
  auto load = [&](uint64_t limit) {
    auto li = terminal::kitty::LoadingImage::init(t, png, {}, limit);
    // A load has two stages: init takes the PNG's bytes under the limit, and complete decodes
    // them. An error from the first is passed on as the result.
    EXPECT_TRUE(li.has_value());
    return li ? li->complete() : terminal::Unexpected(li.error());
  };
  ASSERT_EQ(dededoz_sys_set(DEDEDOZ_SYS_OPT_DECODE_PNG, reinterpret_cast<const void*>(&c_model_png_pixel)), DEDEDOZ_OK);
  // Setting the C hook also registers a decoder with the image code, and clearing it takes that
  // decoder away again.
  EXPECT_TRUE(terminal::kitty::has_png_decoder());
  auto img = load(1000);
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->width, 2u);
  EXPECT_EQ(img->data.size(), 8u);
  EXPECT_EQ(img->data.data()[7], 8);
  // The 4 input bytes fit under a limit of 6, but the 8 bytes of pixels do not. The error names
  // the lack of memory, not a bad image.
  auto refused = load(6);  // room for the PNG's bytes, not for its pixels
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), terminal::kitty::LoadError::out_of_memory);

  dededoz_sys_set(DEDEDOZ_SYS_OPT_DECODE_PNG, nullptr);
  EXPECT_FALSE(terminal::kitty::has_png_decoder());
  auto none = load(1000);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), terminal::kitty::LoadError::unsupported_format);
}

bool c_model_random(void*, uint8_t* buf, size_t len) {
  // Byte i holds i + 1, so a complete fill of four bytes ends in 4.
  for (size_t i = 0; i < len; ++i) buf[i] = static_cast<uint8_t>(i + 1);
  return true;
}

TEST(CSys, HooksMaySwapWhileOtherThreadsCall) {
  uint8_t buf[4] = {};
  EXPECT_FALSE(terminal::c::sys::random_secure(buf, sizeof(buf)));
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    for (int i = 0; i < 2000; ++i) {
      // Odd steps set the hook and even ones clear it. The last step, 1999, leaves it set, which
      // is why it is cleared again after the join.
      dededoz_sys_set(DEDEDOZ_SYS_OPT_RANDOM_SECURE, i % 2 ? reinterpret_cast<const void*>(&c_model_random) : nullptr);
    }
    stop = true;
  });
  size_t hits = 0;
  while (!stop) {
    // A fresh zeroed buffer each time means that a 4 in the last byte can only come from this very
    // call.
    uint8_t local[4] = {};
    if (terminal::c::sys::random_secure(local, sizeof(local))) {
      EXPECT_EQ(local[3], 4);
      // The number of hits depends on scheduling and may be zero, so it is counted but not
      // checked.
      ++hits;
    }
  }
  // The thread uses stop by reference, so it has to finish before the test's locals go away.
  swapper.join();
  dededoz_sys_set(DEDEDOZ_SYS_OPT_RANDOM_SECURE, nullptr);
  EXPECT_FALSE(terminal::c::sys::random_secure(buf, sizeof(buf)));
  (void)hits;
}

}  // namespace
