// Input masks on any text: the first byte picks a character pattern (its source follows, as long
// as the second byte says), the number mask (the second byte picks the separator and the fraction
// limit) or no mask; the rest is the text. Nothing crashes; valid UTF-8 stays valid; masking a
// text under a pattern, or a valid number, twice gives the same; a masked text is valid for its
// pattern and so is every prefix of a valid one; normalised numbers need no more normalising.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "kit/base/input/base/mask_pattern.h"
#include "support/text.h"

namespace {

using dedo_rive::input::MaskPattern;
using dedo_rive::input::normalize_number_input;

void mask_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

// The start of the last character of a valid UTF-8 text.
size_t mask_fuzz_last_char(std::string_view text) {
  size_t i = text.size() - 1;
  while (i > 0 && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const uint8_t mode = data[0] % 3;
  const uint8_t config = data[1];
  input.remove_prefix(2);

  MaskPattern mask;
  bool idempotent = false;
  if (mode == 0) {
    const size_t length = std::min<size_t>(config % 32, input.size());
    mask = MaskPattern::parse(input.substr(0, length));
    input.remove_prefix(length);
    idempotent = true;
  } else if (mode == 1) {
    static constexpr char32_t separators[] = {U',', U' ', U'\'', U'\u00A0', U'_', U'.', U'-', U'\u202F'};
    std::optional<char32_t> separator;
    if (config & 0x80) separator = separators[(config >> 4) & 7];
    std::optional<size_t> limit;
    if (config & 0x08) limit = config & 7;
    mask = MaskPattern::number(limit, separator);
  }
  const std::string_view text = input;
  const bool utf8 = support::text::is_utf8(text);

  const zoda::SharedString masked = mask.mask(text);
  const std::string unmasked = mask.unmask(text);
  const bool valid = mask.is_valid(text);
  // The number mask moves the last sign to the front, so only a number with at most a leading
  // sign masks to itself again.
  if (const MaskPattern::Number* number = mask.number_mask()) {
    idempotent = valid && (!number->separator || (*number->separator != U'.' && *number->separator != U'-' &&
                                                  *number->separator != U'+'));
  }
  const std::optional<std::string> normalized = normalize_number_input(text);
  if (!utf8) return 0;

  const std::string_view masked_text(masked.data(), masked.size());
  mask_fuzz_check(support::text::is_utf8(masked_text));
  mask_fuzz_check(support::text::is_utf8(unmasked));
  if (idempotent) {
    const zoda::SharedString again = mask.mask(masked_text);
    mask_fuzz_check(std::string_view(again.data(), again.size()) == masked_text);
  }
  if (mode == 0) {
    mask_fuzz_check(mask.is_valid(masked_text));
    if (valid && !text.empty()) mask_fuzz_check(mask.is_valid(text.substr(0, mask_fuzz_last_char(text))));
  }
  if (normalized) {
    mask_fuzz_check(support::text::is_utf8(*normalized));
    mask_fuzz_check(normalized->size() < text.size());
    mask_fuzz_check(!normalize_number_input(*normalized));
  }
  return 0;
}
