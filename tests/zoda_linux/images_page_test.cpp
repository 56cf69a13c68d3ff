// zoda-demo's "images" page in a real window under a private Xvfb: every image the page encodes
// (PNG, JPEG, WebP, an animated GIF and a tinted SVG) is decoded and shown in its cell of the
// shot the page writes from the server.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "tests/zoda_linux/demo_process.h"
#include "tests/zoda_linux/servers.h"

namespace zoda_linux_images_page_test {

struct Shot {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // The pixel's colour as 0xRRGGBB.
  uint32_t at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

std::optional<Shot> read_shot(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  png.format = PNG_FORMAT_RGBA;
  Shot shot{png.width, png.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(png))};
  if (!png_image_finish_read(&png, nullptr, shot.rgba.data(), 0, nullptr)) return std::nullopt;
  return shot;
}

// Whether each channel is within `slack` of the wanted colour's.
bool near(uint32_t got, uint32_t want, int slack = 6) {
  for (int shift : {16, 8, 0})
    if (std::abs(int((got >> shift) & 0xff) - int((want >> shift) & 0xff)) > slack) return false;
  return true;
}

TEST(ImagesPage, EveryDecodedImageShowsInItsCell) {
  zoda_linux_test::Xvfb server;
  ASSERT_TRUE(server.start("640x480x24")) << "Xvfb did not start";
  std::string path = ::testing::TempDir() + "zoda-demo-images-" + std::to_string(getpid()) + ".png";
  auto child = support::process::spawn({ZODA_DEMO_PATH, "--page", "images", "--shot", path},
                                       zoda_linux_test::demo_process_options(server.name(), support::process::Stdio::Null));
  ASSERT_TRUE(child);
  auto exit = support::process::wait_for(child->pid, 60000);
  if (!exit || !*exit) support::process::kill_and_reap(child->pid);
  ASSERT_TRUE(exit && *exit && (*exit)->success()) << "the demo did not write its shot in time";
  std::optional<Shot> shot = read_shot(path);
  std::remove(path.c_str());
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, 620u);
  ASSERT_EQ(shot->height, 130u);

  EXPECT_EQ(shot->at(5, 5), 0xffffffu);
  EXPECT_EQ(shot->at(615, 125), 0xffffffu);
  const uint32_t cells[] = {0xff0000, 0x0000ff, 0x00ff00};
  for (uint32_t i = 0; i < 3; ++i) {
    // Near every corner of the cell and in its middle: the image fills it. (Within half a source
    // pixel of the edge, 3 px here, sampling blends in the atlas's neighbouring tiles.)
    for (auto [dx, dy] : {std::pair{8u, 8u}, {92u, 8u}, {50u, 50u}, {8u, 92u}, {92u, 92u}})
      EXPECT_TRUE(near(shot->at(10 + 110 * i + dx, 10 + dy), cells[i]))
          << "cell " << i << " at +" << dx << ",+" << dy << ": " << std::hex << shot->at(10 + 110 * i + dx, 10 + dy);
  }
  uint32_t gif = shot->at(10 + 330 + 50, 60);
  EXPECT_TRUE(gif == 0xffff00u || gif == 0x00ffffu) << std::hex << gif;  // whichever frame was showing
  EXPECT_TRUE(near(shot->at(10 + 440 + 50, 60), 0xff00ff)) << std::hex << shot->at(500, 60);
}

}  // namespace zoda_linux_images_page_test
