// Enum arguments as the C caller passed them.
#pragma once

#include <cstring>
#include <type_traits>

namespace terminal::c {

// A C caller may pass any int where the interface names one of its enums, but in C++ only the
// values in an enum's range are values of its type: an entry point reads such an argument as the
// integer it holds before comparing it with the enumerators.
template <class E>
  requires std::is_enum_v<E>
std::underlying_type_t<E> enum_value(const E& value) {
  std::underlying_type_t<E> raw;
  std::memcpy(&raw, &value, sizeof raw);
  return raw;
}

}  // namespace terminal::c
