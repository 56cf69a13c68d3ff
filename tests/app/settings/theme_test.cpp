/*
 * Checks colour parsing and the loading of palettes by name, from built-in presets or from JSON
 * files under themes/. The colour tests are plain tables. The file tests run in a fresh home
 * folder: they write a theme there, ask for it by name, and compare either the palette or the full
 * error text. Because a palette is read anew at each call, a test can rewrite a file and ask
 * again.
 */
#include "src/settings/theme.h"

#include <gtest/gtest.h>

#include "tests/app/settings/settings_home.h"

namespace settings = mirvo_app::settings;

namespace {

// After outer blanks and leading hashes are dropped, exactly six or eight hex digits must remain.
// Hue is a fraction of a full turn, so green is 2/6 = 1/3, and the last byte of an eight-digit
// value is alpha: 0x80 gives 128/255.
TEST(ColorText, ParseHexAcceptsSixOrEightDigits) {
  struct Case {
    const char* text;
    std::optional<settings::Hsla> expected;
  } cases[] = {
      {"#ff0000", settings::Hsla{0, 1, 0.5f, 1}},
      {"ff000080", settings::Hsla{0, 1, 0.5f, 128.0f / 255.0f}},
      {" \t##00FF00\n", settings::Hsla{1.0f / 3.0f, 1, 0.5f, 1}},
      {"#0000ff", settings::Hsla{4.0f / 6.0f, 1, 0.5f, 1}},
      {"#ff00ff", settings::Hsla{5.0f / 6.0f, 1, 0.5f, 1}},  // red is tested first among equal maxima
      {"#ffffff", settings::Hsla{0, 0, 1, 1}},
      {"#000000", settings::Hsla{0, 0, 0, 1}},
      {"\xe2\x80\x83#000000\xc2\xa0", settings::Hsla{0, 0, 0, 1}},  // Unicode blanks around it
      {"#fff", std::nullopt},
      {"#fffffff", std::nullopt},
      {"#ggg000", std::nullopt},
      {"red", std::nullopt},
      {"", std::nullopt},
      {"#ff 000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(settings::parse_hex(c.text), c.expected) << c.text;
  // Equal channels leave no spread, so saturation is 0 and lightness is the channel itself, 0x80 =
  // 128 of 255.
  auto gray = settings::parse_hex("#808080");
  ASSERT_TRUE(gray.has_value());
  EXPECT_FLOAT_EQ(gray->l, 128.0f / 255.0f);
  EXPECT_EQ(gray->s, 0.0f);
  // The channels are 23, 25 and 29: lightness is (29 + 23) / 2 / 255 = 0.1020, saturation (29 -
  // 23) / (29 + 23) = 0.1154, and with blue the largest, hue is (4 + (23 - 25) / 6) / 6 = 0.6111.
  auto teal = settings::parse_hex("#17191d");  // dark: saturation over 2·lightness
  ASSERT_TRUE(teal.has_value());
  EXPECT_NEAR(teal->h, 0.6111f, 1e-4);
  EXPECT_NEAR(teal->s, 0.1154f, 1e-4);
  EXPECT_NEAR(teal->l, 0.1020f, 1e-4);
}

// More lenient than parse_hex: eight digits keep the first six, and "#fff" is read as the number
// 0x000fff rather than doubled up. Text with no digits or a bad one gives magenta, 0xff00ff.
TEST(ColorText, RgbNeverFails) {
  struct Case {
    const char* text;
    settings::Rgb expected;
  } cases[] = {
      {"#17191d", 0x17191d}, {"  ##ABCDEF ", 0xabcdef}, {"#12345678", 0x123456}, {"#fff", 0x000fff},
      {"red", 0xff00ff},     {"", 0xff00ff},            {"#", 0xff00ff},        {"#12345g", 0xff00ff},
  };
  for (const Case& c : cases) EXPECT_EQ(settings::rgb(c.text), c.expected) << c.text;
}

TEST(ColorText, LightIsLuminanceAboveOneHalf) {
  // Weighted 0.2126, 0.7152 and 0.0722, the channels 13, 163 and 113 add up to 127.5, half of 255.
  // Exactly half counts as dark, and one more step of blue tips it over.
  EXPECT_FALSE(settings::is_light(0x0da371));  // exactly one half
  EXPECT_TRUE(settings::is_light(0x0da372));
  EXPECT_TRUE(settings::is_light(0xffffff));
  EXPECT_FALSE(settings::is_light(0x17191d));
}

using ThemeFiles = settings_test::Home;

// A theme file with one line changed or added.
std::string theme_file(const std::string& ansi = "", const std::string& extra = "",
                       const std::string& background = "\"#101010\"") {
  // The default entries run from "#000000" to "#000015", with the decimal index written as hex
  // digits, so ansi[12] is 0x000012 and not 12.
  std::string entries = ansi;
  if (entries.empty()) {
    for (int i = 0; i < 16; ++i) entries += std::string(i ? ", " : "") + "\"#0000" + (i < 10 ? "0" : "") + std::to_string(i) + "\"";
  }
  return "{\n  \"background\": " + background + ",\n  \"foreground\": \"#e0e0e0\",\n  \"selection\": \"#303030\",\n" +
         "  \"ansi\": [" + entries + "]" + extra + "\n}\n";
}

TEST_F(ThemeFiles, PresetsNeedNoFileAndWinOverOne) {
  write("themes/paper.json", theme_file());
  auto paper = settings::palette("paper");
  ASSERT_TRUE(paper.has_value());
  // The file written above says 0x101010, so white can only come from the preset.
  EXPECT_EQ(paper->background, 0xffffffu);
  EXPECT_EQ(paper->cursor, 0x25272cu);
  ASSERT_TRUE(paper->status.has_value());
  EXPECT_EQ(*paper->status, (settings::StatusColors{0x9a6700, 0xc93c2c, 0x2f6fe4}));
  for (const char* dark : {"graphite", "ink", "moss"}) {
    auto p = settings::palette(dark);
    ASSERT_TRUE(p.has_value()) << dark;
    EXPECT_FALSE(p->cursor.has_value()) << dark;
    EXPECT_EQ(*p->status, (settings::StatusColors{0xe5c07b, 0xf0705f, 0x76a8ff})) << dark;
    EXPECT_TRUE(p->colors.empty()) << dark;
    EXPECT_FALSE(settings::theme_is_light(dark)) << dark;
  }
  EXPECT_TRUE(settings::theme_is_light("paper"));
  EXPECT_EQ(settings::palette("ink")->ansi[15], 0xf0f5fcu);
  EXPECT_EQ(settings::palette("moss")->selection, 0x354a40u);
  EXPECT_FALSE(settings::theme_exists("Paper"));  // names are exact
}

TEST_F(ThemeFiles, FileThemeIsRead) {
  // The key "x" appears twice on purpose: the last value wins, whereas a repeated top-level field
  // is an error. Values in colors stay as text, while the cursor is trimmed and turned into a
  // number.
  write("themes/mine.json", theme_file("", ",\n  \"cursor\": \"  ##A0B0C0 \",\n  \"colors\": {\"x\": \"#11223344\", \"x\": \"#ffffff\"}"));
  auto p = settings::palette("mine");
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_EQ(p->background, 0x101010u);
  EXPECT_EQ(p->cursor, 0xa0b0c0u);
  EXPECT_FALSE(p->status.has_value());
  EXPECT_EQ(p->ansi[12], 0x000012u);
  EXPECT_EQ(p->colors, (settings::ColorMap{{"x", "#ffffff"}}));
  EXPECT_TRUE(settings::theme_exists("mine"));
  EXPECT_FALSE(settings::theme_is_light("mine"));

  // An explicit null counts the same as leaving the cursor out.
  write("themes/nocursor.json", theme_file("", ",\n  \"cursor\": null"));
  EXPECT_FALSE(settings::palette("nocursor")->cursor.has_value());
}

TEST_F(ThemeFiles, ProblemsNameTheFileAndWhatIsWrong) {
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += std::string(i ? ", " : "") + "\"#000000\"";
  std::string bad_ansi2;
  for (int i = 0; i < 16; ++i) bad_ansi2 += std::string(i ? ", " : "") + (i == 2 ? "\"#zz0000\"" : "\"#000000\"");
  // Only the first problem is reported, and colors come before the cursor. Eight digits are
  // refused for the background but accepted inside colors.
  struct Case {
    std::string text;
    // Empty when the file must load; otherwise the whole message, compared exactly.
    std::string error;
  } cases[] = {
      {theme_file(fifteen), "themes/t.json: invalid length 15, expected an array of 16 colours at line 5 column 175"},
      {theme_file("", ",\n  \"name\": \"x\""),
       "themes/t.json: unknown field `name`, expected one of `background`, `foreground`, `selection`, `cursor`, "
       "`ansi`, `colors` at line 6 column 13"},
      {theme_file("", ",\n  \"background\": \"#000000\""), "themes/t.json: duplicate field `background` at line 6 column 25"},
      {"{\"foreground\": \"#000000\"}", "themes/t.json: missing field `background` at line 1 column 25"},
      {"{\"background\": 1}", "themes/t.json: invalid type: integer `1`, expected a string at line 1 column 16"},
      {"[]", "themes/t.json: invalid type: sequence, expected a theme object at line 1 column 2"},
      {"{", "themes/t.json: EOF while parsing an object at line 1 column 1"},
      // Colours are checked after reading: ANSI first, so a bad background waits its turn.
      {theme_file(bad_ansi2, "", "\"nope\""), "themes/t.json: ansi[2] \"#zz0000\" is not #rrggbb"},
      {theme_file("", "", "\"nope\""), "themes/t.json: background \"nope\" is not #rrggbb"},
      {theme_file("", "", "\"#a1b2c3d4\""), "themes/t.json: background \"#a1b2c3d4\" is not #rrggbb"},
      {theme_file("", "", "\"  ##a1b2c3 \""), ""},
      {theme_file("", ",\n  \"colors\": {\"ok\": \"#a1b2c3d4\"}"), ""},
      {theme_file("", ",\n  \"colors\": {\"a\": \"#000\", \"b\": \"x\\ty\"}, \"cursor\": \"bad\""),
       "themes/t.json: colors.a: \"#000\" is not #rrggbb or #rrggbbaa"},
      {theme_file("", ",\n  \"cursor\": \"bad\\\"\""), "themes/t.json: cursor \"bad\\\"\" is not #rrggbb"},
  };
  for (const Case& c : cases) {
    write("themes/t.json", c.text);
    auto p = settings::palette("t");
    if (c.error.empty()) {
      EXPECT_TRUE(p.has_value()) << c.text << p.error();
    } else {
      ASSERT_FALSE(p.has_value()) << c.text;
      EXPECT_EQ(p.error(), c.error) << c.text;
    }
  }
}

TEST_F(ThemeFiles, NamesStayInsideTheThemesFolder) {
  EXPECT_EQ(settings::palette("solar").error(),
            "theme \"solar\" is not one of graphite, ink, moss, paper and there is no themes/solar.json");
  // A theme name is one file name: it may not climb out of themes/ or be empty.
  write("outside.json", theme_file());
  // Both files really exist, so a refusal comes from the name and not from a missing file.
  write("themes/sub/inner.json", theme_file());
  for (const char* name : {"../outside", "sub/inner", "", ".."}) {
    auto p = settings::palette(name);
    ASSERT_FALSE(p.has_value()) << name;
    EXPECT_EQ(p.error(), "theme " + std::string("\"") + name +
                             "\" is not one of graphite, ink, moss, paper and cannot name a file in themes/");
    EXPECT_FALSE(settings::theme_exists(name));
  }
  // Fixed after the message, a file counts at the next call: nothing is cached.
  write("themes/solar.json", theme_file());
  EXPECT_TRUE(settings::theme_exists("solar"));
}

TEST_F(ThemeFiles, ShippedThemesAreWrittenUpgradedOrLeftAlone) {
  const auto& shipped = settings::shipped_themes();
  // Both texts of the first theme have 306 bytes, so length can't tell an earlier version from the
  // current one; the content has to.
  EXPECT_EQ(shipped[0].text.size(), 306u);
  EXPECT_EQ(shipped[0].previous.size(), 306u);
  EXPECT_EQ(shipped[1].text.size(), 786u);
  EXPECT_EQ(shipped[1].previous.size(), 757u);

  settings::install_themes();
  EXPECT_EQ(read("themes/atom-one-dark.json"), shipped[0].text);
  EXPECT_EQ(read("themes/win98.json"), shipped[1].text);
  auto win98 = settings::palette("win98");
  ASSERT_TRUE(win98.has_value()) << win98.error();
  EXPECT_TRUE(settings::theme_is_light("win98"));
  // This black belongs to the colors map. The theme still counts as light, so lightness is not
  // taken from this entry.
  EXPECT_EQ(win98->colors.at("background"), "#000000");
  EXPECT_EQ(settings::palette("atom-one-dark")->ansi[0], 0x454c59u);

  // An untouched earlier version is upgraded; a file the person edited is kept.
  write("themes/atom-one-dark.json", std::string(shipped[0].previous));
  // One added space is enough to make the file count as edited, so the second install must leave
  // it alone.
  std::string edited = std::string(shipped[1].previous) + " ";
  write("themes/win98.json", edited);
  settings::install_themes();
  EXPECT_EQ(read("themes/atom-one-dark.json"), shipped[0].text);
  EXPECT_EQ(read("themes/win98.json"), edited);
}

TEST_F(ThemeFiles, InstallingIntoAnUnusableFolderIsQuiet) {
  // A plain file takes the name the folder needs, so nothing can be written below it; installing
  // must neither throw nor replace it.
  write("themes", "not a folder");
  settings::install_themes();
  EXPECT_EQ(read("themes"), "not a folder");
}

}  // namespace
