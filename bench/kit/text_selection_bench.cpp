// The window text selection: one pointer move of a drag over 100 selectable labels (the hit
// test, publishing the snapshots and the next frame's registrations; target 0.5 ms, half the
// interval of a 1 kHz mouse), and 1,000 labels registering in an idle window (target 50 µs in
// all: that path updates no entity).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kit/base/text_selection/participant.h"
#include "kit/base/text_selection/window_state.h"
#include "scene_window.h"
#include "tools/zoda_demo/selection_page.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"

namespace kit_text_selection_bench {
namespace {

using zoda::App;
using zoda::Window;
using zoda::px;
namespace page = zoda_demo::selection_page;

struct LabelsView {
  page::Options options;
  zoda::AnyElement render(Window& window, zoda::Context<LabelsView>& cx) {
    return page::root(options, window, cx.app());
  }
};

// The whole frame after the move too: layout, the labels' text and painting.
void text_selection_drag_frame(benchmark::State& state) {
  page::Options options;
  options.labels.clear();
  for (int i = 0; i < 100; ++i) options.labels.push_back("Label number " + std::to_string(i) + " of the page.");
  kit_bench::SceneWindow<LabelsView> scene({px(640), px(4100)}, [&](App& app) {
    return app.new_entity<LabelsView>([&](zoda::Context<LabelsView>&) { return LabelsView{options}; });
  });
  scene.frame();
  auto& native = scene.app().platform_window(scene.handle());
  const zoda::Point<zoda::Pixels> start{px(21), px(30)};
  (void)native.simulate_input(zoda::MouseMoveEvent{start, std::nullopt, {}});
  (void)native.simulate_input(zoda::MouseDownEvent{zoda::MouseButton::Left, start, {}, 1, false});
  scene.app().run_until_parked();
  int i = 0;
  for (auto _ : state) {
    // Down and up the page, so that every move changes what half the labels hold.
    const float y = 40 + float((i++ * 37) % 4000);
    (void)native.simulate_input(zoda::MouseMoveEvent{{px(100), px(y)}, zoda::MouseButton::Left, {}});
    native.simulate_frame_request();
    scene.app().run_until_parked();
  }
}
BENCHMARK(text_selection_drag_frame)->Unit(benchmark::kMicrosecond);

// The selection's own work for one move: the hit test and publishing at the new point, then the
// 100 registrations of the next frame and its finish.
void text_selection_drag(benchmark::State& state) {
  kit_bench::SceneWindow<LabelsView> scene({px(640), px(4100)}, [&](App& app) {
    return app.new_entity<LabelsView>([&](zoda::Context<LabelsView>&) { return LabelsView{page::Options{{}, {}, {}}}; });
  });
  scene.frame();
  std::vector<dedo_rive::TextSelectionHandle> handles;
  scene.app().update([&](App& app) {
    for (int i = 0; i < 100; ++i) handles.emplace_back(app);
  });
  auto registration = [](size_t i) {
    zoda::Hitbox hitbox;
    hitbox.bounds = {{px(20), px(20 + float(i) * 40)}, {px(400), px(20)}};
    hitbox.content_mask.bounds = {{px(0), px(0)}, {px(640), px(4100)}};
    dedo_rive::text_selection::TextSelectionRegistration r(hitbox, hitbox.bounds);
    r.text_bounds = {hitbox.bounds};
    r.order = i + 1;
    return r;
  };
  scene.app().update([&](App& app) {
    (void)app.update_window(scene.handle(), [&](zoda::AnyView, Window& window, App& a) {
      auto selection = dedo_rive::WindowSelectionState::existing(window.window_id(), a);
      for (size_t i = 0; i < handles.size(); ++i) handles[i].register_(registration(i), window, a);
      dedo_rive::text_selection::update_selection(
          *selection, a, [&](dedo_rive::WindowSelectionState& s, dedo_rive::text_selection::SelectionContext& cx) {
            s.begin_in_window(false, nullptr, cx, {px(21), px(30)});
          });
      int step = 0;
      for (auto _ : state) {
        const float y = 40 + float((step++ * 37) % 4000);
        dedo_rive::text_selection::update_selection(
            *selection, a, [&](dedo_rive::WindowSelectionState& s, dedo_rive::text_selection::SelectionContext& cx) {
              s.update_in_window(nullptr, cx, {px(100), px(y)});
            });
        for (size_t i = 0; i < handles.size(); ++i) handles[i].register_(registration(i), window, a);
        dedo_rive::WindowSelectionState::finish_frame_deferred(selection->downgrade(), window, a);
      }
    });
  });
}
BENCHMARK(text_selection_drag)->Unit(benchmark::kMicrosecond);

void text_selection_idle_register(benchmark::State& state) {
  kit_bench::SceneWindow<LabelsView> scene({px(640), px(200)}, [&](App& app) {
    return app.new_entity<LabelsView>([&](zoda::Context<LabelsView>&) { return LabelsView{page::Options{{}, {}, {}}}; });
  });
  scene.frame();
  std::vector<dedo_rive::TextSelectionHandle> handles;
  scene.app().update([&](App& app) {
    for (int i = 0; i < 1000; ++i) handles.emplace_back(app);
  });
  scene.app().update([&](App& app) {
    (void)app.update_window(scene.handle(), [&](zoda::AnyView, Window& window, App& a) {
      for (auto _ : state) {
        for (size_t i = 0; i < handles.size(); ++i) {
          zoda::Hitbox hitbox;
          hitbox.bounds = {{px(0), px(float(i) * 20)}, {px(200), px(20)}};
          dedo_rive::text_selection::TextSelectionRegistration r(hitbox, hitbox.bounds);
          r.order = i + 1;
          handles[i].register_(std::move(r), window, a);
        }
      }
    });
  });
}
BENCHMARK(text_selection_idle_register)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kit_text_selection_bench
