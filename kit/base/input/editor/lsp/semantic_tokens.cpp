/*
 * Decodes a service's relative token stream into absolute ranges with type names, and turns the
 * tokens overlapping a byte range into highlights. Decoding keeps a running line and character,
 * and leaves its output sorted by start, which the styling step needs to pick its candidates.
 * Between the two, the store step replaces the editor's list only when something changed.
 */
#include "kit/base/input/editor/lsp/semantic_tokens.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/editor/highlighter.h"
#include "kit/base/input/editor/lsp/visible_window.h"

namespace dedo_rive::input {

namespace {

// A service's numbers are not trusted: a sum past the largest position stays there instead of
// wrapping to an earlier place.
uint32_t add_token_delta(uint32_t a, uint32_t b) {
  // Comparing with the room left above `a` avoids overflowing in the test itself: with `a`
  // 4294967290 the room is 5, so adding 10 gives 4294967295.
  return b > std::numeric_limits<uint32_t>::max() - a ? std::numeric_limits<uint32_t>::max() : a + b;
}

bool token_starts_before(const SemanticToken& a, const SemanticToken& b) {
  const lsp::Position& x = a.range.start;
  const lsp::Position& y = b.range.start;
  return x.line < y.line || (x.line == y.line && x.character < y.character);
}

}  // namespace

DecodedSemanticTokens decode_semantic_tokens(const lsp::SemanticTokens& tokens,
                                             const lsp::SemanticTokensLegend& legend) {
  // The names are shared once here, so that every token only takes a reference.
  std::vector<zoda::SharedString> names(legend.token_types.begin(), legend.token_types.end());
  DecodedSemanticTokens out;
  const std::vector<uint32_t>& data = tokens.data;
  out.tokens.reserve(data.size() / 5);
  uint32_t line = 0;
  uint32_t start = 0;
  bool sorted = true;
  for (size_t i = 0; i + 5 <= data.size(); i += 5) {
    uint32_t delta_line = data[i];
    uint32_t delta_start = data[i + 1];
    uint32_t length = data[i + 2];
    uint32_t type = data[i + 3];
    line = add_token_delta(line, delta_line);
    start = delta_line != 0 ? delta_start : add_token_delta(start, delta_start);
    // This check must come after the position is advanced, since the next token's deltas count
    // from this one even when it is dropped.
    if (type >= names.size()) {
      ++out.dropped;
      continue;
    }
    SemanticToken token{{{line, start}, {line, add_token_delta(start, length)}}, names[type]};
    // Once the line is stuck at its maximum, a further line delta still restarts the character, so
    // a token can land before its predecessor.
    if (!out.tokens.empty() && token_starts_before(token, out.tokens.back())) sorted = false;
    out.tokens.push_back(std::move(token));
  }
  // Saturated positions can come out of order; well-formed input never does.
  if (!sorted) std::stable_sort(out.tokens.begin(), out.tokens.end(), token_starts_before);
  return out;
}

std::vector<zoda::style::Highlight> semantic_token_styles(const Rope& text, std::span<const SemanticToken> tokens,
                                                          zoda::IndexRange range,
                                                          const HighlightStyleResolver& resolver) {
  std::vector<zoda::style::Highlight> out;
  auto candidates = lsp::visible_window(text, tokens, range, [](const SemanticToken& t) { return t.range; });
  out.reserve(candidates.size());
  lsp::LineOffsets offsets(text);
  for (const SemanticToken& token : candidates) {
    size_t s = offsets.offset(token.range.start);
    size_t e = offsets.offset(token.range.end);
    // Both ranges exclude their end, so a token that merely touches the visible range is skipped.
    if (s >= e || s >= range.end || e <= range.start) continue;
    std::optional<zoda::style::HighlightStyle> style = resolver.style(token.type);
    // A type the resolver has no style for adds no highlight.
    if (!style) continue;
    out.emplace_back(zoda::style::Range{s, e}, *style);
  }
  return out;
}

// Equality covers order, ranges and type names; an empty decoded list clears a non-empty stored
// one.
bool store_semantic_tokens(std::vector<SemanticToken>& stored, std::vector<SemanticToken> decoded) {
  if (stored == decoded) return false;
  stored = std::move(decoded);
  return true;
}

}  // namespace dedo_rive::input
