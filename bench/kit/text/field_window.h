// A text field of the component kit in a headless window of its own (the Linux text system with
// DejaVu Sans and DejaVu Sans Mono; frames drawn and handed to the test platform, never
// presented), and the percentiles of timed samples: what the text element benchmarks share.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "kit/base/init.h"
#include "kit/base/input/base/state.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/input/input_handler.h"
#include "zoda/window/window.h"
#include "zoda_linux/text/text_system.h"
#include "zoda_test/app.h"
#include "zoda_test/platform.h"

namespace field_window {

using dedo_rive::input::InputBaseState;
using zoda::px;

inline constexpr float kWidth = 800, kHeight = 600, kLineHeight = 20;

// The root view: the field filling the window, in its font.
template <class M>
struct FieldRoot {
  std::optional<zoda::Entity<InputBaseState<M>>> field;
  const char* family = "DejaVu Sans";

  zoda::AnyElement render(zoda::Window&, zoda::Context<FieldRoot>&) {
    zoda::Div d = zoda::div();
    auto& s = d.style();
    s.display = zoda::style::Display::Flex;
    s.flex_direction = zoda::style::FlexDirection::Column;
    s.size.width = zoda::relative(1.0f);
    s.size.height = zoda::relative(1.0f);
    s.text.font_family = zoda::SharedString(family);
    s.text.font_size = zoda::AbsoluteLength(px(14));
    s.text.line_height = zoda::DefiniteLength(px(kLineHeight));
    if (field) d = std::move(d).child(zoda::element::into_any_element(zoda::Entity<InputBaseState<M>>(*field)));
    return zoda::element::into_any_element(std::move(d));
  }
};

// One field of mode M in a window of its own, focused, the window active.
template <class M>
class FieldWindow {
 public:
  using State = InputBaseState<M>;

  // `setup(State&, Window&, Context&)` configures the new field.
  template <class Setup>
  FieldWindow(const char* family, Setup setup)
      : app_(std::make_shared<zoda_linux::text::LinuxTextSystem>(std::vector<std::string>{
            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"})) {
    app_.update([](zoda::App& app) { dedo_rive::init(app); });
    handle_ = app_.open_window<FieldRoot<M>>([&](zoda::Window& window, zoda::App& app) {
      auto field = app.new_entity<State>([&](typename State::Context& cx) {
        State state(window, cx);
        setup(state, window, cx);
        return state;
      });
      field_ = field;
      return app.new_entity<FieldRoot<M>>([&](zoda::Context<FieldRoot<M>>&) { return FieldRoot<M>{field, family}; });
    });
    platform().simulate_resize({px(kWidth), px(kHeight)}, 1.0f);
    platform().simulate_activation(true);
    frame();
    with_field([](State& s, zoda::Window& window, typename State::Context&) { window.focus(s.focus_handle); });
    frame();
  }

  zoda_test::TestPlatformWindow& platform() { return app_.platform_window(*handle_); }
  zoda_test::TestApp& app() { return app_; }

  void frame() {
    platform().simulate_frame_request();
    app_.run_until_parked();
  }
  // Replaces the range (UTF-16) of the focused field through the window's input handler.
  void type(std::optional<zoda::Utf16Range> range, std::string text) {
    auto handler = platform().take_input_handler();
    if (!handler) return;
    handler->replace_text_in_range(range, std::move(text));
    platform().set_input_handler(std::move(handler));
    app_.run_until_parked();
  }
  template <class F>
  void with_field(F&& f) {
    app_.update([&](zoda::App& app) {
      (void)app.update_window(*handle_, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
        field_->update(inner, [&](State& s, typename State::Context& cx) { f(s, w, cx); });
      });
    });
  }
  // f(const State&) on the field as it is now.
  template <class F>
  decltype(auto) read_field(F&& f) {
    return app_.read([&](const zoda::App& app) -> decltype(auto) { return f(field_->read(app)); });
  }
  template <class F>
  decltype(auto) in_window(F&& f) {
    return app_.update([&](zoda::App& app) {
      return *app.update_window(*handle_, [&](zoda::AnyView, zoda::Window& w, zoda::App&) { return f(w); });
    });
  }

 private:
  zoda_test::TestApp app_;
  std::optional<zoda::WindowHandle<FieldRoot<M>>> handle_;
  std::optional<zoda::Entity<State>> field_;
};

// The thread's CPU time in microseconds: on a loaded machine the wall time also holds the time
// the thread waited for a core.
inline double cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Edit-to-frame samples, wall and CPU time.
struct Samples {
  std::vector<double> wall_us, cpu_us;
  std::chrono::steady_clock::time_point wall_start;
  double cpu_start = 0;

  void start() {
    wall_start = std::chrono::steady_clock::now();
    cpu_start = field_window::cpu_us();
  }
  void stop() {
    wall_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wall_start).count());
    cpu_us.push_back(field_window::cpu_us() - cpu_start);
  }
};

inline void set_percentiles(benchmark::State& bs, Samples samples) {
  if (samples.wall_us.empty()) return;
  auto at = [](std::vector<double>& v, double p) {
    std::ranges::sort(v);
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
  };
  bs.counters["p50_us"] = at(samples.wall_us, 0.50);
  bs.counters["p99_us"] = at(samples.wall_us, 0.99);
  bs.counters["p50_cpu_us"] = at(samples.cpu_us, 0.50);
  bs.counters["p99_cpu_us"] = at(samples.cpu_us, 0.99);
}

}  // namespace field_window
