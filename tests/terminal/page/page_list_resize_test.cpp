// Resizing a page list without rewrapping: narrowing, widening, more and fewer rows, the
// viewport, the limit floors, and what an allocation failure leaves behind.
#include <functional>

#include "terminal/page/mem.h"
#include "tests/terminal/failing_allocator.h"
#include "tests/terminal/page_fixture.h"

namespace terminal_test {
namespace {

using terminal::page::Wide;
using terminal::point::Point;
using terminal::point::Tag;
using Request = PageList::ResizeRequest;

// EXPECT is used here because gtest's ASSERT macros need a function that returns void; this helper
// has to return the list.
PageList plr_make(uint16_t cols, uint16_t rows, PageList::Options o = {}) {
  auto list = PageList::init(cols, rows, o);
  EXPECT_TRUE(list.has_value());
  return std::move(*list);
}

// An empty cols or rows leaves that dimension as it is. The reflow field is not touched, so a test
// that cares about rewrapping sets it on the returned request.
Request plr_request(std::optional<uint16_t> cols, std::optional<uint16_t> rows, std::optional<Request::Cursor> cursor = {},
                    bool anchor_bottom = true) {
  Request r;
  r.cols = cols;
  r.rows = rows;
  r.cursor = cursor;
  r.anchor_bottom = anchor_bottom;
  return r;
}

// Dereferences the optional unchecked, so the point must exist: x below the list's width and y
// inside the space the tag names.
Pin plr_pin(const PageList& list, Tag tag, uint16_t x, uint32_t y) { return *list.pin(Point{tag, {x, y}}); }

// The text of the active rows.
std::vector<std::string> plr_active(const PageList& list) {
  // Loops over list.rows as it stands now, so after a resize the result has the new height and
  // index 0 is the new top row.
  std::vector<std::string> out;
  for (uint32_t y = 0; y < list.rows; ++y) out.push_back(row_text(plr_pin(list, Tag::active, 0, y)));
  return out;
}

// Puts text on every active row, so that a later shrink finds no blank rows at the bottom to drop.
void plr_fill_active(PageList& list) {
  for (uint32_t y = 0; y < list.rows; ++y) write_text(plr_pin(list, Tag::active, 0, y), "row" + std::to_string(y));
}

TEST(PageListResize, NarrowingRemovesACutWideCharacterWholeAndClampsPins) {
  PageList list = plr_make(80, 4);
  Pin row = plr_pin(list, Tag::active, 0, 1);
  write_text(row, "abc");
  Cell wide = Cell::init(0x4E2D);
  wide.set_wide(Wide::wide);
  Cell tail;
  tail.set_wide(Wide::spacer_tail);
  // The two halves sit in columns 39 and 40. A width of 40 keeps columns 0 to 39, so the new edge
  // falls exactly between them and would leave half a character behind.
  row.page().get_cell(39, 1) = wide;
  row.page().get_cell(40, 1) = tail;
  // Column 70 will not exist at 40 columns; the pin has to end on the last one that does, 39.
  auto far = list.track_pin(plr_pin(list, Tag::active, 70, 1));
  ASSERT_TRUE(far.has_value());

  ASSERT_TRUE(list.resize(plr_request(40, std::nullopt)).has_value());
  EXPECT_EQ(list.cols, 40);
  EXPECT_EQ(list.first->page.size.cols, 40);
  EXPECT_EQ(list.first->page.capacity.cols, 80);  // the block keeps its layout
  EXPECT_EQ(plr_active(list)[1], "abc");
  // The first half was inside the kept columns, yet it is cleared too, because its tail is gone.
  EXPECT_TRUE(plr_pin(list, Tag::active, 39, 1).cell().is_zero());
  EXPECT_EQ((*far)->x, 39);
  EXPECT_LIST_OK(list);

  // Widening again fits the old capacity: done in place, nothing reappears.
  ASSERT_TRUE(list.resize(plr_request(80, std::nullopt)).has_value());
  EXPECT_EQ(list.first->page.size.cols, 80);
  // Starts at 39, not 40, to cover the removed first half as well. The block still has room for 80
  // columns, so stale cells beyond the old edge would show up here.
  for (uint16_t x = 39; x < 80; ++x) EXPECT_TRUE(plr_pin(list, Tag::active, x, 1).cell().is_zero()) << x;
  EXPECT_EQ(plr_active(list)[1], "abc");
  EXPECT_LIST_OK(list);
}

// The page is made for 10 columns, so 20 cannot be reached in place and the rows move to another
// node. What hangs on a row or points at it has to move along: wrap marks, text and tracked pins.
TEST(PageListResize, WideningPastTheCapacityCopiesAndFlattensASpacerHead) {
  PageList list = plr_make(10, 3);
  Pin row = plr_pin(list, Tag::active, 0, 0);
  write_text(row, "abcdefghi");
  Cell head;
  head.set_wide(Wide::spacer_head);
  // A spacer head fills the last column when a wide character did not fit there and went to the
  // next row. At 20 columns, column 9 is mid-row, where the marker has no meaning, so it must
  // become an ordinary narrow cell.
  row.page().get_cell(9, 0) = head;
  row.row().set_wrap(true);
  plr_pin(list, Tag::active, 0, 1).row().set_wrap_continuation(true);
  auto pin = list.track_pin(plr_pin(list, Tag::active, 4, 1));
  ASSERT_TRUE(pin.has_value());
  auto* old_first = list.first;

  ASSERT_TRUE(list.resize(plr_request(20, std::nullopt)).has_value());
  EXPECT_NE(list.first, old_first);
  Pin after = plr_pin(list, Tag::active, 9, 0);
  EXPECT_EQ(after.cell().wide(), Wide::narrow);
  EXPECT_TRUE(after.row().wrap());  // wrap marks travel with the rows
  EXPECT_TRUE(plr_pin(list, Tag::active, 0, 1).row().wrap_continuation());
  EXPECT_EQ(plr_active(list)[0], "abcdefghi");
  // Compares the tracked pin with one freshly looked up, which proves it was moved to the new node
  // and does not still name the old one.
  EXPECT_EQ(**pin, plr_pin(list, Tag::active, 4, 1));
  EXPECT_LIST_OK(list);
}

// Walks from the oldest history row to the last active one, so two results are equal only if no
// row was lost, repeated or reordered, across page borders too.
std::vector<std::string> plr_all_rows(const PageList& list) {
  std::vector<std::string> out;
  for (auto it = list.row_iterator(terminal::Direction::right_down); auto p = it.next();) out.push_back(row_text(*p));
  return out;
}

// Each grow adds one row at the bottom, which is then active row rows - 1 and gets the number. The
// rows the list began with stay blank. A failing ASSERT returns from this helper only, not from
// the test that called it.
void plr_grow_numbered(PageList& list, int from, int to) {
  for (int i = from; i < to; ++i) {
    ASSERT_TRUE(list.grow().has_value());
    write_text(plr_pin(list, Tag::active, 0, list.rows - 1u), std::to_string(i));
  }
}

TEST(PageListResize, WideningAHistoryTopsUpThePreviousPage) {
  PageList list = plr_make(10, 5);
  plr_grow_numbered(list, 0, 10000);  // three pages at 10 columns
  std::vector<std::string> before = plr_all_rows(list);
  ASSERT_TRUE(list.resize(plr_request(200, std::nullopt)).has_value());
  EXPECT_EQ(plr_all_rows(list), before);
  // Wider rows mean fewer rows per page, so one source page spreads over several new ones and its
  // last piece rarely fills a page. The next source page must continue there; only the last page
  // of the list may have room left.
  for (auto* n = list.first; n != list.last; n = n->next) EXPECT_EQ(n->page.size.rows, n->page.capacity.rows);
  EXPECT_LIST_OK(list);
}

// A taller active area gets its rows either from history or as blank rows at the bottom. The first
// active row tells which: row0 if the six history rows came back, row6 if the top stayed put.
TEST(PageListResize, MoreRows) {
  struct Case {
    const char* name;
    uint16_t cursor_y;
    bool anchor_bottom;
    const char* first_active;  // what the top of the taller active area shows
  };
  for (Case c : {Case{"cursor on the last row pulls history in", 23, true, "row0"},
                 Case{"cursor higher up adds blank rows", 10, true, "row6"},
                 Case{"anchor off adds blank rows", 23, false, "row6"}}) {
    SCOPED_TRACE(c.name);
    PageList list = plr_make(80, 24);
    for (int i = 0; i < 30; ++i) {
      if (i >= 24) {
        ASSERT_TRUE(list.grow().has_value());
      }
      // Rows 0 to 23 fill the screen in place. From 24 on, each grow scrolls by one and the text
      // goes to the bottom row, so after row29 the history holds row0 to row5.
      write_text(plr_pin(list, Tag::active, 0, std::min(i, 23)), "row" + std::to_string(i));
    }
    ASSERT_TRUE(list.resize(plr_request(std::nullopt, 30, Request::Cursor{0, c.cursor_y}, c.anchor_bottom)).has_value());
    EXPECT_EQ(list.rows, 30);
    EXPECT_EQ(plr_active(list)[0], c.first_active);
    // The total depends on the case: 24 + 6 = 30 when history is pulled in, 36 when six blank rows
    // are added beneath it.
    EXPECT_GE(list.total_rows, 30u);
    EXPECT_LIST_OK(list);
  }
}

TEST(PageListResize, FewerRowsDropsBlankRowsBelowTheCursorFirst) {
  PageList list = plr_make(80, 30);
  // Text ends at row 5, which is also the cursor's row, leaving 24 blank rows below. Going from 30
  // to 24 rows needs only six of them.
  for (uint32_t y = 0; y <= 5; ++y) write_text(plr_pin(list, Tag::active, 0, y), "row" + std::to_string(y));
  auto cursor = list.track_pin(plr_pin(list, Tag::active, 3, 5));
  ASSERT_TRUE(cursor.has_value());
  uint64_t serial = list.first->serial;
  ASSERT_TRUE(list.resize(plr_request(std::nullopt, 24, Request::Cursor{3, 5})).has_value());
  EXPECT_EQ(list.total_rows, 24u);  // no history
  EXPECT_EQ(plr_active(list)[0], "row0");
  EXPECT_NE(list.first->serial, serial);  // rows left the page
  EXPECT_LIST_OK(list);

  // With text on every row the rows go into history instead.
  PageList full = plr_make(80, 30);
  plr_fill_active(full);
  // The cursor is on the last row and nothing is blank, so the active area slides down by six:
  // row0 to row5 become history and the total stays 30.
  ASSERT_TRUE(full.resize(plr_request(std::nullopt, 24, Request::Cursor{0, 29})).has_value());
  EXPECT_EQ(full.total_rows, 30u);
  EXPECT_EQ(plr_active(full)[0], "row6");
  EXPECT_EQ(row_text(plr_pin(full, Tag::screen, 0, 0)), "row0");
  EXPECT_LIST_OK(full);

  // A tracked pin keeps its row, even a blank one.
  PageList pinned = plr_make(80, 10);
  auto keep = pinned.track_pin(plr_pin(pinned, Tag::active, 0, 8));
  ASSERT_TRUE(keep.has_value());
  ASSERT_TRUE(pinned.resize(plr_request(std::nullopt, 5, Request::Cursor{0, 0})).has_value());
  // Shrinking to 5 would drop five blank rows, but only row 9 lies below the pin on row 8. One row
  // goes, nine remain, and four of those become history.
  EXPECT_EQ(pinned.total_rows, 9u);
  EXPECT_LIST_OK(pinned);
}

TEST(PageListResize, AViewportInsideTheActiveAreaShowsTheActiveArea) {
  PageList list = plr_make(80, 24);
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(list.grow().has_value());
  list.scroll(PageList::Scroll::delta_rows(-5));
  // Guards the check after the resize: if the scroll had left the viewport on the active area,
  // that check would prove nothing.
  ASSERT_EQ(list.viewport, PageList::Viewport::pin);
  // Ten more rows pull five history rows and the viewport's row into the active area.
  ASSERT_TRUE(list.resize(plr_request(std::nullopt, 34, Request::Cursor{0, 23})).has_value());
  EXPECT_EQ(list.viewport, PageList::Viewport::active);
  EXPECT_LIST_OK(list);
}

TEST(PageListResize, LimitFloorsFollowTheSize) {
  PageList list = plr_make(80, 24);
  EXPECT_EQ(list.limits.min_bytes, 819'200u);
  EXPECT_EQ(list.limits.min_lines, 591u);
  // 1,500 rows at 80 columns: (1,499 / 591) × 409,600 + 819,200.
  ASSERT_TRUE(list.resize(plr_request(std::nullopt, 1500, Request::Cursor{0, 0})).has_value());
  EXPECT_EQ(list.limits.min_bytes, 2u * 409'600u + 819'200u);
  ASSERT_TRUE(list.resize(plr_request(1000, std::nullopt)).has_value());
  EXPECT_EQ(list.limits.min_lines, 47u);
  // A page of 1,000 columns holds 47 rows, so 1,499 / 47 = 31 and the floor is 31 × 409,600 +
  // 819,200 = 13,516,800 bytes. The width alone moves the floor, with the row count unchanged.
  EXPECT_EQ(list.limits.min_bytes, (1499u / 47u) * 409'600u + 819'200u);
  EXPECT_LIST_OK(list);
}

// A screen made at a guessed size and fitted before its first output: laid out again in its
// own block at the new size, with no page made, nothing rewrapped and no memory backed for it.
TEST(PageListResize, AListThatHoldsNothingIsLaidOutAgainInItsOwnBlock) {
  struct Case {
    const char* name;
    uint16_t cols, rows, to_cols, to_rows;
    bool reflow;
  } cases[] = {
      {"narrower and one row, rewrapping", 120, 40, 150, 1, true},
      {"narrower and shorter", 120, 40, 80, 24, false},
      {"wider and taller, rewrapping", 80, 24, 200, 60, true},
      {"much wider", 10, 5, 300, 2, false},
      {"rows only", 100, 5, 100, 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageList list = plr_make(c.cols, c.rows);
    PageList::Node* const node = list.first;
    const uint64_t serial = node->serial;
    const size_t made = list.pool.pages.made();
    const size_t waiting = list.pool.pages.waiting();
    // The cursor must be on the first cell for this path; the next test shows that one elsewhere
    // takes the usual way.
    Request request = plr_request(c.to_cols, c.to_rows, Request::Cursor{0, 0});
    request.reflow = c.reflow;
    ASSERT_TRUE(list.resize(request).has_value());

    EXPECT_EQ(list.first, node);
    EXPECT_EQ(list.last, node);
    EXPECT_EQ(list.pool.pages.made(), made);
    EXPECT_EQ(list.pool.pages.waiting(), waiting);
    // The node is the same but its serial is not, which is how the tests tell a fresh layout from
    // rows merely added.
    EXPECT_NE(node->serial, serial);
    const terminal::page::Page& p = node->page;
    // Computed from the capacity after the resize, because the offsets of the regions inside the
    // block change with it.
    const terminal::page::Layout layout = terminal::page::Layout::init(p.capacity);
    EXPECT_FALSE(terminal::mem::Backing(p.memory + layout.data_start, layout.meta.total_size)
                     .any(p.memory + layout.data_start, layout.meta.total_size));
    EXPECT_EQ(p.capacity, PageList::standard_capacity(c.to_cols));
    EXPECT_EQ(p.size.cols, c.to_cols);
    EXPECT_EQ(p.size.rows, c.to_rows);
    EXPECT_EQ(list.cols, c.to_cols);
    EXPECT_EQ(list.rows, c.to_rows);
    EXPECT_EQ(list.total_rows, c.to_rows);
    EXPECT_EQ(list.viewport, PageList::Viewport::active);
    for (const Pin* pin : list.tracked_pins.pins()) EXPECT_EQ(*pin, (Pin{node, 0, 0}));
    EXPECT_LIST_OK(list);

    // Written and resized again like any list.
    write_text(plr_pin(list, Tag::active, 0, 0), "hello");
    ASSERT_TRUE(list.resize(plr_request(40, 3, Request::Cursor{5, 0})).has_value());
    EXPECT_EQ(plr_active(list)[0], "hello");
    EXPECT_LIST_OK(list);
  }
}

// Anything a list holds sends its resize the usual way, which keeps it.
TEST(PageListResize, AListHoldingAnythingIsNotLaidOutAfresh) {
  // Each case marks one thing on an otherwise empty list, and its check looks for that same thing
  // after the resize.
  struct Case {
    const char* name;
    std::function<void(PageList&)> mark;
    Request::Cursor cursor;
    std::function<void(const PageList&)> check;
  } cases[] = {
      {"a background-only cell",
       [](PageList& l) { plr_pin(l, Tag::active, 7, 3).cell().set_bg_palette(4); },
       {0, 0},
       [](const PageList& l) { EXPECT_EQ(plr_pin(l, Tag::active, 7, 3).cell().color_palette(), 4); }},
      {"a wrap mark",
       [](PageList& l) {
         plr_pin(l, Tag::active, 0, 2).row().set_wrap(true);
         plr_pin(l, Tag::active, 0, 3).row().set_wrap_continuation(true);
       },
       {0, 0},
       [](const PageList& l) { EXPECT_TRUE(plr_pin(l, Tag::active, 0, 2).row().wrap()); }},
      {"a cursor off the first cell",
       [](PageList&) {},
       {6, 4},
       [](const PageList& l) { EXPECT_EQ(l.total_rows, l.rows); }},
      {"a tracked pin off the first cell",
       [](PageList& l) { ASSERT_TRUE(l.track_pin(plr_pin(l, Tag::active, 9, 5)).has_value()); },
       {0, 0},
       [](const PageList& l) {
         bool found = false;
         // Searches the whole set, since the list keeps a pin of its own in it besides the one
         // tracked here.
         for (const Pin* pin : l.tracked_pins.pins()) found = found || (pin->x == 9 && pin->y == 5);
         EXPECT_TRUE(found);
       }},
      {"history",
       [](PageList& l) { ASSERT_TRUE(l.grow().has_value()); },
       {0, 0},
       [](const PageList& l) { EXPECT_EQ(l.total_rows, l.rows + 1u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageList list = plr_make(80, 10);
    c.mark(list);
    const uint64_t serial = list.first->serial;
    // With anchor_bottom off, the two extra rows are added at the bottom. Active coordinates
    // therefore still name the same rows, and the history case keeps its one history row.
    ASSERT_TRUE(list.resize(plr_request(std::nullopt, 12, c.cursor, false)).has_value());
    EXPECT_EQ(list.first->serial, serial);  // rows were added, nothing laid out again
    EXPECT_EQ(list.rows, 12);
    c.check(list);
    EXPECT_LIST_OK(list);
  }
}

TEST(PageListResize, OutOfMemoryLeavesTheListAsItWas) {
  // Pages that were once wider widen in place; the newer, narrow ones must be copied.
  FailingPages pages;
  // The allocator is declared before the list and so destroyed after it, when the list no longer
  // needs it.
  PageList list = plr_make(300, 5, {.page_alloc = pages.allocator()});
  plr_grow_numbered(list, 0, 200);
  ASSERT_TRUE(list.resize(plr_request(10, std::nullopt)).has_value());
  plr_grow_numbered(list, 200, 6000);
  // Screen row 5000 lies far beyond the pages made at 300 columns, so this pin is on a page that
  // has to be copied to widen.
  auto pin = list.track_pin(plr_pin(list, Tag::screen, 3, 5000));
  ASSERT_TRUE(pin.has_value());
  const std::string pinned_text = row_text(**pin);
  const std::vector<std::string> before = plr_all_rows(list);
  const uint64_t bytes = list.page_size;

  pages.allow = 0;
  auto widened = list.resize(plr_request(300, std::nullopt));
  ASSERT_FALSE(widened.has_value());
  EXPECT_EQ(widened.error(), terminal::Error::OutOfMemory);
  // The first pages can widen without new memory, so the failure may come after some work is done;
  // the list must still report and show 10 columns.
  EXPECT_EQ(list.cols, 10);
  EXPECT_EQ(plr_all_rows(list), before);
  EXPECT_EQ(row_text(**pin), pinned_text);
  EXPECT_EQ((*pin)->x, 3);
  EXPECT_LE(list.page_size, bytes);
  EXPECT_LIST_OK(list);

  // More rows than memory allows: the rows already added are taken back.
  FailingPages few;
  PageList small = plr_make(80, 5, {.page_alloc = few.allocator()});
  few.allow = 0;
  // At 80 columns a page holds 591 rows, so 3,000 rows need six pages. The first takes 586 more
  // rows before a second page is asked for and refused.
  auto taller = small.resize(plr_request(std::nullopt, 3000, Request::Cursor{0, 0}));
  ASSERT_FALSE(taller.has_value());
  EXPECT_EQ(small.rows, 5);
  EXPECT_EQ(small.total_rows, 5u);
  EXPECT_LIST_OK(small);
}

}  // namespace
}  // namespace terminal_test
