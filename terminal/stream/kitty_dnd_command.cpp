// Reading the metadata of a kitty drag-and-drop command.
#include "terminal/stream/kitty_dnd_command.h"

#include <cstdint>
#include <limits>

namespace terminal::kitty {
namespace {

constexpr std::string_view dnd_types = "AEMPRaekmopqr";
constexpr size_t dnd_max_digits = 10;

// 1 to 10 digits within 32 bits.
std::optional<uint32_t> dnd_unsigned(std::string_view text) {
  if (text.empty() || text.size() > dnd_max_digits) return std::nullopt;
  // Ten digits reach at most 9999999999, which fits 64 bits, so the range test can wait until
  // after the loop.
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// An optional '-' and 1 to 10 digits within the range of a signed 32-bit number.
std::optional<int32_t> dnd_signed(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // What is left after the sign must still be 1 to 10 digits, so "-" and "--1" fail here.
  const std::optional<uint32_t> magnitude = dnd_unsigned(text);
  if (!magnitude) return std::nullopt;
  // Negating in 64 bits lets -2147483648 through, although its magnitude does not fit a signed
  // 32-bit number.
  const int64_t value = negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude);
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

// Stores one value in its key's field. False means an unknown key or a value the key does not
// take; keys is then unchanged.
bool dnd_set(DndKeys& keys, char key, std::string_view value) {
  switch (key) {
    case 't':
      if (value.size() != 1 || dnd_types.find(value[0]) == std::string_view::npos) return false;
      keys.type = value[0];
      return true;
    case 'i':
    case 'o':
    case 'm': {
      const std::optional<uint32_t> v = dnd_unsigned(value);
      if (!v) return false;
      (key == 'i' ? keys.id : key == 'o' ? keys.operation : keys.more) = *v;
      return true;
    }
    case 'x':
    case 'y':
    case 'X':
    case 'Y': {
      const std::optional<int32_t> v = dnd_signed(value);
      if (!v) return false;
      (key == 'x' ? keys.x : key == 'y' ? keys.y : key == 'X' ? keys.X : keys.Y) = *v;
      return true;
    }
    default: return false;
  }
}

}  // namespace

std::optional<DndKeys> parse_dnd_metadata(std::string_view text) {
  DndKeys keys;
  while (!text.empty()) {
    // A key, '=', then the value up to the next ':' or the end.
    if (text.size() < 3 || text[1] != '=') return std::nullopt;
    // The search starts where the value does, so "t=:" gives an empty value and fails below.
    const size_t end = text.find(':', 2);
    const std::string_view value = text.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
    if (value.empty() || !dnd_set(keys, text[0], value)) return std::nullopt;
    if (end == std::string_view::npos) break;
    // A final ':' leaves an empty text, which ends the loop normally; a second one, as in "t=a::",
    // leaves ":" and fails the size test.
    text.remove_prefix(end + 1);
  }
  return keys;
}

}  // namespace terminal::kitty
