// Stand-ins for the desktop's programs (xdg-open, xdg-mime): scripts in a temporary folder put
// first on PATH for a scope, each call recording its arguments, one per line, in a file of its
// own (calls may run at the same time).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/zoda_linux/servers.h"

namespace zoda_linux_test {

class FakePrograms {
 public:
  // Makes a script for each name in a fresh folder and puts the folder first on PATH.
  explicit FakePrograms(const std::vector<std::string>& names) {
    char pattern[] = "/tmp/zoda-fake-programs-XXXXXX";
    folder_ = mkdtemp(pattern);
    for (const std::string& name : names) {
      std::string script = folder_ + "/" + name;
      std::ofstream(script) << "#!/bin/sh\nf=$(mktemp '" << folder_ << "/" << name << ".tmp.XXXXXX')\n"
                            << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$f\"\n"
                            << "mv \"$f\" '" << folder_ << "/" << name << ".call.'\"${f##*.}\"\n";
      chmod(script.c_str(), 0755);
    }
    const char* path = std::getenv("PATH");
    path_.emplace("PATH", folder_ + ":" + (path ? path : "/usr/bin:/bin"));
  }
  ~FakePrograms() {
    path_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  FakePrograms(const FakePrograms&) = delete;
  FakePrograms& operator=(const FakePrograms&) = delete;

  // Each finished call of `name` so far: its arguments; calls in the order of their file names.
  std::vector<std::vector<std::string>> calls(const std::string& name) const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (entry.path().filename().string().starts_with(name + ".call.")) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    std::vector<std::vector<std::string>> calls;
    for (const std::string& file : files) {
      std::ifstream in(file);
      calls.emplace_back();
      for (std::string line; std::getline(in, line);) calls.back().push_back(line);
    }
    return calls;
  }

 private:
  std::string folder_;
  std::optional<EnvScope> path_;
};

}  // namespace zoda_linux_test
