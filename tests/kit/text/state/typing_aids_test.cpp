// The code editor's typing aids on the text state: closing a typed opener, stepping over a closer,
// the pairs it remembers, the indentation of a new line and the pair Backspace deletes together.
#include <memory>
#include <string>
#include <vector>

#include "kit/base/input/editor/languages.h"
#include "tests/kit/text/state/state_fixture.h"

namespace kit_text_state_test {
namespace {

using dedo_rive::input::AutoClosedPair;
using dedo_rive::input::CodeEditorLayout;
using dedo_rive::input::LanguageConfig;
using dedo_rive::input::LanguageProvider;
using dedo_rive::input::Languages;
using dedo_rive::input::Rope;
using dedo_rive::input::SyntaxContext;
using dedo_rive::input::SyntaxContextProvider;

using Editor = StateFixture<EditorMode>;

// Text, then the caret: "|" marks where it stands.
void place(Editor& f, std::string_view marked) {
  // The marked text must contain a "|": without one, find returns npos and the erase below throws.
  // The position is a byte offset, so a character such as "é" before the marker counts as two.
  const size_t at = marked.find('|');
  std::string text(marked);
  text.erase(at, 1);
  f.set_value(text);
  // The caret is set after the value, since a new value places the caret itself.
  f.set_selections({caret(0, at)});
}

std::vector<AutoClosedPair> pairs(Editor& f) {
  // Each entry reads as opener start, opener end, closer start, closer end, all in bytes. For a
  // fresh "()" that is 0, 1, 1, 2.
  return f.read([](const Editor::State& s) { return s.layout_mode.auto_closed_pairs().entries; });
}

TEST(TypingAids, TypedOpenerClosesWhereTheNextCharacterAllows) {
  struct Case {
    const char* before;  // "|" is the caret
    const char* typed;
    const char* after;
  };
  // A letter or digit after the caret prevents closing; a blank, line feed, semicolon or closing
  // bracket allows it. Quotes also look backwards: after a letter, an underscore or "é" they stay
  // single, as in a\", and so they do after one backslash. Two backslashes escape each other, so
  // the quote is closed again.
  const Case cases[] = {
      {"|", "(", "(|)"},
      {"|a", "(", "(|a"},
      {"|1", "(", "(|1"},
      {"| ", "(", "(|) "},
      {"|\n", "(", "(|)\n"},
      {"|;", "(", "(|);"},
      {"|)", "(", "(|))"},
      {"|]", "(", "(|)]"},
      {"\\|", "(", "\\(|)"},  // escapes matter only for symmetric pairs
      {"a|", "\"", "a\"|"},
      {"_|", "\"", "_\"|"},
      {"é|", "'", "é'|"},
      {" |", "\"", " \"|\""},
      {"\\|", "\"", "\\\"|"},
      {"\\\\|", "\"", "\\\\\"|\""},
      {"|", "[", "[|]"},
      {"|", "{", "{|}"},
      {"|", "x", "x|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " + " + c.typed);
    Editor f;
    place(f, c.before);
    f.type(c.typed);
    std::string shown = f.text();
    // Putting the marker back at the caret lets one comparison check both the text and the caret
    // position.
    shown.insert(f.sels().at(0).start, "|");
    EXPECT_EQ(shown, c.after);
    EXPECT_EQ(f.sels().size(), 1u);
  }
}

TEST(TypingAids, CloserIsSteppedOverAndThePairRemembered) {
  Editor f;
  f.type("(");
  EXPECT_EQ(f.text(), "()");
  EXPECT_EQ(pairs(f), (std::vector<AutoClosedPair>{{0, 1, 1, 2}}));
  const size_t changes = f.change_events();
  // The caret stands directly before the closer, so the typed ")" only moves it from 1 to 2.
  f.type(")");
  EXPECT_EQ(f.text(), "()");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{2, 2}}));
  EXPECT_EQ(f.change_events(), changes);  // stepping over changes no text

  // A letter between the brackets moves the closer; removing the opener drops the entry.
  Editor g;
  g.type("(");
  g.type("a");
  EXPECT_EQ(g.text(), "(a)");
  // The "a" is inserted at offset 1, where the opener ends and the closer starts. The opener keeps
  // 0..1 and the closer moves from 1..2 to 2..3.
  EXPECT_EQ(pairs(g), (std::vector<AutoClosedPair>{{0, 1, 2, 3}}));
  g.with([](Editor::State& s, Window& w, Editor::Cx& cx) { s.replace_text_in_ranges({{{0, 1}, ""}}, w, cx); });
  // The text is now "a)". An entry left behind would describe a pair whose opener no longer
  // exists.
  EXPECT_TRUE(pairs(g).empty());
}

TEST(TypingAids, UndoTakesBackTheClosedPairAsOneStep) {
  Editor f;
  f.type("(");
  // The opener was typed and the closer added by the editor, but a single undo has to remove both,
  // together with the remembered entry.
  f.undo();
  EXPECT_EQ(f.text(), "");
  EXPECT_TRUE(pairs(f).empty());
  f.redo();
  EXPECT_EQ(f.text(), "()");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{1, 1}}));
  // Redo restores the entry as well as the text and the caret between the brackets, so the pair
  // can be treated as closed by the editor again.
  EXPECT_EQ(pairs(f), (std::vector<AutoClosedPair>{{0, 1, 1, 2}}));
}

TEST(TypingAids, EscapedCloserIsNotSteppedOver) {
  Editor f;
  place(f, "\\|)");
  // The caret is at 1 behind a single backslash, so the ")" is inserted as text and the existing
  // one stays after it.
  f.type(")");
  EXPECT_EQ(f.text(), "\\))");
  place(f, "x|)");  // typed by hand, in code: stepped over all the same
  f.type(")");
  EXPECT_EQ(f.text(), "x)");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{2, 2}}));
}

TEST(TypingAids, OnlyForOneCharacterTypedAtALoneCaret) {
  {
    Editor f;  // a selection is replaced
    f.set_value("ab");
    // The selection covers all of "ab". The typed opener replaces it, neither wrapping it nor
    // gaining a closer.
    f.set_selections({range_sel(0, 0, 2)});
    f.type("(");
    EXPECT_EQ(f.text(), "(");
  }
  {
    Editor f;  // two carets
    f.set_value("a\nb");
    // The offsets are bytes in "a\nb": 1 is the end of the first line and 3 the end of the second.
    // Each caret gets the opener and neither gets a closer.
    f.set_selections({caret(0, 1), caret(1, 3)});
    f.type("(");
    EXPECT_EQ(f.text(), "a(\nb(");
  }
  {
    Editor f;  // composing
    f.mark("(");
    EXPECT_EQ(f.text(), "(");
  }
  {
    Editor f;  // two characters in one call
    f.type("((");
    EXPECT_EQ(f.text(), "((");
  }
  {
    Editor f;  // a programmatic value
    f.set_value("(");
    EXPECT_EQ(f.text(), "(");
  }
  {
    Editor f;  // the program inserting text
    f.with([](Editor::State& s, Window& w, Editor::Cx& cx) {
      // The flag is raised around this one call and lowered again at once, as it would otherwise
      // also cover later edits of the same state.
      s.programmatic_edit = true;
      s.replace_text_in_range(std::nullopt, "(", w, cx);
      s.programmatic_edit = false;
    });
    EXPECT_EQ(f.text(), "(");
  }
  {
    Editor f;  // auto_pairs off
    // With the setting off, even a lone caret in an empty editor, which would normally close the
    // bracket, keeps it single.
    f.with([](Editor::State& s, Window&, Editor::Cx&) { s.layout_mode.editor_mut()->auto_pairs = false; });
    f.type("(");
    EXPECT_EQ(f.text(), "(");
  }
  {
    StateFixture<InputMode> f;
    f.type("(");
    EXPECT_EQ(f.text(), "(");
  }
  {
    StateFixture<TextareaMode> f;
    f.type("(");
    EXPECT_EQ(f.text(), "(");
  }
}

TEST(TypingAids, IndentOfNextLine) {
  struct Case {
    const char* name;
    const char* text;  // "|" is the offset asked about
    std::string expected;
    bool hard_tabs = false;
    bool auto_indent = true;
  };
  // One indentation step is two spaces by default, or one tab with hard tabs. It is added only
  // behind an opening brace, and blanks between the brace and the caret are ignored. With
  // auto-indent off the line's existing indentation is still carried over, so "  if {" gives two
  // spaces instead of four.
  const Case cases[] = {
      {"after an opening brace", "  if {|", "    "},
      {"after a brace and blanks", "if {  |", "  "},
      {"hard tabs", "\tif {|", "\t\t", true},
      {"auto-indent off", "  if {|", "  ", false, false},
      {"two spaces", "  x|", "  "},
      {"a tab", "\tx|", "\t"},
      {"no indentation", "x|\ny", ""},
      {"middle of a line", "  ab|cd", "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor f;
    place(f, c.text);
    f.with([&](Editor::State& s, Window&, Editor::Cx&) {
      CodeEditorLayout* e = s.layout_mode.editor_mut();
      e->tab_size.hard_tabs = c.hard_tabs;
      e->auto_indent = c.auto_indent;
    });
    // The marker's place in the marked text is also the right offset in the stored text, because
    // everything before it is the same.
    const size_t at = std::string_view(c.text).find('|');
    EXPECT_EQ(f.read([&](const Editor::State& s) { return s.indent_of_next_line_at(at); }), c.expected);
  }
}

// A language that reports every offset from `from` on as inside a string.
struct StringsFrom final : SyntaxContextProvider {
  size_t from;
  explicit StringsFrom(size_t f) : from(f) {}
  // The limit is inclusive, so a start of 0 puts the whole text inside a string.
  SyntaxContext context_at(const Rope&, size_t offset) const override { return offset >= from ? 1 : 0; }
};
struct StringsProvider final : LanguageProvider {
  size_t from;
  explicit StringsProvider(size_t f) : from(f) {}
  // The language name is ignored and the default configuration returned, so the pairs are the
  // usual ones and only the syntax context differs.
  std::shared_ptr<const LanguageConfig> config(std::string_view) const override {
    return std::make_shared<LanguageConfig>(LanguageConfig::defaults());
  }
  std::shared_ptr<const SyntaxContextProvider> syntax_context_provider(std::string_view) const override {
    return std::make_shared<StringsFrom>(from);
  }
};

void strings_from(Editor& f, size_t from) {
  // The provider is replaced in the registry of the fixture's app, not on the editor. The tests do
  // this before placing text or typing.
  f.t.update([&](App& app) { Languages::global(app)->borrow_mut()->provider = std::make_shared<StringsProvider>(from); });
}

TEST(TypingAids, SyntaxContextExcludesPairs) {
  Editor f;
  strings_from(f, 0);
  f.type("(");  // in a string: not closed
  EXPECT_EQ(f.text(), "(");
  // Closer and opener are the same character here, so stepping over it is allowed even inside a
  // string. The bracket below has a distinct opener, was not inserted by the editor, and is
  // therefore typed as text.
  place(f, "a|\"");  // a quote typed over in a string: the pair is symmetric
  f.type("\"");
  EXPECT_EQ(f.text(), "a\"");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{2, 2}}));
  place(f, "a|)");  // a bracket in a string is not stepped over unless the editor closed it
  f.type(")");
  EXPECT_EQ(f.text(), "a))");
}

TEST(ClosingPair, WhatBackspaceDeletesTogether) {
  struct Case {
    const char* name;
    const char* text;  // "|" is the caret
    std::optional<ByteRange> expected;
    std::optional<size_t> strings_from = std::nullopt;
    bool auto_closed = false;
    bool auto_pairs = true;
  };
  // The expected range runs from the opener's start to the closer's end, such as 0..2 for "()".
  // Inside a string, quotes count only if the editor inserted the closer, but that does not help
  // an escaped opener. Two backslashes leave the bracket unescaped, giving 2..4.
  const Case cases[] = {
      {"typed by hand", "(|)", ByteRange{0, 2}},
      {"one backslash", "\\(|)", std::nullopt},
      {"two backslashes", "\\\\(|)", ByteRange{2, 4}},
      {"quotes in code", "\"|\"", ByteRange{0, 2}},
      {"quotes in a string", "\"|\"", std::nullopt, 0},
      {"quotes in a string, closer inserted", "\"|\"", ByteRange{0, 2}, 0, true},
      {"an escaped opener, closer inserted", "\\(|)", std::nullopt, std::nullopt, true},
      {"not a pair", "(|]", std::nullopt},
      {"caret at 0", "|()", std::nullopt},
      {"auto_pairs off", "(|)", std::nullopt, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor f;
    if (c.strings_from) strings_from(f, *c.strings_from);
    place(f, c.text);
    const size_t at = std::string_view(c.text).find('|');
    f.with([&](Editor::State& s, Window&, Editor::Cx&) {
      CodeEditorLayout* e = s.layout_mode.editor_mut();
      e->auto_pairs = c.auto_pairs;
      // This stands in for the editor having closed the pair: a one-byte opener just before the
      // caret and a one-byte closer just after it. The caret must not be at 0, or at - 1 would
      // wrap around.
      if (c.auto_closed) e->auto_closed_pairs.entries.push_back({at - 1, at, at, at + 1});
    });
    // The Backspace command asks only with auto_pairs on.
    const std::optional<ByteRange> found = f.read([&](const Editor::State& s) {
      return s.layout_mode.editor()->auto_pairs ? s.find_closing_pair(at) : std::nullopt;
    });
    // Presence is compared first, so that a pair found on only one side fails here; the ranges are
    // compared only if both exist.
    EXPECT_EQ(found.has_value(), c.expected.has_value());
    if (found && c.expected) EXPECT_EQ(*found, *c.expected);
  }
  StateFixture<TextareaMode> area;
  area.set_value("()");
  EXPECT_FALSE(area.read([](const auto& s) { return s.find_closing_pair(1); }).has_value());
}

TEST(TypingAids, TextProbes) {
  Editor f;
  // Byte offsets: "a" is 0, the backslashes are 1 and 2, "é" takes 3 and 4, ")" is 5 and the
  // length is 6. Offset 2 has one backslash before it and is escaped; offset 3 has two and is not.
  f.set_value("a\\\\é)");
  f.read([](const Editor::State& s) {
    EXPECT_FALSE(s.is_escaped_at(0));
    EXPECT_FALSE(s.is_escaped_at(1));
    EXPECT_TRUE(s.is_escaped_at(2));
    EXPECT_FALSE(s.is_escaped_at(3));
    EXPECT_TRUE(s.text_before_matches(5, "é"));
    EXPECT_FALSE(s.text_before_matches(5, "\xA9"));  // would start inside "é"
    // Only one byte lies before offset 1, so a two-byte probe must answer false rather than reach
    // before the start. Offsets at or past the end do the same for text_after_matches.
    EXPECT_FALSE(s.text_before_matches(1, "ab"));
    EXPECT_TRUE(s.text_before_matches(0, ""));
    EXPECT_TRUE(s.text_after_matches(5, ")"));
    EXPECT_FALSE(s.text_after_matches(6, ")"));
    EXPECT_FALSE(s.text_after_matches(3, "\xC3"));  // would end inside "é"
    EXPECT_FALSE(s.text_after_matches(99, ")"));
    return 0;
  });
}

}  // namespace
}  // namespace kit_text_state_test
