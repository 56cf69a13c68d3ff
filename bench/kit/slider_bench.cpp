// Slider: one pointer update of a slider's value (`update_value_by_position`): a position along a
// logarithmic range with a step turned into the value of either thumb, the change event queued
// and the state notified. The updates run in batches of 64 inside one update of the state and one
// application update, whose flush takes their events and notifications; reaching the entity and
// delivering events to subscribers are the entity map's costs, not the slider's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "kit/base/slider/slider_state.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda_test/app.h"

namespace kit_slider_bench {
namespace {

using dedo_rive::SliderScale;
using dedo_rive::SliderState;
using dedo_rive::SliderValue;
using dedo_rive::slider::Axis;
using zoda::App;
using zoda::Context;
using zoda::px;

constexpr int64_t kBatch = 64;

void kit_slider_position(benchmark::State& state) {
  zoda_test::TestApp t;
  std::optional<zoda::Entity<SliderState>> slider;
  t.update([&](App& app) {
    slider = app.new_entity<SliderState>([](Context<SliderState>&) {
      SliderState s;
      (void)s.min(1).max(1000).step(0.5f).scale(SliderScale::Logarithmic).value(SliderValue::range(10, 500));
      s.set_indicator_box({{px(40), px(100)}, {px(300), px(24)}});
      return s;
    });
  });
  float x = 0;
  while (state.KeepRunningBatch(kBatch)) {
    t.update([&](App& app) {
      slider->update(app, [&](SliderState& s, Context<SliderState>& cx) {
        for (int64_t i = 0; i < kBatch; ++i) {
          // Every part of the track and beyond it, both thumbs.
          x += 7.3f;
          if (x > 380) x = 0;
          s.update_value_by_position(Axis::Horizontal, (i & 1) != 0, {px(x), px(110)}, cx);
        }
      });
    });
  }
  benchmark::DoNotOptimize(t.read([&](const App& app) { return slider->read(app).value(); }));
}
BENCHMARK(kit_slider_position);

}  // namespace
}  // namespace kit_slider_bench
