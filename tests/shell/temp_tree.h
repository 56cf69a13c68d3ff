// A private folder tree for file-access tests: folders, files and links made by relative path,
// all removed again (links themselves, never what they point to) when the tree goes.
#pragma once

#include <ftw.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace shell_test {

class TempTree {
 public:
  TempTree() {
    std::string pattern = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/shell-tree-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    char* real = realpath(pattern.c_str(), nullptr);
    path_ = real;
    free(real);
  }
  ~TempTree() {
    // Depth first, links not followed: every entry goes, whatever a test left behind.
    auto remove_entry = [](const char* path, const struct stat*, int, FTW*) {
      ::remove(path);
      return 0;
    };
    nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& path() const { return path_; }
  std::string at(std::string_view relative) const { return path_ + "/" + std::string(relative); }

  void folder(std::string_view relative) const { mkdir(at(relative).c_str(), 0755); }
  void file(std::string_view relative, std::string_view content = "x") const {
    FILE* f = fopen(at(relative).c_str(), "w");
    if (!f) abort();
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
  }
  void link(std::string_view relative, const std::string& target) const {
    symlink(target.c_str(), at(relative).c_str());
  }

 private:
  std::string path_;
};

}  // namespace shell_test
