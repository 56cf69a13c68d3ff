// URLs from any bytes: the first byte says whether a base URL comes first (up to the first line
// break). Nothing crashes; a parsed URL is ASCII and reparses to itself; is_openable_url agrees
// with the scheme and host the parser found.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/shell/policy/capabilities.h"
#include "kit/shell/url/url.h"

namespace {

void url_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

void url_fuzz_reparses(const rizi_vivuz::url::Url& url) {
  for (char c : url.href()) url_fuzz_check(static_cast<unsigned char>(c) < 0x80);
  auto again = rizi_vivuz::url::parse(url.href());
  url_fuzz_check(again.has_value() && again->href() == url.href());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool with_base = data[0] & 1;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto parsed = rizi_vivuz::url::parse(input);
  if (parsed) url_fuzz_reparses(*parsed);
  const bool openable = parsed && (parsed->scheme() == "http" || parsed->scheme() == "https") && parsed->host();
  url_fuzz_check(rizi_vivuz::capability::is_openable_url(input) == openable);

  if (with_base) {
    size_t line = input.find('\n');
    if (line == std::string_view::npos) return 0;
    auto base = rizi_vivuz::url::parse(input.substr(0, line));
    if (!base) return 0;
    auto relative = rizi_vivuz::url::parse(input.substr(line + 1), &*base);
    if (relative) url_fuzz_reparses(*relative);
  }
  return 0;
}
