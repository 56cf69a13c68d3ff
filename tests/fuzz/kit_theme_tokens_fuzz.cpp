// Any bytes into every reader of the theme tokens: each gives a value or an error whose line and
// column lie inside the input. Read again as a value made in memory, the same text gives the same
// value, or an error without a position.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/base/theme/token_json.h"

namespace {

using dedo_rive::theme_tokens::Source;
using dedo_rive::theme_tokens::TokenResult;
using support::json::Pos;
using support::json::Value;

// Lines count from 1; a column counts the bytes of its line up to where reading stopped (0 before
// the first), the line's own line break included.
bool lies_inside(std::string_view input, Pos pos) {
  if (pos.line == 0) return false;
  size_t start = 0;
  for (uint32_t line = 1; line < pos.line; ++line) {
    size_t next = input.find('\n', start);
    if (next == std::string_view::npos) return false;
    start = next + 1;
  }
  size_t end = input.find('\n', start);
  size_t length = (end == std::string_view::npos ? input.size() : end + 1) - start;
  return pos.column <= length;
}

template <class T>
void check_reader(std::string_view input, const Value* parsed, TokenResult<T> (*read)(const Value&, Source)) {
  TokenResult<T> from_text = dedo_rive::theme_tokens::from_text(input, read);
  if (!from_text && !(from_text.error().pos && lies_inside(input, *from_text.error().pos))) std::abort();
  if (!parsed) return;
  TokenResult<T> from_value = read(*parsed, Source::Value);
  if (!from_value && from_value.error().pos) std::abort();
  if (from_text.has_value() != from_value.has_value()) std::abort();
  if (from_text && !(*from_text == *from_value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto parsed = dedo_rive::theme_tokens::parse_token_text(input);
  const Value* value = parsed ? &*parsed : nullptr;
  namespace tokens = dedo_rive::theme_tokens;
  check_reader(input, value, tokens::read_color_tokens);
  check_reader(input, value, tokens::read_radius_tokens);
  check_reader(input, value, tokens::read_spacing_tokens);
  check_reader(input, value, tokens::read_text_style_token);
  check_reader(input, value, tokens::read_typography_tokens);
  check_reader(input, value, tokens::read_shadow_tokens);
  check_reader(input, value, tokens::read_box_shadow);
  check_reader(input, value, tokens::read_appearance);
  check_reader(input, value, tokens::read_text_style_override);
  return 0;
}
