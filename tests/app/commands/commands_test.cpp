#include "src/commands/commands.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/app/commands/catalogue_expected.h"

namespace commands = mirvo_app::commands;
namespace json = support::json;

namespace {

const commands::Command& command_named(std::string_view name) {
  const commands::Command* c = commands::find(name);
  if (!c) ADD_FAILURE() << "no command " << name;
  static const commands::Command none{};
  return c ? *c : none;
}

json::Value parse_json(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : json::Value();
}

}  // namespace

TEST(Catalogue, HoldsSeventyOneCommandsWithTheirArguments) {
  auto all = commands::catalogue();
  ASSERT_EQ(all.size(), catalogue_test::expected_catalogue.size());
  ASSERT_EQ(all.size(), 72u);
  for (size_t i = 0; i < all.size(); ++i) {
    const catalogue_test::Expected& want = catalogue_test::expected_catalogue[i];
    EXPECT_EQ(all[i].name, want.name) << i;
    std::vector<std::pair<std::string_view, bool>> args;
    for (const auto& a : all[i].args) args.emplace_back(a.name, a.required);
    EXPECT_EQ(args, want.args) << want.name;
    EXPECT_EQ(all[i].about, want.about) << want.name;
  }
}

TEST(Catalogue, LookupIsExact) {
  EXPECT_NE(commands::find("tab.new"), nullptr);
  EXPECT_EQ(commands::find("Tab.new"), nullptr);
  EXPECT_EQ(commands::find("tab.new "), nullptr);
  EXPECT_EQ(commands::find("tab"), nullptr);
  EXPECT_EQ(commands::find(""), nullptr);
}

TEST(Catalogue, ListingKeepsCatalogueOrderAndMemberOrder) {
  json::Value listing = commands::listing();
  ASSERT_TRUE(listing.is_array());
  ASSERT_EQ(listing.size(), 72u);
  const auto& items = *listing.as_array();
  EXPECT_EQ(json::to_string(items[3]),
            R"({"name":"space.move","args":[{"name":"id","required":true},{"name":"index","required":true}],)"
            R"("about":"Move a space to a position (1 = first)."})");
  const json::Value& next = items[18];
  EXPECT_EQ(*next.find("name")->as_string(), "space.next");
  EXPECT_TRUE(next.find("args")->is_array());
  EXPECT_EQ(next.find("args")->size(), 0u);
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(*items[i].find("name")->as_string(), commands::catalogue()[i].name);
}

TEST(Catalogue, ValidatesArguments) {
  struct Case {
    const char* command;
    const char* args;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"space.next", "null", std::nullopt},
      {"space.next", "{}", std::nullopt},
      {"space.next", R"({"x":1})", "space.next: unknown argument(s): x; valid arguments: none"},
      {"tab.new", "[]",
       "tab.new: arguments must be an object; valid arguments: name, space, folder, argv, task, mod, props"},
      {"tab.new", "\"x\"",
       "tab.new: arguments must be an object; valid arguments: name, space, folder, argv, task, mod, props"},
      {"space.move", "true", "space.move: arguments must be an object; valid arguments: id, index"},
      {"pane.focus", R"({"pane":12})", "pane.focus: argument pane must be a string (or null to omit it)"},
      {"pane.focus", R"({"pane":null})", std::nullopt},
      {"pane.focus", R"({"terminal":"t1","pane":"p1"})", std::nullopt},
      // Required arguments are the runner's business, and so are the types of non-target ones.
      {"space.move", "{}", std::nullopt},
      {"space.move", R"({"index":"two"})", std::nullopt},
      // Unknown names in the given order, not sorted; they are reported before bad targets.
      {"space.rename", R"({"zz":1,"id":5,"aa":2,"Name":3})",
       "space.rename: unknown argument(s): zz, aa, Name; valid arguments: id, name"},
      {"space.close", R"({"confirmed":true,"id":["a"]})",
       "space.close: argument id must be a string (or null to omit it)"},
      {"tab.new", R"({"space":{},"name":"x"})", "tab.new: argument space must be a string (or null to omit it)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commands::validate_args(command_named(c.command), parse_json(c.args)), c.error)
        << c.command << " " << c.args;
  }
}

TEST(Catalogue, ExpandsTheShortForm) {
  struct Case {
    const char* command;
    const char* value;
    std::optional<std::string> args;  // compact JSON
  };
  const Case cases[] = {
      {"space.select", "2", R"({"index":2})"},
      {"space.select", "+2", R"({"index":2})"},
      {"space.select", "02", R"({"index":2})"},
      {"space.select", "18446744073709551615", R"({"index":18446744073709551615})"},
      {"space.select", "18446744073709551616", R"({"index":"18446744073709551616"})"},
      {"space.select", "-2", R"({"index":"-2"})"},
      {"space.select", "+", R"({"index":"+"})"},
      {"space.select", "++2", R"({"index":"++2"})"},
      {"space.select", " 2", R"({"index":" 2"})"},
      {"space.select", "", R"({"index":""})"},
      {"tab.move", "3", R"({"index":3})"},
      {"tab.move", "abc", R"({"id":"abc"})"},
      {"layout.switch", "main", R"({"name":"main"})"},
      {"layout.switch", "7", R"({"name":"7"})"},
      {"pane.split", "right", R"({"direction":"right"})"},
      {"app.quit", "anything", std::nullopt},
      {"space.next", "", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = commands::shorthand(command_named(c.command), c.value);
    std::optional<std::string> text;
    if (got) text = json::to_string(*got);
    EXPECT_EQ(text, c.args) << c.command << ":" << c.value;
  }
  auto index = commands::shorthand(command_named("space.select"), "2");
  ASSERT_TRUE(index);
  EXPECT_TRUE(index->find("index")->is_integer());
}
