// Compiled once per vector target (SSE4, AVX2) and once for processors without either; the
// best variant the processor supports is chosen on the first call.

// Two vector variants are enough: AVX-512 brings nothing to 16-byte steps, and every x86-64
// processor with SSSE3 but not SSE4 is long gone.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_AVX3 | HWY_AVX3_DL | HWY_SSSE3)
#endif

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each target, with a different
// HWY_NAMESPACE each time, so the path must stay that of this very file.
#define HWY_TARGET_INCLUDE "terminal/simd/codepoint.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <simdutf.h>

#include <vector>

#include "terminal/simd/codepoint.h"
#include "terminal/simd/simd.h"

// Code from here to HWY_AFTER_NAMESPACE is compiled with the current target's instructions
// enabled; vector code placed outside would not be.
HWY_BEFORE_NAMESPACE();
namespace terminal::simd {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The first position at or after `from` that holds ESC, or `length`.
HWY_INLINE size_t FindEsc(const uint8_t* in, size_t from, size_t length) {
  size_t i = from;
#if HWY_TARGET != HWY_SCALAR
  const hn::Full128<uint8_t> d8;
  const auto esc = hn::Set(d8, uint8_t{0x1B});
  // Only whole blocks are loaded, so nothing past length is read. With 40 bytes the blocks start
  // at 0 and 16, and the last 8 bytes go through the loop below.
  for (; i + 16 <= length; i += 16) {
    intptr_t hit = hn::FindFirstTrue(d8, hn::Eq(hn::LoadU(d8, in + i), esc));
    if (hit >= 0) return i + static_cast<size_t>(hit);
  }
#endif
  for (; i < length; ++i) {
    if (in[i] == 0x1B) return i;
  }
  return length;
}

// Converts `length` bytes, replacing each maximal invalid subpart by one U+FFFD.
HWY_INLINE size_t ConvertReplacing(const uint8_t* in, size_t length, char32_t* out) {
  // For 41 E2 82 42 the first pass converts 41, writes one U+FFFD for E2 82 and skips 3 bytes; the
  // second converts 42, giving 3 code points. Each replacement uses up at least one byte, so the
  // output never outgrows length.
  size_t written = 0;
  while (length > 0) {
    auto r = simdutf::convert_utf8_to_utf32_with_errors(reinterpret_cast<const char*>(in), length, out + written);
    if (r.error == simdutf::error_code::SUCCESS) return written + r.count;
    // On an error the count is a byte position in the input, not a number of code points, so the
    // valid prefix is converted again to learn how many it gives.
    size_t bad = r.count;
    if (bad > 0) written += simdutf::convert_valid_utf8_to_utf32(reinterpret_cast<const char*>(in), bad, out + written);
    out[written++] = 0xFFFD;
    size_t skip = bad + maximal_subpart(in + bad, length - bad);
    in += skip;
    length -= skip;
  }
  return written;
}

// How many bytes at the end are the valid start of a sequence that needs more bytes.
HWY_INLINE size_t IncompleteTail(const uint8_t* in, size_t length) {
  // Steps back over continuation bytes to the lead byte. For a tail of E2 82 the lead is found at
  // k = 2, needs 3 bytes and fits so far, so 2 is returned. E0 80 can never become valid, so it
  // gives 0 and is replaced at once.
  size_t look = length < 4 ? length : 4;
  for (size_t k = 1; k <= look; ++k) {
    uint8_t b = in[length - k];
    if (b >= 0x80 && b <= 0xBF) continue;
    if (b < 0xC2 || b > 0xF4) return 0;
    size_t need = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (need <= k) return 0;
    return maximal_subpart(in + length - k, k) == k ? k : 0;
  }
  return 0;
}

DecodeResult DecodeUtf8UntilControlSeq(const uint8_t* in, size_t length, char32_t* out) {
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::Full128<uint8_t> d8;
  const hn::Full128<int8_t> di8;
  const hn::ScalableTag<uint32_t> d32;
  const hn::Rebind<uint8_t, decltype(d32)> d8n;
  // Each block of 16 bytes is widened in groups of n32, such as four groups of 4 or two of 8.
  const size_t n32 = hn::Lanes(d32);
  const auto esc = hn::Set(d8, uint8_t{0x1B});
  const auto zero = hn::Zero(di8);
  for (; i + 16 <= length; i += 16) {
    const auto v = hn::LoadU(d8, in + i);
    // All 16 are stored before looking for a stop. That stays within length entries of out, and
    // whatever lies past the stop is overwritten later or left outside the returned count.
    for (size_t k = 0; k < 16; k += n32) hn::StoreU(hn::PromoteTo(d32, hn::LoadU(d8n, in + i + k)), d32, reinterpret_cast<uint32_t*>(out + i + k));
    // As signed bytes, 0x80 and above are negative, so one comparison finds all non-ASCII bytes.
    const auto stop = hn::Or(hn::Eq(v, esc), hn::RebindMask(d8, hn::Lt(hn::BitCast(di8, v), zero)));
    intptr_t hit = hn::FindFirstTrue(d8, stop);
    if (hit >= 0) {
      i += static_cast<size_t>(hit);
      break;
    }
  }
#endif
  for (; i < length; ++i) {
    uint8_t b = in[i];
    if (b == 0x1B || b >= 0x80) break;
    out[i] = b;
  }
  // So far each byte gave one code point, so i serves as both counts. Testing the length first
  // keeps in[i] within the input.
  if (i == length || in[i] == 0x1B) return {i, i};

  // Non-ASCII text from i on: convert up to the next ESC, or to the end less an incomplete tail.
  size_t esc_at = FindEsc(in, i, length);
  // A cut sequence is held back only at the end of the input; before an ESC it can no longer be
  // completed. 41 E2 82 gives 1 byte consumed and 1 code point, but with 1B after it 3 bytes and 2
  // code points. The caller must pass held bytes again with more input.
  size_t end = esc_at < length ? esc_at : length - IncompleteTail(in + i, length - i);
  return {end, i + ConvertReplacing(in + i, end - i, out + i)};
}

void ControlBitmap(const char32_t* text, size_t length, uint64_t* bits) {
  const size_t words = (length + 63) / 64;
  // Both loops below only OR bits in, so the words must start at zero.
  for (size_t w = 0; w < words; ++w) bits[w] = 0;
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<int32_t> d;
  const size_t n = hn::Lanes(d);  // 4 or 8: a 64-bit word takes a whole number of vectors
  // The comparisons are signed, which agrees with the scalar loop for values below 0x80000000 and
  // so for all Unicode code points.
  const auto c0_end = hn::Set(d, 0x20);
  const auto c1_first = hn::Set(d, 0x7F);
  const auto c1_end = hn::Set(d, 0xA0);
  for (; i + n <= length; i += n) {
    const auto v = hn::LoadU(d, reinterpret_cast<const int32_t*>(text + i));
    const auto hit = hn::Or(hn::Lt(v, c0_end), hn::And(hn::Gt(v, c1_first), hn::Lt(v, c1_end)));
    uint8_t mask_bits[8] = {};
    hn::StoreMaskBits(d, hit, mask_bits);
    // Since n divides 64, a group never straddles two words: with n = 8, i = 72 lands in bits[1]
    // shifted by 8.
    bits[i / 64] |= static_cast<uint64_t>(mask_bits[0]) << (i % 64);
  }
#endif
  for (; i < length; ++i) {
    const char32_t c = text[i];
    if (c < 0x20 || (c >= 0x80 && c < 0xA0)) bits[i / 64] |= uint64_t{1} << (i % 64);
  }
}

size_t FindApcEnd(const uint8_t* bytes, size_t length) {
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::Full128<uint8_t> d8;
  const hn::Full128<int8_t> di8;
  const auto esc = hn::Set(d8, uint8_t{0x1B});
  const auto can = hn::Set(d8, uint8_t{0x18});
  const auto sub = hn::Set(d8, uint8_t{0x1A});
  const auto zero = hn::Zero(di8);
  for (; i + 16 <= length; i += 16) {
    const auto v = hn::LoadU(d8, bytes + i);
    const auto hit = hn::Or(hn::Or(hn::Eq(v, esc), hn::Eq(v, can)),
                            hn::Or(hn::Eq(v, sub), hn::RebindMask(d8, hn::Lt(hn::BitCast(di8, v), zero))));
    intptr_t at = hn::FindFirstTrue(d8, hit);
    if (at >= 0) return i + static_cast<size_t>(at);
  }
#endif
  // Handles the last bytes short of a block, or the whole input on the scalar target, with the
  // same stop set as above.
  for (; i < length; ++i) {
    uint8_t b = bytes[i];
    if (b == 0x1B || b == 0x18 || b == 0x1A || b >= 0x80) return i;
  }
  return length;
}

size_t FindOscEnd(const uint8_t* bytes, size_t length) {
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::Full128<int8_t> d8;
  const auto space = hn::Set(d8, int8_t{0x20});
  // Bytes of UTF-8 text must not stop the run: 0xC3 is -61 when signed, below 0x20 but also below
  // zero, so it is left out, while 0x07 is a hit.
  const auto zero = hn::Zero(d8);
  for (; i + 16 <= length; i += 16) {
    const auto v = hn::LoadU(d8, reinterpret_cast<const int8_t*>(bytes + i));
    // As signed bytes, 0x00..0x1F are those in [0, 0x20); 0x80 and above are negative.
    const auto hit = hn::AndNot(hn::Lt(v, zero), hn::Lt(v, space));
    intptr_t at = hn::FindFirstTrue(d8, hit);
    if (at >= 0) return i + static_cast<size_t>(at);
  }
#endif
  for (; i < length; ++i) {
    if (bytes[i] < 0x20) return i;
  }
  return length;
}

}  // namespace HWY_NAMESPACE
}  // namespace terminal::simd
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace terminal::simd {

// Builds a table with one entry per compiled target, which codepoint_kernels() indexes.
HWY_EXPORT(DecodeUtf8UntilControlSeq);
HWY_EXPORT(ControlBitmap);
HWY_EXPORT(FindApcEnd);
HWY_EXPORT(FindOscEnd);

namespace {

// The variant of each routine for this processor, looked up once: the stream calls them for
// every run of text, where a lookup per call would show.
struct CodepointKernels {
  decltype(&HWY_STATIC_DISPATCH(DecodeUtf8UntilControlSeq)) decode;
  decltype(&HWY_STATIC_DISPATCH(ControlBitmap)) control_bitmap;
  decltype(&HWY_STATIC_DISPATCH(FindApcEnd)) find_apc_end;
  decltype(&HWY_STATIC_DISPATCH(FindOscEnd)) find_osc_end;
};

const CodepointKernels& codepoint_kernels() {
  static const CodepointKernels kernels = [] {
    hwy::ChosenTarget& chosen = hwy::GetChosenTarget();
    // The index depends on the target mask, so the mask must be set before GetIndex() is read. One
    // index serves all four tables, so the routines come from the same target.
    if (!chosen.IsInitialized()) chosen.Update(dededoz_hwy_detect_targets());
    const size_t at = chosen.GetIndex();
    return CodepointKernels{HWY_DISPATCH_TABLE(DecodeUtf8UntilControlSeq)[at], HWY_DISPATCH_TABLE(ControlBitmap)[at],
                            HWY_DISPATCH_TABLE(FindApcEnd)[at], HWY_DISPATCH_TABLE(FindOscEnd)[at]};
  }();
  return kernels;
}

}  // namespace

DecodeResult decode_utf8_until_control_seq(const uint8_t* input, size_t length, char32_t* output) {
  return codepoint_kernels().decode(input, length, output);
}

void control_bitmap(const char32_t* text, size_t length, uint64_t* bits) {
  codepoint_kernels().control_bitmap(text, length, bits);
}

size_t find_apc_end(const uint8_t* bytes, size_t length) { return codepoint_kernels().find_apc_end(bytes, length); }

size_t find_osc_end(const uint8_t* bytes, size_t length) { return codepoint_kernels().find_osc_end(bytes, length); }

size_t maximal_subpart(const uint8_t* bytes, size_t length) {
  if (length == 0) return 0;
  const uint8_t lead = bytes[0];
  if (lead < 0xC2 || lead > 0xF4) return 1;
  const size_t need = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (length < 2) return 1;
  // Some leads narrow the second byte: E0 and F0 rule out overlong forms, ED rules out surrogates,
  // and F4 rules out values above 0x10FFFF. ED A0 80 therefore gives 1, as A0 is above 9F.
  uint8_t lo = 0x80, hi = 0xBF;
  if (lead == 0xE0) lo = 0xA0;
  if (lead == 0xED) hi = 0x9F;
  if (lead == 0xF0) lo = 0x90;
  if (lead == 0xF4) hi = 0x8F;
  if (bytes[1] < lo || bytes[1] > hi) return 1;
  // Stops at the first byte that does not fit or at the end of the input: F0 9F 98 41 gives 3. A
  // complete sequence gives its full length.
  size_t k = 2;
  while (k < need && k < length && bytes[k] >= 0x80 && bytes[k] <= 0xBF) ++k;
  return k;
}

std::span<const Utf8Variant> utf8_variants() {
  static const std::vector<Utf8Variant> variants = [] {
    std::vector<Utf8Variant> out;
    const int64_t supported = hwy::SupportedTargets();
#if HWY_TARGETS & HWY_AVX2
    // Being compiled in is not enough: calling a variant the processor lacks would fault, so the
    // run-time mask is tested as well.
    if (supported & HWY_AVX2) out.push_back({"avx2", &N_AVX2::DecodeUtf8UntilControlSeq});
#endif
#if HWY_TARGETS & HWY_SSE4
    if (supported & HWY_SSE4) out.push_back({"sse4", &N_SSE4::DecodeUtf8UntilControlSeq});
#endif
#if HWY_TARGETS & HWY_EMU128
    out.push_back({"portable", &N_EMU128::DecodeUtf8UntilControlSeq});
#elif HWY_TARGETS & HWY_SCALAR
    out.push_back({"portable", &N_SCALAR::DecodeUtf8UntilControlSeq});
#endif
    (void)supported;
    return out;
  }();
  return variants;
}

}  // namespace terminal::simd

extern "C" int64_t dededoz_hwy_detect_targets(void) { return hwy::SupportedTargets(); }
#endif
