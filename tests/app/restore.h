// Guards for process-wide state a test changes: environment variables and the working folder.
// Each puts back, when it goes, what was there when it was made, so that tests pass in any order
// within one process.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirvo_test {

// Restores the named environment variables (set or unset as they were).
class RestoreEnv {
 public:
  RestoreEnv(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~RestoreEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  RestoreEnv(const RestoreEnv&) = delete;
  RestoreEnv& operator=(const RestoreEnv&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Restores the working folder.
class RestoreCwd {
 public:
  RestoreCwd() {
    if (char* cwd = ::getcwd(nullptr, 0)) {
      saved_ = cwd;
      std::free(cwd);
    }
  }
  ~RestoreCwd() {
    if (!saved_.empty() && ::chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_;
  }
  RestoreCwd(const RestoreCwd&) = delete;
  RestoreCwd& operator=(const RestoreCwd&) = delete;

 private:
  std::string saved_;
};

}  // namespace mirvo_test
