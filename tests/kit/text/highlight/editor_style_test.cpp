// The editor style against the kit theme, the empty highlight-style resolver, and the provided
// batch update of a highlighter.
#include "kit/base/input/editor/editor_style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/editor/highlighter.h"
#include "kit/base/theme/theme_tokens.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace {

using dedo_rive::input::FoldRange;
using dedo_rive::input::HighlightEditStep;
using dedo_rive::input::InputEdit;
using dedo_rive::input::InputEditorStyle;
using dedo_rive::input::InputHighlighter;
using dedo_rive::input::NoHighlightStyles;
using dedo_rive::input::Rope;
using dedo_rive::theme_tokens::ColorTokens;
using zoda::Hsla;

// Gives each token its own hue, 0.1 to 0.5, so a style colour filled from the wrong token fails
// its comparison. Border is the one with an alpha below 1, which shows that its alpha must come
// through the fallback unchanged.
ColorTokens test_theme() {
  ColorTokens theme;
  theme.foreground = zoda::hsla(0.1f, 0.2f, 0.3f, 1.0f);
  theme.muted_foreground = zoda::hsla(0.2f, 0.2f, 0.3f, 1.0f);
  theme.surface = zoda::hsla(0.3f, 0.2f, 0.3f, 1.0f);
  theme.border = zoda::hsla(0.4f, 0.2f, 0.3f, 0.9f);
  theme.accent = zoda::hsla(0.5f, 0.2f, 0.3f, 1.0f);
  return theme;
}

TEST(EditorStyleTest, ResolvedFillsUnsetColoursFromTheTheme) {
  const ColorTokens theme = test_theme();
  // Nothing is set here, so each colour that resolved() fills below can only come from the theme.
  const InputEditorStyle plain;
  const InputEditorStyle r = plain.resolved(theme);
  EXPECT_EQ(r.foreground, theme.foreground);
  EXPECT_EQ(r.muted_color, theme.muted_foreground);
  EXPECT_EQ(r.gutter_background, theme.surface);
  EXPECT_EQ(r.indent_guide_color, theme.border);
  // The selection keeps the accent's hue, saturation and lightness but not its alpha: 1.0 in the
  // theme becomes 0.4 here.
  EXPECT_EQ(r.selection_color, zoda::hsla(0.5f, 0.2f, 0.3f, 0.4f));
  // The theme's foreground reaches the cursor only because this style has neither a cursor colour
  // nor a foreground of its own.
  EXPECT_EQ(r.cursor_color, theme.foreground);
  // No fallback for the diagnostic colours and the optional ones.
  EXPECT_EQ(r.error_color, Hsla{});
  EXPECT_EQ(r.diagnostic_color, Hsla{});
  EXPECT_FALSE(r.whitespace_color);
  EXPECT_FALSE(r.active_line_background);
  EXPECT_EQ(r.highlight_styles, plain.highlight_styles);
}

TEST(EditorStyleTest, SetColoursAreKept) {
  const ColorTokens theme = test_theme();
  InputEditorStyle style;
  style.foreground = zoda::hsla(0.9f, 1.0f, 0.5f, 1.0f);
  // Any alpha above 0 counts as set, so even this faint 0.2 must not be replaced by the accent
  // fallback.
  style.selection_color = zoda::hsla(0.6f, 1.0f, 0.5f, 0.2f);
  style.error_color = zoda::hsla(0.0f, 1.0f, 0.5f, 1.0f);
  style.muted_color = zoda::hsla(0.7f, 1.0f, 0.5f, 0.0f);  // alpha 0: unset whatever the hue
  const InputEditorStyle r = style.resolved(theme);
  EXPECT_EQ(r.foreground, style.foreground);
  EXPECT_EQ(r.cursor_color, style.foreground) << "the cursor follows the style's own foreground";
  EXPECT_EQ(r.selection_color, style.selection_color) << "alpha 0.2 is kept";
  EXPECT_EQ(r.error_color, style.error_color);
  EXPECT_EQ(r.muted_color, theme.muted_foreground);

  // A cursor colour of its own takes precedence over the style's foreground. The style has to be
  // resolved again, since r was computed before this assignment.
  style.cursor_color = zoda::hsla(0.3f, 1.0f, 0.5f, 1.0f);
  EXPECT_EQ(style.resolved(theme).cursor_color, style.cursor_color);
}

TEST(EditorStyleTest, TheDefaultResolverStylesNothing) {
  const InputEditorStyle style;
  ASSERT_TRUE(style.highlight_styles);
  // Plain, dotted and empty names must all give no style, so a caller can ask for any of them
  // without a check first.
  for (const char* name : {"keyword", "string.escape", "", "comment"}) {
    EXPECT_FALSE(style.highlight_styles->style(name)) << name;
  }
  EXPECT_FALSE(NoHighlightStyles().style("keyword"));
  EXPECT_EQ(InputEditorStyle().highlight_styles, style.highlight_styles) << "one shared empty resolver";
}

// Records the updates it gets; the texts are only told apart by address.
struct RecordingHighlighter final : InputHighlighter {
  // One call of update(): the edit is copied, but the text is kept as an address, so the ropes
  // must outlive the comparisons made on it.
  struct Update {
    std::optional<InputEdit> edit;
    const Rope* text;
    bool folding;
  };
  std::vector<Update> updates;

  // update_batch is not overridden in this struct, so the test runs the base implementation and
  // sees what it passes to update().
  zoda::SharedString language() const override { return "test"; }
  void update(const std::optional<InputEdit>& edit, const Rope& text, bool folding, zoda::Window&,
              zoda::App&) override {
    updates.push_back({edit, &text, folding});
  }
  std::vector<zoda::style::Highlight> styles(zoda::style::Range,
                                             const dedo_rive::input::HighlightStyleResolver&) override {
    return {};
  }
  std::vector<FoldRange> fold_ranges() override { return {}; }
  std::vector<FoldRange> fold_ranges_for_edit(size_t, size_t, const Rope&) override { return {}; }
};

// Opening a window needs a root view; this one has nothing to draw and no state.
struct EmptyView : zoda_test::DrawsNothing<EmptyView> {};

TEST(HighlighterTest, UpdateBatchUpdatesOncePerStepInOrder) {
  zoda_test::TestApp t;
  auto window = t.open_window<EmptyView>([](zoda::Window&, zoda::App& app) {
    return app.new_entity<EmptyView>([](zoda::Context<EmptyView>&) { return EmptyView{}; });
  });
  // The steps point into this array, so it must stay in place until the last check of the test.
  const Rope texts[3] = {Rope("a"), Rope("b"), Rope("c")};
  std::vector<HighlightEditStep> steps;
  for (size_t i = 0; i < 3; ++i) {
    InputEdit edit;
    // The edits start at 0, 10 and 20 and end one byte later, so a skipped, repeated or swapped
    // step shows up in the comparison.
    edit.start_byte = i * 10;
    edit.new_end_byte = i * 10 + 1;
    steps.push_back({edit, &texts[i]});
  }
  // Declared outside the closures so that the records are still there once the window update has
  // returned.
  RecordingHighlighter highlighter;
  t.update([&](zoda::App& app) {
    // update() takes a window and an app, and update_window is what hands both to the callback.
    zoda::Result<void> done = app.update_window(window, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
      highlighter.update_batch(steps, true, w, inner);
    });
    // A failed ASSERT returns from this lambda only, and the test body then goes on to the size
    // check.
    ASSERT_TRUE(done);
  });
  // Must stop the test on a mismatch, because the loop below indexes three records.
  ASSERT_EQ(highlighter.updates.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(highlighter.updates[i].edit, steps[i].edit);
    EXPECT_EQ(highlighter.updates[i].text, steps[i].text);
    EXPECT_TRUE(highlighter.updates[i].folding);
  }
}

}  // namespace
