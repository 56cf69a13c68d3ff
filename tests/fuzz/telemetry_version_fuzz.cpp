// Any text through the version filter: "other", or three dotted numbers of 1 to 4 ASCII digits
// with at most a known pre-release label and its number, taken from the text itself.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

#include "src/telemetry/report.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::regex plain(R"([0-9]{1,4}\.[0-9]{1,4}\.[0-9]{1,4}(-(rc|beta|alpha|preview)(\.[0-9]{1,4})?)?)");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string shown = mirvo_app::telemetry::version(text);
  if (shown == "other") return 0;
  fuzz::check(std::regex_match(shown, plain));
  fuzz::check(text.find(shown) != std::string_view::npos);
  // Filtering again changes nothing.
  fuzz::check(mirvo_app::telemetry::version(shown) == shown);
  return 0;
}
