// A fresh home folder for one test (MIRVO_APP_HOME points at it while the test runs), with
// helpers to write, read and look at its files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"

namespace mods_test {

class HomeFixture : public ::testing::Test {
 protected:
  HomeFixture() { ::setenv("MIRVO_APP_HOME", home.path().c_str(), 1); }

  std::string path(const std::string& relative) const { return home.at(relative); }
  void write(const std::string& relative, std::string_view bytes) const {
    std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
    std::ofstream(path(relative), std::ios::binary) << bytes;
  }
  std::optional<std::string> read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool exists(const std::string& relative) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path(relative), ec));
  }
  // The inode and change time of a file: the same pair means nothing wrote it.
  std::pair<ino_t, int64_t> stamp(const std::string& relative) const {
    struct stat st{};
    if (::lstat(path(relative).c_str(), &st) != 0) return {0, 0};
    return {st.st_ino, int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
  }
  // The names in a folder of the home folder, sorted.
  std::vector<std::string> names(const std::string& relative) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path(relative), ec), end; !ec && it != end; it.increment(ec))
      out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  mirvo_test::RestoreEnv env{"MIRVO_APP_HOME"};
  mirvo_app::test_support::TempDir home{"mirvo-mods"};
};

}  // namespace mods_test
