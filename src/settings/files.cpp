/*
 * Validates UTF-8 one sequence at a time, and builds paths by joining text onto mods::app_dir()
 * without checking that they exist.
 */
#include "src/settings/files.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "src/mods/app_dir.h"

namespace mirvo_app::settings {

bool is_utf8(std::string_view s) {
  // Past the end this gives 0, which is no continuation byte, so a sequence cut short fails
  // without length checks.
  auto byte = [&](size_t i) -> unsigned { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  auto cont = [&](size_t i) { return (byte(i) & 0xC0) == 0x80; };
  for (size_t i = 0; i < s.size();) {
    unsigned c = byte(i);
    if (c < 0x80) {
      ++i;
    } else if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2) && !(c == 0xE0 && byte(i + 1) < 0xA0) &&
               !(c == 0xED && byte(i + 1) >= 0xA0)) {
      // ED A0 80 would encode the surrogate U+D800, so after ED the second byte must be below A0.
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3) &&
               !(c == 0xF0 && byte(i + 1) < 0x90) && !(c == 0xF4 && byte(i + 1) >= 0x90)) {
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

std::string home_path(std::string_view relative) {
  std::string path = mods::app_dir();
  // An empty folder gets no slash, which would turn a relative path into one from the root.
  if (!path.empty() && path.back() != '/') path += '/';
  path += relative;
  return path;
}

}  // namespace mirvo_app::settings
