// Resizable panels: one drag step of a handle (`resize_panel_at_handle`) in a group of ten
// panels: the measured lengths taken, the request clamped, growth taken from the later panels or
// a refused shrink from the earlier ones, the overflow trim and the state notified. The handle
// and the direction change at every step, so each path runs; the panels' measured lengths stay
// those of the last layout, as between two frames of a drag. Steps run in batches of 64 inside
// one update of the state.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "kit/base/resizable/resizable_state.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda_test/app.h"

namespace kit_resizable_bench {
namespace {

using dedo_rive::resizable::ResizablePanelState;
using dedo_rive::resizable::ResizableState;
using dedo_rive::resizable::SizeRange;
using zoda::App;
using zoda::Context;
using zoda::px;

constexpr int64_t kBatch = 64;
constexpr int kPanels = 10;

void kit_resize_at_handle(benchmark::State& state) {
  zoda_test::TestApp t;
  std::optional<zoda::Entity<ResizableState>> group;
  t.update([&](App& app) {
    group = app.new_entity<ResizableState>([](Context<ResizableState>&) {
      ResizableState s;
      s.bounds = {{px(0), px(0)}, {px(100 * kPanels), px(600)}};
      for (int i = 0; i < kPanels; ++i) {
        s.panels.push_back(ResizablePanelState{100.0f, {40, 400}, {{px(100.0f * i), px(0)}, {px(100), px(600)}}});
        s.sizes.push_back(100);
      }
      return s;
    });
  });
  int64_t step = 0;
  while (state.KeepRunningBatch(kBatch)) {
    t.update([&](App& app) {
      group->update(app, [&](ResizableState& s, Context<ResizableState>& cx) {
        for (int64_t i = 0; i < kBatch; ++i, ++step) {
          // Handles 0 to 8; below the minimum, shrinking, growing, past the later panels' room.
          const size_t handle = static_cast<size_t>(step % (kPanels - 1));
          static constexpr float kRequests[] = {20.0f, 70.0f, 160.0f, 900.0f};
          s.resize_panel_at_handle(handle, kRequests[step % 4], cx);
        }
      });
    });
  }
  benchmark::DoNotOptimize(t.read([&](const App& app) { return group->read(app).sizes[0]; }));
}
BENCHMARK(kit_resize_at_handle);

}  // namespace
}  // namespace kit_resizable_bench
