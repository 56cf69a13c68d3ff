// Configuring a field: the placeholder builder, the editor style kept as configured and resolved
// at each render, the code editor's language dropping its highlighter, the row count of an
// auto-growing text area, and the four updates scripts reach a field through.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "kit/base/input/base/state.h"
#include "kit/base/input/field_updates.h"
#include "kit/base/theme/theme.h"
#include "tests/kit/text/element/field_page.h"
#include "tests/kit/text/state/state_fixture.h"

namespace kit_text_state_test {
namespace {

using dedo_rive::input::FoldRange;
using dedo_rive::input::InputEdit;
using dedo_rive::input::InputEditorStyle;
using dedo_rive::input::InputHighlighter;
using dedo_rive::input::Rope;

// The builder is called on a freshly made state inside new_entity and then on a live field, since
// only the live field has notifications to count.
TEST(FieldConfig, PlaceholderKeepsTheLastTextAndDoesNotNotify) {
  StateFixture<InputMode> f;
  struct Case {
    std::vector<std::string> given;
    std::string kept;
  };
  // The three cases are two calls, where the last one wins, one call with an empty text, and no
  // call at all, which shows that a new field starts with an empty placeholder.
  for (const Case& c : {Case{{"first", "second"}, "second"}, Case{{""}, ""}, Case{{}, ""}}) {
    std::optional<zoda::Entity<InputBaseState<InputMode>>> made;
    f.in_window([&](Window& w, App& app) {
      made = app.new_entity<InputBaseState<InputMode>>([&](InputBaseState<InputMode>::Context& cx) {
        InputBaseState<InputMode> s(w, cx);
        // The cast picks the builder form of the call and its result is dropped. The same s is
        // used again in the next pass and returned afterwards, so the builder has to change s in
        // place and leave it usable.
        for (const std::string& text : c.given) (void)std::move(s).placeholder(zoda::SharedString(text));
        return s;
      });
    });
    EXPECT_EQ(f.t.read([&](const App& app) { return std::string(made->read(app).placeholder().view()); }), c.kept);
  }
  // On a live field the text changes without a repaint; the next render shows it.
  f.with([](auto& s, Window&, auto&) { (void)std::move(s).placeholder(zoda::SharedString("Find")); });
  EXPECT_EQ(f.notifications, 0u);
  EXPECT_EQ(f.read([](const auto& s) { return std::string(s.placeholder().view()); }), "Find");
}

TEST(FieldConfig, EditorStyleIsKeptAsGivenAndResolvedAtEachRender) {
  kit_text_element_test::FieldPage<InputMode> page;
  const zoda::Hsla red = zoda::hsla(0, 1, 0.5f, 1);
  InputEditorStyle given;
  given.foreground = red;  // set: kept through the render
  // Settling comes before the counter is reset, so notifications from the page's first renders are
  // not charged to set_editor_style.
  page.settle();
  page.notifications = 0;
  page.with([&](auto& s, Window&, auto&) { s.set_editor_style(given); });
  EXPECT_EQ(page.notifications, 0u);
  // Reads the configured and the shown style in one go and returns copies, so values taken before
  // a draw can be compared with those taken after it.
  auto both = [&] {
    return page.read([](const auto& s) { return std::pair(s.base_editor_style, s.editor_style); });
  };
  auto [base, shown] = both();
  EXPECT_EQ(base.foreground, red);
  EXPECT_TRUE(InputEditorStyle::is_unset(base.muted_color));
  EXPECT_EQ(shown.foreground, red);
  EXPECT_TRUE(InputEditorStyle::is_unset(shown.muted_color)) << "unresolved until the next render";

  page.draw();
  std::tie(base, shown) = both();
  // The expected colour is worked out from the theme the app holds now, so the test does not
  // depend on any particular palette.
  const auto theme = page.t.read([](const App& app) { return dedo_rive::theme::Theme::global(app).tokens.colors; });
  EXPECT_TRUE(InputEditorStyle::is_unset(base.muted_color)) << "the configured style stays as given";
  EXPECT_EQ(shown.foreground, red);
  EXPECT_EQ(shown.muted_color, given.resolved(theme).muted_color);
  EXPECT_FALSE(InputEditorStyle::is_unset(shown.muted_color));

  // A theme change shows at the next render without a new style.
  page.t.update([&](App& app) { dedo_rive::theme::Theme::global_mut(app).tokens.colors.muted_foreground = red; });
  page.draw();
  EXPECT_EQ(both().second.muted_color, red);
}

// A highlighter that does nothing. The test asks only whether one exists and which language it was
// made for, so the overrides return empty results.
struct MadeHighlighter : InputHighlighter {
  zoda::SharedString language() const override { return "test"; }
  void update(const std::optional<InputEdit>&, const Rope&, bool, Window&, App&) override {}
  std::vector<zoda::style::Highlight> styles(zoda::style::Range,
                                             const dedo_rive::input::HighlightStyleResolver&) override {
    return {};
  }
  std::vector<FoldRange> fold_ranges() override { return {}; }
  std::vector<FoldRange> fold_ranges_for_edit(size_t, size_t, const Rope&) override { return {}; }
};

TEST(FieldConfig, LanguageRenamesAndDropsTheHighlighterUntilTheNextEdit) {
  StateFixture<EditorMode> f;
  // The list is shared because the factory lambda stays in the field's layout mode after this call
  // returns. The test and the factory each hold a reference to it.
  auto made = std::make_shared<std::vector<std::string>>();
  f.with([&](auto& s, Window&, auto&) {
    s.layout_mode.set_highlighter_factory(
        std::make_shared<const zoda::Callback<std::unique_ptr<InputHighlighter>(std::string_view) const>>(
            [made](std::string_view language) {
              // Recording the requested language is how the test later tells that the highlighter
              // was made for the new name and not the old one.
              made->emplace_back(language);
              return std::make_unique<MadeHighlighter>();
            }));
  });
  auto has_highlighter = [&] {
    return f.read([](const auto& s) { return s.layout_mode.editor()->highlighter->has_value(); });
  };
  auto name = [&] {
    return f.read([](const auto& s) { return std::string(s.layout_mode.editor()->language.name().view()); });
  };
  // The first replacement makes the highlighter through the factory. Without it the checks below
  // that the highlighter is dropped would pass for a field that never had one.
  f.type("a");
  ASSERT_TRUE(has_highlighter());
  // Calls made so far are taken as the base, so the count at the end covers just the two passes of
  // the loop.
  const size_t before = made->size();

  for (const char* language : {"rust", "rust"}) {  // the same name again still drops it
    f.notifications = 0;
    f.with([&](auto& s, Window&, auto&) { (void)std::move(s).language(zoda::SharedString(language)); });
    EXPECT_EQ(name(), language);
    EXPECT_FALSE(has_highlighter());
    EXPECT_EQ(f.notifications, 0u) << "the caller notifies";
    // Typing is what brings the highlighter back. Each pass therefore adds one factory call, and
    // an extra or missing call shows up in the total after the loop.
    f.type("b");
    EXPECT_TRUE(has_highlighter()) << "made again by the next replacement";
    ASSERT_FALSE(made->empty());
    EXPECT_EQ(made->back(), language);
  }
  EXPECT_EQ(made->size(), before + 2);
}

TEST(FieldConfig, RowsUnderTheMinimumOfAnAutoGrowingFieldGiveTheMinimum) {
  StateFixture<TextareaMode> f;
  // Copies the auto-grow settings out of the field. The dereference needs a field that is
  // auto-growing, so set_auto_grow has to run before the first use.
  auto grow = [&] { return *f.read([](const auto& s) { return s.layout_mode.auto_grow(); }); };
  f.with([](auto& s, Window&, auto& cx) { s.set_auto_grow(3, 6, cx); });
  struct Case {
    uint32_t rows, expect_rows, expect_max;
  };
  // The minimum is 3. Asking for 2 or 0 rows gives 3, and asking for 5 gives 5. The maximum
  // follows the rows each time, so the configured 6 is replaced, and the last case shows it can
  // rise again from 3 to 5 on the same field.
  for (const Case& c : {Case{2, 3, 3}, Case{0, 3, 3}, Case{3, 3, 3}, Case{5, 5, 5}}) {
    f.with([&](auto& s, Window&, auto& cx) { s.set_rows(c.rows, cx); });
    EXPECT_EQ(grow().rows, c.expect_rows) << c.rows;
    EXPECT_EQ(grow().max_rows, c.expect_max) << c.rows;
    EXPECT_EQ(grow().min_rows, 3u) << c.rows;
  }
}

TEST(FieldConfig, ScriptUpdatesSetTheValueAndRepaintOnce) {
  StateFixture<InputMode> line;
  line.in_window([&](Window&, App& app) { dedo_rive::input::update_masked(app, *line.state, true); });
  // Parking the executor lets the notification be delivered before the next update. Each update
  // then counts on its own and two updates give exactly two notifications.
  line.t.run_until_parked();
  EXPECT_TRUE(line.read([](const auto& s) { return s.masked; }));
  line.in_window([&](Window&, App& app) { dedo_rive::input::update_loading(app, *line.state, true); });
  line.t.run_until_parked();
  EXPECT_TRUE(line.read([](const auto& s) { return s.loading; }));
  EXPECT_EQ(line.notifications, 2u);

  StateFixture<TextareaMode> area;
  area.in_window([&](Window&, App& app) { dedo_rive::input::update_rows(app, *area.state, 4); });
  area.t.run_until_parked();
  EXPECT_EQ(area.read([](const auto& s) { return s.layout_mode.rows(); }), 4u);
  // A maximum under the minimum becomes the minimum.
  area.in_window([&](Window&, App& app) { dedo_rive::input::update_auto_grow(app, *area.state, 5, 2); });
  area.t.run_until_parked();
  const auto grow = *area.read([](const auto& s) { return s.layout_mode.auto_grow(); });
  EXPECT_EQ(grow.min_rows, 5u);
  EXPECT_EQ(grow.max_rows, 5u);
  // One notification for update_rows and one for update_auto_grow.
  EXPECT_EQ(area.notifications, 2u);
}

}  // namespace
}  // namespace kit_text_state_test
