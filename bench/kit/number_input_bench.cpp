// Number inputs:
//   - kit_step_value: the arithmetic of one step, "1.50" up by 0.1 into "1.60" (parse, precision,
//     formatting);
//   - kit_number_input_key: Up pressed in a focused number input (alternating with Down, so the
//     value never reaches a bound), through the key binding, the step and the text state's
//     replacement, to the next frame the headless window draws; `p99_us` is the 99th percentile
//     of those key-to-frame times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "kit/base/input/input.h"
#include "kit/base/number_input/number_input.h"
#include "kit/base/number_input/step_value.h"
#include "scene_window.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/keystroke.h"
#include "zoda_test/platform.h"

namespace kit_number_input_bench {
namespace {

using dedo_rive::number_input::NumberState;
using dedo_rive::number_input::StepDirection;
using zoda::App;
using zoda::Window;

void kit_step_value(benchmark::State& state) {
  for (auto _ : state) {
    std::optional<std::string> next =
        dedo_rive::number_input::step_value("1.50", StepDirection::Increment, std::nullopt, std::nullopt, 0.1);
    benchmark::DoNotOptimize(next);
  }
}
BENCHMARK(kit_step_value);

// A page holding one number input over its own text state.
struct NumberPage {
  std::optional<zoda::Entity<NumberState>> number;

  zoda::AnyElement render(Window& window, zoda::Context<NumberPage>& cx) {
    if (!number) {
      number = cx.app().new_entity<NumberState>([&](NumberState::Context& ncx) {
        NumberState s(window, ncx);
        s.number_step->step = 0.1;
        s.number_step->min = 0;
        s.number_step->max = 10;
        s.set_value("1.50", window, ncx);
        return s;
      });
      number->read(cx.app()).focus_handle.focus(window, cx.app());
    }
    dedo_rive::NumberInput input =
        dedo_rive::NumberInput(*number).input(dedo_rive::Input(*number).render(window, cx.app()));
    input.style().size.width = zoda::px(200);
    input.style().size.height = zoda::px(32);
    return zoda::element::into_any_element(zoda::div().size_full().child(std::move(input)));
  }
};

void kit_number_input_key(benchmark::State& state) {
  std::optional<zoda::Entity<NumberPage>> page;
  kit_bench::SceneWindow<NumberPage> w({zoda::px(320), zoda::px(120)}, [&](App& app) {
    page = app.new_entity<NumberPage>([](zoda::Context<NumberPage>&) { return NumberPage{}; });
    return *page;
  });
  w.frame();
  w.frame();
  const zoda::Keystroke up = *zoda::Keystroke::parse("up");
  const zoda::Keystroke down = *zoda::Keystroke::parse("down");
  // One Up before measuring: the key must reach the input, or there is nothing to measure.
  auto press = [&](const zoda::Keystroke& key) {
    (void)w.app().platform_window(w.handle()).simulate_input(zoda::KeyDownEvent{key, false, false});
    (void)w.app().platform_window(w.handle()).simulate_input(zoda::KeyUpEvent{key});
    w.app().platform_window(w.handle()).simulate_frame_request();
    w.app().run_until_parked();
  };
  auto text = [&] {
    return w.app().read([&](const App& app) { return page->read(app).number->read(app).text.to_string(); });
  };
  press(up);
  if (text() != "1.60") state.SkipWithError("Up did not step the number input");
  press(down);
  std::vector<double> samples;
  bool going_up = true;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const zoda::Keystroke& key = going_up ? up : down;
    press(key);
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    going_up = !going_up;
  }
  if (!samples.empty()) {
    std::ranges::sort(samples);
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
  }
}
BENCHMARK(kit_number_input_key);

}  // namespace
}  // namespace kit_number_input_bench
