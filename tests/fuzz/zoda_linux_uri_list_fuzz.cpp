// The `text/uri-list` reader on anything another client may send: it never crashes, answers only
// absolute paths without NUL bytes, at most the entry limit, and what it read survives being
// written and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zoda_linux/uri_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace uri_list = zoda_linux::uri_list;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  uri_list::Parsed parsed = uri_list::parse(input, "box");
  if (parsed.paths.size() > uri_list::MAX_ENTRIES) std::abort();
  for (const std::string& path : parsed.paths)
    if (!path.starts_with('/') || path.find('\0') != std::string::npos) std::abort();
  if (uri_list::parse(uri_list::to_uri_list(parsed.paths), "box").paths != parsed.paths) std::abort();
  return 0;
}
