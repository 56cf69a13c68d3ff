// Inline tokens: atomic chips (a mention, a file, a variable) that occupy a run of a field's text.
// The text keeps the token's characters, so every text operation still works on plain text; the
// tokens are a sorted list of byte ranges over it, kept beside it and edited as whole units.
//
// Invariant of a content and of a store against its text: spans sorted by start, not
// overlapping (touching is fine), on grapheme-cluster boundaries, and the text inside each span
// equal to its token's `text`. Offsets are UTF-8 byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kit/base/input/base/movement.h"
#include "zoda/base/shared_string.h"

namespace dedo_rive::input {

// Why a token operation was refused; the field is left unchanged.
enum class InlineTokenError : uint8_t {
  InvalidRange,
  InvalidBoundary,
  InvalidToken,
  OverlappingTokens,
  TextMismatch,
  UnsupportedMode,
  ValidationRejected,
  CompositionActive,
};

// The fixed message shown for the error.
std::string_view message(InlineTokenError error);

struct InlineToken {
  zoda::SharedString id;     // the caller's identifier
  zoda::SharedString text;   // exactly the text the token occupies
  zoda::SharedString label;  // what the chip shows

  // A token whose label is its text.
  static InlineToken make(std::string_view id, std::string_view text) { return {id, text, text}; }
  InlineToken with_label(std::string_view new_label) && {
    label = new_label;
    return std::move(*this);
  }
  // A non-blank id, then a text and a label that are non-empty and free of control characters.
  std::expected<void, InlineTokenError> validate() const;
  friend bool operator==(const InlineToken&, const InlineToken&) = default;
};

struct InlineTokenSpan {
  InlineToken token;
  size_t start = 0;
  size_t end = 0;
  ByteRange range() const { return {start, end}; }
  friend bool operator==(const InlineTokenSpan&, const InlineTokenSpan&) = default;
};

// Nothing, or why `range` of `text` cannot hold a token's edge: past the text or reversed
// (`InvalidRange`), or an end inside an extended grapheme cluster (`InvalidBoundary`). An empty
// range passes.
std::expected<void, InlineTokenError> validate_range(std::string_view text, ByteRange range);

// A field's value with its tokens.
struct InputContent {
  std::string text;
  std::vector<InlineTokenSpan> tokens;

  static InputContent from(std::string_view text) { return {std::string(text), {}}; }
  // The content with the token over `range` added (kept sorted), or why not.
  std::expected<InputContent, InlineTokenError> with_token(ByteRange range, InlineToken token) &&;
};

// The token side of one change, offsets relative to the start of the replaced range.
struct TokenDelta {
  std::vector<InlineTokenSpan> removed;
  std::vector<InlineTokenSpan> inserted;
};

// The token spans of a live field.
class InlineTokenStore final : public TokenRanges {
 public:
  InlineTokenStore() = default;
  explicit InlineTokenStore(std::vector<InlineTokenSpan> spans) : spans_(std::move(spans)) {}

  std::span<const InlineTokenSpan> spans() const { return spans_; }
  // The span ending exactly at the offset.
  const InlineTokenSpan* ending_at(size_t offset) const;
  bool empty() const { return spans_.empty(); }
  // The span that starts exactly at the offset.
  const InlineTokenSpan* starting_at(size_t offset) const;
  std::optional<ByteRange> token_around(size_t offset) const override;

  // Follows the replacement of `range` by `new_len` bytes that carry `carried` (offsets relative
  // to the range's start): spans after the range move, spans inside it go. The delta, or none
  // when no span went or came.
  std::optional<TokenDelta> replace(ByteRange range, size_t new_len, std::span<const InlineTokenSpan> carried);

 private:
  // The first span whose end is after the offset.
  std::vector<InlineTokenSpan>::const_iterator first_ending_after(size_t offset) const;
  std::vector<InlineTokenSpan> spans_;
};

}  // namespace dedo_rive::input
