// The colour-text parser on any input: it never crashes, reads only the four forms into
// components 0 to 1, and every error but the digit error quotes the input as it was given.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zoda/base/color.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  auto parsed = zoda::color::parse_rgba(input);
  if (parsed) {
    for (float c : {parsed->r, parsed->g, parsed->b, parsed->a})
      if (!(c >= 0.0f && c <= 1.0f)) std::abort();
    (void)parsed->to_hsla().to_rgb();
  } else if (parsed.error() != "invalid digit found in string" &&
             parsed.error().find("'" + input + "'") == std::string::npos) {
    std::abort();
  }
  return 0;
}
