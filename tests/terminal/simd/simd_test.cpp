// The bulk decoder, in every variant this processor runs, against the scalar decoder.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/simd/codepoint.h"
#include "terminal/simd/simd.h"
#include "terminal/stream/stream_utf8.h"

namespace {

using terminal::simd::DecodeResult;

// What a decoder made of an input. Both parts must agree: text alone would miss a decoder that
// takes a held-back tail as consumed, or stops short of it.
struct Utf8Decoded {
  size_t consumed;
  std::u32string text;

  bool operator==(const Utf8Decoded&) const = default;
};

// GoogleTest prints values through this operator when a comparison fails. Code points are shown in
// hex, and the stream is set back to decimal after each one.
std::ostream& operator<<(std::ostream& os, const Utf8Decoded& d) {
  os << "consumed " << d.consumed << ", code points:";
  for (char32_t c : d.text) os << " " << std::hex << static_cast<uint32_t>(c) << std::dec;
  return os;
}

Utf8Decoded utf8_bulk(DecodeResult (*decode)(const uint8_t*, size_t, char32_t*), std::string_view input) {
  // One input byte yields at most one code point, so input.size() elements are enough. The extra
  // one gives an empty input a real buffer as well.
  std::vector<char32_t> out(input.size() + 1);
  DecodeResult r = decode(reinterpret_cast<const uint8_t*>(input.data()), input.size(), out.data());
  return {r.consumed, std::u32string(out.data(), r.count)};
}

// Without a function argument the library's general entry point is tested, rather than one named
// variant.
Utf8Decoded utf8_bulk(std::string_view input) { return utf8_bulk(&terminal::simd::decode_utf8_until_control_seq, input); }

// What the scalar decoder makes of the same bytes: every code point up to the first ESC, and
// whatever is held back at the end stays unconsumed.
Utf8Decoded utf8_scalar(std::string_view input) {
  terminal::stream::Utf8Decoder decoder;
  Utf8Decoded out{0, {}};
  size_t i = 0;
  // The position after the last byte that left the decoder with nothing pending. For "ab\xe2\x82"
  // it stays at 2 while i reaches 4, and 2 is what gets reported as consumed.
  size_t last_rest = 0;
  while (i < input.size()) {
    const auto byte = static_cast<uint8_t>(input[i]);
    // An ESC ends the run only when no sequence is pending. In "ab\xe2\x82\x1b" the ESC is first
    // given to the decoder, which emits U+FFFD for the broken sequence without consuming it; the
    // next pass then stops here with 4 bytes consumed.
    if (decoder.at_rest() && byte == 0x1B) break;
    auto step = decoder.next(byte);
    if (step.has_code_point) out.text += step.code_point;
    // A byte that was not consumed is offered again on the next pass. That is how one byte can
    // both end a broken sequence and start the next code point.
    if (step.consumed) ++i;
    if (decoder.at_rest()) last_rest = i;
  }
  out.consumed = decoder.at_rest() ? i : last_rest;
  return out;
}

const std::u32string utf8_fffd(1, U'\uFFFD');

TEST(Utf8Decode, Examples) {
  // The number of U+FFFD depends on how far the bytes were a valid prefix. "\xe2\x82" could still
  // have become a character and gives one, while in "\xed\xa0\x80" the second byte is already
  // impossible after the first, so each of the three bytes gives its own.
  struct Case {
    std::string input;
    Utf8Decoded expected;
  };
  const std::vector<Case> cases = {
      {"abc\x1b[m", {3, U"abc"}},
      {"\x1b", {0, U""}},
      {"", {0, U""}},
      {"\x80", {1, utf8_fffd}},
      {"\xe2\x82" "A", {3, utf8_fffd + U"A"}},
      {"\xed\xa0\x80", {3, utf8_fffd + utf8_fffd + utf8_fffd}},  // an encoded surrogate
      {"\xf4\x90\x80\x80", {4, utf8_fffd + utf8_fffd + utf8_fffd + utf8_fffd}},  // above U+10FFFF
      {"\xc0\xaf", {2, utf8_fffd + utf8_fffd}},  // overlong
      {"ab\xe2\x82", {2, U"ab"}},      // an incomplete sequence at the end is held back
      {"ab\xe2\x82\x1b", {4, U"ab" + utf8_fffd}},  // but not before an ESC
      {"ab\xe0\x80", {4, U"ab" + utf8_fffd + utf8_fffd}},  // not a valid prefix: converted
      {"\t\r\n\x7f", {4, U"\t\r\n\x7f"}},  // C0 bytes are ordinary code points here
      {"\xc2\x85\xe2\x82\xac", {5, U"\u0085\u20ac"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_bulk(c.input), c.expected) << c.input;
    for (const auto& variant : terminal::simd::utf8_variants()) {
      EXPECT_EQ(utf8_bulk(variant.decode, c.input), c.expected) << variant.name << ": " << c.input;
    }
  }
}

// The portable decoder is listed last and the list is never empty, so the loops over the variants
// always test something.
TEST(Utf8Decode, VariantsIncludeThePortableOne) {
  auto variants = terminal::simd::utf8_variants();
  ASSERT_FALSE(variants.empty());
  EXPECT_STREQ(variants.back().name, "portable");
}

// Inputs that stress the 16-byte blocks: text of every width, broken sequences, ESC at any
// position, and lengths around the block size.
std::string utf8_random_input(std::mt19937& rng) {
  static const char* const pieces[] = {
      "a", "hello ", "\xc3\xa9", "\xe2\x82\xac", "\xe4\xb8\xad", "\xf0\x9f\x98\x80", "\x1b", "\n", "\x7f",
      "\x80", "\xbf", "\xc2", "\xe2\x82", "\xf0\x9f\x98", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\x80",
      "\xe0\x80\x80", "\xf5", "\xff", "\xc2\x85",
  };
  std::string out;
  // The target is 0 to 69 bytes, and the last piece may overshoot it by up to 5, the longest piece
  // being 6 bytes. Inputs therefore end before, at and after several 16-byte borders.
  size_t target = rng() % 70;
  while (out.size() < target) {
    // About one step in five adds an arbitrary byte. Neighbouring pieces can also combine, as
    // "\xc2" followed by "\x80" makes a valid character.
    if (rng() % 5 == 0) {
      out += static_cast<char>(rng() & 0xFF);
    } else {
      out += pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
    }
  }
  return out;
}

TEST(Utf8Decode, EveryVariantEqualsTheScalarDecoder) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 20000; ++round) {
    std::string input = utf8_random_input(rng);
    // The scalar result is worked out once per input and serves as the reference for the entry
    // point and for each variant.
    Utf8Decoded expected = utf8_scalar(input);
    ASSERT_EQ(utf8_bulk(input), expected) << "round " << round;
    for (const auto& variant : terminal::simd::utf8_variants()) {
      ASSERT_EQ(utf8_bulk(variant.decode, input), expected) << variant.name << ", round " << round;
    }
  }
}

TEST(Utf8Decode, HeldBackTailCompletesInTheScalarDecoder) {
  // Split valid and invalid text at every position: the held-back tail, fed to the scalar
  // decoder with the rest, gives what the whole text gives.
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; ++round) {
    std::string input = utf8_random_input(rng);
    // The bulk decoder stops at an ESC but the loop below feeds on past it, so such inputs could
    // not be compared.
    if (input.find('\x1b') != std::string::npos) continue;
    for (size_t cut = 0; cut <= input.size(); ++cut) {
      Utf8Decoded first = utf8_bulk(std::string_view(input).substr(0, cut));
      // A fresh decoder is enough: the bulk call passes nothing on but the unconsumed bytes. If
      // "\xe2\x82\xac" is cut after two bytes, the bulk call consumes 0 and all three bytes are
      // decoded here.
      terminal::stream::Utf8Decoder decoder;
      std::u32string text = first.text;
      std::string_view rest = std::string_view(input).substr(first.consumed);
      for (size_t i = 0; i < rest.size();) {
        auto step = decoder.next(static_cast<uint8_t>(rest[i]));
        if (step.has_code_point) text += step.code_point;
        if (step.consumed) ++i;
      }
      // Only the text is compared. A sequence left incomplete at the very end is missing on both
      // sides.
      ASSERT_EQ(text, utf8_scalar(input).text) << "round " << round << " cut " << cut;
    }
  }
}

TEST(Utf8Decode, CExport) {
  std::string input = "x\xe2\x82\xac\x1by";
  std::vector<uint32_t> out(input.size());
  size_t count = 0;
  size_t consumed = dededoz_simd_decode_utf8_until_control_seq(reinterpret_cast<const uint8_t*>(input.data()),
                                                               input.size(), out.data(), &count);
  // One byte for "x" and three for U+20AC; the ESC itself is not counted.
  EXPECT_EQ(consumed, 4u);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(out[0], U'x');
  EXPECT_EQ(out[1], 0x20ACu);
}

TEST(ScanHelpers, ControlBitmapApcAndOscEnds) {
  auto marked = [](std::u32string_view text) {
    // The words start out all ones, so a bit left unwritten shows up as a false mark.
    std::vector<uint64_t> bits((text.size() + 63) / 64, ~uint64_t{0});
    terminal::simd::control_bitmap(text.data(), text.size(), bits.data());
    std::vector<size_t> at;
    for (size_t i = 0; i < text.size(); ++i) {
      if ((bits[i / 64] >> (i % 64)) & 1) at.push_back(i);
    }
    // The rest of the last word must be cleared too. For 130 characters there are 3 words, and
    // bits 130 to 191 have to be 0.
    for (size_t i = text.size(); i < bits.size() * 64; ++i) EXPECT_EQ((bits[i / 64] >> (i % 64)) & 1, 0u) << i;
    return at;
  };
  // The marks sit around the word borders at 63/64 and in the partly filled last word.
  std::u32string text(130, U'x');
  text[0] = U'\n';
  text[31] = U'\u0085';
  text[63] = U'\u009f';
  text[64] = U'\u00a0';  // not a control
  text[65] = U'\u007f';  // not a control
  text[100] = U'\x1f';
  text[129] = U'\r';
  EXPECT_EQ(marked(text), (std::vector<size_t>{0, 31, 63, 100, 129}));
  EXPECT_EQ(marked(std::u32string_view(text).substr(1, 5)), (std::vector<size_t>{}));
  EXPECT_EQ(marked(U""), (std::vector<size_t>{}));

  // Ten digits and sixteen letters put the SUB at index 26. The 0x80 written at 17 afterwards ends
  // the string earlier.
  std::string apc = "0123456789abcdefghijklmnop\x1a";
  EXPECT_EQ(terminal::simd::find_apc_end(reinterpret_cast<const uint8_t*>(apc.data()), apc.size()), 26u);
  apc[17] = '\x80';
  EXPECT_EQ(terminal::simd::find_apc_end(reinterpret_cast<const uint8_t*>(apc.data()), apc.size()), 17u);
  apc[3] = '\x07';  // C0 bytes other than CAN, SUB and ESC are payload
  EXPECT_EQ(terminal::simd::find_apc_end(reinterpret_cast<const uint8_t*>(apc.data()), apc.size()), 17u);

  // Here bytes from 0x80 up are payload, unlike in the APC scan, so the search runs on to the
  // final BEL. A C0 byte such as 0x1F ends it.
  std::string osc = "0123456789abcdef\xff\x80\x9c" "ghijklmnop\x07";
  EXPECT_EQ(terminal::simd::find_osc_end(reinterpret_cast<const uint8_t*>(osc.data()), osc.size()), osc.size() - 1);
  osc[16] = '\x1f';
  EXPECT_EQ(terminal::simd::find_osc_end(reinterpret_cast<const uint8_t*>(osc.data()), osc.size()), 16u);
}

TEST(Base64, DecodeAndMaximumLength) {
  std::string text = "aGVsbG8=";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  size_t room = dededoz_simd_base64_max_length(bytes, text.size());
  // The maximum length is an upper bound and may exceed the 5 bytes really decoded, so the buffer
  // takes its size from it and the result its length from the decoder.
  EXPECT_GE(room, 5u);
  std::vector<uint8_t> out(room);
  ASSERT_EQ(dededoz_simd_base64_decode(bytes, text.size(), out.data()), 5);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 5), "hello");

  std::string bad = "aGV*bG8=";
  // '*' is outside the base64 alphabet and gives -1, which keeps failure apart from the 0 of an
  // empty input.
  EXPECT_EQ(dededoz_simd_base64_decode(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), out.data()), -1);
  EXPECT_EQ(dededoz_simd_base64_decode(bytes, 0, out.data()), 0);
}

}  // namespace
