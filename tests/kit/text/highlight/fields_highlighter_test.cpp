// The demo code editor's highlighter: what one line holds, the fold ranges of brace pairs, and
// edits read incrementally giving what a fresh read of the same text gives.
#include "tools/zoda_demo/fields_highlighter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/base/input/base/mode.h"
#include "kit/base/input/base/rope.h"

namespace {

using dedo_rive::input::FoldRange;
using dedo_rive::input::Rope;
using zoda_demo::fields::DemoHighlighter;
using zoda_demo::fields::kComment;
using zoda_demo::fields::kKeyword;
using zoda_demo::fields::kString;
using zoda_demo::fields::LineScan;
using zoda_demo::fields::Token;

struct LineCase {
  const char* line;
  bool in_comment;
  std::vector<Token> tokens;
  LineScan scan;
};

TEST(FieldsHighlighterTest, ScansOneLine) {
  const LineCase cases[] = {
      {"int x = 0;", false, {{0, 3, kKeyword}}, {}},
      // Keywords only as whole words; digits and identifiers around them do not count.
      {"intx if_ 0if x_if returned", false, {}, {}},
      {"if(x)return;", false, {{0, 2, kKeyword}, {5, 11, kKeyword}}, {}},
      {R"(s = "a\"b{" + 'x';)", false, {{4, 11, kString}, {14, 17, kString}}, {}},
      {R"(s = "open {)", false, {{4, 11, kString}}, {}},
      {"x; // if { }", false, {{3, 12, kComment}}, {}},
      {"a /* { */ b {", false, {{2, 9, kComment}}, {false, false, 0, 1}},
      {"x /* if", false, {{2, 7, kComment}}, {false, true, 0, 0}},
      {"still } */ int", true, {{0, 10, kComment}, {11, 14, kKeyword}}, {true, false, 0, 0}},
      {"no end {", true, {{0, 8, kComment}}, {true, true, 0, 0}},
      // Braces matched on the line cancel; unmatched closes come before unmatched opens.
      {"} else {", false, {{2, 6, kKeyword}}, {false, false, 1, 1}},
      {"{ } }", false, {}, {false, false, 1, 0}},
      {"}}{{{}", false, {}, {false, false, 2, 2}},
      {"", false, {}, {}},
  };
  for (const LineCase& c : cases) {
    std::vector<Token> tokens;
    EXPECT_EQ(zoda_demo::fields::scan_line(c.line, c.in_comment, &tokens), c.scan) << c.line;
    EXPECT_EQ(tokens, c.tokens) << c.line;
  }
}

std::vector<FoldRange> folds_of(const std::string& text) {
  DemoHighlighter h;
  h.read(std::nullopt, Rope(text));
  return h.fold_ranges();
}

TEST(FieldsHighlighterTest, BracePairsAcrossLinesAreFoldRanges) {
  const std::string code =
      "namespace a {\n"        // 0
      "int f() {\n"            // 1
      "  if (x) { y(); }\n"    // 2: closed on its line
      "  if (y) {\n"           // 3
      "    z(\"}\");\n"        // 4: a brace in a string
      "  } else {\n"           // 5
      "    // }\n"             // 6: a brace in a comment
      "  }\n"                  // 7
      "}\n"                    // 8
      "}\n";                   // 9
  EXPECT_EQ(folds_of(code), (std::vector<FoldRange>{{0, 9}, {1, 8}, {3, 5}, {5, 7}}));
  // Two braces opened on one line: the outer one's block is the line's fold.
  EXPECT_EQ(folds_of("f({\n{\n}\n}, {\nx\n});\n"), (std::vector<FoldRange>{{0, 3}, {1, 2}, {3, 5}}));
  // Unbalanced braces fold what they can and never fail.
  EXPECT_EQ(folds_of("}\n{\n{\n}\n"), (std::vector<FoldRange>{{2, 3}}));
  EXPECT_EQ(folds_of(""), (std::vector<FoldRange>{}));
}

// Applies `inserted` over [start, end) to both the text and the highlighter, as the text state does.
void edit(DemoHighlighter& h, Rope& text, size_t start, size_t end, const std::string& inserted) {
  const Rope before = text;
  text.splice({start, end}, inserted);
  h.read(dedo_rive::input::replacement_input_edit(before, text, {start, end}, inserted.size()), text);
}

// What a highlighter shows of the whole text.
struct Seen {
  std::vector<zoda::style::Highlight> styles;
  std::vector<FoldRange> folds;
  friend bool operator==(const Seen&, const Seen&) = default;
};
Seen seen(DemoHighlighter& h, const Rope& text) {
  return {h.styles({0, text.len()}, *zoda_demo::fields::demo_highlight_styles()), h.fold_ranges()};
}

TEST(FieldsHighlighterTest, EditsReadIncrementallyMatchAFreshRead) {
  std::string code;
  for (int i = 0; i < 200; ++i) code += "void f" + std::to_string(i) + "() {\n  return \"s\"; // c\n}\n";
  Rope text(code);
  DemoHighlighter h;
  h.read(std::nullopt, text);
  const size_t full = h.lines_read();

  struct Step {
    const char* what;
    size_t start, end;
    std::string inserted;
    size_t most_lines_read;
  };
  const size_t mid = text.line_to_offset(300);
  const Step steps[] = {
      {"a character typed", mid + 2, mid + 2, "x", 1},
      {"a line broken", mid + 3, mid + 3, "\n", 2},
      {"a block opened", mid, mid, "int g() {\n", 2},
      {"lines removed", text.line_to_offset(10), text.line_to_offset(40), "", 1},
      // A comment opened runs to the end: every later line starts in it.
      {"a comment opened", text.line_to_offset(100), text.line_to_offset(100), "/*", 0},
      {"the comment closed again", text.line_to_offset(400), text.line_to_offset(400), "*/", 0},
      {"the opener removed", text.line_to_offset(100), text.line_to_offset(100) + 2, "", 0},
  };
  for (const Step& s : steps) {
    const size_t before = h.lines_read();
    edit(h, text, s.start, s.end, s.inserted);
    DemoHighlighter fresh;
    fresh.read(std::nullopt, text);
    EXPECT_EQ(seen(h, text), seen(fresh, text)) << s.what;
    if (s.most_lines_read) EXPECT_LE(h.lines_read() - before, s.most_lines_read) << s.what;
    EXPECT_LT(h.lines_read() - before, full) << s.what;
  }
  // An edit that does not fit what was read (another text) reads everything again.
  const Rope other("int x;\n");
  h.read(dedo_rive::input::InputEdit{}, other);
  EXPECT_EQ(h.styles({0, other.len()}, *zoda_demo::fields::demo_highlight_styles()).size(), 1u);
}

TEST(FieldsHighlighterTest, FoldRangesForAnEditStartOnTheEditedLines) {
  const Rope text(
      "a {\n"      // 0
      "  b {\n"    // 1
      "  }\n"      // 2
      "  c {\n"    // 3
      "    d {\n"  // 4
      "    }\n"    // 5
      "  }\n"      // 6
      "}\n");      // 7
  DemoHighlighter h;
  h.read(std::nullopt, text);
  // Lines 2 to 4: the close on line 2 belongs to an earlier line's fold.
  EXPECT_EQ(h.fold_ranges_for_edit(text.line_to_offset(2), text.line_to_offset(4) + 2, text),
            (std::vector<FoldRange>{{3, 6}, {4, 5}}));
  EXPECT_EQ(h.fold_ranges_for_edit(text.len(), text.len(), text), (std::vector<FoldRange>{}));
}

TEST(FieldsHighlighterTest, StylesStayInsideTheAskedRange) {
  const Rope text("int a; /* x\ny */ return \"q\";\nfloat b;\n");
  DemoHighlighter h;
  h.read(std::nullopt, text);
  const auto& styles = *zoda_demo::fields::demo_highlight_styles();
  const auto keyword = styles.style(kKeyword), string = styles.style(kString), comment = styles.style(kComment);
  ASSERT_TRUE(keyword && string && comment);
  EXPECT_NE(keyword, string);
  EXPECT_NE(string, comment);
  // The second line alone, its line feed included: it starts inside the comment.
  const size_t l1 = text.line_to_offset(1), l2 = text.line_to_offset(2);
  EXPECT_EQ(h.styles({l1, l2}, styles),
            (std::vector<zoda::style::Highlight>{
                {{l1, l1 + 4}, *comment}, {{l1 + 5, l1 + 11}, *keyword}, {{l1 + 12, l1 + 15}, *string}}));
  // Cut in the middle of tokens.
  EXPECT_EQ(h.styles({1, 9}, styles),
            (std::vector<zoda::style::Highlight>{{{1, 3}, *keyword}, {{7, 9}, *comment}}));
  EXPECT_TRUE(h.styles({5, 5}, styles).empty());
  EXPECT_TRUE(h.styles({text.len(), text.len() + 10}, styles).empty());
}

TEST(FieldsHighlighterTest, TheFactoryKnowsOneLanguage) {
  const auto factory = zoda_demo::fields::demo_highlighter_factory();
  const auto made = (*factory)(zoda_demo::fields::kLanguage);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->language(), zoda::SharedString(zoda_demo::fields::kLanguage));
  EXPECT_EQ((*factory)("python"), nullptr);
}

}  // namespace
