// Search in a text field: the query, where it occurs in the text and which occurrence is current.
// Matching is literal, finds non-overlapping occurrences from left to right (the earliest first)
// and, when asked, ignores the case of ASCII letters; letters outside ASCII match only themselves.
//
// The matches are a shared immutable list replaced as a whole on every re-match, so a frame that
// is drawing the old list keeps it unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "zoda/base/index_range.h"

namespace dedo_rive::input {

// One compiled query. Scans a rope's chunks in place, carrying the bytes a match may straddle
// from one chunk to the next, so a re-match copies nothing of the text.
class LiteralMatcher {
 public:
  // `pattern` must not be empty.
  LiteralMatcher(std::string_view pattern, bool ascii_case_insensitive);

  // The first match starting at or after `from` that lies wholly inside `haystack`.
  std::optional<size_t> find(std::string_view haystack, size_t from = 0) const;
  // Every match in the text, earliest first, none overlapping the one before.
  std::vector<zoda::IndexRange> find_all(const Rope& text) const;

  size_t len() const { return pattern_.size(); }

 private:
  bool matches_at(const char* p) const;
  std::string pattern_;
  std::string folded_;  // with case folding: the pattern with ASCII letters lower-cased
  bool fold_ = false;
};

using SearchMatches = std::shared_ptr<const std::vector<zoda::IndexRange>>;

class SearchMatcher {
 public:
  SearchMatcher();

  // A new query (none when empty), then the matches on the text last seen.
  void update_query(std::string_view query, bool case_insensitive);
  // Re-matches when the text differs from the one last seen.
  void update(const Rope& text);
  // Recomputes the matches on the text last seen; the current match becomes the first.
  void update_matches();

  const Rope& text() const { return text_; }
  const SearchMatches& matches() const { return matches_; }
  bool has_query() const { return automaton_.has_value(); }

  size_t current = 0;

 private:
  Rope text_;
  std::optional<LiteralMatcher> automaton_;
  SearchMatches matches_;
};

// A field's search: closed with no query until `Search` or `Replace` opens it; from then on its
// matches follow every edit.
struct SearchSession {
  SearchMatcher matcher;
  std::string query;
  bool open = false;
  bool replace_offered = false;
  bool case_insensitive = true;
  bool highlight = false;  // matches follow edits and are drawn

  // Opens the search with a candidate query (the selected text, or none): a different non-empty
  // candidate becomes the query and the current match is the first that ends at or after
  // `anchor` (the last match when all end before it; the first without an anchor). Then the
  // matches follow `text`.
  void open_with(std::string_view candidate, std::optional<size_t> anchor, const Rope& text, bool replace_offered);
};

}  // namespace dedo_rive::input
