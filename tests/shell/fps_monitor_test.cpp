// The frame-rate monitor: frame statistics from a fed timing stream, grading, the chart's
// ceiling, the HUD's texts and clicks, the clock that stops when the HUD is no longer drawn, and
// the procfs readers on fixed texts.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kit/fps/gpu.h"
#include "kit/fps/monitor.h"
#include "kit/fps/overlay.h"
#include "kit/fps/proc.h"
#include "kit/fps/refresh.h"
#include "kit/fps/sampler.h"
#include "kit/fps/trace.h"
#include "tests/shell/temp_tree.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"
#include "zoda/profiler/profiler.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/platform.h"

namespace fps_test {

using vave_vav::FpsMonitor;
using vave_vav::FrameSampler;
using vave_vav::monitor::Grade;
using zoda::Duration;
using zoda::Instant;
using zoda::profiler::FrameTiming;
using zoda::profiler::PresentTiming;
using zoda::profiler::TimingEvent;

// The two ids belong to different windows, so events tagged `kOther` show that a sampler ignores
// frames that are not its own.
constexpr zoda::WindowId kWindow{1, 1};
constexpr zoda::WindowId kOther{2, 1};

// Rounds instead of truncating, so a fractional value such as 33.3 gives exactly 33300000 ns even
// if the floating-point product lands just below it.
Duration ms(double v) { return Duration::nanoseconds(int64_t(std::llround(v * 1e6))); }

// A frame of `window` drawn from `start` for `length`, coalescing `invalidations`.
TimingEvent frame(Instant start, Duration length, uint64_t invalidations = 1, zoda::WindowId window = kWindow) {
  return FrameTiming{std::nullopt, invalidations, window, start, start + length};
}

TimingEvent present(Instant at, zoda::WindowId window = kWindow) { return PresentTiming{std::nullopt, window, at, at}; }

// A sampler past its first batch and its 8 skipped frames.
FrameSampler settled_sampler() {
  // The first take counts as the batch that was waiting, so an empty one gets it out of the way.
  // The skip count is then cleared by hand, and the very next frame of `kWindow` is measured.
  FrameSampler s(kWindow);
  s.take({}, Instant{0});
  s.skip = 0;
  return s;
}

// Three frames wait in the first batch and are dropped on top of the usual eight. Of the nine
// later frames eight are skipped, so exactly one is measured.
TEST(FpsSampler, SkipsTheWaitingBatchAndEightMoreAfterAReset) {
  FrameSampler s(kWindow);
  std::vector<TimingEvent> first;
  for (int i = 0; i < 3; ++i) first.push_back(frame(Instant{i * 1'000'000}, ms(2)));
  first.push_back(frame(Instant{0}, ms(2), 1, kOther));  // another window's frame counts for nothing
  s.take(first, Instant{10'000'000});
  EXPECT_EQ(s.draw_count(), 0u);
  EXPECT_EQ(s.skip, 8u);  // 11 - the three waiting frames
  std::vector<TimingEvent> later;
  for (int i = 0; i < 9; ++i) later.push_back(frame(Instant{20'000'000 + i * 1'000'000}, ms(3)));
  s.take(later, Instant{40'000'000});
  EXPECT_EQ(s.draw_count(), 1u);
  // The dropped frames took 2 ms and the counted one 3 ms, so a mean of exactly 3 ms shows that
  // nothing from the first batch slipped in.
  EXPECT_EQ(s.mean_draw(), ms(3));
  EXPECT_EQ(s.percentile_draw(0.95), ms(3));

  s.reset();
  EXPECT_EQ(s.draw_count(), 0u);
  EXPECT_EQ(s.skip, 8u);
  EXPECT_FALSE(s.primed);
  // With no frames left the statistics are zero durations, so callers can ask at any time without
  // checking the count first.
  EXPECT_EQ(s.mean_draw(), Duration{});
  EXPECT_EQ(s.percentile_draw(0.95), Duration{});
}

TEST(FpsSampler, FramesCausedOnlyByTheMonitorsOwnRefreshAreLeftOut) {
  FrameSampler s = settled_sampler();
  // Together these two fields say that the monitor asked for one render at instant 100. A frame
  // started after that with no more than this one invalidation was drawn for the monitor alone.
  s.since = Instant{100};
  s.self_notifications = 1;
  // Drawn before the request: counted. The first frame after it, with only the monitor's own
  // invalidation: not counted, and the request is matched.
  s.take(std::vector{frame(Instant{50}, ms(1)), frame(Instant{200}, ms(5), 1), frame(Instant{300}, ms(7), 1)},
         Instant{400});
  ASSERT_EQ(s.draw_count(), 2u);
  EXPECT_EQ(s.draw(0).duration, ms(1));
  EXPECT_EQ(s.draw(1).duration, ms(7));
  // Matching the request clears it, which is why the frame at 300 is counted even though it also
  // has a single invalidation.
  EXPECT_FALSE(s.since);
  // A frame that coalesced the window's own invalidation too is the window's work.
  s.since = Instant{500};
  s.self_notifications = 1;
  s.take(std::vector{frame(Instant{600}, ms(9), 2)}, Instant{700});
  // Two invalidations against one of the monitor's own leave one from the window, so the 9 ms
  // frame joins the two counted before.
  EXPECT_EQ(s.draw_count(), 3u);
}

// The frames take 0 to 129 ms in order, so a duration doubles as an index: after 130 frames the
// oldest one kept is the 10 ms frame.
TEST(FpsSampler, KeepsTheLast120FramesAndThePresentsOfTheLastSecond) {
  FrameSampler s = settled_sampler();
  std::vector<TimingEvent> events;
  for (int i = 0; i < 130; ++i) events.push_back(frame(Instant{i}, ms(i)));
  for (int i = 0; i < 5; ++i) events.push_back(present(Instant{int64_t(i) * 250'000'000}));
  events.push_back(present(Instant{0}, kOther));
  s.take(events, Instant{1'100'000'000});
  ASSERT_EQ(s.draw_count(), 120u);
  EXPECT_EQ(s.draw(0).duration, ms(10));
  EXPECT_EQ(s.longest_draw(), ms(129));
  // The present at 0 is older than a second: the four at 250, 500, 750 and 1000 ms remain.
  EXPECT_EQ(s.presents().size(), 4u);
  // Four presents span three gaps, from 250 to 1000 ms, which makes 250 ms per gap and so 4
  // presents per second.
  EXPECT_EQ(s.present_interval(), ms(250));
  const vave_vav::monitor::Readings r = vave_vav::monitor::compute_readings(s, ms(1000), std::nullopt);
  EXPECT_NEAR(r.presented_fps, 4.0f, 1e-3);
  EXPECT_NEAR(r.interval_ms, 250.0f, 1e-3);
}

// The samples arrive unsorted to show that the order of arrival does not matter. The result is one
// of the samples with no interpolation, so 0.95 of five gives 5 ms. Fractions outside 0 to 1 act
// like the nearest end.
TEST(FpsSampler, PercentilesPickFromTheSortedRing) {
  FrameSampler s = settled_sampler();
  std::vector<TimingEvent> events;
  for (int v : {5, 1, 4, 2, 3}) events.push_back(frame(Instant{0}, ms(v)));
  s.take(events, Instant{0});
  struct Case {
    double p;
    double want_ms;
  };
  for (Case c : {Case{0, 1}, Case{0.5, 3}, Case{0.95, 5}, Case{1, 5}, Case{-1, 1}, Case{7, 5}})
    EXPECT_EQ(s.percentile_draw(c.p), ms(c.want_ms)) << c.p;
}

// At 120 Hz a period is 8.33 ms and two are 16.67 ms. So 8 ms fits in one period, 9 ms misses it,
// and 17 ms misses two.
TEST(FpsReadings, GradesAgainstA120HzPeriod) {
  const Duration period = *vave_vav::refresh::period_from_hertz(120);
  EXPECT_EQ(period, Duration::nanoseconds(8'333'333));
  EXPECT_EQ(vave_vav::monitor::grade(ms(8), period), Grade::Good);
  EXPECT_EQ(vave_vav::monitor::grade(ms(9), period), Grade::Warning);
  EXPECT_EQ(vave_vav::monitor::grade(ms(17), period), Grade::Bad);
  FrameSampler s = settled_sampler();
  // The frames take 9, 17, 4 and 2 ms, 32 ms together, for a mean of 8 ms. Their invalidations 2,
  // 1, 3 and 2 add up to 8, for a mean of 2.
  s.take(std::vector{frame(Instant{0}, ms(9), 2), frame(Instant{0}, ms(17), 1), frame(Instant{0}, ms(4), 3),
                     frame(Instant{0}, ms(2), 2)},
         Instant{0});
  const auto r = vave_vav::monitor::compute_readings(s, period, period);
  EXPECT_FLOAT_EQ(r.drop_percent, 50.0f);  // the 9 ms and the 17 ms frames
  EXPECT_FLOAT_EQ(r.invalidations, 2.0f);
  EXPECT_NEAR(r.frame_ms, 8.0f, 1e-4);
  // 1 / 8 ms is 125 FPS, above the refresh rate: MAX stops at 120.
  EXPECT_NEAR(r.max_fps, 120.0f, 1e-3);
  // Without a known refresh rate there is nothing to cap the value, so the full 125 FPS shows.
  EXPECT_NEAR(vave_vav::monitor::compute_readings(s, period, std::nullopt).max_fps, 125.0f, 1e-2);
}

// The period is rounded to the nearest nanosecond, up for 60 Hz and down for 120 Hz. Zero,
// negative and NaN rates give no period, and neither does 1 Hz although it is positive.
TEST(FpsReadings, PeriodFromHertz) {
  struct Case {
    double hz;
    std::optional<int64_t> nanos;
  };
  for (Case c : {Case{60, 16'666'667}, Case{120, 8'333'333}, Case{1, std::nullopt}, Case{0, std::nullopt},
                 Case{-5, std::nullopt}, Case{std::nan(""), std::nullopt}}) {
    std::optional<Duration> p = vave_vav::refresh::period_from_hertz(c.hz);
    ASSERT_EQ(p.has_value(), c.nanos.has_value()) << c.hz;
    if (p) {
      EXPECT_EQ(p->nanos, *c.nanos) << c.hz;
    }
  }
}

// The ceiling is in seconds. A longer frame raises it in one step so that the bar fits, while a
// drop covers 4% of the gap per call: from 0.100 towards 0.020 it goes to 0.0968.
TEST(FpsReadings, TheCeilingJumpsUpAtOnceAndSinksByFourPercent) {
  const Duration period = ms(10);
  float ceiling = 0.020f;
  ceiling = vave_vav::monitor::next_ceiling(ceiling, ms(100), period);
  EXPECT_FLOAT_EQ(ceiling, 0.100f);
  ceiling = vave_vav::monitor::next_ceiling(ceiling, ms(5), period);  // target 20 ms
  EXPECT_NEAR(ceiling, 0.100f - 0.080f * 0.04f, 1e-7);
  // Two periods are the floor: a 5 ms frame with a 10 ms period still aims for 20 ms, so a ceiling
  // already there stays put.
  EXPECT_NEAR(vave_vav::monitor::next_ceiling(0.020f, ms(5), period), 0.020f, 1e-9);
}

TEST(FpsReadings, TextsOfCpuAndMemory) {
  using vave_vav::monitor::cpu_text;
  using vave_vav::monitor::memory_text;
  // The units are powers of 1024: 3 << 29 bytes are one and a half times 2^30.
  EXPECT_EQ(memory_text(uint64_t{3} << 29), "1.50 GB");
  EXPECT_EQ(memory_text(uint64_t{512} << 20), "512 MB");
  // 4.25 is exact in binary and lies halfway, so the formatting rounds it to the even digit, 4.2.
  // From 10 on the decimal is dropped.
  EXPECT_EQ(cpu_text(4.25f), "4.2%");
  EXPECT_EQ(cpu_text(9.94f), "9.9%");
  EXPECT_EQ(cpu_text(10.0f), "10%");
  EXPECT_EQ(cpu_text(57.6f), "58%");
}

TEST(FpsProc, StatusStatAndFdinfoTexts) {
  using namespace vave_vav::proc;
  // The expected sum is 60000 + 1000 + 24 = 61024 kB: anonymous, shared and swapped memory.
  // File-backed pages are left out, and VmRSS serves only when the split values are absent.
  const std::string status = "Name:\tmirvo\nVmRSS:\t  90000 kB\nRssAnon:\t  60000 kB\nRssFile:\t 20000 kB\n"
                             "RssShmem:\t  1000 kB\nVmSwap:\t     24 kB\n";
  EXPECT_EQ(memory_bytes(status), uint64_t(61024) * 1024);
  EXPECT_EQ(memory_bytes("Name:\tx\nVmRSS:\t  2048 kB\n"), uint64_t(2048) * 1024);
  EXPECT_EQ(memory_bytes("Name:\tx\n"), std::nullopt);
  // The command name may hold spaces and parentheses.
  const std::string stat = "4242 (a) (b c) S 1 4242 4242 0 -1 4194304 500 0 0 0 130 27 0 0 20 0 9 0 12345 0 0";
  // User and system time are added, 130 + 27 ticks. They are found by position, so counting must
  // begin after the last closing parenthesis or a name like `a) (b c` would shift the fields.
  EXPECT_EQ(cpu_ticks(stat), 157u);
  EXPECT_EQ(cpu_ticks("4242 (short) S 1 2"), std::nullopt);
  EXPECT_EQ(cpu_ticks("garbage"), std::nullopt);
  // The engine times add up to 1500 ns. The capacity line also starts with `drm-engine-` but gives
  // a number of engines, so it must stay out of the sum.
  const std::string drm = "pos:\t0\nflags:\t02100002\ndrm-driver:\ti915\ndrm-client-id:\t7\n"
                          "drm-engine-render:\t1000 ns\ndrm-engine-video:\t500 ns\ndrm-engine-capacity-video:\t2\n";
  std::optional<DrmClient> c = drm_client(drm);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->client_id, 7u);
  EXPECT_EQ(c->engine_ns, 1500u);
  EXPECT_FALSE(drm_client("pos:\t0\nflags:\t02\nmnt_id:\t15\n"));       // a plain file
  EXPECT_FALSE(drm_client("drm-driver:\tllvmpipe\ndrm-client-id:\t1\n"));  // no counters
}

TEST(FpsProc, ResourceProbeAveragesItsWindowAndTheGpuOfDuplicatedDescriptorsOnce) {
  // Stands in for the procfs and device folders, so the readings come from fixed files and not
  // from the machine that runs the test.
  shell_test::TempTree tree;
  tree.folder("proc");
  tree.folder("proc/fdinfo");
  tree.folder("dri");
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the probe reads it. Writing to the same name again replaces the old contents.
  auto write = [&](const std::string& rel, const std::string& text) { std::ofstream(tree.at(rel)) << text; };
  // Puts the ticks in the user time field and leaves system time at zero, so the total equals the
  // argument.
  auto stat = [](int ticks) { return "1 (t) S 1 1 1 0 -1 0 0 0 0 0 " + std::to_string(ticks) + " 0 0 0"; };
  write("proc/status", "RssAnon:\t1024 kB\n");
  write("proc/stat", stat(0));
  auto gpu = [](uint64_t ns) {
    return "drm-driver:\tamdgpu\ndrm-client-id:\t3\ndrm-engine-gfx:\t" + std::to_string(ns) + " ns\n";
  };
  write("proc/fdinfo/5", gpu(0));
  write("proc/fdinfo/6", gpu(0));  // the same client through a duplicated descriptor
  // Valid GPU counters are not enough: without a render node in the device folder no probe is
  // made. The empty file added next is sufficient, so its presence matters and not its contents.
  EXPECT_FALSE(vave_vav::gpu::platform::Probe::create(tree.at("proc"), tree.at("dri")));
  write("dri/renderD128", "");
  std::optional<vave_vav::gpu::platform::Probe> gpu_probe =
      vave_vav::gpu::platform::Probe::create(tree.at("proc"), tree.at("dri"));
  ASSERT_TRUE(gpu_probe);

  vave_vav::ResourceProbe probe(Duration::seconds(3), tree.at("proc"), gpu_probe);
  // Read from the system so that a tenth of a second of CPU is right for any tick rate. At 100
  // ticks per second it is 10 ticks.
  const double hz = double(sysconf(_SC_CLK_TCK));
  std::optional<vave_vav::ResourceSample> first = probe.sample_at(Instant{1'000'000'000'000});
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->gpu_present);  // the first GPU reading has nothing to compare with
  EXPECT_EQ(first->memory, 1024u * 1024);

  write("proc/status", "RssAnon:\t3072 kB\n");
  write("proc/stat", stat(int(hz / 10)));       // 0.1 s of CPU in one second: 10 %
  write("proc/fdinfo/5", gpu(250'000'000));     // 250 ms of GPU in one second
  write("proc/fdinfo/6", gpu(250'000'000));
  std::optional<vave_vav::ResourceSample> second = probe.sample_at(Instant{1'001'000'000'000});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->memory, 2048u * 1024);  // the mean of both samples
  EXPECT_TRUE(second->gpu_present);
  // Counting both descriptors would give 50%. The first sample had no GPU value and is left out of
  // the mean, since averaging it in as zero would give 12.5%.
  EXPECT_NEAR(second->gpu_percent, 25.0f, 1e-3);
  // The CPU reading of the first sample covers the time since the probe was made (none here).
  EXPECT_NEAR(second->cpu_percent, (first->cpu_percent + 10.0f) / 2, 0.5f);

  // Four seconds later the two old samples are out of the window.
  std::optional<vave_vav::ResourceSample> later = probe.sample_at(Instant{1'005'000'000'000});
  // The earlier samples are now 5 and 4 seconds old against a window of 3, so memory is the latest
  // reading alone. The counters have not moved since, hence no CPU or GPU load.
  ASSERT_TRUE(later);
  EXPECT_EQ(later->memory, 3072u * 1024);
  EXPECT_NEAR(later->cpu_percent, 0.0f, 1e-3);
  EXPECT_NEAR(later->gpu_percent, 0.0f, 1e-3);

  std::remove(tree.at("proc/stat").c_str());
  // The status file is still readable, but without CPU ticks the whole sample is absent rather
  // than partly filled.
  EXPECT_FALSE(probe.sample_at(Instant{1'006'000'000'000}));
}

TEST(FpsTrace, GuardsShareOneSwitchAndLeaveATraceThatWasOnAlone) {
  // The switch is shared by the whole process, so its state is saved here and put back at the end
  // for the tests that follow.
  const bool before = zoda::profiler::profiler::trace_enabled();
  zoda::profiler::set_trace_enabled(false);
  {
    std::optional<vave_vav::FrameTraceGuard> a = vave_vav::FrameTraceGuard::acquire();
    std::optional<vave_vav::FrameTraceGuard> b = vave_vav::FrameTraceGuard::acquire();
    EXPECT_TRUE(zoda::profiler::profiler::trace_enabled());
    // Releasing one guard leaves tracing on as long as another lives. It goes off only when the
    // last one is destroyed at the end of this block.
    a.reset();
    EXPECT_TRUE(zoda::profiler::profiler::trace_enabled());
  }
  EXPECT_FALSE(zoda::profiler::profiler::trace_enabled());
  zoda::profiler::set_trace_enabled(true);
  { vave_vav::FrameTraceGuard g = vave_vav::FrameTraceGuard::acquire(); }
  EXPECT_TRUE(zoda::profiler::profiler::trace_enabled());
  zoda::profiler::set_trace_enabled(before);
}

// A page whose right presses are counted, with the frame-rate display over it.
struct HudPage {
  // Shared with the fixture, which passes in its own counter so that the test can read it without
  // reaching into the page.
  zoda::Rc<int> right_presses = zoda::make_rc<int>(0);
  std::optional<Duration> budget;
  zoda::AnyElement render(zoda::Window& window, zoda::Context<HudPage>& cx) {
    auto page = zoda::div().id("page").on_mouse_down(
        zoda::MouseButton::Right,
        [count = right_presses](const zoda::MouseDownEvent&, zoda::Window&, zoda::App&) { ++*count; });
    // The page fills the window so that a press anywhere outside the HUD lands on it.
    page.style().size.width = zoda::Length(zoda::relative(1.0f));
    page.style().size.height = zoda::Length(zoda::relative(1.0f));
    vave_vav::FpsOverlay overlay{budget, vave_vav::fps_monitor(cx.app(), window)};
    // The HUD is a child of the page, so a right press on it would also reach the page's handler
    // unless the HUD stops it.
    return zoda::element::into_any_element(std::move(page).child(overlay.render(window, cx.app())));
  }
};

struct FpsHud : testing::Test {
  zoda_test::TestApp t;
  std::optional<zoda::WindowHandle<HudPage>> handle;
  zoda::Rc<int> right_presses = zoda::make_rc<int>(0);
  bool trace_before = zoda::profiler::profiler::trace_enabled();

  void open(std::optional<double> hertz = std::nullopt, std::optional<Duration> budget = std::nullopt) {
    auto primary = std::dynamic_pointer_cast<zoda_test::TestDisplay>(t.platform().primary_display());
    // The rate must be set before the window opens, because the first draw already takes the
    // period from the display.
    if (primary) primary->set_refresh_rate(hertz);
    handle = t.open_window<HudPage>([&](zoda::Window&, zoda::App& app) {
      return app.new_entity<HudPage>([&](zoda::Context<HudPage>&) { return HudPage{right_presses, budget}; });
    });
    // A fixed size at scale 1 lets the tests compute press positions from the HUD's distance to
    // the window edges.
    window().simulate_resize({zoda::px(400), zoda::px(300)}, 1.0f);
    t.run_until_parked();
    draw();
  }
  ~FpsHud() override {
    // The order matters: a monitor lives in the app and holds a trace guard, so the guard count
    // can be zero only after the app is gone. The trace switch is restored last, once no guard can
    // change it.
    handle.reset();
    t.drop_app();
    EXPECT_EQ(vave_vav::FrameTraceGuard::count(), 0u);
    zoda::profiler::set_trace_enabled(trace_before);
  }
  zoda_test::TestPlatformWindow& window() { return t.platform_window(*handle); }
  void draw() {
    t.update([&](zoda::App& app) {
      (void)app.update_window(*handle, [](zoda::AnyView, zoda::Window& w, zoda::App& a) { w.draw(a).clear(a); });
    });
  }
  // Looks up the monitor the same way the page's render does, so the tests read and change the
  // very one behind the HUD.
  zoda::Entity<FpsMonitor> monitor() {
    std::optional<zoda::Entity<FpsMonitor>> m;
    t.update([&](zoda::App& app) {
      (void)app.update_window(*handle, [&](zoda::AnyView, zoda::Window& w, zoda::App& a) { m = vave_vav::fps_monitor(a, w); });
    });
    return *m;
  }
  template <class F>
  auto read(F f) {
    zoda::Entity<FpsMonitor> m = monitor();
    return t.update([&](zoda::App& app) { return f(m.read(app)); });
  }
  void press(zoda::MouseButton button, float x, float y) {
    (void)window().simulate_input(zoda::MouseDownEvent{button, {zoda::px(x), zoda::px(y)}, {}, 1});
    (void)window().simulate_input(zoda::MouseUpEvent{button, {zoda::px(x), zoda::px(y)}, {}, 1});
    // Drawing again after the click puts the new layout in place, so the next press is tested
    // against what is now on screen.
    t.run_until_parked();
    draw();
  }
};

TEST_F(FpsHud, ClicksSwitchTheLayoutAndTheBigNumberAndARightPressStopsThere) {
  open();
  EXPECT_TRUE(read([](const FpsMonitor& m) { return m.shown; }));
  // The full HUD is 172 px wide, 12 px from the top-right corner of the 400 px window.
  press(zoda::MouseButton::Left, 400 - 12 - 160, 20);
  // The HUD covers x from 216 to 388, and the press at 228 hits near its left edge.
  EXPECT_TRUE(read([](const FpsMonitor& m) { return m.compact; }));
  press(zoda::MouseButton::Left, 400 - 12 - 10, 18);
  EXPECT_FALSE(read([](const FpsMonitor& m) { return m.compact; }));
  press(zoda::MouseButton::Right, 400 - 12 - 100, 20);
  // The right press changes which number is shown and leaves the layout alone, as the next check
  // confirms.
  EXPECT_TRUE(read([](const FpsMonitor& m) { return m.presented_mode; }));
  EXPECT_FALSE(read([](const FpsMonitor& m) { return m.compact; }));
  EXPECT_EQ(*right_presses, 0);
  // A right press on the page itself reaches the page.
  press(zoda::MouseButton::Right, 20, 280);
  EXPECT_EQ(*right_presses, 1);
}

TEST_F(FpsHud, TheDisplaysRefreshGivesThePeriodAndABudgetReplacesIt) {
  open(120);
  EXPECT_EQ(read([](const FpsMonitor& m) { return m.period; }), Duration::nanoseconds(8'333'333));
  // The chart starts at its floor of two periods, about 16.7 ms, kept in seconds.
  EXPECT_NEAR(read([](const FpsMonitor& m) { return m.chart_ceiling; }), 2 * 0.008333333f, 1e-6);
}

TEST_F(FpsHud, AZeroHertzDisplayFallsBackToSixtyAndABudgetHoldsAgainstTheDisplay) {
  open(0, ms(33.3));
  EXPECT_EQ(read([](const FpsMonitor& m) { return m.period; }), ms(33.3));
  EXPECT_TRUE(read([](const FpsMonitor& m) { return m.budget_override; }));
  auto display = std::dynamic_pointer_cast<zoda_test::TestDisplay>(window().display());
  ASSERT_TRUE(display);
  display->set_refresh_rate(120);
  zoda::Entity<FpsMonitor> m = monitor();
  t.update([&](zoda::App& app) {
    m.update(app, [](FpsMonitor& fm, zoda::Context<FpsMonitor>& cx) {
      // Makes the monitor ask the display again, since the new rate would not be noticed
      // otherwise. The notify is needed so that the HUD is rendered at the next draw instead of
      // replayed.
      fm.display_queried = false;
      cx.notify();
    });
  });
  draw();
  EXPECT_EQ(read([](const FpsMonitor& m) { return m.period; }), ms(33.3));
  // The new display rate is stored next to the budget, so grading keeps the 33.3 ms while the
  // display's own period is still known.
  EXPECT_EQ(read([](const FpsMonitor& m) { return m.refresh_period; }), Duration::nanoseconds(8'333'333));
}

TEST_F(FpsHud, WithoutARefreshRateThePeriodIsSixtyHertz) {
  open(0);
  EXPECT_EQ(read([](const FpsMonitor& m) { return m.period; }), Duration::nanoseconds(16'666'667));
  // The sixty hertz stand in for the period only; the refresh period stays empty, so the fallback
  // is not taken for a rate the display reported.
  EXPECT_FALSE(read([](const FpsMonitor& m) { return m.refresh_period.has_value(); }));
}

TEST_F(FpsHud, TheClockStopsAfterTwoIdleTicksAndTheNextRenderStartsOver) {
  open();
  // The draw inside `open` has already started the clock and taken the trace guard.
  EXPECT_EQ(vave_vav::FrameTraceGuard::count(), 1u);
  EXPECT_TRUE(zoda::profiler::profiler::trace_enabled());
  t.advance_clock(Duration::milliseconds(500));
  t.run_until_parked();  // an active tick: it asks for a render, which nobody draws
  EXPECT_TRUE(read([](const FpsMonitor& m) { return m.clock_running; }));
  t.advance_clock(Duration::milliseconds(500));
  t.run_until_parked();  // the first idle tick still asks
  EXPECT_TRUE(read([](const FpsMonitor& m) { return m.clock_running; }));
  // Two ticks have asked for a render and no frame has answered them, so both requests are still
  // open.
  EXPECT_EQ(read([](const FpsMonitor& m) { return m.sampler.self_notifications; }), 2u);
  t.advance_clock(Duration::milliseconds(500));
  t.run_until_parked();  // the second idle tick stops the clock and lets the trace go
  EXPECT_FALSE(read([](const FpsMonitor& m) { return m.clock_running; }));
  EXPECT_FALSE(read([](const FpsMonitor& m) { return m.resource_sample.has_value(); }));
  EXPECT_EQ(vave_vav::FrameTraceGuard::count(), 0u);

  draw();
  EXPECT_TRUE(read([](const FpsMonitor& m) { return m.clock_running; }));
  EXPECT_EQ(vave_vav::FrameTraceGuard::count(), 1u);
  // Starting over resets the sampler too, so frames from the pause do not enter the statistics.
  EXPECT_EQ(read([](const FpsMonitor& m) { return m.sampler.skip; }), FrameSampler::kSkipAfterReset);
}

}  // namespace fps_test

namespace fps_test {

TEST_F(FpsHud, TheHudIs172PxWideAndReplaysUntilItsMonitorAsks) {
  open();
  std::optional<zoda::Size<zoda::Pixels>> size = read([](const FpsMonitor& m) { return *m.hud_size; });
  // The size is filled in by drawing the HUD, so it is there only because `open` has drawn once.
  ASSERT_TRUE(size);
  EXPECT_FLOAT_EQ(size->width.value, 172.0f);
  const uint64_t renders = read([](const FpsMonitor& m) { return m.render_count; });
  // A frame of the page alone replays the HUD.
  t.update([&](zoda::App& app) {
    (void)app.update_window(*handle, [](zoda::AnyView root, zoda::Window&, zoda::App& a) { a.notify(root.entity_id()); });
  });
  draw();
  EXPECT_EQ(read([](const FpsMonitor& m) { return m.render_count; }), renders);
  // The clock's tick asks for a render of its own.
  t.advance_clock(Duration::milliseconds(500));
  t.run_until_parked();
  draw();
  // Exactly one more: the tick leads to a single render of the HUD, not one per part of it.
  EXPECT_EQ(read([](const FpsMonitor& m) { return m.render_count; }), renders + 1);
}

}  // namespace fps_test
