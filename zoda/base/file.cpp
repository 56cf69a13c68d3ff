/*
 * Reads through C stdio in 64 KiB chunks until a read returns nothing, so the size is never needed
 * beforehand.
 */
#include "zoda/base/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zoda {

Result<std::vector<uint8_t>> read_file_bytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return err(Errc::io, path + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  // End of file and error both end the loop, and the flag must be read before fclose.
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return err(Errc::io, path + ": read failed");
  return bytes;
}

}  // namespace zoda
