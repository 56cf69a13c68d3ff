// The text fields' actions and key bindings: the key table as data, row for row; the Linux
// variant installed at start-up; the actions as the registry builds them.
#include "kit/base/input/base/key_map.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/input/base/actions.h"
#include "support/json.h"
#include "tests/kit/text/keys/field_window.h"
#include "zoda/keymap/binding.h"
#include "zoda/keymap/keymap.h"

namespace kit_text_keys_test {
namespace {

using dedo_rive::input::state::key_table;
using dedo_rive::input::state::linux_key_map;

// The key table as written with the command modifier: "keystroke action".
const std::vector<std::string> kTable = {
    "backspace input::Backspace",
    "shift-backspace input::Backspace",
    "ctrl-backspace input::Backspace",
    "delete input::Delete",
    "shift-delete input::Delete",
    "cmd-backspace input::DeleteToBeginningOfLine",
    "cmd-delete input::DeleteToEndOfLine",
    "alt-backspace input::DeleteToPreviousWordStart",
    "alt-delete input::DeleteToNextWordEnd",
    "enter input::Enter()",
    "shift-enter input::Enter(shift)",
    "secondary-enter input::Enter(secondary)",
    "escape input::Escape",
    "up input::MoveUp",
    "down input::MoveDown",
    "left input::MoveLeft",
    "right input::MoveRight",
    "pageup input::MovePageUp",
    "pagedown input::MovePageDown",
    "tab input::IndentInline",
    "shift-tab input::OutdentInline",
    "cmd-] input::Indent",
    "cmd-[ input::Outdent",
    "shift-left ui::SelectLeft",
    "shift-right ui::SelectRight",
    "shift-up ui::SelectUp",
    "shift-down ui::SelectDown",
    "cmd-alt-up input::AddCursorAbove",
    "cmd-alt-down input::AddCursorBelow",
    "home input::MoveHome",
    "end input::MoveEnd",
    "shift-home input::SelectToStartOfLine",
    "shift-end input::SelectToEndOfLine",
    "ctrl-shift-a input::SelectToStartOfLine",
    "ctrl-shift-e input::SelectToEndOfLine",
    "shift-cmd-left input::SelectToStartOfLine",
    "shift-cmd-right input::SelectToEndOfLine",
    "alt-shift-left input::SelectToPreviousWordStart",
    "alt-shift-right input::SelectToNextWordEnd",
    "ctrl-cmd-space input::ShowCharacterPalette",
    "cmd-a input::SelectAll",
    "cmd-c input::Copy",
    "cmd-x input::Cut",
    "cmd-v input::Paste",
    "ctrl-a input::MoveHome",
    "cmd-left input::MoveHome",
    "ctrl-e input::MoveEnd",
    "cmd-right input::MoveEnd",
    "cmd-z input::Undo",
    "cmd-shift-z input::Redo",
    "cmd-up input::MoveToStart",
    "cmd-down input::MoveToEnd",
    "alt-left input::MoveToPreviousWord",
    "alt-right input::MoveToNextWord",
    "cmd-shift-up input::SelectToStart",
    "cmd-shift-down input::SelectToEnd",
    "cmd-. input::ToggleCodeActions",
    "cmd-f input::Search",
    "cmd-shift-f input::Replace",
};

// What Linux binds, in installation order.
const std::vector<std::string> kLinux = {
    "backspace input::Backspace",
    "shift-backspace input::Backspace",
    "delete input::Delete",
    "shift-delete input::Delete",
    "ctrl-shift-backspace input::DeleteToBeginningOfLine",
    "ctrl-shift-delete input::DeleteToEndOfLine",
    "ctrl-backspace input::DeleteToPreviousWordStart",
    "ctrl-delete input::DeleteToNextWordEnd",
    "enter input::Enter()",
    "shift-enter input::Enter(shift)",
    "secondary-enter input::Enter(secondary)",
    "escape input::Escape",
    "up input::MoveUp",
    "down input::MoveDown",
    "left input::MoveLeft",
    "right input::MoveRight",
    "pageup input::MovePageUp",
    "pagedown input::MovePageDown",
    "tab input::IndentInline",
    "shift-tab input::OutdentInline",
    "ctrl-] input::Indent",
    "ctrl-[ input::Outdent",
    "shift-left ui::SelectLeft",
    "shift-right ui::SelectRight",
    "shift-up ui::SelectUp",
    "shift-down ui::SelectDown",
    "ctrl-shift-up input::AddCursorAbove",
    "ctrl-shift-down input::AddCursorBelow",
    "home input::MoveHome",
    "end input::MoveEnd",
    "shift-home input::SelectToStartOfLine",
    "shift-end input::SelectToEndOfLine",
    "ctrl-shift-left input::SelectToPreviousWordStart",
    "ctrl-shift-right input::SelectToNextWordEnd",
    "ctrl-a input::SelectAll",
    "ctrl-c input::Copy",
    "ctrl-insert input::Copy",
    "ctrl-x input::Cut",
    "ctrl-v input::Paste",
    "shift-insert input::Paste",
    "ctrl-z input::Undo",
    "ctrl-shift-z input::Redo",
    "ctrl-y input::Redo",
    "ctrl-home input::MoveToStart",
    "ctrl-end input::MoveToEnd",
    "ctrl-left input::MoveToPreviousWord",
    "ctrl-right input::MoveToNextWord",
    "ctrl-shift-home input::SelectToStart",
    "ctrl-shift-end input::SelectToEnd",
    "ctrl-. input::ToggleCodeActions",
    "ctrl-f input::Search",
    "ctrl-h input::Replace",
};

// The rows are compared as one list, so a missing, extra or moved row fails. The order matters
// beyond this test, because the Linux variant refers to rows by their number.
TEST(TextKeyMap, TheKeyTableHoldsItsFiftyNineRowsInOrder) {
  std::vector<std::string> rows;
  for (const auto& row : key_table()) {
    zoda::BoxedAction action = row.make();
    // A row states its action twice, as a name and as a function that builds it. This check keeps
    // the two in agreement.
    EXPECT_EQ(action->name(), row.action) << row.keystroke;
    // The three Enter rows share one name and differ only in their flags, which describe adds:
    // "input::Enter()", "input::Enter(shift)" and "input::Enter(secondary)".
    rows.push_back(std::string(row.keystroke) + " " + describe(*action));
  }
  EXPECT_EQ(rows, kTable);
}

TEST(TextKeyMap, LinuxBindsItsVariantOnceEachInTheContextInput) {
  std::vector<std::string> rows;
  std::set<std::string_view> chords;
  for (const auto& key : linux_key_map()) {
    // Row numbers start at 1. A row of 0 would wrap around in key.row - 1 and index far outside
    // the table, so the test stops here instead of going on.
    ASSERT_GE(key.row, 1);
    ASSERT_LE(key.row, key_table().size());
    // The keystroke comes from the Linux variant and the action from the table. Row 8, for
    // example, is alt-backspace in the table; Linux reaches the same DeleteToPreviousWordStart
    // with ctrl-backspace.
    rows.push_back(std::string(key.keystroke) + " " + describe(*key_table()[key.row - 1].make()));
    // insert reports false in second when the chord is already in the set. This rules out two
    // actions competing for one keystroke.
    EXPECT_TRUE(chords.insert(key.keystroke).second) << key.keystroke << " is bound twice";
  }
  EXPECT_EQ(rows, kLinux);

  // Rows 3, 34 to 37, 40 and 45 to 48 are the ones left out.
  std::set<size_t> unbound;
  // Starts with all row numbers from 1 to 59 and strikes out those in use. Several chords may
  // share a row, as ctrl-c and ctrl-insert share row 42; erasing a number twice does no harm. So
  // 52 bindings cover 49 rows and leave ten.
  for (size_t row = 1; row <= key_table().size(); ++row) unbound.insert(row);
  for (const auto& key : linux_key_map()) unbound.erase(key.row);
  EXPECT_EQ(unbound, (std::set<size_t>{3, 34, 35, 36, 37, 40, 45, 46, 47, 48}));

  // Installed in one call, in that order, each with the predicate "Input".
  zoda_test::TestApp t;
  const uint64_t before = t.read([](const App& app) { return app.keymap()->borrow()->version(); });
  t.update([](App& app) { dedo_rive::input::state::init(app); });
  t.read([&](const App& app) {
    auto keymap = app.keymap()->borrow();
    // The version rises by one for the whole installation, not by one for each binding.
    EXPECT_EQ(keymap->version() - before, 1u);
    const auto& bindings = keymap->bindings();
    // The loop below uses the same index for bindings and kLinux, so unequal sizes have to end the
    // check here.
    ASSERT_EQ(bindings.size(), kLinux.size());
    for (size_t i = 0; i < bindings.size(); ++i) {
      const zoda::KeyBinding& b = bindings[i];
      ASSERT_EQ(b.keystrokes().size(), 1u);
      // Each entry splits at its first space: "ctrl-z input::Undo" gives the keystroke "ctrl-z"
      // and the action "input::Undo".
      EXPECT_EQ(describe(b.action()), kLinux[i].substr(kLinux[i].find(' ') + 1));
      // Both sides are compared as parsed keystrokes, so the spelling of the chord plays no part.
      EXPECT_EQ(b.keystrokes()[0], *zoda::Keystroke::parse(kLinux[i].substr(0, kLinux[i].find(' '))));
      ASSERT_TRUE(b.predicate());
      // The same name that FieldScene gives its root element as key context, in the code editor
      // mode as well.
      EXPECT_EQ(b.predicate()->key(), "Input");
    }
  });
}

TEST(TextActions, EveryActionIsRegisteredAndTheUnitOnesAreBuiltFromAnyValue) {
  const zoda::ActionRegistry registry = zoda::ActionRegistry::load_registered();
  std::vector<std::string_view> names;
  // A lambda's template arguments are awkward to name in a call, so the pack is deduced from the
  // EveryAction{} argument. The fold then collects the names in list order.
  [&]<class... A>(Types<A...>) { (names.push_back(A::action_name), ...); }(EveryAction{});
  size_t input_actions = 0;
  for (std::string_view name : names) {
    // EveryAction lists 51 actions. Four of them are the ui:: selection moves, which are left out
    // here, and 47 remain for the count below.
    if (!name.starts_with("input::")) continue;
    ++input_actions;
    SCOPED_TRACE(name);
    EXPECT_FALSE(registry.json_schema(name));
    EXPECT_FALSE(registry.deprecation_message(name));
    EXPECT_FALSE(registry.documentation(name));
    // Enter is checked for its missing schema, deprecation message and documentation like the
    // others, but it cannot be built from JSON and has its own loop below.
    if (name == "input::Enter") continue;
    // Null, a number, an object and a string: actions without fields ignore the payload, so even a
    // value that makes no sense for them builds the action.
    for (std::string_view payload : {"null", "3", R"({"secondary": true})", R"("text")"}) {
      auto value = support::json::parse(payload);
      ASSERT_TRUE(value);
      zoda::action::BuildResult built = registry.build_action(name, *value);
      ASSERT_TRUE(built) << built.error();
      EXPECT_EQ((*built)->name(), name);
      // A clone has to compare equal to the action it came from, although it is a separate object.
      EXPECT_TRUE((*built)->partial_eq(*(*built)->boxed_clone()));
    }
  }
  EXPECT_EQ(input_actions, 47u);
  // Even an object that names both flags correctly is refused, with the same message as null.
  for (std::string_view payload : {"null", R"({"secondary": true, "shift": false})"}) {
    auto value = support::json::parse(payload);
    ASSERT_TRUE(value);
    zoda::action::BuildResult enter = registry.build_action("input::Enter", *value);
    ASSERT_FALSE(enter);
    EXPECT_EQ(enter.error(), "input::Enter cannot be built from JSON");
  }
}

TEST(TextActions, EnterIsEqualOnlyWithBothFlagsAlike) {
  using s::Enter;
  struct Case {
    Enter a, b;
    bool equal;
  };
  // The pairs include ones that differ in a single flag: {true, true} against {true, false}
  // differs only in the second, so a comparison that looked at the first flag alone would fail.
  const Case cases[] = {
      {{false, false}, {false, false}, true}, {{true, false}, {true, false}, true},
      {{true, false}, {false, true}, false},  {{true, true}, {true, false}, false},
      {{false, true}, {false, false}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.partial_eq(c.b), c.equal) << describe(c.a) << " " << describe(c.b);
    EXPECT_TRUE(c.a.partial_eq(*c.a.boxed_clone()));
  }
  // Actions of different types are unequal whichever side asks, even when both are default-built.
  EXPECT_FALSE(Enter{}.partial_eq(s::Escape{}));
  EXPECT_FALSE(s::Escape{}.partial_eq(Enter{}));
  // Without fields to compare, two separately made actions of one type are equal.
  EXPECT_TRUE(s::Cut{}.partial_eq(s::Cut{}));
}

}  // namespace
}  // namespace kit_text_keys_test
