/*
 * Cuts a glyph request into views of the caller's text and turns single values into numbers,
 * without copying or allocating. parse separates the verb, the parameter segments and, for a
 * register, the payload; param then finds one key in those segments, and the number parsers
 * convert the value it returns. The views point into the text given to parse, so that text must
 * outlive the Request and whatever param returns. Text that breaks a grammar gives nullopt, never
 * a partial result.
 */
#include "terminal/stream/glyph_request.h"

namespace terminal::glyph_request {
namespace {

std::optional<Verb> verb_of(char c) {
  switch (c) {
    case 's': return Verb::support;
    case 'q': return Verb::query;
    case 'r': return Verb::register_glyph;
    case 'c': return Verb::clear;
    default: return std::nullopt;
  }
}

int digit_value(char c, unsigned base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  // The base test is what refuses hexadecimal letters in decimal numbers: 'a' gives 10, which is
  // not below 10, so the result is -1.
  return v >= 0 && static_cast<unsigned>(v) < base ? v : -1;
}

// Digits in `base` up to `max`, with an optional leading "+" and "_" between digits.
std::optional<uint32_t> parse_unsigned(std::string_view text, unsigned base, uint32_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Tested after the sign is gone, so "+" and "+_1" fail too. Doubled underscores inside pass:
  // "1__2" reads as 12.
  if (text.empty() || text.front() == '_' || text.back() == '_') return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c == '_') continue;
    const int d = digit_value(c, base);
    if (d < 0) return std::nullopt;
    value = value * base + static_cast<unsigned>(d);
    // Testing after each digit keeps value within max before the next multiplication, so 64 bits
    // cannot overflow however long the text is.
    if (value > max) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

std::optional<Request> parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::optional<Verb> verb = verb_of(text[0]);
  if (!verb || (text.size() > 1 && text[1] != ';')) return std::nullopt;
  // substr(2) would throw on a one-byte text, hence the size test; "s" and "s;" both give empty
  // params.
  Request r{*verb, text.size() > 2 ? text.substr(2) : std::string_view{}, {}};
  if (*verb != Verb::register_glyph) return r;
  const size_t last = text.rfind(';');
  // Index 1 holds the ";" after the verb, so a last ";" there separates no payload: "r;abc" is
  // refused, while "r;;abc" gives empty params and the payload "abc".
  if (last == std::string_view::npos || last < 2) return std::nullopt;
  r.params = text.substr(2, last - 2);
  r.payload = text.substr(last + 1);
  return r;
}

std::optional<std::string_view> param(std::string_view params, std::string_view key) {
  std::optional<std::string_view> found;
  while (true) {
    const size_t end = params.find(';');
    const std::string_view segment = params.substr(0, end);
    // The "=" must follow the key at once, so looking for "c" does not match "cp=1".
    if (segment.size() > key.size() && segment.starts_with(key) && segment[key.size()] == '=') {
      found = segment.substr(key.size() + 1);
    }
    if (end == std::string_view::npos) return found;
    params.remove_prefix(end + 1);
  }
}

std::optional<uint32_t> parse_code_point(std::string_view text) { return parse_unsigned(text, 16, 0x1F'FFFF); }

std::optional<uint32_t> parse_u32(std::string_view text) { return parse_unsigned(text, 10, UINT32_MAX); }

std::optional<double> parse_fraction(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  double value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    // Past 2 the value is out of range whatever follows; stop growing it.
    if (value < 2) value = value * 10 + (c - '0');
  }
  uint64_t digits = 0;
  double scale = 1;
  for (size_t i = 0; i < fraction.size(); ++i) {
    const char c = fraction[i];
    if (c < '0' || c > '9') return std::nullopt;
    // Fifteen digits keep digits and scale within 10^15, which a double holds exactly, so the
    // division is the first step that can round.
    if (i < 15) {
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
      scale *= 10;
    }
  }
  value += static_cast<double>(digits) / scale;
  if (negative) value = -value;
  if (value < 0 || value > 1) return std::nullopt;
  return value + 0.0;  // no negative zero
}

std::optional<std::array<double, 4>> parse_pad(std::string_view text) {
  std::array<double, 4> pad{};
  for (size_t i = 0; i < pad.size(); ++i) {
    const size_t comma = text.find(',');
    // The first three fractions need a comma after them and the fourth must have none, so both
    // three and five fractions are refused.
    if ((comma == std::string_view::npos) != (i == pad.size() - 1)) return std::nullopt;
    const std::optional<double> v = parse_fraction(text.substr(0, comma));
    if (!v) return std::nullopt;
    pad[i] = *v;
    if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
  }
  if (pad[0] + pad[2] >= 1 || pad[1] + pad[3] >= 1) pad = {};
  return pad;
}

}  // namespace terminal::glyph_request
