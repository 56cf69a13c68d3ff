/*
 * Compiles a pattern into an object whose copies share one warning flag, and reduces every outcome
 * of a search to a bool, with failures counted as false.
 */
#include "kit/base/input/base/text_pattern.h"

#include <atomic>

#include "support/log.h"
#include "support/text.h"

namespace dedo_rive::input {

namespace {
constexpr std::string_view text_pattern_target = "dedo_rive::input";
}

struct TextPattern::Reported {
  std::atomic<bool> limit{false};
};

std::expected<TextPattern, std::string> TextPattern::compile(std::string_view source) {
  auto regex = support::regex::Regex::compile(source);
  if (!regex) return std::unexpected("invalid pattern: " + regex.error().message);
  return TextPattern(*std::move(regex), std::make_shared<Reported>());
}

bool TextPattern::matches(std::string_view text) const {
  support::regex::Found found = regex_.find(text);
  if (found.outcome == support::regex::Outcome::Match) return true;
  // The exchange sets the flag and returns its old value in one atomic step, so of several failing
  // calls only the first logs. An ordinary NoMatch stops at the first test and leaves the flag
  // alone.
  if (found.outcome != support::regex::Outcome::NoMatch && !reported_->limit.exchange(true)) {
    support::log::emit(support::log::Level::Warn, text_pattern_target,
                       found.outcome == support::regex::Outcome::Limit
                           ? "field pattern gave up on a text (match limit reached); counted as no match"
                           : "field pattern failed on a text; counted as no match",
                       {{"pattern", support::text::excerpt(source())}});
  }
  return false;
}

}  // namespace dedo_rive::input
