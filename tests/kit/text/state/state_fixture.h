// A text state of one mode in a headless window, with what the tests read back: the text, the
// selections, the change events and the notifications.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/input/base/state.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"
#include "zoda_test/text_system.h"

namespace kit_text_state_test {

using dedo_rive::input::ByteRange;
using dedo_rive::input::EditKind;
using dedo_rive::input::EditorMode;
using dedo_rive::input::InputBaseState;
using dedo_rive::input::InputEvent;
using dedo_rive::input::InputMode;
using dedo_rive::input::Selection;
using dedo_rive::input::TextareaMode;
using dedo_rive::input::TextEdit;
using zoda::App;
using zoda::Utf16Range;
using zoda::Window;

// The window needs a root view. The state is created beside it and is not its child, so drawing
// the window does not lay the state out, and a test decides for itself when the state has a
// layout.
struct Root : zoda_test::DrawsNothing<Root> {};

// The part of a selection that the tests compare. The id is left out, so an expected list does not
// depend on how selections are numbered.
struct Sel {
  size_t start = 0;
  size_t end = 0;
  bool reversed = false;
  friend bool operator==(const Sel&, const Sel&) = default;
  // Lets gtest print a failed comparison in readable form: {2, 5, true} comes out as [2,5,rev].
  friend std::ostream& operator<<(std::ostream& os, const Sel& s) {
    return os << "[" << s.start << "," << s.end << (s.reversed ? ",rev" : "") << "]";
  }
};

// An empty selection: start and end are the same byte offset. The caller picks the id and has to
// keep ids distinct within one list.
inline Selection caret(size_t id, size_t offset) {
  Selection s;
  s.id = id;
  s.start = s.end = offset;
  return s;
}

inline Selection range_sel(size_t id, size_t start, size_t end) {
  Selection s;
  s.id = id;
  s.start = start;
  s.end = end;
  return s;
}

template <class M>
struct StateFixture {
  using State = InputBaseState<M>;
  using Cx = typename State::Context;

  // The text system the app would make itself, kept to count its shaping calls.
  std::shared_ptr<zoda_test::text_system::TestTextSystem> fonts =
      std::make_shared<zoda_test::text_system::TestTextSystem>();
  // Declaration order matters from here on: the app is built from fonts and the window from the
  // app. Members are destroyed in reverse, so subs goes first and its callbacks are gone before
  // the vector and the counter they write to.
  zoda_test::TestApp t{fonts};
  zoda::WindowHandle<Root> window = t.open_window<Root>(
      [](Window&, App& app) { return app.new_entity<Root>([](zoda::Context<Root>&) { return Root{}; }); });
  // Optional because the state can be built only inside a window update, which the constructor
  // body runs once the members above exist.
  std::optional<zoda::Entity<State>> state;
  std::vector<InputEvent> events;
  size_t notifications = 0;
  std::vector<zoda::Subscription> subs;

  StateFixture() {
    in_window([&](Window& w, App& app) {
      state = app.new_entity<State>([&](Cx& cx) { return State(w, cx); });
      // Both callbacks capture this, so a fixture has to stay at one address for its whole life.
      subs.push_back(app.subscribe<InputEvent>(
          *state, [this](zoda::Entity<State>, const InputEvent& e, App&) { events.push_back(e); }));
      subs.push_back(app.observe(*state, [this](zoda::Entity<State>, App&) { ++notifications; }));
    });
    // Building the state may queue effects of its own. They are run off first and the records
    // cleared after, so each test counts from zero.
    t.run_until_parked();
    events.clear();
    notifications = 0;
  }

  template <class F>
  void in_window(F&& f) {
    // ASSERT_TRUE returns from this function alone. A failure is recorded as fatal, but the caller
    // carries on.
    ASSERT_TRUE(t.in_window(window, f));
  }
  // f(State&, Window&, Context&) as one update of the state.
  template <class F>
  void with(F&& f) {
    // The queue is drained after the update, so events and notifications caused by f are already
    // recorded when this returns.
    in_window([&](Window& w, App& app) { state->update(app, [&](State& s, Cx& cx) { f(s, w, cx); }); });
    t.run_until_parked();
  }
  // The result type of f is passed on exactly: a lambda with a deduced return type yields a copy,
  // one that declares a reference yields a reference.
  template <class F>
  decltype(auto) read(F&& f) {
    return t.read([&](const App& app) -> decltype(auto) { return f(state->read(app)); });
  }

  std::string text() {
    return read([](const State& s) { return s.text.to_string(); });
  }
  std::vector<Sel> sels() {
    return read([](const State& s) {
      std::vector<Sel> out;
      for (const Selection& x : s.selections.all()) out.push_back({x.start, x.end, x.reversed});
      return out;
    });
  }
  // Counts from the last time events was cleared, since the vector keeps growing over the test.
  // The comparison adds 0 or 1.
  size_t change_events() const {
    size_t n = 0;
    for (const InputEvent& e : events) n += e.kind == InputEvent::Kind::Change;
    return n;
  }
  size_t undo_steps() {
    return read([](const State& s) { return s.history.undo_stack().size(); });
  }

  void set_value(std::string_view v) {
    with([&](State& s, Window& w, Cx& cx) { s.set_value(v, w, cx); });
  }
  // With no range given, the text goes to the current selections, one copy at each. The whole
  // string is a single edit.
  void type(std::string_view v) {
    with([&](State& s, Window& w, Cx& cx) { s.replace_text_in_range(std::nullopt, v, w, cx); });
  }
  // One edit per byte, so v has to be ASCII: "é" would arrive as two broken halves.
  void type_each(std::string_view v) {
    for (char c : v) type(std::string_view(&c, 1));
  }
  // Each call replaces the marked text of the call before it; the first replaces the selection.
  // The range in selected counts UTF-16 units, unlike the byte offsets used elsewhere in the
  // fixture.
  void mark(std::string_view v, std::optional<Utf16Range> selected = std::nullopt) {
    with([&](State& s, Window& w, Cx& cx) { s.replace_and_mark_text_in_range(std::nullopt, v, selected, w, cx); });
  }
  void undo() {
    with([](State& s, Window& w, Cx& cx) { s.replay_history(true, w, cx); });
  }
  void redo() {
    with([](State& s, Window& w, Cx& cx) { s.replay_history(false, w, cx); });
  }
  // The list is stored as given, so it must be non-empty with offsets on character boundaries.
  // Coalescing is broken first, so that typing after the move does not join the undo step of
  // typing before it.
  void set_selections(std::vector<Selection> list) {
    with([&](State& s, Window&, Cx&) {
      s.history.break_transaction_coalescing();
      s.selections.replace_all(std::move(list));
    });
  }
  // Backspace and Delete as the editing commands make them: the kind, the range at each caret,
  // then an empty replacement.
  void backspace() {
    with([](State& s, Window& w, Cx& cx) {
      for (Selection& x : s.selections.all_mut()) {
        // One byte back may fall inside a character, and the left bias then takes its start: in
        // "a€" a caret at 4 gives 3, clipped to 1, so the whole € goes. A caret at 0 and a
        // selection that is not empty stay as they are.
        if (x.is_cursor() && x.start > 0) x.start = s.text.clip_offset(x.start - 1, dedo_rive::input::Bias::Left);
      }
      // Set before the replacement, because an empty text alone does not tell Backspace from
      // Delete.
      s.history.next_edit_kind = EditKind::BackwardDelete;
      s.replace_text_in_range(std::nullopt, "", w, cx);
    });
  }
  void delete_forward() {
    with([](State& s, Window& w, Cx& cx) {
      for (Selection& x : s.selections.all_mut()) {
        // The mirror image: in "€b" a caret at 0 gives 1, clipped right to 3. A caret at the end
        // of the text has nothing to take.
        if (x.is_cursor() && x.end < s.text.len())
          x.end = s.text.clip_offset(x.end + 1, dedo_rive::input::Bias::Right);
      }
      s.history.next_edit_kind = EditKind::ForwardDelete;
      s.replace_text_in_range(std::nullopt, "", w, cx);
    });
  }
};

}  // namespace kit_text_state_test
