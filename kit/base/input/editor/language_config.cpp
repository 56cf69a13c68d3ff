/*
 * Builds a language's editing rules and answers questions about them. Indentation tests prefer a
 * compiled pattern, and only the opening test falls back to brackets. The closing-pair iterator
 * picks its list anew at every step and hands out views into it, so the configuration must outlive
 * the walk and stay unchanged during it.
 */
#include "kit/base/input/editor/language_config.h"

#include <utility>

#include "zoda/base/utf8.h"

namespace dedo_rive::input {

namespace {

std::string_view trim_end_white_space(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    // Decodes backwards by whole characters, so a multi-byte white space character is dropped in
    // one piece and the cut never lands inside one.
    const zoda::utf8::Decoded d = zoda::utf8::decode_before(s, end);
    if (!zoda::utf8::is_white_space(d.ch)) break;
    end -= d.len;
  }
  return s.substr(0, end);
}

}  // namespace

std::expected<IndentationRules, std::string> IndentationRules::compile(std::string_view indent,
                                                                       std::string_view outdent) {
  IndentationRules rules;
  if (!indent.empty()) {
    std::expected<TextPattern, std::string> p = TextPattern::compile(indent);
    // The first failure ends the work: when both sources are bad, only the indent pattern is
    // reported.
    if (!p) return std::unexpected("indent pattern: " + p.error());
    rules.indent_pattern = std::move(*p);
  }
  if (!outdent.empty()) {
    std::expected<TextPattern, std::string> p = TextPattern::compile(outdent);
    if (!p) return std::unexpected("outdent pattern: " + p.error());
    rules.outdent_pattern = std::move(*p);
  }
  return rules;
}

LanguageConfig LanguageConfig::defaults() {
  LanguageConfig c;
  c.bracket_pairs = {{"(", ")"}, {"[", "]"}, {"{", "}"}};
  std::vector<AutoClosingPair> pairs;
  pairs.reserve(c.bracket_pairs.size() + 2);
  for (const BracketPair& b : c.bracket_pairs) pairs.push_back({b.open, b.close, {kSyntaxString, kSyntaxComment}});
  pairs.push_back({"\"", "\"", {kSyntaxString, kSyntaxComment}});
  pairs.push_back({"'", "'", {kSyntaxString, kSyntaxComment}});
  // Once this list is set, closing_pairs walks it and no longer looks at bracket_pairs, so a
  // bracket pair added to the defaults later must be added here as well to be closed
  // automatically.
  c.auto_closing_pairs = std::move(pairs);
  c.auto_close_before = ";:.,=}])>";
  return c;
}

bool LanguageConfig::opens_indent(std::string_view line) const {
  // A pattern replaces the bracket test entirely: a line ending in an opening brace does not open
  // a level if the pattern fails to match it.
  if (indentation_rules && indentation_rules->indent_pattern) return indentation_rules->indent_pattern->matches(line);
  const std::string_view trimmed = trim_end_white_space(line);
  for (const BracketPair& b : bracket_pairs) {
    // Every string ends with the empty string, so without the first check a pair with an empty
    // opener would make every line open a level.
    if (!b.open.empty() && trimmed.ends_with(b.open.view())) return true;
  }
  return false;
}

bool LanguageConfig::closes_indent(std::string_view line) const {
  return indentation_rules && indentation_rules->outdent_pattern && indentation_rules->outdent_pattern->matches(line);
}

// ---- closing pairs

LanguageConfig::ClosingPairs::Iterator::Iterator(const LanguageConfig* config, size_t index)
    : config_(config), index_(index) {
  skip_empty();
}

size_t LanguageConfig::ClosingPairs::Iterator::size() const {
  // A default-constructed iterator has no configuration and counts as an empty list.
  if (!config_) return 0;
  return config_->auto_closing_pairs ? config_->auto_closing_pairs->size() : config_->bracket_pairs.size();
}

ClosingPair LanguageConfig::ClosingPairs::Iterator::operator*() const {
  if (config_->auto_closing_pairs) {
    const AutoClosingPair& p = (*config_->auto_closing_pairs)[index_];
    return {p.open.view(), p.close.view(), p.not_in};
  }
  const BracketPair& b = config_->bracket_pairs[index_];
  return {b.open.view(), b.close.view(), {}};
}

// Runs after construction and after each step, so the iterator rests either on a pair with both
// sides filled or at the list size.
void LanguageConfig::ClosingPairs::Iterator::skip_empty() {
  const size_t n = size();
  while (index_ < n) {
    const ClosingPair p = **this;
    if (!p.open.empty() && !p.close.empty()) return;
    ++index_;
  }
}

LanguageConfig::ClosingPairs::Iterator& LanguageConfig::ClosingPairs::Iterator::operator++() {
  ++index_;
  skip_empty();
  return *this;
}

LanguageConfig::ClosingPairs::Iterator LanguageConfig::ClosingPairs::end() const {
  Iterator it;
  it.config_ = config_;
  // The end is the full list size, which is also where skip_empty stops when only incomplete pairs
  // remain. With two pairs, the second incomplete, a step from 0 goes to 1 and on to 2, which
  // equals the end.
  it.index_ = it.size();
  return it;
}

}  // namespace dedo_rive::input
