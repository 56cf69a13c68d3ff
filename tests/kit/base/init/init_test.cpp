// The kit's start-up: its actions in the registry, the bindings `init` installs (in order, one
// call per group, again on a second call), what they dispatch in each key context, and the
// global state a second call keeps.
#include "kit/base/init.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/base/actions.h"
#include "kit/base/input/base/actions.h"
#include "kit/base/global_state.h"
#include "kit/base/root.h"
#include "kit/base/theme/theme.h"
#include "kit_window.h"
#include "support/json.h"
#include "zoda/elements/div_element.h"
#include "zoda/keymap/keymap.h"

namespace kit_init_test {
namespace {

using dedo_rive::GlobalState;
using dedo_rive::actions::Confirm;
using Lines = std::vector<std::string>;

// An action as the tests spell it: its name, and the flag of a confirmation.
std::string action_text(const zoda::Action& action) {
  // The downcast gives null for other action types, so they keep the bare name, while a
  // confirmation becomes "ui::Confirm(primary)" or "ui::Confirm(secondary)".
  std::string text(action.name());
  if (const Confirm* confirm = action.downcast<Confirm>()) text += confirm->secondary ? "(secondary)" : "(primary)";
  return text;
}

// One keymap row: "<keystroke> <action> <context>".
std::string binding_row(const zoda::KeyBinding& binding) {
  std::string row;
  // Modifiers are spelled control first, then shift, so a binding with both reads "ctrl-shift-c".
  // Each keystroke ends in a space, which also separates it from the action.
  for (const zoda::Keystroke& keystroke : binding.keystrokes())
    row += std::string(keystroke.modifiers.control ? "ctrl-" : "") + (keystroke.modifiers.shift ? "shift-" : "") +
           keystroke.key + " ";
  row += action_text(binding.action());
  // A binding without a context simply ends after its action.
  if (binding.predicate()) row += " " + binding.predicate()->key();
  return row;
}

// The text fields' bindings (tested with the fields) stand as one row: "<count> Input".
Lines keymap_rows(const App& app) {
  Lines rows;
  // Counts the current run of Input bindings, not all of them, so the summary row stands where the
  // run stood.
  size_t fields = 0;
  for (const zoda::KeyBinding& binding : app.keymap()->borrow()->bindings()) {
    if (binding.predicate() && binding.predicate()->key() == "Input") {
      ++fields;
      continue;
    }
    // The run ends at the first binding of another context. The exchange also resets the count, so
    // a later run gets a row of its own.
    if (fields) rows.push_back(std::to_string(std::exchange(fields, 0)) + " Input");
    rows.push_back(binding_row(binding));
  }
  // Needed when the keymap ends with Input bindings, as no other binding then follows to write out
  // the count.
  if (fields) rows.push_back(std::to_string(fields) + " Input");
  return rows;
}

// Compared as a whole, so order matters as much as content. A binding added to the start-up needs
// a row at the same place here, or a higher count in the Input row if it belongs to the text
// fields.
const Lines kKitBindings = {
    "escape ui::Cancel Dialog",
    "enter ui::Confirm(primary) Dialog",
    "escape ui::Cancel Popover",
    "enter ui::Confirm(primary) Popover",
    "space ui::Confirm(primary) Popover",
    "escape ui::Cancel Sheet",
    "up ui::SelectUp Combobox",
    "down ui::SelectDown Combobox",
    "enter ui::Confirm(primary) Combobox",
    "ctrl-enter ui::Confirm(secondary) Combobox",
    "escape ui::Cancel Combobox",
    "enter ui::Confirm(primary) ColorPicker",
    "escape ui::Cancel ColorPicker",
    "up ui::SelectUp Select",
    "down ui::SelectDown Select",
    "enter ui::Confirm(primary) Select",
    "ctrl-enter ui::Confirm(secondary) Select",
    "escape ui::Cancel Select",
    "up number_input::Increment NumberInput",
    "down number_input::Decrement NumberInput",
    "up number_input::Increment TimeField",
    "down number_input::Decrement TimeField",
    "left ui::SelectLeft TimeField",
    "right ui::SelectRight TimeField",
    "tab ui::SelectNextColumn TimeField",
    "shift-tab ui::SelectPrevColumn TimeField",
    "backspace input::Delete TimeField",
    "delete input::Delete TimeField",
    "52 Input",
    "up ui::SelectUp Tree",
    "down ui::SelectDown Tree",
    "left ui::SelectLeft Tree",
    "right ui::SelectRight Tree",
    "ctrl-c input::Copy TextView",
    "ctrl-a input::SelectAll TextView",
    "tab root::Tab Root",
    "shift-tab root::TabPrev Root",
    "ctrl-shift-c input::Copy Root",
};

// Builds each action by its name, as a key map would. Actions without data must accept any
// payload, while the confirmation, which carries a flag, must be refused.
TEST(KitActions, EveryKitActionIsRegisteredPlainAndBuiltFromAKeyMapPayloadOrRefused) {
  // The registry is loaded directly, without an app or the kit's start-up: actions are known by
  // being registered, whether or not a key is bound to them.
  const zoda::ActionRegistry registry = zoda::ActionRegistry::load_registered();
  // Every name, with a payload a key map might carry: the unit actions ignore it.
  struct Case {
    std::string_view name;
    std::string_view payload;
  };
  const Case cases[] = {
      {"ui::Cancel", R"({"reason": "escape", "extra": [1, 2]})"},
      {"ui::SelectUp", "null"},
      {"ui::SelectDown", "3"},
      {"ui::SelectLeft", R"("text")"},
      {"ui::SelectRight", "[]"},
      {"ui::SelectFirst", "{}"},
      {"ui::SelectLast", "true"},
      {"ui::SelectPageUp", "null"},
      {"ui::SelectPageDown", "null"},
      {"ui::SelectNextColumn", "null"},
      {"ui::SelectPrevColumn", "null"},
      {"root::Tab", R"({"secondary": true})"},
      {"root::TabPrev", "null"},
      {"number_input::Increment", "null"},
      {"number_input::Decrement", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto payload = support::json::parse(c.payload);
    // A payload that does not parse would be a mistake in the table, so it ends the test before
    // the value is dereferenced.
    ASSERT_TRUE(payload);
    zoda::action::BuildResult built = registry.build_action(c.name, *payload);
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ((*built)->name(), c.name);
    // The clone is a separate object, so equality here has to come from the type and its data and
    // not from the address.
    EXPECT_TRUE((*built)->partial_eq(*(*built)->boxed_clone()));
  }
  // Valid JSON that even names the flag, so the refusal comes from the action and not from a
  // malformed payload.
  auto payload = support::json::parse(R"({"secondary": false})");
  ASSERT_TRUE(payload);
  zoda::action::BuildResult confirm = registry.build_action("ui::Confirm", *payload);
  ASSERT_FALSE(confirm);
  EXPECT_EQ(confirm.error(), "ui::Confirm cannot be built from JSON");

  // No schema, alias, deprecation or documentation for any of the sixteen.
  std::vector<std::string_view> names;
  for (const Case& c : cases) names.push_back(c.name);
  names.push_back("ui::Confirm");
  // Fifteen names come from the table and the confirmation is the sixteenth. An action added to
  // the table has to raise this number.
  EXPECT_EQ(names.size(), 16u);
  for (std::string_view name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(registry.json_schema(name));
    EXPECT_FALSE(registry.deprecation_message(name));
    EXPECT_FALSE(registry.documentation(name));
    EXPECT_FALSE(registry.alias_target(name));
  }
  // The other direction: this goes through every registered name, including those outside the kit,
  // and makes sure that none points at a kit action.
  for (std::string_view name : registry.all_action_names())
    if (std::optional<std::string_view> target = registry.alias_target(name))
      EXPECT_EQ(std::ranges::find(names, *target), names.end()) << name << " is an alias of a kit action";

  // Equality compares the type and the confirmation's flag; a clone is equal.
  EXPECT_TRUE(Confirm(true).partial_eq(*Confirm(true).boxed_clone()));
  EXPECT_FALSE(Confirm(true).partial_eq(Confirm(false)));
  // Neither action carries data, so only their types can tell them apart.
  EXPECT_FALSE(dedo_rive::actions::Cancel{}.partial_eq(dedo_rive::actions::SelectUp{}));
}

TEST(KitInit, InstallsTheBindingsInOrderOneCallPerGroupAndASecondCallKeepsTheStateAndAddsThemAgain) {
  zoda_test::TestApp t;
  // Read before the start-up, so that only the versions it adds are counted and not whatever the
  // new app began with.
  uint64_t before = t.read([](const App& app) { return app.keymap()->borrow()->version(); });
  t.update([](App& app) { dedo_rive::init(app); });
  t.read([&](const App& app) {
    EXPECT_EQ(keymap_rows(app), kKitBindings);
    // The version goes up once for each binding call, however many bindings the call adds, so
    // twelve means one call for each group named below.
    EXPECT_EQ(app.keymap()->borrow()->version() - before, 12u)
        << "Dialog, Popover, Sheet, Combobox, ColorPicker, Select, NumberInput, TimeField, Input, Tree, TextView, Root";
    EXPECT_TRUE(app.has_global<GlobalState>());
  });

  t.update([](App& app) {
    // Values that a fresh state does not have, so a second start-up that replaced the global would
    // show.
    GlobalState& state = app.global_mut<GlobalState>();
    state.paint_order = 7;
    state.press_claimed = true;
  });
  // The address is kept past the read on purpose: comparing it later shows that the global is the
  // same object and not an equal copy.
  const GlobalState* first = t.read([](const App& app) { return &app.global<GlobalState>(); });
  t.update([](App& app) { dedo_rive::init(app); });
  t.read([&](const App& app) {
    // The second start-up appends its bindings. The Input row still says 52 in each half, because
    // the Tree rows and those after them separate the two runs.
    Lines twice = kKitBindings;
    twice.insert(twice.end(), kKitBindings.begin(), kKitBindings.end());
    EXPECT_EQ(keymap_rows(app), twice);
    const GlobalState& state = app.global<GlobalState>();
    EXPECT_EQ(&state, first) << "the installed global stays";
    EXPECT_EQ(state.paint_order, 7u);
    EXPECT_TRUE(state.press_claimed);
  });
}

TEST(KitInit, InstallsTheThemeAndAdoptsTheSystemsReducedMotion) {
  zoda_test::TestApp t;
  // Set before the start-up, which is when the kit takes over the system's wish.
  t.platform().set_should_reduce_motion(true);
  t.update([](App& app) { dedo_rive::init(app); });
  t.read([](const App& app) {
    EXPECT_TRUE(app.has_global<dedo_rive::theme::Theme>());
    EXPECT_TRUE(app.reduce_motion()) << "the system asked for less motion";
  });
}

// Logs every kit action that reaches the element.
template <class... A, class E>
E logging_actions(E element, Lines* log) {
  ((element = std::move(element).template on_action<A>(
        [log](const A& action, Window&, App&) { log->push_back(action_text(action)); })),
   ...);
  // The fold above goes through the action types in order, moving the element into on_action and
  // back each time, so what is returned carries one handler for each type.
  return element;
}

// Opens a page with one focused field whose key context can be changed, and logs the kit actions
// that reach it. An action shows up in the log only if its type is listed in the logging_actions
// call, so a new binding for another action needs its type added there.
struct KitKeys : KitWindow {
  Lines log;
  // The view builder reads this at every frame. The starting value is a context to which the kit
  // binds nothing.
  std::string context = "Other";
  // Kept by the fixture and tracked again in each frame, so focus stays on the field when the page
  // is rebuilt under another context.
  zoda::FocusHandle field = make_focus_handle();

  void SetUp() override {
    t.update([](App& app) { dedo_rive::init(app); });
    open([this](Window&, App&) {
      using namespace dedo_rive::actions;
      namespace number_input = dedo_rive::number_input;
      namespace root = dedo_rive::root;
      namespace text = dedo_rive::input::state;
      auto focused = zoda::div().id("field").track_focus(field).key_context(context);
      return zoda::element::into_any(
          logging_actions<Cancel, Confirm, SelectUp, SelectDown, SelectLeft, SelectRight, SelectNextColumn,
                          SelectPrevColumn, number_input::Increment, number_input::Decrement, root::Tab, root::TabPrev,
                          text::Delete, text::Copy, text::SelectAll>(std::move(focused), &log));
    });
    // Keys go to the focused element, so the field must have focus for its context to choose the
    // binding and for its handlers to be called.
    focus(field);
  }
  // Returns the actions caused by this one keystroke, in the order they arrived, or an empty list
  // if there were none.
  Lines press(const std::string& in_context, const char* keystroke) {
    context = in_context;
    // The context is a plain string that the window does not watch. Without a new frame the key
    // would still be matched against the context of the previous press.
    in_update([](Window& window, App&) { window.refresh(); });
    draw();
    send(zoda::KeyDownEvent{*zoda::Keystroke::parse(keystroke), false, false});
    send(zoda::KeyUpEvent{*zoda::Keystroke::parse(keystroke)});
    // Takes the log and leaves it empty, so actions from one case cannot appear in the next.
    return std::exchange(log, {});
  }
};

// The cases share one window and change only the context. An empty list means that the key must do
// nothing there: a Sheet closes on escape but has no binding for enter, and "Other" ignores even
// escape.
TEST_F(KitKeys, EachKeyDispatchesItsActionOnlyInItsContext) {
  struct Case {
    const char* context;
    const char* keystroke;
    Lines dispatched;
  };
  const Case cases[] = {
      {"Dialog", "escape", {"ui::Cancel"}},
      {"Dialog", "enter", {"ui::Confirm(primary)"}},
      {"Dialog", "up", {}},
      {"Popover", "escape", {"ui::Cancel"}},
      {"Popover", "enter", {"ui::Confirm(primary)"}},
      {"Popover", "space", {"ui::Confirm(primary)"}},
      {"Popover", "up", {}},
      {"Sheet", "escape", {"ui::Cancel"}},
      {"Sheet", "enter", {}},
      {"Combobox", "up", {"ui::SelectUp"}},
      {"Combobox", "down", {"ui::SelectDown"}},
      {"Combobox", "enter", {"ui::Confirm(primary)"}},
      {"Combobox", "ctrl-enter", {"ui::Confirm(secondary)"}},
      {"Combobox", "escape", {"ui::Cancel"}},
      {"ColorPicker", "enter", {"ui::Confirm(primary)"}},
      {"ColorPicker", "escape", {"ui::Cancel"}},
      {"Select", "up", {"ui::SelectUp"}},
      {"Select", "down", {"ui::SelectDown"}},
      {"Select", "enter", {"ui::Confirm(primary)"}},
      {"Select", "ctrl-enter", {"ui::Confirm(secondary)"}},
      {"Select", "escape", {"ui::Cancel"}},
      {"Select", "left", {}},
      {"NumberInput", "up", {"number_input::Increment"}},
      {"NumberInput", "down", {"number_input::Decrement"}},
      {"NumberInput", "escape", {}},
      {"Tree", "up", {"ui::SelectUp"}},
      {"Tree", "down", {"ui::SelectDown"}},
      {"Tree", "left", {"ui::SelectLeft"}},
      {"Tree", "right", {"ui::SelectRight"}},
      // The text view's copy and select-all: the Ctrl chords, as in the text fields.
      {"TextView", "ctrl-c", {"input::Copy"}},
      {"TextView", "ctrl-a", {"input::SelectAll"}},
      {"TextView", "cmd-c", {}},
      {"Root", "tab", {"root::Tab"}},
      {"Root", "shift-tab", {"root::TabPrev"}},
      // Plain Ctrl+C stays with terminal programs; the root copies on Ctrl+Shift+C.
      {"Root", "ctrl-shift-c", {"input::Copy"}},
      {"Root", "ctrl-c", {}},
      {"TimeField", "up", {"number_input::Increment"}},
      {"TimeField", "down", {"number_input::Decrement"}},
      {"TimeField", "left", {"ui::SelectLeft"}},
      {"TimeField", "right", {"ui::SelectRight"}},
      {"TimeField", "tab", {"ui::SelectNextColumn"}},
      {"TimeField", "shift-tab", {"ui::SelectPrevColumn"}},
      {"TimeField", "backspace", {"input::Delete"}},
      {"TimeField", "delete", {"input::Delete"}},
      {"Other", "escape", {}},
  };
  for (const Case& c : cases) {
    // Names the context and the key, since the same keystroke appears in many cases.
    SCOPED_TRACE(std::string(c.context) + " " + c.keystroke);
    EXPECT_EQ(press(c.context, c.keystroke), c.dispatched);
  }
}

}  // namespace
}  // namespace kit_init_test
