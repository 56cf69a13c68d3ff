#include "terminal/search/search_log.h"

#include <algorithm>
#include <cstring>

namespace terminal::search {

void log_error(lib::log::Level level, std::string_view scope, std::string_view text, std::string_view key_name,
               Error error) {
  if (!lib::log::enabled()) return;
  // A fixed buffer: logging must not allocate, least of all after memory ran out.
  char buf[256];
  size_t len = 0;
  auto add = [&](std::string_view part) {
    const size_t n = std::min(part.size(), sizeof(buf) - len);
    std::memcpy(buf + len, part.data(), n);
    len += n;
  };
  add(text);
  if (!key_name.empty()) {
    add(".");
    add(key_name);
    add(" err=");
  }
  add("error.");
  add(error_name(error));
  lib::log::write(level, scope, std::string_view(buf, len));
}

std::string_view screen_key_name(size_t key) { return key == 0 ? "primary" : "alternate"; }

}  // namespace terminal::search
