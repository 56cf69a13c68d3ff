// Test helpers: what a function printed to a FILE*, and a private home folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "src/control/server.h"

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
// into it so that nothing touches the user's own files, and XDG_RUNTIME_DIR to a fresh folder,
// where the control socket's folder is made. Both variables are restored afterwards.
class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirvo-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
    home_ = root_ + "/home";
    // Apart from the root, which some tests list.
    std::string runtime = (std::filesystem::temp_directory_path() / "mirvo-run-XXXXXX").string();
    if (!::mkdtemp(runtime.data())) ADD_FAILURE() << "mkdtemp failed";
    runtime_ = runtime;
    ::setenv("MIRVO_APP_HOME", home_.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  ~TempHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    std::filesystem::remove_all(runtime_, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& root() const { return root_; }
  const std::string& home() const { return home_; }
  const std::string& runtime() const { return runtime_; }
  std::string socket() const { return mirvo_app::control::socket_path(); }

 private:
  RestoreEnv env_{"MIRVO_APP_HOME", "XDG_RUNTIME_DIR"};
  std::string root_;
  std::string home_;
  std::string runtime_;
};

}  // namespace mirvo_test
