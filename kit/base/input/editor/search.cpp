#include "kit/base/input/editor/search.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dedo_rive::input {

namespace {

bool is_ascii_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// A byte of the pattern as the scan compares it: (text byte | or) == value. Folding ORs 0x20 into
// both cases of a letter, and only a letter's two cases give its lower-case byte that way.
struct ByteTest {
  unsigned char value = 0;
  unsigned char or_mask = 0;
};

ByteTest test_for(unsigned char c, bool fold) {
  if (fold && is_ascii_letter(c)) return {static_cast<unsigned char>(c | 0x20), 0x20};
  return {c, 0};
}

const std::vector<zoda::IndexRange>& no_matches() {
  static const std::vector<zoda::IndexRange> empty;
  return empty;
}

}  // namespace

LiteralMatcher::LiteralMatcher(std::string_view pattern, bool ascii_case_insensitive)
    : pattern_(pattern), fold_(ascii_case_insensitive) {
  if (fold_) {
    folded_ = pattern_;
    for (char& c : folded_) {
      if (is_ascii_letter(static_cast<unsigned char>(c))) c = static_cast<char>(c | 0x20);
    }
  }
}

bool LiteralMatcher::matches_at(const char* p) const {
  const size_t n = pattern_.size();
  if (!fold_) return std::memcmp(p, pattern_.data(), n) == 0;
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(p[i]);
    if (is_ascii_letter(c)) c |= 0x20;
    if (c != static_cast<unsigned char>(folded_[i])) return false;
  }
  return true;
}

std::optional<size_t> LiteralMatcher::find(std::string_view hay, size_t from) const {
  const size_t n = pattern_.size();
  if (n == 0 || hay.size() < n || from > hay.size() - n) return std::nullopt;
  const size_t last_start = hay.size() - n;
  const auto first = test_for(static_cast<unsigned char>(pattern_.front()), fold_);
  const auto last = test_for(static_cast<unsigned char>(pattern_.back()), fold_);
  const char* data = hay.data();
  size_t i = from;
#if defined(__SSE2__)
  // Sixteen starts at a time: the first and the last byte of the pattern filter the candidates.
  const __m128i first_value = _mm_set1_epi8(static_cast<char>(first.value));
  const __m128i first_or = _mm_set1_epi8(static_cast<char>(first.or_mask));
  const __m128i last_value = _mm_set1_epi8(static_cast<char>(last.value));
  const __m128i last_or = _mm_set1_epi8(static_cast<char>(last.or_mask));
  for (; i + 15 <= last_start; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + n - 1));
    const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, first_or), first_value),
                                      _mm_cmpeq_epi8(_mm_or_si128(b, last_or), last_value));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    while (mask) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (matches_at(data + at)) return at;
      mask &= mask - 1;
    }
  }
#endif
  for (; i <= last_start; ++i) {
    if ((static_cast<unsigned char>(data[i]) | first.or_mask) != first.value) continue;
    if ((static_cast<unsigned char>(data[i + n - 1]) | last.or_mask) != last.value) continue;
    if (matches_at(data + i)) return i;
  }
  return std::nullopt;
}

std::vector<zoda::IndexRange> LiteralMatcher::find_all(const Rope& text) const {
  std::vector<zoda::IndexRange> out;
  const size_t n = pattern_.size();
  if (n == 0 || text.len() < n) return out;
  const size_t carry = n - 1;  // bytes a match may take from before a chunk
  std::string tail;            // the last `carry` bytes before the current chunk
  std::string window;
  size_t next_allowed = 0;     // the end of the last match: nothing overlaps it
  Rope::Chunks chunks = text.chunks_at(0);
  do {
    const Rope::ChunkRef chunk = chunks.chunk();
    if (chunk.text.empty()) continue;
    const size_t base = chunk.start;
    // Matches that start in the bytes before this chunk and end in it. One that runs on past it
    // starts within the last `carry` bytes and is found at the next edge.
    if (!tail.empty()) {
      window.assign(tail);
      window.append(chunk.text.substr(0, std::min(chunk.text.size(), carry)));
      const size_t window_start = base - tail.size();
      size_t pos = next_allowed > window_start ? next_allowed - window_start : 0;
      while (pos < tail.size()) {
        const std::optional<size_t> at = find(window, pos);
        if (!at || *at >= tail.size()) break;
        out.push_back({window_start + *at, window_start + *at + n});
        next_allowed = window_start + *at + n;
        pos = *at + n;
      }
    }
    // Matches wholly inside the chunk, scanned where it lies.
    size_t pos = next_allowed > base ? next_allowed - base : 0;
    while (true) {
      const std::optional<size_t> at = find(chunk.text, pos);
      if (!at) break;
      out.push_back({base + *at, base + *at + n});
      next_allowed = base + *at + n;
      pos = *at + n;
    }
    if (carry > 0) {
      if (chunk.text.size() >= carry) {
        tail.assign(chunk.text.substr(chunk.text.size() - carry));
      } else {
        tail.append(chunk.text);
        if (tail.size() > carry) tail.erase(0, tail.size() - carry);
      }
    }
  } while (chunks.next());
  return out;
}

SearchMatcher::SearchMatcher() : matches_(std::shared_ptr<const std::vector<zoda::IndexRange>>(), &no_matches()) {}

void SearchMatcher::update_query(std::string_view query, bool case_insensitive) {
  automaton_.reset();
  if (!query.empty()) automaton_.emplace(query, case_insensitive);
  update_matches();
}

void SearchMatcher::update(const Rope& new_text) {
  if (new_text == text_) return;
  text_ = new_text;
  update_matches();
}

void SearchMatcher::update_matches() {
  if (automaton_) matches_ = std::make_shared<const std::vector<zoda::IndexRange>>(automaton_->find_all(text_));
  else matches_ = SearchMatches(SearchMatches(), &no_matches());
  current = 0;
}

void SearchSession::open_with(std::string_view candidate, std::optional<size_t> anchor, const Rope& text,
                              bool replace) {
  open = true;
  highlight = true;
  replace_offered = replace;
  const bool new_query = !candidate.empty() && candidate != query;
  if (new_query) {
    query.assign(candidate);
    matcher.update_query(query, case_insensitive);
  }
  matcher.update(text);
  if (!new_query || !anchor) return;
  const std::vector<zoda::IndexRange>& list = *matcher.matches();
  if (list.empty()) return;
  const auto it = std::ranges::lower_bound(list, *anchor, {}, &zoda::IndexRange::end);
  matcher.current = it == list.end() ? list.size() - 1 : static_cast<size_t>(it - list.begin());
}

}  // namespace dedo_rive::input
