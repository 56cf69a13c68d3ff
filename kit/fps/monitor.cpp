/*
 * Turns a window's frame timings into a small on-screen display and keeps it refreshed. A render
 * first updates the sampler, period, readings and chart ceiling, then builds its elements from
 * that state. An update also starts a clock coroutine when none is running; its ticks store
 * resource samples and notify, which asks for the next render. The two are linked by render_count:
 * ticks that find it unchanged twice in a row end the clock and drop the trace, and the next
 * update acquires both again.
 */
#include "kit/fps/monitor.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kit/fps/refresh.h"
#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/app/context.h"
#include "zoda/async/async.h"
#include "zoda/elements/canvas.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/platform/platform.h"
#include "zoda/scene/path_builder.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace vave_vav::monitor {

namespace {

using zoda::AnyElement;
using zoda::Div;
using zoda::Pixels;
using zoda::px;
using zoda::SharedString;
using zoda::style::AlignItems;
using zoda::style::JustifyContent;

// The code font: the system's monospace family.
constexpr const char* kFontFamily = "monospace";
constexpr float kFullWidth = 172;
constexpr float kChartHeight = 35;
// Keeps the chart's division by the ceiling away from zero.
constexpr float kMinCeiling = 1.1920929e-7f;

float ms(Duration d) { return float(d.as_seconds() * 1000.0); }

std::string fixed(double value, int decimals) {
  char buffer[64];
  // The size limit makes snprintf cut an overlong number at 63 characters instead of running past
  // the buffer.
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

void round_corners(zoda::StyleRefinement& s, float radius) {
  const zoda::AbsoluteLength r = px(radius);
  s.corner_radii = {r, r, r, r};
}

zoda::style::Fill fill(zoda::Hsla c) { return zoda::style::Fill{zoda::Background::from(c)}; }

Div text_box(std::string text, zoda::Hsla color) {
  Div d = zoda::div();
  d.style().text.color = color;
  return std::move(d).child(SharedString(std::move(text)));
}

Div flex_row() {
  Div d = zoda::div();
  d.style().display = zoda::style::Display::Flex;
  d.style().flex_direction = zoda::style::FlexDirection::Row;
  return d;
}

// A full-width row with its two ends apart.
Div spread_row(zoda::DefiniteLength gap) {
  Div d = flex_row();
  d.style().size.width = zoda::Length(zoda::relative(1.0f));
  d.style().justify_content = JustifyContent::SpaceBetween;
  d.style().gap.width = gap;
  d.style().padding.top = zoda::DefiniteLength(px(1));
  d.style().padding.bottom = zoda::DefiniteLength(px(1));
  return d;
}

AnyElement reading(std::string_view label, std::string value, zoda::Hsla color, const Palette& palette) {
  return zoda::element::into_any_element(spread_row(zoda::rems(0.5f))
                                             .child(text_box(std::string(label), palette.label))
                                             .child(text_box(std::move(value), color)));
}

// Unlike a reading, label and value stay close together here, so two pairs fit at the ends of one
// spread_row.
Div pair(std::string_view label, std::string value, zoda::Hsla color, const Palette& palette) {
  Div d = flex_row();
  d.style().gap.width = zoda::rems(0.25f);
  return std::move(d).child(text_box(std::string(label), palette.label)).child(text_box(std::move(value), color));
}

zoda::Hsla grade_color(Grade g, const Palette& palette) {
  switch (g) {
    case Grade::Good:
      return palette.good;
    case Grade::Warning:
      return palette.warning;
    case Grade::Bad:
      return palette.bad;
  }
  // Reached only by a value outside the enumerators, which is shown as bad.
  return palette.bad;
}

// The chart's points: one per counted frame, the newest at the right end.
struct ChartPoint {
  // The draw time in the unit of the chart's ceiling, so that dividing one by the other gives the
  // height fraction.
  float seconds;
  Grade grade;
};

// The points, ceiling and palette are moved or copied into the paint closure, because it runs
// after render has returned and must not refer to the monitor or to render's locals.
AnyElement chart(std::vector<ChartPoint> points, float ceiling, Palette palette) {
  auto c = zoda::canvas([](zoda::Bounds<Pixels>, zoda::Window&, App&) {},
                        [points = std::move(points), ceiling, palette](zoda::Bounds<Pixels> bounds, zoda::Window& window,
                                                                        App&) {
                          const float top = bounds.origin.y.value;
                          const float height = bounds.size.height.value;
                          // Slots are sized for a full sampler, so the spacing stays the same
                          // while the history fills.
                          const float slot = bounds.size.width.value / float(FrameSampler::kCapacity);
                          const float ceil = std::max(ceiling, kMinCeiling);
                          const size_t n = points.size();
                          auto at = [&](size_t i) {
                            // Points sit at slot centres, counted from the right: with 3 points
                            // the newest has index kCapacity - 1 and lies half a slot from the
                            // right edge. The count must not exceed kCapacity, or the unsigned
                            // subtraction wraps for the oldest points.
                            const float x = bounds.origin.x.value +
                                            (float(FrameSampler::kCapacity - n + i) + 0.5f) * slot;
                            // Window y grows downwards, hence the 1 minus. With a ceiling of 0.04
                            // s, a 0.01 s frame lies a quarter of the way up, and anything above
                            // the ceiling is held at the top edge.
                            const float y = top + height * (1 - std::clamp(points[i].seconds / ceil, 0.0f, 1.0f));
                            return zoda::Point<Pixels>{px(x), px(y)};
                          };
                          // One polyline per run of equal grade, joined to the run before it.
                          size_t start = 0;
                          while (start < n) {
                            size_t end = start + 1;
                            while (end < n && points[end].grade == points[start].grade) ++end;
                            // A single point has no line to draw unless an earlier run supplies
                            // the other end.
                            if (end - start >= 2 || start > 0) {
                              zoda::PathBuilder path = zoda::PathBuilder::stroke(px(1));
                              // Starting from the previous run's last point closes the gap between
                              // runs. For the grades good, good, bad, the segment from the second
                              // point to the third belongs to the bad run and takes its colour.
                              path.move_to(at(start > 0 ? start - 1 : start));
                              for (size_t i = start; i < end; ++i) path.line_to(at(i));
                              if (auto built = std::move(path).build())
                                window.paint_path(std::move(*built), grade_color(points[start].grade, palette));
                            }
                            start = end;
                          }
                        });
  c.style().position = zoda::style::Position::Absolute;
  c.style().inset.top = px(0);
  c.style().inset.right = px(0);
  c.style().inset.bottom = px(0);
  c.style().inset.left = px(0);
  return zoda::element::into_any_element(std::move(c));
}

}  // namespace

// Both limits are inclusive. With a 10 ms period, 10 ms is good, 20 ms is a warning and 20 ms plus
// one nanosecond is bad.
Grade grade(Duration d, Duration period) {
  if (d <= period) return Grade::Good;
  if (d.nanos <= 2 * period.nanos) return Grade::Warning;
  return Grade::Bad;
}

// Figures that lack data stay at their zero defaults, and the guards below keep each division from
// having a zero divisor.
Readings compute_readings(const FrameSampler& sampler, Duration period, std::optional<Duration> refresh_period) {
  Readings r;
  const Duration mean = sampler.mean_draw();
  // This is the rate that drawing alone would allow: a mean of 4 ms gives 250, which a 60 Hz
  // display then limits to about 60.
  if (mean.nanos > 0) r.max_fps = float(1.0 / mean.as_seconds());
  // The cap uses the display's own period and not the grading period, so a frame budget changes
  // the drops but not this figure.
  if (refresh_period && refresh_period->nanos > 0)
    r.max_fps = std::min(r.max_fps, float(1.0 / refresh_period->as_seconds()));
  const auto& presents = sampler.presents();
  if (presents.size() >= 2) {
    const double span = (presents.back() - presents.front()).as_seconds();
    // Presents bound intervals, so there is one interval fewer than presents: 31 presents across
    // 0.5 s give 30 / 0.5 = 60.
    if (span > 0) r.presented_fps = float(double(presents.size() - 1) / span);
  }
  r.interval_ms = ms(sampler.present_interval());
  r.frame_ms = ms(mean);
  r.p95_ms = ms(sampler.percentile_draw(0.95));
  const size_t n = sampler.draw_count();
  if (n > 0) {
    size_t drops = 0;
    uint64_t invalidations = 0;
    for (size_t i = 0; i < n; ++i) {
      // A drop is a frame whose draw alone took longer than the period; one exactly on the period
      // does not count. With 3 such frames among 120, the result is 2.5 percent.
      if (sampler.draw(i).duration > period) ++drops;
      invalidations += sampler.draw(i).invalidations;
    }
    r.drop_percent = float(double(drops) * 100.0 / double(n));
    r.invalidations = float(double(invalidations) / double(n));
  }
  return r;
}

std::string cpu_text(float percent) { return fixed(percent, percent < 10 ? 1 : 0) + "%"; }

std::string memory_text(uint64_t bytes) {
  // The units are binary although the labels say GB and MB: 1536 MiB prints as "1.50 GB" and 512
  // MiB as "512 MB".
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  if (bytes >= kGiB) return fixed(double(bytes) / double(kGiB), 2) + " GB";
  return fixed(double(bytes) / double(uint64_t{1} << 20), 0) + " MB";
}

float next_ceiling(float ceiling, Duration longest, Duration period) {
  // The target never falls below two periods, which keeps the good and warning ranges on the chart
  // even when every frame is quick.
  const float target = std::max(float(longest.as_seconds()), 2 * float(period.as_seconds()));
  // Easing down avoids a sudden rescale once a slow frame leaves the history. From 0.10 towards
  // 0.05, one step gives 0.098.
  if (target <= ceiling) return ceiling + (target - ceiling) * 0.04f;
  return target;
}

FpsMonitor::FpsMonitor(Window& window) : sampler(window.window_id()), trace_(FrameTraceGuard::acquire()) {}

void FpsMonitor::set_frame_budget(Duration budget) {
  // Set even when the budget equals the current period, because it is this flag that stops
  // refresh_display_period from replacing the period later.
  budget_override = true;
  if (budget != period) {
    period = budget;
    // A new period restarts the scale at its floor of two periods instead of easing there from the
    // old one.
    chart_ceiling = 2 * float(budget.as_seconds());
  }
}

void FpsMonitor::refresh_display_period(Window& window, App& app) {
  std::shared_ptr<zoda::PlatformDisplay> display = window.display(app);
  std::optional<zoda::DisplayId> id;
  if (display) id = display->id();
  // The rate is asked for on the first call and whenever the display's id changes. Otherwise the
  // stored refresh_period is used, including an empty one when the display gave no rate.
  if (!display_queried || id != display_id) {
    display_queried = true;
    display_id = id;
    refresh_period.reset();
    if (display) {
      if (std::optional<double> hz = display->refresh_rate()) refresh_period = refresh::period_from_hertz(*hz);
    }
  }
  // The return comes after the query on purpose: even under a budget, compute_readings still needs
  // refresh_period for its cap.
  if (budget_override) return;
  const Duration next = refresh_period.value_or(kDefaultPeriod);
  if (next != period) {
    period = next;
    chart_ceiling = 2 * float(period.as_seconds());
  }
}

// The order matters: the trace must be held before the sampler ticks, and the timings and period
// must be current before the readings and ceiling are derived from them.
void FpsMonitor::update(Window& window, Context<FpsMonitor>& cx) {
  App& app = cx.app();
  const Instant now = app.background_executor().now();
  // Counted before the clock can start, so the first tick of a new clock sees a render and does
  // not count as idle.
  ++render_count;
  if (!trace_) {
    trace_ = FrameTraceGuard::acquire();
    // The trace was released in between, so frames from before the pause must not be averaged with
    // those after it.
    sampler.reset();
  }
  sampler.tick(now);
  refresh_display_period(window, app);
  // The first update computes at once; later ones keep the numbers for at least 500 ms so that
  // they stay legible, while the ceiling below moves on every update.
  if (!readings_time || now - *readings_time >= kReadingsEvery) {
    readings = compute_readings(sampler, period, refresh_period);
    readings_time = now;
  }
  chart_ceiling = next_ceiling(chart_ceiling, sampler.longest_draw(), period);
  if (!clock_running) start_clock(cx);
}

void FpsMonitor::start_clock(Context<FpsMonitor>& cx) {
  // A sampling interval of 50 ms is raised to 200 ms. Without resource sampling the clock simply
  // follows the pace of the readings.
  const Duration interval = resource_sampling ? std::max(sampling_interval, kMinSamplingInterval) : kReadingsEvery;
  // The interval and this switch are copied once per clock, so changing either field takes effect
  // only when a clock is next started.
  const bool sampling = resource_sampling;
  clock_running = true;
  idle_ticks_ = 0;
  // The coroutine holds the monitor weakly, so a running clock does not keep it alive.
  clock_ = cx.spawn([interval, sampling](zoda::WeakEntity<FpsMonitor> self, zoda::AsyncApp acx) -> zoda::Async<void> {
    // Each task is made in a statement of its own and then awaited: g++ 12 destroys temporaries
    // of a full expression that also awaits (here the closure that carries the probe) twice.
    std::optional<ResourceProbe> probe;
    if (sampling) {
      // The probe is built on the background executor, as its sampling is later, to keep that work
      // off the UI thread.
      auto making = acx.background_executor().spawn([]() -> zoda::Async<ResourceProbe> { co_return ResourceProbe(); });
      auto made = co_await std::move(making);
      probe.emplace(std::move(made));
    }
    for (bool more = true; more;) {
      co_await acx.background_executor().timer(interval);
      std::optional<ResourceSample> sample;
      if (probe) {
        // The probe moves into the task and comes back with its sample, so one side owns it at a
        // time and its state carries over to the next round. Until the emplace below, the optional
        // still has a value, but a moved-from one.
        auto sampling_task = acx.background_executor().spawn(
            [p = std::move(*probe)]() mutable -> zoda::Async<std::pair<ResourceProbe, std::optional<ResourceSample>>> {
              std::optional<ResourceSample> s = p.sample();
              co_return std::pair<ResourceProbe, std::optional<ResourceSample>>(std::move(p), s);
            });
        auto done = co_await std::move(sampling_task);
        probe.emplace(std::move(done.first));
        sample = done.second;
      }
      // Read after the sampling has finished, so the tick's time does not lag behind by the time
      // the sample took.
      const Instant now = acx.background_executor().now();
      // The callback writes the tick's answer into more, which ends the loop when it is false.
      auto ticked = self.update(acx, [&](FpsMonitor& m, Context<FpsMonitor>& cx) { more = m.clock_tick(sample, now, cx); });
      if (!ticked) co_return;  // the monitor is gone
    }
  });
}

bool FpsMonitor::clock_tick(std::optional<ResourceSample> sample, Instant now, Context<FpsMonitor>& cx) {
  if (render_count == last_tick_render_count_) {
    // The first idle tick still notifies and gives the view another interval to draw; only a
    // second one in a row stops the clock.
    if (++idle_ticks_ >= 2) {
      clock_running = false;
      // Besides releasing the trace, this tells the next update to acquire a new one and reset the
      // sampler. The sample is cleared too, so a restarted display does not open with old figures.
      trace_.reset();
      resource_sample.reset();
      return false;
    }
  } else {
    idle_ticks_ = 0;
  }
  last_tick_render_count_ = render_count;
  // A tick without a sample keeps the previous one on show.
  if (sample) resource_sample = sample;
  if (!sampler.since) {
    sampler.since = now;
    // Counting starts at 1 because the notify below belongs to this tick.
    sampler.self_notifications = 1;
  } else {
    ++sampler.self_notifications;
  }
  // Requests the render that the next tick will look for in render_count. The stopping path
  // returns before this, so a stopped clock asks for nothing more.
  cx.notify();
  return true;
}

zoda::AnyElement FpsMonitor::render(Window& window, Context<FpsMonitor>& cx) {
  // Must come first: everything below reads the state it refreshes.
  update(window, cx);
  const Palette& p = palette;
  const float big = presented_mode ? readings.presented_fps : readings.max_fps;

  Div root = flex_row();
  root.style().text.font_family = SharedString(kFontFamily);
  root.style().text.font_size = px(10);
  root.style().text.color = p.label;
  root.style().background = fill(p.background);
  auto hud = std::move(root).id("vave-vav-hud");
  // A click switches between the compact and full layouts, and a right press between the possible
  // and presented rates. Both notify, so the change shows without waiting for the clock.
  hud = std::move(hud)
            .on_click(cx.listener<zoda::ClickEvent>([](FpsMonitor& m, const zoda::ClickEvent&, Window&, Context<FpsMonitor>& c) {
              m.toggle_compact();
              c.notify();
            }))
            .on_mouse_down(zoda::MouseButton::Right,
                           cx.listener<zoda::MouseDownEvent>(
                               [](FpsMonitor& m, const zoda::MouseDownEvent&, Window&, Context<FpsMonitor>& c) {
                                 m.toggle_presented();
                                 c.app().stop_propagation();
                                 c.notify();
                               }));
  // This reference is used only before hud is next moved through child(), in both layouts.
  zoda::StyleRefinement& s = hud.style();
  // Measures the HUD in every frame it is laid out, for the overlay's replay.
  auto probe = zoda::canvas([size = hud_size](zoda::Bounds<Pixels> b, zoda::Window&, App&) { *size = b.size; },
                            [](zoda::Bounds<Pixels>, zoda::Window&, App&) {});
  // Absolute placement lets the probe cover the HUD and measure it without taking up room in its
  // layout.
  probe.style().position = zoda::style::Position::Absolute;
  probe.style().inset.top = px(0);
  probe.style().inset.left = px(0);
  probe.style().size.width = zoda::Length(zoda::relative(1.0f));
  probe.style().size.height = zoda::Length(zoda::relative(1.0f));
  hud.children_list().emplace_back(zoda::element::into_any_element(std::move(probe)));

  if (compact) {
    s.align_items = AlignItems::Center;
    s.gap.width = zoda::rems(0.25f);
    s.padding.top = zoda::DefiniteLength(zoda::rems(0.125f));
    s.padding.bottom = zoda::DefiniteLength(zoda::rems(0.125f));
    s.padding.left = zoda::DefiniteLength(zoda::rems(0.375f));
    s.padding.right = zoda::DefiniteLength(zoda::rems(0.375f));
    round_corners(s, 3);
    if (!presented_mode) hud = std::move(hud).child(SharedString("MAX"));
    Div number = text_box(fixed(big, 0), p.text);
    // A fixed width keeps the box from changing size as the number gains or loses digits.
    number.style().size.width = px(25);
    number.style().text.text_align = zoda::style::TextAlign::Right;
    return zoda::element::into_any_element(std::move(hud).child(std::move(number)).child(SharedString("FPS")));
  }

  s.flex_direction = zoda::style::FlexDirection::Column;
  s.size.width = px(kFullWidth);
  s.padding.top = zoda::DefiniteLength(zoda::rems(0.375f));
  s.padding.bottom = zoda::DefiniteLength(zoda::rems(0.375f));
  s.padding.left = zoda::DefiniteLength(zoda::rems(0.5f));
  s.padding.right = zoda::DefiniteLength(zoda::rems(0.5f));
  round_corners(s, 4);

  std::vector<ChartPoint> points;
  points.reserve(sampler.draw_count());
  for (size_t i = 0; i < sampler.draw_count(); ++i) {
    const Duration d = sampler.draw(i).duration;
    // Graded now against the current period, so the whole history changes colour when the period
    // does.
    points.push_back({float(d.as_seconds()), grade(d, period)});
  }
  Div header = flex_row();
  header.style().size.width = zoda::Length(zoda::relative(1.0f));
  header.style().size.height = zoda::Length(zoda::relative(1.0f));
  header.style().position = zoda::style::Position::Relative;
  header.style().align_items = AlignItems::End;
  header.style().justify_content = JustifyContent::Center;
  header.style().gap.width = zoda::rems(0.25f);
  // In presented mode an empty box of the same 28 px remains, balancing the FPS box so that the
  // number stays centred.
  Div max_box = presented_mode ? zoda::div() : text_box("MAX", p.label);
  max_box.style().size.width = px(28);
  max_box.style().text.text_align = zoda::style::TextAlign::Right;
  Div number = text_box(fixed(big, 0), p.text);
  number.style().size.width = px(70);
  number.style().text.text_align = zoda::style::TextAlign::Center;
  number.style().text.font_size = px(28);
  number.style().text.line_height = zoda::DefiniteLength(px(28));
  Div fps_box = text_box("FPS", p.label);
  fps_box.style().size.width = px(28);
  Div chart_box = zoda::div();
  chart_box.style().position = zoda::style::Position::Relative;
  chart_box.style().overflow = {zoda::style::Overflow::Hidden, zoda::style::Overflow::Hidden};
  chart_box.style().size.width = zoda::Length(zoda::relative(1.0f));
  chart_box.style().size.height = px(kChartHeight);
  // The chart is added before the header so that the large number is painted over the lines.
  hud = std::move(hud).child(std::move(chart_box)
                                 .child(chart(std::move(points), chart_ceiling, p))
                                 .child(std::move(header).child(std::move(max_box)).child(std::move(number)).child(std::move(fps_box))));

  // The colours are graded from the sampler as it is now, while the printed numbers come from
  // readings that may be up to an interval older.
  const Duration p95 = sampler.percentile_draw(0.95);
  hud = std::move(hud)
            .child(reading("INTERVAL", fixed(readings.interval_ms, 1) + " ms", p.text, p))
            .child(reading("FRAME", fixed(readings.frame_ms, 1) + " ms", grade_color(grade(sampler.mean_draw(), period), p), p))
            .child(reading("P95", fixed(readings.p95_ms, 1) + " ms", grade_color(grade(p95, period), p), p))
            .child(spread_row(zoda::rems(0.5f))
                       .child(pair("DROP", fixed(readings.drop_percent, 1) + "%",
                                   readings.drop_percent == 0 ? p.good : p.warning, p))
                       .child(pair("INV", fixed(readings.invalidations, 1), p.text, p)));
  // No sample exists before a clock tick has delivered one, so these rows are absent from the
  // first render.
  if (resource_sampling && resource_sample) {
    const ResourceSample& r = *resource_sample;
    if (r.gpu_present) hud = std::move(hud).child(reading("GPU", fixed(r.gpu_percent, 1) + "%", p.text, p));
    hud = std::move(hud).child(spread_row(zoda::rems(0.5f))
                                   .child(pair("CPU", cpu_text(r.cpu_percent), p.text, p))
                                   .child(pair("MEM", memory_text(r.memory), p.text, p)));
  }
  return zoda::element::into_any_element(std::move(hud));
}

zoda::Entity<FpsMonitor> fps_monitor(App& app, Window& window) {
  Monitors& monitors = app.default_global<Monitors>();
  const uint64_t key = window.window_id().as_u64();
  if (auto it = monitors.by_window.find(key); it != monitors.by_window.end()) return it->second;
  zoda::Entity<FpsMonitor> monitor =
      app.new_entity<FpsMonitor>([&](Context<FpsMonitor>&) { return FpsMonitor(window); });
  // The global is looked up again because creating the entity works on the app in between, and the
  // earlier reference is not carried across that.
  app.default_global<Monitors>().by_window.emplace(key, monitor);
  return monitor;
}

}  // namespace vave_vav::monitor
