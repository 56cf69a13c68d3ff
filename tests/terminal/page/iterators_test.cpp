// Walking a page list by page chunks, rows, cells and prompts.
#include "tests/terminal/page_fixture.h"

#include <tuple>

namespace terminal_test {
namespace {

using terminal::Direction;
using terminal::page::SemanticPrompt;
using terminal::point::Point;
using terminal::point::Tag;
using Limit = PageList::PageIterator::Limit;

PageList iter_two_pages(uint16_t cols = 80) {
  // The list starts with 24 rows and each grow adds one. Growing per_page + 76 times gives
  // per_page + 100 rows: a full first page and 100 rows on the second.
  PageList list = std::move(*PageList::init(cols, 24));
  uint16_t per_page = list.first->page.capacity.rows;
  for (int i = 0; i < per_page + 100 - 24; ++i) EXPECT_TRUE(list.grow().has_value());
  EXPECT_NE(list.first, list.last);
  return list;
}

void iter_mark(const PageList& list, uint32_t screen_y, SemanticPrompt m) {
  list.pin(Point::screen(0, screen_y))->row().set_semantic_prompt(m);
}

// Rows are counted from the top of the whole list, so row 0 of the second page is 591 in an
// 80-column list.
uint32_t iter_screen_y(const PageList& list, const Pin& p) { return list.point_from_pin(Tag::screen, p)->y; }

TEST(PageIterator, ChunksFollowPagesAndLimits) {
  PageList list = iter_two_pages();  // 591 + 100 rows
  PageList::Node* a = list.first;
  PageList::Node* b = list.last;
  // Pins are written as node, row, column. A wanted chunk is node, first row and the row after the
  // last, in that order even when walking up.
  struct Case {
    const char* name;
    Pin start;
    Direction dir;
    Limit limit;
    std::vector<std::tuple<PageList::Node*, int, int>> want;
  } cases[] = {
      {"5 rows from 3 above a page's end", {a, 588, 0}, Direction::right_down, Limit::rows(5), {{a, 588, 591}, {b, 0, 2}}},
      {"no limit", {a, 590, 0}, Direction::right_down, Limit::none(), {{a, 590, 591}, {b, 0, 100}}},
      {"pin limit on the next page", {a, 10, 0}, Direction::right_down, Limit::until({b, 4, 0}), {{a, 10, 591}, {b, 0, 5}}},
      {"start below the limit", {a, 10, 0}, Direction::right_down, Limit::until({a, 5, 0}), {}},
      {"rows past the list's end", {b, 98, 0}, Direction::right_down, Limit::rows(10), {{b, 98, 100}}},
      {"up without limit", {b, 3, 0}, Direction::left_up, Limit::none(), {{b, 0, 4}, {a, 0, 591}}},
      {"up by rows", {b, 1, 0}, Direction::left_up, Limit::rows(4), {{b, 0, 2}, {a, 589, 591}}},
      {"up to a pin", {b, 1, 0}, Direction::left_up, Limit::until({a, 500, 0}), {{b, 0, 2}, {a, 500, 591}}},
      {"up, start above the limit", {a, 1, 0}, Direction::left_up, Limit::until({a, 5, 0}), {}},
  };
  for (const Case& c : cases) {
    // The start row counts towards a row limit: 5 rows from 588 are 588 to 590 and then 0 and 1,
    // so the second chunk ends at 2. A pin limit is included as well, so stopping at row 4 gives
    // an end of 5. Walking up from row 3 likewise gives 0 to 4.
    PageList::PageIterator it = PageList::PageIterator::init(c.start, c.dir, c.limit);
    std::vector<std::tuple<PageList::Node*, int, int>> got;
    while (auto chunk = it.next()) got.emplace_back(chunk->node, chunk->start, chunk->end);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(RowIterator, WalksEveryRowInBothDirections) {
  PageList list = iter_two_pages();
  for (Direction dir : {Direction::right_down, Direction::left_up}) {
    auto it = list.row_iterator(dir);
    uint32_t n = 0;
    std::optional<Pin> prev;
    while (auto p = it.next()) {
      // The first row has nothing to compare with. From then on each pin must be the direct
      // neighbour of the one before, which catches a row skipped or repeated at the page border.
      if (prev) {
        EXPECT_EQ(*p, dir == Direction::right_down ? *prev->down(1) : *prev->up(1));
      }
      prev = p;
      ++n;
    }
    EXPECT_EQ(n, list.total_rows);
  }
}

TEST(CellIterator, EachPageHasItsOwnWidth) {
  PageList list = iter_two_pages(100);
  list.first->page.size.cols = 80;  // as after a column shrink without reflow
  Pin last_of_first{list.first, static_cast<uint16_t>(list.first->page.size.rows - 1), 0};
  // The limit pin has column 0, yet all 100 cells of its row are visited below: the limit applies
  // to whole rows.
  auto it = PageList::CellIterator::init(last_of_first, Direction::right_down, Pin{list.last, 0, 0});
  int on_first = 0, on_second = 0;
  while (auto p = it.next()) (p->node == list.first ? on_first : on_second)++;
  EXPECT_EQ(on_first, 80);
  EXPECT_EQ(on_second, 100);

  // Going left from the first cell of the second page lands on the first page's last column.
  auto back = PageList::CellIterator::init(Pin{list.last, 0, 0}, Direction::left_up);
  // The first call returns the start cell itself, so the step across the border is the second
  // call. It must use the width of the page it enters, giving column 79 and not 99.
  back.next();
  EXPECT_EQ(*back.next(), (Pin{list.first, last_of_first.y, 79}));
}

TEST(CellIterator, LeftFromTheFirstCellEnds) {
  PageList list = std::move(*PageList::init(80, 24));
  auto it = PageList::CellIterator::init(Pin{list.first, 0, 0}, Direction::left_up);
  EXPECT_EQ(*it.next(), (Pin{list.first, 0, 0}));
  // Once the walk has ended, further calls keep returning nothing rather than starting again.
  EXPECT_FALSE(it.next().has_value());
  EXPECT_FALSE(it.next().has_value());
}

TEST(PromptIterator, ThreeRowPromptIsOnePromptBothWays) {
  PageList list = iter_two_pages();
  // A prompt on rows 588-590 spanning... the end of the first page, then output.
  iter_mark(list, 588, SemanticPrompt::prompt);
  // Rows 588 to 590 are the last three of the 591 rows on the first page, so the walk has to cross
  // a page border right after the prompt.
  iter_mark(list, 589, SemanticPrompt::prompt_continuation);
  iter_mark(list, 590, SemanticPrompt::prompt_continuation);
  iter_mark(list, 595, SemanticPrompt::prompt);

  auto down = PageList::PromptIterator::init(*list.pin(Point::screen(0, 500)), Direction::right_down);
  auto p = down.next();
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(iter_screen_y(list, *p), 588u);
  // The iterator has already moved past the continuation rows, so the next call cannot return one
  // of them as a prompt of its own.
  EXPECT_EQ(iter_screen_y(list, *down.current), 591u);  // continues after the third row
  EXPECT_EQ(iter_screen_y(list, *down.next()), 595u);
  EXPECT_FALSE(down.next().has_value());

  // The walk up skips 593 to 591, meets the continuation row 590 first and follows it to the start
  // at 588. The prompt at 595 lies below the starting row and is not seen.
  auto up = PageList::PromptIterator::init(*list.pin(Point::screen(0, 593)), Direction::left_up);
  p = up.next();
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(iter_screen_y(list, *p), 588u);
  EXPECT_EQ(p->x, 0);
  EXPECT_FALSE(up.next().has_value());

  // A limit row without a mark ends the walk with nothing.
  auto limited = PageList::PromptIterator::init(*list.pin(Point::screen(0, 500)), Direction::right_down,
                                                *list.pin(Point::screen(0, 550)));
  EXPECT_FALSE(limited.next().has_value());
}

TEST(PromptIterator, ContinuationRowsWhoseStartIsGone) {
  // Walking up normally ends a prompt at its first row. Here there is no such row, and the answer
  // depends on what stopped the search: the top of the list gives the row where the prompt was met
  // (2), an unmarked row gives the last continuation row before it (3).
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, SemanticPrompt>> marks;
    uint32_t from;
    uint32_t want;
  } cases[] = {
      {"start scrolled out: the lowest continuation row",
       {{0, SemanticPrompt::prompt_continuation}, {1, SemanticPrompt::prompt_continuation}, {2, SemanticPrompt::prompt_continuation}},
       5,
       2},
      {"unmarked row above: the highest continuation row",
       {{3, SemanticPrompt::prompt_continuation}, {4, SemanticPrompt::prompt_continuation}, {5, SemanticPrompt::prompt_continuation}},
       8,
       3},
  };
  for (const Case& c : cases) {
    PageList list = std::move(*PageList::init(80, 24));
    for (auto [y, m] : c.marks) iter_mark(list, y, m);
    auto it = PageList::PromptIterator::init(*list.pin(Point::screen(0, c.from)), Direction::left_up);
    auto p = it.next();
    ASSERT_TRUE(p.has_value()) << c.name;
    EXPECT_EQ(iter_screen_y(list, *p), c.want) << c.name;
  }
}

TEST(PageListCorners, BottomRightOfEachSpace) {
  PageList::Options o;
  // With no room for scrollback the list has only its active rows, so the history area has no
  // corner to return.
  o.max_bytes = 0;
  PageList bare = std::move(*PageList::init(80, 24, o));
  EXPECT_FALSE(bare.get_bottom_right(Tag::history).has_value());
  EXPECT_EQ(*bare.get_bottom_right(Tag::active), (Pin{bare.first, 23, 79}));

  PageList list = iter_two_pages();
  EXPECT_EQ(*list.get_bottom_right(Tag::screen), (Pin{list.last, 99, 79}));
  // The active area is the last 24 rows, total_rows - 24 to total_rows - 1. History ends one row
  // above it: 691 - 25 = 666.
  EXPECT_EQ(iter_screen_y(list, *list.get_bottom_right(Tag::history)), list.total_rows - 25);
  list.scroll(PageList::Scroll::to_row(580));
  // A 24-row viewport with its top at 580 ends at 580 + 23 = 603, which is row 12 of the second
  // page.
  EXPECT_EQ(iter_screen_y(list, *list.get_bottom_right(Tag::viewport)), 603u);
  EXPECT_EQ(list.get_bottom_right(Tag::viewport)->x, 79);
}

}  // namespace
}  // namespace terminal_test
