// A text state of one mode in a headless window, updated as the application would.
#pragma once

#include <optional>

#include "kit/base/input/base/state.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace kit_state_bench {

struct StateBenchRoot : zoda_test::DrawsNothing<StateBenchRoot> {};

template <class M>
struct StateBenchOf {
  using State = dedo_rive::input::InputBaseState<M>;

  zoda_test::TestApp t;
  zoda::WindowHandle<StateBenchRoot> window = t.open_window<StateBenchRoot>([](zoda::Window&, zoda::App& app) {
    return app.new_entity<StateBenchRoot>([](zoda::Context<StateBenchRoot>&) { return StateBenchRoot{}; });
  });
  std::optional<zoda::Entity<State>> state;

  StateBenchOf() {
    with([](State&, zoda::Window&, typename State::Context&) {});
  }
  // f(State&, Window&, Context&) as one update of the state.
  template <class F>
  void with(F&& f) {
    t.update([&](zoda::App& app) {
      (void)app.update_window(window, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
        if (!state) state = inner.new_entity<State>([&](typename State::Context& cx) { return State(w, cx); });
        state->update(inner, [&](State& s, typename State::Context& cx) { f(s, w, cx); });
      });
    });
  }
};

}  // namespace kit_state_bench
