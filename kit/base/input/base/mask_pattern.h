// The input mask of a single-line field: none, a character pattern (telephone or code layouts),
// or the number mask (digits, one leading sign, one decimal point and an optional group
// separator). `mask` lays a raw value into the mask, `unmask` reads it back, `is_valid` tells
// whether a text is acceptable. Positions count characters; the decimal point is always ".".
//
//   MaskPattern phone = MaskPattern::parse("(999) 999-9999");
//   phone.mask("5551234567");   // "(555) 123-4567"
//   MaskPattern money = MaskPattern::number(2, U',');
//   money.mask("1234.5678");    // "1,234.56"
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zoda/base/shared_string.h"

namespace dedo_rive::input {

// One position of a character pattern: a slot that takes a character of a class, or a literal
// the mask inserts itself.
struct MaskToken {
  enum class Kind : uint8_t { Digit, Letter, Alphanumeric, Literal };
  Kind kind = Kind::Digit;
  char32_t literal = 0;  // Literal only

  static MaskToken digit() { return {Kind::Digit, 0}; }
  static MaskToken letter() { return {Kind::Letter, 0}; }
  static MaskToken alphanumeric() { return {Kind::Alphanumeric, 0}; }
  static MaskToken literal_of(char32_t c) { return {Kind::Literal, c}; }

  bool is_slot() const { return kind != Kind::Literal; }
  // Digit: ASCII digits; Letter: ASCII letters; Alphanumeric: either; Literal: that character.
  bool accepts(char32_t c) const;
  friend bool operator==(const MaskToken&, const MaskToken&) = default;
};

class MaskPattern {
 public:
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Pattern {
    std::vector<MaskToken> tokens;
    zoda::SharedString source;  // travels with the tokens; the operations never read it
    friend bool operator==(const Pattern&, const Pattern&) = default;
  };
  struct Number {
    std::optional<size_t> max_fraction_digits;
    std::optional<char32_t> separator;
    friend bool operator==(const Number&, const Number&) = default;
  };

  MaskPattern() = default;
  MaskPattern(Pattern pattern) : value_(std::move(pattern)) {}  // NOLINT: a mask is its variant
  MaskPattern(Number number) : value_(number) {}                // NOLINT

  // A character pattern written as text: "9" a digit slot, "a" a letter slot, "*" an
  // alphanumeric slot, "\" makes the next character a literal, every other character is a
  // literal. A trailing lone "\" is a literal backslash.
  static MaskPattern parse(std::string_view source);
  static MaskPattern number(std::optional<size_t> max_fraction_digits = std::nullopt,
                            std::optional<char32_t> separator = std::nullopt);

  bool is_none() const { return std::holds_alternative<None>(value_); }
  const Pattern* pattern() const { return std::get_if<Pattern>(&value_); }
  const Number* number_mask() const { return std::get_if<Number>(&value_); }
  // Whether a single-line field lays its text into the mask after each replacement: the number
  // mask, or a pattern with at least one token.
  bool masks_input() const;

  // The raw text laid into the mask; the text unchanged without one. Never fails: what does not
  // fit is cut off.
  zoda::SharedString mask(std::string_view text) const;
  // The raw text read back from masked text.
  std::string unmask(std::string_view text) const;
  bool is_valid(std::string_view text) const;

  friend bool operator==(const MaskPattern&, const MaskPattern&) = default;

 private:
  std::variant<None, Pattern, Number> value_;
};

// Full-width digits, plus, comma, minus and full stops, the minus sign and the ideographic full
// stop as their ASCII forms; every other character stays. None when there is nothing to
// replace (the text stays as it is).
std::optional<std::string> normalize_number_input(std::string_view text);

}  // namespace dedo_rive::input
