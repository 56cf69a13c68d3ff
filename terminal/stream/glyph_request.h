#pragma once
// The text of a glyph-protocol request (the APC body after "25a1;"): a verb, ";", then
// parameter segments `key=value` separated by ";"; a register request ends with ";" and its
// base64 payload. Only the grammar lives here; executing requests is the handler's.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace terminal::glyph_request {

enum class Verb : uint8_t { support, query, register_glyph, clear };

struct Request {
  Verb verb = Verb::support;
  std::string_view params;   // the segments
  std::string_view payload;  // register only: the text after the last ";"
};

// The request `text` makes, or none (`InvalidFormat`) when it is empty, names no verb or lacks
// the ";" after it, or is a register request without a ";" before its payload. A text of one
// byte reads as that byte and ";".
std::optional<Request> parse(std::string_view text);

// The value of the last segment of `params` that is `key`, "=" and a value. Keys are
// case-sensitive, and only the first "=" of a segment separates its key.
std::optional<std::string_view> param(std::string_view params, std::string_view key);

// A code point in hexadecimal, at most 21 bits; an optional "+" and "_" between digits.
std::optional<uint32_t> parse_code_point(std::string_view text);
// An unsigned 32-bit decimal number; an optional "+" and "_" between digits.
std::optional<uint32_t> parse_u32(std::string_view text);
// A decimal fraction from 0 to 1: optional sign, digits, optionally "." and digits, at least
// one digit and no exponent. Fraction digits past the fifteenth must be digits but do not count.
std::optional<double> parse_fraction(std::string_view text);
// Four fractions separated by ","; when the first and third, or the second and fourth, add up
// to 1 or more, all four are 0.
std::optional<std::array<double, 4>> parse_pad(std::string_view text);

}  // namespace terminal::glyph_request
