// Test helpers: what a function printed to a FILE*, and a private home folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/app/restore.h"

namespace mirvo_test {

// A FILE* to print to, and what was printed.
class Captured {
 public:
  Captured() : file_(std::tmpfile()) {}
  ~Captured() { std::fclose(file_); }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;

  FILE* file() const { return file_; }
  std::string text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, file_)) out.append(buffer, n);
    return out;
  }

 private:
  FILE* file_;
};

// A fresh folder under the system's temporary folder, removed afterwards; MIRVO_APP_HOME points
// into it so that nothing touches the user's own files.
class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirvo-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
    home_ = root_ + "/home";
    ::setenv("MIRVO_APP_HOME", home_.c_str(), 1);
  }
  ~TempHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::string& root() const { return root_; }
  const std::string& home() const { return home_; }
  std::string socket() const { return home_ + "/mirvo-app.sock"; }

 private:
  RestoreEnv env_{"MIRVO_APP_HOME"};
  std::string root_;
  std::string home_;
};

}  // namespace mirvo_test
