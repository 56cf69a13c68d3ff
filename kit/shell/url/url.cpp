#include "kit/shell/url/url.h"

namespace rizi_vivuz::url {

std::optional<Url> parse(std::string_view, const Url*) { return std::nullopt; }

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

}  // namespace rizi_vivuz::url
