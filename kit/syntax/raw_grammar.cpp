/*
 * Turns a grammar's JSON into a graph of rules linked by plain pointers. `read_raw_grammar` parses
 * the text, creates the grammar and lets one `RawReader` descend through patterns, captures and
 * repositories, each of which calls back into `rule` for its members. Rules and repositories are
 * appended to the grammar's deques, and everything else points into those. The first error stops
 * the descent and is handed up unchanged, and the half-filled grammar is destroyed with its owner.
 */
#include "kit/syntax/raw_grammar_internal.h"

#include <charconv>

#include "support/json.h"

namespace kit_syntax {

namespace {

using support::json::Value;

// The position is that of the offending value, not of the object around it. It starts with a space
// because callers append it to a finished phrase.
std::string where(const Value& v) {
  return " at line " + std::to_string(v.pos().line) + " column " + std::to_string(v.pos().column);
}

// Holds only a reference to the grammar, which must outlive it. The deques may grow but must not
// lose or move elements, since pointers to them are already stored in other rules.
class RawReader {
 public:
  explicit RawReader(RawGrammar& g) : g_(g) {}

  // Reads one rule object into a new rule.
  std::expected<const RawRule*, std::string> rule(const Value& v) {
    // Rules nest as deep as the file does; the reader's own limits keep that bounded.
    if (!v.is_object()) return std::unexpected("a rule is not an object" + where(v));
    // This reference stays in use while nested rules are added to the same deque. Appending to a
    // deque leaves references to its elements valid; in a vector, a nested rule could reallocate
    // and leave `r` dangling.
    RawRule& r = g_.rules.emplace_back();
    for (const support::json::Member& m : *v.as_object()) {
      const Value& x = m.value;
      std::optional<std::string> error;
      if (m.key == "name") error = text(x, m.key, r.name);
      else if (m.key == "contentName") error = text(x, m.key, r.content_name);
      else if (m.key == "match") error = optional_text(x, m.key, r.match);
      else if (m.key == "begin") error = optional_text(x, m.key, r.begin);
      else if (m.key == "end") error = optional_text(x, m.key, r.end);
      else if (m.key == "while") error = optional_text(x, m.key, r.while_);
      else if (m.key == "include") error = text(x, m.key, r.include);
      else if (m.key == "patterns") {
        // Lets an empty array be told from an absent key, which the vector alone cannot show.
        r.has_patterns = true;
        error = patterns(x, r.patterns);
      } else if (m.key == "captures") error = captures(x, r.captures);
      else if (m.key == "beginCaptures") error = captures(x, r.begin_captures);
      else if (m.key == "endCaptures") error = captures(x, r.end_captures);
      else if (m.key == "whileCaptures") error = captures(x, r.while_captures);
      else if (m.key == "repository") {
        std::expected<const RawRepository*, std::string> repo = repository(x);
        // A rule without this key keeps a null repository, unlike the grammar's top, which gets an
        // empty one.
        if (!repo) error = repo.error();
        else r.repository = *repo;
      } else if (m.key == "applyEndPatternLast") {
        // Grammars write it as a boolean or as 0 and 1.
        if (std::optional<bool> b = x.as_bool()) r.apply_end_pattern_last = *b;
        else if (std::optional<int64_t> n = x.as_i64()) r.apply_end_pattern_last = *n != 0;
        else error = "`applyEndPatternLast` is neither a boolean nor a number" + where(x);
      }
      if (error) return std::unexpected(*error);
    }
    // Points into the grammar's deque, so it is valid as long as the grammar lives and must not be
    // freed by the caller.
    return &r;
  }

  std::optional<std::string> patterns(const Value& v, std::vector<const RawRule*>& out) {
    const Value::Array* items = v.as_array();
    if (!items) return "`patterns` is not an array" + where(v);
    for (const Value& item : *items) {
      std::expected<const RawRule*, std::string> r = rule(item);
      if (!r) return r.error();
      // Pushed only after the rule is fully read, so the list keeps the array's order, which is
      // the order the patterns were written in.
      out.push_back(*r);
    }
    return std::nullopt;
  }

  std::expected<const RawRepository*, std::string> repository(const Value& v) {
    const Value::Object* members = v.as_object();
    if (!members) return std::unexpected("`repository` is not an object" + where(v));
    // Created before its rules are read, and a rule may itself hold a repository that appends to
    // this deque; the reference survives that for the same reason as in `rule`.
    RawRepository& repo = g_.repositories.emplace_back();
    for (const support::json::Member& m : *members) {
      std::expected<const RawRule*, std::string> r = rule(m.value);
      if (!r) return std::unexpected(r.error());
      repo.rules[m.key] = *r;
    }
    return &repo;
  }

 private:
  static std::optional<std::string> text(const Value& v, std::string_view key, std::string& out) {
    const std::string* s = v.as_string();
    if (!s) return "`" + std::string(key) + "` is not a string" + where(v);
    out = *s;
    return std::nullopt;
  }
  static std::optional<std::string> optional_text(const Value& v, std::string_view key, std::optional<std::string>& out) {
    // Read into a local first, so that the optional stays empty on an error. A key given as an
    // empty string still yields a present, empty value, distinct from a missing key.
    std::string s;
    std::optional<std::string> error = text(v, key, s);
    if (!error) out = std::move(s);
    return error;
  }

  // An object keyed by group numbers, or an array indexed by them.
  std::optional<std::string> captures(const Value& v, RawCaptures& out) {
    if (const Value::Array* items = v.as_array()) {
      for (size_t i = 0; i < items->size(); ++i) {
        std::expected<const RawRule*, std::string> r = rule((*items)[i]);
        if (!r) return r.error();
        // The position in the array is the group number: an array of two rules gives groups 0 and
        // 1, where 0 is the whole match.
        out.emplace_back(uint32_t(i), *r);
      }
      return std::nullopt;
    }
    const Value::Object* members = v.as_object();
    if (!members) return "captures are not an object" + where(v);
    for (const support::json::Member& m : *members) {
      uint32_t group = 0;
      const auto [end, ec] = std::from_chars(m.key.data(), m.key.data() + m.key.size(), group);
      // A key that is no group number names no group; grammars carry none, but it is no error.
      if (ec != std::errc() || end != m.key.data() + m.key.size() || group > 999) continue;
      std::expected<const RawRule*, std::string> r = rule(m.value);
      if (!r) return r.error();
      out.emplace_back(group, *r);
    }
    return std::nullopt;
  }

  RawGrammar& g_;
};

}  // namespace

std::expected<std::unique_ptr<RawGrammar>, std::string> read_raw_grammar(std::string_view json) {
  std::expected<Value, support::json::ParseError> doc = support::json::parse(json);
  if (!doc) return std::unexpected(doc.error().to_string());
  if (!doc->is_object()) return std::unexpected("the grammar is not an object");
  // On the heap, so the rules' addresses stay the same when ownership passes to the caller.
  auto g = std::make_unique<RawGrammar>();
  RawReader reader(*g);
  const Value* scope = doc->find("scopeName");
  // The tests run in this order because each relies on the one before: the member exists, it is a
  // string, and only then is its length looked at.
  if (!scope || !scope->as_string() || scope->as_string()->empty())
    return std::unexpected("the grammar has no `scopeName`");
  g->scope_name = *scope->as_string();

  // The top rule takes the first slot and is filled in place while `patterns` appends the rules
  // below it. A grammar without `patterns` is accepted and gets an empty list.
  RawRule& self = g->rules.emplace_back();
  self.name = g->scope_name;
  self.has_patterns = true;
  if (const Value* patterns = doc->find("patterns")) {
    if (std::optional<std::string> error = reader.patterns(*patterns, self.patterns)) return std::unexpected(*error);
  }
  g->self = &self;
  if (const Value* repo = doc->find("repository")) {
    std::expected<const RawRepository*, std::string> r = reader.repository(*repo);
    if (!r) return std::unexpected(r.error());
    g->repository = *r;
  } else {
    // Gives the grammar an empty repository, so after a successful read this pointer is never null
    // and lookups need no check.
    g->repository = &g->repositories.emplace_back();
  }
  if (const Value* injections = doc->find("injections")) {
    const Value::Object* members = injections->as_object();
    if (!members) return std::unexpected("`injections` is not an object" + where(*injections));
    for (const support::json::Member& m : *members) {
      std::expected<const RawRule*, std::string> r = reader.rule(m.value);
      if (!r) return std::unexpected(r.error());
      // The key is kept as unparsed selector text, so a malformed selector is not noticed here.
      g->injections.emplace_back(m.key, *r);
    }
  }
  return g;
}

}  // namespace kit_syntax
