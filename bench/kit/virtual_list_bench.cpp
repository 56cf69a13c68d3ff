// Virtual list frames in a headless 400 x 600 window (layout, prepaint and paint of the rows in
// view): 1,000,000 rows and 1,000 rows of 20 px, scrolled 20 px before every frame, whose cost
// must not grow with the count, and 1,000,000 rows whose sizes change in one row before every
// frame, which rebuilds their positions. The framework's `uniform_list_1m_scroll` runs in the same
// program (bench/kit/CMakeLists.txt), so the two compare within one run.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kit/base/virtual_list/virtual_list.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/base/color.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace kit_virtual_list_bench {
namespace {

using dedo_rive::VirtualListScrollHandle;
using dedo_rive::virtual_list::Axis;
using dedo_rive::virtual_list::ItemSizes;
using dedo_rive::virtual_list::make_item_sizes;
using zoda::App;
using zoda::Context;
using zoda::IndexRange;
using zoda::Window;

zoda::Div row(size_t index, zoda::Pixels height) {
  static const uint32_t colors[4] = {0xffffff, 0xe0e0ff, 0xffffe0, 0xe0ffe0};
  zoda::Div d = zoda::div();
  d.style().size.height = height;
  d.style().background = zoda::style::Fill{zoda::Background::from(zoda::color::rgb(colors[index % 4]).to_hsla())};
  return d;
}

ItemSizes rows_of(size_t count, float height) {
  return make_item_sizes(std::vector<zoda::Size<zoda::Pixels>>(count, {zoda::px(0), zoda::px(height)}));
}

struct RowsView {
  ItemSizes sizes;
  VirtualListScrollHandle scroll;
  size_t rendered = 0;  // rows asked of the renderer, measured ones included
  zoda::AnyElement render(Window&, Context<RowsView>& cx) {
    dedo_rive::VirtualList list =
        dedo_rive::virtual_list::virtual_list(
            cx.entity(), "rows", Axis::Vertical, sizes,
            [](RowsView& v, IndexRange range, Window&, Context<RowsView>&) {
              std::vector<zoda::Div> rows;
              rows.reserve(range.size());
              v.rendered += range.size();
              for (size_t i = range.start; i < range.end; ++i) rows.push_back(row(i, (*v.sizes)[i].height));
              return rows;
            })
            .track_scroll(scroll);
    list.style().size.width = zoda::px(400);
    list.style().size.height = zoda::px(600);
    return zoda::element::into_any(std::move(list));
  }
};

// Opens a window of the view, then runs `step` and one frame per iteration.
template <class Step>
void virtual_list_frames(benchmark::State& bench, RowsView view_value, Step step) {
  zoda_test::TestApp t;
  std::optional<zoda::Entity<RowsView>> view;
  zoda::WindowHandle<RowsView> handle = t.open_window<RowsView>([&](Window&, App& app) {
    view = app.new_entity<RowsView>([&](auto&) { return std::move(view_value); });
    return *view;
  });
  auto frame = [&] {
    t.update([&](App& app) {
      view->update(app, [&](RowsView& v, Context<RowsView>& cx) {
        step(v);
        cx.notify();
      });
      (void)app.update_window(handle, [](zoda::AnyView, Window& window, App& inner) { window.draw(inner).clear(inner); });
    });
  };
  frame();
  const size_t before = t.read([&](const App& app) { return view->read(app).rendered; });
  for (auto _ : bench) frame();
  const size_t rendered = t.read([&](const App& app) { return view->read(app).rendered; }) - before;
  bench.counters["rows"] = benchmark::Counter(static_cast<double>(rendered), benchmark::Counter::kAvgIterations);
}

// 20 px further down before every frame, back to the top past the end.
void scrolled_frames(benchmark::State& bench, size_t count) {
  const float lowest = -(20.0f * static_cast<float>(count) - 600.0f);
  float y = 0;
  virtual_list_frames(bench, RowsView{rows_of(count, 20), {}}, [&](RowsView& v) {
    y = y - 20.0f < lowest ? 0.0f : y - 20.0f;
    v.scroll.set_offset({zoda::px(0), zoda::px(y)});
  });
}

void kit_virtual_list_1m_scroll(benchmark::State& bench) { scrolled_frames(bench, 1'000'000); }
BENCHMARK(kit_virtual_list_1m_scroll)->Unit(benchmark::kMillisecond);

void kit_virtual_list_1k_scroll(benchmark::State& bench) { scrolled_frames(bench, 1'000); }
BENCHMARK(kit_virtual_list_1k_scroll)->Unit(benchmark::kMillisecond);

// Two size vectors that differ in one row, given in turn: every frame compares them and rebuilds.
void kit_virtual_list_rebuild_1m(benchmark::State& bench) {
  std::vector<zoda::Size<zoda::Pixels>> changed(1'000'000, {zoda::px(0), zoda::px(20)});
  changed[500'000].height = zoda::px(28);
  ItemSizes sizes[2] = {rows_of(1'000'000, 20), make_item_sizes(std::move(changed))};
  size_t turn = 0;
  virtual_list_frames(bench, RowsView{sizes[0], {}}, [&](RowsView& v) { v.sizes = sizes[++turn % 2]; });
}
BENCHMARK(kit_virtual_list_rebuild_1m)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kit_virtual_list_bench
