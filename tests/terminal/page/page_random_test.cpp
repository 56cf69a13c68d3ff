// Random sequences of page and page-list operations, with the integrity check after every
// step: reference counts, maps, chunks and pins must stay exact whatever the order.
#include <random>
#include <vector>

#include "tests/terminal/page_fixture.h"

namespace terminal_test {
namespace {

using terminal::style::Color;
using terminal::style::Style;

// Two small pages and a generator that apply one random operation per step. Operations that can
// fail when a container is full have their failure ignored: it is an expected outcome, and the
// page must be sound after it too.
struct RandomPages {
  std::mt19937 rng;
  // Small pages, so that operations meet and containers run full.
  static constexpr Capacity cap{.grapheme_bytes = 512, .string_bytes = 256, .cols = 40, .rows = 24, .styles = 16,
                                .hyperlink_bytes = 48 * 4};
  OwnedPage a{cap};
  OwnedPage b{cap};

  explicit RandomPages(unsigned seed) : rng(seed) {}

  // Gives a number from 0 to n - 1. n must not be zero, as it is the divisor.
  uint32_t pick(uint32_t n) { return static_cast<uint32_t>(rng() % n); }
  Page& any_page() { return pick(2) ? a.page : b.page; }

  void step() {
    Page& pg = any_page();
    uint16_t y = static_cast<uint16_t>(pick(24));  // a few rows, so operations meet
    uint16_t x = static_cast<uint16_t>(pick(pg.size.cols));
    Row& row = pg.get_row(y);
    Cell& cell = pg.get_cells(row)[x];
    switch (pick(9)) {
      case 0:  // plain text over whatever was there
        // The assignment below overwrites the raw cell. Clearing first lets the page give up the
        // style, grapheme and link the cell held; otherwise their counts would stay too high.
        pg.clear_cells(row, x, static_cast<uint16_t>(x + 1));
        cell = Cell::init('a' + pick(26));
        if (pick(8) == 0) {
          cell = Cell::init(terminal::page::kitty_placeholder);
          row.set_kitty_virtual_placeholder(true);
        }
        break;
      case 1: {  // a style
        // The reference that add takes passes to the cell, so it is not released here. The old
        // style is released only after the add, so a style that is replaced by itself never drops
        // to zero in between.
        if (auto id = pg.styles.add(pg.memory, Style{.fg_color = Color::palette(pick(8)), .flags = static_cast<uint16_t>(pick(4))}, {})) {
          if (cell.style_id()) pg.styles.release(pg.memory, cell.style_id());
          cell.set_style_id(*id);
          row.set_styled(true);
        }
        break;
      }
      case 2:
        // Appends a combining mark from U+0300 to U+0331, and only to a cell with text for it to
        // join.
        if (cell.has_text()) (void)pg.append_grapheme(row, cell, 0x300 + pick(50));
        break;
      case 3: {  // a link
        std::string uri = "https://example.com/" + std::to_string(pick(3));
        auto id = pick(2) ? pg.insert_hyperlink({.uri = uri})
                          : pg.insert_hyperlink({.id_kind = terminal::hyperlink::IdKind::implicit, .implicit_id = pick(3), .uri = uri});
        if (id) {
          (void)pg.set_hyperlink(row, cell, *id);
          // Unlike a style, a link is counted separately for the cell by set_hyperlink. The
          // reference from insert_hyperlink is still held here and must go whether or not the link
          // was set.
          pg.hyperlink_set.release(pg.memory, *id);
        }
        break;
      }
      case 4: {
        // The end is exclusive and lies between x + 1 and the width: with x at 38 of 40 columns it
        // is 39 or 40, so the range is never empty.
        uint16_t end = static_cast<uint16_t>(x + pick(pg.size.cols - x) + 1);
        pg.clear_cells(row, x, end);
        break;
      }
      case 5: {  // move between two rows of one page
        // Adds 1 to 23 modulo 24, so the target is never the source row: from y = 23 it gives 0 to
        // 22.
        uint16_t y2 = static_cast<uint16_t>((y + 1 + pick(23)) % 24);
        uint16_t n = static_cast<uint16_t>(pick(pg.size.cols - x) + 1);
        // Keeps the target range inside the row. With x = 10 and n = 30 of 40 columns, dx is 0 to
        // 10.
        uint16_t dx = static_cast<uint16_t>(pick(pg.size.cols - n + 1));
        pg.move_cells(row, x, pg.get_row(y2), dx, n);
        break;
      }
      case 6: {  // clone a row range from either page
        Page& src = any_page();
        uint16_t sy = static_cast<uint16_t>(pick(24));
        // A row is not cloned onto itself; such a step changes nothing.
        if (&src == &pg && sy == y) break;
        uint16_t end = static_cast<uint16_t>(x + pick(pg.size.cols - x) + 1);
        (void)pg.clone_partial_row_from(src, row, src.get_row(sy), x, end);
        break;
      }
      case 7:
        if (cell.hyperlink()) pg.clear_hyperlink(row, cell);
        break;
      case 8:
        if (cell.has_grapheme()) pg.clear_grapheme(row, cell);
        break;
    }
  }
};

// Checks both pages after each step, since a clone reads one and writes the other. The sequence
// depends only on the seed, so the seed and step in a failure message are enough to replay it.
TEST(RandomOperations, PagesStaySound) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    RandomPages r(seed);
    for (int step = 0; step < 1500; ++step) {
      r.step();
      for (Page* pg : {&r.a.page, &r.b.page}) {
        auto ok = terminal::integrity::verify_page(*pg);
        ASSERT_TRUE(ok.has_value()) << "seed " << seed << " step " << step << ": " << ok.error();
      }
    }
  }
}

TEST(RandomOperations, PageListsStaySound) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    PageList::Options o;
    o.max_lines = 200;
    PageList list = std::move(*PageList::init(300, 12, o));  // 131 rows per page
    // The pins belong to the list, which may move them as pages go; this vector only remembers
    // which ones are still to be untracked.
    std::vector<PageList::Pin*> pins;
    for (int step = 0; step < 1500; ++step) {
      switch (pick(12)) {
        case 0:
        case 1:
        case 2:
        case 3:
          ASSERT_TRUE(list.grow().has_value());
          break;
        case 4: {
          using S = PageList::Scroll;
          // All five choices are built before one is taken. Row moves range from -200 to 199 and
          // prompt moves from -2 to 2, so many run past an end of the list.
          S choices[] = {S::to_active(), S::to_top(), S::to_row(pick(static_cast<uint32_t>(list.total_rows))),
                         S::delta_rows(static_cast<int64_t>(pick(400)) - 200), S::delta_prompts(static_cast<int64_t>(pick(5)) - 2)};
          list.scroll(choices[pick(5)]);
          break;
        }
        case 5:
          // Rare on purpose of the draw: one in twenty of these steps, so history has time to
          // build up between erasures.
          if (pick(20) == 0) list.erase_history();
          break;
        case 6:
          if (pick(10) == 0) {
            ASSERT_TRUE(list.scroll_clear().has_value());
          }
          break;
        case 7: {
          auto p = list.pin(terminal::point::Point::screen(static_cast<uint16_t>(pick(300)), pick(static_cast<uint32_t>(list.total_rows))));
          if (p) pins.push_back(*list.track_pin(*p));
          break;
        }
        case 8:
          if (!pins.empty()) {
            size_t i = pick(static_cast<uint32_t>(pins.size()));
            list.untrack_pin(pins[i]);
            // The last pin fills the gap, which changes the order but leaves no untracked address
            // in the vector.
            pins[i] = pins.back();
            pins.pop_back();
          }
          break;
        case 9: {  // styled text in the active area
          // The column is at most 289, so the six letters end by column 294 and stay within the
          // 300 of the row.
          Pin p = *list.pin(terminal::point::Point::active(static_cast<uint16_t>(pick(290)), pick(12)));
          p.page().clear_cells(p.row(), p.x, static_cast<uint16_t>(p.x + 6));
          write_text(p, "styled");
          // Flags run from 1 to 3, so the style is never the plain default. Only the first letter
          // receives it.
          auto id = p.page().styles.add(p.page().memory, Style{.flags = static_cast<uint16_t>(1 + pick(3))}, {});
          if (id) {
            Cell& c = p.cell();
            if (c.style_id()) p.page().styles.release(p.page().memory, c.style_id());
            c.set_style_id(*id);
            p.row().set_styled(true);
          }
          break;
        }
        case 10: {
          Pin p = *list.pin(terminal::point::Point::active(0, pick(12)));
          // Marks rows so that the scrolls by prompt have something to find.
          p.row().set_semantic_prompt(static_cast<terminal::page::SemanticPrompt>(pick(3)));
          break;
        }
        case 11: {  // a grapheme and a link in the active area
          Pin p = *list.pin(terminal::point::Point::active(static_cast<uint16_t>(pick(300)), pick(12)));
          p.page().clear_cells(p.row(), p.x, static_cast<uint16_t>(p.x + 1));
          p.cell() = Cell::init('g');
          (void)p.page().append_grapheme(p.row(), p.cell(), 0x301);
          if (auto id = p.page().insert_hyperlink({.uri = "https://example.com"})) {
            (void)p.page().set_hyperlink(p.row(), p.cell(), *id);
            p.page().hyperlink_set.release(p.page().memory, *id);
          }
          break;
        }
      }
      // Runs after every kind of step, including those that did nothing, so a fault shows at the
      // step that caused it.
      auto ok = terminal::integrity::verify_page_list(list);
      ASSERT_TRUE(ok.has_value()) << "seed " << seed << " step " << step << ": " << ok.error();
    }
  }
}

}  // namespace
}  // namespace terminal_test
