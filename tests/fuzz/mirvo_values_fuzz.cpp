// Any JSON value through the `mirvo` module's crossing to script values and back: equal to what
// went in up to the number rules (whole numbers below 9e15 come back as integers, others as
// decimals), members in their first places, and a second crossing changes nothing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "src/mods/module.h"
#include "support/json.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

namespace json = support::json;

// What the crossing should make of a value.
json::Value expected(const json::Value& v) {
  if (v.is_number()) {
    const double n = *v.as_f64();
    if (std::trunc(n) == n && std::fabs(n) < 9e15) return json::Value(static_cast<long long>(n));
    return json::Value(n);
  }
  if (const auto* array = v.as_array()) {
    json::Value out = json::Value::array();
    for (const json::Value& item : *array) out.push_back(expected(item));
    return out;
  }
  if (const auto* object = v.as_object()) {
    json::Value::Object out;
    for (const json::Member& member : *object) out.push_back({member.key, expected(member.value)});
    return json::Value(std::move(out));
  }
  return v;
}

// Each key once, in the order of first appearance, everywhere in the value.
void check_first_places(const json::Value& given, const json::Value& got) {
  if (const auto* array = given.as_array()) {
    fuzz::check(got.is_array() && got.size() == array->size());
    for (size_t i = 0; i < array->size(); ++i) check_first_places((*array)[i], (*got.as_array())[i]);
    return;
  }
  const auto* object = given.as_object();
  if (!object) return;
  fuzz::check(got.is_object());
  std::set<std::string_view> seen;
  size_t at = 0;
  for (const json::Member& member : *object) {
    if (!seen.insert(member.key).second) continue;
    fuzz::check(at < got.size() && (*got.as_object())[at].key == member.key);
    check_first_places(*given.find(member.key), (*got.as_object())[at].value);
    ++at;
  }
  fuzz::check(at == got.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  const json::Value back = mirvo_app::mods::from_host(mirvo_app::mods::to_host(*parsed));
  fuzz::check(back == expected(*parsed));
  check_first_places(*parsed, back);
  const json::Value again = mirvo_app::mods::from_host(mirvo_app::mods::to_host(back));
  fuzz::check(json::to_string(again) == json::to_string(back));
  return 0;
}
