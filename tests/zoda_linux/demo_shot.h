// The shot a demo program writes from a private X server: the program run to its end, and the
// PNG it wrote read back as pixels.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "tests/zoda_linux/demo_options.h"

namespace zoda_linux_test {

struct Shot {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // The pixel's colour as 0xRRGGBB.
  uint32_t at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

inline std::optional<Shot> read_shot(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  png.format = PNG_FORMAT_RGBA;
  Shot shot{png.width, png.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(png))};
  if (!png_image_finish_read(&png, nullptr, shot.rgba.data(), 0, nullptr)) return std::nullopt;
  return shot;
}

// Whether each channel is within `slack` of the wanted colour's.
inline bool near(uint32_t got, uint32_t want, int slack = 6) {
  for (int shift : {16, 8, 0})
    if (std::abs(int((got >> shift) & 0xff) - int((want >> shift) & 0xff)) > slack) return false;
  return true;
}

// Runs `argv` (a demo told to write its shot to `path`) on `display` and reads the shot, removing
// the file; nothing, with a test failure naming `program`, when it does not start, fails or takes
// longer than a minute.
inline std::optional<Shot> run_for_shot(const std::vector<std::string>& argv, const std::string& display,
                                        const std::string& path, const std::string& program) {
  auto child = support::process::spawn(argv, demo_process_options(display, support::process::Stdio::Null));
  if (!child) {
    ADD_FAILURE() << program << " did not start";
    return std::nullopt;
  }
  auto exit = support::process::wait_for(child->pid, 60'000);
  if (!exit || !*exit) support::process::kill_and_reap(child->pid);
  if (!(exit && *exit && (*exit)->success())) {
    ADD_FAILURE() << "the demo did not write its shot in time";
    return std::nullopt;
  }
  std::optional<Shot> shot = read_shot(path);
  std::remove(path.c_str());
  return shot;
}

}  // namespace zoda_linux_test
