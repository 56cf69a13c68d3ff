// The inline token model: validating tokens and ranges, adding tokens to a content, and the
// store following edits (with the token delta each edit records).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/base/input/base/inline_tokens.h"

namespace {

using dedo_rive::input::ByteRange;
using dedo_rive::input::InlineToken;
using dedo_rive::input::InlineTokenError;
using dedo_rive::input::InlineTokenSpan;
using dedo_rive::input::InlineTokenStore;
using dedo_rive::input::InputContent;
using dedo_rive::input::TokenDelta;
using dedo_rive::input::validate_range;

// Twelve bytes, with "see" at 0..3, "#ann" at 4..8 and "now" at 9..12. The ranges in the tests
// below count on this layout.
constexpr std::string_view kText = "see #ann now";

InlineToken ann() { return InlineToken::make("u1", "#ann"); }

std::optional<InlineTokenError> error_of(const std::expected<void, InlineTokenError>& r) {
  // Success maps to nullopt because error() may only be called on a failed result. A call that
  // wrongly succeeds then shows up as a failed comparison.
  if (r) return std::nullopt;
  return r.error();
}

std::vector<ByteRange> ranges_of(const std::vector<InlineTokenSpan>& spans) {
  std::vector<ByteRange> out;
  for (const InlineTokenSpan& s : spans) out.push_back(s.range());
  return out;
}

TEST(InlineTokens, WithTokenOnAContent) {
  struct Case {
    const char* name;
    std::vector<std::pair<ByteRange, InlineToken>> adds;
    std::optional<InlineTokenError> error;  // of the last add
    std::vector<ByteRange> spans;           // when it succeeds
  };
  // Several rows break more than one rule and so fix which error is reported. "#a\tn" does not
  // match bytes 4..8 either, yet the invalid token wins over the mismatch. The range 4..7 is valid
  // in itself but holds only "#an". Tokens may be added in any order and end up sorted by start.
  const std::vector<Case> cases = {
      {"the token's range", {{{4, 8}, ann()}}, std::nullopt, {{4, 8}}},
      {"a range cutting the text", {{{4, 7}, ann()}}, InlineTokenError::TextMismatch, {}},
      {"an empty range", {{{4, 4}, ann()}}, InlineTokenError::InvalidRange, {}},
      {"a reversed range", {{{8, 4}, ann()}}, InlineTokenError::InvalidRange, {}},
      {"past the end", {{{10, 14}, ann()}}, InlineTokenError::InvalidRange, {}},
      {"an id of spaces", {{{4, 8}, InlineToken::make("  ", "#ann")}}, InlineTokenError::InvalidToken, {}},
      {"a text with a tab", {{{4, 8}, InlineToken::make("u1", "#a\tn")}}, InlineTokenError::InvalidToken, {}},
      {"a label with a line separator",
       {{{4, 8}, InlineToken::make("u1", "#ann").with_label("a\u2028b")}},
       InlineTokenError::InvalidToken,
       {}},
      {"a text that is not UTF-8", {{{4, 8}, InlineToken::make("u1", "#a\xffn")}}, InlineTokenError::InvalidToken, {}},
      {"the same range twice", {{{4, 8}, ann()}, {{4, 8}, ann()}}, InlineTokenError::OverlappingTokens, {}},
      {"two tokens, added out of order",
       {{{4, 8}, ann()}, {{0, 3}, InlineToken::make("w", "see")}},
       std::nullopt,
       {{0, 3}, {4, 8}}},
  };
  for (const Case& c : cases) {
    std::expected<InputContent, InlineTokenError> content = InputContent::from(kText);
    for (const auto& [range, token] : c.adds) {
      // Every add before the last has to succeed, so the error checked after the loop can only
      // come from the last one.
      ASSERT_TRUE(content) << c.name;
      // The content is moved through each call and the result assigned back, so a failure replaces
      // the content with its error.
      content = std::move(*content).with_token(range, token);
    }
    if (c.error) {
      ASSERT_FALSE(content) << c.name;
      EXPECT_EQ(content.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(content) << c.name;
      EXPECT_EQ(ranges_of(content->tokens), c.spans) << c.name;
      // Adding tokens only marks stretches of the text and never changes it.
      EXPECT_EQ(content->text, kText) << c.name;
    }
  }
}

TEST(InlineTokens, RangesStayOnGraphemeBoundaries) {
  // "cafe" and a combining acute accent (two bytes) form "café" with five characters.
  const std::string text = "cafe\xCC\x81 ok";
  // Offset 4 falls between the "e" and its accent and offset 5 between the accent's two bytes.
  // Both are refused alike; the first whole cluster end is 6.
  EXPECT_EQ(error_of(validate_range(text, {0, 4})), InlineTokenError::InvalidBoundary);
  EXPECT_EQ(error_of(validate_range(text, {0, 5})), InlineTokenError::InvalidBoundary);
  EXPECT_TRUE(validate_range(text, {0, 6}));
  EXPECT_TRUE(validate_range(text, {0, text.size()}));
  // Only with_token rejects an empty range. This check lets it through, as an insertion point
  // needs an empty range.
  EXPECT_TRUE(validate_range(text, {3, 3})) << "an empty range passes here";
  EXPECT_EQ(error_of(validate_range(text, {7, text.size() + 1})), InlineTokenError::InvalidRange);
  // A token text that ends in the middle of a cluster cannot become a token.
  EXPECT_EQ(InputContent::from(text).with_token({0, 4}, InlineToken::make("c", "cafe")).error(),
            InlineTokenError::InvalidBoundary);
}

TEST(InlineTokens, EveryErrorHasItsMessage) {
  // The function message is not named in a using declaration; it is found through the namespace of
  // its enum argument. The texts are compared word for word, so rewording one means changing it
  // here too.
  EXPECT_EQ(message(InlineTokenError::InvalidRange), "token range is outside the document or empty");
  EXPECT_EQ(message(InlineTokenError::InvalidBoundary), "token range splits a Unicode grapheme");
  EXPECT_EQ(message(InlineTokenError::InvalidToken),
            "token requires a nonempty ID, text and label without control characters");
  EXPECT_EQ(message(InlineTokenError::OverlappingTokens), "token ranges overlap");
  EXPECT_EQ(message(InlineTokenError::TextMismatch), "token text does not match its range or input normalization");
  EXPECT_EQ(message(InlineTokenError::UnsupportedMode), "tokens are not supported by this input mode");
  EXPECT_EQ(message(InlineTokenError::ValidationRejected), "input validation rejected the content");
  EXPECT_EQ(message(InlineTokenError::CompositionActive), "finish the active IME composition before editing tokens");
}

TEST(InlineTokens, StoreFollowsEdits) {
  struct Case {
    const char* name;
    ByteRange range;
    size_t new_len;
    std::vector<ByteRange> spans;
    std::vector<ByteRange> removed;  // relative to the range's start
  };
  // An insertion at the token's start pushes it along (4..8 becomes 6..10), while one at its end
  // leaves it alone. Removed spans are recorded relative to the edit: with an edit starting at 3,
  // the token at 4..8 becomes 1..5.
  const std::vector<Case> cases = {
      {"two bytes inserted before", {0, 0}, 2, {{6, 10}}, {}},
      {"two bytes inserted at its start", {4, 4}, 2, {{6, 10}}, {}},
      {"two bytes inserted at its end", {8, 8}, 2, {{4, 8}}, {}},
      {"a range around it replaced by one byte", {3, 9}, 1, {}, {{1, 5}}},
      {"the text after it deleted", {9, 12}, 0, {{4, 8}}, {}},
  };
  for (const Case& c : cases) {
    InlineTokenStore store({InlineTokenSpan{ann(), 4, 8}});
    // The store is given only the replaced range and the new length, never the text. The empty
    // last argument means the new text carries no tokens.
    const std::optional<TokenDelta> delta = store.replace(c.range, c.new_len, {});
    EXPECT_EQ(ranges_of({store.spans().begin(), store.spans().end()}), c.spans) << c.name;
    // A delta exists only if a token was removed or inserted. A token that merely moved gives
    // none, since its new place follows from the edit itself.
    EXPECT_EQ(delta.has_value(), !c.removed.empty()) << c.name;
    if (delta) {
      EXPECT_EQ(ranges_of(delta->removed), c.removed) << c.name;
      EXPECT_EQ(delta->removed.front().token, ann()) << c.name;
    }
  }
}

TEST(InlineTokens, StoreTakesTheSpansTheNewTextCarries) {
  InlineTokenStore store({InlineTokenSpan{ann(), 4, 8}});
  const InlineTokenSpan bob{InlineToken::make("u2", "@bob"), 1, 5};
  // Three bytes give way to six, so the token behind them moves by three, from 4..8 to 7..11. The
  // new span is given relative to the start of the inserted text.
  const std::optional<TokenDelta> delta = store.replace({0, 3}, 6, std::vector{bob});
  ASSERT_TRUE(delta);
  EXPECT_EQ(ranges_of({store.spans().begin(), store.spans().end()}), (std::vector<ByteRange>{{1, 5}, {7, 11}}));
  EXPECT_EQ(ranges_of(delta->inserted), (std::vector<ByteRange>{{1, 5}})) << "kept relative";
  EXPECT_TRUE(delta->removed.empty());
  // The lookup wants the exact start: 7 finds the moved token, while 8, inside it, gives a null
  // pointer. The assertion guards the dereference on the next line.
  ASSERT_NE(store.starting_at(7), nullptr);
  EXPECT_EQ(store.starting_at(7)->token, ann());
  EXPECT_EQ(store.starting_at(8), nullptr);
}

}  // namespace
