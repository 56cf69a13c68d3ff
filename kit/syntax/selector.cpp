/*
 * Parses a selector's text into a tree of nodes once, then evaluates that tree against scope
 * lists. The constructor strips a priority prefix and hands the rest to a recursive-descent
 * parser: alternatives hold conjunctions, which hold operands, and a parenthesised operand leads
 * back to alternatives. Matching walks the finished tree without changing it.
 */
#include "kit/syntax/selector.h"

#include <optional>
#include <utility>

namespace kit_syntax {

// The member `kind` decides which of the two vectors is filled. Each node owns its children, so
// dropping the root frees the tree.
struct ScopeSelector::Node {
  enum class Kind : uint8_t { Path, Not, And, Or } kind = Kind::Path;
  std::vector<std::string> parts;               // Path
  std::vector<std::unique_ptr<Node>> children;  // Not (one), And, Or

  bool matches(std::span<const std::string_view> scopes) const;
};

namespace {

bool ident_char(char c, bool first) {
  const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.' || c == ':' || c == '*';
  // A "-" inside a word belongs to it, while one in front is the operator: "a-b" is one name, "a
  // -b" is a and not b.
  return word || (!first && c == '-');
}

// A selector part against one scope: segment by segment, "*" taking any one segment.
bool part_matches(std::string_view scope, std::string_view part) {
  for (;;) {
    const size_t pd = part.find('.');
    const std::string_view ps = part.substr(0, pd);
    const size_t sd = scope.find('.');
    const std::string_view ss = scope.substr(0, sd);
    if (ps != "*" && ps != ss) return false;
    // The part ran out first, so it is a prefix by whole segments: "meta.tag" takes
    // "meta.tag.inline" but not "meta.tagged". The reverse fails below, since a longer part needs
    // segments the scope lacks.
    if (pd == std::string_view::npos) return true;
    if (sd == std::string_view::npos) return false;
    part.remove_prefix(pd + 1);
    scope.remove_prefix(sd + 1);
  }
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  std::string_view peek() {
    skip_space();
    if (i_ >= s_.size()) return {};
    const char c = s_[i_];
    if (ident_char(c, true)) {
      size_t j = i_ + 1;
      while (j < s_.size() && ident_char(s_[j], false)) ++j;
      return s_.substr(i_, j - i_);
    }
    // Any other character is a token of its own, so an empty token can only mean the end of the
    // text.
    return s_.substr(i_, 1);
  }
  void take() { i_ += peek().size(); }
  bool at_end() { return peek().empty(); }
  static bool is_ident(std::string_view t) { return !t.empty() && ident_char(t[0], true); }

  // conj ('|' conj)* or, inside a group, also ','.
  std::unique_ptr<ScopeSelector::Node> alternatives(bool in_group) {
    auto first = conjunction();
    if (!first) return nullptr;
    auto any = std::make_unique<ScopeSelector::Node>();
    any->kind = ScopeSelector::Node::Kind::Or;
    any->children.push_back(std::move(first));
    while (peek() == "|" || (in_group && peek() == ",")) {
      take();
      auto next = conjunction();
      if (!next) return nullptr;
      any->children.push_back(std::move(next));
    }
    return any;
  }

 private:
  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n')) ++i_;
  }

  std::unique_ptr<ScopeSelector::Node> conjunction() {
    auto all = std::make_unique<ScopeSelector::Node>();
    all->kind = ScopeSelector::Node::Kind::And;
    while (auto op = operand()) all->children.push_back(std::move(op));
    // An empty conjunction would match every scope list, so it is reported as unreadable instead.
    if (all->children.empty()) return nullptr;
    return all;
  }

  std::unique_ptr<ScopeSelector::Node> operand() {
    const std::string_view t = peek();
    if (t == "-") {
      take();
      // Negation covers one operand, but a whole path is one operand: "a - b c" excludes lists
      // where b is followed by c.
      auto inner = operand();
      if (!inner) return nullptr;
      auto n = std::make_unique<ScopeSelector::Node>();
      n->kind = ScopeSelector::Node::Kind::Not;
      n->children.push_back(std::move(inner));
      return n;
    }
    if (t == "(") {
      take();
      auto inner = alternatives(true);
      if (!inner || peek() != ")") return nullptr;
      take();
      return inner;
    }
    if (!is_ident(t)) return nullptr;
    auto path = std::make_unique<ScopeSelector::Node>();
    while (is_ident(peek())) {
      path->parts.emplace_back(peek());
      take();
    }
    return path;
  }

  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

bool ScopeSelector::Node::matches(std::span<const std::string_view> scopes) const {
  switch (kind) {
    case Kind::Path: {
      size_t next = 0;
      // Taking the earliest scope for each part leaves the most scopes for the rest, so no
      // backtracking is needed. "a c" on the scopes a, b, c takes index 0, skips 1 and takes 2.
      for (const std::string& part : parts) {
        while (next < scopes.size() && !part_matches(scopes[next], part)) ++next;
        if (next == scopes.size()) return false;
        ++next;
      }
      return true;
    }
    case Kind::Not:
      return !children[0]->matches(scopes);
    case Kind::And:
      for (const auto& c : children)
        if (!c->matches(scopes)) return false;
      return true;
    case Kind::Or:
      for (const auto& c : children)
        if (c->matches(scopes)) return true;
      return false;
  }
  return false;
}

ScopeSelector::ScopeSelector(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // This must precede parsing, because ":" is a name character and "L:text" would otherwise read
  // as one name. "B:" is accepted with normal priority.
  if (text.size() >= 2 && text[1] == ':' && (text[0] == 'L' || text[0] == 'R' || text[0] == 'B')) {
    priority_ = text[0] == 'L' ? Priority::Left : text[0] == 'R' ? Priority::Right : Priority::Normal;
    text.remove_prefix(2);
  }
  Parser p(text);
  // Alternatives at the top level are separated by commas too.
  root_ = p.alternatives(true);
  // Leftover text, such as a stray ")", discards the whole tree.
  if (!p.at_end()) root_.reset();
}

// Defaulted here, where `Node` is complete, as `unique_ptr` needs to delete it.
ScopeSelector::~ScopeSelector() = default;
ScopeSelector::ScopeSelector(ScopeSelector&&) noexcept = default;
ScopeSelector& ScopeSelector::operator=(ScopeSelector&&) noexcept = default;

bool ScopeSelector::matches(std::span<const std::string_view> scopes) const {
  return root_ && root_->matches(scopes);
}

}  // namespace kit_syntax
