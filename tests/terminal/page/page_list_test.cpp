// The page list: pages, growth, scrollback limits, tracked pins and coordinate spaces.
#include <unistd.h>

#include "terminal/page/mem.h"
#include "tests/terminal/page_fixture.h"

namespace terminal_test {
namespace {

using terminal::point::Point;
using terminal::point::Tag;

PageList list_make(uint16_t cols, uint16_t rows, size_t max_bytes = SIZE_MAX, size_t max_lines = SIZE_MAX) {
  PageList::Options o;
  o.max_bytes = max_bytes;
  o.max_lines = max_lines;
  auto list = PageList::init(cols, rows, o);
  EXPECT_TRUE(list.has_value());
  return std::move(*list);
}

void list_grow(PageList& list, size_t n) {
  for (size_t i = 0; i < n; ++i) ASSERT_TRUE(list.grow().has_value());
}

size_t list_nodes(const PageList& list) {
  size_t n = 0;
  for (auto* node = list.first; node; node = node->next) ++n;
  return n;
}

TEST(PageList, NewListHoldsTheActiveAreaInStandardPages) {
  PageList list = list_make(80, 24);
  EXPECT_EQ(list_nodes(list), 1u);
  EXPECT_EQ(list.total_rows, 24u);
  EXPECT_EQ(list.page_size, 409'600u);
  EXPECT_EQ(list.first->page.capacity.rows, 591);
  EXPECT_EQ(list.first->page.size.cols, 80);
  EXPECT_EQ(list.viewport, PageList::Viewport::active);
  EXPECT_LIST_OK(list);

  // An active area taller than a page spans pages.
  PageList tall = list_make(1000, 100);
  EXPECT_EQ(list_nodes(tall), 3u);  // 47 + 47 + 6 rows
  EXPECT_EQ(tall.last->page.size.rows, 6);
  EXPECT_LIST_OK(tall);

  EXPECT_EQ(PageList::init(0, 24).error(), terminal::Error::InvalidValue);
}

// A terminal that is never written (or only resized before its output comes) holds no more
// memory than its row records; the first scroll backs the page ahead as before.
TEST(PageList, ANewListBacksNoMemoryUntilOutputScrolls) {
  PageList list = list_make(120, 40);
  const terminal::page::Page& p = list.first->page;
  const terminal::page::Layout layout = terminal::page::Layout::init(p.capacity);
  const auto backed = [&](uint64_t from, uint64_t to) {
    return terminal::mem::Backing(p.memory + from, to - from).any(p.memory + from, to - from);
  };
  const uint64_t stride = uint64_t{p.capacity.cols} * sizeof(Cell);
  // The row records are written; the cells after their page and the containers are not.
  const auto os_page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  const uint64_t past_records = (layout.rows_size + os_page - 1) / os_page * os_page;
  EXPECT_FALSE(backed(past_records, layout.cells_start + 40 * stride));
  EXPECT_FALSE(backed(layout.data_start, layout.total_size));

  list_grow(list, 1);
  EXPECT_TRUE(backed(layout.data_start, layout.total_size));
  EXPECT_TRUE(backed(layout.cells_start + 40 * stride, layout.cells_start + 41 * stride));
  EXPECT_LIST_OK(list);
}

// Each block mapped for a screen is unmapped again when it goes, so a screen that never
// scrolls past its first page maps no other; one that does gets the next blocks ready at once.
TEST(PageList, ANewListMapsOneBlockUntilItNeedsASecond) {
  PageList list = list_make(80, 24);
  EXPECT_EQ(list.pool.pages.made(), 1u);
  EXPECT_EQ(list.pool.pages.waiting(), 0u);
  list_grow(list, 591 - 24);
  EXPECT_EQ(list.pool.pages.made(), 1u);
  list_grow(list, 1);
  EXPECT_EQ(list_nodes(list), 2u);
  EXPECT_EQ(list.pool.pages.made(), 4u);
  EXPECT_EQ(list.pool.pages.waiting(), 2u);
  list_grow(list, 2 * 591);
  EXPECT_EQ(list.pool.pages.made(), 4u);
  EXPECT_LIST_OK(list);
}

TEST(PageList, The592ndRowAt80ColumnsStartsASecondPage) {
  PageList list = list_make(80, 24);
  list_grow(list, 591 - 24);
  EXPECT_EQ(list_nodes(list), 1u);
  EXPECT_EQ(list.first->page.size.rows, 591);
  auto node = list.grow();
  ASSERT_TRUE(node.has_value());
  EXPECT_NE(*node, nullptr);
  EXPECT_EQ(*node, list.last);
  EXPECT_EQ(list.last->page.size.rows, 1);
  EXPECT_EQ(list.total_rows, 592u);
  EXPECT_EQ(list.page_size, 2 * 409'600u);
  EXPECT_LIST_OK(list);
}

TEST(PageList, ByteLimitRecyclesTheOldestPageAfter24Pages) {
  PageList list = list_make(80, 24, 10'000'000);
  list_grow(list, 24 * 591 - 24);
  EXPECT_EQ(list_nodes(list), 24u);
  EXPECT_EQ(list.page_size, 24 * 409'600u);
  PageList::Node* oldest = list.first;
  auto* pin = *list.track_pin(Pin{oldest, 5, 3});
  auto node = list.grow();
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(*node, oldest);  // reused in place as the newest page
  EXPECT_EQ(list.last, oldest);
  EXPECT_EQ(list_nodes(list), 24u);
  EXPECT_EQ(list.page_size, 24 * 409'600u);
  EXPECT_EQ(list.total_rows, 23 * 591u + 1);
  EXPECT_EQ(pin->node, list.first);
  EXPECT_EQ(pin->y, 0);
  EXPECT_EQ(pin->x, 0);
  EXPECT_TRUE(pin->garbage);
  EXPECT_FALSE(list.viewport_pin->garbage);
  EXPECT_LIST_OK(list);
}

TEST(PageList, LineLimitPrunesWholePagesPastTenThousandRows) {
  PageList list = list_make(80, 24, 10'000'000, 10'000);
  bool pruned = false;
  for (int i = 0; i < 30'000; ++i) {
    ASSERT_TRUE(list.grow().has_value());
    uint64_t history = list.total_rows - list.rows;
    ASSERT_LE(history, 10'000u);
    if (list.total_rows - list.rows < 10'000u && i > 10'000) pruned = true;
    if (i > 10'000) {
      ASSERT_GE(history, 9'410u);
    }
  }
  EXPECT_TRUE(pruned);
  EXPECT_LE(list.page_size, 10'000'000u);
  EXPECT_LIST_OK(list);
}

// At the line limit every pruned page comes back as the next new one: scrolling on for ever
// takes no further blocks, and the reused block holds no rows of its past.
TEST(PageList, LineLimitReusesThePrunedPage) {
  PageList list = list_make(80, 24, SIZE_MAX, 10'000);
  list_grow(list, 12'000);
  const size_t made = list.pool.pages.made();
  const size_t waiting = list.pool.pages.waiting();
  list.first->page.get_cell(0, 0) = Cell::init('x');  // leaves a trace in the oldest block
  PageList::Node* pruned = nullptr;
  for (int i = 0; i < 5'000; ++i) {
    PageList::Node* oldest = list.first;
    ASSERT_TRUE(list.grow().has_value());
    if (list.first != oldest && !pruned) {
      pruned = oldest;
      EXPECT_EQ(list.spare, oldest);  // kept, not handed back
    }
    if (pruned && list.last == pruned) break;
  }
  ASSERT_NE(pruned, nullptr);
  EXPECT_EQ(list.last, pruned);  // the next page is the pruned one
  EXPECT_EQ(list.spare, nullptr);
  EXPECT_EQ(list.last->page.size.rows, 1);
  for (const Cell& c : list.last->page.row_cells(list.last->page.get_row(0))) EXPECT_TRUE(c.is_zero());
  list_grow(list, 20'000);
  EXPECT_EQ(list.pool.pages.made(), made);
  EXPECT_EQ(list.pool.pages.waiting(), waiting);
  EXPECT_LE(list.total_rows - list.rows, 10'000u);
  EXPECT_LIST_OK(list);
}

TEST(PageList, LimitsBelowTheFloorAreRaised) {
  struct Case {
    uint16_t cols, rows;
    size_t min_bytes, min_lines;
  } cases[] = {
      {80, 24, 819'200, 591},
      {80, 600, 3 * 409'600, 591},
      {50'000, 10, 2 * 409'600, 215},  // no standard page fits: the fallback capacity's rows
  };
  for (const Case& c : cases) {
    PageList list = list_make(c.cols, c.rows, 1000, 10);
    EXPECT_EQ(list.limits.min_bytes, c.min_bytes) << c.cols << "x" << c.rows;
    EXPECT_EQ(list.limits.min_lines, c.min_lines) << c.cols << "x" << c.rows;
    EXPECT_EQ(list.limits.bytes(), c.min_bytes);
    EXPECT_EQ(list.limits.lines(), c.min_lines);
  }
  // A tiny configured limit keeps the floor's worth of history.
  PageList list = list_make(80, 24, 1000, 10);
  list_grow(list, 3000);
  EXPECT_LE(list.total_rows - list.rows, 591u);
  EXPECT_GE(list.total_rows, 24u);
  EXPECT_LIST_OK(list);
}

TEST(PageList, PinsOnAPrunedPageMoveToTheNextPageAsGarbage) {
  PageList list = list_make(80, 24, SIZE_MAX, 600);
  auto* on_first = *list.track_pin(Pin{list.first, 10, 7});
  list_grow(list, 591);
  auto* active = *list.track_pin(*list.pin(Point::active(5, 5)));
  ASSERT_NE(active->node, list.first);
  list_grow(list, 600);
  EXPECT_TRUE(on_first->garbage);
  EXPECT_EQ(on_first->node, list.first);
  EXPECT_EQ(on_first->y, 0);
  EXPECT_EQ(on_first->x, 0);
  // A pin whose page survived is untouched.
  EXPECT_FALSE(active->garbage);
  EXPECT_EQ(active->x, 5);
  list.untrack_pin(on_first);
  list.untrack_pin(on_first);  // a second untrack is ignored
  Pin stray;
  list.untrack_pin(&stray);  // so is an address that was never tracked
  EXPECT_EQ(list.tracked_pins.size(), 2u);
  EXPECT_LIST_OK(list);
}

TEST(PageList, PinsAndPointsRoundTripInEverySpace) {
  PageList list = list_make(80, 24);
  list_grow(list, 700);  // 724 rows: 591 + 133; history 700 rows
  list.scroll(PageList::Scroll::to_row(100));
  struct Case {
    Point pt;
    uint32_t screen_y;
  } cases[] = {
      {Point::active(0, 0), 700},     {Point::active(79, 23), 723},  {Point::viewport(0, 0), 100},
      {Point::viewport(3, 23), 123},  {Point::screen(0, 0), 0},      {Point::screen(10, 590), 590},
      {Point::screen(10, 591), 591},  {Point::history(1, 699), 699}, {Point::history(2, 710), 710},
  };
  for (const Case& c : cases) {
    auto p = list.pin(c.pt);
    ASSERT_TRUE(p.has_value()) << c.screen_y;
    EXPECT_EQ(list.point_from_pin(c.pt.tag, *p), c.pt.coord) << c.screen_y;
    EXPECT_EQ(list.point_from_pin(Tag::screen, *p), (terminal::point::Coordinate{c.pt.coord.x, c.screen_y}));
  }
  // Out of range: columns at the width, rows past the end.
  EXPECT_FALSE(list.pin(Point::active(80, 0)).has_value());
  EXPECT_FALSE(list.pin(Point::active(0, 24)).has_value());
  EXPECT_FALSE(list.pin(Point::screen(0, 724)).has_value());
  // A pin above a space has no point in it.
  auto history_pin = *list.pin(Point::screen(0, 5));
  EXPECT_FALSE(list.point_from_pin(Tag::active, history_pin).has_value());
  EXPECT_FALSE(list.point_from_pin(Tag::viewport, history_pin).has_value());
}

TEST(PageList, PinMovesStopAtTheEndsAndClampColumns) {
  PageList list = list_make(100, 24);
  list_grow(list, 474);  // the first page (474 rows) is full; a second page starts
  ASSERT_EQ(list_nodes(list), 2u);
  Pin last_row{list.last, static_cast<uint16_t>(list.last->page.size.rows - 1), 99};
  auto down = last_row.down_overflow(3);
  ASSERT_FALSE(down.has_value());
  EXPECT_EQ(down.error().remaining, 3u);
  EXPECT_EQ(down.error().end, last_row);
  auto up = Pin{list.first, 2, 0}.up_overflow(5);
  ASSERT_FALSE(up.has_value());
  EXPECT_EQ(up.error().remaining, 3u);
  EXPECT_EQ(up.error().end, (Pin{list.first, 0, 0}));

  EXPECT_FALSE(last_row.right_wrap().has_value());
  EXPECT_EQ(*Pin({list.first, 473, 99}).right_wrap(), (Pin{list.last, 0, 0}));
  EXPECT_EQ(*Pin({list.first, 3, 99}).right_wrap(), (Pin{list.first, 4, 0}));

  // Moving into a page with fewer columns clamps the column.
  list.last->page.size.cols = 60;
  auto into_narrow = Pin{list.first, 470, 90}.down(5);
  ASSERT_TRUE(into_narrow.has_value());
  EXPECT_EQ(*into_narrow, (Pin{list.last, 1, 59}));
  list.last->page.size.cols = 100;

  EXPECT_TRUE((Pin{list.first, 3, 5}).before(Pin{list.first, 3, 6}));
  EXPECT_TRUE((Pin{list.first, 400, 5}).before(Pin{list.last, 0, 0}));
  EXPECT_FALSE((Pin{list.last, 0, 0}).before(Pin{list.first, 400, 5}));
}

}  // namespace
}  // namespace terminal_test
