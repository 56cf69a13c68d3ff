// The kit's scrolling pieces on any input. The first byte picks one of two runs:
//   - an overlay scrollbar over a scroll source of any viewport, content size and offset (not a
//     number and infinities included), in a headless window, driven by any sequence of wheel
//     turns, presses, moves, releases, touches, clock steps and theme changes: nothing crashes,
//     and every offset the bar writes is finite and inside the source's range on each axis it
//     changes (a bar never writes an axis it does not show);
//   - a virtual list's item positions for any item sizes, gap and scale: they stay finite and
//     ordered, the visible range of any stretch is ordered, within the count and starts at the
//     first item that reaches into it, and an offset that shows an item, once clamped, lies in
//     the list's range.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kit/base/scrollbar/scrollbar.h"
#include "kit/base/scrollbar/scrollbar_handle.h"
#include "kit/base/theme/theme.h"
#include "kit/base/virtual_list/item_layout.h"
#include "tests/fuzz/fuzz_check.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace {

using dedo_rive::ScrollbarAxis;
using dedo_rive::theme::ScrollbarMode;
using zoda::App;
using zoda::Bounds;
using zoda::Pixels;
using zoda::Point;
using zoda::Size;
using zoda::Window;
using zoda::px;

using fuzz::check;

struct Input {
  const uint8_t* data;
  size_t size;
  template <class T>
  T take() {
    T value{};
    const size_t n = std::min(sizeof(T), size);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
  }
  uint8_t byte() { return take<uint8_t>(); }
  // A length as callers hand them: mostly plain, sometimes anything a float can hold.
  float length(float scale) {
    switch (byte() % 8) {
      case 0: return NAN;
      case 1: return INFINITY;
      case 2: return -INFINITY;
      case 3: return -float(take<uint16_t>());
      case 4: return take<float>();
      default: return float(take<uint16_t>()) * scale / 64;
    }
  }
  // A point in or around the 400 x 300 window.
  Point<Pixels> position() { return {px(float(take<uint16_t>() % 480) - 40), px(float(take<uint16_t>() % 380) - 40)}; }
};

// ---- the scrollbar

// A scroll source that checks every offset written to it against its range.
struct CheckedSource : dedo_rive::ScrollbarHandle {
  Bounds<Pixels> viewport;
  Point<Pixels> current;
  Size<Pixels> content;
  // What the bar measures against: the content, or the bar's own content size.
  Size<Pixels> measured;

  Bounds<Pixels> viewport_bounds() const override { return viewport; }
  Point<Pixels> offset() const override { return current; }
  Size<Pixels> content_size() const override { return content; }
  void set_offset(Point<Pixels> next) override {
    check_axis(next.x.value, current.x.value, viewport.size.width.value, measured.width.value);
    check_axis(next.y.value, current.y.value, viewport.size.height.value, measured.height.value);
    current = next;
  }

  static void check_axis(float next, float before, float viewport, float content) {
    if (next == before || (std::isnan(next) && std::isnan(before))) return;
    check(std::isfinite(next));
    if (std::isfinite(viewport) && std::isfinite(content) && content > viewport)
      check(next <= 0 && next >= -(content - viewport));
  }
};

struct BarSettings {
  ScrollbarAxis axis = ScrollbarAxis::Both;
  std::optional<ScrollbarMode> mode;
  std::optional<Size<Pixels>> scroll_size;
  uint64_t notify_rate = 120;
};

struct BarView {
  std::shared_ptr<CheckedSource> source;
  BarSettings settings;

  zoda::AnyElement render(Window&, zoda::Context<BarView>&) {
    dedo_rive::Scrollbar bar = dedo_rive::Scrollbar(source)
                                   .id(zoda::ElementId("fuzz-scrollbar"))
                                   .axis(settings.axis)
                                   .drag_notify_rate(settings.notify_rate);
    if (settings.mode) bar = std::move(bar).mode(*settings.mode);
    if (settings.scroll_size) bar = std::move(bar).scroll_size(*settings.scroll_size);
    zoda::Div page = zoda::div();
    page.style().size.width = zoda::Length(zoda::relative(1.0f));
    page.style().size.height = zoda::Length(zoda::relative(1.0f));
    return zoda::element::into_any_element(std::move(page).child(std::move(bar)));
  }
};

// New viewport, content and offset for the source.
void reshape(CheckedSource& source, const BarSettings& settings, Input& in) {
  source.viewport = {{px(in.length(4)), px(in.length(4))}, {px(in.length(8)), px(in.length(8))}};
  source.content = {px(in.length(256)), px(in.length(256))};
  source.current = {px(-std::fabs(in.length(128))), px(-std::fabs(in.length(128)))};
  source.measured = settings.scroll_size.value_or(source.content);
}

zoda::Duration short_duration(Input& in) { return zoda::Duration::milliseconds(in.byte() % 4 * 100); }

void run_scrollbar(Input& in) {
  // A fixed seed: the dispatcher's order of ready tasks is the same at every run of an input.
  zoda_test::TestApp t(uint64_t{1});
  auto source = std::make_shared<CheckedSource>();
  BarSettings settings;
  const uint8_t flags = in.byte();
  settings.axis = ScrollbarAxis(flags % 3);
  if (flags & 4) settings.mode = ScrollbarMode((flags >> 3) % 3);
  if (flags & 32) settings.scroll_size = Size<Pixels>{px(in.length(256)), px(in.length(256))};
  settings.notify_rate = (flags & 64) ? in.byte() : 120;
  reshape(*source, settings, in);
  // A plain viewport inside the window most of the time, so that presses land on the bars.
  if (flags & 128) source->viewport = {{px(20), px(20)}, {px(300), px(200)}};

  t.update([&](App& app) {
    dedo_rive::theme::ScrollbarTheme& theme = dedo_rive::theme::Theme::global_mut(app).scrollbar;
    const uint8_t timing = in.byte();
    theme.idle_delay = zoda::Duration::milliseconds(in.byte() * 16);
    if (timing & 1) theme.show_duration = short_duration(in);
    if (timing & 2) theme.hide_duration = short_duration(in);
    if (timing & 4) theme.thickness_duration = short_duration(in);
    theme.slide_in = timing & 8;
    theme.slide_in_on_thumb_hover = timing & 16;
    if (timing & 32) theme.thumb.normal.min_length = px(in.length(4));
    if (timing & 64) theme.thumb.hovered.inset = px(in.length(1));
    if (timing & 128) theme.track.normal.size = px(in.length(1));
  });

  zoda::WindowHandle<BarView> window = t.open_window<BarView>([&](Window&, App& app) {
    return app.new_entity<BarView>([&](zoda::Context<BarView>&) { return BarView{source, settings}; });
  });
  zoda_test::TestPlatformWindow& native = t.platform_window(window);
  native.simulate_resize({px(400), px(300)}, 1.0f);
  auto frame = [&] {
    t.update([&](App& app) {
      (void)app.update_window(window, [](zoda::AnyView, Window& w, App& inner) {
        w.refresh();
        w.draw(inner).clear(inner);
      });
    });
  };
  frame();

  for (int step = 0; step < 96 && in.size > 0; ++step) {
    const uint8_t op = in.byte();
    switch (op % 10) {
      case 0: {
        zoda::ScrollDelta delta = (op & 16) ? zoda::ScrollDelta::pixels(in.length(1), in.length(1))
                                            : zoda::ScrollDelta::lines(in.length(0.05f), in.length(0.05f));
        (void)native.simulate_input(
            zoda::ScrollWheelEvent{in.position(), delta, {}, zoda::TouchPhase(in.byte() % 4)});
        break;
      }
      case 1:
        (void)native.simulate_input(zoda::MouseDownEvent{zoda::MouseButton(in.byte() % 3), in.position(), {}, 1});
        break;
      case 2:
        (void)native.simulate_input(zoda::MouseUpEvent{zoda::MouseButton(in.byte() % 3), in.position(), {}, 1});
        break;
      case 3: {
        std::optional<zoda::MouseButton> held;
        if (op & 16) held = zoda::MouseButton(in.byte() % 3);
        (void)native.simulate_input(zoda::MouseMoveEvent{in.position(), held, {}});
        break;
      }
      case 4:
        (void)native.simulate_input(
            zoda::TouchEvent{in.byte() % 2u, in.position(), std::nullopt, zoda::TouchPhase(in.byte() % 4)});
        break;
      case 5:
        t.advance_clock(zoda::Duration::milliseconds(in.take<uint16_t>() % 3000));
        break;
      case 6:
        t.update([&](App& app) { app.set_reduce_motion(op & 16); });
        break;
      case 7:
        reshape(*source, settings, in);
        break;
      case 8:
        source->current = {px(in.length(64)), px(in.length(64))};
        break;
      case 9:
        (void)native.simulate_input(zoda::MouseExitEvent{in.position(), std::nullopt, {}});
        break;
    }
    t.run_until_parked();
    frame();
  }
}

// ---- the virtual list's positions

void check_range(const dedo_rive::ItemSizeLayout& layout, Pixels start, Pixels end) {
  const size_t count = layout.origins.size();
  zoda::IndexRange range = dedo_rive::virtual_list::visible_range(layout.origins, layout.sizes_along, start, end);
  check(range.start <= range.end && range.end <= count);
  // Every item before the range ends at or before the stretch's start; the first one in it
  // reaches past it (lengths compare in the floats' total order, where -0 lies below +0).
  auto item_end = [&](size_t i) { return layout.origins[i] + layout.sizes_along[i]; };
  if (range.start > 0) check(item_end(range.start - 1) <= start);
  if (range.start < range.end) check(item_end(range.start) > start);
}

void run_list(Input& in) {
  const size_t count = in.take<uint16_t>() % 4096;
  std::vector<Size<Pixels>> sizes(count);
  const uint8_t pattern = in.byte();
  for (size_t i = 0; i < count; ++i) {
    // Long inputs give every size; short ones repeat what they give.
    const float along = in.size > 0 ? in.length(4) : 28.0f + float(i % (pattern % 7 + 1)) * 12;
    sizes[i] = {px(float(i % 5) * 40), px(along)};
  }
  const auto axis = dedo_rive::virtual_list::Axis(pattern & 1);
  if (axis == dedo_rive::virtual_list::Axis::Horizontal)
    for (Size<Pixels>& s : sizes) std::swap(s.width, s.height);
  constexpr float kScales[] = {1, 1.25f, 1.5f, 2, 3};
  const float scale = kScales[in.byte() % 5];
  const float gap = in.length(1);

  dedo_rive::ItemSizeLayout layout;
  layout.rebuild(dedo_rive::make_item_sizes(std::move(sizes)), axis, scale, px(gap));
  check(layout.origins.size() == count && layout.sizes_along.size() == count);
  for (size_t i = 0; i < count; ++i) {
    check(std::isfinite(layout.origins[i].value) && std::isfinite(layout.sizes_along[i].value));
    check(layout.sizes_along[i].value >= 0);
    check(i == 0 ? layout.origins[i].value == 0 : layout.origins[i] >= layout.origins[i - 1]);
  }
  const float content = layout.content_length(axis).value;
  check(std::isfinite(content) && content >= 0);

  for (int probe = 0; probe < 16 && in.size > 0; ++probe) {
    const float start = in.length(64);
    const float viewport = std::fabs(in.length(4));
    check_range(layout, px(start), px(start + viewport));
    if (count == 0 || !std::isfinite(viewport)) continue;
    const size_t item = in.take<uint32_t>() % count;
    const auto strategy = dedo_rive::virtual_list::ScrollStrategy(in.byte() & 1);
    const Pixels shown = dedo_rive::virtual_list::offset_for_item(layout.origins[item], layout.sizes_along[item],
                                                                  px(viewport), px(in.length(64)), strategy);
    const float clamped = dedo_rive::virtual_list::clamp_list_offset(shown, px(viewport), px(content)).value;
    check(std::isfinite(clamped) && clamped <= 0 && clamped >= std::min(viewport - content, 0.0f));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  if (in.byte() & 1)
    run_list(in);
  else
    run_scrollbar(in);
  return 0;
}
