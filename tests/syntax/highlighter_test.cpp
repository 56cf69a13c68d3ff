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

TEST(SyntaxHighlighter, ALineOverTheEditorsLimitIsPlainAndHandsOnItsState) {
  // A line as long as the limit is read; one a byte longer is plain, and the block comment it
  // would open does not reach the next line.
  constexpr size_t kLimit = dedo_rive::input::kMaxHighlightedLineBytes;
  for (const size_t length : {kLimit, kLimit + 1}) {
    const std::string text = "/*" + std::string(length - 2, 'x') + "\nvar y = 2;\n";
    const std::vector<HRun> runs = read("javascript", text)->runs();
    const size_t var = text.find("var");
    std::string_view name_of_var = "(none)";
    for (const HRun& r : runs)
      if (r.start <= var && var < r.end) name_of_var = r.name;
    EXPECT_EQ(name_of_var, length > kLimit ? "keyword" : "comment") << length;
  }
}

// ---- reading in pieces

std::string repository_file(const std::string& path, size_t max_lines) {
  std::ifstream in(std::string(SYNTAX_TEST_ROOT) + "/" + path, std::ios::binary);
  std::string line, out;
  for (size_t n = 0; n < max_lines && std::getline(in, line); ++n) out += line + "\n";
  return out;
}

// Texts that are slow to read, or that a piece of work must stop inside of.
struct SlowText {
  const char* name;
  const char* language;
  std::string text;
};

std::vector<SlowText> slow_texts() {
  std::string angles;  // long lines a C++ pattern looks far ahead on
  for (int line = 0; line < 3; ++line) {
    std::string l;
    while (l.size() < 2'000) l += "a<b\u2039b";
    angles += l + "\n";
  }
  std::string unterminated = "\"an unterminated string\n";
  for (int i = 0; i < 300; ++i) unterminated += "int x" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  std::string minified;
  while (minified.size() < 1'000'000) minified += "var a=1;function f(b){return b+\"x\"}";
  return {
      {"nested braces", "cpp", std::string(20'000, '{') + "\n" + [] {
         std::string lines;
         for (int i = 0; i < 5'000; ++i) lines += "{\n";
         return lines;
       }()},
      {"nested brackets", "javascript", [] {
         std::string lines;
         for (int i = 0; i < 5'000; ++i) lines += "[\n";
         return lines + "1]\n";
       }()},
      {"long angle-bracket lines", "cpp", angles},
      {"unterminated string", "cpp", unterminated},
      {"a minified line", "javascript", minified + "\nvar after = 1;\n"},
  };
}

// The repository's own sources, one of each of several languages.
struct SourceFile {
  const char* language;
  const char* path;
};
const SourceFile kSources[] = {
    {"javascript", "kit/shell/prelude/view.js"}, {"python", "tools/gen_styled.py"},
    {"c", "terminal/c/formatter.cpp"},           {"cpp", "zoda/base/error.h"},
    {"shellscript", "scripts/setup"},            {"markdown", "README.md"},
};

TEST(SyntaxHighlighter, ReadingInPiecesGivesWhatReadingAtOnceGives) {
  std::vector<SlowText> texts = slow_texts();
  for (const SourceFile& f : kSources) texts.push_back({f.path, f.language, repository_file(f.path, 400)});
  texts.push_back({"json", "json", repository_file("tests/zoda_layout/fixtures/json/absolute_min_max.json", 400)});
  for (const SlowText& t : texts) {
    ASSERT_FALSE(t.text.empty()) << t.name;
    const Rope text(t.text);
    const zoda::style::Range all{0, text.len()};
    const auto at_once = read(t.language, t.text)->styles(all, SyntaxStyles());
    for (const size_t pace : {1, 7, 200}) {
      auto h = read(t.language, t.text);
      h->set_pace(pace);
      // Asked for everything, it answers at once with what it could read, and reads the rest
      // piece by piece.
      const auto first = h->styles(all, SyntaxStyles());
      EXPECT_EQ(first.front().first.start, 0u);
      EXPECT_EQ(first.back().first.end, text.len());
      if (pace == 1) EXPECT_LT(h->lines_tokenized(), 2u) << t.name;
      size_t pieces = 0;
      while (h->work()) ++pieces;
      if (pace == 1) EXPECT_GT(pieces, 0u) << t.name;
      const size_t read_lines = h->lines_tokenized();
      EXPECT_EQ(h->styles(all, SyntaxStyles()), at_once) << t.name << ", " << pace << " matches a piece";
      EXPECT_EQ(h->lines_tokenized(), read_lines) << t.name;
      EXPECT_FALSE(h->work());
    }
  }
}

TEST(SyntaxHighlighter, AnEditRereadsOnlyUntilALineEndsAsItDid) {
  // A comment opened in the middle of a long file covers ten lines, up to the one that closes
  // it; after that every line starts as it did and is not read again.
  std::string text;
  for (int i = 0; i < 5'000; ++i) text += (i == 2'509 ? "int end; */" : "int x" + std::to_string(i) + " = 1;") + "\n";
  auto h = read("c", text);
  (void)h->runs();
  h->set_pace(5);
  const size_t before = h->lines_tokenized();
  const size_t at = text.find("int x2500");
  const Rope after(text.substr(0, at) + "/*" + text.substr(at));
  dedo_rive::input::InputEdit e;
  e.start_byte = e.old_end_byte = at;
  e.new_end_byte = at + 2;
  e.start_point = e.old_end_point = {2'500, 0};
  e.new_end_point = {2'500, 2};
  h->apply(e, after, false);
  const zoda::style::Range all{0, after.len()};
  (void)h->styles(all, SyntaxStyles());
  while (h->work()) {
  }
  EXPECT_EQ(h->lines_tokenized() - before, 10u);
  EXPECT_EQ(h->styles(all, SyntaxStyles()), read("c", after.to_string())->styles(all, SyntaxStyles()));
}

// ---- edits through the text state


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
  // Fragments that open and close what grammars nest: comments, strings, blocks, heredocs.
  const char* pieces[] = {"/*", "*/", "\"", "'", "`", "{", "}", "\n", "#", "//", "x", " ", "(", ")", "<<EOF\n",
                          "EOF\n", "```js\n", "\"\"\"", "\\", "é"};
  for (const SourceFile& file : kSources) {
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
      // A window of lines first, as drawing asks (what it cannot read at once it reads between
      // frames), then everything.
      const size_t from = f.length() ? random() % f.length() : 0;
      const zoda::style::Range window{from, std::min(f.length(), from + 400)};
      f.with_highlighter([&](SyntaxHighlighter& h, const Rope&) { (void)h.styles(window, SyntaxStyles()); });
      f.t.run_until_parked();
      f.with_highlighter([&](SyntaxHighlighter& h, const Rope& t) {
        auto fresh = SyntaxHighlighter::make(file.language);
        fresh->apply(std::nullopt, t, true);
        EXPECT_EQ(h.styles(window, SyntaxStyles()), fresh->styles(window, SyntaxStyles())) << file.path << " step " << step;
        if (step % 4 == 3 || step == 39) EXPECT_EQ(h.runs(), fresh->runs()) << file.path << " step " << step;
        EXPECT_EQ(h.fold_ranges(), fresh->fold_ranges()) << file.path << " step " << step;
      });
      if (HasFailure()) return;
    }
  }
}

// The editor's highlighter made as its first render makes it, and the redraws it asks for counted.
struct RedrawCount {
  EditorFixture& f;
  size_t redraws = 0;
  std::optional<zoda::Subscription> observed;
  explicit RedrawCount(EditorFixture& fixture) : f(fixture) {
    EXPECT_TRUE(f.t.in_window(f.window, [&](zoda::Window& w, zoda::App& app) {
      f.editor->update(app, [&](Editor& s, Editor::Context&) {
        s.layout_mode.update_highlighter(dedo_rive::input::HighlightUpdate{{0, 0}, &s.text, &s.text, 0, false}, true, w,
                                         app);
      });
    }));
    observed.emplace(f.t.update([&](zoda::App& app) {
      return app.observe(*f.editor, [this](zoda::Entity<Editor>, zoda::App&) { ++redraws; });
    }));
  }
};

TEST(SyntaxHighlighter, AnEditorShowsPlainTextAtOnceAndDrawsAgainWhenColoursArrive) {
  std::string text;
  for (int i = 0; i < 3'000; ++i) text += "var x" + std::to_string(i) + " = \"s\";\n";
  EditorFixture f("javascript", text);
  RedrawCount count(f);
  const zoda::style::Range last_lines{text.size() - 400, text.size()};
  f.with_highlighter([&](SyntaxHighlighter& h, const Rope&) {
    h.set_pace(40);
    // The end of the text, far past what was read: plain for now.
    const auto now = h.styles(last_lines, SyntaxStyles());
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now.front(), (zoda::style::Highlight{last_lines, {}}));
  });
  f.t.run_until_parked();
  EXPECT_GT(count.redraws, 0u);
  f.with_highlighter([&](SyntaxHighlighter& h, const Rope& t) {
    EXPECT_EQ(h.styles(last_lines, SyntaxStyles()), read("javascript", t.to_string())->styles(last_lines, SyntaxStyles()));
  });
}

TEST(SyntaxHighlighter, PiecesInsideALongLineAskForNoRedraw) {
  // Three slow lines read a match at a time: hundreds of pieces, a redraw at most per line done.
  const std::string text = slow_texts()[2].text;
  EditorFixture f("cpp", text);
  RedrawCount count(f);
  size_t pieces = 0;
  f.with_highlighter([&](SyntaxHighlighter& h, const Rope&) {
    h.set_pace(1);
    (void)h.styles({0, text.size()}, SyntaxStyles());
  });
  for (bool more = true; more;) {
    f.t.dispatcher().tick();
    ++pieces;
    f.with_highlighter([&](SyntaxHighlighter& h, const Rope&) { more = h.reading(); });
  }
  f.t.run_until_parked();
  EXPECT_GT(pieces, 100u);
  EXPECT_GE(count.redraws, 1u);
  EXPECT_LE(count.redraws, 3u);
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

// What an editor keeps a drawn line by: its version changes with the line's text or runs, and
// only then, and moves with the line when lines come or go above it.
TEST(SyntaxHighlighter, ALinesVersionChangesWithItsTextOrRunsAlone) {
  std::string text;
  for (int i = 0; i < 6; ++i) text += "int x" + std::to_string(i) + " = 1;\n";
  auto h = read("c", text);
  (void)h->runs();
  const auto versions = [&] {
    std::vector<uint64_t> out;
    for (size_t row = 0; row < 7; ++row) out.push_back(h->line_version(row));
    return out;
  };
  const std::vector<uint64_t> first = versions();
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_NE(first[i], 0u) << i;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(first[i], first[j]) << i << " " << j;
  }
  EXPECT_EQ(h->line_version(100), 0u);  // past the text
  (void)h->styles({0, text.size()}, SyntaxStyles());
  EXPECT_EQ(versions(), first);

  struct Step {
    const char* what;
    size_t row, column;  // where the text goes in
    const char* insert;
    std::vector<int> from;  // per line after it: the earlier line whose version it keeps, or -1
  };
  const Step steps[] = {
      {"a letter in line 2", 2, 0, "y", {0, 1, -1, 3, 4, 5, 6}},
      {"a line above them all", 0, 0, "\n", {-1, -1, 1, 2, 3, 4, 5, 6}},
      // Every line after an opened comment reads as comment.
      {"a comment opened in line 3", 3, 0, "/*", {0, 1, 2, -1, -1, -1, -1, -1}},
  };
  std::string now = text;
  std::vector<uint64_t> before = first;
  for (const Step& step : steps) {
    const Rope old(now);
    const size_t at = old.line_to_offset(step.row) + step.column;
    now.insert(at, step.insert);
    const Rope after(now);
    dedo_rive::input::InputEdit e;
    e.start_byte = e.old_end_byte = at;
    e.new_end_byte = at + std::string_view(step.insert).size();
    e.start_point = e.old_end_point = {step.row, step.column};
    const dedo_rive::input::TextPoint end = after.offset_to_point(e.new_end_byte);
    e.new_end_point = {end.row, end.column};
    h->apply(e, after, false);
    (void)h->runs();
    std::vector<uint64_t> got;
    for (size_t row = 0; row < step.from.size(); ++row) got.push_back(h->line_version(row));
    for (size_t row = 0; row < step.from.size(); ++row) {
      if (step.from[row] >= 0) {
        EXPECT_EQ(got[row], before[size_t(step.from[row])]) << step.what << ", line " << row;
      } else {
        EXPECT_NE(got[row], 0u) << step.what << ", line " << row;
        for (uint64_t v : before) EXPECT_NE(got[row], v) << step.what << ", line " << row;
      }
    }
    before = got;
  }
}

// Lines an editor shows are read toward once a frame: `styles` for them afterwards reads no more.
TEST(SyntaxHighlighter, StylesOfShownLinesReadNoFurther) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "var x" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  auto h = read("javascript", text);
  h->set_pace(40);
  h->show_lines(0, 40);
  const size_t shown = h->lines_tokenized();
  EXPECT_GT(shown, 0u);
  EXPECT_LT(shown, 41u);
  const zoda::style::Range shown_text{0, Rope(text).line_to_offset(41)};
  (void)h->styles(shown_text, SyntaxStyles());
  EXPECT_EQ(h->lines_tokenized(), shown);
  // A piece of reading between frames spends the frame's share: `styles` reads again after it.
  ASSERT_TRUE(h->work());
  const size_t worked = h->lines_tokenized();
  (void)h->styles(shown_text, SyntaxStyles());
  EXPECT_GT(h->lines_tokenized(), worked);
  while (h->work()) {
  }
  EXPECT_EQ(h->lines_tokenized(), 41u);
  EXPECT_EQ(h->styles(shown_text, SyntaxStyles()), read("javascript", text)->styles(shown_text, SyntaxStyles()));
}

}  // namespace
