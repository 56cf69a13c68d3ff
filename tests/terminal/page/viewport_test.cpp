// Viewport scrolling, pushing the active area into history, and erasing history.
#include "tests/terminal/page_fixture.h"

namespace terminal_test {
namespace {

using terminal::point::Point;
using terminal::point::Tag;
using Scroll = PageList::Scroll;
using Viewport = PageList::Viewport;

// 80x24 with 100 rows of history (124 rows in all); rows 10, 40 (with continuation rows 41
// and 42) and 70 start prompts.
PageList viewport_list(size_t max_bytes = SIZE_MAX) {
  // The 100 grown rows push the active area down to screen rows 100 to 123. The prompt pins are
  // dereferenced unchecked, so screen rows up to 70 must exist whatever max_bytes is.
  PageList::Options o;
  o.max_bytes = max_bytes;
  PageList list = std::move(*PageList::init(80, 24, o));
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(list.grow().has_value());
  for (uint32_t y : {10u, 40u, 70u}) list.pin(Point::screen(0, y))->row().set_semantic_prompt(terminal::page::SemanticPrompt::prompt);
  for (uint32_t y : {41u, 42u}) {
    list.pin(Point::screen(0, y))->row().set_semantic_prompt(terminal::page::SemanticPrompt::prompt_continuation);
  }
  return list;
}

// The screen row the viewport starts at.
uint32_t viewport_row(const PageList& list) { return list.point_from_pin(Tag::screen, list.get_top_left(Tag::viewport))->y; }

// Each case gets a new list, so no scroll leaks into the next one. `before` sets the starting
// position, and only then is the generation read, so the check covers the tested scroll alone.
TEST(Viewport, ScrollBehaviours) {
  struct Case {
    const char* name;
    std::vector<Scroll> before;
    Scroll scroll;
    Viewport want;
    uint32_t want_row;
  };
  // The active area starts at row 100, so 50 + 50 gives the active viewport and not a pin, and 50
  // - 60 stops at the top. Prompt jumps skip continuation rows: two up from active pass 70 and
  // land on 40, not on 42 or 41. With too few prompts the jump stops at the last one found, row
  // 10.
  Case cases[] = {
      {"row 0 is the top", {}, Scroll::to_row(0), Viewport::top, 0},
      {"a row in history", {}, Scroll::to_row(50), Viewport::pin, 50},
      {"a row in the upper half", {}, Scroll::to_row(20), Viewport::pin, 20},
      {"the first active row", {}, Scroll::to_row(100), Viewport::active, 100},
      {"past the end", {}, Scroll::to_row(5000), Viewport::active, 100},
      {"row from a cached pin", {Scroll::to_row(50)}, Scroll::to_row(20), Viewport::pin, 20},
      {"down from active does nothing", {}, Scroll::delta_rows(5), Viewport::active, 100},
      {"up from active", {}, Scroll::delta_rows(-10), Viewport::pin, 90},
      {"up past the history", {}, Scroll::delta_rows(-1000), Viewport::top, 0},
      {"up from top does nothing", {Scroll::to_top()}, Scroll::delta_rows(-3), Viewport::top, 0},
      {"down from top", {Scroll::to_top()}, Scroll::delta_rows(3), Viewport::pin, 3},
      {"down from top past the end", {Scroll::to_top()}, Scroll::delta_rows(1000), Viewport::active, 100},
      {"up from a pin", {Scroll::to_row(50)}, Scroll::delta_rows(-10), Viewport::pin, 40},
      {"up from a pin past the top", {Scroll::to_row(50)}, Scroll::delta_rows(-60), Viewport::top, 0},
      {"down from a pin", {Scroll::to_row(50)}, Scroll::delta_rows(10), Viewport::pin, 60},
      {"down from a pin to the active area", {Scroll::to_row(50)}, Scroll::delta_rows(50), Viewport::active, 100},
      {"zero from a pin", {Scroll::to_row(50)}, Scroll::delta_rows(0), Viewport::pin, 50},
      {"a pin at the first row", {}, Scroll::to_pin(Pin{}), Viewport::top, 0},
      {"one prompt up from active", {}, Scroll::delta_prompts(-1), Viewport::pin, 70},
      {"two prompts up from active", {}, Scroll::delta_prompts(-2), Viewport::pin, 40},
      {"more prompts than there are", {}, Scroll::delta_prompts(-5), Viewport::pin, 10},
      {"next prompt down", {Scroll::to_row(40)}, Scroll::delta_prompts(1), Viewport::pin, 70},
      {"down past the last prompt", {Scroll::to_row(70)}, Scroll::delta_prompts(1), Viewport::pin, 70},
      {"no prompt above the top", {Scroll::to_top()}, Scroll::delta_prompts(-1), Viewport::top, 0},
  };
  for (Case& c : cases) {
    PageList list = viewport_list();
    // The target needs the address of the first page, which exists only once this case's list is
    // built.
    if (std::string(c.name) == "a pin at the first row") c.scroll.target = Pin{list.first, 0, 0};
    for (const Scroll& s : c.before) list.scroll(s);
    uint64_t gen = list.generation;
    list.scroll(c.scroll);
    EXPECT_EQ(list.viewport, c.want) << c.name;
    EXPECT_EQ(viewport_row(list), c.want_row) << c.name;
    // The generation rises even where the viewport stays put, as in the "does nothing" cases.
    EXPECT_GT(list.generation, gen) << c.name;
    auto ok = terminal::integrity::verify_page_list(list);
    EXPECT_TRUE(ok.has_value()) << c.name << ": " << ok.error();
  }
}

// A pin in history is kept as the viewport's start, while one inside the active area selects the
// active viewport, because a pinned viewport there would run past the last row.
TEST(Viewport, ScrollToPinsAboveAndInsideTheActiveArea) {
  PageList list = viewport_list();
  list.scroll(Scroll::to_pin(*list.pin(Point::screen(5, 7))));
  EXPECT_EQ(list.viewport, Viewport::pin);
  EXPECT_EQ(viewport_row(list), 7u);
  // Scrolling to a pin leaves the cached row number empty. Scrolling to a row number fills it, as
  // the pruning test below relies on.
  EXPECT_FALSE(list.viewport_pin_row_offset.has_value());
  list.scroll(Scroll::to_pin(*list.pin(Point::active(3, 3))));
  EXPECT_EQ(list.viewport, Viewport::active);
}

// With max_bytes 0 the requests are dropped before they count as a change, so the generation must
// stay equal, unlike a scroll without effect on a list that has history.
TEST(Viewport, WithoutScrollbackEveryRequestStaysActive) {
  PageList list = viewport_list(0);
  for (Scroll s : {Scroll::to_top(), Scroll::to_row(3), Scroll::delta_rows(-5), Scroll::delta_prompts(-1)}) {
    uint64_t gen = list.generation;
    list.scroll(s);
    EXPECT_EQ(list.viewport, Viewport::active);
    EXPECT_EQ(list.generation, gen);
  }
}

// Rows down to the last one with content are pushed out, so content in row 5 takes 6 new rows and
// a blank area takes none. Blank rows below the content are not pushed.
TEST(Viewport, ScrollClearPushesContentIntoHistory) {
  struct Case {
    int content_row;  // -1: a blank active area
    size_t want_grows;
  } cases[] = {{-1, 0}, {0, 1}, {5, 6}, {23, 24}};
  for (const Case& c : cases) {
    PageList list = std::move(*PageList::init(80, 24));
    if (c.content_row >= 0) write_text(*list.pin(Point::active(0, static_cast<uint32_t>(c.content_row))), "hello");
    ASSERT_TRUE(list.scroll_clear().has_value());
    EXPECT_EQ(list.total_rows, 24 + c.want_grows) << c.content_row;
    if (c.content_row >= 0) {
      // The content now sits just above the active area, which is blank.
      auto above = list.get_bottom_right(Tag::history);
      ASSERT_TRUE(above.has_value());
      // The offset is 0 in each case with content, for example 6 - 1 - 5: the content row is the
      // last one pushed, so it is the bottom row of history.
      EXPECT_EQ(row_text(*above->up(c.want_grows - 1 - c.content_row)), "hello");
      for (uint32_t y = 0; y < 24; ++y) EXPECT_EQ(row_text(*list.pin(Point::active(0, y))), "") << y;
    }
    EXPECT_LIST_OK(list);
  }
  // A background colour or a wide mark counts as content.
  PageList list = std::move(*PageList::init(80, 24));
  // Row 2 holds no text, only a coloured cell, yet it still counts: rows 0 to 2 are pushed, giving
  // 24 + 3 = 27.
  list.pin(Point::active(10, 2))->cell().set_bg_palette(4);
  ASSERT_TRUE(list.scroll_clear().has_value());
  EXPECT_EQ(list.total_rows, 27u);
}

TEST(Viewport, EraseHistoryLeavesOnlyTheActiveArea) {
  PageList list = std::move(*PageList::init(80, 24));
  for (int i = 0; i < 1500; ++i) ASSERT_TRUE(list.grow().has_value());  // pages of 591, 591, 342
  write_text(*list.pin(Point::active(0, 0)), "top of active");
  write_text(*list.pin(Point::active(0, 23)), "bottom");
  // The three tracked pins cover the different fates of a row: on a page that is removed whole, on
  // an erased row of the page that survives, and on a row that stays. History row 1499 is row 1499
  // - 1182 = 317 of the third page, and the active area starts right below it at 318.
  auto* on_destroyed = *list.track_pin(*list.pin(Point::screen(4, 10)));
  auto* erased_row = *list.track_pin(*list.pin(Point::history(6, 1499)));
  auto* active_row = *list.track_pin(*list.pin(Point::active(7, 2)));
  // Style the last history row so erasing it must release a reference.
  Pin styled = *list.pin(Point::history(0, 1499));
  styled.cell() = Cell::init('s');
  // The style goes into the set of the page that holds the cell, since a style id has meaning only
  // within its own page. The count of 0 checked after erasing shows that the reference was given
  // back.
  styled.cell().set_style_id(*styled.page().styles.add(styled.page().memory, terminal::style::Style{.flags = 1}, {}));
  styled.row().set_styled(true);
  // Puts the viewport on a row that is about to vanish, so erasing has to move it to the active
  // area.
  list.scroll(Scroll::to_top());

  uint64_t serial = list.last->serial;
  list.erase_history();
  EXPECT_EQ(list.total_rows, 24u);
  EXPECT_EQ(list.first, list.last);
  EXPECT_EQ(list.get_top_left(Tag::active), (Pin{list.first, 0, 0}));
  EXPECT_EQ(list.viewport, Viewport::active);
  // The last page survives with its rows moved, and a new serial lets holders of the old one
  // notice.
  EXPECT_NE(list.last->serial, serial);
  EXPECT_EQ(row_text(*list.pin(Point::active(0, 0))), "top of active");
  EXPECT_EQ(row_text(*list.pin(Point::active(0, 23))), "bottom");
  EXPECT_TRUE(list.pin(Point::active(0, 0))->row().dirty());
  // Pins on erased rows move to the first remaining cell, losing their columns 4 and 6, and are
  // not marked as garbage. The pin on an active row keeps its coordinates within the active area.
  EXPECT_EQ(*on_destroyed, (Pin{list.first, 0, 0}));
  EXPECT_EQ(*erased_row, (Pin{list.first, 0, 0}));
  EXPECT_FALSE(on_destroyed->garbage || erased_row->garbage);
  EXPECT_EQ(list.point_from_pin(Tag::active, *active_row), (terminal::point::Coordinate{7, 2}));
  EXPECT_EQ(list.first->page.styles.count(), 0u);
  EXPECT_LIST_OK(list);
  EXPECT_FALSE(list.get_bottom_right(Tag::history).has_value());

  // Erasing an empty history changes nothing but the generation.
  uint64_t gen = list.generation;
  list.erase_history();
  EXPECT_EQ(list.total_rows, 24u);
  EXPECT_GT(list.generation, gen);
  EXPECT_LIST_OK(list);
}

// The 1024 starting rows fill more than one page and stay under the 1200-line limit, so nothing is
// pruned until the growing below.
TEST(Viewport, PinnedViewportFollowsPruning) {
  PageList::Options o;
  o.max_lines = 1200;
  PageList list = std::move(*PageList::init(80, 24, o));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(list.grow().has_value());
  // Pin the viewport on the second page, then grow until the first page is pruned.
  uint32_t row = list.first->page.size.rows + 10u;
  list.scroll(Scroll::to_row(row));
  ASSERT_EQ(list.viewport, Viewport::pin);
  PageList::Node* oldest = list.first;
  // Copied before growing, because the node must not be read once its page has been pruned.
  uint16_t oldest_rows = oldest->page.size.rows;
  while (list.first == oldest) ASSERT_TRUE(list.grow().has_value());
  EXPECT_EQ(list.viewport, Viewport::pin);
  // The viewport stays on the same content while its row number falls by the rows removed above
  // it: with a first page of 591 rows, 601 becomes 10.
  EXPECT_EQ(*list.viewport_pin_row_offset, row - oldest_rows);
  EXPECT_EQ(viewport_row(list), row - oldest_rows);
  EXPECT_LIST_OK(list);

  // A viewport on the pruned page itself ends at the top.
  list.scroll(Scroll::to_row(5));
  oldest = list.first;
  while (list.first == oldest) ASSERT_TRUE(list.grow().has_value());
  // Row 5 went away with its page, so there is no content left to follow and the viewport falls
  // back to the top.
  EXPECT_EQ(list.viewport, Viewport::top);
  EXPECT_LIST_OK(list);
}

}  // namespace
}  // namespace terminal_test
