/*
 * Converts parsed JSON values into floats, strings, booleans, pairs and word indices, and words
 * the errors for values that do not fit. The readers return either the result or a ReadError;
 * errors built here go through error_at, which attaches the position of the value at fault. Number
 * reading is layered: read_pair uses read_f32, which turns the outcome of to_f32 into a message.
 * No state is shared between calls, but the out-of-range message doubles as a marker that
 * is_out_of_range recognises by its ending.
 */
#include "src/layout/read.h"

#include <cmath>

#include "support/text.h"

namespace mirvo_app::layout::detail {

namespace {

// The end of the range of 32-bit floats: a double at or beyond it rounds to infinity.
constexpr double kF32Overflow = 0x1.ffffffp127;
// Both the end of the message built by out_of_range and the text is_out_of_range looks for, so
// anything appended after it would stop the error from being recognised.
constexpr std::string_view kOutOfRange = ", expected a number in the 32-bit float range";

}  // namespace

ReadError error_at(const Value& at, std::string message) { return ReadError{std::move(message), at.pos()}; }

ReadError repeated_field(const Value& value, std::string_view name) {
  return error_at(value, "duplicate field `" + support::text::excerpt(name) + "`");
}

ReadError too_long(const Value& array, Reading reading) {
  if (reading.from_text) return error_at(array, "trailing characters");
  return error_at(array, "invalid length " + std::to_string(array.size()) + ", expected fewer elements in array");
}

ReadError no_variant(const Value& v, std::string_view type) {
  return error_at(v, "data did not match any variant of untagged enum " + std::string(type));
}

Number to_f32(const Value& v, float& out) {
  std::optional<double> d = v.as_f64();
  if (!d) return Number::NotANumber;
  // Refuses both signs: 3.5e38 and -3.5e38 are out of range, while a value just above the largest
  // float but below the limit still rounds down to it. `out` is written only on Ok.
  if (std::fabs(*d) >= kF32Overflow) return Number::OutOfRange;
  out = static_cast<float>(*d);
  return Number::Ok;
}

ReadError out_of_range(const Value& v) {
  return error_at(v, "invalid value: " + support::json::describe(v) + std::string(kOutOfRange));
}

bool is_out_of_range(const ReadError& e) { return e.message.ends_with(kOutOfRange); }

ReadResult<float> read_f32(const Value& v) {
  float f = 0;
  switch (to_f32(v, f)) {
    case Number::Ok: return f;
    case Number::OutOfRange: return std::unexpected(out_of_range(v));
    case Number::NotANumber: break;
  }
  return std::unexpected(support::json::invalid_type(v, "f32"));
}

ReadResult<std::string> read_string(const Value& v) {
  if (const std::string* s = v.as_string()) return *s;
  return std::unexpected(support::json::invalid_type(v, "a string"));
}

ReadResult<bool> read_bool(const Value& v) {
  if (std::optional<bool> b = v.as_bool()) return *b;
  return std::unexpected(support::json::invalid_type(v, "a boolean"));
}

ReadResult<std::array<float, 2>> read_pair(const Value& v, Reading reading) {
  const Value::Array* items = v.as_array();
  if (!items) return std::unexpected(support::json::invalid_type(v, "an array of length 2"));
  std::array<float, 2> out{};
  // Elements are read before the length is judged, so ["a"] fails on the type of its element and
  // [1] on its length. A third element is not read; it only makes the array too long.
  for (size_t i = 0; i < items->size() && i < 2; ++i) {
    auto f = read_f32((*items)[i]);
    if (!f) return std::unexpected(std::move(f.error()));
    out[i] = *f;
  }
  if (items->size() < 2)
    return std::unexpected(
        error_at(v, "invalid length " + std::to_string(items->size()) + ", expected an array of length 2"));
  if (items->size() > 2) return std::unexpected(too_long(v, reading));
  return out;
}

std::string unknown_variant(std::string_view given, std::span<const std::string_view> words) {
  std::string out = "unknown variant `" + support::text::excerpt(given) + "`, expected ";
  if (words.size() == 2) return out + "`" + std::string(words[0]) + "` or `" + std::string(words[1]) + "`";
  out += "one of ";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) out += ", ";
    out += "`" + std::string(words[i]) + "`";
  }
  return out;
}

ReadResult<size_t> read_word(const Value& v, std::span<const std::string_view> words, Reading reading) {
  auto lookup = [&](const std::string& word) -> ReadResult<size_t> {
    for (size_t i = 0; i < words.size(); ++i)
      if (words[i] == word) return i;
    return std::unexpected(error_at(v, unknown_variant(word, words)));
  };
  if (const std::string* s = v.as_string()) return lookup(*s);
  if (const Value::Object* members = v.as_object()) {
    // Exactly one member is required before front() is used, which also keeps an empty object out.
    if (members->size() != 1) return std::unexpected(error_at(v, "invalid value: map, expected map with a single key"));
    auto index = lookup(members->front().key);
    // The key is judged before its value: an unknown word with a non-null value is reported as an
    // unknown variant, a known one as a wrong unit variant.
    if (index && !members->front().value.is_null())
      return std::unexpected(support::json::invalid_type(members->front().value, "unit variant"));
    return index;
  }
  if (reading.from_text) return std::unexpected(error_at(v, "expected value"));
  return std::unexpected(support::json::invalid_type(v, "string or map"));
}

// Returns the position of the first match. read_record uses that position as a bit in a 64-bit
// mask, so a form read from an object can have at most 64 fields.
size_t field_index(const RecordForm& form, std::string_view key) {
  for (size_t i = 0; i < form.fields.size(); ++i)
    if (form.fields[i] == key) return i;
  return form.fields.size();
}

ReadError short_record(const Value& array, const RecordForm& form) {
  // The count given is that of all fields, not of the required ones: an empty array for a form
  // with one required field out of three is told to have 3 elements.
  return error_at(array, "invalid length " + std::to_string(array.size()) + ", expected struct " +
                             std::string(form.name) + " with " + std::to_string(form.fields.size()) + " elements");
}

}  // namespace mirvo_app::layout::detail
