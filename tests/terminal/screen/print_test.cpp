// Printing: charsets, widths, grapheme clusters, wide characters, wrapping, insert mode,
// and the fast slice paths against printing one code point at a time.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "tests/terminal/terminal_fixture.h"

namespace {

using namespace terminal_test;
using terminal::page::Wide;
namespace style = terminal::style;

// Both settings matter to the tests: with clustering off, combining marks still attach to the
// preceding cell, but by the zero-width path.
std::unique_ptr<Terminal> print_terminal(uint16_t cols, uint16_t rows, bool graphemes) {
  auto t = make_terminal(cols, rows);
  t->mode_state.set(Mode::grapheme_clusters, graphemes);
  return t;
}

// The cell holds only the first code point and the page keeps the rest, so the two are joined to
// give the whole cluster in printing order.
std::vector<uint32_t> print_grapheme_of(const Terminal& t, uint16_t x, uint32_t y) {
  Pin p = active_pin(t, x, y);
  auto g = p.page().lookup_grapheme(p.cell());
  std::vector<uint32_t> out{p.cell().codepoint()};
  out.insert(out.end(), g.begin(), g.end());
  return out;
}

TEST(Print, CombiningMark) {
  for (bool graphemes : {true, false}) {
    SCOPED_TRACE(graphemes ? "grapheme mode" : "zero-width path");
    auto t = print_terminal(10, 2, graphemes);
    put(*t, "e\xCC\x81x");
    EXPECT_EQ(print_grapheme_of(*t, 0, 0), (std::vector<uint32_t>{0x65, 0x301}));
    EXPECT_EQ(active_cell(*t, 1, 0).codepoint(), U'x');
    // Three code points were printed but two columns used: the mark shares the cell of the e.
    EXPECT_EQ(t->screen().cursor.x, 2);
    EXPECT_SCREEN_OK(t->screen());
  }
}

TEST(Print, VariationSelectors) {
  {
    auto t = print_terminal(10, 2, true);
    // The heart alone is narrow. The selector arrives after it is already in its cell and widens
    // it to two columns, which pushes the letter to column 2.
    put(*t, "\xE2\x9D\xA4\xEF\xB8\x8F!");  // U+2764 U+FE0F then a letter
    EXPECT_EQ(active_cell(*t, 0, 0).wide(), Wide::wide);
    EXPECT_EQ(active_cell(*t, 1, 0).wide(), Wide::spacer_tail);
    EXPECT_EQ(print_grapheme_of(*t, 0, 0), (std::vector<uint32_t>{0x2764, 0xFE0F}));
    EXPECT_EQ(active_cell(*t, 2, 0).codepoint(), U'!');
    EXPECT_SCREEN_OK(t->screen());
  }
  {
    // At the last column the heart moves to the next line with its grapheme.
    auto t = print_terminal(5, 3, true);
    // The heart first fits as a narrow character in column 4 of 5. Widening it needs a column that
    // does not exist, so the cell becomes a spacer head, the row is marked as wrapped and the
    // whole cluster lands at the start of row 1.
    put(*t, "abcd\xE2\x9D\xA4\xEF\xB8\x8F");
    EXPECT_EQ(active_cell(*t, 4, 0).wide(), Wide::spacer_head);
    EXPECT_TRUE(active_row_record(*t, 0).wrap());
    EXPECT_TRUE(active_row_record(*t, 1).wrap_continuation());
    EXPECT_EQ(print_grapheme_of(*t, 0, 1), (std::vector<uint32_t>{0x2764, 0xFE0F}));
    EXPECT_EQ(active_cell(*t, 0, 1).wide(), Wide::wide);
    EXPECT_EQ(t->screen().cursor.x, 2);
    EXPECT_SCREEN_OK(t->screen());
  }
  {
    auto t = print_terminal(10, 2, true);
    put(*t, "\xF0\x9F\x98\x80\xEF\xB8\x8E");  // U+1F600 U+FE0E: narrow
    EXPECT_EQ(active_cell(*t, 0, 0).wide(), Wide::narrow);
    EXPECT_EQ(active_cell(*t, 1, 0).wide(), Wide::narrow);
    // The emoji took two columns when printed. The text selector shrinks it to one, so the spacer
    // tail turns back into a narrow cell and the cursor steps back from 2 to 1.
    EXPECT_EQ(t->screen().cursor.x, 1);
    EXPECT_EQ(print_grapheme_of(*t, 0, 0), (std::vector<uint32_t>{0x1F600, 0xFE0E}));
  }
  for (bool graphemes : {true, false}) {
    auto t = print_terminal(10, 2, graphemes);
    put(*t, "A\xEF\xB8\x8F");  // a letter takes no variation selector
    EXPECT_FALSE(active_cell(*t, 0, 0).has_grapheme());
    EXPECT_EQ(t->screen().cursor.x, 1);
  }
}

TEST(Print, EmojiSequencesFormOneCluster) {
  auto t = print_terminal(10, 2, true);
  // The two joined people share columns 0 and 1, the space is in column 2 and the flag takes 3 and
  // 4, which leaves the cursor at 5.
  put(*t, "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");  // family, flag
  EXPECT_EQ(print_grapheme_of(*t, 0, 0), (std::vector<uint32_t>{0x1F468, 0x200D, 0x1F469}));
  EXPECT_EQ(active_cell(*t, 2, 0).codepoint(), U' ');
  EXPECT_EQ(print_grapheme_of(*t, 3, 0), (std::vector<uint32_t>{0x1F1E9, 0x1F1EA}));
  EXPECT_EQ(t->screen().cursor.x, 5);
  EXPECT_SCREEN_OK(t->screen());
}

TEST(Print, WideCharacterAtTheEdge) {
  // One way for a two-column character to meet a last column that has room for only one.
  struct Case {
    const char* name;
    bool autowrap;
    uint16_t right_margin;  // 0: none
    Wide left_behind;
    int next_row;  // where the character went, -1 when dropped
  };
  const Case cases[] = {
      {"wrap off", false, 0, Wide::narrow, -1},
      {"wrap at the screen edge", true, 0, Wide::spacer_head, 1},
      {"wrap at a right margin", true, 5, Wide::narrow, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = print_terminal(8, 3, false);
    t->mode_state.set(Mode::autowrap, c.autowrap);
    if (c.right_margin) {
      t->mode_state.set(Mode::left_right_margin, true);
      t->set_left_and_right_margin(1, c.right_margin);
    }
    // Margins count from 1 and columns from 0: a right margin of 5 makes column 4 the last one,
    // and without a margin it is column 7 of the 8.
    uint16_t last = c.right_margin ? c.right_margin - 1 : 7;
    t->screen().cursor_absolute(last, 0);
    put(*t, "\xE4\xB8\x80");
    const Cell& left = active_cell(*t, last, 0);
    EXPECT_EQ(left.wide(), c.left_behind);
    EXPECT_FALSE(left.has_text());
    if (c.next_row < 0) {
      EXPECT_EQ(t->screen().cursor.x, last);
      EXPECT_EQ(t->screen().cursor.y, 0);
    } else {
      EXPECT_EQ(active_cell(*t, 0, c.next_row).codepoint(), 0x4E00u);
      // Only a wrap at the true screen edge marks the row as wrapped and leaves a spacer head. At
      // a margin the cell stays narrow and the row unmarked, although the character moves down all
      // the same.
      EXPECT_EQ(active_row_record(*t, 0).wrap(), c.right_margin == 0);
    }
    EXPECT_SCREEN_OK(t->screen());
  }
}

TEST(Print, OverwritingHalfAWideCharacter) {
  auto t = print_terminal(6, 3, false);
  Screen& s = t->screen();
  // Fills columns 0-1 and 2-3. Writing into either half of a pair must also blank the other half,
  // or a lone head or tail would remain.
  put(*t, "\xE4\xB8\x80\xE4\xB8\x80");
  s.cursor_absolute(1, 0);  // its right half
  put(*t, "x");
  EXPECT_FALSE(active_cell(*t, 0, 0).has_text());
  EXPECT_EQ(active_cell(*t, 0, 0).wide(), Wide::narrow);
  s.cursor_absolute(2, 0);  // the second one's left half
  put(*t, "y");
  EXPECT_EQ(active_cell(*t, 3, 0).wide(), Wide::narrow);
  EXPECT_EQ(active_row(*t, 0), " xy");

  auto u = print_terminal(5, 3, false);
  put(*u, "abcd\xE4\xB8\x80");
  ASSERT_EQ(active_cell(*u, 4, 0).wide(), Wide::spacer_head);
  // The spacer head on row 0 stands for the wide character that begins row 1. Once that character
  // is overwritten, the head must become an ordinary narrow cell on a row the cursor is not even
  // on.
  u->screen().cursor_absolute(0, 1);
  put(*u, "z");
  EXPECT_EQ(active_cell(*u, 4, 0).wide(), Wide::narrow);
  EXPECT_SCREEN_OK(u->screen());
}

TEST(Print, Charsets) {
  using terminal::charsets::Charset;
  using terminal::charsets::Slot;
  auto t = print_terminal(10, 2, false);
  Screen& s = t->screen();
  s.charset.slots[0] = Charset::british;
  put(*t, "#");
  s.charset.slots[0] = Charset::dec_special;
  put(*t, "q");
  s.charset.slots[0] = Charset::utf8;
  s.charset.slots[2] = Charset::dec_special;
  // The single shift covers one character: the first q goes through slot 2 and becomes a line
  // segment (U+2500), the second goes through slot 0, which is plain again, and stays a q.
  s.charset.single_shift = Slot::g2;
  put(*t, "qq", true);
  EXPECT_EQ(active_cell(*t, 0, 0).codepoint(), 0xA3u);
  EXPECT_EQ(active_cell(*t, 1, 0).codepoint(), 0x2500u);
  EXPECT_EQ(active_cell(*t, 2, 0).codepoint(), 0x2500u);
  EXPECT_EQ(active_cell(*t, 3, 0).codepoint(), U'q');
  EXPECT_EQ(*t->last_printed, U'q');
}

TEST(Print, InsertModeShiftsTheRow) {
  auto t = print_terminal(8, 2, false);
  put(*t, "abcdef");
  t->mode_state.set(Mode::insert, true);
  // The X pushes d, e and f one column right. Seven of the eight columns are then in use, so no
  // text falls off the end.
  t->screen().cursor_absolute(3, 0);
  put(*t, "X");
  EXPECT_EQ(active_row(*t, 0), "abcXdef");
}

TEST(Print, StatusLinePrintsNothing) {
  auto t = print_terminal(8, 2, false);
  // While the status line is active, printed text is dropped altogether: no cell changes and the
  // cursor does not advance.
  t->status_line_active = 1;
  put(*t, "abc");
  put(*t, "abc", true);
  EXPECT_EQ(active_row(*t, 0), "");
  EXPECT_EQ(t->screen().cursor.x, 0);
}

TEST(Print, SoftWrapKeepsThePrompt) {
  auto t = print_terminal(4, 4, false);
  ASSERT_TRUE(t->semantic_prompt({Terminal::SemanticPromptCommand::Kind::prompt_start, ""}).has_value());
  // The row is full after d, so e and f go to row 1. That row gets its continuation mark from the
  // wrap itself, with no second prompt command, and its cells are still tagged as prompt.
  put(*t, "abcdef");
  EXPECT_EQ(t->screen().cursor.content_kind, terminal::page::SemanticContent::prompt);
  EXPECT_EQ(active_row_record(*t, 1).semantic_prompt(), terminal::page::SemanticPrompt::prompt_continuation);
  EXPECT_EQ(active_cell(*t, 1, 1).semantic_content(), terminal::page::SemanticContent::prompt);
}

// Slices against single code points -----------------------------------------------------------

// Everything observable of a screen: cells, row flags, graphemes, style ids with their
// values and reference counts, and the cursor.
std::string print_state(const Terminal& t) {
  const Screen& s = t.screen();
  std::ostringstream out;
  auto rows = s.pages.row_iterator(terminal::Direction::right_down);
  while (std::optional<Pin> r = rows.next()) {
    const Page& p = r->page();
    // Only the flag bits of the row are compared; a difference in its other bits does not count.
    // The hex setting sticks to the stream, so the cursor and row counts below come out in hex
    // too.
    out << std::hex << (r->row().raw & Row::flags_mask) << ':';
    for (const Cell& c : p.row_cells(r->row())) {
      // The raw cell is compared whole, so both terminals must also hand out the same style ids,
      // not just equal-looking styles.
      out << c.raw << ' ';
      for (uint32_t g : p.lookup_grapheme(c)) out << '+' << g;
      if (c.style_id()) {
        // The hash catches one id standing for different styles, and the count catches a reference
        // taken or released a different number of times by the slice path.
        out << '[' << p.styles.get(p.memory, c.style_id()).hash() << '/' << p.styles.ref_count(p.memory, c.style_id())
            << ']';
      }
      // Links are compared by id and reference count; the address itself is not part of the text.
      if (std::optional<uint16_t> link = p.lookup_hyperlink(c)) {
        out << '<' << *link << '/' << p.hyperlink_set.ref_count(p.memory, *link) << '>';
      }
    }
    out << '\n';
  }
  const auto& c = s.cursor;
  // A terminal that has printed nothing shows a last character of 0.
  out << "cursor " << c.x << ',' << c.y << ' ' << c.pending_wrap << ' ' << c.style_id << " last "
      << t.last_printed.value_or(0) << " rows " << s.pages.total_rows;
  return out.str();
}

// Feeds the same code points to two terminals, one as a slice and one by one, with the
// same style changes between chunks.
void print_both(Terminal& a, Terminal& b, const std::vector<uint32_t>& cps) {
  // The first terminal takes the slice and the second the single code points, so both must be in
  // the same state beforehand. A failed assertion leaves only this helper, and the caller carries
  // on to its own comparison.
  ASSERT_TRUE(a.print_slice(cps).has_value());
  for (uint32_t cp : cps) ASSERT_TRUE(b.print(cp).has_value());
}

TEST(PrintSlice, TenThousandAsciiCharacters) {
  auto a = print_terminal(80, 24, false), b = print_terminal(80, 24, false);
  std::vector<uint32_t> text;
  // 7 and 95 share no factor, so the text runs through all 95 printable ASCII characters before
  // repeating. The 10000 characters make exactly 125 rows of 80, far more than the 24 visible, so
  // scrolling is covered and the text stops just as a row is full.
  for (int i = 0; i < 10000; ++i) text.push_back(static_cast<uint32_t>(' ' + (i * 7) % 95));
  print_both(*a, *b, text);
  EXPECT_EQ(print_state(*a), print_state(*b));
  EXPECT_SCREEN_OK(a->screen());
}

// Joining code points are appended to a cluster in one step: runs that fill a chunk, cross
// chunks, reach the limit of 64 and go past it, on a narrow and on a wide base, in one slice
// and split over two, with the cluster pending a wrap at the end of the row.
TEST(PrintSlice, JoiningRunsMatchPrintingOneByOne) {
  for (uint32_t base : {uint32_t{'e'}, uint32_t{0x1F468}}) {
    for (size_t joiners : {1u, 3u, 4u, 5u, 8u, 63u, 64u, 65u, 90u}) {
      for (size_t split : {size_t{0}, size_t{2}, size_t{4}}) {
        // From column 4 of 6 a wide base fills columns 4 and 5, so its joiners arrive while the
        // wrap is pending and the x goes to the next row. A narrow base leaves column 5 for the x.
        for (uint16_t col : {uint16_t{0}, uint16_t{4}}) {
          SCOPED_TRACE(testing::Message() << std::hex << base << std::dec << " joiners " << joiners << " split " << split
                                          << " col " << col);
          auto a = print_terminal(6, 3, true), b = print_terminal(6, 3, true);
          std::vector<uint32_t> cps = {base};
          // Two different marks take turns, so one that is dropped, doubled or out of order shows
          // up in the comparison.
          for (size_t i = 0; i < joiners; ++i) cps.push_back(i % 2 ? 0x0308 : 0x0301);
          cps.push_back('x');
          for (Terminal* t : {a.get(), b.get()}) t->screen().cursor_absolute(col, 0);
          // A split of 0 puts the base alone in the first slice. The cut is clamped to keep the
          // iterators in range: with one joiner there are 3 code points, so a split of 4 gives
          // min(3, 5) = 3 and the second slice is empty.
          const size_t cut = std::min(cps.size(), 1 + split);
          const std::vector<uint32_t> first(cps.begin(), cps.begin() + static_cast<ptrdiff_t>(cut));
          const std::vector<uint32_t> rest(cps.begin() + static_cast<ptrdiff_t>(cut), cps.end());
          print_both(*a, *b, first);
          print_both(*a, *b, rest);
          EXPECT_EQ(print_state(*a), print_state(*b));
          EXPECT_SCREEN_OK(a->screen());
        }
      }
    }
  }
}

// Styles, hyperlinks (from time to time), margins and charsets change between chunks.
TEST(PrintSlice, RandomTextMatchesPrintingOneByOne) {
  // Letters, Latin-1, CJK, emoji, combining marks, joiners, selectors, regional indicators.
  const uint32_t pool[] = {'a', 'b', ' ', '#', 'q', 0xE9, 0xFF, 0x4E00, 0xAC00, 0x1100, 0x1161, 0x1F600, 0x1F44D,
                           0x1F3FB, 0x2764, 0xFE0F, 0xFE0E, 0x200D, 0x0301, 0x1F1E6, 0x1F1E9, 0x0915, 0x094D,
                           0x0937, 0x10EEEE, 0x0600, 0x2E3A, 0x3042};
  // The fixed seed makes a failing round repeatable. Every draw is made once, outside the loops
  // over the two terminals; a draw inside such a loop would give them different input.
  std::mt19937 rng(1234);
  for (int round = 0; round < 60; ++round) {
    bool graphemes = round % 2 == 0;
    // Widths run from 3 to 14, narrow enough for wide characters and clusters to meet the edge
    // often.
    uint16_t cols = static_cast<uint16_t>(3 + rng() % 12);
    auto a = print_terminal(cols, 5, graphemes), b = print_terminal(cols, 5, graphemes);
    SCOPED_TRACE(testing::Message() << "round " << round << " cols " << cols);
    // Rounds 1, 6, 11 and so on are alternately odd and even, so margins are tried with clustering
    // off and on.
    if (round % 5 == 1) {
      for (Terminal* t : {a.get(), b.get()}) {
        t->mode_state.set(Mode::left_right_margin, true);
        t->set_left_and_right_margin(2, static_cast<uint16_t>(cols - 1));
      }
    }
    if (round % 7 == 3) {
      for (Terminal* t : {a.get(), b.get()}) t->screen().charset.slots[0] = terminal::charsets::Charset::dec_special;
    }
    for (int chunk = 0; chunk < 12; ++chunk) {
      // Change the style between chunks, the same way on both.
      style::Style st;
      // At most five backgrounds with or without bold, so the same styles keep coming back and
      // their reference counts rise and fall instead of each style being new.
      if (rng() % 3 == 0) st.bg_color = style::Color::palette(static_cast<uint8_t>(rng() % 4));
      if (rng() % 2 == 0) st.flags = style::flag::bold;
      // 0 opens a link, 1 closes it, and 2 or 3 leave things as they are, so a link can span
      // several chunks. With only three addresses, links recur as well.
      const unsigned linking = rng() % 4;
      const std::string uri = "https://example.com/" + std::to_string(rng() % 3);
      for (Terminal* t : {a.get(), b.get()}) {
        t->screen().cursor.style = st;
        ASSERT_TRUE(t->screen().manual_style_update().has_value());
        if (linking == 0) {
          ASSERT_TRUE(t->screen().start_hyperlink(uri, std::nullopt).has_value());
        }
        if (linking == 1) t->screen().end_hyperlink();
      }
      std::vector<uint32_t> cps;
      // The length may be 0, so empty slices are covered too.
      size_t len = rng() % 30;
      for (size_t i = 0; i < len; ++i) {
        cps.push_back(rng() % 3 == 0 ? pool[rng() % std::size(pool)] : static_cast<uint32_t>('a' + rng() % 26));
      }
      print_both(*a, *b, cps);
      // After chunks 3 and 7 the next text starts at a random column of row 1, where it can
      // overwrite half of a wide character or part of a cluster. After chunk 11 only the cursor
      // moves.
      if (chunk % 4 == 3) {
        auto x = static_cast<uint16_t>(rng() % cols);
        for (Terminal* t : {a.get(), b.get()}) t->screen().cursor_absolute(x, 1);
      }
    }
    // Compared once after all twelve chunks, so a failure names the round but not the chunk where
    // the two first parted.
    EXPECT_EQ(print_state(*a), print_state(*b));
    EXPECT_SCREEN_OK(a->screen());
    EXPECT_SCREEN_OK(b->screen());
  }
}

}  // namespace
