/*
 * Turns raw grammar rules into the numbered rules, flattened pattern lists and interned states
 * that tokenizing runs on, and keeps one copy of the shipped grammars per process. `rule_for`
 * makes a rule from its raw form, `resolve_patterns` follows its includes on demand, and
 * `build_list` flattens the result into one scanner, which `list_for` caches. Rules, scope lists
 * and states sit in deques, so pointers to them stay valid while more are added. Once a grammar is
 * built, calls into its `Impl` need the mutex held, since even lookups may add rules and cache
 * entries.
 */
#include <algorithm>
#include <array>
#include <optional>

#include "kit/syntax/embedded.h"
#include "kit/syntax/grammar_internal.h"
#include "kit/syntax/languages.h"

namespace kit_syntax {

namespace {

// The shipped grammars, each read once per process on first use: as raw rules (what other
// grammars include) and as a grammar of its own.
struct Shipped {
  // Two flags, because another grammar's include may need the raw rules without a `Grammar` ever
  // being built from them.
  std::once_flag raw_once;
  std::unique_ptr<RawGrammar> raw;
  std::once_flag grammar_once;
  std::unique_ptr<Grammar> grammar;
};

// A slot goes by the language's position in `shipped_languages()`, so that table may hold at most
// 32 entries.
std::array<Shipped, 32>& shipped() {
  static std::array<Shipped, 32> all;
  return all;
}

// `language` must be an element of the shipped table itself, not a copy: the index is its distance
// from the first entry.
size_t index_of(const Language& language) { return size_t(&language - shipped_languages().data()); }

// Null when no embedded file has the language's file name or its JSON does not read. That outcome
// is kept as well, so later calls do not try again.
const RawGrammar* shipped_raw(const Language& language) {
  Shipped& s = shipped()[index_of(language)];
  std::call_once(s.raw_once, [&] {
    for (const EmbeddedGrammar& file : embedded_grammars()) {
      if (file.name != language.file) continue;
      std::expected<std::unique_ptr<RawGrammar>, std::string> read = read_raw_grammar(file.bytes);
      if (read) s.raw = std::move(*read);
    }
  });
  return s.raw.get();
}

// The names of a scope name: its scopes, separated by spaces.
template <class F>
void each_scope(std::string_view text, F&& f) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    // Skips the empty piece that trailing spaces leave: "a  b " gives "a", then "b", and nothing
    // more.
    if (j > i) f(text.substr(i, j - i));
    i = j;
  }
}

}  // namespace

// ---- the grammar

Grammar::Impl::Impl(const RawGrammar* raw) : top(raw) {
  const RepoScope* scope = scope_of(top);
  // The root is the first rule made, so it has id 0, and `$base` has its target before any include
  // is resolved.
  root = rule_for(top->self, scope);
  for (const auto& [selector, rule] : top->injections)
    injections.push_back(Injection{ScopeSelector(selector), rule_for(rule, scope), {}});
  // The bottom state: no parent and no end text, with the grammar's own scope name as both name
  // and content scopes. `intern_state` looks up the rule's kind, so the root must exist by now.
  StateKey key{nullptr, root, nullptr, nullptr, nullptr, false};
  key.name_scopes = key.content_scopes = push_name(nullptr, make_name(top->scope_name), {}, {});
  initial = intern_state(key);
}

Grammar::Grammar(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Grammar::~Grammar() = default;

const Grammar* Grammar::find(std::string_view language) {
  const Language* found = find_language(language);
  // Without the regular expression library nothing can be tokenized: no grammar, no colours.
  if (!found || !oniguruma_available()) return nullptr;
  Shipped& s = shipped()[index_of(*found)];
  // `shipped_raw` takes the other flag inside this call, so the two do not block each other. If
  // the raw grammar is null, the slot stays empty and later calls return null too.
  std::call_once(s.grammar_once, [&] {
    if (const RawGrammar* raw = shipped_raw(*found)) s.grammar.reset(new Grammar(std::make_unique<Impl>(raw)));
  });
  return s.grammar.get();
}

std::expected<std::unique_ptr<Grammar>, std::string> Grammar::from_json(std::string_view json) {
  std::expected<std::unique_ptr<RawGrammar>, std::string> raw = read_raw_grammar(json);
  if (!raw) return std::unexpected(raw.error());
  const RawGrammar* top = raw->get();
  auto impl = std::make_unique<Impl>(top);
  // The rules point into the raw grammar, so `Impl` must own it for as long as they live. Moving
  // the pointer does not move the object, so `top` stays valid.
  impl->owned = std::move(*raw);
  return std::unique_ptr<Grammar>(new Grammar(std::move(impl)));
}

std::string_view Grammar::scope_name() const { return impl_->top->scope_name; }
const State* Grammar::initial_state() const { return impl_->initial; }

std::string Grammar::check_patterns() const {
  std::lock_guard lock(impl_->mutex);
  Impl& g = *impl_;
  // Every pattern a rule can search with, once: an end with back-references as a match makes it
  // (here with empty groups).
  std::unordered_set<std::string> patterns;
  // Resolving a rule appends the rules its includes reach, so the size is read again on each pass
  // and the loop ends once nothing new turns up. An index survives that growth, where a deque
  // iterator would not.
  for (size_t i = 0; i < g.rules.size(); ++i) {
    g.resolve_patterns(RuleId(i));
    const Rule& r = g.rules[i];
    // Such a rule has no pattern of its own; its children come up in this loop as rules
    // themselves.
    if (r.kind == RuleKind::IncludeOnly) continue;
    patterns.insert(r.begin);
    if (r.kind != RuleKind::Match)
      patterns.insert(r.end_has_back_references ? resolve_back_references(r.end, {}, {}) : r.end);
  }
  std::string errors;
  for (const std::string& p : patterns) errors += pattern_errors(p);
  return errors;
}

// ---- rules

const RepoScope* Grammar::Impl::scope_of(const RawGrammar* grammar) {
  // One outermost scope per grammar, made on first use, whichever include reaches the grammar.
  auto it = grammar_scope.find(grammar);
  if (it != grammar_scope.end()) return it->second;
  const RepoScope* s = &scopes_made.emplace_back(RepoScope{grammar->repository, nullptr, grammar});
  grammar_scope.emplace(grammar, s);
  return s;
}

Name Grammar::Impl::make_name(const std::string& text) {
  Name n;
  n.text = text;
  // Text with capture references depends on the match, so its scopes are made later, in
  // `push_name`; fixed text is split and interned once, here.
  n.dynamic = has_capture_references(text);
  if (!n.dynamic) each_scope(text, [&](std::string_view scope) { n.atoms.push_back(atom(scope)); });
  return n;
}

std::vector<CaptureRule> Grammar::Impl::make_captures(const RawCaptures& raw, const RepoScope* scope) {
  std::vector<CaptureRule> out;
  for (const auto& [group, rule] : raw) {
    // The result is indexed by group number: captures for groups 1 and 3 give four entries, with 0
    // and 2 left not present.
    if (out.size() <= group) out.resize(group + 1);
    CaptureRule& c = out[group];
    c.present = true;
    c.name = make_name(rule->name);
    c.content_name = make_name(rule->content_name);
    c.retokenize = rule->has_patterns ? rule_for(rule, scope) : kNoRule;
  }
  return out;
}

RuleId Grammar::Impl::rule_for(const RawRule* raw, const RepoScope* scope) {
  // A raw rule is compiled once, with the scope of the first request; later requests get the same
  // id whatever scope they pass.
  if (auto it = rule_of_raw.find(raw); it != rule_of_raw.end()) return it->second;
  const RuleId id = RuleId(rules.size());
  Rule& r = rules.emplace_back();
  // Entered before the captures are compiled, since those may add rules of their own. The deque
  // keeps `r` valid while they do.
  rule_of_raw.emplace(raw, id);
  r.raw = raw;
  r.scope = raw->repository ? &scopes_made.emplace_back(RepoScope{raw->repository, scope, scope->grammar}) : scope;
  r.name = make_name(raw->name);
  r.content_name = make_name(raw->content_name);
  const RawCaptures& captures = raw->captures;
  if (raw->match) {
    r.kind = RuleKind::Match;
    r.begin = *raw->match;
    r.captures = make_captures(captures, r.scope);
  } else if (raw->begin) {
    r.begin = *raw->begin;
    // A begin without captures of its own takes the shared `captures`; the end or while below
    // falls back the same way, so one list can serve both.
    r.captures = make_captures(raw->begin_captures.empty() ? captures : raw->begin_captures, r.scope);
    if (raw->while_) {
      r.kind = RuleKind::BeginWhile;
      r.end = *raw->while_;
      r.end_captures = make_captures(raw->while_captures.empty() ? captures : raw->while_captures, r.scope);
    } else {
      r.kind = RuleKind::BeginEnd;
      // A begin without an end runs to the end of the text.
      r.end = raw->end.value_or("(?!)");
      r.end_captures = make_captures(raw->end_captures.empty() ? captures : raw->end_captures, r.scope);
      r.apply_end_pattern_last = raw->apply_end_pattern_last;
    }
    r.end_has_back_references = has_back_references(r.end);
  } else {
    r.kind = RuleKind::IncludeOnly;
  }
  return id;
}

RuleId Grammar::Impl::resolve_include(std::string_view include, const RepoScope* scope) {
  auto in_repository = [&](const RepoScope* s, std::string_view name) -> RuleId {
    // Searches from the innermost repository outwards, so an inner entry hides an outer one of the
    // same name.
    for (; s; s = s->parent) {
      auto it = s->repository->rules.find(std::string(name));
      if (it != s->repository->rules.end()) return rule_for(it->second, scope);
    }
    return kNoRule;
  };
  if (include.starts_with('#')) return in_repository(scope, include.substr(1));
  // `$self` is the grammar the including rule was written in, `$base` the one tokenizing began
  // with: for JavaScript included by HTML, `$self` is JavaScript and `$base` is HTML.
  if (include == "$self") return rule_for(scope->grammar->self, scope_of(scope->grammar));
  if (include == "$base") return root;
  const size_t hash = include.find('#');
  // "source.js#comments" splits into "source.js" and "comments"; without a '#' the whole text is
  // the scope name and the other grammar's top rule is meant.
  const std::string_view scope_name = include.substr(0, hash);
  const RawGrammar* other = nullptr;
  // Checked before the shipped grammars, so a grammar from `from_json` that names its own scope
  // reaches itself, not a shipped one with that name.
  if (scope_name == top->scope_name) other = top;
  else if (scope_name == scope->grammar->scope_name) other = scope->grammar;
  else if (const Language* language = find_language_by_scope(scope_name)) other = shipped_raw(*language);
  // A grammar that is not shipped, or does not read, contributes nothing.
  if (!other) return kNoRule;
  const RepoScope* other_scope = scope_of(other);
  if (hash == std::string_view::npos) return rule_for(other->self, other_scope);
  auto it = other->repository->rules.find(std::string(include.substr(hash + 1)));
  return it == other->repository->rules.end() ? kNoRule : rule_for(it->second, other_scope);
}

void Grammar::Impl::resolve_patterns(RuleId id) {
  // Also returns while the rule is still Running, which ends the recursion for a list that
  // includes itself; the caller still adds it as a child.
  if (rules[size_t(id)].resolution != Rule::Resolution::No) return;
  Rule& r = rules[size_t(id)];
  r.resolution = Rule::Resolution::Running;
  std::vector<const RawRule*> entries;
  if (r.kind != RuleKind::Match) {
    entries = r.raw->patterns;
    // A rule that only includes is a list of that one include.
    if (r.kind == RuleKind::IncludeOnly && !r.raw->has_patterns && !r.raw->include.empty()) entries = {r.raw};
  }
  for (const RawRule* e : entries) {
    const RuleId child = e->include.empty() ? rule_for(e, r.scope) : resolve_include(e->include, r.scope);
    if (child == kNoRule) continue;
    resolve_patterns(child);
    const Rule& c = rules[size_t(child)];
    // A list whose every include went missing stands for nothing (a language fenced in Markdown
    // whose grammar is not shipped falls through to the plain fence).
    if (c.kind != RuleKind::Match && c.resolution == Rule::Resolution::Done && c.has_missing_patterns &&
        c.patterns.empty())
      continue;
    r.patterns.push_back(child);
  }
  // A rule with no entries counts 0 of 0 and misses nothing; one whose single include failed
  // counts 0 of 1 and is dropped by the lists that include it.
  r.has_missing_patterns = r.patterns.size() != entries.size();
  r.resolution = Rule::Resolution::Done;
}

void Grammar::Impl::collect(RuleId id, std::vector<std::string>& patterns, std::vector<RuleId>& ids,
                            std::unordered_set<RuleId>& seen) {
  resolve_patterns(id);
  for (RuleId child : rules[size_t(id)].patterns) {
    const Rule& c = rules[size_t(child)];
    if (c.kind == RuleKind::IncludeOnly) {
      // An include-only list is expanded in place, at most once per build; this also stops lists
      // that include each other.
      if (seen.insert(child).second) collect(child, patterns, ids, seen);
      continue;
    }
    // A nested begin rule adds just its begin; its inner patterns belong to the list built for
    // that rule.
    patterns.push_back(c.begin);
    ids.push_back(child);
  }
}

std::unique_ptr<CompiledList> Grammar::Impl::build_list(RuleId id, const std::string* end) {
  std::vector<std::string> patterns;
  std::vector<RuleId> ids;
  std::unordered_set<RuleId> seen{id};
  collect(id, patterns, ids, seen);
  const Rule& r = rules[size_t(id)];
  if (r.kind == RuleKind::BeginEnd) {
    const std::string& e = end ? *end : r.end;
    if (r.apply_end_pattern_last) {
      patterns.push_back(e);
      ids.push_back(kEndRule);
    } else {
      // Both vectors shift together to stay parallel: {a, b} with ids {4, 7} becomes {end, a, b}
      // with {-2, 4, 7}.
      patterns.insert(patterns.begin(), e);
      ids.insert(ids.begin(), kEndRule);
    }
  }
  auto list = std::make_unique<CompiledList>(std::move(patterns), regex_pool);
  list->rules = std::move(ids);
  return list;
}

CompiledList& Grammar::Impl::list_for(const State* s) {
  if (s->list) return *s->list;
  Rule& r = rules[size_t(s->rule)];
  if (r.kind == RuleKind::BeginEnd && s->end) {
    // The NUL keeps id and text apart: rule 1 with end "2x" and rule 12 with end "x" would
    // otherwise share the key "12x". States with equal rule and end share one list whatever their
    // parents.
    std::string key = std::to_string(s->rule) + '\0' + *s->end;
    std::unique_ptr<CompiledList>& list = resolved_lists[key];
    if (!list) list = build_list(s->rule, s->end);
    s->list = list.get();
  } else {
    s->list = &rule_list(s->rule);
  }
  return *s->list;
}

CompiledList& Grammar::Impl::rule_list(RuleId id) {
  Rule& r = rules[size_t(id)];
  if (!r.list) r.list = build_list(id, nullptr);
  return *r.list;
}

CompiledList& Grammar::Impl::while_list_for(const State* s) {
  if (s->while_list) return *s->while_list;
  Rule& r = rules[size_t(s->rule)];
  if (s->end) {
    // The "w" keeps these keys apart from those of `list_for`, which start with a digit.
    std::string key = "w" + std::to_string(s->rule) + '\0' + *s->end;
    std::unique_ptr<CompiledList>& list = resolved_lists[key];
    if (!list) list = std::make_unique<CompiledList>(std::vector<std::string>{*s->end}, regex_pool);
    s->while_list = list.get();
  } else {
    if (!r.while_list) r.while_list = std::make_unique<CompiledList>(std::vector<std::string>{r.end}, regex_pool);
    s->while_list = r.while_list.get();
  }
  return *s->while_list;
}

// ---- interning

uint32_t Grammar::Impl::atom(std::string_view text) {
  if (auto it = atoms.find(text); it != atoms.end()) return it->second;
  // The map's keys are views into these strings, so the strings must not move; a deque leaves them
  // in place as it grows.
  const std::string& kept = atom_texts.emplace_back(text);
  const uint32_t id = uint32_t(atom_texts.size() - 1);
  atoms.emplace(kept, id);
  return id;
}

const ScopeStack* Grammar::Impl::push_scope(const ScopeStack* parent, uint32_t a) {
  const ScopeKey key{parent, a};
  if (auto it = scope_index.find(key); it != scope_index.end()) return it->second;
  ScopeStack& s = scope_lists.emplace_back();
  s.parent = parent;
  s.atom = a;
  s.name = atom_texts[a];
  // The id is the position in `scope_lists`; `injection_applies` uses it as an index.
  s.id = uint32_t(scope_lists.size() - 1);
  scope_index.emplace(key, &s);
  return &s;
}

const ScopeStack* Grammar::Impl::push_name(const ScopeStack* base, const Name& name, std::string_view text,
                                          std::span<const CaptureRange> groups) {
  if (name.empty()) return base;
  if (!name.dynamic) {
    // Pushes from left to right, so the last scope of the name ends up innermost.
    for (uint32_t a : name.atoms) base = push_scope(base, a);
    return base;
  }
  const std::string substituted = substitute_captures(name.text, text, groups);
  each_scope(substituted, [&](std::string_view scope) { base = push_scope(base, atom(scope)); });
  return base;
}

// Equal texts give the same address, which lets `StateKey` compare ends by pointer; set elements
// stay put through a rehash.
const std::string* Grammar::Impl::intern_text(std::string text) { return &*texts.insert(std::move(text)).first; }

const State* Grammar::Impl::intern_state(const StateKey& key) {
  if (auto it = state_index.find(key); it != state_index.end()) return it->second;
  State& s = states.emplace_back();
  s.parent = key.parent;
  s.rule = key.rule;
  s.name_scopes = key.name_scopes;
  s.content_scopes = key.content_scopes;
  s.end = key.end;
  s.begin_captured_eol = key.begin_captured_eol;
  // Left out of the key because it follows from the rule and the parent, which are in it.
  s.nearest_while = rules[size_t(key.rule)].kind == RuleKind::BeginWhile ? &s
                    : key.parent                                         ? key.parent->nearest_while
                                                                         : nullptr;
  state_index.emplace(key, &s);
  return &s;
}

bool Grammar::Impl::injection_applies(Injection& injection, const ScopeStack* scopes) {
  if (!scopes) return false;
  // Grows to cover every scope list made so far, not just this one, with the new entries unknown
  // (-1).
  if (injection.applies.size() <= scopes->id) injection.applies.resize(scope_lists.size(), -1);
  int8_t& known = injection.applies[scopes->id];
  if (known < 0) {
    std::vector<std::string_view> names;
    for (const ScopeStack* s = scopes; s; s = s->parent) names.push_back(s->name);
    // The walk goes from the innermost scope out, while the selector is given the outermost first.
    std::reverse(names.begin(), names.end());
    known = injection.selector.matches(names) ? 1 : 0;
  }
  return known == 1;
}

}  // namespace kit_syntax
