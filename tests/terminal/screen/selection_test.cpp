// Word, line and output selection around a pin.
#include "terminal/screen/selection.h"
#include "tests/terminal/page_fixture.h"

namespace terminal_test {
namespace {

using terminal::Selection;
using terminal::page::SemanticContent;
using terminal::page::SemanticPrompt;
using terminal::page::Wide;
using terminal::point::Point;
namespace codepoints = terminal::selection_codepoints;

// A bare page list of 20 columns and 10 rows, with no terminal on top, so the tests set wide
// cells, wrap flags and prompt marks by hand where they need them.
struct SelScreen {
  PageList list = std::move(*PageList::init(20, 10));

  Pin at(uint16_t x, uint32_t y) const { return *list.pin(Point::active(x, y)); }
  // Writes the text first and then walks the same cells again to tag them with their kind. It
  // counts code points, not bytes, and takes one cell for each, so wide characters are not written
  // through it.
  void write(uint16_t x, uint32_t y, std::string_view text, SemanticContent kind = SemanticContent::output) {
    write_text(at(x, y), text);
    Pin p = at(x, y);
    for (size_t i = 0; i < utf32(text).size(); ++i) {
      // Past the last column the walk goes on at column 0 of the next row, as the text did: 13
      // characters from column 14 tag six cells on one row and seven on the next.
      if (p.x >= p.page().size.cols) p = Pin{p.down(1)->node, p.down(1)->y, 0};
      p.cell().set_semantic_content(kind);
      ++p.x;
    }
  }
  // Selection as ((x, y), (x, y)) in the active area.
  std::pair<std::pair<int, int>, std::pair<int, int>> where(const Selection& s) const {
    auto a = list.point_from_pin(terminal::point::Tag::active, s.start);
    auto b = list.point_from_pin(terminal::point::Tag::active, s.end);
    return {{a->x, static_cast<int>(a->y)}, {b->x, static_cast<int>(b->y)}};
  }
};

using SelWhere = std::pair<std::pair<int, int>, std::pair<int, int>>;

TEST(SelectWord, WordsSpacesAndEmptyCells) {
  SelScreen s;
  s.write(0, 0, "foo-bar baz");
  struct Case {
    uint16_t x;
    std::optional<SelWhere> want;
  } cases[] = {
      {1, SelWhere{{0, 0}, {6, 0}}},   // the hyphen is not a boundary
      {7, SelWhere{{7, 0}, {7, 0}}},   // a space selects only itself
      {9, SelWhere{{8, 0}, {10, 0}}},  // baz
      {15, std::nullopt},              // an empty cell selects nothing
  };
  for (const Case& c : cases) {
    auto sel = terminal::select_word(s.at(c.x, 0), codepoints::default_word_boundaries);
    ASSERT_EQ(sel.has_value(), c.want.has_value()) << c.x;
    if (sel) {
      EXPECT_EQ(s.where(*sel), *c.want) << c.x;
    }
  }
  // Without boundaries every code point belongs to the word.
  auto all = terminal::select_word(s.at(1, 0), {});
  // Even with no boundaries the word ends at column 10, because the empty cells after the text
  // still stop it.
  EXPECT_EQ(s.where(*all), (SelWhere{{0, 0}, {10, 0}}));
}

TEST(SelectWord, SoftWrapsJoinWordsHardEdgesEndThem) {
  SelScreen s;
  s.write(14, 0, "wrapping more");  // "wrappi" on row 0, "ng more" on row 1
  auto sel = terminal::select_word(s.at(1, 1), codepoints::default_word_boundaries);
  EXPECT_EQ(s.where(*sel), (SelWhere{{14, 0}, {1, 1}}));
  sel = terminal::select_word(s.at(15, 0), codepoints::default_word_boundaries);
  EXPECT_EQ(s.where(*sel), (SelWhere{{14, 0}, {1, 1}}));

  // The text stays the same and only the wrap flag goes, which turns the row's end into a hard
  // edge: the one word becomes (14, 0) to (19, 0) and (0, 1) to (1, 1).
  s.at(0, 0).row().set_wrap(false);
  sel = terminal::select_word(s.at(15, 0), codepoints::default_word_boundaries);
  EXPECT_EQ(s.where(*sel), (SelWhere{{14, 0}, {19, 0}}));
  sel = terminal::select_word(s.at(0, 1), codepoints::default_word_boundaries);
  EXPECT_EQ(s.where(*sel), (SelWhere{{0, 1}, {1, 1}}));
}

TEST(SelectWord, WideCharactersAndTheirSpacers) {
  SelScreen s;
  s.write(0, 0, "ab");
  s.at(2, 0).cell() = Cell::init(U'中');
  s.at(2, 0).cell().set_wide(Wide::wide);
  s.at(3, 0).cell().set_wide(Wide::spacer_tail);
  s.write(4, 0, "cd ");
  // The pin is on the spacer tail, which counts as part of the wide character to its left. The
  // word therefore runs through it in both directions, from a at column 0 to d at column 5, where
  // the space ends it.
  auto sel = terminal::select_word(s.at(3, 0), codepoints::default_word_boundaries);
  EXPECT_EQ(s.where(*sel), (SelWhere{{0, 0}, {5, 0}}));
  EXPECT_EQ(terminal::select_word_codepoint(s.at(3, 0)), U'中');

  // A spacer head at the row's end stands for the wide character on the next row.
  s.at(19, 1).cell().set_wide(Wide::spacer_head);
  s.at(19, 1).row().set_wrap(true);
  s.at(0, 2).cell() = Cell::init(U'字');
  s.at(0, 2).cell().set_wide(Wide::wide);
  s.at(1, 2).cell().set_wide(Wide::spacer_tail);
  EXPECT_EQ(terminal::select_word_codepoint(s.at(19, 1)), U'字');
  sel = terminal::select_word(s.at(19, 1), codepoints::default_word_boundaries);
  // The selection starts on the spacer head itself and ends on the spacer tail below, so both
  // rows' parts of the character are covered.
  EXPECT_EQ(s.where(*sel), (SelWhere{{19, 1}, {1, 2}}));
  // Without a wide character below, the spacer head is empty.
  s.at(19, 3).cell().set_wide(Wide::spacer_head);
  EXPECT_FALSE(terminal::select_word_codepoint(s.at(19, 3)).has_value());
}

TEST(SelectWord, BetweenTwoPinsFindsTheFirstWord) {
  SelScreen s;
  s.write(6, 0, "word");
  auto sel = terminal::select_word_between(s.at(2, 0), s.at(12, 0), codepoints::default_word_boundaries);
  EXPECT_EQ(s.where(*sel), (SelWhere{{6, 0}, {9, 0}}));
  // The search runs from the first pin towards the second, so with the pins swapped it goes
  // backwards and meets the same word.
  sel = terminal::select_word_between(s.at(15, 0), s.at(1, 0), codepoints::default_word_boundaries);
  EXPECT_EQ(s.where(*sel), (SelWhere{{6, 0}, {9, 0}}));
  // The range ends at column 4, before the word at column 6, and the search does not look past its
  // second pin.
  EXPECT_FALSE(terminal::select_word_between(s.at(0, 0), s.at(4, 0), codepoints::default_word_boundaries).has_value());
}

TEST(SelectLine, CommandLineWithItsPrompt) {
  SelScreen s;
  s.write(0, 0, "$ ", SemanticContent::prompt);
  // The input covers columns 2 to 11, with two spaces at each end. Trimming leaves columns 4 to 9,
  // and ignoring content boundaries lets the line start at the prompt in column 0.
  s.write(2, 0, "  ls -la  ", SemanticContent::input);
  struct Case {
    const char* name;
    terminal::SelectLineOptions opts;
    std::optional<SelWhere> want;
  } cases[] = {
      {"input only, trimmed", {.pin = s.at(5, 0)}, SelWhere{{4, 0}, {9, 0}}},
      {"input only, untrimmed", {.pin = s.at(5, 0), .trim_codepoints = std::nullopt}, SelWhere{{2, 0}, {11, 0}}},
      {"whole row, trimmed", {.pin = s.at(5, 0), .content_boundary = false}, SelWhere{{0, 0}, {9, 0}}},
      {"whole row, untrimmed", {.pin = s.at(5, 0), .trim_codepoints = std::nullopt, .content_boundary = false},
       SelWhere{{0, 0}, {19, 0}}},
      {"the prompt", {.pin = s.at(0, 0)}, SelWhere{{0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    auto sel = terminal::select_line(c.opts);
    ASSERT_EQ(sel.has_value(), c.want.has_value()) << c.name;
    if (sel) {
      EXPECT_EQ(s.where(*sel), *c.want) << c.name;
    }
  }
}

TEST(SelectLine, FollowsSoftWrapsAndSelectsNothingOnBlankLines) {
  SelScreen s;
  s.write(0, 1, "a line long enough to wrap over");
  s.write(0, 4, "     ");
  auto sel = terminal::select_line({.pin = s.at(3, 2), .content_boundary = false});
  // The 31 characters fill the 20 columns of row 1 and go on to column 10 of row 2, so a pin on
  // the second row must still find the start on the first.
  EXPECT_EQ(s.where(*sel), (SelWhere{{0, 1}, {10, 2}}));
  sel = terminal::select_line({.pin = s.at(3, 1), .trim_codepoints = std::nullopt, .content_boundary = false});
  EXPECT_EQ(s.where(*sel), (SelWhere{{0, 1}, {19, 2}}));
  // Row 4 holds only spaces, which trimming removes entirely, and row 6 was never written; both
  // give no selection instead of an empty one.
  EXPECT_FALSE(terminal::select_line({.pin = s.at(2, 4), .content_boundary = false}).has_value());
  EXPECT_FALSE(terminal::select_line({.pin = s.at(2, 6)}).has_value());
}

TEST(SelectOutput, BetweenPromptsAndAboveTheFirst) {
  SelScreen s;
  s.write(0, 0, "old output");
  s.write(0, 1, "more");
  s.at(0, 2).row().set_semantic_prompt(SemanticPrompt::prompt);
  s.write(0, 2, "$ ", SemanticContent::prompt);
  s.write(2, 2, "make", SemanticContent::input);
  s.write(2, 3, "compiling");
  s.write(0, 5, "done.");
  s.at(0, 7).row().set_semantic_prompt(SemanticPrompt::prompt);
  s.write(0, 7, "$ ", SemanticContent::prompt);

  // The pin is on an empty row between two outputs. The result spans both and leaves out blank
  // cells at its ends: it starts at column 2 of row 3 and stops at the full stop on row 5, not on
  // the empty row 6.
  auto sel = terminal::select_output(s.list, s.at(1, 4));
  ASSERT_TRUE(sel.has_value());
  EXPECT_EQ(s.where(*sel), (SelWhere{{2, 3}, {4, 5}}));
  EXPECT_FALSE(terminal::select_output(s.list, s.at(0, 2)).has_value());  // on the prompt
  EXPECT_FALSE(terminal::select_output(s.list, s.at(3, 2)).has_value());  // on the input

  // No prompt comes before this pin, so the output reaches up to the top of the list and ends
  // before the prompt on row 2.
  sel = terminal::select_output(s.list, s.at(2, 1));
  ASSERT_TRUE(sel.has_value());
  EXPECT_EQ(s.where(*sel), (SelWhere{{0, 0}, {3, 1}}));

  // After the last prompt the output runs to the end of the list.
  s.write(0, 8, "tail");
  sel = terminal::select_output(s.list, s.at(1, 8));
  ASSERT_TRUE(sel.has_value());
  EXPECT_EQ(s.where(*sel), (SelWhere{{0, 8}, {3, 8}}));
}

}  // namespace
}  // namespace terminal_test
