// The code editor's highlighter: languages it is made for, the runs and defaults `styles` answers,
// the fold ranges of braces, lines it leaves plain, and edits through the text state's own calls
// giving what a fresh highlighter of the same text gives.
#include "kit/shell/syntax/syntax_highlighter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kit/base/input/base/mode.h"
#include "kit/base/input/base/state.h"
#include "kit/shell/syntax/syntax_styles.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace {

using dedo_rive::input::FoldRange;
using dedo_rive::input::Rope;
using rizi_vivuz::syntax::SyntaxHighlighter;
using rizi_vivuz::syntax::SyntaxStyles;
using HRun = SyntaxHighlighter::Run;

std::unique_ptr<SyntaxHighlighter> read(std::string_view language, std::string_view text, bool folding = true) {
  std::unique_ptr<SyntaxHighlighter> h = SyntaxHighlighter::make(language);
  if (h) h->apply(std::nullopt, Rope(text), folding);
  return h;
}

TEST(SyntaxHighlighter, IsMadeForShippedLanguagesByNameAliasOrExtension) {
  for (std::string_view known : {"javascript", "js", "typescript", "tsx", "python", "py", "rust", "rs", "go", "c",
                                 "cpp", "c++", "shellscript", "bash", "markdown", "md", "json", "css", "html",
                                 "main.rs", ".py", "H", "Makefile.sh"}) {
    std::unique_ptr<SyntaxHighlighter> h = SyntaxHighlighter::make(known);
    ASSERT_TRUE(h) << known;
    EXPECT_EQ(h->language().view(), known);
  }
  for (std::string_view unknown : {"klingon", "", "yaml", "toml", ".", "file.unknown", "JavaScript"})
    EXPECT_FALSE(SyntaxHighlighter::make(unknown)) << unknown;
}

TEST(SyntaxHighlighter, AnEmptyTextHasNoRunsAndNoFolds) {
  auto h = read("javascript", "");
  EXPECT_TRUE(h->runs().empty());
  EXPECT_TRUE(h->fold_ranges().empty());
  EXPECT_TRUE(h->styles({0, 0}, SyntaxStyles()).empty());
  // A range past the text is covered by the default style.
  EXPECT_EQ(h->styles({0, 4}, SyntaxStyles()), (std::vector<zoda::style::Highlight>{{{0, 4}, {}}}));
}

TEST(SyntaxHighlighter, BracesAcrossLinesFold) {
  struct Case {
    const char* text;
    std::vector<FoldRange> folds;
  };
  const Case cases[] = {
      {"a { b }", {}},
      {"{\n\n\n}", {{0, 3}}},
      // Nested pairs: one range each, in the order they close.
      {"{\n  {\n  }\n}", {{1, 2}, {0, 3}}},
      {"{\n}{\n}", {{0, 1}, {1, 2}}},
      // A brace in a string, also after an escaped quote, and after a line comment is no brace.
      {"s = \"{\";\n{\n}", {{1, 2}}},
      {"s = \"a\\\"{\"; {\n}", {{0, 1}}},
      {"x { // }\n}", {{0, 1}}},
      {"x // {\n}", {}},
      // "/" before anything but another "/" starts nothing.
      {"a / {\n}", {{0, 1}}},
      // Unbalanced braces fold what pairs up.
      {"}\n{\n{\n}\n", {{2, 3}}},
      {"{\n{\n", {}},
      // A string does not run on past its line.
      {"\"{\n{\n}", {{1, 2}}},
  };
  for (const Case& c : cases) {
    auto h = read("c", c.text);
    EXPECT_EQ(h->fold_ranges(), c.folds) << c.text;
    // The two accessors answer the same list.
    EXPECT_EQ(h->fold_ranges_for_edit(0, 1, Rope(c.text)), c.folds) << c.text;
  }
  // Without folds wanted the list is empty.
  EXPECT_TRUE(read("c", "{\n}", false)->fold_ranges().empty());
}

TEST(SyntaxHighlighter, StylesCoverTheRangeAndClipRuns) {
  const std::string text = "x = 1; // note\n    \n";
  auto h = read("javascript", text);
  const SyntaxStyles palette;
  const auto comment = palette.style("comment");
  const auto number = palette.style("number");
  ASSERT_TRUE(comment && number);
  // A range without runs: one entry with the default style.
  EXPECT_EQ(h->styles({15, 19}, palette), (std::vector<zoda::style::Highlight>{{{15, 19}, {}}}));
  // A range cutting into a run gets the run clipped.
  EXPECT_EQ(h->styles({10, 12}, palette), (std::vector<zoda::style::Highlight>{{{10, 12}, *comment}}));
  // The whole text: ascending, adjacent, from the start to the end.
  const std::vector<zoda::style::Highlight> all = h->styles({0, text.size()}, palette);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front().first.start, 0u);
  EXPECT_EQ(all.back().first.end, text.size());
  for (size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i - 1].first.end, all[i].first.start);
  bool saw_number = false;
  for (const auto& [range, style] : all) saw_number = saw_number || (range == zoda::style::Range{4, 5} && style == *number);
  EXPECT_TRUE(saw_number);
}

TEST(SyntaxHighlighter, ALineOverTheLimitIsPlainAndHandsOnItsState) {
  // The long line would open a block comment; left plain, the next line is read as code.
  const std::string text = "/*" + std::string(20'001, 'x') + "\nvar y = 2;\n";
  auto h = read("javascript", text);
  const std::vector<HRun> runs = h->runs();
  ASSERT_FALSE(runs.empty());
  EXPECT_GT(runs.front().start, 20'000u);
  const size_t var = text.find("var");
  EXPECT_EQ(runs.front(), (HRun{var, var + 3, "keyword"}));
}

// ---- edits through the text state

std::string repository_file(const std::string& path, size_t max_lines) {
  std::ifstream in(std::string(SYNTAX_TEST_ROOT) + "/" + path, std::ios::binary);
  std::string line, out;
  for (size_t n = 0; n < max_lines && std::getline(in, line); ++n) out += line + "\n";
  return out;
}

struct EditorRoot : zoda_test::DrawsNothing<EditorRoot> {};
using Editor = dedo_rive::input::InputBaseState<dedo_rive::input::EditorMode>;

// A code editor in a headless window with the syntax highlighter, edited as typing edits it.
struct EditorFixture {
  zoda_test::TestApp t;
  zoda::WindowHandle<EditorRoot> window = t.open_window<EditorRoot>(
      [](zoda::Window&, zoda::App& app) { return app.new_entity<EditorRoot>([](zoda::Context<EditorRoot>&) { return EditorRoot{}; }); });
  std::optional<zoda::Entity<Editor>> editor;

  EditorFixture(std::string_view language, const std::string& text) {
    EXPECT_TRUE(t.in_window(window, [&](zoda::Window& w, zoda::App& app) {
      editor = app.new_entity<Editor>([&](Editor::Context& cx) {
        Editor s = Editor(w, cx).language(zoda::SharedString(language));
        s.layout_mode.set_highlighter_factory(rizi_vivuz::syntax::highlighter_factory());
        return s;
      });
      editor->update(app, [&](Editor& s, Editor::Context& cx) { s.set_value(text, w, cx); });
    }));
  }
  size_t length() {
    return t.read([&](const zoda::App& app) { return editor->read(app).text.len(); });
  }
  void edit(std::vector<dedo_rive::input::TextEdit> edits) {
    EXPECT_TRUE(t.in_window(window, [&](zoda::Window& w, zoda::App& app) {
      editor->update(app, [&](Editor& s, Editor::Context& cx) { s.replace_text_in_ranges(edits, w, cx); });
    }));
  }
  // The editor's own highlighter and text, read together.
  template <class F>
  void with_highlighter(F&& f) {
    t.update([&](zoda::App& app) {
      editor->update(app, [&](Editor& s, Editor::Context&) {
        dedo_rive::input::CodeEditorLayout* layout = s.layout_mode.editor_mut();
        ASSERT_TRUE(layout);
        dedo_rive::input::HighlighterCell::Borrow slot = layout->highlighter->borrow_mut();
        auto* h = dynamic_cast<SyntaxHighlighter*>(slot->get());
        ASSERT_TRUE(h);
        f(*h, s.text);
      });
    });
  }
};

TEST(SyntaxHighlighter, EditsMatchAFreshHighlighterOfTheSameText) {
  struct File {
    const char* language;
    const char* path;
  };
  const File files[] = {
      {"javascript", "kit/shell/prelude/view.js"},  {"python", "tools/gen_styled.py"},
      {"c", "terminal/c/formatter.cpp"},            {"cpp", "zoda/base/error.h"},
      {"shellscript", "scripts/setup"},             {"markdown", "README.md"},
  };
  // Fragments that open and close what grammars nest: comments, strings, blocks, heredocs.
  const char* pieces[] = {"/*", "*/", "\"", "'", "`", "{", "}", "\n", "#", "//", "x", " ", "(", ")", "<<EOF\n",
                          "EOF\n", "```js\n", "\"\"\"", "\\", "é"};
  for (const File& file : files) {
    const std::string text = repository_file(file.path, 120);
    ASSERT_FALSE(text.empty()) << file.path;
    EditorFixture f(file.language, text);
    std::mt19937 random(1234);
    for (int step = 0; step < 40; ++step) {
      const size_t length = f.length();
      // One caret or several: a batch of replacements through the same calls typing makes.
      const size_t carets = random() % 4 == 0 ? 2 + random() % 2 : 1;
      std::vector<dedo_rive::input::TextEdit> edits;
      for (size_t c = 0; c < carets; ++c) {
        const size_t at = length ? random() % length : 0;
        const size_t removed = random() % 3 == 0 ? random() % 6 : 0;
        std::string inserted;
        for (size_t k = random() % 3; k-- > 0;) inserted += pieces[random() % std::size(pieces)];
        edits.push_back({{at, std::min(at + removed, length)}, inserted});
      }
      f.edit(edits);
      f.with_highlighter([&](SyntaxHighlighter& h, const Rope& t) {
        auto fresh = SyntaxHighlighter::make(file.language);
        fresh->apply(std::nullopt, t, true);
        // A window of lines first, as drawing asks, then everything.
        const size_t from = t.len() ? random() % t.len() : 0;
        const zoda::style::Range window{from, std::min(t.len(), from + 400)};
        EXPECT_EQ(h.styles(window, SyntaxStyles()), fresh->styles(window, SyntaxStyles())) << file.path << " step " << step;
        if (step % 4 == 3 || step == 39) EXPECT_EQ(h.runs(), fresh->runs()) << file.path << " step " << step;
        EXPECT_EQ(h.fold_ranges(), fresh->fold_ranges()) << file.path << " step " << step;
      });
      if (HasFailure()) return;
    }
  }
}

TEST(SyntaxHighlighter, OpeningACommentRereadsOnlyWhatIsAsked) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "var x" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  auto h = read("javascript", text);
  (void)h->styles({0, 600}, SyntaxStyles());
  const size_t before = h->lines_tokenized();
  // "/*" on the first line turns every later line into a comment; only the lines drawn are read.
  const Rope after(std::string("/*") + text);
  dedo_rive::input::InputEdit e;
  e.new_end_byte = 2;
  e.new_end_point = {0, 2};
  h->apply(e, after, true);
  const auto drawn = h->styles({0, 600}, SyntaxStyles());
  EXPECT_LT(h->lines_tokenized() - before, 60u);
  EXPECT_EQ(drawn, read("javascript", after.to_string())->styles({0, 600}, SyntaxStyles()));
}

}  // namespace
