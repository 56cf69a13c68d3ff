/*
 * Scans the rules from the top, so "keyword.operator" must stay ahead of the shorter "keyword" to
 * be reached.
 */
#include "kit/shell/syntax/scope_rules.h"

namespace rizi_vivuz::syntax {

std::optional<uint8_t> highlight_index(std::string_view scope) {
  for (const ScopeRule& rule : kScopeRules)
    if (scope.starts_with(rule.prefix)) return rule.name;
  return std::nullopt;
}

std::optional<std::string_view> highlight_name(std::string_view scope) {
  // Unchecked lookup: each rule's number must stay below kHighlightNameCount.
  if (std::optional<uint8_t> i = highlight_index(scope)) return kHighlightNames[*i];
  return std::nullopt;
}

}  // namespace rizi_vivuz::syntax
