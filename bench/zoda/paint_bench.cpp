// Painting into a window's scene on the headless test platform: a styled box, and an 80-glyph
// shaped line with decorations.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/scene/scene.h"
#include "zoda/style/style.h"
#include "zoda/text_system/text_system.h"
#include "zoda/text_system/line.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace {

using namespace zoda;

struct Root : zoda_test::DrawsNothing<Root> {};

// Runs `f(Window&, App&)` inside an update of a new headless window.
template <class F>
void in_window(F&& f) {
  zoda_test::TestApp t;
  auto window = t.open_window<Root>(
      [](Window&, App& app) { return app.new_entity<Root>([](Context<Root>&) { return Root{}; }); });
  (void)t.update([&](App& app) {
    return app.update_window(window, [&](AnyView, Window& w, App& inner) { f(w, inner); });
  });
}

// A scene keeps growing while painted into; it is emptied every so often, as frames do.
constexpr int kPaintsPerFrame = 256;

// Background, border and two shadows: two shadows, one background quad and a border split into
// four strips around its hole.
void BM_StylePaint(benchmark::State& state) {
  Style style;
  style.background = style::Fill{Background::from(Hsla{0.5f, 0.5f, 0.5f, 1})};
  style.border_color = Hsla{0.1f, 1, 0.5f, 1};
  style.border_widths = Edges<AbsoluteLength>::all(px(1));
  style.corner_radii = Corners<AbsoluteLength>::all(px(4));
  style.box_shadow = {style::BoxShadow{Hsla{0, 0, 0, 0.3f}, {px(0), px(2)}, px(6), px(0), false},
                      style::BoxShadow{Hsla{0, 0, 0, 0.2f}, {px(0), px(1)}, px(2), px(0), true}};
  in_window([&](Window& window, App& app) {
    Scene& scene = window.next_frame_scene();
    int painted = 0;
    for (auto _ : state) {
      float x = float(painted % 16) * 40;
      style.paint({{px(x), px(float(painted / 16) * 30)}, {px(36), px(24)}}, window, app, [](Window&, App&) {});
      if (++painted == kPaintsPerFrame) {
        scene.clear();
        painted = 0;
      }
    }
  });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StylePaint);

// An 80-character line in three runs, one underlined, painted glyph by glyph from the atlas.
void BM_PaintShapedLine80(benchmark::State& state) {
  in_window([&](Window& window, App& app) {
    std::string text;
    for (int i = 0; i < 80; ++i) text.push_back(char('a' + i % 26));
    TextRun plain{30, text_system::font(".VavMono"), Hsla{0, 0, 0, 1}, std::nullopt, std::nullopt, std::nullopt};
    TextRun underlined = plain;
    underlined.len = 20;
    underlined.underline = text_system::UnderlineStyle{px(1), std::nullopt, false};
    std::vector<TextRun> runs{plain, underlined, plain};
    text_system::ShapedLine line = window.text_system().shape_line(SharedString(text), px(14), runs);
    Scene& scene = window.next_frame_scene();
    for (auto _ : state) {
      Result<void> painted = line.paint({px(0), px(0)}, px(20), style::TextAlign::Left, std::nullopt, window, app);
      benchmark::DoNotOptimize(painted);
      scene.clear();
    }
  });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintShapedLine80);

}  // namespace
