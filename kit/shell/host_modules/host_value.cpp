/*
 * Reads and builds the plain values of a host-module call. The readers hand back pointers and
 * views into the stored values rather than copies, so a result must not outlive those values or a
 * change to them.
 */
#include "kit/shell/host_modules/host_value.h"

#include <fmt/core.h>

namespace rizi_vivuz::host_modules {

std::string_view HostValue::kind() const {
  constexpr std::string_view kinds[] = {"null", "a boolean", "a number", "a string", "an array", "an object"};
  // The variant's active index picks the name, so the list must keep the order in which
  // HostValue::value declares its types: a double has index 2, "a number".
  return kinds[value.index()];
}

const HostValue* HostValue::get(std::string_view key) const {
  const auto* object = std::get_if<Object>(&value);
  if (!object) return nullptr;
  for (const auto& [k, v] : object->pairs)
    if (k == key) return &v;
  return nullptr;
}

HostResult<const HostValue*> HostArguments::value(size_t index) const {
  if (index >= values.size())
    return std::unexpected(HostError{fmt::format("argument {} is missing; {} were passed", index + 1, values.size())});
  return &values[index];
}

HostResult<std::string_view> HostArguments::string(size_t index) const {
  auto v = value(index);
  if (!v) return std::unexpected(std::move(v.error()));
  if (const auto* text = std::get_if<std::string>(&(*v)->value)) return std::string_view(*text);
  return std::unexpected(HostError{fmt::format("argument {} must be a string, got {}", index + 1, (*v)->kind())});
}

HostObject& HostObject::field(std::string key, HostValue value) {
  for (auto& pair : pairs_)
    if (pair.first == key) {
      // Replacing in place keeps the key at its first position, so keys stay unique.
      pair.second = std::move(value);
      return *this;
    }
  pairs_.emplace_back(std::move(key), std::move(value));
  return *this;
}

}  // namespace rizi_vivuz::host_modules
