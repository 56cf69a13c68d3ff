// One text field of a fuzz target's window: `run(f)` calls `f(state, window, cx)` in an update of
// the window, making the field on first use (focused when asked), then checks the target's
// invariants on it.
#pragma once

#include <optional>
#include <utility>

#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda_test/app.h"

namespace fuzz {

template <class State, class Root, class Check>
struct FieldUnderFuzz {
  zoda_test::TestApp& t;
  zoda::WindowHandle<Root> window;
  Check check;
  bool focus = false;
  std::optional<zoda::Entity<State>> state;

  template <class F>
  void run(F&& f) {
    t.update([&](zoda::App& app) {
      (void)app.update_window(window, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
        if (!state) {
          state = inner.new_entity<State>([&](typename State::Context& cx) { return State(w, cx); });
          if (focus) w.focus(state->read(inner).focus_handle);
        }
        state->update(inner, [&](State& s, typename State::Context& cx) {
          f(s, w, cx);
          check(s);
        });
      });
    });
  }
};

template <class State, class Root, class Check>
FieldUnderFuzz<State, Root, Check> field_under_fuzz(zoda_test::TestApp& t, zoda::WindowHandle<Root> window, Check check,
                                                    bool focus = false) {
  return {t, window, std::move(check), focus, std::nullopt};
}

}  // namespace fuzz
