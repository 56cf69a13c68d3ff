// zoda-demo's "images" page in a real window under a private Xvfb: every image the page encodes
// (PNG, JPEG, WebP, an animated GIF and a tinted SVG) is decoded and shown in its cell of the
// shot the page writes from the server; an image URL is fetched over HTTP by the demo's
// application from a server the test starts.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "tests/zoda_linux/demo_shot.h"
#include "tests/zoda/image/http_server.h"
#include "tests/zoda_linux/servers.h"

namespace zoda_linux_images_page_test {

using zoda_linux_test::near;
using zoda_linux_test::Shot;

// Runs the page under a private X server with the extra arguments and reads the shot it writes;
// nothing when the demo fails or takes longer than a minute.
std::optional<Shot> shoot_images_page(std::vector<std::string> extra) {
  zoda_linux_test::Xvfb server;
  if (!server.start("640x480x24")) {
    ADD_FAILURE() << "Xvfb did not start";
    return std::nullopt;
  }
  std::string path = ::testing::TempDir() + "zoda-demo-images-" + std::to_string(getpid()) + ".png";
  std::vector<std::string> args = {ZODA_DEMO_PATH, "--page", "images", "--shot", path};
  args.insert(args.end(), extra.begin(), extra.end());
  return zoda_linux_test::run_for_shot(args, server.name(), path, "zoda-demo");
}

// A 16 x 16 PNG of one colour, as a server would send it.
std::string solid_png_bytes(uint32_t rgb) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 16 * 16; ++i) pixels.insert(pixels.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255});
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = 16;
  png.height = 16;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
  bytes.resize(size);
  return bytes;
}

TEST(ImagesPage, EveryDecodedImageShowsInItsCell) {
  std::optional<Shot> shot = shoot_images_page({});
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

TEST(ImagesPage, AnImageUrlIsFetchedByTheDemosHttpClient) {
  std::string orange = solid_png_bytes(0xff8000);
  ASSERT_FALSE(orange.empty());
  zoda_image_test::TestHttpServer http({{"/orange.png", {200, {{"Content-Type", "image/png"}}, orange}}});
  ASSERT_TRUE(http.started());
  std::optional<Shot> shot = shoot_images_page({"--image-url", http.url("/orange.png")});
  ASSERT_TRUE(shot);
  EXPECT_EQ(http.requests(), 1);
  for (auto [x, y] : {std::pair{18u, 18u}, {60u, 60u}, {102u, 102u}})
    EXPECT_TRUE(near(shot->at(x, y), 0xff8000)) << "at " << x << "," << y << ": " << std::hex << shot->at(x, y);
  EXPECT_TRUE(near(shot->at(10 + 110 + 50, 60), 0x0000ff)) << "the other cells stay";
}

}  // namespace zoda_linux_images_page_test
