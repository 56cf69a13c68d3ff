// A grammar as its JSON file describes it, before any rule is compiled: every rule object of the
// file becomes one `RawRule`, owned by its `RawGrammar` and never changed after reading. Keys the
// engine does not use (comments, display names, file types) are skipped; a known key of the wrong
// type is an error that names it.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kit_syntax {

struct RawRule;

// The rules a `repository` object names.
struct RawRepository {
  std::unordered_map<std::string, const RawRule*> rules;
};

// One capture group's rule: its number and the rule (name, contentName, patterns).
using RawCaptures = std::vector<std::pair<uint32_t, const RawRule*>>;

struct RawRule {
  std::string name;
  std::string content_name;
  std::optional<std::string> match;
  std::optional<std::string> begin;
  std::optional<std::string> end;
  std::optional<std::string> while_;
  std::string include;  // empty: no include
  std::vector<const RawRule*> patterns;
  bool has_patterns = false;  // a `patterns` key was given (perhaps empty)
  RawCaptures captures;
  RawCaptures begin_captures;
  RawCaptures end_captures;
  RawCaptures while_captures;
  const RawRepository* repository = nullptr;  // the rule's own, if it has one
  bool apply_end_pattern_last = false;
};

struct RawGrammar {
  std::string scope_name;
  // The grammar's top: its patterns, named after the scope name (`$self`).
  const RawRule* self = nullptr;
  const RawRepository* repository = nullptr;
  // Injections of the grammar's own `injections` object: selector text and rule, in file order.
  std::vector<std::pair<std::string, const RawRule*>> injections;

  std::deque<RawRule> rules;
  std::deque<RawRepository> repositories;
};

// Reads a grammar file; the error names what is wrong and where.
std::expected<std::unique_ptr<RawGrammar>, std::string> read_raw_grammar(std::string_view json);

}  // namespace kit_syntax
