// A private home folder for one test: MIRVO_APP_HOME points at a fresh temporary folder that is
// removed afterwards, with helpers to read and write files in it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace settings_test {

// Swaps MIRVO_APP_HOME before the test body and puts the earlier value back after it, so that code
// reading the variable works under dir_. The helpers resolve relative paths against dir_ and are
// usable once SetUp has filled it in.
class Home : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirvo-settings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const char* old = std::getenv("MIRVO_APP_HOME");
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    if (old) saved_ = old;
    ::setenv("MIRVO_APP_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) ::setenv("MIRVO_APP_HOME", saved_->c_str(), 1);
    else ::unsetenv("MIRVO_APP_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string path(const std::string& relative) const { return (dir_ / relative).string(); }
  bool exists(const std::string& relative) const { return std::filesystem::exists(dir_ / relative); }
  // A file that can't be opened reads as an empty string, the same as an empty file.
  std::string read(const std::string& relative) const {
    std::ifstream in(dir_ / relative, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // ofstream makes no folders, so the parents are created first; text already in the file is
  // replaced.
  void write(const std::string& relative, const std::string& text) const {
    std::filesystem::create_directories((dir_ / relative).parent_path());
    std::ofstream(dir_ / relative, std::ios::binary) << text;
  }

  std::filesystem::path dir_;

 private:
  std::optional<std::string> saved_;
};

}  // namespace settings_test
