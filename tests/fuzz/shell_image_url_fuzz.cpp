// A text view image's address and a redirect's `location` from any bytes: up to the first line
// break the address, after it the location. Nothing crashes; an accepted address is an http(s)
// URL with a host and no credentials that the grants allow; a followed redirect never goes from
// https down to http; anything refused is refused with one of the fixed messages; the address on
// the wire has no fragment.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/shell/materialize/text_view/image_fetch.h"

namespace {

namespace tv = rizi_vivuz::materialize::text_view;

void image_url_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

const rizi_vivuz::capability::Capabilities& image_url_fuzz_grants() {
  static const rizi_vivuz::capability::Capabilities grants =
      rizi_vivuz::capability::Capabilities().network_hosts({"127.0.0.1", "localhost", "example.test"});
  return grants;
}

void image_url_fuzz_accepted(const rizi_vivuz::url::Url& url) {
  image_url_fuzz_check(url.scheme() == "http" || url.scheme() == "https");
  image_url_fuzz_check(url.host().has_value() && !url.host()->empty());
  image_url_fuzz_check(url.username().empty() && url.password().empty());
  image_url_fuzz_check(tv::request_target(url).find('#') == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line = input.find('\n');
  const std::string_view address = input.substr(0, line);

  auto accepted = tv::image_url(image_url_fuzz_grants(), address);
  if (!accepted) {
    image_url_fuzz_check(accepted.error() == tv::IMAGE_GRANT_REFUSED);
    return 0;
  }
  image_url_fuzz_accepted(*accepted);
  if (line == std::string_view::npos) return 0;

  auto next = tv::redirect_target(*accepted, input.substr(line + 1));
  if (!next) {
    image_url_fuzz_check(next.error() == tv::INVALID_REDIRECT || next.error() == tv::HTTPS_DOWNGRADE);
    return 0;
  }
  image_url_fuzz_check(!(accepted->scheme() == "https" && next->scheme() == "http"));
  // The target is checked again as the next hop; a refusal there is the grant message.
  auto hop = tv::image_url(image_url_fuzz_grants(), next->href());
  if (hop) image_url_fuzz_accepted(*hop);
  else image_url_fuzz_check(hop.error() == tv::IMAGE_GRANT_REFUSED);
  return 0;
}
