// A folder of the system's temporary folder for a whole fuzzing run, made at the first call and
// removed at exit (never before: the targets use it until the end).
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline const std::string& run_folder(const char* prefix) {
  static const std::string* folder = [prefix] {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    auto* kept = new std::string(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*folder, ignored);
    });
    return kept;
  }();
  return *folder;
}

}  // namespace fuzz
