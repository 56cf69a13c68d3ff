/*
 * Reads JSON records by a table of field names and hands the values to a callback by index, so one
 * routine serves differently shaped structs. The small readers below it turn a single value into a
 * string, a boolean or a list of strings, or answer a type error placed at that value.
 */
#include "kit/shell/plugin/record.h"

namespace rizi_vivuz::plugin::record {

namespace json = support::json;

// Stops at the first error. Fields are handed over as they are met, before the check for missing
// ones, so the callback's target may be partly filled when an error comes back.
std::optional<ParseError> read(const Value& v, const Record& record,
                               zoda::FnRef<std::optional<ParseError>(size_t, const Value&)> field) {
  if (const Value::Object* members = v.as_object()) {
    // One bit per field index, which limits a record to 32 fields. With `required` 0b101 and only
    // field 0 given, `seen` ends as 0b001 and field 2 is reported missing.
    uint32_t seen = 0;
    for (const json::Member& m : *members) {
      size_t i = 0;
      while (i < record.fields.size() && record.fields[i] != m.key) ++i;
      if (i == record.fields.size()) return json::unknown_field(m, record.fields);
      if (seen & (uint32_t{1} << i)) return json::duplicate_field(m);
      seen |= uint32_t{1} << i;
      if (std::optional<ParseError> e = field(i, m.value)) return e;
    }
    for (size_t i = 0; i < record.fields.size(); ++i)
      if ((record.required & (uint32_t{1} << i)) && !(seen & (uint32_t{1} << i)))
        return json::missing_field(v, record.fields[i]);
    return std::nullopt;
  }
  if (const Value::Array* items = v.as_array()) {
    auto expected = [&] {
      return "struct " + std::string(record.name) + " with " + std::to_string(record.fields.size()) + " elements";
    };
    if (items->size() > record.fields.size()) return json::invalid_length(v, expected());
    for (size_t i = 0; i < items->size(); ++i)
      if (std::optional<ParseError> e = field(i, (*items)[i])) return e;
    // Only the places after the last item are checked: an array of two for three fields fails if
    // bit 2 is required.
    for (size_t i = items->size(); i < record.fields.size(); ++i)
      if (record.required & (uint32_t{1} << i)) return json::invalid_length(v, expected());
    return std::nullopt;
  }
  return json::invalid_type(v, "struct " + std::string(record.name));
}

Read<std::string> text(const Value& v) {
  if (const std::string* s = v.as_string()) return *s;
  return std::unexpected(json::invalid_type(v, "a string"));
}

Read<bool> flag(const Value& v) {
  if (std::optional<bool> b = v.as_bool()) return *b;
  return std::unexpected(json::invalid_type(v, "a boolean"));
}

// One item that is not a string fails the whole list, with the error at that item.
Read<std::vector<std::string>> texts(const Value& v) {
  const Value::Array* items = v.as_array();
  if (!items) return std::unexpected(json::invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(items->size());
  for (const Value& item : *items) {
    Read<std::string> s = text(item);
    if (!s) return std::unexpected(std::move(s.error()));
    out.push_back(std::move(*s));
  }
  return out;
}

ParseError no_variant(const Value& v, std::string_view name) {
  return ParseError{"data did not match any variant of untagged enum " + std::string(name), v.pos()};
}

}  // namespace rizi_vivuz::plugin::record
