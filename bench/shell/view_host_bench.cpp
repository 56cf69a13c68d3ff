// The view host: a root frame with three toasts, a dialog and the frame-rate display over a
// cached application view against the same root without overlays; a frame-rate sampler tick with
// 120 timings and fresh readings; the three procfs readings; releasing a view that owns 10,000
// records through views nested ten deep.
#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "kit/base/init.h"
#include "kit/fps/monitor.h"
#include "kit/fps/sampler.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/profiler/profiler.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace view_host_bench {
namespace {

using rizi_vivuz::root::ShellRoot;
using zoda::AnyElement;
using zoda::App;
using zoda::Window;

// An application view of a few dozen boxes with text.
struct AppPage {
  // Forty rows of 14 px make 560 px, which fits the 600 px high window that root_frame sets up.
  AnyElement render(Window&, zoda::Context<AppPage>&) {
    zoda::Div page = zoda::div();
    page.style().size.width = zoda::Length(zoda::relative(1.0f));
    page.style().size.height = zoda::Length(zoda::relative(1.0f));
    for (int i = 0; i < 40; ++i) {
      zoda::Div row = zoda::div();
      row.style().size.height = zoda::px(14);
      page.children_list().emplace_back(
          zoda::element::into_any_element(std::move(row).child(zoda::SharedString("row of the application"))));
    }
    return zoda::element::into_any_element(std::move(page));
  }
};

struct Dialog {
  AnyElement render(Window&, zoda::Context<Dialog>&) {
    zoda::Div d = zoda::div();
    d.style().size.width = zoda::px(300);
    d.style().size.height = zoda::px(120);
    return zoda::element::into_any_element(std::move(d).child(zoda::SharedString("Are you sure?")));
  }
};

// Shared body of the root frame benchmarks. The mask picks the overlays by bit: 1 for the toasts,
// 2 for the dialog, 4 for the frame-rate display, so the default 7 shows all three. It has no
// effect when overlays is false.
void root_frame(benchmark::State& state, bool overlays, int mask = 7) {
  zoda_test::TestApp t;
  t.update([](App& app) { dedo_rive::init(app); });
  // Filled inside the window's builder and kept here because each frame needs the root's entity
  // id.
  std::optional<zoda::Entity<ShellRoot>> root;
  auto handle = t.open_window<ShellRoot>([&](Window& window, App& app) {
    auto page = app.new_entity<AppPage>([](zoda::Context<AppPage>&) { return AppPage{}; });
    root = app.new_entity<ShellRoot>([&](ShellRoot::Context& cx) { return ShellRoot(zoda::AnyView(page), window, cx); });
    return *root;
  });
  t.platform_window(handle).simulate_resize({zoda::px(1000), zoda::px(600)}, 1.0f);
  auto frame = [&] {
    // Only the root is notified, not the application page, so a frame measures the root's own work
    // over a page that has not changed.
    t.update([&](App& app) { app.notify(root->entity_id()); });
    t.platform_window(handle).simulate_frame_request();
    t.run_until_parked();
  };
  if (overlays) {
    t.update([&](App& app) {
      (void)app.update_window(handle, [&](zoda::AnyView, Window& w, App& a) {
        // Created whatever the mask says, but opened only when bit 2 is set.
        auto dialog = a.new_entity<Dialog>([](zoda::Context<Dialog>&) { return Dialog{}; });
        ShellRoot::update(w, a, [&](ShellRoot& r, Window& win, ShellRoot::Context& cx) {
          if (mask & 1)
            for (int i = 0; i < 3; ++i) r.push_toast(rizi_vivuz::root::ToastRequest{"Saved"}, win, cx);
          if (mask & 2) r.open_dialog_with(zoda::AnyView(dialog), true, true, win, cx);
          if (mask & 4) r.show_fps_monitor({}, cx);
        });
      });
    });
    // The toasts settle: past their 400 ms entry, and the pile's springs come to rest.
    for (int i = 0; i < 40; ++i) {
      // Forty steps of 50 ms move the clock 2,000 ms, well past the entry time. A frame is drawn
      // after each step so the animations advance gradually and not in one jump.
      t.advance_clock(zoda::Duration::milliseconds(50));
      frame();
    }
  }
  // Untimed frames for the bare and the overlaid root alike, so first-time work is done before
  // measuring.
  for (int i = 0; i < 5; ++i) frame();
  // The loop itself does not advance the test clock, so the timed frames come after the settling
  // steps and add no clock steps of their own.
  for (auto _ : state) frame();
}

void BM_RootFrameBare(benchmark::State& state) { root_frame(state, false); }
void BM_RootFrameOverlays(benchmark::State& state) { root_frame(state, true); }
BENCHMARK(BM_RootFrameBare);
BENCHMARK(BM_RootFrameOverlays);
// The next three show one overlay each, so its cost can be read against the bare frame.
void BM_RootFrameToasts(benchmark::State& state) { root_frame(state, true, 1); }
void BM_RootFrameDialog(benchmark::State& state) { root_frame(state, true, 2); }
void BM_RootFrameFps(benchmark::State& state) { root_frame(state, true, 4); }
BENCHMARK(BM_RootFrameToasts);
BENCHMARK(BM_RootFrameDialog);
BENCHMARK(BM_RootFrameFps);

void BM_FpsTick(benchmark::State& state) {
  using zoda::profiler::FrameTiming;
  const zoda::WindowId window{1, 1};
  vave_vav::FrameSampler sampler(window);
  // An empty batch at time 0 comes first, and skip is cleared after it, before any timing is
  // handed over.
  sampler.take({}, zoda::Instant{0});
  sampler.skip = 0;
  std::vector<zoda::profiler::TimingEvent> batch;
  int64_t t = 0;
  for (int i = 0; i < 120; ++i) {
    // Draw times grow by 50 µs per frame: 4 ms at i = 0 and 9.95 ms at i = 119. From i = 87 on
    // (8.35 ms) they exceed the 8.33 ms interval, so the batch mixes frames within and over it.
    batch.push_back(FrameTiming{std::nullopt, 1, window, zoda::Instant{t}, zoda::Instant{t + 4'000'000 + i * 50'000}});
    batch.push_back(zoda::profiler::PresentTiming{std::nullopt, window, zoda::Instant{t + 5'000'000}, zoda::Instant{t + 5'000'000}});
    // One interval at 120 Hz. After 120 steps t is 999,999,960 ns, just under a second, and that
    // is the instant each tick is taken at.
    t += 8'333'333;
  }
  for (auto _ : state) {
    // The batch is built once and handed over again unchanged, so every iteration processes the
    // same 120 frames.
    sampler.take(batch, zoda::Instant{t});
    vave_vav::monitor::Readings r =
        vave_vav::monitor::compute_readings(sampler, zoda::Duration::nanoseconds(8'333'333), std::nullopt);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(vave_vav::monitor::next_ceiling(0.02f, sampler.longest_draw(), zoda::Duration::nanoseconds(8'333'333)));
  }
}
BENCHMARK(BM_FpsTick);

void BM_ResourceSample(benchmark::State& state) {
  // Made once outside the loop, so only the sampling is timed.
  vave_vav::ResourceProbe probe;
  for (auto _ : state) benchmark::DoNotOptimize(probe.sample());
}
BENCHMARK(BM_ResourceSample);

void BM_ReleaseView(benchmark::State& state) {
  namespace entities = rizi_vivuz::entities;
  zoda_test::TestApp t;
  entities::Owner owner{zoda::make_rc<rizi_vivuz::runtime::ApplicationGeneration>(), {}};
  for (auto _ : state) {
    // Building the store is far more work than the release under test, so it stays off the clock.
    state.PauseTiming();
    std::optional<entities::EntityStore> store(std::in_place, 3);
    uint64_t outer = 0;
    t.update([&](App& app) {
      // Local to this update, so these handles are gone before timing starts and the views are
      // then held through the store's records.
      std::vector<zoda::Entity<rizi_vivuz::view::ScriptView>> views;
      for (int depth = 0; depth < 10; ++depth) {
        views.push_back(app.new_entity<rizi_vivuz::view::ScriptView>(
            [](zoda::Context<rizi_vivuz::view::ScriptView>&) { return rizi_vivuz::view::ScriptView(); }));
        // Empty at depth 0, which leaves the first view without a parent. At each further depth it
        // makes the previous view the current one while the new record is pushed, and it is popped
        // before the next depth.
        std::optional<rizi_vivuz::scope::CallScopeGuard> frame;
        if (depth > 0)
          frame.emplace(rizi_vivuz::scope::push(nullptr, nullptr, rizi_vivuz::scope::Phase::Event, views[depth - 1], {},
                                                {}, {}));
        uint64_t h = *store->push(entities::Record{entities::ViewRecord{views.back(), {}}, owner});
        // Only the outermost handle is kept; releasing it has to reach the other nine views
        // through the nesting.
        if (depth == 0) outer = h;
      }
      // The 10 view records count towards the total, so 9,990 scroll records remain, and i % 10
      // spreads them evenly: 999 for each view.
      for (int i = 0; i < 10'000 - 10; ++i) {
        auto frame = rizi_vivuz::scope::push(nullptr, nullptr, rizi_vivuz::scope::Phase::Event, views[i % 10], {}, {}, {});
        (void)store->push(entities::Record{entities::ScrollRecord{dedo_rive::VirtualListScrollHandle()}, owner});
      }
    });
    state.ResumeTiming();
    // The timed part is this call and reading the size of its result. Destroying the release and
    // the store happens after the timer is paused.
    std::optional<entities::EntityRelease> release = store->release_view(outer);
    benchmark::DoNotOptimize(release->handles.size());
    state.PauseTiming();
    release.reset();
    store.reset();
    // An empty update once the handles are dropped, so what the app does in an update as a result
    // is also left out of the timing.
    t.update([](App&) {});
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReleaseView)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace view_host_bench
