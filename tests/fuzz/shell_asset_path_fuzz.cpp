// Asset paths from any bytes: a relative path is never absolute and has no ".." (or ".")
// component, and spellings of one path that differ only by a leading "/" or "./", doubled or
// trailing slashes and "." components share one cache key.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/shell/assets/app_assets.h"

namespace {

void asset_path_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using rizi_vivuz::assets::AppAssets;
  std::string_view path(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> relative = AppAssets::relative_path(path);
  if (!relative) return 0;
  asset_path_fuzz_check(!relative->empty() && (*relative)[0] != '/');
  for (size_t at = 0;;) {
    size_t slash = relative->find('/', at);
    std::string_view part = std::string_view(*relative).substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    asset_path_fuzz_check(!part.empty() && part != ".." && part != ".");
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  const zoda::SharedString key = AppAssets::cache_key(path);
  std::string doubled;
  for (char c : *relative) {
    doubled += c;
    if (c == '/') doubled += "./";
  }
  for (const std::string& spelling : {"/" + std::string(path), "./" + std::string(path), std::string(path) + "/",
                                      "./" + doubled, *relative})
    asset_path_fuzz_check(AppAssets::cache_key(spelling) == key);
  return 0;
}
