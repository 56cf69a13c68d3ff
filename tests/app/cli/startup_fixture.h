// A private home, runtime folder and user folder, and a fake core found where the start-up looks
// for it: "mirvo-core" in MIRVO_CORE_DIRS, a link to the scriptable fake (tests/app/fake_core).
// Every variable the start-up or the fake reads is restored afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/core_bin/core_bin.h"
#include "tests/app/capture.h"
#include "tests/app/temp_dir.h"

namespace mirvo_test {

// A hello of a core this application can use, and of one too old for it (fake core lines).
inline const std::string startup_good_hello =
    R"(hello {"jsonrpc":"2.0","id":0,"result":{"generation":1,"version":"0.1.13","methods":["terminal.run",)"
    R"("terminal.list","terminal.kill","terminal.label","terminal.attach","terminal.keep","doc.get","doc.set",)"
    R"("events.subscribe"]}})";
inline const std::string startup_old_hello =
    R"(hello {"jsonrpc":"2.0","id":0,"result":{"generation":1,"version":"0.1.5","methods":[]}})";
inline const std::string startup_refused_hello =
    R"(hello {"jsonrpc":"2.0","id":0,"error":{"message":"this core serves another user"}})";

// The fake core's script, one line per entry.
inline void startup_core_script(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  ::setenv("FAKE_CORE_SCRIPT", text.c_str(), 1);
}

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    for (auto& [name, value] : saved_)
      if (const char* now = std::getenv(name)) value = now;
    std::filesystem::create_directories(temp_.at("cores"));
    std::filesystem::create_directories(temp_.at("user"));
    std::filesystem::create_symlink(MIRVO_FAKE_CORE, temp_.at("cores/mirvo-core"));
    ::setenv("MIRVO_CORE_DIRS", temp_.at("cores").c_str(), 1);
    ::setenv("HOME", temp_.at("user").c_str(), 1);
    ::setenv("FAKE_CORE_DOCS", temp_.at("docs.json").c_str(), 1);
    ::unsetenv("FAKE_CORE_VERSION");
    ::unsetenv("MRC_INSTALL_DIR");
    ::unsetenv("FAKE_CORE_LOG");
  }
  ~StartupTest() override {
    // The start-up records the core it found; the process keeps the one it had before.
    mirvo_app::core_bin::forget_core();
    if (core_before_ != "mrc") mirvo_app::core_bin::use_core(core_before_);
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name, value->c_str(), 1);
      else ::unsetenv(name);
    }
  }

  static void core_script(const std::vector<std::string>& lines) { startup_core_script(lines); }

  void write_home_file(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(home_.home());
    std::ofstream(home_.home() + "/" + name) << text;
  }

  std::string at(const std::string& relative) const { return temp_.at(relative); }

  TempHome home_;
  mirvo_app::test_support::TempDir temp_{"mirvo-startup"};

 private:
  std::string core_before_ = mirvo_app::core_bin::path();
  std::pair<const char*, std::optional<std::string>> saved_[10] = {
      {"PATH", {}},           {"HOME", {}},           {"SHELL", {}},          {"MIRVO_CORE_DIRS", {}},
      {"FAKE_CORE_SCRIPT", {}}, {"FAKE_CORE_VERSION", {}}, {"FAKE_CORE_LOG", {}}, {"FAKE_CORE_DOCS", {}},
      {"MRC_INSTALL_DIR", {}}, {"DISPLAY", {}},
  };
};

}  // namespace mirvo_test
