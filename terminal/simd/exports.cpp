/*
 * Wraps simdutf's base64 routines for C++ callers and offers decoding of UTF-8 and base64 to C
 * callers through functions that only convert pointer types and pass results on.
 */
#include <simdutf.h>

#include "terminal/simd/codepoint.h"
#include "terminal/simd/simd.h"

namespace terminal::simd {

size_t base64_max_length(const char* text, size_t length) {
  // An upper bound for sizing the output of base64_decode, which returns the exact count.
  return simdutf::maximal_binary_length_from_base64(text, length);
}

ptrdiff_t base64_decode(const char* text, size_t length, uint8_t* output) {
  auto r = simdutf::base64_to_binary(text, length, reinterpret_cast<char*>(output));
  // On an error the count is an input position, not a length, so it must not be returned.
  if (r.error != simdutf::error_code::SUCCESS) return -1;
  return static_cast<ptrdiff_t>(r.count);
}

size_t base64_encoded_length(size_t length) { return simdutf::base64_length_from_binary(length); }

size_t base64_encode(const uint8_t* bytes, size_t length, char* output) {
  return simdutf::binary_to_base64(reinterpret_cast<const char*>(bytes), length, output);
}

}  // namespace terminal::simd

extern "C" {

size_t dededoz_simd_decode_utf8_until_control_seq(const uint8_t* input, size_t length, uint32_t* output,
                                                  size_t* output_length) {
  auto r = terminal::simd::decode_utf8_until_control_seq(input, length, reinterpret_cast<char32_t*>(output));
  *output_length = r.count;
  // Can be less than length without an ESC there, when an incomplete sequence was held back.
  return r.consumed;
}

size_t dededoz_simd_base64_max_length(const uint8_t* text, size_t length) {
  return terminal::simd::base64_max_length(reinterpret_cast<const char*>(text), length);
}

ssize_t dededoz_simd_base64_decode(const uint8_t* text, size_t length, uint8_t* output) {
  return terminal::simd::base64_decode(reinterpret_cast<const char*>(text), length, output);
}

}
