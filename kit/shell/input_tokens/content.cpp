/*
 * Converts between the kit's token content, which counts UTF-8 bytes, and script data, which
 * counts UTF-16 units. On the way out, Utf16Walk turns byte offsets into units; on the way in,
 * `byte_offset` does the reverse and checks each offset against the text. The decoders build on
 * one another: `decode_content` uses `decode_range` and `decode_token` for each span, and the
 * first error ends the reading.
 */
#include "kit/shell/input_tokens/content.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/core.h>

namespace rizi_vivuz::input_tokens {

namespace {

using Object = ComponentDataValue::Object;

// The byte length of the UTF-8 sequence led by `lead` (1 for a stray continuation byte, so a
// walk always advances).
size_t sequence_length(unsigned char lead) {
  // The lead byte alone decides the length: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3 and 0xF0
  // gives 4. The bytes that follow are not checked.
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Code points from U+10000 up, four bytes in UTF-8, are two UTF-16 units.
size_t utf16_units(size_t sequence_bytes) { return sequence_bytes == 4 ? 2 : 1; }

// Converts ascending byte offsets of one text to UTF-16 offsets, walking the text once.
class Utf16Walk {
 public:
  // Only a view is kept, so the text must outlive the walk and stay unchanged during it.
  explicit Utf16Walk(std::string_view text) : text_(text) {}
  // `byte` must not be below the previous call's; an offset inside a sequence counts the whole
  // sequence before it as passed.
  double at(size_t byte) {
    // A smaller offset starts again from the beginning, which keeps the answer right at the price
    // of a second pass.
    if (byte < byte_) byte_ = 0, units_ = 0;
    // Take a text of "a", one four-byte character and "b", 6 bytes in all. at(1) gives 1 and at(5)
    // gives 1 + 2 = 3; at(3), inside the character, also gives 3. An offset past the end gives the
    // length of the whole text.
    while (byte_ < byte && byte_ < text_.size()) {
      size_t n = sequence_length(static_cast<unsigned char>(text_[byte_]));
      byte_ += n;
      units_ += utf16_units(n);
    }
    return static_cast<double>(units_);
  }

 private:
  std::string_view text_;
  size_t byte_ = 0;
  size_t units_ = 0;
};

ComponentDataValue range_object(double start, double end) {
  return {Object{{"start", {start}}, {"end", {end}}}};
}

const ComponentDataValue* member(const Object& object, std::string_view key) {
  // The first member wins when a key occurs twice.
  for (const auto& m : object)
    if (m.key == key) return &m.value;
  return nullptr;
}

std::string missing(std::string_view key) { return fmt::format("missing `{}`", key); }

std::string error_text(InlineTokenError error) { return std::string(dedo_rive::input::message(error)); }

// The text of a required string member, or the reading error.
std::expected<std::string_view, std::string> string_member(const Object& object, std::string_view key) {
  const ComponentDataValue* v = member(object, key);
  if (!v) return std::unexpected(missing(key));
  const auto* s = std::get_if<std::string>(&v->value);
  if (!s) return std::unexpected(std::string("expected a string"));
  return *s;
}

const std::string not_object = "expected a plain object";

}  // namespace

std::expected<size_t, InlineTokenError> byte_offset(std::string_view text, const ComponentDataValue& utf16_offset) {
  const double* value = std::get_if<double>(&utf16_offset.value);
  // A valid UTF-8 text never has more UTF-16 units than bytes, so its byte size is a cheap upper
  // bound. Together with the tests for finite, non-negative and whole numbers, it keeps the cast
  // below in range.
  if (!value || !std::isfinite(*value) || *value < 0 || *value > static_cast<double>(text.size()) ||
      std::trunc(*value) != *value)
    return std::unexpected(InlineTokenError::InvalidRange);
  auto wanted = static_cast<size_t>(*value);
  size_t byte = 0, units = 0;
  while (byte < text.size()) {
    if (units == wanted) return byte;
    size_t n = sequence_length(static_cast<unsigned char>(text[byte]));
    // With the same 6-byte text, unit 1 is byte 1 and unit 3 is byte 5. Unit 2 fails here: at byte
    // 1 the next character would take the count from 1 to 3, stepping over 2.
    if (units + utf16_units(n) > wanted) return std::unexpected(InlineTokenError::InvalidBoundary);
    byte += n;
    units += utf16_units(n);
  }
  // The loop tests an offset only before a character, so the end of the text is matched here. In
  // the example, unit 4 gives byte 6, while unit 5 passes the size check above but is refused
  // below.
  if (units == wanted) return text.size();
  return std::unexpected(InlineTokenError::InvalidRange);
}

ComponentDataValue range_data(std::string_view text, ByteRange range) {
  Utf16Walk walk(text);
  // Kept in its own variable because function arguments have no fixed order of evaluation, and the
  // walk should see the start before the end.
  double start = walk.at(range.start);
  return range_object(start, walk.at(range.end));
}

ComponentDataValue token_data(const InlineToken& token) {
  return {Object{{"id", {std::string(token.id.view())}},
                 {"text", {std::string(token.text.view())}},
                 {"label", {std::string(token.label.view())}}}};
}

ComponentDataValue content_data(const InputContent& content) {
  // Spans are sorted and never overlap, so their edges ascend and one walk serves them all.
  Utf16Walk walk(content.text);
  ComponentDataValue::Array spans;
  spans.reserve(content.tokens.size());
  for (const auto& span : content.tokens) {
    double start = walk.at(span.start);
    double end = walk.at(span.end);
    spans.push_back({Object{{"range", range_object(start, end)}, {"token", token_data(span.token)}}});
  }
  // The member order matters: the "tokens" operation takes the second member by its index.
  return {Object{{"text", {content.text}}, {"tokens", {std::move(spans)}}}};
}

std::expected<InlineToken, std::string> decode_token(const ComponentDataValue& value) {
  const auto* object = std::get_if<Object>(&value.value);
  if (!object) return std::unexpected(not_object);
  auto id = string_member(*object, "id");
  if (!id) return std::unexpected(id.error());
  auto text = string_member(*object, "text");
  if (!text) return std::unexpected(text.error());
  InlineToken token = InlineToken::make(*id, *text);
  // The label is optional, but one that is present must be a string; a null label is an error, not
  // an absent one.
  if (const ComponentDataValue* label = member(*object, "label")) {
    const auto* s = std::get_if<std::string>(&label->value);
    if (!s) return std::unexpected(std::string("expected a string"));
    token = std::move(token).with_label(*s);
  }
  return token;
}

std::expected<ByteRange, std::string> decode_range(const ComponentDataValue& value, std::string_view text) {
  const auto* object = std::get_if<Object>(&value.value);
  if (!object) return std::unexpected(not_object);
  const ComponentDataValue* start_value = member(*object, "start");
  if (!start_value) return std::unexpected(missing("start"));
  const ComponentDataValue* end_value = member(*object, "end");
  if (!end_value) return std::unexpected(missing("end"));
  auto start = byte_offset(text, *start_value);
  if (!start) return std::unexpected(error_text(start.error()));
  auto end = byte_offset(text, *end_value);
  if (!end) return std::unexpected(error_text(end.error()));
  // Equal offsets pass and give an empty range.
  if (*end < *start) return std::unexpected(error_text(InlineTokenError::InvalidRange));
  return ByteRange{*start, *end};
}

std::expected<InputContent, std::string> decode_content(const ComponentDataValue& value) {
  const auto* object = std::get_if<Object>(&value.value);
  if (!object) return std::unexpected(not_object);
  auto text = string_member(*object, "text");
  if (!text) return std::unexpected(text.error());
  const ComponentDataValue* tokens = member(*object, "tokens");
  if (!tokens) return std::unexpected(missing("tokens"));
  const auto* list = std::get_if<ComponentDataValue::Array>(&tokens->value);
  if (!list) return std::unexpected(std::string("content.tokens must be an array"));
  InputContent content = InputContent::from(*text);
  for (const ComponentDataValue& element : *list) {
    const auto* span = std::get_if<Object>(&element.value);
    if (!span) return std::unexpected(not_object);
    const ComponentDataValue* range_value = member(*span, "range");
    if (!range_value) return std::unexpected(missing("range"));
    auto range = decode_range(*range_value, content.text);
    if (!range) return std::unexpected(range.error());
    const ComponentDataValue* token_value = member(*span, "token");
    if (!token_value) return std::unexpected(missing("token"));
    auto token = decode_token(*token_value);
    if (!token) return std::unexpected(token.error());
    // `content` is moved from here and refilled below, so nothing may read it in between. Each
    // range is decoded against the text as it stands after the earlier spans were added, and one
    // refused span rejects the whole content.
    auto next = std::move(content).with_token(*range, std::move(*token));
    if (!next) return std::unexpected(error_text(next.error()));
    content = std::move(*next);
  }
  return content;
}

}  // namespace rizi_vivuz::input_tokens
