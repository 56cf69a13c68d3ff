// Numbers as a number field reads and writes them: a whole text parsed as a 64-bit float (a
// leading "+" allowed), and the shortest plain decimal that reads back as the same number.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dedo_rive::input {

// The whole text as a 64-bit float; none when any of it is not a number. "nan" and "inf" parse.
std::optional<double> parse_number(std::string_view text);

// The shortest decimal that reads back the same, never with an exponent: "5", "0.25", "-3".
// "-0" is written "0"; an infinity or NaN as "inf", "-inf", "nan".
std::string shortest_decimal(double value);

// The number of characters after the "." of `text`, up to the next "." or the end; 0 without one.
size_t digits_after_point(std::string_view text);

}  // namespace dedo_rive::input
