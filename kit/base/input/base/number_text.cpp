/*
 * Converts between number text and doubles with the locale-independent std::from_chars and
 * std::to_chars, and counts decimals by position.
 */
#include "kit/base/input/base/number_text.h"

#include <charconv>
#include <system_error>

namespace dedo_rive::input {

std::optional<double> parse_number(std::string_view text) {
  // from_chars accepts no leading plus, so it is removed here. Without the second sign check "+-5"
  // would read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  double value = 0;
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing r.ptr with the end refuses trailing text: "12a" stops after "12".
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string shortest_decimal(double value) {
  // The longest fixed form of a double: 309 integer digits, or 1074 digits after "0.".
  char buffer[1100];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (r.ec != std::errc()) return {};
  std::string out(buffer, r.ptr);
  if (out == "-0") out = "0";
  return out;
}

size_t digits_after_point(std::string_view text) {
  const size_t point = text.find('.');
  if (point == std::string_view::npos) return 0;
  const size_t next = text.find('.', point + 1);
  // For "1.25.7" the points are at 1 and 4, giving 4 - 1 - 1 = 2.
  return (next == std::string_view::npos ? text.size() : next) - point - 1;
}

}  // namespace dedo_rive::input
