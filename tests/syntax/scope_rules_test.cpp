// Grammar scopes to highlight names (the first rule whose prefix matches), and the colours the
// code editor gives the names: built in by first segment, overridden by whole name or first
// segment.
#include "kit/shell/syntax/scope_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "kit/shell/syntax/syntax_styles.h"
#include "zoda/base/color.h"

namespace {

using rizi_vivuz::syntax::highlight_name;
using rizi_vivuz::syntax::SyntaxStyles;

TEST(ScopeRules, FirstMatchingPrefixNamesTheScope) {
  struct Case {
    std::string_view scope;
    std::optional<std::string_view> name;
  };
  const Case cases[] = {
      {"comment.line.double-slash.js", "comment"},
      {"constant.character.escape.js", "string.escape"},
      {"string.quoted.double.js", "string"},
      {"constant.numeric.decimal.js", "number"},
      {"constant.language.boolean.true.js", "boolean"},
      {"keyword.operator.assignment.js", "operator"},
      {"keyword.control.flow.js", "keyword"},
      {"storage.type.function.js", "keyword"},
      {"entity.name.function.js", "function"},
      {"support.function.builtin.python", "function"},
      {"entity.name.type.class.python", "type"},
      {"entity.name.class.js", "type"},
      {"support.type.python", "type"},
      {"variable.parameter.js", "variable"},
      {"constant.language.null.js", "constant"},
      {"punctuation.definition.string.begin.js", "punctuation"},
      // Plain prefix tests: what merely starts like a rule's prefix counts.
      {"commentary.x", "comment"},
      {"constant.numeric.float", "number"},
      {"stringy", "string"},
      // The order decides: "keyword.operator" before "keyword", escapes before "constant".
      {"keyword.operatorial", "operator"},
      {"constant.character.escaped", "string.escape"},
      {"constant.character.other", "constant"},
      // No rule: no name.
      {"meta.function.js", std::nullopt},
      {"source.js", std::nullopt},
      {"entity.other.inherited-class.python", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(highlight_name(c.scope), c.name) << c.scope;
}

std::optional<zoda::Hsla> colour_of(const SyntaxStyles& styles, std::string_view name) {
  std::optional<zoda::style::HighlightStyle> s = styles.style(name);
  if (!s) return std::nullopt;
  // Only the colour is set.
  zoda::style::HighlightStyle colour_only;
  colour_only.color = s->color;
  EXPECT_EQ(*s, colour_only) << name;
  return s->color;
}

zoda::Hsla hex(uint32_t rgb) { return zoda::color::rgb(rgb).to_hsla(); }

TEST(SyntaxStyles, BuiltInColoursGoByFirstSegment) {
  const SyntaxStyles styles;
  struct Case {
    std::string_view name;
    std::optional<uint32_t> rgb;
  };
  const Case cases[] = {
      {"type", 0xE5C07B},     {"string", 0x98C379},   {"string.escape", 0x98C379}, {"number", 0xD19A66},
      {"comment", 0x7F848E},  {"keyword", 0xC678DD}, {"boolean", 0xE5C07B},       {"constant", 0xE5C07B},
      {"function", 0x61AFEF}, {"operator", 0x56B6C2}, {"variable", std::nullopt},  {"punctuation", std::nullopt},
      {"klingon", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<zoda::Hsla> expected;
    if (c.rgb) expected = hex(*c.rgb);
    EXPECT_EQ(colour_of(styles, c.name), expected) << c.name;
  }
}

TEST(SyntaxStyles, OverridesByWholeNameThenFirstSegment) {
  const zoda::Hsla red = hex(0xff0000), blue = hex(0x0000ff);
  // An override of "string.escape" leaves "string" on its built-in colour.
  const SyntaxStyles escape({{"string.escape", red}});
  EXPECT_EQ(colour_of(escape, "string.escape"), red);
  EXPECT_EQ(colour_of(escape, "string"), hex(0x98C379));
  // One of "string" covers "string.escape" too.
  const SyntaxStyles string({{"string", blue}});
  EXPECT_EQ(colour_of(string, "string"), blue);
  EXPECT_EQ(colour_of(string, "string.escape"), blue);
  // Names without a built-in colour take one only from an override; unknown names are kept but
  // never asked for; the last of a repeated name counts.
  const SyntaxStyles more({{"variable", red}, {"klingon", blue}, {"keyword", red}, {"keyword", blue}});
  EXPECT_EQ(colour_of(more, "variable"), red);
  EXPECT_EQ(colour_of(more, "punctuation"), std::nullopt);
  EXPECT_EQ(colour_of(more, "keyword"), blue);
  EXPECT_EQ(colour_of(more, "function"), hex(0x61AFEF));
}

}  // namespace
