// zoda-demo's "kit-theme" page in a real window under a private Xvfb: the colour swatches show the
// theme's tokens (the defaults, or those of a palette file given with --theme), a file that does
// not read ends the demo with status 2 and says where reading stopped, a press in the spring's
// track settles the box under the pointer (at once, without moving, when a settings daemon asks
// for reduced motion), and the reveal button opens and closes its panel.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"
#include "tests/kit/x11/page_fixture.h"
#include "tests/zoda_linux/demo_screen.h"
#include "tests/zoda_linux/xsettings_daemon.h"

namespace kit_theme_page_test {

using zoda_linux_test::DemoPage;
using zoda_linux_test::DemoScreen;
using zoda_linux_test::within_seconds;

// The page's geometry (the window sits at the screen's origin: no window manager runs).
constexpr int kSwatchLeft = 24, kSwatchTop = 44, kSwatchColumn = 228, kSwatchRow = 50, kSwatchSize = 40;
constexpr int kTrackLeft = 500, kTrackWidth = 436, kTrackMiddle = 380;
constexpr int kToggleX = 560, kToggleY = 470;
constexpr int kPanelX = 920, kPanelY = 530;  // inside the revealed panel, right of its text
constexpr uint32_t kPrimary = 0x171717;
constexpr const char* kScreen = "1024x768x24";

constexpr std::string_view kTokenNames[18] = {
    "background", "foreground", "surface", "surface_foreground", "primary", "primary_foreground",
    "secondary", "secondary_foreground", "muted", "muted_foreground", "accent", "accent_foreground",
    "destructive", "destructive_foreground", "border", "input", "ring", "selection"};
constexpr size_t kRing = 16;

using Swatches = std::array<uint32_t, 18>;

// The light set; `selection` is #55a0fc at 30 % over the white page.
constexpr Swatches kDefaultSwatches = {0xffffff, 0x0a0a0a, 0xffffff, 0x0a0a0a, 0x171717, 0xfafafa,
                                       0xe5e5e5, 0x171717, 0xf5f5f5, 0x737373, 0xf5f5f5, 0x171717,
                                       0xef4444, 0xfafafa, 0xe5e5e5, 0xe5e5e5, 0xa3a3a3, 0xcce3fe};

bool near(uint32_t shown, uint32_t expected, int tolerance = 2) {
  for (int shift : {0, 8, 16}) {
    const int a = int(shown >> shift & 0xff), b = int(expected >> shift & 0xff);
    if (a - b > tolerance || b - a > tolerance) return false;
  }
  return true;
}

std::string hex(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xffffff);
  return text;
}

// The centre of swatch i.
int swatch_x(size_t i) { return kSwatchLeft + kSwatchColumn * int(i % 2) + kSwatchSize / 2; }
int swatch_y(size_t i) { return kSwatchTop + kSwatchRow * int(i / 2) + kSwatchSize / 2; }

// Every swatch that does not show its colour (within 2 per channel), or nothing.
std::string swatch_mismatches(const DemoScreen& x11, const Swatches& expected) {
  std::string out;
  for (size_t i = 0; i < expected.size(); ++i) {
    std::optional<uint32_t> shown = x11.pixel(swatch_x(i), swatch_y(i));
    if (shown && near(*shown, expected[i])) continue;
    out += std::string(kTokenNames[i]) + " shows " + (shown ? hex(*shown) : "nothing") + ", not " + hex(expected[i]) + "; ";
  }
  return out;
}

// Once the page has drawn (its ring swatch shows), what its swatches show against `expected`.
std::string drawn_swatch_mismatches(const DemoScreen& x11, const Swatches& expected) {
  if (!within_seconds(120, [&] { return x11.pixel(swatch_x(kRing), swatch_y(kRing)) == expected[kRing]; }))
    return "the page did not draw: " + swatch_mismatches(x11, expected);
  return swatch_mismatches(x11, expected);
}

// The centre of the box in the spring's track, from the run of its colour along the track's
// middle; none when it does not show.
std::optional<int> box_centre(const DemoScreen& x11) {
  std::vector<uint32_t> row = x11.pixels(kTrackLeft, kTrackMiddle, kTrackWidth, 1);
  int first = -1, last = -1;
  for (int x = 0; x < int(row.size()); ++x) {
    if (!near(row[x], kPrimary)) continue;
    if (first < 0) first = x;
    last = x;
  }
  if (first < 0) return std::nullopt;
  return kTrackLeft + (first + last + 1) / 2;
}

// The lines the page printed up to and including the spring's first "settled" line; what came
// when no such line came.
std::vector<std::string> lines_until_settled(DemoPage& demo) {
  std::vector<std::string> lines;
  for (int quiet = 0; quiet < 12;) {  // each round waits at most 10 s for one more line
    std::vector<std::string> more = demo.lines(lines.size() + 1);
    quiet = more.size() > lines.size() ? 0 : quiet + 1;
    lines = more;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find("\"settled\"") != std::string::npos) return {lines.begin(), lines.begin() + i + 1};
  }
  return lines;
}

void press_at(DemoScreen& x11, int x, int y) {
  x11.input.move_to(x, y);
  x11.input.button(1, true);
  x11.input.button(1, false);
}

std::string settled_line(int x) { return R"({"spring":"settled","x":)" + std::to_string(x) + "}"; }

// A private folder for the tests' token files.
struct TokenFolder : kit_x11_test::TempFolder {
  TokenFolder() : TempFolder("kit-theme") {}
};

// A colour group written one member per line, as `"name": "value"`.
std::string colour_group(const std::vector<std::pair<std::string_view, std::string_view>>& colours) {
  std::string out = "{\n";
  for (size_t i = 0; i < colours.size(); ++i)
    out += "    \"" + std::string(colours[i].first) + "\": \"" + std::string(colours[i].second) + "\"" +
           (i + 1 < colours.size() ? ",\n" : "\n");
  return out + "  }";
}

// The default light colours as a file writes them, `selection` left to its default.
std::vector<std::pair<std::string_view, std::string_view>> light_colours() {
  return {{"background", "#ffffff"}, {"foreground", "#0a0a0a"}, {"surface", "#ffffff"},
          {"surface_foreground", "#0a0a0a"}, {"primary", "#171717"}, {"primary_foreground", "#fafafa"},
          {"secondary", "#e5e5e5"}, {"secondary_foreground", "#171717"}, {"muted", "#f5f5f5"},
          {"muted_foreground", "#737373"}, {"accent", "#f5f5f5"}, {"accent_foreground", "#171717"},
          {"destructive", "#ef4444"}, {"destructive_foreground", "#fafafa"}, {"border", "#e5e5e5"},
          {"input", "#e5e5e5"}, {"ring", "#a3a3a3"}};
}

// A private X server for the page; `show` starts the demo on it.
class KitThemePage : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(x11.start(kScreen), ""); }
  // Once the page has drawn, the swatches that do not show `expected` (nothing when all do).
  std::string show(const Swatches& expected, const std::vector<std::string>& args = {}) {
    if (!demo.start(x11.server.name(), "kit-theme", {}, args)) return "zoda-demo did not start";
    return drawn_swatch_mismatches(x11, expected);
  }
  DemoScreen x11;
  DemoPage demo;
};

TEST_F(KitThemePage, SwatchesShowTheDefaultColourTokensInDeclarationOrder) {
  EXPECT_EQ(show(kDefaultSwatches), "");
}

TEST_F(KitThemePage, APaletteFileReplacesTheTokensBeforeTheFirstFrame) {
  // Every colour distinct, in the forms a file may use: short, capitals, spaces around.
  const std::vector<std::pair<std::string_view, std::string_view>> colours = {
      {"background", "#fdf6e3"}, {"foreground", "#073642"}, {"surface", "#eee8d5"},
      {"surface_foreground", "#586e75"}, {"primary", "#268bd2"}, {"primary_foreground", "#FFFFFF"},
      {"secondary", "#2aa198"}, {"secondary_foreground", "#002b36"}, {"muted", "#93a1a1"},
      {"muted_foreground", "#657b83"}, {"accent", " #b58900 "}, {"accent_foreground", "#fdf6e4"},
      {"destructive", "#dc322f"}, {"destructive_foreground", "#f80"}, {"border", "#6c71c4"},
      {"input", "#d33682"}, {"ring", "#859900"}, {"selection", "#cb4b16"}};
  const Swatches expected = {0xfdf6e3, 0x073642, 0xeee8d5, 0x586e75, 0x268bd2, 0xffffff, 0x2aa198, 0x002b36, 0x93a1a1,
                             0x657b83, 0xb58900, 0xfdf6e4, 0xdc322f, 0xff8800, 0x6c71c4, 0xd33682, 0x859900, 0xcb4b16};
  TokenFolder folder;
  ASSERT_FALSE(folder.path.empty());
  // The optional groups too, one in each form; unknown members are skipped.
  const std::string file = folder.write(
      "palette.json", "{\n  \"name\": {\"any\": [1, 2]},\n  \"colors\": " + colour_group(colours) +
                          ",\n  \"radius\": [0, 2, 4, 6, 10, 9999],\n  \"spacing\": {\"xxs\": 2, \"xs\": 4, \"sm\": 8, "
                          "\"md\": 12, \"lg\": 16, \"xl\": 24, \"xxl\": 32},\n  \"shadow\": {\"sm\": [], \"md\": [], "
                          "\"lg\": []}\n}\n");
  EXPECT_EQ(show(expected, {"--theme", file}), "");
}

TEST(KitThemeFile, AFileThatDoesNotReadEndsTheDemoWithStatusTwoAndWhereReadingStopped) {
  TokenFolder folder;
  ASSERT_FALSE(folder.path.empty());
  auto colours_without = [](std::string_view name) {
    auto colours = light_colours();
    std::erase_if(colours, [&](const auto& c) { return c.first == name; });
    return colours;
  };
  auto colours_with = [](std::string_view name, std::string_view value) {
    auto colours = light_colours();
    for (auto& c : colours)
      if (c.first == name) c.second = value;
    return colours;
  };
  const std::string good_colours = colour_group(light_colours());
  // Lines: 1 "{", 2 "  \"colors\": {", then one line per colour, then "  }".
  const struct {
    const char* name;
    std::string text;  // none: the folder itself is given
    std::string error;
  } cases[] = {
      {"ring missing", "{\n  \"colors\": " + colour_group(colours_without("ring")) + "\n}\n",
       "missing field `ring` at line 19 column 3"},
      {"a bad digit", "{\n  \"colors\": " + colour_group(colours_with("muted", "#gg0000")) + "\n}\n",
       "invalid digit found in string at line 11 column 22"},
      {"a short radius array", "{\n  \"colors\": " + good_colours + ",\n  \"radius\": [0, 3, 6]\n}\n",
       "invalid length 3, expected struct RadiusTokens with 6 elements at line 21 column 21"},
      {"no colours", "{\"radius\": [0, 3, 6, 8, 12, 9999]}", "missing field `colors` at line 1 column 34"},
      {"colours twice", "{\"colors\": " + good_colours + ", \"colors\": " + good_colours + "}",
       "duplicate field `colors` at line 37 column 3"},
      {"not an object", "[1, 2]", "invalid type: sequence, expected struct Palette at line 1 column 6"},
      {"cut short", "{\n  \"colors\": {\n", "EOF while parsing an object at line 3 column 0"},
      {"a folder", "", "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = c.text.empty() ? folder.path.string() : folder.write("bad.json", c.text);
    // A display that does not exist: the file is read before any window could open.
    auto options = zoda_linux_test::demo_process_options(":65535", support::process::Stdio::Pipe);
    options.err = support::process::Stdio::Pipe;
    auto ran = support::process::run({ZODA_DEMO_PATH, "--page", "kit-theme", "--theme", file}, options,
                                     size_t(1) << 20, 120'000);
    ASSERT_TRUE(ran.has_value());
    EXPECT_TRUE(WIFEXITED(ran->exit.status) && WEXITSTATUS(ran->exit.status) == 2) << ran->exit.status;
    EXPECT_EQ(ran->err, "zoda-demo: " + file + ": " + c.error + "\n");
  }
}

TEST_F(KitThemePage, APressInTheTrackSettlesTheBoxUnderThePointerAndTheRevealOpensAndCloses) {
  ASSERT_EQ(show(kDefaultSwatches), "");
  const std::optional<int> start = box_centre(x11);
  ASSERT_TRUE(start.has_value()) << "no box in the track";

  press_at(x11, 800, kTrackMiddle);
  std::vector<std::string> lines = lines_until_settled(demo);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), settled_line(800));
  // The spring moved there frame by frame (the first frame still shows where the box was, so a
  // slow machine that settles in one long frame prints one moving line), critically damped:
  // never back, never past.
  ASSERT_GE(lines.size(), 2u) << "the box jumped";
  float previous = float(*start) - 1;  // the box's centre as read from the screen, within a pixel
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    float x = 0;
    ASSERT_EQ(std::sscanf(lines[i].c_str(), R"({"spring":"moving","x":%f})", &x), 1) << lines[i];
    EXPECT_GE(x, previous) << lines[i];
    EXPECT_LE(x, 800.0f) << lines[i];
    previous = x;
  }
  EXPECT_TRUE(within_seconds(60, [&] {
    std::optional<int> centre = box_centre(x11);
    return centre && *centre >= 799 && *centre <= 801;
  })) << "the box shows at " << box_centre(x11).value_or(-1);

  // The reveal button opens the panel and closes it again.
  EXPECT_EQ(x11.pixel(kPanelX, kPanelY), 0xffffffu);
  press_at(x11, kToggleX, kToggleY);
  EXPECT_TRUE(within_seconds(60, [&] { return x11.pixel(kPanelX, kPanelY) == 0xe5e5e5u; })) << "the panel did not open";
  press_at(x11, kToggleX, kToggleY);
  EXPECT_TRUE(within_seconds(60, [&] { return x11.pixel(kPanelX, kPanelY) == 0xffffffu; })) << "the panel did not close";
}

TEST_F(KitThemePage, WithAnimationsOffInTheSystemSettingsAPressSettlesAtOnce) {
  // Read once, by the kit's start-up: the daemon owns the settings before the demo starts.
  zoda_linux_test::XSettingsDaemon daemon(x11.peer,
                                          zoda_linux_test::XSettingsBlob().integer("Gtk/EnableAnimations", 0));
  ASSERT_EQ(show(kDefaultSwatches), "");

  press_at(x11, 640, kTrackMiddle);
  EXPECT_EQ(lines_until_settled(demo), std::vector<std::string>{settled_line(640)});
  EXPECT_TRUE(within_seconds(60, [&] {
    std::optional<int> centre = box_centre(x11);
    return centre && *centre >= 639 && *centre <= 641;
  })) << "the box shows at " << box_centre(x11).value_or(-1);
}

}  // namespace kit_theme_page_test
