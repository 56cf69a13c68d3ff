// Language configuration: the defaults, the indentation rules, the closing pairs, the registry's
// lookups by normalised name, the editor's syntax-context cache and the remembered closers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/input/base/mode.h"
#include "kit/base/input/base/rope.h"
#include "kit/base/input/editor/language_config.h"
#include "kit/base/input/editor/languages.h"
#include "zoda_test/app.h"

namespace {

using namespace dedo_rive::input;

std::vector<std::string> closing_pairs_of(const LanguageConfig& c) {
  std::vector<std::string> out;
  for (const ClosingPair p : c.closing_pairs()) {
    std::string entry = std::string(p.open) + std::string(p.close);
    for (SyntaxContext n : p.not_in) entry += ":" + std::to_string(n);
    out.push_back(entry);
  }
  return out;
}

LanguageConfig with_rules(std::string_view indent, std::string_view outdent) {
  LanguageConfig c = LanguageConfig::defaults();
  std::expected<IndentationRules, std::string> rules = IndentationRules::compile(indent, outdent);
  EXPECT_TRUE(rules) << rules.error();
  c.indentation_rules = std::move(*rules);
  return c;
}

TEST(LanguageConfig, DefaultsHoldTheFivePairsInOrder) {
  const LanguageConfig c = LanguageConfig::defaults();
  EXPECT_EQ(closing_pairs_of(c),
            (std::vector<std::string>{"():1:2", "[]:1:2", "{}:1:2", "\"\":1:2", "'':1:2"}));
  EXPECT_EQ(c.auto_close_before.view(), ";:.,=}])>");
  ASSERT_EQ(c.bracket_pairs.size(), 3u);
  EXPECT_FALSE(c.indentation_rules.has_value());
}

TEST(LanguageConfig, ClosingPairsFromTheListOrTheBrackets) {
  LanguageConfig absent = LanguageConfig::defaults();
  absent.auto_closing_pairs.reset();
  absent.bracket_pairs.push_back({"", ">"});  // an empty opener is never produced
  EXPECT_EQ(closing_pairs_of(absent), (std::vector<std::string>{"()", "[]", "{}"}));

  LanguageConfig empty = LanguageConfig::defaults();
  empty.auto_closing_pairs.emplace();
  EXPECT_TRUE(closing_pairs_of(empty).empty());

  LanguageConfig holes = LanguageConfig::defaults();
  holes.auto_closing_pairs = std::vector<AutoClosingPair>{{"<", "", {}}, {"", "x", {}}, {"<<", ">>", {2}}};
  EXPECT_EQ(closing_pairs_of(holes), (std::vector<std::string>{"<<>>:2"}));
}

TEST(LanguageConfig, IndentRules) {
  struct Case {
    const char* name;
    LanguageConfig config;
    std::string_view line;
    bool opens;
    bool closes;
  };
  LanguageConfig empty_opener = LanguageConfig::defaults();
  empty_opener.bracket_pairs = {{"", ")"}};
  const Case cases[] = {
      {"brace then blanks", LanguageConfig::defaults(), "if (x) {   ", true, false},
      {"brace then a tab and NBSP", LanguageConfig::defaults(), "x = [\t\xC2\xA0", true, false},
      {"brace in the middle", LanguageConfig::defaults(), "a { b", false, false},
      {"closing brace", LanguageConfig::defaults(), "}", false, false},
      {"empty opener", empty_opener, "foo", false, false},
      {"indent pattern", with_rules("^\\s*def\\b", "^\\s*return\\b"), "  def f:", true, false},
      {"pattern unanchored, untrimmed", with_rules("x $", ""), "ax ", true, false},
      {"pattern wins over brackets", with_rules("^nothing$", "^\\s*end"), "if {", false, false},
      {"outdent pattern", with_rules("^nothing$", "^\\s*end"), "  end", false, true},
      {"no indent pattern: bracket rule", with_rules("", "^\\s*\\}"), "f() {", true, false},
      {"no outdent pattern", with_rules("^\\s*if", ""), "}", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.config.opens_indent(c.line), c.opens);
    EXPECT_EQ(c.config.closes_indent(c.line), c.closes);
  }
}

TEST(LanguageConfig, IndentPatternThatDoesNotCompileIsRefused) {
  std::expected<IndentationRules, std::string> bad = IndentationRules::compile("(", "");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("indent pattern: ")) << bad.error();
  bad = IndentationRules::compile("ok", "[a-");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("outdent pattern: ")) << bad.error();
}

// A provider that counts how often it is asked for a syntax source.
class CountingProvider final : public LanguageProvider {
 public:
  struct Source final : SyntaxContextProvider {
    SyntaxContext context_at(const Rope&, size_t offset) const override { return offset >= 3 ? 1 : 0; }
  };
  std::shared_ptr<const LanguageConfig> config(std::string_view) const override { return config_; }
  std::shared_ptr<const SyntaxContextProvider> syntax_context_provider(std::string_view name) const override {
    ++asked;
    names.emplace_back(name);
    return std::make_shared<Source>();
  }
  mutable int asked = 0;
  mutable std::vector<std::string> names;

 private:
  std::shared_ptr<const LanguageConfig> config_ = std::make_shared<LanguageConfig>(LanguageConfig::defaults());
};

TEST(Languages, RegisteredNamesCompareCaseFoldedAndTheLaterWins) {
  zoda_test::TestApp t;
  t.update([](zoda::App& app) {
    LanguageSettingsHandle settings = Languages::global(app);
    EXPECT_EQ(Languages::global(app), settings);  // one per application
    auto first = std::make_shared<LanguageConfig>(LanguageConfig::defaults());
    auto second = std::make_shared<LanguageConfig>(LanguageConfig::defaults());
    auto greek = std::make_shared<LanguageConfig>(LanguageConfig::defaults());
    {
      LanguageSettingsCell::RefMut s = settings->borrow_mut();
      s->registered.push_back({"Rust", first});
      s->registered.push_back({"RUST", second});
      s->registered.push_back({"ÉCOLE", greek});
    }
    EditorLanguage editor(settings);
    EXPECT_NE(editor.config(), first);  // the empty name: the provider's
    editor.set_name("rust");
    EXPECT_EQ(editor.config(), second);
    editor.set_name("rUsT");
    EXPECT_EQ(editor.config(), second);
    editor.set_name("école");
    EXPECT_EQ(editor.config(), greek);
    editor.set_name("go");
    EXPECT_EQ(editor.config()->bracket_pairs.size(), 3u);
  });
}

TEST(Languages, SyntaxSourceAskedOncePerNameAndProvider) {
  zoda_test::TestApp t;
  t.update([](zoda::App& app) {
    LanguageSettingsHandle settings = Languages::global(app);
    auto provider = std::make_shared<CountingProvider>();
    settings->borrow_mut()->provider = provider;
    EditorLanguage editor(settings);
    editor.set_name("Zig");
    const Rope text("abcdef");
    EXPECT_EQ(editor.context_at(text, 1), 0);
    EXPECT_EQ(editor.context_at(text, 4), 1);
    EXPECT_EQ(provider->asked, 1);
    EXPECT_EQ(provider->names, std::vector<std::string>{"zig"});
    editor.set_name("Zig");  // same name, same provider: asked again all the same
    (void)editor.context_at(text, 0);
    EXPECT_EQ(provider->asked, 2);

    auto other = std::make_shared<CountingProvider>();
    settings->borrow_mut()->provider = other;  // a replaced provider is noticed by identity
    (void)editor.context_at(text, 0);
    EXPECT_EQ(other->asked, 1);
    EXPECT_EQ(provider->asked, 2);
  });
}

TEST(Languages, WithoutASourceEveryOffsetIsCode) {
  const EditorLanguage editor;
  const Rope text("\"quoted\"");
  for (size_t i = 0; i <= text.len(); ++i) EXPECT_EQ(editor.context_at(text, i), kSyntaxCode);
}

TEST(AutoClosedPairs, ContainsCloser) {
  AutoClosedPairs pairs;
  EXPECT_FALSE(pairs.contains_closer(5, 0, 1));
  pairs.entries.push_back({4, 5, 5, 6});
  struct Case {
    size_t offset, prefix, length;
    bool expected;
  };
  const Case cases[] = {{5, 0, 1, true}, {6, 1, 1, true}, {6, 0, 1, false}, {5, 0, 2, false}, {4, 0, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "," << c.prefix << "," << c.length);
    EXPECT_EQ(pairs.contains_closer(c.offset, c.prefix, c.length), c.expected);
  }
}

}  // namespace
