// Field contents built from bytes (texts of mixed scripts, spans with any offsets and tokens) go
// through the token reader and the offset conversions: nothing crashes, every offset accepted
// maps back to itself, and a content accepted once reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "kit/shell/input_tokens/content.h"
#include "tests/fuzz/fuzz_bytes.h"

namespace {

namespace tokens = rizi_vivuz::input_tokens;
using tokens::ComponentDataValue;
using Object = ComponentDataValue::Object;

// Aborts instead of using assert, so the checks also hold in builds that define NDEBUG.
void input_tokens_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

// Pieces are one to eight bytes long and are joined whole, so the base text stays valid UTF-8
// while many of its byte positions fall inside a character.
constexpr const char* PIECES[] = {"a", "b", " ", "\xC3\xA9", "e\xCC\x81", "\xF0\x9F\x98\x80", "\xE4\xB8\xAD", "\n",
                                  "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"};

// Three of eight remainders give an offset no text can have: a string, -1 or a fraction (byte 10
// gives 0.5 + 3 = 3.5). The rest give a whole number below 24, so byte 29 gives 5, which may still
// lie past a short text.
ComponentDataValue offset_value(fuzz::FuzzBytes& in) {
  uint8_t b = in.byte();
  switch (b % 8) {
    case 0: return {std::string("1")};
    case 1: return {-1.0};
    case 2: return {0.5 + b % 7};
    default: return {static_cast<double>(b % 24)};
  }
}

ComponentDataValue text_value(fuzz::FuzzBytes& in, const std::string& text) {
  uint8_t b = in.byte();
  if (b % 4 == 0) return {std::string(PIECES[b / 4 % std::size(PIECES)])};
  // The + 1 lets a cut start at the very end, keeps the modulus above zero for an empty text and
  // keeps substr from throwing. The cut counts bytes, so it can split a character.
  size_t from = in.byte() % (text.size() + 1), n = in.byte() % 8;
  return {text.substr(from, n)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzBytes in{std::string_view(reinterpret_cast<const char*>(data), size)};
  std::string text;
  for (uint8_t n = in.byte() % 16; n > 0; --n) text += PIECES[in.byte() % std::size(PIECES)];

  // Offsets: an accepted one converts back to itself.
  for (double u = 0; u <= static_cast<double>(text.size()) + 1; ++u) {
    auto byte = tokens::byte_offset(text, {u});
    if (!byte) continue;
    // An empty range at that byte; the comparison reads the first entry of the returned object, so
    // it depends on the order of the entries.
    auto back = tokens::range_data(text, {*byte, *byte});
    input_tokens_fuzz_check(std::get<Object>(back.value)[0].value == ComponentDataValue{u});
  }

  ComponentDataValue::Array spans;
  for (uint8_t n = in.byte() % 5; n > 0; --n) {
    Object token{{"id", {std::string(in.byte() % 5 ? "t" : "")}}, {"text", text_value(in, text)}};
    if (in.byte() % 3 == 0) token.push_back({"label", text_value(in, text)});
    Object span;
    if (in.byte() % 9) span.push_back({"range", {Object{{"start", offset_value(in)}, {"end", offset_value(in)}}}});
    if (in.byte() % 9) span.push_back({"token", {std::move(token)}});
    spans.push_back({std::move(span)});
  }
  ComponentDataValue given{Object{{"text", {text}}, {"tokens", {std::move(spans)}}}};
  auto content = tokens::decode_content(given);
  if (!content) return 0;
  ComponentDataValue shown = tokens::content_data(*content);
  auto again = tokens::decode_content(shown);
  // The comparison starts from the content as first decoded, not from the given value, which may
  // be written differently and still be accepted.
  input_tokens_fuzz_check(again && again->text == content->text && again->tokens == content->tokens);
  input_tokens_fuzz_check(tokens::content_data(*again) == shown);
  return 0;
}
