// What the feedback tests share: a home folder of their own, the feedback address restored, and
// images encoded in memory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "src/feedback/shots.h"
#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"
#include "tests/zoda/image/fixtures.h"

namespace mirvo_app::feedback_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class FeedbackTest : public ::testing::Test {
 protected:
  FeedbackTest() {
    ::setenv("MIRVO_APP_HOME", home.path().c_str(), 1);
    ::unsetenv("MIRVO_FEEDBACK_URL");
  }

  static Bytes png(uint32_t width = 4, uint32_t height = 3) {
    return zoda_image_test::encode_png(zoda_image_test::gradient(width, height));
  }
  static Bytes jpeg() { return zoda_image_test::encode_jpeg(zoda_image_test::gradient(4, 3, true)); }
  static Bytes gif() {
    return zoda_image_test::encode_gif(2, 2, {255, 0, 0, 0, 0, 255}, {{0, 0, 2, 2, {0, 1, 1, 0}}});
  }
  static Bytes bmp() { return zoda_image_test::encode_bmp24(zoda_image_test::gradient(4, 3, true)); }
  // A PNG whose header claims that size, its pixel data not there: what a header check reads.
  static Bytes png_claiming(uint32_t width, uint32_t height) {
    Bytes out = zoda_image_test::png_header_only(width, height);
    const uint8_t empty_idat[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    out.insert(out.end(), std::begin(empty_idat), std::end(empty_idat));
    return out;
  }

  // A file of the test's folder holding the bytes; its path.
  std::string file(const std::string& name, const Bytes& bytes) const {
    std::ofstream(home.at(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return home.at(name);
  }
  static Bytes read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The file a reference names.
  std::string shot_path(const std::string& reference) const { return home.at(reference); }
  size_t shots_kept() const {
    size_t n = 0;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(feedback::shots_dir(), ignored))
      n += entry.path().filename().string().starts_with("shot-");
    return n;
  }

  mirvo_test::RestoreEnv env{"MIRVO_APP_HOME", "MIRVO_FEEDBACK_URL"};
  test_support::TempDir home{"mirvo-feedback"};
};

}  // namespace mirvo_app::feedback_test
