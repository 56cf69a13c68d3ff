// Frames of scrolling lists: a uniform list of 1,000,000 rows and a variable list of 100,000
// items, each scrolled by one 20 px step before every frame (layout, prepaint and paint of the
// rows in view).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/base/color.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/list.h"
#include "zoda/elements/uniform_list.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace {

using zoda::App;
using zoda::Window;

// Colours repeat every four rows, so neighbouring rows always differ: index 5 takes entry 1,
// 0xe0e0ff.
zoda::style::Fill list_bench_fill(size_t index) {
  static const uint32_t colors[4] = {0xffffff, 0xe0e0ff, 0xffffe0, 0xe0ffe0};
  return zoda::style::Fill{zoda::Background::from(zoda::color::rgb(colors[index % 4]).to_hsla())};
}

zoda::Div list_bench_row(size_t index, float height) {
  zoda::Div row = zoda::div();
  row.style().size.height = zoda::px(height);
  row.style().background = list_bench_fill(index);
  return row;
}

// Both lists get the same 400 x 600 px box, which bounds the rows in view: about 30 of the uniform
// list's 20 px rows.
template <class E>
E list_bench_sized(E element) {
  element.style().size.width = zoda::px(400);
  element.style().size.height = zoda::px(600);
  return element;
}

// The scroll handle lives in the view because the list element is rebuilt on each render; the
// benchmark's step moves this same handle between frames.
struct UniformRowsView {
  zoda::UniformListScrollHandle scroll;
  zoda::AnyElement render(Window&, zoda::app::Context<UniformRowsView>&) {
    return zoda::element::into_any(list_bench_sized(
        zoda::uniform_list("rows", 1'000'000,
                           [](zoda::IndexRange range, Window&, App&) {
                             // Only the requested range is built, in order, so entry 0 is row
                             // `range.start`, not row 0.
                             std::vector<zoda::Div> rows;
                             rows.reserve(range.size());
                             for (size_t i = range.start; i < range.end; ++i) rows.push_back(list_bench_row(i, 20));
                             return rows;
                           })
            .track_scroll(scroll)));
  }
};

struct VariableItemsView {
  zoda::ListState state{100'000, zoda::px(100)};
  zoda::AnyElement render(Window&, zoda::app::Context<VariableItemsView>&) {
    return zoda::element::into_any(list_bench_sized(zoda::list(state, [](size_t i, Window&, App&) {
      // Heights cycle through 20, 30 and 40 px, averaging 30, so an item's position can't be had
      // by multiplying its index.
      return list_bench_row(i, 20.0f + 10.0f * static_cast<float>(i % 3));
    })));
  }
};

// Opens a window of the view and runs `step` then one frame per iteration.
template <class V, class Step>
void list_bench_frames(benchmark::State& bench, V view_value, Step step) {
  zoda_test::TestApp t;
  std::optional<zoda::Entity<V>> view;
  zoda::WindowHandle<V> handle = t.open_window<V>([&](Window&, App& app) {
    // The value is moved out, so this builder can run only once; `view` keeps the entity for the
    // frames below.
    view = app.new_entity<V>([&](auto&) { return std::move(view_value); });
    return *view;
  });
  auto frame = [&] {
    t.update([&](App& app) {
      view->update(app, [&](V& v, zoda::app::Context<V>& cx) {
        step(v);
        cx.notify();
      });
      (void)app.update_window(handle, [](zoda::AnyView, Window& window, App& inner) { window.draw(inner).clear(inner); });
    });
  };
  // An untimed first frame keeps first-draw costs out of the samples. It also runs `step`, so the
  // first timed uniform frame is at -40 px, not -20.
  frame();
  for (auto _ : bench) frame();
}

void BM_UniformList1mScroll(benchmark::State& bench) {
  float y = 0;
  list_bench_frames(bench, UniformRowsView{}, [&](UniformRowsView& v) {
    // Offsets go negative as the list scrolls down. The rows total 20,000,000 px, so going back to
    // 0 at -19,000,000 keeps the box full of rows. Multiples of 20 this size are still exact in a
    // float.
    y = y <= -19'000'000.0f ? 0.0f : y - 20.0f;
    v.scroll.set_offset({zoda::px(0), zoda::px(y)});
  });
}
BENCHMARK(BM_UniformList1mScroll)->Name("uniform_list_1m_scroll")->Unit(benchmark::kMillisecond);

void BM_List100kScrollBy(benchmark::State& bench) {
  list_bench_frames(bench, VariableItemsView{}, [](VariableItemsView& v) { v.state.scroll_by(zoda::px(20)); });
}
BENCHMARK(BM_List100kScrollBy)->Name("list_100k_scroll_by")->Unit(benchmark::kMillisecond);

}  // namespace
