// Values crossing between the application's JSON and the script's host values.
#include <cmath>
#include <unordered_map>
#include <vector>
#include <utility>

#include "src/mods/module.h"

namespace mirvo_app::mods {

namespace host = rizi_vivuz::host_modules;
namespace json = support::json;

// Every number kind becomes a double, so an integer past 2^53 can lose its low digits here. Arrays
// and objects recurse once per nesting level, so stack use grows with the depth of the value.
host::HostValue to_host(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::Null: return host::HostValue();
    case json::Kind::Bool: return host::HostValue(*value.as_bool());
    case json::Kind::Int:
    case json::Kind::UInt:
    case json::Kind::Float: return host::HostValue(*value.as_f64());
    case json::Kind::String: return host::HostValue(*value.as_string());
    case json::Kind::Array: {
      host::HostValue::Array out;
      out.reserve(value.size());
      for (const json::Value& item : *value.as_array()) out.push_back(to_host(item));
      return host::HostValue(std::move(out));
    }
    case json::Kind::Object: {
      host::HostValue::Object out;
      out.pairs.reserve(value.size());
      // Members are copied one for one in their order; a repeated key is not merged in this
      // direction.
      for (const json::Member& member : *value.as_object()) out.pairs.emplace_back(member.key, to_host(member.value));
      return host::HostValue(std::move(out));
    }
  }
  return host::HostValue();
}

namespace {

// Whole numbers stay whole up to here; past it a double no longer holds every integer near it.
constexpr double values_integer_bound = 9e15;

// Picks the JSON kind for a script number, which carries no integer mark of its own: 3.0 becomes
// the integer 3, 2.5 stays a double, and NaN or an infinity, which JSON cannot write, becomes
// null. A stored 1.0 that goes to the script and back therefore returns as 1, which JSON equality
// counts as different.
json::Value values_number(double n) {
  if (!std::isfinite(n)) return json::Value();
  // The bound is checked before the cast, because converting a double outside the range of long
  // long is undefined.
  if (std::trunc(n) == n && std::fabs(n) < values_integer_bound) return json::Value(static_cast<long long>(n));
  return json::Value(n);
}

}  // namespace

// The inverse of to_host except for number kinds and repeated keys. Any alternative not tested
// below ends as null.
json::Value from_host(const host::HostValue& value) {
  if (const bool* b = std::get_if<bool>(&value.value)) return json::Value(*b);
  if (const double* n = std::get_if<double>(&value.value)) return values_number(*n);
  if (const std::string* s = std::get_if<std::string>(&value.value)) return json::Value(*s);
  if (const auto* array = std::get_if<host::HostValue::Array>(&value.value)) {
    json::Value::Array out;
    out.reserve(array->size());
    for (const host::HostValue& item : *array) out.push_back(from_host(item));
    return json::Value(std::move(out));
  }
  if (const auto* object = std::get_if<host::HostValue::Object>(&value.value)) {
    json::Value::Object out;
    out.reserve(object->pairs.size());
    // A key given again replaces the value in its first place.
    std::unordered_map<std::string_view, size_t> places;
    // The map's views point at the keys inside the input, which stays unchanged during the loop,
    // so growth of the output cannot invalidate them. With a:1, b:2, a:3 the third pair finds a at
    // index 0 and the result is a:3, b:2.
    for (const auto& [key, item] : object->pairs) {
      auto [at, fresh] = places.try_emplace(key, out.size());
      if (fresh) out.push_back(json::Member{key, from_host(item)});
      else out[at->second].value = from_host(item);
    }
    return json::Value(std::move(out));
  }
  return json::Value();
}

// Estimates the size without converting anything: 8 bytes for each value, containers included,
// plus the bytes of strings and keys. An object holding "ab": "xyz" costs 8 + 2 + 8 + 3 = 21, so a
// limit of 21 accepts it and 20 refuses it. The walk stops at the first charge that does not fit.
bool host_within(const host::HostValue& value, size_t limit) {
  constexpr size_t value_bytes = 8;
  size_t left = limit;
  auto take = [&](size_t bytes) {
    // Comparing before subtracting keeps the unsigned remainder from wrapping round to a huge
    // budget.
    if (bytes > left) return false;
    left -= bytes;
    return true;
  };
  // Depth first without recursion: nesting is bounded by the conversion, not by this walk.
  std::vector<const host::HostValue*> pending{&value};
  while (!pending.empty()) {
    const host::HostValue* at = pending.back();
    pending.pop_back();
    if (!take(value_bytes)) return false;
    if (const std::string* s = std::get_if<std::string>(&at->value)) {
      if (!take(s->size())) return false;
    } else if (const auto* array = std::get_if<host::HostValue::Array>(&at->value)) {
      for (const host::HostValue& item : *array) pending.push_back(&item);
    } else if (const auto* object = std::get_if<host::HostValue::Object>(&at->value)) {
      for (const auto& [key, item] : object->pairs) {
        if (!take(key.size())) return false;
        pending.push_back(&item);
      }
    }
  }
  return true;
}

}  // namespace mirvo_app::mods
