// Scope selectors, as a grammar's injections name where they apply:
//   "R:text.html - (comment.block, text.html meta.embedded, meta.tag.*.*.html)"
// A path ("text.html meta.embedded") matches a scope list that holds scopes matching its parts in
// that order, not necessarily adjacent; a part matches a scope whose dotted segments begin with
// the part's segments, where "*" stands for any one segment. Parts written side by side with "-"
// or a parenthesised group form a conjunction ("a - b": a and not b); "," and "|" separate
// alternatives. A leading "L:" or "R:" gives the selector's priority against the grammar's own
// rules when both match at the same place.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit_syntax {

class ScopeSelector {
 public:
  enum class Priority : int8_t { Left = -1, Normal = 0, Right = 1 };

  // A selector that does not read matches nothing.
  explicit ScopeSelector(std::string_view text);
  ~ScopeSelector();
  ScopeSelector(ScopeSelector&&) noexcept;
  ScopeSelector& operator=(ScopeSelector&&) noexcept;

  // Scopes from the outermost to the innermost.
  bool matches(std::span<const std::string_view> scopes) const;
  Priority priority() const { return priority_; }

  struct Node;

 private:
  std::unique_ptr<Node> root_;
  Priority priority_ = Priority::Normal;
};

}  // namespace kit_syntax
