/*
 * Checks the command catalogue as plain data, with no window or running application. Two helpers
 * turn a command name and a JSON text into the values the catalogue functions take, and tables of
 * cases then compare whole results, error messages included. The catalogue is first compared with
 * a separately written expected list, then its lookup, its JSON listing, the validation of
 * arguments and the expansion of a single value into named arguments are each tested. Messages and
 * order are compared exactly, so rewording or reordering a command means changing the expectations
 * too.
 */
#include "src/commands/commands.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/app/commands/catalogue_expected.h"

namespace commands = mirvo_app::commands;
namespace json = support::json;

namespace {

// An unknown name records a failure and yields an empty command, so the remaining cases of a table
// still run. The fallback is static because the function returns a reference, which must outlive
// the call. The fatal ASSERT macros cannot be used here, as they need a function that returns
// void.
const commands::Command& command_named(std::string_view name) {
  const commands::Command* c = commands::find(name);
  if (!c) ADD_FAILURE() << "no command " << name;
  static const commands::Command none{};
  return c ? *c : none;
}

// Text that does not parse fails the test but still gives a default value, so a mistyped case does
// not stop the others.
json::Value parse_json(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : json::Value();
}

}  // namespace

TEST(Catalogue, HoldsSeventyOneCommandsWithTheirArguments) {
  auto all = commands::catalogue();
  // Fatal, because the loop below indexes both lists with the same position.
  ASSERT_EQ(all.size(), catalogue_test::expected_catalogue.size());
  // The literal count catches a command added to or dropped from both lists at once, which the
  // comparison above would let pass. The command-line test of `commands` expects the same number.
  ASSERT_EQ(all.size(), 72u);
  for (size_t i = 0; i < all.size(); ++i) {
    const catalogue_test::Expected& want = catalogue_test::expected_catalogue[i];
    EXPECT_EQ(all[i].name, want.name) << i;
    // Names and required flags are gathered as pairs so that one comparison covers their number,
    // order and values.
    std::vector<std::pair<std::string_view, bool>> args;
    for (const auto& a : all[i].args) args.emplace_back(a.name, a.required);
    EXPECT_EQ(args, want.args) << want.name;
    EXPECT_EQ(all[i].about, want.about) << want.name;
  }
}

TEST(Catalogue, LookupIsExact) {
  // No folding of case, trimming or matching by prefix: "tab" finds nothing although "tab.new"
  // exists.
  EXPECT_NE(commands::find("tab.new"), nullptr);
  EXPECT_EQ(commands::find("Tab.new"), nullptr);
  EXPECT_EQ(commands::find("tab.new "), nullptr);
  EXPECT_EQ(commands::find("tab"), nullptr);
  EXPECT_EQ(commands::find(""), nullptr);
}

TEST(Catalogue, ListingKeepsCatalogueOrderAndMemberOrder) {
  json::Value listing = commands::listing();
  // The array is dereferenced below, so another kind of value has to stop the test here.
  ASSERT_TRUE(listing.is_array());
  ASSERT_EQ(listing.size(), 72u);
  const auto& items = *listing.as_array();
  // Comparing the printed text also fixes the order of the members: name, args, about. Positions
  // count from zero, so this is the fourth command.
  EXPECT_EQ(json::to_string(items[3]),
            R"({"name":"space.move","args":[{"name":"id","required":true},{"name":"index","required":true}],)"
            R"("about":"Move a space to a position (1 = first)."})");
  // A command without arguments still carries an `args` member, an empty array, so a reader of the
  // listing need not handle its absence.
  const json::Value& next = items[18];
  EXPECT_EQ(*next.find("name")->as_string(), "space.next");
  EXPECT_TRUE(next.find("args")->is_array());
  EXPECT_EQ(next.find("args")->size(), 0u);
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(*items[i].find("name")->as_string(), commands::catalogue()[i].name);
}

TEST(Catalogue, ValidatesArguments) {
  // `args` is JSON text, parsed for each case, and `error` is the whole expected message, or
  // nothing where the arguments are accepted.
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
      // Required arguments are the runner's business, and so are indexes, flags and numbers,
      // which commands refuse with their own messages.
      {"space.move", "{}", std::nullopt},
      {"space.move", R"({"index":"two"})", std::nullopt},
      {"terminal.pin", R"({"terminal":"t","pinned":"true"})", std::nullopt},
      {"layout.resize", R"({"id":"x","px":"5"})", std::nullopt},
      {"tab.new", R"({"mod":"m","props":[1,{"a":null}]})", std::nullopt},
      {"terminal.right_click", R"({"to":1})", std::nullopt},
      // Every other argument is text: a wrong type is refused, never taken for an absent one.
      {"space.new", R"({"name":5})", "space.new: argument name must be a string (or null to omit it)"},
      {"tab.new", R"({"mod":true})", "tab.new: argument mod must be a string (or null to omit it)"},
      {"terminal.open", R"({"place":["down"]})", "terminal.open: argument place must be a string (or null to omit it)"},
      {"space.new", R"({"name":null,"folder":null,"argv":null})", std::nullopt},
      // argv is an array of strings, whole.
      {"space.new", R"({"argv":"sh"})", "space.new: argument argv must be an array of strings"},
      {"pane.split", R"({"direction":"down","argv":["sh",1]})", "pane.split: argument argv must be an array of strings"},
      {"terminal.open", R"({"argv":["sh",null]})", "terminal.open: argument argv must be an array of strings"},
      {"terminal.open", R"({"argv":[]})", std::nullopt},
      // A NUL would cut the text short where the system reads it.
      {"space.new", R"({"folder":"/tmp\u0000/etc"})", "space.new: argument folder holds a NUL byte"},
      {"tab.new", R"({"argv":["sh","-c","true\u0000rm"]})", "tab.new: argument argv holds a NUL byte"},
      {"space.rename", R"({"name":"a\u0000b"})", "space.rename: argument name holds a NUL byte"},
      {"pane.focus", R"({"pane":"p\u0000"})", "pane.focus: argument pane holds a NUL byte"},
      {"space.new", R"({"task":"line one\nline two\ttab"})", std::nullopt},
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

// Each text has a bound in bytes: names and ids, folders, long texts and argv.
TEST(Catalogue, RefusesArgumentsPastTheirBounds) {
  // Builds an object with a single member, so that a refusal can only come from the argument under
  // test.
  auto with = [](const char* name, json::Value value) {
    json::Value args = json::Value::object();
    args.set(name, std::move(value));
    return args;
  };
  struct Case {
    const char* command;
    const char* arg;
    size_t bound;
  } cases[] = {
      {"space.new", "name", commands::max_text_bytes},       {"tab.rename", "name", commands::max_text_bytes},
      {"space.new", "folder", commands::max_folder_bytes},   {"space.new", "task", commands::max_long_text_bytes},
      {"app.feedback", "message", commands::max_long_text_bytes}, {"pane.focus", "pane", commands::max_text_bytes},
  };
  // Each bound is tried on both sides: a text of exactly that many bytes passes and one byte more
  // is refused. The message gives the bound, not the length that was sent.
  for (const Case& c : cases) {
    const commands::Command& command = command_named(c.command);
    EXPECT_EQ(commands::validate_args(command, with(c.arg, std::string(c.bound, 'x'))), std::nullopt) << c.arg;
    EXPECT_EQ(commands::validate_args(command, with(c.arg, std::string(c.bound + 1, 'x'))),
              std::string(c.command) + ": argument " + c.arg + " is longer than " + std::to_string(c.bound) + " bytes");
  }
  const commands::Command& open = command_named("terminal.open");
  json::Value argv = json::Value::array();
  // One item too long is refused by the bound for items, even though it is alone in the array.
  argv.push_back(std::string(commands::max_argv_item_bytes + 1, 'x'));
  EXPECT_EQ(commands::validate_args(open, with("argv", argv)),
            "terminal.open: argument argv is longer than " + std::to_string(commands::max_argv_item_bytes) + " bytes");
  json::Value many = json::Value::array();
  // Each of the nine items is at its own bound and would pass alone, so the refusal has to come
  // from the bound on the whole array, and the message names that one.
  for (size_t i = 0; i < 9; ++i) many.push_back(std::string(commands::max_argv_item_bytes, 'x'));
  EXPECT_EQ(commands::validate_args(open, with("argv", many)),
            "terminal.open: argument argv is longer than " + std::to_string(commands::max_argv_bytes) + " bytes");
  many = json::Value::array();
  // Seven full items fit, which shows that the total is not simply the bound for one item. The
  // case of eight is not fixed here.
  for (size_t i = 0; i < 7; ++i) many.push_back(std::string(commands::max_argv_item_bytes, 'x'));
  EXPECT_EQ(commands::validate_args(open, with("argv", many)), std::nullopt);
}

TEST(Catalogue, ExpandsTheShortForm) {
  // `args` holds nothing for a command that has no short form, whatever value it is given.
  struct Case {
    const char* command;
    const char* value;
    std::optional<std::string> args;  // compact JSON
  };
  // A value for an index becomes a number only if all of it is digits after at most one plus sign:
  // "+2" and "02" both give 2. 18446744073709551615 is the largest unsigned 64-bit number; one
  // more no longer fits and stays text, as do "-2" and " 2". With `tab.move` the value also picks
  // the argument: "3" is an index, "abc" an id. `layout.switch` takes a name, so "7" stays text
  // there.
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
    // Left empty when there is no expansion, so both outcomes go through the same comparison.
    std::optional<std::string> text;
    if (got) text = json::to_string(*got);
    EXPECT_EQ(text, c.args) << c.command << ":" << c.value;
  }
  auto index = commands::shorthand(command_named("space.select"), "2");
  ASSERT_TRUE(index);
  // Checks the kind of number that is stored, beside the printed form compared above.
  EXPECT_TRUE(index->find("index")->is_integer());
}
