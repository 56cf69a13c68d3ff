// Bulk text decoding for the stream: UTF-8 to code points up to the next ESC, with vector
// instructions chosen at run time for the processor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace terminal::simd {

struct DecodeResult {
  size_t consumed = 0;  // input bytes used
  size_t count = 0;     // code points written
};

// Decodes from the start of `input` up to (not including) the first ESC, or to the end,
// holding back an incomplete UTF-8 sequence at the very end. Invalid input becomes U+FFFD,
// one for each maximal subpart. `output` must hold at least `length` code points.
DecodeResult decode_utf8_until_control_seq(const uint8_t* input, size_t length, char32_t* output);

// Marks every C0 (below 0x20) and C1 (0x80..0x9F) code point: bit i % 64 of bits[i / 64].
// `bits` holds (length + 63) / 64 words.
void control_bitmap(const char32_t* text, size_t length, uint64_t* bits);

// The position of the first byte that can end an APC string (ESC, CAN, SUB or any byte of
// 0x80 and above), or `length`.
size_t find_apc_end(const uint8_t* bytes, size_t length);

// The position of the first byte below 0x20, or `length`: the end of an OSC payload run.
size_t find_osc_end(const uint8_t* bytes, size_t length);

// The number of bytes the UTF-8 sequence starting at `bytes` may take before it is known to be
// invalid: 1 when the first byte cannot start a sequence, else the lead byte and every
// following byte that still fits a well-formed sequence.
size_t maximal_subpart(const uint8_t* bytes, size_t length);

// Each compiled variant of the bulk decoder that this processor can run, the portable one
// last. They all give the same results; tests and benchmarks compare them.
struct Utf8Variant {
  const char* name;
  DecodeResult (*decode)(const uint8_t* input, size_t length, char32_t* output);
};
std::span<const Utf8Variant> utf8_variants();

// Base64 with the standard alphabet.
size_t base64_max_length(const char* text, size_t length);
// The number of bytes written, or -1 when the text is not valid base64.
ptrdiff_t base64_decode(const char* text, size_t length, uint8_t* output);
// Padded base64 of `length` bytes: how long it is, and writing it.
size_t base64_encoded_length(size_t length);
size_t base64_encode(const uint8_t* bytes, size_t length, char* output);

}  // namespace terminal::simd
