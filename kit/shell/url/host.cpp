/*
 * Turns the host part of a URL into its normal text form, or into nothing when the host is
 * refused. parse_host chooses between three paths: bracketed input is read as IPv6 into eight
 * 16-bit pieces and written back in short form; an opaque host is checked and percent-encoded;
 * other input is percent-decoded, checked as UTF-8 and mapped to ASCII, then read as IPv4 if its
 * last label is numeric. That order matters, since the numeric test has to see the name as
 * decoding and mapping leave it. No state is kept between calls.
 */
#include "kit/shell/url/host.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "support/text.h"

namespace rizi_vivuz::url::detail {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The caller checks is_ascii_hex first; another character falls through to the last line and gives
// a meaningless number.
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
char host_ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_forbidden_host_byte(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// A '%' here is one that survived percent-decoding, as from "%25" or a broken escape. Opaque hosts
// are tested with the smaller host set, so their escapes pass.
bool is_forbidden_domain_byte(unsigned char c) { return is_forbidden_host_byte(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// --- IPv6 ---------------------------------------------------------------------------------------

std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view input) {
  // Pieces start at zero, and the gap left by "::" relies on that.
  std::array<uint16_t, 8> address{};
  size_t piece = 0;
  std::optional<size_t> compress;
  size_t p = 0;
  // Reading past the end gives -1, so lookahead needs no bounds checks. The cast to unsigned char
  // keeps a 0xFF byte from looking like the end.
  auto at = [&](size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // The gap takes one piece itself, and compress is the index just after it. For "::1" both
    // become 1, and the value 1 then goes into address[1].
    compress = ++piece;
  }
  while (at(p) != -1) {
    // Guards the writes to address below, where piece has to stay under 8.
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<char>(at(p)))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits were read as hexadecimal; step back and read them again as decimal, now that a
      // dot shows an IPv4 tail.
      p -= length;
      // The tail fills two pieces, so at most six may come before it.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
          unsigned number = static_cast<unsigned>(at(p) - '0');
          // A lone 0 is accepted, but a further digit after it is not, so "01" is refused.
          if (!ipv4_piece) ipv4_piece = number;
          else if (*ipv4_piece == 0) return std::nullopt;
          else ipv4_piece = *ipv4_piece * 10 + number;
          if (*ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers share one piece: 192 then 168 gives 192 * 256 + 168 = 0xC0A8. The
        // piece index moves on after the second and fourth.
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end, as in "1:", is refused. In "1::" the second colon is still
      // ahead and the next round takes it as the gap.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece++] = static_cast<uint16_t>(value);
  }
  if (compress) {
    // The pieces read after the gap move to the end of the array, last one first, and zeros take
    // their place. For "1::2" compress is 2 and piece is 3, so one swap moves the 2 from
    // address[2] to address[7].
    size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written "::".
  std::optional<size_t> compress;
  // Starting at 1 with a strict comparison leaves a single zero piece uncompressed and keeps the
  // earlier of two equal runs.
  size_t best = 1;
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore_zero = false;
  for (size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // The piece before the run has already written its own colon, so one more completes "::". At
      // index 0 nothing has been written yet and both are needed.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    char buffer[5];
    int n = 0;
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int digit = (address[i] >> shift) & 0xF;
      // Leading zeros are dropped, but the last digit is written regardless, so a zero piece gives
      // "0".
      if (digit == 0 && !started && shift != 0) continue;
      started = true;
      buffer[n++] = "0123456789abcdef"[digit];
    }
    out.append(buffer, static_cast<size_t>(n));
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// --- IPv4 ---------------------------------------------------------------------------------------

// One part of an IPv4 address in decimal, octal ("0" prefix) or hexadecimal ("0x"); values past
// 2^32 are kept as 2^32 so that they fail the range checks without overflowing.
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    radix = 16;
    input.remove_prefix(2);
  } else if (input.size() >= 2 && input[0] == '0') {
    radix = 8;
    input.remove_prefix(1);
  }
  // Reached by a bare "0x", which counts as zero. The octal branch keeps at least one digit.
  if (input.empty()) return 0;
  uint64_t value = 0;
  for (char c : input) {
    int digit;
    if (radix == 16 && is_ascii_hex(c)) digit = hex_value(c);
    else if (radix == 10 && is_ascii_digit(c)) digit = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    else return std::nullopt;
    value = std::min<uint64_t>(value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit), uint64_t{1} << 32);
  }
  return value;
}

// The result has at least one part, even for empty input, so callers may use back() unchecked. The
// parts are views into the input and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = input.find('.', start);
    parts.push_back(input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// One trailing dot is ignored. The all-digits test catches labels such as "09", which is not valid
// octal: the host then goes to parse_ipv4 and is refused there instead of passing as a domain
// name.
bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = split_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && std::ranges::all_of(last, is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last part fills all the bytes the others leave: below 2^32 when alone, 2^24 after one
  // part, 256 after three. A value capped at 2^32 therefore fails even when it stands alone.
  if (numbers.back() >= (uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  uint64_t address = numbers.back();
  // Earlier parts take one byte each from the top, so the parts 1, 2 and 3 give the bytes 1, 2, 0,
  // 3.
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// --- Domains ------------------------------------------------------------------------------------

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    // An incomplete or malformed escape is copied unchanged.
    if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex(input[i + 1]) && is_ascii_hex(input[i + 2])) {
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

bool has_punycode_label(std::string_view domain) {
  for (std::string_view label : split_dots(domain))
    if (label.size() >= 4 && host_ascii_lower(label[0]) == 'x' && host_ascii_lower(label[1]) == 'n' && label[2] == '-' &&
        label[3] == '-')
      return true;
  return false;
}

// The domain in ASCII by the IDNA compatibility processing (non-transitional, without the STD3
// rules). ASCII domains without punycode labels only need lower-casing; the others go through
// libidn2, which is stricter than browsers in places (hyphens, label lengths) and refuses them.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  std::string result;
  if (std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
      !has_punycode_label(domain)) {
    result = domain;
    std::ranges::transform(result, result.begin(), host_ascii_lower);
  } else {
    if (domain.find('\0') != std::string::npos) return std::nullopt;  // libidn2 reads a C string
    char* ascii = nullptr;
    if (idn2_to_ascii_8z(domain.c_str(), &ascii, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK) return std::nullopt;
    result = ascii;
    idn2_free(ascii);
    std::ranges::transform(result, result.begin(), host_ascii_lower);
  }
  if (result.empty()) return std::nullopt;
  // Checked on the final text, because decoding and mapping can both produce bytes that were not
  // in the input.
  if (std::ranges::any_of(result, [](char c) { return is_forbidden_domain_byte(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  return result;
}

}  // namespace

// Bytes outside printable ASCII are encoded in every set. Userinfo builds on path and path on
// query, so a character added to query also reaches those and special_query; fragment has its own
// list.
bool in_encode_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::special_query:
      return in_encode_set(c, EncodeSet::query) || c == '\'';
    case EncodeSet::path:
      return in_encode_set(c, EncodeSet::query) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    case EncodeSet::userinfo:
      return in_encode_set(c, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= ']') || c == '|';
  }
  return true;
}

// Works on one byte, so a two-byte UTF-8 character becomes two escapes. '%' is in none of the
// sets, which leaves existing escapes as they are.
void percent_encode(std::string& out, unsigned char c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    out += static_cast<char>(c);
    return;
  }
  out += '%';
  out += hex_digits[c >> 4];
  out += hex_digits[c & 0xF];
}

std::optional<std::string> parse_host(std::string_view input, bool opaque) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  // An opaque host keeps its case and its escapes, and an empty one succeeds with an empty string.
  // On the domain path an empty host is refused.
  if (opaque) {
    std::string out;
    for (char c : input) {
      if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return std::nullopt;
      percent_encode(out, static_cast<unsigned char>(c), EncodeSet::c0_control);
    }
    return out;
  }
  std::string domain = percent_decode(input);
  // This has to follow decoding, since escapes can spell out bytes that are not valid UTF-8.
  if (!support::text::is_utf8(domain)) return std::nullopt;
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  // There is no way back to a domain name from here: "a.1" ends in a number, its first part fails
  // to parse, and the whole host is refused.
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace rizi_vivuz::url::detail
