/*
 * Reads a whole file into a string, 16384 bytes at a time, and returns any failure as text.
 */
#include "tools/zoda_demo/text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zoda_demo {

std::expected<std::string, std::string> read_text_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::unexpected(path + ": " + std::strerror(errno));
  std::string text;
  char buffer[16384];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  // Taken before fclose, which may change errno; a read error discards the text gathered so far.
  const int failed = std::ferror(file) ? errno : 0;  // a folder, say
  std::fclose(file);
  if (failed) return std::unexpected(path + ": " + std::strerror(failed));
  return text;
}

}  // namespace zoda_demo
