// Randomized printing, scrolling and editing under the integrity check, including runs that
// fill pages with more styles, links and graphemes than they can hold: the library grows,
// splits or degrades, and never stops.
#include <gtest/gtest.h>

#include <random>

#include "tests/terminal/terminal_fixture.h"

namespace {

using namespace terminal_test;
namespace style = terminal::style;

// Puts a terminal through long sequences of random operations and checks the integrity of its
// screens. One random engine supplies both the choice of operation and its arguments, so a seed
// names a run. Two tests repeat step, one with few styles and links, one with enough distinct ones
// to fill a page's tables, and a third fills a large page with links in a fixed order. A fatal
// assertion inside step leaves only step, so both loops look for a fatal failure after calling it.
struct RandomTerminal {
  std::unique_ptr<Terminal> t;
  std::mt19937 rng;

  // Gives 0 to n - 1, so n must not be zero. Each call advances the engine: adding or removing one
  // draw changes everything the seed does after it.
  uint32_t pick(uint32_t n) { return static_cast<uint32_t>(rng() % n); }

  void step(bool exhausting) {
    Screen& s = t->screen();
    switch (pick(16)) {
      case 0:
      case 1:
      case 2: {
        std::vector<uint32_t> cps;
        for (uint32_t i = pick(40); i > 0; --i) {
          const uint32_t pool[] = {'x', 0x4E00, 0x301, 0x1F600, 0xFE0F, 0x200D, 0x1F1E6, 0x10EEEE};
          // Three draws in four give a lowercase letter; the rest mix in wide, combining and
          // joining code points, so that clusters form too.
          cps.push_back(pick(4) ? 'a' + pick(26) : pool[pick(std::size(pool))]);
        }
        // The same input goes in as one slice or one code point at a time, and neither way may
        // fail, even when the page tables are full.
        ASSERT_TRUE(pick(2) ? t->print_slice(cps).has_value() : [&] {
          for (uint32_t cp : cps) {
            if (!t->print(cp)) return false;
          }
          return true;
        }());
        break;
      }
      case 3: {
        style::Style st;
        // Spread over 24 bits, v varies all three channels. With 8 only red changes: v = 5 gives
        // (5, 0, 0), which keeps the number of styles small.
        uint32_t spread = exhausting ? 1u << 24 : 8;
        uint32_t v = pick(spread);
        st.fg_color = style::Color::rgb(static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16));
        if (pick(2)) st.bg_color = style::Color::palette(static_cast<uint8_t>(pick(4)));
        s.cursor.style = pick(5) ? st : style::Style{};
        (void)s.manual_style_update();
        break;
      }
      case 4:
        if (pick(3) == 0) {
          s.end_hyperlink();
        } else {
          uint32_t n = exhausting ? pick(100000) : pick(5);
          (void)s.start_hyperlink("https://example.test/" + std::to_string(n),
                                  pick(2) ? std::optional<std::string_view>("id") : std::nullopt);
        }
        break;
      case 5: ASSERT_TRUE(t->index().has_value()); break;
      case 6: t->carriage_return(); break;
      // Positions count from one, so with 10 rows the draw of 0 to 11 also asks for a row before
      // the first and one after the last.
      case 7: t->set_cursor_pos(static_cast<uint16_t>(pick(t->rows + 2)), static_cast<uint16_t>(pick(t->cols + 2))); break;
      case 8: (void)t->scroll_up(static_cast<uint16_t>(pick(4))); break;
      case 9: t->scroll_down(static_cast<uint16_t>(pick(4))); break;
      case 10: pick(2) ? t->insert_lines(static_cast<uint16_t>(pick(4))) : t->delete_lines(static_cast<uint16_t>(pick(4))); break;
      case 11: t->insert_blanks(static_cast<uint16_t>(pick(5))); break;
      case 12: {
        const Terminal::EraseDisplay modes[] = {Terminal::EraseDisplay::below, Terminal::EraseDisplay::above,
                                                Terminal::EraseDisplay::complete, Terminal::EraseDisplay::scrollback,
                                                Terminal::EraseDisplay::scroll_complete};
        if (pick(4) == 0) t->erase_display(modes[pick(5)], pick(2));
        else t->erase_line(static_cast<Terminal::EraseLine>(pick(3)), pick(2));
        break;
      }
      case 13: {
        // Margins, origin and wrap modes.
        uint16_t top = static_cast<uint16_t>(pick(t->rows));
        // Keeps top <= bottom < rows: with 10 rows and top 7, pick(3) adds 0 to 2. The argument is
        // at least 1 because top is below rows.
        uint16_t bottom = static_cast<uint16_t>(top + pick(t->rows - top));
        t->region.top = top;
        t->region.bottom = bottom;
        if (pick(3) == 0) {
          t->region.top = 0;
          t->region.bottom = static_cast<uint16_t>(t->rows - 1);
        }
        t->mode_state.set(Mode::left_right_margin, pick(2));
        t->set_left_and_right_margin(static_cast<uint16_t>(pick(t->cols)), static_cast<uint16_t>(pick(t->cols + 1)));
        t->mode_state.set(Mode::autowrap, pick(4) != 0);
        t->mode_state.set(Mode::insert, pick(5) == 0);
        t->mode_state.set(Mode::grapheme_clusters, pick(2));
        break;
      }
      case 14: {
        using SM = Terminal::ScreenMode;
        const SM variants[] = {SM::mode_47, SM::mode_1047, SM::mode_1049};
        ASSERT_TRUE(t->switch_screen_mode(variants[pick(3)], pick(2)).has_value());
        break;
      }
      case 15:
        // About one step in 320 resets the terminal, which is some five times in a run of 1500.
        if (pick(20) == 0) {
          t->full_reset();
        } else {
          t->cursor_left(static_cast<uint16_t>(pick(5)));
          t->cursor_up(static_cast<uint16_t>(pick(3)));
        }
        break;
    }
  }
};

TEST(TerminalRandom, OperationsKeepEveryPageSound) {
  for (uint32_t seed = 0; seed < 16; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 setup(seed);
    Terminal::Options o;
    if (seed % 3 == 0) o.max_scrollback_bytes = 0;
    if (seed % 3 == 1) o.max_scrollback_bytes = 1'000'000;
    RandomTerminal r{make_terminal(static_cast<uint16_t>(4 + setup() % 40), static_cast<uint16_t>(2 + setup() % 20), o),
                     std::mt19937(seed)};
    for (int i = 0; i < 1500; ++i) {
      r.step(false);
      if (testing::Test::HasFatalFailure()) return;
      if (i % 100 == 99) {
        EXPECT_SCREEN_OK(r.t->screen());
      }
    }
    EXPECT_SCREEN_OK(r.t->screen());
    // The check above sees only the active screen, so a primary hidden behind the alternate needs
    // its own.
    if (r.t->screens.alternate) EXPECT_SCREEN_OK(*r.t->screens.primary);
  }
}

TEST(TerminalRandom, ExhaustingPageCapacity) {
  for (uint32_t seed = 100; seed < 104; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    RandomTerminal r{make_terminal(static_cast<uint16_t>(30 + seed % 50), 12), std::mt19937(seed)};
    for (int i = 0; i < 3000; ++i) {
      r.step(true);
      if (testing::Test::HasFatalFailure()) return;
    }
    EXPECT_SCREEN_OK(r.t->screen());
  }
}

TEST(TerminalRandom, EveryCellWithItsOwnLinkDegradesInsteadOfStopping) {
  // More linked cells than a page's hyperlink map can ever hold, then more distinct links
  // than its set can hold: printing goes on, the cells without room stay unlinked.
  auto t = make_terminal(215, 215);
  Screen& s = t->screen();
  ASSERT_TRUE(s.start_hyperlink("https://example.test/one", std::nullopt).has_value());
  std::vector<uint32_t> line(215, 'L');
  // A full row leaves the cursor waiting to wrap, so 215 rows of 215 fill 46225 cells and nothing
  // scrolls.
  for (int y = 0; y < 215; ++y) ASSERT_TRUE(t->print_slice(line).has_value());
  EXPECT_SCREEN_OK(s);
  size_t linked = 0;
  for (uint16_t y = 0; y < 215; ++y) {
    for (uint16_t x = 0; x < 215; ++x) linked += active_cell(*t, x, y).hyperlink();
  }
  // The lower bound shows that links were not dropped wholesale, the upper one that the map really
  // ran out of room.
  EXPECT_GT(linked, 20000u);
  EXPECT_LT(linked, 215u * 215u);

  t->set_cursor_pos(1, 1);
  for (int i = 0; i < 3000; ++i) {
    (void)s.start_hyperlink("https://example.test/" + std::to_string(i), std::nullopt);
    ASSERT_TRUE(t->print('k').has_value());
  }
  EXPECT_SCREEN_OK(s);

  // Rows of that page copied into another full page lose what does not fit, not the rows.
  t->set_cursor_pos(1, 1);
  // Inserting opens 100 blank rows at the top; deleting 50 of them then moves the surviving old
  // rows a second time.
  t->insert_lines(100);
  t->delete_lines(50);
  EXPECT_SCREEN_OK(s);
}

}  // namespace
