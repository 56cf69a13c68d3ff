/*
 * Checks how a window frame becomes a PNG file: first the encoder alone, then the whole save
 * through a stub frame source. The encoder tests read the raw chunk bytes and decode the result
 * with libpng. The save tests run in a temporary folder and compare both the returned error and
 * what is left on disk, since a refused save must change nothing there. The expected file content
 * comes from calling the encoder again, so those tests rely on equal images giving equal bytes.
 */
#include "src/control/shot.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/app/capture.h"

namespace control = mirvo_app::control;

namespace {

// Hands out a fixed result, image or error, in place of a rendered window. Each call returns a
// copy, so one instance can serve several saves in a test.
class ShotFrame final : public control::FrameSource {
 public:
  explicit ShotFrame(std::expected<control::RgbaImage, std::string> frame) : frame_(std::move(frame)) {}
  std::expected<control::RgbaImage, std::string> render_to_image() override { return frame_; }

 private:
  std::expected<control::RgbaImage, std::string> frame_;
};

control::RgbaImage shot_test_image() {
  control::RgbaImage image{3, 2, {}};
  // Gives 24 distinct bytes, 0 to 230: the largest is 23 * 10, so nothing wraps, and swapped
  // channels, pixels or rows would show in a comparison.
  for (uint8_t i = 0; i < 3 * 2 * 4; ++i) image.pixels.push_back(static_cast<uint8_t>(i * 10));
  return image;
}

std::string shot_read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorted because directory iteration has no set order. Names starting with a dot are listed too,
// so a leftover temporary file would be seen.
std::vector<std::string> shot_entries(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(Screenshot, EncodesAnSrgbPngThatDecodesToTheSamePixels) {
  auto png = control::encode_png(shot_test_image());
  ASSERT_TRUE(png) << png.error();
  // The chunks: IHDR says RGBA 8-bit, an sRGB chunk with the perceptual intent (0) follows.
  std::string bytes(png->begin(), png->end());
  ASSERT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The signature takes bytes 0-7 and the chunk length 8-11, so the type starts at 12 and its data
  // at 16. Width and height fill 16-23, which puts bit depth at 24 and colour type at 25.
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  EXPECT_EQ(bytes[24], 8) << "bit depth";
  EXPECT_EQ(bytes[25], 6) << "RGBA";
  size_t srgb = bytes.find("sRGB");
  ASSERT_NE(srgb, std::string::npos);
  // A chunk's big-endian length stands just before its type, here 1 for the single intent byte.
  // The explicit count of 4 keeps the leading NULs, which would otherwise end the string.
  EXPECT_EQ(bytes.substr(srgb - 4, 4), std::string("\0\0\0\1", 4));
  EXPECT_EQ(bytes[srgb + 4], 0);
  EXPECT_LT(srgb, bytes.find("IDAT"));

  png_image decoded{};
  decoded.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&decoded, png->data(), png->size()));
  // Set before the buffer is sized, as PNG_IMAGE_SIZE depends on the format: 3 * 2 * 4 = 24 bytes.
  decoded.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(decoded));
  ASSERT_TRUE(png_image_finish_read(&decoded, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(decoded.width, 3u);
  EXPECT_EQ(decoded.height, 2u);
  EXPECT_EQ(pixels, shot_test_image().pixels);
}

TEST(Screenshot, RefusesImagesThatDoNotAddUp) {
  // Zero sides agree with an empty buffer, so the size itself must be refused. The next image
  // needs 2 * 2 * 4 = 16 bytes and has 15.
  EXPECT_FALSE(control::encode_png(control::RgbaImage{0, 0, {}}));
  EXPECT_FALSE(control::encode_png(control::RgbaImage{2, 2, std::vector<uint8_t>(15)}));
}

TEST(Screenshot, WritesThroughATemporaryFileAndLeavesNoneBehind) {
  mirvo_test::TempHome dir;
  // The upper-case ending shows that the suffix check ignores case.
  const std::string target = dir.root() + "/view.PNG";
  { std::ofstream(target) << "old"; }
  ShotFrame window(shot_test_image());
  ASSERT_TRUE(control::save_shot(window, target));
  auto png = control::encode_png(shot_test_image());
  ASSERT_TRUE(png);
  EXPECT_EQ(shot_read(target), std::string(png->begin(), png->end()));
  EXPECT_EQ(shot_entries(dir.root()), std::vector<std::string>{"view.PNG"});
}

TEST(Screenshot, KeepsAnotherFileWithTheTemporaryName) {
  mirvo_test::TempHome dir;
  // Must match the name save_shot builds beside its target; the process id agrees because the save
  // runs in this process.
  const std::string temp = dir.root() + "/.mirvo-shot-" + std::to_string(::getpid()) + ".png";
  { std::ofstream(temp) << "someone's"; }
  ShotFrame window(shot_test_image());
  auto saved = control::save_shot(window, dir.root() + "/a.png");
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("File exists"), std::string::npos) << saved.error();
  EXPECT_EQ(shot_read(temp), "someone's");
  EXPECT_FALSE(std::filesystem::exists(dir.root() + "/a.png"));
}

TEST(Screenshot, FailsWithoutAFrameOrAPlaceToWrite) {
  mirvo_test::TempHome dir;
  ShotFrame none(std::unexpected(std::string("no window frame has been rendered yet")));
  EXPECT_EQ(control::save_shot(none, dir.root() + "/a.png").error(), "no window frame has been rendered yet");

  ShotFrame window(shot_test_image());
  ASSERT_EQ(::mkdir((dir.root() + "/dir.png").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((dir.root() + "/pipe.png").c_str(), 0600), 0);
  // The link leads to a regular file, so this refusal shows that the link itself is examined, not
  // what it points to.
  ASSERT_EQ(::symlink("/etc/passwd", (dir.root() + "/link.png").c_str()), 0);
  const std::pair<std::string, std::string> refused[] = {
      {"relative.png", "the path must be absolute"},
      {dir.root() + "/a.jpg", "the path must end in .png"},
      {dir.root() + "/dir.png", dir.root() + "/dir.png exists and is not a regular file"},
      {dir.root() + "/pipe.png", dir.root() + "/pipe.png exists and is not a regular file"},
      {dir.root() + "/link.png", dir.root() + "/link.png exists and is not a regular file"},
  };
  for (const auto& [path, error] : refused) EXPECT_EQ(control::save_shot(window, path).error(), error) << path;
  auto missing = control::save_shot(window, dir.root() + "/no/such/folder/a.png");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos);
  EXPECT_EQ(shot_entries(dir.root()), (std::vector<std::string>{"dir.png", "link.png", "pipe.png"}));
}

// A NUL ends the name the system sees: "<file>\0.png" would pass the ".png" check and replace
// <file>. Such paths, and any with control characters, are refused and nothing is written.
TEST(Screenshot, RefusesPathsWithControlCharactersAndLeavesTheirTargetsAlone) {
  mirvo_test::TempHome dir;
  const std::string kept = dir.root() + "/.profile";
  { std::ofstream(kept) << "export KEPT=1\n"; }
  ShotFrame window(shot_test_image());
  // The count of 5 covers the NUL and ".png"; without it the literal would end at once and add
  // nothing.
  const std::string refused[] = {kept + std::string("\0.png", 5), dir.root() + "/a\n.png", dir.root() + "/a\x1b.png",
                                 dir.root() + "/a\x7f.png", dir.root() + "/\t.png"};
  for (const std::string& path : refused)
    EXPECT_EQ(control::save_shot(window, path).error(), "the path must not hold control characters") << path;
  EXPECT_EQ(shot_read(kept), "export KEPT=1\n");
  EXPECT_EQ(shot_entries(dir.root()), (std::vector<std::string>{".profile"}));
  // Bytes 0xC3 and 0xA9 are negative where char is signed, so a plain "less than 0x20" test would
  // wrongly refuse them.
  EXPECT_TRUE(control::save_shot(window, dir.root() + "/caf\xC3\xA9 shot.png")) << "non-ASCII names are fine";
}
