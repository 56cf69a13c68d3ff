// The names a code editor's highlighter gives its runs, and the rules that take a grammar scope
// ("keyword.operator.assignment.js") to one: the first rule whose prefix the scope's text starts
// with. Plain prefix tests, so "commentary.x" counts as a comment and "constant.numeric.float" as a
// number; a scope no rule takes has no name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace rizi_vivuz::syntax {

// The highlight names, in a fixed order; a run names one by its index.
inline constexpr std::string_view kHighlightNames[] = {
    "comment", "string.escape", "string",   "number",   "boolean",  "operator",
    "keyword", "function",      "type",     "variable", "constant", "punctuation",
};
inline constexpr size_t kHighlightNameCount = std::size(kHighlightNames);

struct ScopeRule {
  std::string_view prefix;
  uint8_t name;  // index into kHighlightNames
};

inline constexpr ScopeRule kScopeRules[] = {
    {"comment", 0},
    {"constant.character.escape", 1},
    {"string", 2},
    {"constant.numeric", 3},
    {"constant.language.boolean", 4},
    {"keyword.operator", 5},
    {"keyword", 6},
    {"storage", 6},
    {"entity.name.function", 7},
    {"support.function", 7},
    {"entity.name.type", 8},
    {"entity.name.class", 8},
    {"support.type", 8},
    {"variable", 9},
    {"constant", 10},
    {"punctuation", 11},
};

// The index of the scope's highlight name, or none.
std::optional<uint8_t> highlight_index(std::string_view scope);
// The scope's highlight name, or none.
std::optional<std::string_view> highlight_name(std::string_view scope);

}  // namespace rizi_vivuz::syntax
