/*
 * Checks tokens before they join a content, and keeps a store's sorted spans in step with edits to
 * the text. Adding a token checks the token itself, then its range, its text and its neighbours,
 * and the first failure decides the error. The store's lookups are binary searches that rely on
 * the spans being sorted and disjoint. Each replacement rebuilds the list and reports which spans
 * went and came.
 */
#include "kit/base/input/base/inline_tokens.h"

#include <algorithm>
#include <utility>

#include "kit/base/input/base/grapheme_segments.h"

namespace dedo_rive::input {

std::string_view message(InlineTokenError error) {
  switch (error) {
    case InlineTokenError::InvalidRange: return "token range is outside the document or empty";
    case InlineTokenError::InvalidBoundary: return "token range splits a Unicode grapheme";
    case InlineTokenError::InvalidToken:
      return "token requires a nonempty ID, text and label without control characters";
    case InlineTokenError::OverlappingTokens: return "token ranges overlap";
    case InlineTokenError::TextMismatch: return "token text does not match its range or input normalization";
    case InlineTokenError::UnsupportedMode: return "tokens are not supported by this input mode";
    case InlineTokenError::ValidationRejected: return "input validation rejected the content";
    case InlineTokenError::CompositionActive: return "finish the active IME composition before editing tokens";
  }
  return "token error";
}

namespace {

// The C0 controls, DEL with the C1 controls, and the Unicode line and paragraph separators.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// Non-empty, valid UTF-8 and free of control characters. A text that is not UTF-8 could never
// equal the field's text, which always is.
bool is_token_text(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    char32_t c = 0;
    // The lead byte gives the length and the top bits. C0 and C1 are refused because they could
    // only start overlong forms, F5 and up because they pass U+10FFFF. E2 82 AC starts with 2,
    // then becomes 0x82 and finally 0x20AC.
    if (b < 0x80) n = 1, c = b;
    else if ((b & 0xE0) == 0xC0 && b >= 0xC2) n = 2, c = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) n = 3, c = b & 0x0F;
    else if ((b & 0xF8) == 0xF0 && b <= 0xF4) n = 4, c = b & 0x07;
    else return false;
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      const auto cont = static_cast<unsigned char>(s[i + k]);
      if ((cont & 0xC0) != 0x80) return false;
      c = (c << 6) | (cont & 0x3F);
    }
    // Overlong three- and four-byte forms, surrogates and values above U+10FFFF.
    if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)))
      return false;
    if (is_control(c)) return false;
    i += n;
  }
  return true;
}

// Only ASCII whitespace counts, and an empty string is blank too.
bool is_blank(std::string_view s) {
  return std::ranges::all_of(s, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

std::expected<void, InlineTokenError> InlineToken::validate() const {
  if (is_blank(id.view())) return std::unexpected(InlineTokenError::InvalidToken);
  if (!is_token_text(text.view())) return std::unexpected(InlineTokenError::InvalidToken);
  if (!is_token_text(label.view())) return std::unexpected(InlineTokenError::InvalidToken);
  return {};
}

std::expected<void, InlineTokenError> validate_range(std::string_view text, ByteRange range) {
  if (range.end < range.start || range.end > text.size()) return std::unexpected(InlineTokenError::InvalidRange);
  if (!is_grapheme_boundary(text, range.start) || !is_grapheme_boundary(text, range.end))
    return std::unexpected(InlineTokenError::InvalidBoundary);
  return {};
}

// Every check comes before the first change, so a refusal leaves the text and tokens as they were.
std::expected<InputContent, InlineTokenError> InputContent::with_token(ByteRange range, InlineToken token) && {
  if (auto valid = token.validate(); !valid) return std::unexpected(valid.error());
  if (auto valid = validate_range(text, range); !valid) return std::unexpected(valid.error());
  // `validate_range` lets an empty range through, but a token must cover some text.
  if (range.empty()) return std::unexpected(InlineTokenError::InvalidRange);
  if (std::string_view(text).substr(range.start, range.size()) != token.text.view())
    return std::unexpected(InlineTokenError::TextMismatch);
  // The first span ending after the new start is the only one that needs checking. With spans 0..5
  // and 8..9, a token over 5..8 touches both and goes between them.
  auto at = std::ranges::partition_point(tokens, [&](const InlineTokenSpan& s) { return s.end <= range.start; });
  if (at != tokens.end() && at->start < range.end) return std::unexpected(InlineTokenError::OverlappingTokens);
  tokens.insert(at, InlineTokenSpan{std::move(token), range.start, range.end});
  return std::move(*this);
}

// Sorted, disjoint spans also have ascending ends, which this search needs.
std::vector<InlineTokenSpan>::const_iterator InlineTokenStore::first_ending_after(size_t offset) const {
  return std::ranges::partition_point(spans_, [&](const InlineTokenSpan& s) { return s.end <= offset; });
}

const InlineTokenSpan* InlineTokenStore::starting_at(size_t offset) const {
  auto it = std::ranges::partition_point(spans_, [&](const InlineTokenSpan& s) { return s.start < offset; });
  return it != spans_.end() && it->start == offset ? &*it : nullptr;
}

const InlineTokenSpan* InlineTokenStore::ending_at(size_t offset) const {
  auto it = first_ending_after(offset);
  if (it == spans_.begin()) return nullptr;
  --it;
  return it->end == offset ? &*it : nullptr;
}

std::optional<ByteRange> InlineTokenStore::token_around(size_t offset) const {
  auto it = first_ending_after(offset);
  // Strict on both sides: for a span 3..8, offsets 4 to 7 are inside, while 3 and 8 are not.
  if (it != spans_.end() && it->start < offset) return it->range();
  return std::nullopt;
}

std::optional<TokenDelta> InlineTokenStore::replace(ByteRange range, size_t new_len,
                                                    std::span<const InlineTokenSpan> carried) {
  TokenDelta delta;
  const size_t old_len = range.end - range.start;
  std::vector<InlineTokenSpan> next;
  next.reserve(spans_.size() + carried.size());
  for (InlineTokenSpan& s : spans_) {
    if (s.start >= range.end) {
      // Subtracting first cannot underflow, since the start is at or past the range's end.
      // Replacing 4..6 with 5 bytes moves a span 10..14 to 13..17.
      s.start = s.start - old_len + new_len;
      s.end = s.end - old_len + new_len;
      next.push_back(std::move(s));
    } else if (s.end <= range.start) {
      next.push_back(std::move(s));
    } else {
      InlineTokenSpan relative = std::move(s);
      // A span only partly inside (never after widening) goes whole; its offsets stay in range.
      relative.start = relative.start > range.start ? relative.start - range.start : 0;
      relative.end = relative.end - range.start;
      delta.removed.push_back(std::move(relative));
    }
  }
  for (const InlineTokenSpan& s : carried) {
    InlineTokenSpan placed = s;
    placed.start += range.start;
    placed.end += range.start;
    next.push_back(std::move(placed));
    delta.inserted.push_back(s);
  }
  // Carried spans were appended last, behind spans that may follow the range, so the order is
  // restored here.
  std::ranges::stable_sort(next, {}, &InlineTokenSpan::start);
  spans_ = std::move(next);
  // No delta does not mean nothing changed: later spans may still have moved.
  if (delta.removed.empty() && delta.inserted.empty()) return std::nullopt;
  return delta;
}

}  // namespace dedo_rive::input
