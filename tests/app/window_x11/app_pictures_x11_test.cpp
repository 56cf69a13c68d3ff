// Kitty pictures through a real core in mirvo-app on a private X server: a 240 x 120 rgb picture
// sent in chunks of 4 KiB by a program that starts with its tab, so that its output reaches the
// core before, while and after the pane attaches, is drawn every time, in the cells the program
// was told, with the text after it right beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/json.h"
#include "tests/app/window_x11/app_on_x11.h"
#include "tests/zoda_linux/loop_wait.h"

namespace {

namespace json = support::json;
using zoda_linux_test::within_seconds;

constexpr int kWidth = 240, kHeight = 120;

// The commands of a picture of one colour in base64 chunks of 4096 characters (a transmit and
// display without an id), then "X" and a line break.
std::string chunked_picture(uint32_t rgb) {
  const std::string pixel{char(rgb >> 16), char(rgb >> 8), char(rgb)};
  std::string pixels;
  for (int i = 0; i < kWidth * kHeight; ++i) pixels += pixel;
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < pixels.size(); i += 3) {
    const uint32_t v = uint8_t(pixels[i]) << 16 | uint8_t(pixels[i + 1]) << 8 | uint8_t(pixels[i + 2]);
    for (int k = 3; k >= 0; --k) text += digits[(v >> (6 * k)) & 63];
  }
  std::string out;
  for (size_t i = 0; i < text.size(); i += 4096) {
    const bool first = i == 0, last = i + 4096 >= text.size();
    out += "\x1b_G";
    if (first) out += "a=T,f=24,s=" + std::to_string(kWidth) + ",v=" + std::to_string(kHeight) + ",";
    out += last ? "m=0;" : "m=1;";
    out += text.substr(i, 4096) + "\x1b\\";
  }
  return out + "X\r\n";
}

using PicturesOnX11 = window_x11_test::AppOnX11;

TEST_F(PicturesOnX11, AChunkedPictureFromAProgramThatStartsWithItsTabIsDrawnEveryTime) {
  ASSERT_NO_FATAL_FAILURE(start_and_answer());
  const int runs = 20;
  int drawn = 0;
  std::string shown_space, hidden_space;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE(run);
    // A colour of its own, so that the last run's picture does not count.
    const uint32_t rgb = uint32_t(20 + run * 11) << 16 | 0xc8 << 8 | uint32_t(40 + run * 7);
    const std::string file = temp_.at("tmp") + "/picture-" + std::to_string(run);
    const std::string picture = chunked_picture(rgb);
    std::ofstream(file, std::ios::binary) << picture;
    // The output in two parts cut at another byte each run, a pause between them, so that the
    // pane attaches before it, inside a chunk, between chunks or after it.
    const size_t cut = 1 + size_t(run) * 7919 % (picture.size() - 1);
    const std::string script = "head -c " + std::to_string(cut) + " " + file + "; sleep 0." + std::to_string(run % 4) +
                               "; tail -c +" + std::to_string(cut + 1) + " " + file + "; exec sleep 600";
    json::Value argv = json::Value::array();
    for (const char* arg : {"sh", "-c"}) argv.push_back(arg);
    argv.push_back(script);
    // The first two runs start a space each, shown at once; the others a tab in the second
    // space while the first is shown, which is shown right after.
    if (run < 2) {
      const json::Value made = reply({"do", "space.new", "--argv", json::to_string(argv)});
      const json::Value* space = made.find("space");
      ASSERT_TRUE(space && space->is_string()) << json::to_string(made);
      (run == 0 ? shown_space : hidden_space) = *space->as_string();
    } else {
      ASSERT_TRUE(app({"do", "space.select", "--id", shown_space}).exit.success());
      const support::process::Output made =
          app({"do", "tab.new", "--space", hidden_space, "--argv", json::to_string(argv)});
      ASSERT_TRUE(made.exit.success()) << made.out << made.err;
      ASSERT_TRUE(app({"do", "space.select", "--id", hidden_space}).exit.success());
    }

    // The picture's box on the screen, and the leftmost ink right of it on its last row.
    int left = 0, top = 0, right = 0, bottom = 0, ink = -1;
    size_t seen = 0;
    const bool shown = within_seconds(60, [&] {
      const std::vector<uint32_t> pixels = screen_.pixels(0, 0, 1400, 900);
      if (pixels.size() != size_t(1400 * 900)) return false;
      left = 1400, top = 900, right = -1, bottom = -1;
      size_t count = 0;
      for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 1400; ++x)
          if ((pixels[size_t(y * 1400 + x)] & 0xffffff) == rgb) {
            ++count;
            left = std::min(left, x), right = std::max(right, x + 1);
            top = std::min(top, y), bottom = std::max(bottom, y + 1);
          }
      seen = count;
      if (count != size_t(kWidth * kHeight)) return false;
      ink = -1;
      for (int x = right; x < std::min(right + 40, 1400) && ink < 0; ++x)
        for (int y = top; y < std::min(bottom + 22, 900) && ink < 0; ++y) {
          const uint32_t p = pixels[size_t(y * 1400 + x)];
          if (((p >> 16 & 0xff) + (p >> 8 & 0xff) + (p & 0xff)) < 300) ink = x;
        }
      return ink >= 0;
    });
    if (!shown) {
      ADD_FAILURE() << "no whole picture with text beside it: " << seen << " of " << kWidth * kHeight
                    << " pixels of its colour, in " << left << "," << top << " to " << right << "," << bottom
                    << "; ink at " << ink;
      continue;
    }
    EXPECT_EQ(right - left, kWidth);
    EXPECT_EQ(bottom - top, kHeight);
    EXPECT_LT(ink - right, 4) << "the X in the cell right after the picture's last";
    ++drawn;
  }
  EXPECT_EQ(drawn, runs);
}

}  // namespace
