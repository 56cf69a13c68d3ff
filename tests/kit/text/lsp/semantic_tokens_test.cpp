/*
 * Feeds fixed inputs to semantic token decoding, styling, offset lookup and storage, and compares
 * the results with literal tables or with the rope's own conversion. Wire data passes through
 * decode_semantic_tokens, then flatten turns the result into rows that compare with ==. The
 * styling tests bypass the decoder: they build tokens with token(), resolve names through
 * TestResolver and check byte ranges. LineOffsets is held to Rope::position_to_offset, so its
 * tests carry no expected numbers.
 */
#include "kit/base/input/editor/lsp/semantic_tokens.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/editor/highlighter.h"
#include "kit/base/input/editor/lsp/visible_window.h"

namespace {

using dedo_rive::input::decode_semantic_tokens;
using dedo_rive::input::DecodedSemanticTokens;
using dedo_rive::input::HighlightStyleResolver;
using dedo_rive::input::Rope;
using dedo_rive::input::SemanticToken;
using dedo_rive::input::semantic_token_styles;
using dedo_rive::input::store_semantic_tokens;
using dedo_rive::input::lsp::SemanticTokens;
using dedo_rive::input::lsp::SemanticTokensLegend;
using zoda::IndexRange;
using zoda::style::HighlightStyle;

constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();

// A token as (line, start character, end character, type name).
struct Expected {
  uint32_t line;
  uint32_t start;
  uint32_t end;
  std::string type;
  friend bool operator==(const Expected&, const Expected&) = default;
};

// Expected has room for one line only, so a token whose range ends on another line is reported
// here before that detail is lost.
std::vector<Expected> flatten(const std::vector<SemanticToken>& tokens) {
  std::vector<Expected> out;
  for (const SemanticToken& t : tokens) {
    EXPECT_EQ(t.range.start.line, t.range.end.line);
    out.push_back({t.range.start.line, t.range.start.character, t.range.end.character, std::string(t.type)});
  }
  return out;
}

TEST(DecodeSemanticTokens, RelativeEncodingTable) {
  struct Case {
    const char* name;
    std::vector<uint32_t> data;
    std::vector<std::string> types;
    std::vector<Expected> tokens;
    size_t dropped;
  };
  // In the saturation case the second group's line stays at kMax, but its line delta of 1 is not
  // zero, so its start is the absolute 5; the third starts at 5 + 3 = 8. The first token, starting
  // at kMax, therefore sorts last.
  const std::vector<Case> cases = {
      {"three tokens over two lines",
       {0, 5, 3, 0, 0, 0, 4, 2, 1, 0, 2, 1, 6, 0, 0},
       {"a", "b"},
       {{0, 5, 8, "a"}, {0, 9, 11, "b"}, {2, 1, 7, "a"}},
       0},
      {"type index equal to the legend's length is dropped, its deltas count",
       {0, 5, 3, 2, 0, 0, 4, 2, 0, 0},
       {"a", "b"},
       {{0, 9, 11, "a"}},
       1},
      {"a dropped token's line change still counts",
       {1, 3, 2, 9, 0, 0, 2, 1, 1, 0},
       {"a", "b"},
       {{1, 5, 6, "b"}},
       1},
      {"an empty legend drops everything", {0, 1, 1, 0, 0, 1, 1, 1, 0, 0}, {}, {}, 2},
      {"modifier bits are ignored", {0, 0, 3, 0, 0xFFFFFFFF}, {"a"}, {{0, 0, 3, "a"}}, 0},
      {"a trailing group of fewer than five numbers is ignored", {0, 2, 1, 0, 0, 1, 1}, {"a"}, {{0, 2, 3, "a"}}, 0},
      {"no data", {}, {"a"}, {}, 0},
      {"a start on a new line is absolute", {0, 7, 1, 0, 0, 1, 2, 2, 0, 0}, {"a"}, {{0, 7, 8, "a"}, {1, 2, 4, "a"}}, 0},
      {"huge deltas saturate instead of wrapping, and come out sorted by start",
       {kMax, kMax, kMax, 0, 0, 1, 5, 1, 0, 0, 0, 3, 1, 0, 0},
       {"a"},
       {{kMax, 5, 6, "a"}, {kMax, 8, 9, "a"}, {kMax, kMax, kMax, "a"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SemanticTokens tokens{std::nullopt, c.data};
    SemanticTokensLegend legend{c.types, {"readonly"}};
    DecodedSemanticTokens decoded = decode_semantic_tokens(tokens, legend);
    EXPECT_EQ(flatten(decoded.tokens), c.tokens);
    EXPECT_EQ(decoded.dropped, c.dropped);
  }
}

// Resolves "keyword" and "type"; every other name has no style.
class TestResolver final : public HighlightStyleResolver {
 public:
  std::optional<HighlightStyle> style(std::string_view name) const override {
    if (name == "keyword") return keyword();
    if (name == "type") return type();
    return std::nullopt;
  }
  static HighlightStyle keyword() { return HighlightStyle{.color = zoda::hsla(0.1f, 1, 0.5f, 1)}; }
  static HighlightStyle type() { return HighlightStyle{.color = zoda::hsla(0.2f, 1, 0.5f, 1)}; }
};

SemanticToken token(uint32_t line, uint32_t start, uint32_t end, const char* type) {
  return SemanticToken{{{line, start}, {line, end}}, type};
}

TEST(SemanticTokenStyles, VisibleRangeTable) {
  // Line 0 "let x = 1;" is 0..10, line 1 "foo bar baz" 11..22, line 2 is empty at 23,
  // line 3 "qux" 24..27.
  const std::string text = "let x = 1;\nfoo bar baz\n\nqux";
  const std::vector<SemanticToken> tokens = {
      token(0, 0, 3, "keyword"),  token(0, 4, 5, "type"),      token(1, 0, 3, "keyword"),
      token(1, 4, 7, "unstyled"), token(1, 8, 11, "type"),     token(1, 8, 40, "keyword"),
      token(2, 5, 8, "keyword"),  token(3, 0, 3, "type"),      token(9, 0, 2, "keyword"),
  };
  using Span = std::pair<size_t, size_t>;
  struct Case {
    const char* name;
    IndexRange range;
    std::vector<std::pair<Span, HighlightStyle>> expected;
  };
  const HighlightStyle kw = TestResolver::keyword();
  const HighlightStyle ty = TestResolver::type();
  // Ranges are half-open on both sides. 14..19 yields nothing: "foo" ends at 14, "baz" starts at
  // 19, and "bar" at 15..18 lies inside but its name resolves to no style.
  const std::vector<Case> cases = {
      {"the whole text; ends past a line or the text clamp, empty tokens are skipped",
       {0, 27},
       {{{0, 3}, kw}, {{4, 5}, ty}, {{11, 14}, kw}, {{19, 22}, ty}, {{19, 22}, kw}, {{24, 27}, ty}}},
      {"a range starting mid-line returns an earlier token of that line whole", {12, 16}, {{{11, 14}, kw}}},
      {"a range between tokens", {14, 19}, {}},
      {"a token ending at the range's start is left out", {3, 4}, {}},
      {"an empty range at the start", {0, 0}, {}},
      {"the last lines", {23, 27}, {{{24, 27}, ty}}},
      {"a range past the text", {27, 40}, {}},
  };
  Rope rope(text);
  TestResolver resolver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<zoda::style::Highlight> got = semantic_token_styles(rope, tokens, c.range, resolver);
    std::vector<std::pair<Span, HighlightStyle>> flat;
    for (const auto& [range, style] : got) flat.push_back({{range.start, range.end}, style});
    EXPECT_EQ(flat, c.expected);
  }
  EXPECT_TRUE(semantic_token_styles(rope, {}, {0, 27}, resolver).empty());
}

TEST(SemanticTokenStyles, CharactersCountAsScalarValues) {
  // "é" is two bytes and "🙂" four, one character each.
  Rope rope("é🙂 x\nab");
  std::vector<SemanticToken> tokens = {token(0, 1, 2, "type"), token(0, 3, 4, "keyword"), token(1, 1, 2, "type")};
  TestResolver resolver;
  std::vector<zoda::style::Highlight> got = semantic_token_styles(rope, tokens, {0, rope.len()}, resolver);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first, (zoda::style::Range{2, 6}));
  EXPECT_EQ(got[1].first, (zoda::style::Range{7, 8}));
  EXPECT_EQ(got[2].first, (zoda::style::Range{10, 11}));
}

// The line-by-line conversion agrees with the rope's own for every position, asked forwards,
// backwards and jumping between lines, on ASCII and multi-byte lines and past either end.
TEST(LineOffsets, AgreesWithPositionToOffset) {
  Rope rope("ab\né🙂x\r\n\nplain text\n中文字");
  std::vector<dedo_rive::input::lsp::Position> positions;
  for (uint32_t line = 0; line < 7; ++line)
    for (uint32_t character = 0; character < 14; ++character) positions.push_back({line, character});
  std::vector<dedo_rive::input::lsp::Position> order = positions;
  order.insert(order.end(), positions.rbegin(), positions.rend());
  for (size_t i = 0; i < positions.size(); i += 5) order.push_back(positions[(i * 37) % positions.size()]);
  // One instance answers the whole sequence, so whatever it keeps from one query is carried into
  // the next, including where the order turns backwards or jumps. A fresh instance per query would
  // not test that.
  dedo_rive::input::lsp::LineOffsets offsets(rope);
  for (const auto& p : order) {
    SCOPED_TRACE(testing::Message() << "line " << p.line << " character " << p.character);
    EXPECT_EQ(offsets.offset(p), rope.position_to_offset({p.line, p.character}));
  }
}

// Lines that cross the rope's chunks are read as whole as lines inside one.
TEST(LineOffsets, LinesAcrossChunks) {
  std::string text;
  for (int line = 0; line < 300; ++line) {
    for (int k = 0; k < line * 7 % 97; ++k) text += k % 3 == 0 ? "é" : "ab";
    text += '\n';
  }
  // This last line, number 300, has 8001 characters: 5000 is the emoji, 5001 the first y, and 9000
  // lies past the end.
  text += std::string(5000, 'x') + "🙂" + std::string(3000, 'y');
  Rope rope(text);
  dedo_rive::input::lsp::LineOffsets offsets(rope);
  for (uint32_t line = 0; line < 302; ++line) {
    for (uint32_t character : {0u, 1u, 50u, 140u, 5000u, 5001u, 7000u, 9000u}) {
      SCOPED_TRACE(testing::Message() << "line " << line << " character " << character);
      EXPECT_EQ(offsets.offset({line, character}), rope.position_to_offset({line, character}));
    }
  }
}

// The return value says whether the stored list changed. The calls build on each other, so their
// order matters: storing an empty list is no change at first, but is one once tokens are held.
TEST(StoreSemanticTokens, AnEqualListChangesNothing) {
  std::vector<SemanticToken> stored;
  EXPECT_FALSE(store_semantic_tokens(stored, {}));
  EXPECT_TRUE(store_semantic_tokens(stored, {token(0, 0, 3, "keyword")}));
  EXPECT_FALSE(store_semantic_tokens(stored, {token(0, 0, 3, "keyword")}));
  EXPECT_TRUE(store_semantic_tokens(stored, {token(0, 0, 3, "type")}));
  EXPECT_TRUE(store_semantic_tokens(stored, {token(0, 0, 3, "type"), token(1, 0, 1, "type")}));
  EXPECT_EQ(stored.size(), 2u);
  EXPECT_TRUE(store_semantic_tokens(stored, {}));
  EXPECT_TRUE(stored.empty());
}

}  // namespace
