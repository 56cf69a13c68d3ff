// One list of patterns searched together for the leftmost match, the earlier pattern winning a
// tie (Oniguruma: its own syntax with variable-length look-behinds, UTF-8). Each pattern is compiled once per variant, which differ in
// the anchors they allow: `\A` only where a search may see the start of the text, `\G` only
// where it starts at the anchor; patterns without them share one variant.
//
// Most patterns of a grammar can only begin at a few bytes (`start_set.h`): those are tried one by
// one at the places whose byte allows them, which skips most of the work of trying every pattern
// at every place. The patterns that can begin anywhere (a look-behind or an optional part in
// front, or a first byte among many) are searched as one Oniguruma regex set; the others are
// tried only up to where the set matched. The set's last match on a text answers the next
// searches of that text that start no later: a pattern tried alone often wins before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/syntax/pattern_text.h"
#include "kit/syntax/start_set.h"

namespace kit_syntax {

// How much backtracking one search may do: past either limit it gives up.
struct ScanLimits {
  unsigned long retry_in_match = 0;
  unsigned long retry_in_search = 0;
};

enum class ScanOutcome : uint8_t { Found, None, GaveUp };

// The compiled patterns of a grammar and their start sets, each made once however many lists
// and variants hold it (a grammar's lists repeat the same patterns many times over). Not for
// use from two threads at once.
class RegexPool;
std::shared_ptr<RegexPool> make_regex_pool();

class Scanner {
 public:
  explicit Scanner(std::vector<std::string> patterns, std::shared_ptr<RegexPool> pool = make_regex_pool());
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // Searches `text` from `start` to its end. On a match, `which` is the pattern's index and
  // `groups` its groups (group 0 the whole match). A pattern that did not compile never matches.
  // `text_id` names the text (`new_text_id`): searches with one id must see one text.
  ScanOutcome search(std::string_view text, uint64_t text_id, size_t start, bool allow_a, bool allow_g,
                     const ScanLimits& limits, size_t& which, std::vector<CaptureRange>& groups);

  size_t size() const { return patterns_.size(); }
  // Compiles every variant now; the messages of the patterns that failed, one a line.
  std::string compile_all();

 private:
  struct Variant;
  Variant& variant(bool allow_a, bool allow_g);
  ScanOutcome search_together(Variant& here, std::string_view text, size_t start, const ScanLimits& limits,
                              size_t& which, std::vector<CaptureRange>& groups);

  std::vector<std::string> patterns_;
  std::shared_ptr<RegexPool> pool_;
  std::vector<StartSet> starts_;
  std::vector<bool> alone_;  // tried place by place rather than in the set
  std::vector<uint32_t> in_set_;  // the others, in list order
  std::vector<uint32_t> by_byte_[256];  // the patterns with start sets a byte allows, in list order
  std::vector<uint32_t> at_places_;     // those tied to the text's start or end or the search's start
  size_t first_in_set_ = SIZE_MAX;      // the set's first pattern in the list
  bool any_a_ = false;
  bool any_g_ = false;
  std::unique_ptr<Variant> variants_[4];
};

// A new name for a text to search: one per line, or per part of a line tokenized on its own.
uint64_t new_text_id();

// Whether Oniguruma could be opened (it is opened at the first use; a missing library is logged).
bool oniguruma_available();

// The messages of the variants of one pattern that do not compile.
std::string pattern_errors(const std::string& pattern);

}  // namespace kit_syntax
