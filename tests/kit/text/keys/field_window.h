// A text field of one mode focused in a headless window with the text fields' default key
// bindings: keys go through the key map and the field's listeners into its commands. An enclosing
// element records every action that passes on its way down (capture) and every action the field
// let travel on (bubble).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/base/actions.h"
#include "kit/base/input/base/action_routing.h"
#include "kit/base/input/base/actions.h"
#include "kit/base/input/base/key_map.h"
#include "kit/base/input/base/state.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/keystroke.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/text_system.h"

namespace kit_text_keys_test {

using dedo_rive::input::ByteRange;
using dedo_rive::input::EditorMode;
using dedo_rive::input::InputBaseState;
using dedo_rive::input::InputEvent;
using dedo_rive::input::InputMode;
using dedo_rive::input::Selection;
using dedo_rive::input::TextareaMode;
using zoda::AnyElement;
using zoda::App;
using zoda::Context;
using zoda::Window;

template <class M>
using InputModeKind = dedo_rive::input::InputModeKind<M>;

// Carries a list of types as an empty value, so that a function taking Types<A...> can deduce the
// whole pack from one argument.
template <class... A>
struct Types {};

namespace s = dedo_rive::input::state;
namespace ui = dedo_rive::actions;
using EveryAction =
    Types<s::Cut, s::Copy, s::Paste, s::Undo, s::Redo, s::Backspace, s::Delete, s::DeleteToBeginningOfLine,
          s::DeleteToEndOfLine, s::DeleteToPreviousWordStart, s::DeleteToNextWordEnd, s::Enter, s::Escape, s::Indent,
          s::Outdent, s::IndentInline, s::OutdentInline, s::MoveUp, s::MoveDown, s::MoveLeft, s::MoveRight,
          s::MovePageUp, s::MovePageDown, s::MoveHome, s::MoveEnd, s::MoveToStart, s::MoveToEnd, s::MoveToPreviousWord,
          s::MoveToNextWord, s::MoveToStartOfLine, s::MoveToEndOfLine, s::SelectAll, s::SelectToStart, s::SelectToEnd,
          s::SelectToStartOfLine, s::SelectToEndOfLine, s::SelectToPreviousWordStart, s::SelectToNextWordEnd,
          s::AddCursorAbove, s::AddCursorBelow, s::Search, s::Replace, s::ShowCharacterPalette, s::ActivateToken,
          s::GoToDefinition, s::ShowCompletions, s::ToggleCodeActions, ui::SelectLeft, ui::SelectRight,
          ui::SelectUp, ui::SelectDown>;

// "input::Enter(secondary,shift)" for Enter, the name for the others.
inline std::string describe(const zoda::Action& action) {
  std::string name(action.name());
  // The downcast gives null for other actions, which keep their bare name. An Enter without flags
  // still gets its parentheses, "input::Enter()", so a test can tell it from the flagged ones.
  if (const s::Enter* enter = action.downcast<s::Enter>())
    name += std::string("(") + (enter->secondary ? "secondary" : "") + (enter->secondary && enter->shift ? "," : "") +
            (enter->shift ? "shift" : "") + ")";
  return name;
}

// One object shared by the FieldWindow, its scene and the recording listeners. An action that the
// field handles and stops shows up in passed but not in travelled.
struct Trail {
  std::vector<std::string> passed;     // seen on the way down
  std::vector<std::string> travelled;  // left to the ancestors by the field
};

// The fold over the comma operator adds one listener for each type in the list, in list order. The
// last parameter has no name because it serves only to deduce A. Each listener holds its own
// shared_ptr, so the trail lives as long as any listener does.
template <class... A>
void record_every(zoda::Interactivity& r, std::shared_ptr<Trail> trail, Types<A...>) {
  (r.action_listeners.emplace_back(
       zoda::type_id<A>(),
       [trail](const zoda::Action& action, zoda::DispatchPhase phase, Window&, App&) {
         (phase == zoda::DispatchPhase::Capture ? trail->passed : trail->travelled).push_back(describe(action));
       }),
   ...);
}

template <class M>
struct FieldScene {
  using State = InputBaseState<M>;
  // Empty for the first frames: the field's state takes a Window in its constructor, so the window
  // and this scene have to exist before it does.
  std::optional<zoda::Entity<State>> field;
  std::shared_ptr<Trail> trail;
  // Points to the counter in the FieldWindow and owns nothing. It has to be set before a render
  // with a field, which writes the result of install_action_listeners through it.
  size_t* listeners = nullptr;

  AnyElement render(Window&, Context<FieldScene>& cx) {
    auto outer = zoda::div().id(zoda::ElementId("ancestor")).size_full();
    // The recorders sit on the outer element, so capture reaches them before the field and bubble
    // reaches them only with what the field let through.
    record_every(outer.interactivity(), trail, EveryAction{});
    if (!field) return zoda::element::into_any_element(std::move(outer));
    const State& state = field->read(cx.app());
    // The context, the focus and the field's listeners belong to the same element. The bindings
    // carry the predicate "Input", so without this key context no keystroke would turn into an
    // action here.
    auto root = zoda::div()
                    .id(zoda::ElementId("input-state"))
                    .key_context(InputModeKind<M>::code_editor ? "Input mode=editor" : "Input")
                    .track_focus(state.focus_handle)
                    .size_full();
    *listeners = dedo_rive::input::install_action_listeners(root.interactivity(), *field, state);
    // The move gives root away, so the listeners have to be installed on it before this line.
    std::move(outer).child(std::move(root));
    return zoda::element::into_any_element(std::move(outer));
  }
};

// The scene keeps a pointer to listeners and the event subscription captures this, so the object
// has to stay where it was built: copying or moving it would leave both pointing at the old one.
template <class M>
struct FieldWindow {
  using State = InputBaseState<M>;
  using Cx = typename State::Context;
  using Scene = FieldScene<M>;

  // Has to stay above t, because members are initialized in the order of their declaration and t
  // is built from fonts.
  std::shared_ptr<zoda_test::text_system::TestTextSystem> fonts =
      std::make_shared<zoda_test::text_system::TestTextSystem>();
  zoda_test::TestApp t{fonts};
  std::shared_ptr<Trail> trail = std::make_shared<Trail>();
  size_t listeners = 0;
  std::optional<zoda::WindowHandle<Scene>> handle;
  std::optional<zoda::Entity<State>> field;
  std::vector<InputEvent> events;
  // Declared last and so destroyed first: the subscription ends while the events vector it writes
  // to and the app still exist.
  std::vector<zoda::Subscription> subs;

  FieldWindow() {
    // Installs the default key bindings, without which press would reach no command.
    t.update([](App& app) { dedo_rive::input::state::init(app); });
    handle = t.open_window<Scene>([&](Window&, App& app) {
      return app.new_entity<Scene>([&](Context<Scene>&) { return Scene{std::nullopt, trail, &listeners}; });
    });
    in_window([&](Window& w, App& app) {
      field = app.new_entity<State>([&](Cx& cx) { return State(w, cx); });
      subs.push_back(app.subscribe<InputEvent>(
          *field, [this](zoda::Entity<State>, const InputEvent& e, App&) { events.push_back(e); }));
    });
    // Hands the finished field to the scene and asks for a new render. The draw that follows puts
    // the field's element into the window, and only then is the focus set.
    t.update([&](App& app) {
      handle->update(app, [&](Scene& scene, Window&, Context<Scene>& cx) {
        scene.field = field;
        cx.notify();
      });
    });
    draw();
    in_window([&](Window& w, App& app) { w.focus(field->read(app).focus_handle); });
    t.run_until_parked();
    draw();
    // Set-up may have left actions or events behind; tests start with empty records.
    clear_trail();
  }

  template <class F>
  void in_window(F&& f) {
    // ASSERT_TRUE returns only from this function. When the window cannot be updated the test is
    // marked as failed, but the caller carries on.
    ASSERT_TRUE(t.in_window(*handle, f));
  }
  void draw() {
    in_window([](Window& window, App& app) {
      window.refresh();
      window.draw(app).clear(app);
    });
  }
  // f(State&, Window&, Context&) as one update of the field; the window draws again after.
  template <class F>
  void with(F&& f) {
    // The listeners are installed at render time from the field's state, so the draw after the
    // update lets the next key meet listeners made for the changed state.
    in_window([&](Window& w, App& app) { field->update(app, [&](State& s, Cx& cx) { f(s, w, cx); }); });
    t.run_until_parked();
    draw();
  }
  template <class F>
  decltype(auto) read(F&& f) {
    // decltype(auto) passes on exactly what f returns. A lambda that returns a reference hands out
    // a reference into the app's state, while plain auto lambdas return a copy.
    return t.read([&](const App& app) -> decltype(auto) { return f(field->read(app)); });
  }
  // Empties the events too, so submits() counts from the last call.
  void clear_trail() {
    trail->passed.clear();
    trail->travelled.clear();
    events.clear();
  }

  // Presses and releases the keystroke ("ctrl-shift-z") in the focused field.
  void press(std::string_view keystroke) {
    auto k = zoda::Keystroke::parse(keystroke);
    // Stops before k is dereferenced: a keystroke that does not parse fails the test and presses
    // nothing.
    ASSERT_TRUE(k) << keystroke;
    (void)t.platform_window(*handle).simulate_input(zoda::KeyDownEvent{*k, false, false});
    (void)t.platform_window(*handle).simulate_input(zoda::KeyUpEvent{*k});
    t.run_until_parked();
    draw();
  }
  // Dispatches the action to the focused field as a key binding would.
  template <class A>
  void dispatch(A action) {
    in_window([&](Window& w, App& app) { w.dispatch_action(std::make_unique<A>(std::move(action)), app); });
    t.run_until_parked();
    draw();
  }

  void set_value(std::string_view v) {
    with([&](State& s, Window& w, Cx& cx) { s.set_value(v, w, cx); });
  }
  void set_selections(std::vector<Selection> list) {
    with([&](State& s, Window&, Cx&) { s.selections.replace_all(std::move(list)); });
  }
  // Replaces the whole list with a single selection that keeps the default id. Equal offsets make
  // a caret.
  void select(size_t start, size_t end, bool reversed = false) {
    Selection x;
    x.start = start;
    x.end = end;
    x.reversed = reversed;
    set_selections({x});
  }
  std::string text() {
    return read([](const State& s) { return s.text.to_string(); });
  }
  // Leaves out ids and direction, so a reversed selection compares equal to a forward one over the
  // same bytes.
  std::vector<ByteRange> ranges() {
    return read([](const State& s) {
      std::vector<ByteRange> out;
      for (const Selection& x : s.selections.all()) out.push_back(x.range());
      return out;
    });
  }
  size_t submits() const {
    size_t n = 0;
    for (const InputEvent& e : events) n += e.kind == InputEvent::Kind::Submit;
    return n;
  }
};

inline Selection caret(size_t id, size_t offset) {
  Selection x;
  x.id = id;
  x.start = x.end = offset;
  return x;
}

inline Selection span(size_t id, size_t start, size_t end, bool reversed = false) {
  Selection x;
  x.id = id;
  x.start = start;
  x.end = end;
  x.reversed = reversed;
  return x;
}

}  // namespace kit_text_keys_test
