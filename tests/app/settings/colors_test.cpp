/*
 * Checks how a palette becomes the full map of named interface colours, and how presets and theme
 * files are listed. resolve() derives the map from a palette, and overrides win over the derived
 * values. themes() returns the presets followed by the usable files of the themes folder, as pairs
 * of name and map. The last test measures text contrast on the resolved presets with a luminance()
 * of its own.
 */
#include "src/settings/colors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/app/settings/settings_home.h"

namespace settings = mirvo_app::settings;

namespace {

void expect_colors(const settings::ColorMap& map, std::initializer_list<std::pair<const char*, const char*>> expected,
                   const char* theme) {
  // Only the listed names are compared; others in the map are ignored. A missing name ends this
  // call before the iterator is dereferenced, but not the test that made it.
  for (const auto& [name, text] : expected) {
    auto it = map.find(name);
    ASSERT_NE(it, map.end()) << theme << " " << name;
    EXPECT_EQ(it->second, text) << theme << " " << name;
  }
}

TEST(ResolvedColors, DarkPresetGraphite) {
  // Colours of eight digits carry alpha at the end: hover "#ffffff0e" is white at 14/255, about
  // 5.5%.
  settings::ColorMap map = settings::resolve(settings::preset("graphite"), {});
  expect_colors(map,
                {{"background", "#17191d"},    {"terminal_foreground", "#d2d4d9"}, {"foreground", "#eeeeef"},
                 {"surface", "#17191d"},       {"canvas", "#131518"},              {"chrome", "#101114"},
                 {"popover", "#25272b"},       {"raised", "#2c2e31"},              {"hover", "#ffffff0e"},
                 {"selected", "#ffffff17"},    {"border", "#ffffff18"},            {"input", "#ffffff24"},
                 {"muted", "#98999b"},         {"dim", "#696a6d"},                 {"accent", "#96b2d7"},
                 {"accent_foreground", "#17191d"}, {"solid", "#eeeeef"},           {"solid_foreground", "#111215"},
                 {"ring", "#adaeb0"},          {"selection", "#394454"},           {"cursor", "#d2d4d9"},
                 {"working", "#e5c07b"},       {"blocked", "#f0705f"},             {"done", "#76a8ff"},
                 {"idle", "#696a6d"},          {"unknown", "#696a6d"},             {"ansi0", "#45484f"},
                 {"ansi15", "#f0f0f2"}},
                "graphite");
  // 26 named colours plus ansi0 to ansi15, 42 together; this catches an added name that the list
  // above does not mention.
  EXPECT_EQ(map.size(), 26u + 16u);
}

TEST(ResolvedColors, LightPresetPaper) {
  // On a light background the overlays turn black: hover is "#0000000c" here, but white in the
  // dark preset.
  settings::ColorMap map = settings::resolve(settings::preset("paper"), {});
  expect_colors(map,
                {{"background", "#ffffff"}, {"foreground", "#1b1b1e"}, {"canvas", "#fafaf9"},
                 {"chrome", "#f1f1ee"},     {"popover", "#ffffff"},    {"raised", "#f6f6f6"},
                 {"hover", "#0000000c"},    {"selected", "#00000012"}, {"border", "#00000017"},
                 {"input", "#00000026"},    {"muted", "#69696b"},      {"dim", "#969698"},
                 {"idle", "#a8a8aa"},       {"ring", "#5f5f62"},       {"solid_foreground", "#ffffff"},
                 {"cursor", "#25272c"},     {"working", "#9a6700"},    {"accent", "#1f62d0"}},
                "paper");
}

TEST(ResolvedColors, MissingStatusAndCursorFallBackAndOverridesWin) {
  settings::Palette p = settings::preset("ink");
  p.status.reset();
  p.cursor.reset();
  // With the weights 0.2126, 0.7152 and 0.0722 on the raw bytes 13, 163 and 113 the sum is 127.5,
  // half of 255. The white hover below shows that this limit counts as dark.
  p.background = 0x0da371;  // luminance exactly one half: dark
  settings::ColorMap map = settings::resolve(p, {{"foreground", "#000000"}, {"extra", "anything"}});
  EXPECT_EQ(map.at("working"), "#d9be82");  // ANSI 3
  EXPECT_EQ(map.at("blocked"), "#e58c9a");  // ANSI 1
  EXPECT_EQ(map.at("done"), "#91b6ee");     // ANSI 4
  EXPECT_EQ(map.at("cursor"), "#cdd6e4");   // the foreground
  EXPECT_EQ(map.at("hover"), "#ffffff0e");
  // The interface text colour is replaced, the terminal's is not; unknown names are added.
  EXPECT_EQ(map.at("foreground"), "#000000");
  EXPECT_EQ(map.at("terminal_foreground"), "#cdd6e4");
  EXPECT_EQ(map.at("extra"), "anything");
}

using ThemeList = settings_test::Home;

TEST_F(ThemeList, PresetsThenUsableFilesInByteOrder) {
  // The file sets no status colours, so "working" must come from ANSI 3, here "#333333".
  const std::string good = R"({"background": "#ffffff", "foreground": "#000000", "selection": "#cccccc",
    "ansi": ["#000000", "#111111", "#222222", "#333333", "#444444", "#555555", "#666666", "#777777",
             "#888888", "#999999", "#aaaaaa", "#bbbbbb", "#cccccc", "#dddddd", "#eeeeee", "#ffffff"],
    "colors": {"accent": "#123456"}})";
  write("themes/zeta.json", good);
  write("themes/Alpha.json", good);
  write("themes/paper.json", good);        // hidden behind the preset
  write("themes/broken.json", "{");        // left out
  write("themes/notes.txt", good);         // not a theme file
  std::vector<std::string> names;
  for (const auto& [name, map] : settings::themes()) names.push_back(name);
  // Upper-case letters sort before lower-case ones in byte order, but the presets stay in front of
  // both.
  EXPECT_EQ(names, (std::vector<std::string>{"graphite", "ink", "moss", "paper", "Alpha", "zeta"}));
  auto list = settings::themes();
  const settings::ColorMap& zeta = list.back().second;
  EXPECT_EQ(zeta.at("accent"), "#123456");  // the file's own override
  EXPECT_EQ(zeta.at("working"), "#333333");
  EXPECT_EQ(list[3].second, settings::resolve(settings::preset("paper"), {}));
}

TEST_F(ThemeList, NoThemesFolderListsThePresets) { EXPECT_EQ(settings::themes().size(), 4u); }

// The relative luminance of "#rrggbb", as contrast ratios are reckoned.
double luminance(const std::string& text) {
  // Skips the "#" and reads six digits, so an alpha part is ignored.
  const unsigned long rgb = std::stoul(text.substr(1, 6), nullptr, 16);
  double out = 0;
  const double weights[] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    const double c = double((rgb >> (16 - 8 * i)) & 0xff) / 255;
    // Undoes the sRGB curve before weighting; it is linear near black and a power above that.
    out += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return out;
}

// Text the mods write in "foreground" or "muted" can be read on every surface they draw it on,
// in the dark presets and the light one: 4.5 to 1 at least.
TEST(ResolvedColors, BodyTextStandsOutOnEverySurfaceOfEveryPreset) {
  for (const char* theme : {"graphite", "ink", "moss", "paper"}) {
    const settings::ColorMap map = settings::resolve(settings::preset(theme), {});
    // These surfaces are opaque. A translucent colour such as hover would be measured as if solid,
    // since luminance() drops alpha.
    for (const char* text : {"foreground", "muted"})
      for (const char* surface : {"background", "surface", "canvas", "chrome", "popover", "raised"}) {
        const double a = luminance(map.at(text)), b = luminance(map.at(surface));
        // The lighter one goes on top, whichever it is; white on black gives 1.05 / 0.05 = 21.
        const double ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
        EXPECT_GE(ratio, 4.5) << theme << ": " << text << " on " << surface;
      }
  }
}

}  // namespace
