// The kit's tokens made from the current look, the font names and the theme list mods read.
#include "src/mods/look.h"

#include <gtest/gtest.h>

#include "kit/base/theme/theme.h"
#include "kit/base/theme/token_json.h"
#include "src/settings/colors.h"
#include "src/settings/effective.h"
#include "tests/app/mods/home_fixture.h"
#include "zoda_test/app.h"

namespace mods = mirvo_app::mods;
namespace settings = mirvo_app::settings;
namespace theme = dedo_rive::theme;

namespace {

// Installed settings and noted font names are process-wide state that outlives a test body, which
// is why the fixture has to undo both.
class Look : public mods_test::HomeFixture {
 protected:
  // Puts the default settings back and empties the noted names. Without it a later test in the
  // same process would begin with the last look installed here, and the check that noted_fonts()
  // starts empty could fail.
  ~Look() override {
    settings::install(settings::Settings{});
    mods::forget_noted_fonts();
  }
  // Builds a value and nothing more: the look takes effect when the test passes it to
  // settings::install.
  static settings::Settings with_theme(std::string name, bool dark) {
    settings::Settings s;
    s.theme = std::move(name);
    s.dark = dark;
    return s;
  }
  zoda_test::app::TestApp t;
};

}  // namespace

TEST_F(Look, TheTokensFollowTheLookWithTheCrossingsInOneStep) {
  // Names cross between the two sides: accent feeds primary while hover feeds accent, and raised
  // feeds muted while muted feeds muted_foreground. Renaming one after another in a single map
  // could read a value already replaced, so each token must come from the untouched input.
  const settings::ColorMap colors = {{"accent", "#112233"}, {"hover", "#445566"}, {"raised", "#778899"},
                                     {"muted", "#aabbcc"},  {"blocked", "#dd0000"}, {"background", "#000000"}};
  const support::json::Value tokens = mods::kit_token_object(colors);
  // Six colours go in and 18 tokens come out, so a token without a colour still has its entry. The
  // ring lookup below depends on that.
  ASSERT_EQ(tokens.size(), 18u);
  EXPECT_EQ(*tokens.find("primary")->as_string(), "#112233");
  EXPECT_EQ(*tokens.find("accent")->as_string(), "#445566");
  EXPECT_EQ(*tokens.find("muted")->as_string(), "#778899");
  EXPECT_EQ(*tokens.find("muted_foreground")->as_string(), "#aabbcc");
  EXPECT_EQ(*tokens.find("destructive")->as_string(), "#dd0000");
  EXPECT_EQ(*tokens.find("destructive_foreground")->as_string(), "#000000");
  EXPECT_EQ(*tokens.find("ring")->as_string(), "") << "a missing name gives the empty text";
  EXPECT_EQ(tokens.as_object()->front().key, "background");
  EXPECT_EQ(tokens.as_object()->back().key, "selection");

  // Light to dark: the colours and the appearance change together.
  settings::install(with_theme("paper", false));
  // apply_theme is given no look; it takes the installed one, so install has to come first.
  t.update([](zoda::App& app) { mods::apply_theme(app); });
  // The lambda returns the theme by value, so this copy still holds the light colours after the
  // global theme changes.
  const theme::Theme light = t.update([](zoda::App& app) { return theme::Theme::global(app); });
  EXPECT_EQ(light.appearance, theme::ThemeAppearance::Light);
  settings::install(with_theme("graphite", true));
  t.update([](zoda::App& app) { mods::apply_theme(app); });
  const theme::Theme dark = t.update([](zoda::App& app) { return theme::Theme::global(app); });
  EXPECT_EQ(dark.appearance, theme::ThemeAppearance::Dark);
  EXPECT_NE(dark.tokens.colors.background, light.tokens.colors.background);
  // The expected colours are worked out from the installed look, now graphite, through the same
  // mapping. This checks that the whole set reaches the kit; the mapping itself is checked above
  // with fixed values.
  auto expected = dedo_rive::theme_tokens::read_color_tokens(mods::kit_token_object(*settings::colors()),
                                                             dedo_rive::theme_tokens::Source::Value);
  ASSERT_TRUE(expected);
  EXPECT_EQ(dark.tokens.colors, *expected);

  // A look whose ring is no colour leaves the kit as it was.
  settings::Settings broken = with_theme("paper", false);
  // One bad value must hold back the whole look, including the dark flag: the settings ask for
  // light, yet the appearance below stays Dark.
  broken.colors = {{"ring", "nope"}};
  settings::install(broken);
  t.update([](zoda::App& app) { mods::apply_theme(app); });
  const theme::Theme kept = t.update([](zoda::App& app) { return theme::Theme::global(app); });
  EXPECT_EQ(kept.tokens.colors, dark.tokens.colors);
  EXPECT_EQ(kept.appearance, theme::ThemeAppearance::Dark);
}

TEST_F(Look, FontNamesWithoutDotNamesSortedOnce) {
  EXPECT_TRUE(mods::noted_fonts().empty()) << "nothing before the names are noted";
  // Five names become three: ".SF NS" goes for its leading dot, the second "Geist" as a repeat,
  // and the rest are sorted.
  mods::note_font_names({"Geist", ".SF NS", "Adwaita", "Geist", "JetBrains Mono"});
  EXPECT_EQ(mods::noted_fonts(), (std::vector<std::string>{"Adwaita", "Geist", "JetBrains Mono"}));
}

TEST_F(Look, TheThemeListNamesEachThemeWithItsColoursInKeyOrder) {
  const support::json::Value list = mods::theme_list();
  const auto themes = settings::themes();
  ASSERT_EQ(list.size(), themes.size());
  // Entries are matched by position, so the list must keep the order of settings::themes().
  for (size_t i = 0; i < themes.size(); ++i) {
    const support::json::Value& entry = (*list.as_array())[i];
    ASSERT_EQ(entry.as_object()->size(), 3u);
    EXPECT_EQ((*entry.as_object())[0].key, "light");
    EXPECT_EQ(*entry.find("name")->as_string(), themes[i].first);
    EXPECT_EQ(entry.find("colors")->size(), themes[i].second.size());
    const auto& colors = *entry.find("colors")->as_object();
    // The projection compares members by key alone; the colour values play no part in the order.
    EXPECT_TRUE(std::ranges::is_sorted(colors, {}, &support::json::Member::key));
  }
  EXPECT_EQ(*(*list.as_array())[0].find("name")->as_string(), themes[0].first);
}
