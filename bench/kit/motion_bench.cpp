// Motion: sampling the `Ease` curve (its solver), one step of the framework spring, and whole
// keyed-spring calls (the keyed state looked up under its key, then moved or found at rest) as a
// view makes them while it renders.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/motion/easing.h"
#include "kit/base/motion/spring.h"
#include "kit/base/motion/transition_id.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/gestures/spring.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace kit_motion_bench {
namespace {

using dedo_rive::motion::Easing;
using zoda::App;
using zoda::Window;

void kit_easing_ease(benchmark::State& state) {
  const Easing ease = Easing::ease();
  float t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ease.sample(t));
    t += 0.0137f;  // every part of the curve, not one cached answer
    if (t > 1) t -= 1;
  }
}
BENCHMARK(kit_easing_ease);

void kit_spring_step(benchmark::State& state) {
  const zoda::SpringConfig config = zoda::SpringConfig::from_response(0.4f, 1.0f);
  zoda::gestures::SpringState s{0, 0};
  for (auto _ : state) {
    s = config.step(s.position, s.velocity, 100.0f, 0.016f);
    if (s.position > 99.0f) s = {0, 0};
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(kit_spring_step);

// A view that renders one spring per key, each under its own key as a list of animated rows
// would.
struct SpringRows {
  std::vector<dedo_rive::motion::TransitionId> keys;
  dedo_rive::motion::Spring spring{zoda::Duration::milliseconds(400)};
  float target = 0;
  zoda::AnyElement render(Window& window, zoda::Context<SpringRows>& cx) {
    for (const dedo_rive::motion::TransitionId& key : keys)
      benchmark::DoNotOptimize(dedo_rive::motion::spring(key, spring, window, cx.app(), target));
    return zoda::element::into_any(zoda::element::Empty{});
  }
};

// Whole frames of that view, per spring call: the frame around the calls is shared by 1,024 of
// them. Moving springs stay moving because the virtual clock stands still.
void spring_calls(benchmark::State& state, bool moving) {
  constexpr size_t kSprings = 1024;
  zoda_test::TestApp t;
  std::optional<zoda::Entity<SpringRows>> view;
  zoda::WindowHandle<SpringRows> handle = t.open_window<SpringRows>([&](Window&, App& app) {
    zoda::Entity<SpringRows> rows = app.new_entity<SpringRows>([](auto&) {
      SpringRows r;
      for (size_t i = 0; i < kSprings; ++i)
        r.keys.emplace_back(zoda::ElementId("row"), zoda::SharedString(std::to_string(i)));
      return r;
    });
    view = rows;
    return rows;
  });
  auto frame = [&] {
    t.update([&](App& app) { app.notify(view->entity_id()); });
    t.platform_window(handle).simulate_frame_request();
    t.run_until_parked();
  };
  frame();  // every spring at rest on 0
  if (moving) {
    t.update([&](App& app) {
      view->update(app, [](SpringRows& rows, zoda::Context<SpringRows>&) { rows.target = 100; });
    });
  }
  frame();
  for (auto _ : state) frame();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSprings));  // ns per call = 1e9 / items_per_second
}
void kit_spring_moving(benchmark::State& state) { spring_calls(state, true); }
void kit_spring_at_rest(benchmark::State& state) { spring_calls(state, false); }
BENCHMARK(kit_spring_moving);
BENCHMARK(kit_spring_at_rest);

}  // namespace
}  // namespace kit_motion_bench
