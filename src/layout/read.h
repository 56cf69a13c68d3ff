// What the record readers of layouts and of their click states share: typed reads of single
// JSON values with the reader's wording, the word (unit variant) reader, and the reader of
// records given as an object or as an array of their field values. Not for other modules.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "src/layout/float.h"
#include "src/layout/values.h"

namespace mirvo_app::layout::detail {

using support::json::Value;

// How a value is being read. The root node of a layout text has its own members read straight
// from the text, where two failures are worded the way the text reader words them: an array
// with too many elements is "trailing characters", and a word that is neither a string nor an
// object is "expected value". Everywhere else (child nodes, values handed in memory, members
// read after the node object ended) they are worded as typed failures.
struct Reading {
  bool from_text = false;
  // Sizes past their bounds are clamped to them rather than refused (trees kept by earlier
  // versions); passed on to child nodes.
  bool clamp_sizes = false;
};

ReadError error_at(const Value& at, std::string message);
ReadError repeated_field(const Value& value, std::string_view name);  // "duplicate field `x`"
// "invalid length <n>, expected fewer elements in array" (or "trailing characters").
ReadError too_long(const Value& array, Reading reading);
// "data did not match any variant of untagged enum <type>"
ReadError no_variant(const Value& v, std::string_view type);

// Numbers are 32-bit floats. A JSON number past the 32-bit range has no such value: it is
// refused with its own message wherever it stands, also inside values of several shapes.
enum class Number : uint8_t { Ok, NotANumber, OutOfRange };
Number to_f32(const Value& v, float& out);
ReadError out_of_range(const Value& v);
bool is_out_of_range(const ReadError& e);

ReadResult<float> read_f32(const Value& v);
ReadResult<std::string> read_string(const Value& v);
ReadResult<bool> read_bool(const Value& v);
// Exactly two numbers, such as [x, y].
ReadResult<std::array<float, 2>> read_pair(const Value& v, Reading reading);

// A word of a fixed list: a string, or an object whose only member is named by the word and
// holds null. Gives the word's index.
ReadResult<size_t> read_word(const Value& v, std::span<const std::string_view> words, Reading reading);
// "unknown variant `x`, expected `a` or `b`" / "..., expected one of `a`, `b`, `c`"
std::string unknown_variant(std::string_view given, std::span<const std::string_view> words);

// Members of an object shape: one pointer per name (null when absent), or nothing when the value
// is not an object or a named member is given twice, which makes the shape fail.
template <size_t N>
std::optional<std::array<const Value*, N>> shape_members(const Value& v, const std::array<std::string_view, N>& names) {
  const Value::Object* members = v.as_object();
  if (!members) return std::nullopt;
  std::array<const Value*, N> found{};
  for (const support::json::Member& m : *members)
    for (size_t i = 0; i < N; ++i)
      if (m.key == names[i]) {
        if (found[i]) return std::nullopt;
        found[i] = &m.value;
      }
  return found;
}

// A record read from an object (members by name, in document order, unknown ones passed over)
// or, for the layout's own records, from an array of its field values in declaration order
// (missing trailing values keep their defaults). The first `required` fields must be given.
// Used by the layout readers and by the click state's.
struct RecordForm {
  std::string_view name;  // "Line", as in "expected struct Line"
  std::span<const std::string_view> fields;
  size_t required = 0;
  bool array_form = true;
};

size_t field_index(const RecordForm& form, std::string_view key);  // fields.size() when unknown
ReadError short_record(const Value& array, const RecordForm& form);

// `field(record, index, value)` reads one field into the record and returns an error or nothing.
template <class T, class F>
ReadResult<T> read_record(const Value& v, const RecordForm& form, Reading reading, F&& field) {
  T out{};
  if (const Value::Object* members = v.as_object()) {
    uint64_t seen = 0;
    for (const support::json::Member& m : *members) {
      size_t i = field_index(form, m.key);
      if (i == form.fields.size()) continue;
      if (seen & (uint64_t{1} << i)) return std::unexpected(repeated_field(m.value, m.key));
      seen |= uint64_t{1} << i;
      if (std::optional<ReadError> e = field(out, i, m.value)) return std::unexpected(std::move(*e));
    }
    for (size_t i = 0; i < form.required; ++i)
      if (!(seen & (uint64_t{1} << i))) return std::unexpected(support::json::missing_field(v, form.fields[i]));
    return out;
  }
  if (const Value::Array* items = form.array_form ? v.as_array() : nullptr) {
    for (size_t i = 0; i < items->size() && i < form.fields.size(); ++i)
      if (std::optional<ReadError> e = field(out, i, (*items)[i])) return std::unexpected(std::move(*e));
    if (items->size() < form.required) return std::unexpected(short_record(v, form));
    if (items->size() > form.fields.size()) return std::unexpected(too_long(v, reading));
    return out;
  }
  return std::unexpected(support::json::invalid_type(v, "struct " + std::string(form.name)));
}

// Stores a field's read value, or passes its failure on.
template <class T>
std::optional<ReadError> assign(T& out, ReadResult<T> r) {
  if (!r) return std::move(r.error());
  out = std::move(*r);
  return std::nullopt;
}

// Reads an optional member: null leaves it absent.
template <class T, class F>
std::optional<ReadError> read_optional(const Value& v, std::optional<T>& out, F&& read) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  auto r = read(v);
  if (!r) return std::move(r.error());
  out = std::move(*r);
  return std::nullopt;
}

// Records that stand among a node's own members too, where the text's wording applies.
ReadResult<Line> read_line(const Value& v, Reading reading);
ReadResult<Edge> read_edge(const Value& v, Reading reading);
ReadResult<Align> read_align(const Value& v, Reading reading);
ReadResult<Float> read_float(const Value& v, Reading reading);

}  // namespace mirvo_app::layout::detail
