// Every variant of the bulk decoder against the scalar decoder on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "terminal/simd/codepoint.h"
#include "terminal/stream/stream_utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The scalar decoder's view: code points up to the first ESC; an unfinished tail stays.
  terminal::stream::Utf8Decoder decoder;
  std::u32string expected;
  size_t i = 0;
  size_t settled = 0;
  while (i < size) {
    if (decoder.at_rest() && data[i] == 0x1B) break;
    auto step = decoder.next(data[i]);
    if (step.has_code_point) expected += step.code_point;
    if (step.consumed) ++i;
    if (decoder.at_rest()) settled = i;
  }
  const size_t expected_consumed = decoder.at_rest() ? i : settled;

  // Exactly sized output: any write past the promised room is caught by the sanitizer.
  std::vector<char32_t> out(size);
  for (const auto& variant : terminal::simd::utf8_variants()) {
    auto r = variant.decode(data, size, out.data());
    if (r.consumed != expected_consumed || std::u32string(out.data(), r.count) != expected) {
      std::fprintf(stderr, "%s differs from the scalar decoder\n", variant.name);
      std::abort();
    }
  }
  return 0;
}
