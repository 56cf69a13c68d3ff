// A field's validation pattern: a regular expression a script gives, run on every keystroke.
// Compiled once (with bounds on the work of each match), so a runaway pattern cannot hang the
// window: a match stopped by a bound counts as no match and is logged once per pattern.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "support/regex.h"

namespace dedo_rive::input {

class TextPattern {
 public:
  // The pattern compiled, or why it does not compile ("<reason> at offset <n>").
  static std::expected<TextPattern, std::string> compile(std::string_view source);

  // Whether the pattern matches anywhere in the text (anchors in the pattern hold). A match
  // stopped by a bound, or failing otherwise, is no match.
  bool matches(std::string_view text) const;
  std::string_view source() const { return regex_.pattern(); }

 private:
  struct Reported;
  TextPattern(support::regex::Regex regex, std::shared_ptr<Reported> reported)
      : regex_(std::move(regex)), reported_(std::move(reported)) {}
  support::regex::Regex regex_;
  std::shared_ptr<Reported> reported_;  // shared by copies: one warning per pattern
};

}  // namespace dedo_rive::input
