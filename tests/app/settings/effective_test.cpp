/*
 * Composes a person's settings and a layout's look into one Settings value, installs it, and
 * checks what the application then reports: fonts, zoom, colours and JSON. Most tests call
 * Settings::compose with a flag for a dark system, pass the result to install, and read it back
 * through free functions such as get, colors and font_size. The installed settings and the pixel
 * scale sink are shared between tests, so the fixture resets both first. The pane grip test needs
 * neither: it hands panes, point and zoom straight to grip_under.
 */
#include "src/settings/effective.h"

#include <gtest/gtest.h>

#include "src/settings/colors.h"
#include "tests/app/settings/settings_home.h"

namespace settings = mirvo_app::settings;

namespace {

// Every test starts from the settings a new UI thread has.
class Effective : public settings_test::Home {
 protected:
  void SetUp() override {
    settings_test::Home::SetUp();
    // The sink is cleared before the install, or putting the defaults back could be reported to a
    // sink that an earlier test left.
    settings::set_pixel_scale_sink(nullptr);
    settings::install(settings::Settings{});
  }
};

TEST_F(Effective, NewThreadStartsWithDefaultsAndGraphite) {
  EXPECT_EQ(*settings::get(), settings::Settings{});
  EXPECT_EQ(*settings::colors(), settings::resolve(settings::preset("graphite"), {}));
  // Installing a value equal to the one in force returns false, which shows that the defaults were
  // already installed.
  EXPECT_FALSE(settings::install(settings::Settings{}));
  EXPECT_EQ(settings::font_size(), 14.0f);
  EXPECT_EQ(settings::ui_font_size(), 13.0f);
}

TEST_F(Effective, LookWinsOverPersonOverDefaults) {
  settings::Person person;
  person.font = "Iosevka";
  person.font_size = 12;
  person.ui_font = "Inter";
  person.zoom = 1.5f;
  person.theme = settings::ThemeChoice::name("paper");
  person.appearance = settings::Appearance::Dark;
  person.colors = {{"accent", "#111111"}, {"muted", "#222222"}};
  person.pane_scrollbars = false;
  person.option_as_alt = settings::OptionAsAlt::Left;
  person.sounds.done = "done.mp3";

  // The last argument says whether the system is dark. The empty look lets the person's values
  // through.
  settings::Settings s = settings::Settings::compose(person, {}, false);
  EXPECT_EQ(s.font_family, "Iosevka");
  // The zoom of 1.5 is not multiplied in: compose keeps the size as written, and the scaled size
  // comes from settings::font_size.
  EXPECT_EQ(s.font_size, 12.0f);
  EXPECT_EQ(s.ui_font_family, "Inter");
  EXPECT_EQ(s.ui_font_size, 13.0f);
  // One name fills both places; the appearance is dark whatever the system says.
  EXPECT_EQ(s.theme_light, "paper");
  EXPECT_EQ(s.theme_dark, "paper");
  EXPECT_EQ(s.theme, "paper");
  EXPECT_TRUE(s.dark);
  EXPECT_FALSE(s.pane_scrollbars);
  EXPECT_EQ(s.option_as_alt, settings::OptionAsAlt::Left);
  EXPECT_EQ(s.sounds.done, "done.mp3");

  settings::Look look;
  look.theme = settings::ThemeChoice::light_dark("paper", "ink");
  look.colors = std::map<std::string, std::string>{{"muted", "#333333"}, {"ring", "#444444"}};
  look.font = "Look Mono";
  look.font_size = 16;
  look.terminal_padding = std::array{4.0f, 2.0f};
  look.terminal_opacity = 1.5f;
  // Back to System, because Dark would pick ink whatever the flag says and the light and dark
  // checks below could not differ.
  person.appearance = settings::Appearance::System;
  s = settings::Settings::compose(person, look, false);
  EXPECT_EQ(s.font_family, "Look Mono");
  EXPECT_EQ(s.font_size, 16.0f);
  EXPECT_EQ(s.ui_font_family, "Inter");
  EXPECT_EQ(s.theme_light, "paper");
  EXPECT_EQ(s.theme_dark, "ink");
  EXPECT_EQ(s.theme, "paper");  // the system is light
  EXPECT_EQ(settings::Settings::compose(person, look, true).theme, "ink");
  // The two maps merge by key: accent is the person's alone, ring the look's alone, and muted,
  // named in both, takes the look's #333333.
  EXPECT_EQ(s.colors, (settings::ColorMap{{"accent", "#111111"}, {"muted", "#333333"}, {"ring", "#444444"}}));
  EXPECT_EQ(s.terminal_padding, (settings::TerminalPadding{4, 2}));
  // Opacity is clamped to 0..1 instead of being refused: 1.5 becomes 1, and -0.2 below becomes 0.
  EXPECT_EQ(s.terminal_opacity, 1.0f);
  look.terminal_opacity = -0.2f;
  EXPECT_EQ(settings::Settings::compose(person, look, true).terminal_opacity, 0.0f);

  person.appearance = settings::Appearance::Light;
  EXPECT_FALSE(settings::Settings::compose(person, {}, true).dark);
  // With no theme chosen the default pair is paper for light and graphite for dark, so the flag
  // alone decides.
  EXPECT_EQ(settings::Settings::compose(settings::Person{}, {}, false).theme, "paper");
  EXPECT_EQ(settings::Settings::compose(settings::Person{}, {}, true).theme, "graphite");
}

TEST_F(Effective, ProblemsAreListedInOrder) {
  settings::Settings s;
  EXPECT_TRUE(s.problems().empty());

  s.theme_light = "solar";
  s.theme_dark = "solar";
  // Colours are reported by name, not in the order written, so a comes before b. The eight digits
  // of c are a valid colour with alpha and give no line.
  s.colors = {{"b", "red"}, {"a", "say \"hi\""}, {"c", "#12345678"}};
  s.minimum_contrast = 22;
  s.font_size = 5;
  EXPECT_EQ(s.problems(), (std::vector<std::string>{
                              // one theme for both appearances is reported once
                              "theme \"solar\" is not one of graphite, ink, moss, paper and there is no themes/solar.json",
                              "colors.a: \"say \\\"hi\\\"\" is not #rrggbb or #rrggbbaa",
                              "colors.b: \"red\" is not #rrggbb or #rrggbbaa",
                              "minimum_contrast 22 is outside 1..21",
                              "font_size 5 is outside 6..72",
                          }));

  s = settings::Settings{};
  // A name with a slash can never be a theme file, so its text differs from that of a merely
  // unknown name. Two different bad names give a line each, light first.
  s.theme_light = "a/b";
  s.theme_dark = "nope";
  s.minimum_contrast = 0.5f;
  s.font_size = 72.5f;
  EXPECT_EQ(s.problems(), (std::vector<std::string>{
                              "theme \"a/b\" is not one of graphite, ink, moss, paper and cannot name a file in themes/",
                              "theme \"nope\" is not one of graphite, ink, moss, paper and there is no themes/nope.json",
                              "minimum_contrast 0.5 is outside 1..21",
                              "font_size 72.5 is outside 6..72",
                          }));
  s = settings::Settings{};
  // Both ranges include their ends; 21 is the highest contrast and 6 the smallest size that pass.
  s.minimum_contrast = 21;
  s.font_size = 6;
  EXPECT_TRUE(s.problems().empty());
}

// Set by the sink in the next test. At namespace scope it can be written by a lambda without a
// capture.
float effective_scale_seen = 0;

TEST_F(Effective, InstallingReportsOnlyRealChanges) {
  settings::set_pixel_scale_sink([](float scale) { effective_scale_seen = scale; });
  settings::Person person;
  person.zoom = 1.2f;
  person.theme = settings::ThemeChoice::name("paper");
  settings::Settings s = settings::Settings::compose(person, {}, true);
  // Taken before the install, to show that installing replaces the shared value and does not alter
  // it in place.
  auto before = settings::get();
  EXPECT_TRUE(settings::install(s));
  EXPECT_EQ(effective_scale_seen, 1.2f);
  EXPECT_FALSE(settings::install(s));
  EXPECT_EQ(before->theme, "graphite");  // a handle taken earlier keeps what it took
  EXPECT_EQ(settings::get()->theme, "paper");
  EXPECT_EQ(settings::colors()->at("background"), "#ffffff");

  s.colors["accent"] = "#010203";  // one colour override alone is a change
  EXPECT_TRUE(settings::install(s));
  EXPECT_EQ(settings::colors()->at("accent"), "#010203");
  EXPECT_FALSE(settings::install(s));
}

TEST_F(Effective, ColoursComeFromTheThemeInEffectAndItsOverrides) {
  // The file must be there before settings that name retro are installed, as the colours checked
  // below come from it.
  write("themes/retro.json", R"({"background": "#000000", "foreground": "#00ff00", "selection": "#003300",
    "ansi": ["#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
             "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"],
    "colors": {"accent": "#ff0000", "ring": "#00ff00", "muted": "#0000ff"}})");
  settings::Person person;
  person.theme = settings::ThemeChoice::name("retro");
  person.colors = {{"ring", "#ffffff"}, {"dim", "red"}};
  settings::Look look;
  look.colors = std::map<std::string, std::string>{{"muted", "#808080"}};
  ASSERT_TRUE(settings::install(settings::Settings::compose(person, look, true)));
  // Layout look, then person, then theme file, then the computed value.
  EXPECT_EQ(settings::color("muted"), *settings::parse_hex("#808080"));
  EXPECT_EQ(settings::color("ring"), *settings::parse_hex("#ffffff"));
  EXPECT_EQ(settings::color("accent"), *settings::parse_hex("#ff0000"));
  // Neither the file nor the overrides name terminal_foreground, so it is computed from the
  // theme's foreground.
  EXPECT_EQ(settings::color("terminal_foreground"), *settings::parse_hex("#00ff00"));
  // A missing name or a value that is no colour shows as magenta.
  const settings::Hsla magenta{0.83f, 1, 0.5f, 1};
  EXPECT_EQ(settings::color("dim"), magenta);
  EXPECT_EQ(settings::color("no such name"), magenta);

  // A theme that does not load shows as graphite (with the settings' own overrides).
  person.theme = settings::ThemeChoice::name("gone");
  ASSERT_TRUE(settings::install(settings::Settings::compose(person, {}, true)));
  EXPECT_EQ(settings::colors()->at("background"), "#17191d");
  // The person's ring override survives the fallback, while accent is graphite's own value and not
  // the #ff0000 of the retro theme installed before.
  EXPECT_EQ(settings::colors()->at("ring"), "#ffffff");
  EXPECT_EQ(settings::colors()->at("accent"), "#96b2d7");
}

TEST_F(Effective, ZoomMovesInTenthsBetweenHalfAndThree) {
  // next_zoom takes only a step and starts from the installed zoom, so each starting value has to
  // be composed and installed first.
  auto zoom_to = [](float zoom) {
    settings::Person person;
    person.zoom = zoom;
    settings::install(settings::Settings::compose(person, {}, true));
  };
  zoom_to(1.0f);
  // Adding 0.1f ten times in plain float arithmetic ends slightly above 2. The exact comparison
  // below holds only if each step lands on a clean tenth.
  for (int i = 0; i < 10; ++i) zoom_to(settings::next_zoom(+1));
  EXPECT_EQ(settings::zoom(), 2.0f);
  EXPECT_EQ(settings::font_size(), 28.0f);
  EXPECT_EQ(settings::ui_font_size(), 26.0f);
  // A step first brings the zoom to the nearest tenth, halves upwards, then moves and clamps to
  // 0.5..3. So 1.25 counts as 1.3 and goes to 1.4 or 1.2, and 2.96 counts as 3.0 and stays there.
  // Step 0 goes back to 1.
  struct Case {
    float zoom;
    int step;
    float expected;
  } cases[] = {
      {3.0f, +1, 3.0f}, {0.5f, -1, 0.5f}, {2.7f, 0, 1.0f}, {1.25f, +1, 1.4f},
      {1.25f, -1, 1.2f}, {1.0f, -1, 0.9f}, {0.55f, -1, 0.5f}, {2.96f, +1, 3.0f},
  };
  for (const Case& c : cases) {
    zoom_to(c.zoom);
    EXPECT_EQ(settings::next_zoom(c.step), c.expected) << c.zoom << " " << c.step;
  }
}

TEST_F(Effective, ScriptsSeeTheSettingsAsJson) {
  settings::Person person;
  person.zoom = 1.2f;
  person.colors = {{"accent", "#123456"}};
  person.sounds.blocked = "b.mp3";
  settings::Look look;
  look.terminal_opacity = 0.5f;
  // The whole text is compared, so member order counts. The zoom shows the float 1.2 widened to a
  // double, colors holds just the overrides and not the resolved theme, and the unset done sound
  // is left out.
  EXPECT_EQ(support::json::to_string(settings::settings_json(settings::Settings::compose(person, look, true))),
            R"({"font_family":"JetBrains Mono","font_size":14.0,"font_ligatures":false,"ui_font_family":"Geist",)"
            R"("ui_font_size":13.0,"zoom":1.2000000476837158,"theme":"graphite","theme_light":"paper",)"
            R"("theme_dark":"graphite","dark":true,"colors":{"accent":"#123456"},"pane_scrollbars":true,)"
            R"("terminal_padding":[10.0,6.0],"terminal_opacity":0.5,"clipboard_write":true,"minimum_contrast":1.0,)"
            R"("option_as_alt":"auto","sounds":{"enabled":true,"blocked":"b.mp3"}})");
  settings::Settings odd;
  // JSON has no infinity, so the member stays but its value is null.
  odd.font_size = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(settings::settings_json(odd).find("font_size")->is_null());
}

TEST_F(Effective, TheFindFieldTakesItsColoursFromTheTheme) {
  settings::Settings chosen;
  chosen.colors = {{"input", "#102030"}, {"muted", "#405060"}};
  settings::install(chosen);
  const settings::FindFieldColors colors = settings::find_field_colors();
  EXPECT_EQ(colors.background, settings::color("input"));
  // Comparing with the literal as well proves that the override took effect; two equal wrong
  // colours would pass the check above.
  EXPECT_EQ(colors.background, settings::parse_hex("#102030"));
  EXPECT_EQ(colors.placeholder, settings::parse_hex("#405060"));
  EXPECT_EQ(colors.text, settings::color("foreground"));
  EXPECT_EQ(colors.cursor, settings::color("foreground"));
  EXPECT_EQ(colors.border, settings::color("border"));
  EXPECT_EQ(colors.selection, settings::color("selection"));
  settings::install(settings::Settings{});
}

// The grip strip runs across a pane's top, as high as its header times the zoom; the first
// movable pane with bounds that holds the point is the one.
TEST_F(Effective, ThePaneGripUnderThePointerScalesWithTheZoom) {
  using Bounds = settings::GripPane::Bounds;
  // grip_under answers with an index into this list, so the order of the entries is part of the
  // expected results.
  const std::vector<settings::GripPane> panes = {
      {std::nullopt, true, std::nullopt},              // not laid out yet
      {Bounds{0, 0, 100, 100}, false, std::nullopt},   // not movable
      {Bounds{0, 0, 100, 100}, true, 24.0f},           // its own header height
      {Bounds{100, 0, 100, 10}, true, std::nullopt},   // shorter than its header
      {Bounds{0, 0, 100, 100}, true, std::nullopt},    // never reached where the third holds the point
  };
  // Left and top edges are inside, right and bottom edges outside. The strip is the header times
  // the zoom, cut off at the pane's own height: pane 2 has 24 * 2 = 48, so y 47 hits and 48
  // misses, while pane 3 is 10 high and misses at y 10 even at zoom 3.
  struct Case {
    float x, y, zoom;
    std::optional<size_t> pane;
  } cases[] = {
      {0, 0, 1, 2},        {99.9f, 23.9f, 1, 2},   {50, 24, 1, std::nullopt}, {50, 47, 2, 2},
      {50, 48, 2, std::nullopt}, {100, 0, 1, 3},   {150, 9.9f, 3, 3},          {150, 10, 3, std::nullopt},
      {200, 5, 1, std::nullopt}, {-0.1f, 5, 1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(settings::grip_under(panes, c.x, c.y, c.zoom), c.pane) << c.x << "," << c.y;
  // A pane without a header height of its own uses 18, which the zoom scales too: 18 * 1.5 = 27,
  // so y 26.9 still hits.
  const std::vector<settings::GripPane> default_header = {{Bounds{0, 0, 100, 100}, true, std::nullopt}};
  EXPECT_EQ(settings::grip_under(default_header, 5, 17.9f, 1), 0u);
  EXPECT_EQ(settings::grip_under(default_header, 5, 18, 1), std::nullopt);
  EXPECT_EQ(settings::grip_under(default_header, 5, 26.9f, 1.5f), 0u);
}

}  // namespace
