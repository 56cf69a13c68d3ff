// Indenting and outdenting a field as one undo step, and opening its search.
#include <string>
#include <vector>

#include "kit/base/input/editor/indent.h"
#include "tests/kit/text/state/state_fixture.h"

namespace kit_text_state_test {
namespace {

using dedo_rive::input::CodeEditorLayout;
using dedo_rive::input::LastLayout;
using dedo_rive::input::PlainRows;
using dedo_rive::input::TabSize;

using Editor = StateFixture<EditorMode>;

// Replaces the unit of the editor's layout mode as a whole: the column count and whether a hard
// tab is inserted.
void set_tab(Editor& f, uint32_t size, bool hard) {
  f.with([&](Editor::State& s, Window&, Editor::Cx&) { s.layout_mode.editor_mut()->tab_size = {size, hard}; });
}

// Runs the indentation as its action would and answers whether the action went on.
template <class F>
bool indent(F& f, bool outdent, bool block) {
  bool propagates = false;
  f.with([&](auto& s, Window& w, auto& cx) {
    // Propagation is stopped first, so a true answer afterwards can only mean that apply_indent
    // itself let the action go on.
    cx.app().stop_propagation();
    s.apply_indent(outdent, block, w, cx);
    propagates = cx.app().propagates_event();
  });
  return propagates;
}

// The unit is size spaces, or one tab character when hard tabs are on, whatever the size. A size
// of 0 with soft tabs gives an empty unit.
TEST(TabSize, UnitAndIndentCount) {
  EXPECT_EQ(TabSize{}.to_string(), "  ");
  EXPECT_EQ((TabSize{4, true}.to_string()), "\t");
  EXPECT_EQ((TabSize{0, false}.to_string()), "");
  struct Case {
    const char* line;
    TabSize tab;
    size_t expected;
  };
  // Only leading whitespace counts: a tab of 4 and two spaces make 6, while the spaces after the x
  // in the last case give 0.
  const Case cases[] = {
      {"\t  x", {4, false}, 6},
      {"\t  x", {4, true}, 6},  // a tab counts tab_size whatever hard_tabs says
      {"", {4, false}, 0},
      {"    ", {2, false}, 4},
      {"x  ", {2, false}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.tab.indent_count(c.line), c.expected) << c.line;
}

TEST(ApplyIndent, Cases) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<Selection> before;
    bool outdent;
    bool block;
    TabSize tab;
    const char* after;
    std::vector<Sel> selections;
  };
  // Offsets are bytes. In the case with the last line at column 0, the range 1..6 touches three
  // lines and each gains two spaces: the start moves past one insertion to 3, the end past three
  // to 12. When outdenting "    ab" with 2..5 selected, the start lies in the removed four spaces
  // and falls to 0, while the end becomes 1.
  const Case cases[] = {
      {"tab at a caret", "abcdef", {caret(0, 3)}, false, false, {4, false}, "abc    def", {{7, 7}}},
      {"two carets on one line outdent it once", "    abcd", {caret(0, 2), caret(1, 6)}, true, false, {4, false},
       "abcd", {{0, 0}, {2, 2}}},
      {"a partial indent stays", "  abc", {caret(0, 4)}, true, false, {4, false}, "  abc", {{4, 4}}},
      {"hard tabs: a tab goes", "\tab\n  cd", {range_sel(0, 0, 7)}, true, true, {4, true}, "ab\n  cd", {{0, 6}}},
      {"a selection indents its lines, the last at column 0 too", "ab\ncd\nef", {range_sel(0, 1, 6)}, false,
       false, {2, false}, "  ab\n  cd\n  ef", {{3, 12}}},
      {"block indent at a caret moves it by the unit", "ab\ncd", {caret(0, 4)}, false, true, {2, false},
       "ab\n  cd", {{6, 6}}},
      {"a selection from column 0 begins after the new indentation", "ab\ncd", {range_sel(0, 3, 5)}, false, true,
       {2, false}, "ab\n  cd", {{5, 7}}},
      {"outdent: an offset inside a removed unit goes to the line start", "    ab", {range_sel(0, 2, 5)}, true, true,
       {4, false}, "ab", {{0, 1}}},
      {"block outdent of some lines", "  a\nb\n  c", {range_sel(0, 0, 9)}, true, true, {2, false}, "a\nb\nc",
       {{0, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own editor, so undo steps, selections and the tab unit do not carry over
    // from the case before.
    Editor f;
    f.set_value(c.text);
    set_tab(f, c.tab.tab_size, c.tab.hard_tabs);
    f.set_selections(c.before);
    // The count is taken after the text is set, so the check below sees only what the indentation
    // recorded.
    const size_t steps = f.undo_steps();
    // The action counts as handled even in the partial indent case, where the text stays as it
    // was.
    EXPECT_FALSE(indent(f, c.outdent, c.block));
    EXPECT_EQ(f.text(), c.after);
    EXPECT_EQ(f.sels(), c.selections);
    const bool changed = std::string(c.text) != c.after;
    EXPECT_EQ(f.undo_steps(), steps + (changed ? 1 : 0));
    // Without a change there is no step of its own to undo, so the round trip is skipped.
    if (!changed) continue;
    f.undo();  // one step brings back the text and the selections
    EXPECT_EQ(f.text(), c.text);
    std::vector<Sel> original;
    // Carries over the start, the end and the direction of each selection. The id is left out,
    // since it is not part of what sels() is compared with.
    for (const Selection& s : c.before) original.push_back({s.start, s.end, s.reversed});
    EXPECT_EQ(f.sels(), original);
    f.redo();
    EXPECT_EQ(f.text(), c.after);
    EXPECT_EQ(f.sels(), c.selections);
  }
}

// A refusal must both keep the text and let the action propagate, so that another handler can
// still take the key.
TEST(ApplyIndent, RefusedFieldsLetTheActionGoOn) {
  {
    StateFixture<TextareaMode> f;
    f.set_value("ab");
    // The same kind of field accepts indentation at the end of this test. Here it is the
    // auto-growing layout that makes it refuse.
    f.with([](auto& s, Window&, auto& cx) { s.set_auto_grow(1, 4, cx); });
    EXPECT_TRUE(indent(f, false, false));
    EXPECT_TRUE(indent(f, true, false));
    EXPECT_EQ(f.text(), "ab");
  }
  for (bool disabled : {true, false}) {
    Editor f;
    f.set_value("  ab");
    // The conditional picks the flag itself, not a copy, so each pass sets exactly one of disabled
    // and read_only.
    f.with([&](Editor::State& s, Window&, Editor::Cx&) { (disabled ? s.disabled : s.read_only) = true; });
    EXPECT_TRUE(indent(f, false, true));
    EXPECT_TRUE(indent(f, true, true));
    EXPECT_EQ(f.text(), "  ab");
    EXPECT_EQ(f.undo_steps(), 0u);
  }
  // No tab size is set on this field, and the block indent adds two spaces, the same unit a
  // default TabSize gives.
  StateFixture<TextareaMode> plain;  // plain rows indent with their own unit
  plain.set_value("ab");
  EXPECT_FALSE(indent(plain, false, true));
  EXPECT_EQ(plain.text(), "  ab");
}

// Opens the search as its action would and answers whether the action went on.
template <class F>
bool search(F& f, bool replace) {
  bool propagates = false;
  f.with([&](auto& s, Window&, auto& cx) {
    // As with indentation, stopping propagation first means a true result comes from
    // on_search_action.
    cx.app().stop_propagation();
    s.on_search_action(replace, cx);
    propagates = cx.app().propagates_event();
  });
  return propagates;
}

TEST(OpenSearch, NotSearchableFieldsPassTheActionOn) {
  StateFixture<InputMode> f;
  f.set_value("abc");
  f.set_selections({range_sel(0, 0, 2)});
  EXPECT_TRUE(search(f, false));
  EXPECT_TRUE(search(f, true));
  f.read([](const auto& s) {
    EXPECT_FALSE(s.search.open);
    EXPECT_TRUE(s.search.query.empty());
    return 0;
  });
  // The field and its selection 0..2 stay the same and only searchable changes. That flag alone
  // decides whether the action is taken and "ab" becomes the query.
  f.with([](auto& s, Window&, auto&) { s.searchable = true; });
  EXPECT_FALSE(search(f, false));
  EXPECT_EQ(f.read([](const auto& s) { return s.search.query; }), "ab");
}

TEST(OpenSearch, SelectionBecomesTheQueryAndEditsRematch) {
  Editor f;
  f.set_value("one two one two");
  f.set_selections({range_sel(0, 4, 7)});
  EXPECT_FALSE(search(f, true));
  f.read([](const Editor::State& s) {
    EXPECT_TRUE(s.search.open && s.search.highlight && s.search.replace_offered);
    EXPECT_EQ(s.search.query, "two");
    EXPECT_EQ(*s.search.matcher.matches(), (std::vector<ByteRange>{{4, 7}, {12, 15}}));
    return 0;
  });
  // Moves off the first match by hand, so that the 0 expected after typing shows a real reset.
  f.with([](Editor::State& s, Window&, Editor::Cx&) { s.search.matcher.current = 1; });
  f.set_selections({caret(0, 0)});
  // The query "two" also finds "TWO", so matching ignores case. The four inserted bytes give a
  // match at 0..3 and shift the others from 4 to 8 and from 12 to 16.
  f.type("TWO ");
  f.read([](const Editor::State& s) {
    EXPECT_EQ(*s.search.matcher.matches(), (std::vector<ByteRange>{{0, 3}, {8, 11}, {16, 19}}));
    EXPECT_EQ(s.search.matcher.current, 0u);
    return 0;
  });
  f.undo();  // undo re-matches too
  EXPECT_EQ(f.read([](const Editor::State& s) { return s.search.matcher.matches()->size(); }), 2u);
}

TEST(OpenSearch, CurrentMatchFollowsTheVisibleStartOfTheLastLayout) {
  // Each replacement swaps three dots for three letters, so the offsets stay fixed and the matches
  // are 10..13, 98..101 and 150..153.
  std::string text(160, '.');
  text.replace(10, 3, "foo");
  text.replace(98, 3, "foo");
  text.replace(150, 3, "foo");
  Editor f;
  f.set_value(text);
  f.set_selections({range_sel(0, 150, 153)});
  f.with([](Editor::State& s, Window&, Editor::Cx&) {
    // The layout is written by hand, with a visible range that begins inside the second match.
    // That match ends at 101, past 100, so it is the current one with index 1. The selected match
    // has index 2, which shows that the selection supplies the query but not the current match.
    s.last_layout = LastLayout{};
    s.last_layout->visible_range = {100, 160};
  });
  search(f, false);
  EXPECT_EQ(f.read([](const Editor::State& s) { return s.search.matcher.current; }), 1u);
}

// Asking for replace in a read-only editor is still handled and opens the search with its matches,
// but replacement is not offered.
TEST(OpenSearch, ReplaceInAReadOnlyEditorIsASearch) {
  Editor f;
  f.set_value("abc abc");
  f.set_selections({range_sel(0, 0, 3)});
  f.with([](Editor::State& s, Window&, Editor::Cx&) { s.read_only = true; });
  EXPECT_FALSE(search(f, true));
  f.read([](const Editor::State& s) {
    EXPECT_TRUE(s.search.open);
    EXPECT_FALSE(s.search.replace_offered);
    EXPECT_EQ(s.search.matcher.matches()->size(), 2u);
    return 0;
  });
}

}  // namespace
}  // namespace kit_text_state_test
