// The code editor's language-service answers as they come back: each is stored only while it
// still fits the editor (focus, caret, text, open menus) and dropped otherwise; Tab takes a shown
// inline completion before it indents, and Escape clears one before anything else.
#include "kit/base/input/base/language_results.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/kit/text/keys/field_window.h"

namespace kit_text_keys_test {
namespace {

namespace lsp = dedo_rive::input::lsp;
namespace results = dedo_rive::input::language_results;
using Editor = FieldWindow<EditorMode>;
using State = InputBaseState<EditorMode>;
using Cx = State::Context;
using dedo_rive::input::CodeActionItem;
using zoda::IndexRange;

lsp::Range lsp_range(uint32_t line0, uint32_t char0, uint32_t line1, uint32_t char1) {
  return {{line0, char0}, {line1, char1}};
}

// The target range and the target selection range are the same, so no test depends on which of the
// two a jump uses. The origin is the hovered text in the asking editor and may be absent.
lsp::LocationLink link_to(std::string uri, lsp::Range target, std::optional<lsp::Range> origin = std::nullopt) {
  lsp::LocationLink link;
  link.origin_selection_range = origin;
  link.target_uri = std::move(uri);
  link.target_range = target;
  link.target_selection_range = target;
  return link;
}

// What happens between a request and its answer.
enum class Meanwhile {
  Nothing,
  Typing,
  EditAfterCaret,
  CaretMove,
  FocusElsewhere,
  Composing,
  Disabled,
  ReadOnly,
  MenuOpen
};

// Tests call this after the request is built and before the answer is applied. Each case changes
// one condition, so a dropped answer points to the check that dropped it.
void happen(Editor& f, Meanwhile what) {
  switch (what) {
    case Meanwhile::Nothing:
      break;
    case Meanwhile::Typing:
      f.with([](State& s, Window& w, Cx& cx) { s.replace_text_in_range(std::nullopt, "x", w, cx); });
      break;
    case Meanwhile::EditAfterCaret:  // the caret stays where it was
      // Byte 30 is the end of the text, after the last line break. The caret stays at 29, so only
      // a comparison of the text or its version can notice this edit.
      f.with([](State& s, Window& w, Cx& cx) { s.replace_text_in_ranges({{{30, 30}, "x"}}, w, cx); });
      break;
    case Meanwhile::CaretMove:
      // The reverse of the edit after the caret: the offset goes from 29 to 28 while the text and
      // its version stay as they were.
      f.press("left");
      break;
    case Meanwhile::FocusElsewhere:
      f.in_window([](Window& w, App&) { w.blur(); });
      break;
    case Meanwhile::Composing:
      // An input method composing over "value" without changing it yet.
      f.with([](State& s, Window&, Cx&) { s.marked_range = span(9, 24, 29); });
      break;
    case Meanwhile::Disabled:
      f.with([](State& s, Window&, Cx&) { s.disabled = true; });
      break;
    case Meanwhile::ReadOnly:
      f.with([](State& s, Window&, Cx&) { s.read_only = true; });
      break;
    case Meanwhile::MenuOpen:
      // Only the flag is set and the item list stays empty, so this stands for an open menu
      // whatever it holds.
      f.with([](State& s, Window&, Cx&) { s.extras.menus.code_action_menu.open = true; });
      break;
  }
}

const char* name_of(Meanwhile what) {
  // Indexed by the enum's value, so the names must stay in the order of Meanwhile. A new
  // enumerator needs its name at the same position, or the lookup shifts or reads past the end.
  static const char* const names[] = {"nothing",    "typing",          "edit after the caret",
                                      "caret move", "focus elsewhere", "composing",
                                      "disabled",   "read-only",       "menu open"};
  return names[static_cast<int>(what)];
}

// An editor holding "let value = compute(1);\nvalue\n" with the caret after "value" on line 2.
void start(Editor& f) {
  f.set_value("let value = compute(1);\nvalue\n");
  // The first line is 23 bytes and its break is byte 23, so the second "value" starts at 24 and
  // ends at 29. The offsets 24 and 29 in the tests below come from this.
  f.select(29, 29);
}

TEST(LanguageResults, CompletionsAreStoredOnlyForTheEditorAsItWasAsked) {
  struct Case {
    Meanwhile meanwhile;
    bool stored;
  };
  const Case cases[] = {
      {Meanwhile::Nothing, true},    {Meanwhile::Typing, false},         {Meanwhile::EditAfterCaret, false},
      {Meanwhile::CaretMove, false}, {Meanwhile::FocusElsewhere, false}, {Meanwhile::Composing, false},
      {Meanwhile::Disabled, false},  {Meanwhile::ReadOnly, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(name_of(c.meanwhile));
    Editor f;
    start(f);
    // The request records the caret and the text version before anything else happens;
    // apply_completions compares them with the editor's state when the answer arrives.
    const results::CompletionRequest request = f.read([](const State& s) {
      return results::CompletionRequest{s.cursor_offset(), s.text_version};
    });
    happen(f, c.meanwhile);
    f.with([&](State& s, Window& w, Cx& cx) {
      results::apply_completions(s, request, {{"value"}, {"values"}}, w, cx);
    });
    f.read([&](const State& s) {
      const auto& menus = s.extras.menus;
      EXPECT_EQ(menus.completions_open, c.stored);
      EXPECT_EQ(menus.completions.size(), c.stored ? 2u : 0u);
      // The revision advances with each list that is taken, so 0 shows that a dropped answer left
      // the menu state alone, which an empty list by itself would not prove.
      EXPECT_EQ(menus.completions_revision, c.stored ? 1u : 0u);
      return 0;
    });
  }

  // An empty answer closes the menu and still counts as a new list.
  Editor f;
  start(f);
  // One request serves both answers: storing the first changes neither the caret nor the text
  // version, so the second still fits.
  const results::CompletionRequest request{29, f.read([](const State& s) { return s.text_version; })};
  f.with([&](State& s, Window& w, Cx& cx) { results::apply_completions(s, request, {{"value"}}, w, cx); });
  f.with([&](State& s, Window& w, Cx& cx) { results::apply_completions(s, request, {}, w, cx); });
  f.read([](const State& s) {
    EXPECT_FALSE(s.extras.menus.completions_open);
    EXPECT_TRUE(s.extras.menus.completions.empty());
    EXPECT_EQ(s.extras.menus.completions_revision, 2u);
    return 0;
  });
}

TEST(LanguageResults, CodeActionsNeedTheFocusAndClearingAlwaysAdvances) {
  Editor f;
  start(f);
  const std::vector<CodeActionItem> two = {{{"Inline value"}, zoda::SharedString("first")},
                                           {{"Rename"}, zoda::SharedString("second")}};
  // No request is passed here, so there is no caret or text version to compare; the focus decides
  // whether the list is taken.
  f.with([&](State& s, Window& w, Cx& cx) { results::apply_code_actions(s, two, w, cx); });
  f.read([&](const State& s) {
    EXPECT_TRUE(s.extras.menus.code_action_menu.open);
    EXPECT_EQ(s.extras.menus.code_action_menu.items, two);
    EXPECT_EQ(s.extras.menus.code_action_menu.revision, 1u);
    return 0;
  });

  // Typing closes both menus; the items stay until replaced.
  f.with([](State& s, Window&, Cx&) { s.extras.menus.completions_open = true; });
  f.with([](State& s, Window& w, Cx& cx) { s.replace_text_in_range(std::nullopt, "s", w, cx); });
  f.read([&](const State& s) {
    EXPECT_FALSE(s.extras.menus.completions_open);
    EXPECT_FALSE(s.extras.menus.code_action_menu.open);
    EXPECT_EQ(s.extras.menus.code_action_menu.items.size(), 2u);
    return 0;
  });

  // Clearing counts as a new list too: the revision goes from 1 to 2 although nothing is left to
  // show.
  f.with([&](State& s, Window&, Cx& cx) { results::clear_code_actions(s, cx); });
  f.read([](const State& s) {
    EXPECT_FALSE(s.extras.menus.code_action_menu.open);
    EXPECT_TRUE(s.extras.menus.code_action_menu.items.empty());
    EXPECT_EQ(s.extras.menus.code_action_menu.revision, 2u);
    return 0;
  });

  // ctrl-. finds no code-action source: the code actions are cleared and closed, and an open
  // completion menu stays open.
  f.with([&](State& s, Window& w, Cx& cx) {
    // This takes the revision from 2 to 3, so the clearing done by the key press below must bring
    // it to 4.
    results::apply_code_actions(s, two, w, cx);
    s.extras.menus.completions_open = true;
  });
  f.press("ctrl-.");
  f.read([](const State& s) {
    EXPECT_TRUE(s.extras.menus.completions_open);
    EXPECT_FALSE(s.extras.menus.code_action_menu.open);
    EXPECT_TRUE(s.extras.menus.code_action_menu.items.empty());
    EXPECT_EQ(s.extras.menus.code_action_menu.revision, 4u);
    return 0;
  });
  // The key counts as handled even though it found nothing to offer, so the field's ancestors
  // don't see it.
  EXPECT_TRUE(f.trail->travelled.empty());

  // An editor that lost the focus keeps what it had.
  happen(f, Meanwhile::FocusElsewhere);
  // Had this answer been taken, the menu would be open at revision 5.
  f.with([&](State& s, Window& w, Cx& cx) { results::apply_code_actions(s, two, w, cx); });
  f.read([](const State& s) {
    EXPECT_FALSE(s.extras.menus.code_action_menu.open);
    EXPECT_EQ(s.extras.menus.code_action_menu.revision, 4u);
    return 0;
  });
}

TEST(LanguageResults, HoverContentTakesItsOwnRangeOrTheRequestedOneAndNeverAStaleOne) {
  struct Case {
    const char* name;
    std::optional<lsp::Range> hover_range;  // none: no range in the answer
    bool answered;                          // false: the service found nothing
    bool edited;                            // the text changed before the answer came
    std::optional<IndexRange> shown;
  };
  const Case cases[] = {
      {"own range", lsp_range(1, 0, 1, 5), true, false, IndexRange{24, 29}},
      {"requested range", std::nullopt, true, false, IndexRange{4, 9}},
      {"own range end first", lsp_range(1, 5, 1, 0), true, false, IndexRange{24, 29}},
      {"nothing found", std::nullopt, false, false, std::nullopt},
      {"stale", lsp_range(1, 0, 1, 5), true, true, IndexRange{0, 3}},
      {"stale without a hover", std::nullopt, false, true, IndexRange{0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor f;
    start(f);
    // A popover from before, over "let".
    f.with([](State& s, Window&, Cx&) { s.extras.hover_popover = {{{"plaintext", "keyword"}}, IndexRange{0, 3}}; });
    // The request covers the first "value", bytes 4 to 9, while the ranges in the answers cover
    // the second. The popover's range therefore tells which of the two was used.
    const results::HoverRequest request{{4, 9}, f.read([](const State& s) { return s.text_version; })};
    // This has to come after the request is built, so that the request keeps the older version.
    // Typing does not remove the earlier popover itself, which is why the stale cases still expect
    // 0 to 3.
    if (c.edited) happen(f, Meanwhile::Typing);
    std::optional<lsp::Hover> hover;
    // An empty optional means that the service found nothing. For a fitting request that removes
    // the earlier popover; for a stale one even the removal is skipped.
    if (c.answered) hover = lsp::Hover{{"markdown", "`value: i32`"}, c.hover_range};
    f.with([&](State& s, Window&, Cx& cx) { results::apply_hover(s, request, hover, cx); });
    f.read([&](const State& s) {
      const auto& popover = s.extras.hover_popover;
      // Presence is compared first, and the ranges are read only when both exist, so a missing
      // popover fails here without an empty optional being dereferenced.
      EXPECT_EQ(popover.has_value(), c.shown.has_value());
      if (popover && c.shown) EXPECT_EQ(popover->range, *c.shown);
      return 0;
    });
  }
}

TEST(LanguageResults, AnInlineCompletionShowsOnlyAtTheCaretItWasAskedForWithNoMenuOpen) {
  const Meanwhile cases[] = {Meanwhile::Nothing, Meanwhile::CaretMove, Meanwhile::MenuOpen};
  for (Meanwhile meanwhile : cases) {
    SCOPED_TRACE(name_of(meanwhile));
    Editor f;
    start(f);
    // Here the state changes before the answer is applied with the fixed offset 29. After the
    // caret move the caret is at 28 and no longer matches it.
    happen(f, meanwhile);
    f.with([](State& s, Window&, Cx& cx) {
      results::apply_inline_completion(s, 29, {{".unwrap()"}, {".expect()"}}, cx);
    });
    const std::optional<std::string> shown = f.read([](const State& s) -> std::optional<std::string> {
      const auto& item = s.extras.inline_completion.item;
      return item ? std::optional(item->insert_text) : std::nullopt;
    });
    // Two suggestions come back and the first is the one shown.
    EXPECT_EQ(shown, meanwhile == Meanwhile::Nothing ? std::optional<std::string>(".unwrap()") : std::nullopt);
  }

  // An answer without suggestions leaves the shown one.
  Editor f;
  start(f);
  f.with([](State& s, Window&, Cx& cx) { results::apply_inline_completion(s, 29, {{"_old"}}, cx); });
  // Unlike an empty completion list, which closes its menu, an empty answer here is ignored, so
  // "_old" stays.
  f.with([](State& s, Window&, Cx& cx) { results::apply_inline_completion(s, 29, {}, cx); });
  EXPECT_TRUE(f.read([](const State& s) { return s.extras.inline_completion.item.has_value(); }));
}

// Writes the item straight into the state, past the caret and menu checks of
// apply_inline_completion, so the key tests can start from a shown suggestion. Call it after
// set_value and select have prepared the text.
void show_inline(Editor& f, std::string text) {
  f.with([&](State& s, Window&, Cx&) { s.extras.inline_completion.item = lsp::InlineCompletionItem{text}; });
}

TEST(LanguageResults, TabTakesAShownInlineCompletionElseIndents) {
  Editor f;
  f.set_value("call");
  f.select(4, 4);
  // Inserted as the program's own text: its bracket does not close itself.
  show_inline(f, "(value");
  f.press("tab");
  EXPECT_EQ(f.text(), "call(value");
  // "call" is 4 bytes and the suggestion 6, so the caret lands at 10, behind the inserted text. A
  // bracket that closed itself would have left a ")" after it.
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{10, 10}}));
  EXPECT_FALSE(f.read([](const State& s) { return s.extras.inline_completion.item.has_value(); }));
  // Taking the suggestion is one undo step, so a single press removes all of it.
  f.press("ctrl-z");
  EXPECT_EQ(f.text(), "call");

  // Nothing shown: Tab indents.
  f.select(0, 0);
  f.press("tab");
  EXPECT_EQ(f.text(), "  call");

  // Typing drops a shown suggestion, so the next Tab indents.
  f.set_value("");
  show_inline(f, "value");
  f.with([](State& s, Window& w, Cx& cx) { s.replace_text_in_range(std::nullopt, "v", w, cx); });
  f.press("tab");
  // Indenting at a caret inserts the full two spaces, not just enough to reach the next even
  // column: from column 1 the text becomes "v" and two spaces.
  EXPECT_EQ(f.text(), "v  ");
}

TEST(LanguageResults, EscapeClearsAShownInlineCompletionAndStopsThere) {
  Editor f;
  f.set_value("call");
  f.select(4, 4);
  show_inline(f, "()");
  f.press("escape");
  EXPECT_FALSE(f.read([](const State& s) { return s.extras.inline_completion.item.has_value(); }));
  // The trail is not cleared between the two presses, so it must be empty here for the single
  // entry expected below to belong to the second one.
  EXPECT_TRUE(f.trail->travelled.empty());
  // With none shown, Escape travels on.
  f.press("escape");
  EXPECT_EQ(f.trail->travelled, (std::vector<std::string>{"input::Escape"}));
}

TEST(LanguageResults, StaleDefinitionResultsAreDropped) {
  struct Case {
    Meanwhile meanwhile;
    bool navigates;
  };
  const Case cases[] = {{Meanwhile::Nothing, true},
                        {Meanwhile::Typing, false},
                        {Meanwhile::EditAfterCaret, false},
                        {Meanwhile::CaretMove, false},
                        {Meanwhile::FocusElsewhere, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(name_of(c.meanwhile));
    Editor f;
    start(f);
    const results::DefinitionRequest request = f.read([](const State& s) {
      // The request keeps the text itself, not a version number. An edit that is taken back
      // therefore doesn't make it stale, as the end of this test shows.
      return results::DefinitionRequest{s.cursor_offset(), s.text};
    });
    happen(f, c.meanwhile);
    // Taken after the change, because typing and the caret move shift the caret themselves. A
    // dropped answer must leave the selection as that change left it.
    const std::vector<ByteRange> before = f.ranges();
    // "value" where it is declared, and a second location that is never taken.
    f.with([&](State& s, Window& w, Cx& cx) {
      results::apply_go_to_definition(
          s, request,
          {link_to("file:///main.rs", lsp_range(0, 4, 0, 9)), link_to("file:///b.rs", lsp_range(0, 0, 0, 1))}, w, cx);
    });
    const std::vector<ByteRange> target = {{4, 9}};
    EXPECT_EQ(f.ranges(), c.navigates ? target : before);
    // The jump selects the name with the head at its end, so extending from there grows to the
    // right.
    if (c.navigates) EXPECT_FALSE(f.read([](const State& s) { return s.selections.active().reversed; }));
  }

  // Typed and typed away again: the text is the same as at the request, so the answer still holds.
  Editor f;
  start(f);
  const results::DefinitionRequest request = f.read([](const State& s) {
    return results::DefinitionRequest{s.cursor_offset(), s.text};
  });
  f.with([](State& s, Window& w, Cx& cx) { s.replace_text_in_range(std::nullopt, "x", w, cx); });
  // Backspace also brings the caret from 30 back to 29; without that the answer would be dropped
  // for the caret even though the texts match.
  f.press("backspace");
  f.with([&](State& s, Window& w, Cx& cx) {
    results::apply_go_to_definition(s, request, {link_to("file:///main.rs", lsp_range(0, 4, 0, 9))}, w, cx);
  });
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{4, 9}}));

  // No location: nothing happens.
  f.select(29, 29);
  // The caret is back at 29 and the text is as requested, so the request still fits and only the
  // empty list keeps the selection in place.
  f.with([&](State& s, Window& w, Cx& cx) { results::apply_go_to_definition(s, request, {}, w, cx); });
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{29, 29}}));
}

TEST(LanguageResults, AWebDefinitionOpensInTheBrowserAndLeavesTheSelection) {
  Editor f;
  start(f);
  const results::DefinitionRequest request{29, f.read([](const State& s) { return s.text; })};
  f.with([&](State& s, Window& w, Cx& cx) {
    results::apply_go_to_definition(s, request, {link_to("https://docs.example/value", lsp_range(0, 4, 0, 9))}, w, cx);
  });
  EXPECT_EQ(f.t.platform().opened_urls(), (std::vector<std::string>{"https://docs.example/value"}));
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{29, 29}}));

  // A scheme that only starts like one stays in the editor.
  f.with([&](State& s, Window& w, Cx& cx) {
    // Calls the jump directly, without the request check that apply_go_to_definition makes first.
    // The selection moves to 4 to 9 in this editor, since the link's own address is not compared
    // with anything here.
    results::go_to_definition(s, link_to("httpx://value", lsp_range(0, 4, 0, 9)), w, cx);
  });
  EXPECT_EQ(f.t.platform().opened_urls().size(), 1u);
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{4, 9}}));
}

TEST(LanguageResults, HoverDefinitionsKeepTheirWordAndNeverAStaleOne) {
  struct Case {
    const char* name;
    size_t links;  // 0: the service found nothing
    std::optional<lsp::Range> origin;
    bool edited;
    IndexRange range;
    size_t locations;
  };
  const Case cases[] = {
      {"requested word", 2, std::nullopt, false, {24, 29}, 2},
      {"origin range", 1, lsp_range(1, 0, 1, 3), false, {24, 27}, 1},
      {"nothing found", 0, std::nullopt, false, {0, 0}, 0},
      {"stale", 1, std::nullopt, true, {0, 3}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor f;
    start(f);
    // A hovered definition from before, over "let".
    f.with([](State& s, Window&, Cx&) {
      // Gives the stale case something to lose. It also has one location, so there the range, 0 to
      // 3 against 24 to 29, is what shows that the old definition stayed.
      s.extras.hover_definition.update(0, 3, {link_to("file:///kw.rs", lsp_range(0, 0, 0, 3))});
    });
    const results::HoverRequest request{{24, 29}, f.read([](const State& s) { return s.text_version; })};
    if (c.edited) happen(f, Meanwhile::Typing);
    std::vector<lsp::LocationLink> links;
    for (size_t i = 0; i < c.links; ++i) links.push_back(link_to("file:///main.rs", lsp_range(0, 4, 0, 9), c.origin));
    f.with([&](State& s, Window&, Cx& cx) { results::apply_hover_definition(s, request, links, cx); });
    f.read([&](const State& s) {
      EXPECT_EQ(s.extras.hover_definition.range, c.range);
      // Both links are kept here, unlike in a jump, which takes the first. A fitting answer
      // without links resets the range to 0 to 0 and empties the list.
      EXPECT_EQ(s.extras.hover_definition.locations->size(), c.locations);
      return 0;
    });
  }
}

}  // namespace
}  // namespace kit_text_keys_test
