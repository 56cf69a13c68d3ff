// The code editor's document colours and semantic tokens as edits refresh them, with services
// the test answers, on the virtual clock: the pause before asking, cancelling on every edit, the
// legend taken once per refresh, the limits and the equal answers that change nothing, and the
// swatches the editor then draws.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/text/element/field_page.h"
#include "tests/kit/text/keys/field_window.h"
#include "tests/kit/text/lsp/fake_services.h"

namespace kit_text_lsp_test {
namespace {

using dedo_rive::input::DocumentColor;
using dedo_rive::input::SemanticToken;
using kit_text_keys_test::EditorMode;
using kit_text_keys_test::FieldWindow;
using zoda::App;
using zoda::Window;
using Editor = FieldWindow<EditorMode>;
using State = Editor::State;
using Cx = Editor::Cx;
using Colors = std::vector<lsp::ColorInformation>;

// The whole wait between an edit and the request; the first test splits it into 99 ms and 1 ms to
// find its edge.
constexpr zoda::Duration kPause = zoda::Duration::milliseconds(100);

// Seven columns, the length of a "#rrggbb" literal, and always opaque.
lsp::ColorInformation color_at(uint32_t line, uint32_t start, float r, float g, float b) {
  return {{{line, start}, {line, start + 7}}, {r, g, b, 1}};
}

// Held by shared pointer because the editor keeps the same objects: a test answers through its
// copy after the editor has asked.
struct Services {
  std::shared_ptr<FakeColors> colors = std::make_shared<FakeColors>();
  std::shared_ptr<FakeTokens> tokens = std::make_shared<FakeTokens>();
};

// An editor holding `text` with both services installed and its redraws counted.
Services install_services(Editor& f, std::string_view text) {
  // The text goes in before the providers, so this first value asks nothing of them. The legend is
  // filled beforehand too, since the editor reads it as soon as a refresh starts.
  Services out;
  out.tokens->current.token_types = {"keyword", "variable"};
  f.set_value(text);
  f.with([&](State& st, Window&, Cx&) {
    st.extras.lsp.document_color_provider = out.colors;
    st.extras.lsp.semantic_token_provider = out.tokens;
  });
  return out;
}

// Without a range the text goes in at the selection. Each call is one edit and so starts one
// refresh.
void type_keys(Editor& f, std::string_view text) {
  f.with([&](State& st, Window& w, Cx& cx) { st.replace_text_in_range(std::nullopt, text, w, cx); });
}

// Counts the field's notifications during `step` alone: the subscription is made just before it
// and dropped on return. It sits in an optional because it can be made only inside the window
// callback but has to outlive it.
size_t count_redraws(Editor& f, const std::function<void()>& step) {
  size_t redraws = 0;
  std::optional<zoda::Subscription> sub;
  f.in_window([&](Window&, App& app) {
    sub.emplace(app.observe(*f.field, [&](zoda::Entity<State>, App&) { ++redraws; }));
  });
  step();
  return redraws;
}

TEST(DocumentFeatures, ServicesAreAskedOnlyOnceTypingPauses) {
  Editor f;
  Services s = install_services(f, "x");
  // Each key comes 99 ms after the one before, so a pause that did not restart would run out
  // during the second wait and a request would show up in the counts below.
  for (const char* key : {"a", "b", "c"}) {
    type_keys(f, key);
    f.t.advance_clock(zoda::Duration::milliseconds(99));
    f.t.run_until_parked();
  }
  EXPECT_EQ(s.colors->replies.asked, 0u);
  EXPECT_TRUE(s.tokens->asked.empty());
  EXPECT_EQ(s.tokens->legends, 3u) << "the legend is taken once per refresh";
  // Completes 100 ms since the last key. One request covers all three edits, and its range 0 to 4
  // is the whole text, "x" and the three typed letters.
  f.t.advance_clock(zoda::Duration::milliseconds(1));
  f.t.run_until_parked();
  EXPECT_EQ(s.colors->replies.asked, 1u);
  EXPECT_EQ(s.tokens->asked, (std::vector<zoda::IndexRange>{{0, 4}}));
  EXPECT_EQ(s.tokens->legends, 3u);
}

TEST(DocumentFeatures, ColoursAreConvertedSortedAndStoredUnlessTooManyOrEqual) {
  Editor f;
  Services s = install_services(f, "#00ff00 #ff0000\n");
  // Any edit would do: it starts the refresh whose request is answered below.
  type_keys(f, " ");
  f.t.advance_clock(kPause);
  f.t.run_until_parked();
  const size_t first = count_redraws(f, [&] {
    // Given in reverse order, so the expected list also shows the sorting.
    s.colors->replies.answer(Colors{color_at(0, 8, 1, 0, 0), color_at(0, 0, 0, 1, 0)});
    f.t.run_until_parked();
  });
  EXPECT_GE(first, 1u);
  const std::vector<DocumentColor> expected{{{{0, 0}, {0, 7}}, zoda::Hsla{1.0f / 3, 1, 0.5f, 1}},
                                            {{{0, 8}, {0, 15}}, zoda::Hsla{0, 1, 0.5f, 1}}};
  EXPECT_EQ(f.read([](const State& st) { return st.extras.lsp.document_colors; }), expected);

  struct Case {
    const char* name;
    std::optional<Colors> answer;  // none: the service fails
    bool replaced;
  };
  Colors many(10'001, color_at(0, 0, 0, 0, 1));
  Colors limit(10'000, color_at(0, 0, 0, 0, 1));
  // The rows build on each other: the first repeats the colours stored above, the next two must
  // leave them in place, and the last replaces them, so it has to stay last.
  const Case cases[] = {
      {"the same colours again", Colors{color_at(0, 0, 0, 1, 0), color_at(0, 8, 1, 0, 0)}, false},
      {"a failure", std::nullopt, false},
      {"10,001 colours", many, false},
      {"10,000 colours", limit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<DocumentColor> before = f.read([](const State& st) { return st.extras.lsp.document_colors; });
    // Refreshes without an edit, so a redraw or a changed list can come only from the answer and
    // not from typing.
    f.with([](State& st, Window& w, Cx& cx) {
      dedo_rive::input::InputModeKind<EditorMode>::refresh_language_features(st, w, cx);
    });
    f.t.advance_clock(kPause);
    f.t.run_until_parked();
    // Counting starts once the request is waiting, which leaves out redraws made while the refresh
    // was being set up.
    const size_t redraws = count_redraws(f, [&] {
      if (c.answer) s.colors->replies.answer(*c.answer);
      else s.colors->replies.answer(service_failure());
      f.t.run_until_parked();
    });
    const std::vector<DocumentColor> after = f.read([](const State& st) { return st.extras.lsp.document_colors; });
    EXPECT_EQ(after != before, c.replaced);
    EXPECT_EQ(redraws > 0, c.replaced);
    if (c.replaced) EXPECT_EQ(after.size(), 10'000u);
  }
}

TEST(DocumentFeatures, TokensAreDecodedWithTheLegendOfTheirRefreshAndEqualOnesChangeNothing) {
  Editor f;
  Services s = install_services(f, "let x = 1;\n");
  type_keys(f, " ");
  // The legend changes after the request was made: the answer is read with the earlier one.
  s.tokens->current.token_types = {"variable"};
  f.t.advance_clock(kPause);
  f.t.run_until_parked();
  // Five numbers a token: line step, start step, length, type index, modifiers. The second starts
  // at 0 + 4 with type 1, "variable"; the third starts at 4 + 2 with type 2, beyond a legend of
  // two names, and is dropped. Read with the later legend, type 0 would come out as "variable"
  // instead of "keyword".
  const lsp::SemanticTokens answer{std::nullopt, {0, 0, 3, 0, 0, 0, 4, 1, 1, 0, 0, 2, 1, 2, 0}};
  s.tokens->replies.answer(answer);
  f.t.run_until_parked();
  const std::vector<SemanticToken> expected{{{{0, 0}, {0, 3}}, zoda::SharedString("keyword")},
                                            {{{0, 4}, {0, 5}}, zoda::SharedString("variable")}};
  EXPECT_EQ(f.read([](const State& st) { return st.extras.lsp.semantic_tokens; }), expected)
      << "the third token's type is unknown to the legend";

  // The next refresh takes the legend anew, so the two names must be back for the same numbers to
  // decode to an equal list.
  s.tokens->current.token_types = {"keyword", "variable"};
  f.with([](State& st, Window& w, Cx& cx) {
    dedo_rive::input::InputModeKind<EditorMode>::refresh_language_features(st, w, cx);
  });
  f.t.advance_clock(kPause);
  f.t.run_until_parked();
  const size_t redraws = count_redraws(f, [&] {
    s.tokens->replies.answer(answer);
    f.t.run_until_parked();
  });
  EXPECT_EQ(redraws, 0u);
}

TEST(DocumentFeatures, ANewValueDropsTheListsAndTheNextRenderAsksAgain) {
  kit_text_element_test::FieldPage<EditorMode> page;
  auto colors = std::make_shared<FakeColors>();
  page.with([&](auto& st, Window&, auto&) {
    st.extras.lsp.document_color_provider = colors;
    // Put in by hand, so there is a list to drop without a request having been made for it.
    st.extras.lsp.document_colors = {{{{0, 0}, {0, 7}}, zoda::Hsla{0, 1, 0.5f, 1}}};
  });
  page.with([](auto& st, Window& w, auto& cx) { st.set_value("#0000ff", w, cx); });
  page.read([](const auto& st) {
    EXPECT_TRUE(st.extras.lsp.document_colors.empty());
    EXPECT_FALSE(st.extras.lsp.document_color_task.has_value()) << "no request pending after the new value";
    return 0;
  });
  // Setting the value leaves no request pending; it is this render that starts the refresh, and
  // the pause then runs as after an edit.
  page.draw();
  page.t.advance_clock(kPause);
  page.t.run_until_parked();
  EXPECT_EQ(colors->replies.asked, 1u);
}

TEST(DocumentFeatures, ASwatchFillsTheLiteralAndItsTextStandsOut) {
  kit_text_element_test::FieldPage<EditorMode> page;
  page.set_value("a #ff0000 b");
  const zoda::Hsla red{0, 1, 0.5f, 1};
  const zoda::Hsla dark{0.6f, 1, 0.2f, 1};
  // The two swatches lie on either side of the lightness test below: red has exactly 0.5 and is
  // not treated as dark, the other has 0.2.
  for (const zoda::Hsla swatch : {red, dark}) {
    // No provider is installed, so the list set here stays until the next round replaces it.
    page.with([&](auto& st, Window&, auto&) { st.extras.lsp.document_colors = {{{{0, 2}, {0, 9}}, swatch}}; });
    page.settle();
    // Looked up by colour: the swatch must be the one thing painted in it, a single path seven
    // advances wide.
    const std::vector<kit_text_element_test::Prim> fills = page.painted(swatch);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].kind, kit_text_element_test::Prim::Kind::Path);
    EXPECT_NEAR(fills[0].bounds.size.width.value, 7 * kit_text_element_test::kAdvance, 0.5f);
    // On a dark swatch the seven glyphs over it turn white (the field's own text is black).
    if (swatch.l < 0.5f) {
      size_t glyphs = 0;
      for (const auto& prim : page.painted(zoda::Hsla{0, 0, 1, 1}))
        glyphs += prim.kind == kit_text_element_test::Prim::Kind::Sprite;
      EXPECT_EQ(glyphs, 7u);
    }
  }
}

}  // namespace
}  // namespace kit_text_lsp_test

namespace kit_text_lsp_test {
namespace {

TEST(InlineSuggestion, ItsLinesShowMutedAfterTheCaretWhileTheEditorIsFocused) {
  kit_text_element_test::FieldPage<EditorMode> page;
  page.set_value("be\nx");
  page.focus();
  // Offset 2 is the end of "be", before the line break, so the suggestion's first line has no text
  // to its right.
  page.set_selection(2, 2);
  page.with([](auto& st, Window&, auto&) { st.extras.inline_completion.item = suggestion("ta\nend"); });
  page.settle();
  zoda::Hsla muted = page.style().muted_color;
  // The suggestion is drawn at half the muted colour's alpha, and the lookup by colour has to ask
  // for exactly that.
  muted.a *= 0.5f;
  std::vector<kit_text_element_test::Prim> glyphs = page.painted(muted);
  std::erase_if(glyphs, [](const auto& p) { return p.kind != kit_text_element_test::Prim::Kind::Sprite; });
  // Two glyphs and three; the line break in the suggestion paints none.
  ASSERT_EQ(glyphs.size(), 5u) << "\"ta\" after the caret, \"end\" on a row of its own";
  // "ta" right of the caret on its row, "end" on the row below it.
  const zoda::Bounds<zoda::Pixels> caret = page.read([](const auto& st) { return *st.last_layout->cursor_bounds; });
  size_t after_caret = 0, below = 0;
  for (const auto& g : glyphs) {
    // Half a line of slack, since a glyph's box need not start at the same height as the caret.
    const bool same_row = g.bounds.origin.y.value < caret.origin.y.value + kit_text_element_test::kLineHeight / 2;
    after_caret += same_row && g.bounds.origin.x.value >= caret.origin.x.value;
    below += !same_row;
  }
  EXPECT_EQ(after_caret, 2u);
  EXPECT_EQ(below, 3u);

  // Without the focus nothing of it shows.
  page.in_window([](Window& w, App&) { w.blur(); });
  // The suggestion itself is still set; a new frame is needed for the lost focus to show in what
  // is painted.
  page.settle();
  EXPECT_TRUE(page.painted(muted).empty());
}

}  // namespace
}  // namespace kit_text_lsp_test
