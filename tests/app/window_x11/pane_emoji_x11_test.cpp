// Emoji in a terminal pane of mirvo-app on a private X server, read back from the screen: a
// character whose default presentation is emoji shows in colour (from the colour emoji font, not
// from a plain font that happens to have it), and with variation selector 15 in outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "support/json.h"
#include "tests/app/window_x11/app_on_x11.h"

namespace {

namespace json = support::json;

int channel(uint32_t rgb, int shift) { return int(rgb >> shift & 0xFF); }
int chroma(uint32_t rgb) {
  int r = channel(rgb, 16), g = channel(rgb, 8), b = channel(rgb, 0);
  return std::max({r, g, b}) - std::min({r, g, b});
}
int luma(uint32_t rgb) { return (channel(rgb, 16) * 3 + channel(rgb, 8) * 6 + channel(rgb, 0)) / 10; }
bool marker_blue(uint32_t rgb) { return channel(rgb, 16) < 16 && channel(rgb, 8) < 16 && channel(rgb, 0) > 239; }

// The screen, with the place of the two blue marker cells that start the pane's first two lines.
struct Shot {
  std::vector<uint32_t> pixels;
  int width = 0;
  int x0 = 0, y0 = 0, cell_width = 0, cell_height = 0;  // zero sizes: no markers yet

  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  void find_markers(int height) {
    int x1 = -1, y1 = -1;
    x0 = width, y0 = height;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (marker_blue(at(x, y))) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    if (x1 < 0) return;
    // The block fills its cell, and the two lines' cells touch: one box two cells high.
    cell_width = x1 - x0 + 1;
    cell_height = (y1 - y0 + 1) / 2;
  }
  struct Ink {
    int colored = 0;  // strongly coloured pixels
    int drawn = 0;    // pixels apart from the background
  };
  // The two cells after the marker on line `line`, against the blank cell further right.
  Ink ink(int line) const {
    Ink out;
    if (cell_width == 0) return out;
    const uint32_t background = at(x0 + 6 * cell_width, y0 + line * cell_height + cell_height / 2);
    for (int y = y0 + line * cell_height; y < y0 + (line + 1) * cell_height; ++y)
      for (int x = x0 + cell_width; x < x0 + 3 * cell_width; ++x) {
        uint32_t p = at(x, y);
        out.colored += chroma(p) > 96;
        out.drawn += std::abs(luma(p) - luma(background)) > 48 || chroma(p) > 96;
      }
    return out;
  }
};

using PaneEmojiOnX11 = window_x11_test::AppOnX11;

}  // namespace

TEST_F(PaneEmojiOnX11, EmojiShowInColourAndTheirTextFormInOutline) {
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  const json::Value made = reply({"do", "space.new"});
  ASSERT_TRUE(made.find("terminal")) << json::to_string(made);
  // With the cursor hidden and the screen cleared: a blue block and the grinning face, then a blue
  // block and the grinning face with variation selector 15; `read` keeps the prompt away.
  const std::string marker = "\\033[38;2;0;0;255m\\342\\226\\210\\033[0m";
  const std::string face = "\\360\\237\\230\\200";
  const std::string command = "printf '\\033[?25l\\033[2J\\033[H" + marker + face + "\\n" + marker + face +
                              "\\357\\270\\216\\n'; read x";
  ASSERT_TRUE(run({MIRVO_REAL_CORE, "send", *made.find("terminal")->as_string(), command, "--enter"}).exit.success());

  const int width = 1400, height = 900;
  Shot shot;
  shot.width = width;
  auto take = [&] {
    shot.pixels = screen_.pixels(0, 0, width, height);
    if (shot.pixels.size() != size_t(width) * size_t(height)) return false;
    shot.find_markers(height);
    return shot.cell_width > 0 && shot.ink(0).colored > 20;
  };
  EXPECT_TRUE(zoda_linux_test::within_seconds(60, take))
      << "no colour emoji after the marker: cell " << shot.cell_width << "x" << shot.cell_height << " at " << shot.x0
      << "," << shot.y0 << ", " << shot.ink(0).colored << " coloured pixels, " << shot.ink(0).drawn << " drawn";
  const Shot::Ink text_form = shot.ink(1);
  EXPECT_GT(text_form.drawn, 10) << "the text form is drawn";
  EXPECT_EQ(text_form.colored, 0) << "the text form is an outline in the text's colour";
  EXPECT_TRUE(app({"do", "app.quit"}).exit.success());
  EXPECT_EQ(exit_within(15), 0);
}
