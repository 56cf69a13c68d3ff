// The compiled side of a grammar: rules made from raw rules as the tokenizer reaches them, their
// pattern lists flattened into scanners, and the interned scope lists and states. Everything
// here is guarded by the grammar's mutex, held for a whole line.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kit/syntax/grammar.h"
#include "kit/syntax/pattern_text.h"
#include "kit/syntax/raw_grammar_internal.h"
#include "kit/syntax/scanner_internal.h"
#include "kit/syntax/selector.h"

namespace kit_syntax {

using RuleId = int32_t;
inline constexpr RuleId kNoRule = -1;
// The scanner entry of the frame's own `end`.
inline constexpr RuleId kEndRule = -2;

// A scope name of a rule: one or more scopes separated by spaces, perhaps with capture references.
struct Name {
  std::string text;
  std::vector<uint32_t> atoms;  // when it has no references
  bool dynamic = false;
  bool empty() const { return text.empty(); }
};

struct CaptureRule {
  bool present = false;
  Name name;
  Name content_name;
  RuleId retokenize = kNoRule;  // the capture's own patterns run over what it captured
};

enum class RuleKind : uint8_t { Match, IncludeOnly, BeginEnd, BeginWhile };

// The repositories a rule's includes resolve in: its own, then those around it, in one grammar.
struct RepoScope {
  const RawRepository* repository = nullptr;
  const RepoScope* parent = nullptr;
  const RawGrammar* grammar = nullptr;
};

// A flattened pattern list and the rule each pattern stands for.
struct CompiledList {
  CompiledList(std::vector<std::string> patterns, std::shared_ptr<RegexPool> pool)
      : scanner(std::move(patterns), std::move(pool)) {}
  Scanner scanner;
  std::vector<RuleId> rules;
};

struct Rule {
  RuleKind kind = RuleKind::IncludeOnly;
  const RawRule* raw = nullptr;
  const RepoScope* scope = nullptr;
  Name name;
  Name content_name;
  std::string begin;  // `match` or `begin`
  std::string end;    // `end` or `while`
  bool end_has_back_references = false;
  bool apply_end_pattern_last = false;
  std::vector<CaptureRule> captures;      // `captures` of a match, `beginCaptures` of a begin
  std::vector<CaptureRule> end_captures;  // `endCaptures` or `whileCaptures`
  std::vector<RuleId> patterns;
  bool has_missing_patterns = false;
  enum class Resolution : uint8_t { No, Running, Done } resolution = Resolution::No;
  std::unique_ptr<CompiledList> list;        // its patterns, and its `end` when that is fixed
  std::unique_ptr<CompiledList> while_list;  // its fixed `while`
};

}  // namespace kit_syntax

namespace kit_syntax {

struct State {
  const State* parent = nullptr;
  RuleId rule = kNoRule;
  const ScopeStack* name_scopes = nullptr;
  const ScopeStack* content_scopes = nullptr;
  const std::string* end = nullptr;  // `end` or `while` with the begin match's text put in
  bool begin_captured_eol = false;   // the begin match took the line's break: `\G` holds at the next line's start
  const State* nearest_while = nullptr;  // this state or the closest below it whose rule is a `while` rule
  mutable CompiledList* list = nullptr;
  mutable CompiledList* while_list = nullptr;
};

struct ScopeKey {
  const ScopeStack* parent;
  uint32_t atom;
  friend bool operator==(const ScopeKey&, const ScopeKey&) = default;
};
struct StateKey {
  const State* parent;
  RuleId rule;
  const ScopeStack* name_scopes;
  const ScopeStack* content_scopes;
  const std::string* end;
  bool begin_captured_eol;
  friend bool operator==(const StateKey&, const StateKey&) = default;
};
struct KeyHash {
  static uint64_t mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x9e3779b97f4a7c15ull + (h >> 29); }
  size_t operator()(const ScopeKey& k) const { return mix(reinterpret_cast<uintptr_t>(k.parent), k.atom); }
  size_t operator()(const StateKey& k) const {
    uint64_t h = mix(reinterpret_cast<uintptr_t>(k.parent), uint64_t(uint32_t(k.rule)));
    h = mix(h, reinterpret_cast<uintptr_t>(k.name_scopes));
    h = mix(h, reinterpret_cast<uintptr_t>(k.content_scopes));
    h = mix(h, reinterpret_cast<uintptr_t>(k.end));
    return mix(h, k.begin_captured_eol);
  }
};

struct Injection {
  ScopeSelector selector;
  RuleId rule = kNoRule;
  std::vector<int8_t> applies;  // by scope list id: -1 unknown, 0 no, 1 yes
};

struct Grammar::Impl {
  explicit Impl(const RawGrammar* top);

  // ---- rules (grammar.cpp)
  RuleId rule_for(const RawRule* raw, const RepoScope* scope);
  void resolve_patterns(RuleId id);
  RuleId resolve_include(std::string_view include, const RepoScope* scope);
  const RepoScope* scope_of(const RawGrammar* grammar);
  CompiledList& list_for(const State* state);
  CompiledList& rule_list(RuleId id);  // the rule's own list (its fixed end included)
  CompiledList& while_list_for(const State* state);
  std::unique_ptr<CompiledList> build_list(RuleId id, const std::string* end);
  void collect(RuleId id, std::vector<std::string>& patterns, std::vector<RuleId>& rules,
               std::unordered_set<RuleId>& seen);
  Name make_name(const std::string& text);
  std::vector<CaptureRule> make_captures(const RawCaptures& raw, const RepoScope* scope);

  // ---- interning (grammar.cpp)
  uint32_t atom(std::string_view text);
  const ScopeStack* push_scope(const ScopeStack* parent, uint32_t atom);
  const ScopeStack* push_name(const ScopeStack* base, const Name& name, std::string_view text,
                              std::span<const CaptureRange> groups);
  const State* intern_state(const StateKey& key);
  const std::string* intern_text(std::string text);
  bool injection_applies(Injection& injection, const ScopeStack* scopes);

  std::mutex mutex;
  std::shared_ptr<RegexPool> regex_pool = make_regex_pool();
  std::unique_ptr<RawGrammar> owned;  // a grammar read from text rather than shipped
  const RawGrammar* top = nullptr;
  std::deque<Rule> rules;
  std::unordered_map<const RawRule*, RuleId> rule_of_raw;
  std::deque<RepoScope> scopes_made;
  std::unordered_map<const RawGrammar*, const RepoScope*> grammar_scope;
  RuleId root = kNoRule;
  std::vector<Injection> injections;
  std::unordered_map<std::string, std::unique_ptr<CompiledList>> resolved_lists;  // by rule and end text

  std::deque<std::string> atom_texts;
  std::unordered_map<std::string_view, uint32_t> atoms;
  std::deque<ScopeStack> scope_lists;
  std::unordered_map<ScopeKey, const ScopeStack*, KeyHash> scope_index;
  std::deque<State> states;
  std::unordered_map<StateKey, const State*, KeyHash> state_index;
  std::unordered_set<std::string> texts;
  const State* initial = nullptr;
};

}  // namespace kit_syntax
