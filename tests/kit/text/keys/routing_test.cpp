// Keys through the key map and a focused field's listeners: every Linux binding reaches its action
// in each mode, and what a mode does not consume travels on to the field's ancestors.
#include "kit/base/input/base/action_routing.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/kit/text/keys/field_window.h"

namespace kit_text_keys_test {
namespace {

using dedo_rive::input::state::key_table;
using dedo_rive::input::state::linux_key_map;

// What travels on from a field holding "ab cd ef" (one line) with a lone caret at 3, editable
// and with Escape not clearing: the keys the mode has no listener for, and the commands that
// pass the action on in that state.
std::set<std::string> travels(std::string_view mode) {
  // Escape is in the set for all three modes because the field has nothing for it to clear. For
  // the editor it is the only entry.
  std::set<std::string> out = {"input::Escape"};
  if (mode == "I") {
    // The single-line field has no use for vertical movement, indenting, line breaks or searching,
    // so these must reach whatever contains it. The strings have to match what describe returns,
    // including the arguments of Enter.
    for (const char* a : {"input::MoveUp", "input::MoveDown", "ui::SelectUp", "ui::SelectDown", "input::MovePageUp",
                          "input::MovePageDown", "input::AddCursorAbove", "input::AddCursorBelow",
                          "input::IndentInline", "input::OutdentInline", "input::Indent", "input::Outdent",
                          "input::ToggleCodeActions", "input::Enter()", "input::Enter(shift)",
                          "input::Enter(secondary)", "input::Search", "input::Replace"})
      out.insert(a);
  } else if (mode == "T") {
    for (const char* a : {"input::ToggleCodeActions", "input::Search", "input::Replace"}) out.insert(a);
  }
  return out;
}

template <class M>
void every_linux_key_reaches_its_action(std::string_view mode) {
  FieldWindow<M> f;
  for (const auto& key : linux_key_map()) {
    SCOPED_TRACE(std::string(mode) + " " + std::string(key.keystroke));
    // Text and caret are set again for each key, because the one before may have edited or moved.
    // Offset 3 is away from both ends, so the arrows and Backspace find something to do and are
    // not passed on.
    f.set_value("ab cd ef");
    f.select(3, 3);
    // Clearing after the setup leaves only the entries of this one press.
    f.clear_trail();
    f.press(key.keystroke);
    // Rows in the key map count from 1 and the table is indexed from 0. A new action is made from
    // the row, so its description includes the arguments and separates Enter from Enter with
    // shift.
    const std::string action = describe(*key_table()[key.row - 1].make());
    EXPECT_EQ(f.trail->passed, std::vector<std::string>{action});
    const bool travelled = travels(mode).contains(action);
    EXPECT_EQ(f.trail->travelled, travelled ? std::vector<std::string>{action} : std::vector<std::string>{});
  }
}

TEST(TextKeyRouting, EveryLinuxKeyReachesItsActionAndOnlyWhatTheModeLeavesTravelsOn) {
  every_linux_key_reaches_its_action<InputMode>("I");
  every_linux_key_reaches_its_action<TextareaMode>("T");
  every_linux_key_reaches_its_action<EditorMode>("E");
}

TEST(TextKeyRouting, ListenerCountsFollowTheModeAndTheEditableState) {
  struct Counts {
    size_t editable, locked;
  };
  // The first count is taken while the field is still editable. The field is left disabled at the
  // end, so each one can be counted only once.
  const auto counts = []<class M>(FieldWindow<M>& f) {
    Counts c{f.listeners, 0};
    f.with([](auto& s, Window&, auto&) { s.read_only = true; });
    c.locked = f.listeners;
    f.with([](auto& s, Window&, auto&) {
      s.read_only = false;
      s.disabled = true;
    });
    // Disabled and read-only must install the same number of listeners.
    EXPECT_EQ(f.listeners, c.locked);
    return c;
  };
  FieldWindow<InputMode> input;
  FieldWindow<TextareaMode> area;
  FieldWindow<EditorMode> editor;
  const Counts i = counts(input), t = counts(area), e = counts(editor);
  EXPECT_EQ(i.editable, 34u);
  // Locking takes away 12 listeners here, and 16 in each of the two multi-line modes.
  EXPECT_EQ(i.locked, 22u);
  EXPECT_EQ(t.editable, 46u);
  EXPECT_EQ(t.locked, 30u);
  EXPECT_EQ(e.editable, 49u);  // and the editor's three language-service keys
  // The editor has three more than the text area in both states, 49 against 46 and 33 against 30,
  // so its language-service keys stay when it is locked.
  EXPECT_EQ(e.locked, 33u);
}

TEST(TextKeyRouting, ALockedFieldLeavesItsEditingKeysToItsAncestorsUntilItsNextRender) {
  FieldWindow<TextareaMode> f;
  f.set_value("ab\ncd");
  f.select(1, 1);
  f.with([](auto& s, Window&, auto&) { s.read_only = true; });
  const std::vector<std::string_view> editing = {"backspace", "delete", "enter", "escape", "ctrl-v", "ctrl-x",
                                                 "ctrl-z", "ctrl-shift-z", "tab", "shift-tab", "ctrl-]", "ctrl-["};
  for (std::string_view key : editing) {
    SCOPED_TRACE(key);
    f.clear_trail();
    f.press(key);
    // Exactly one action per key reaches the ancestors, and the text check after the loop shows
    // that the field didn't act on it as well.
    EXPECT_EQ(f.trail->travelled.size(), 1u);
  }
  EXPECT_EQ(f.text(), "ab\ncd");
  // Movement, selection and copying still work.
  f.clear_trail();
  f.press("right");
  f.press("shift-right");
  f.press("ctrl-c");
  EXPECT_TRUE(f.trail->travelled.empty());
  // Right goes from 1 to 2 and the extension selects byte 2, the line break, which is what the
  // clipboard then holds.
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{2, 3}}));
  EXPECT_EQ(f.t.platform().clipboard()->text(), "\n");

  // Editable again: the listeners are back from the next render on.
  f.with([](auto& s, Window&, auto&) { s.read_only = false; });
  f.clear_trail();
  // The selection made while the field was locked is still there, so this deletes the line break
  // and joins the lines.
  f.press("backspace");
  EXPECT_TRUE(f.trail->travelled.empty());
  EXPECT_EQ(f.text(), "abcd");
}

TEST(TextKeyRouting, TheEdgesOfTheTextPassTheArrowsAndBackspaceOn) {
  struct Case {
    std::string_view key;
    size_t start, end;
    bool travels;
  };
  const Case cases[] = {
      {"left", 0, 0, true},       {"left", 0, 2, false},  {"right", 5, 5, true}, {"right", 2, 2, false},
      {"backspace", 0, 0, true},  {"backspace", 0, 2, false},
  };
  FieldWindow<InputMode> f;
  // Passing on depends on there being nothing to do, not on the offset alone. At 0 an empty
  // selection lets Left and Backspace travel, while 0 to 2 gives them something to collapse or
  // delete. For Right the edge is 5, the length of "hello".
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.start) + ".." + std::to_string(c.end));
    f.set_value("hello");
    f.select(c.start, c.end);
    f.clear_trail();
    f.press(c.key);
    EXPECT_EQ(f.trail->travelled.size(), c.travels ? 1u : 0u);
  }
  // Two carets at 0: handled, one caret remains.
  f.set_value("hello");
  f.set_selections({caret(1, 0), caret(2, 0)});
  f.clear_trail();
  // Neither caret can move, but merging them is a change, so the key counts as handled.
  f.press("left");
  EXPECT_TRUE(f.trail->travelled.empty());
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{0, 0}}));
}

TEST(TextKeyRouting, MoveToStartAndEndOfLineReachNoField) {
  FieldWindow<EditorMode> f;
  f.set_value("ab\ncd");
  f.select(4, 4);
  f.dispatch(s::MoveToStartOfLine{});
  f.dispatch(s::MoveToEndOfLine{});
  // Both actions travel even from a multi-line editor, in the order they were sent. The caret's
  // line runs from 3 to 5, so a move to either end would have shown at offset 4.
  EXPECT_EQ(f.trail->travelled, (std::vector<std::string>{"input::MoveToStartOfLine", "input::MoveToEndOfLine"}));
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{4, 4}}));
}

TEST(TextKeyRouting, AReleasedFieldIgnoresTheActionsOfItsLastFrame) {
  FieldWindow<TextareaMode> f;
  f.set_value("abc");
  // Collects the listeners outside the window, so they outlive the field the way the handlers of
  // an already drawn frame do.
  zoda::Interactivity last_frame;
  f.t.read([&](const App& app) {
    return dedo_rive::input::install_action_listeners(last_frame, *f.field, f.field->read(app));
  });
  // The test and the scene each hold the field, so both must let go before it can be released.
  f.field.reset();
  f.t.update([&](App& app) {
    f.handle->update(app, [](auto& scene, Window&, auto&) { scene.field.reset(); });
  });
  // Lets pending work finish, so the release has taken effect before a listener is called.
  f.t.run_until_parked();
  size_t called = 0;
  f.in_window([&](Window& w, App& app) {
    for (auto& [type, listener] : last_frame.action_listeners) {
      if (type != zoda::type_id<s::Backspace>()) continue;
      listener(s::Backspace{}, zoda::DispatchPhase::Bubble, w, app);
      ++called;
    }
  });
  // Without this count the test would also pass if no Backspace listener had been found and
  // nothing had been called.
  EXPECT_EQ(called, 1u);
}

}  // namespace
}  // namespace kit_text_keys_test
