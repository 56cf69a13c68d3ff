// Frames of div trees: 2,000 nested divs, each with an id, a hover style and a mouse listener,
// rendered, laid out, prepainted and painted by a root view; and the same tree split into 20
// cached views of 100 divs, of which one is notified before each frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/base/color.h"
#include "zoda/elements/div_element.h"
#include "zoda/element/view_element.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace {

using zoda::App;
using zoda::Window;

zoda::style::Fill div_bench_fill(uint32_t hex) {
  return zoda::style::Fill{zoda::Background::from(zoda::color::rgb(hex).to_hsla())};
}

// One row: a div holding 99 leaves, each 8 x 8 with a hover style and a mouse-down listener.
zoda::AnyElement div_bench_row(uint64_t row) {
  auto line = zoda::div().id(zoda::ElementId::integer(row));
  line.style().display = zoda::style::Display::Flex;
  line.style().size.height = zoda::px(8);
  for (uint64_t column = 0; column < 99; ++column) {
    auto leaf = zoda::div()
                    .id(zoda::ElementId::integer(column))
                    .hover([](zoda::StyleRefinement s) {
                      s.background = div_bench_fill(0x0078ff);
                      return s;
                    })
                    .on_any_mouse_down([](const zoda::MouseDownEvent&, Window&, App&) {});
    leaf.style().size.width = zoda::px(8);
    leaf.style().size.height = zoda::px(8);
    leaf.style().background = div_bench_fill(0x3c3c3c);
    (void)std::move(line).child(std::move(leaf));
  }
  return zoda::element::into_any(std::move(line));
}

// Rows [first, first + count) in a column.
zoda::AnyElement div_bench_rows(uint64_t first, uint64_t count) {
  zoda::Div column = zoda::div();
  column.style().display = zoda::style::Display::Flex;
  column.style().flex_direction = zoda::style::FlexDirection::Column;
  for (uint64_t row = first; row < first + count; ++row) (void)std::move(column).child(div_bench_row(row));
  return zoda::element::into_any(std::move(column));
}

struct DivTreeView {
  zoda::AnyElement render(Window&, zoda::app::Context<DivTreeView>&) { return div_bench_rows(0, 20); }
};

// 20 rows of 100 divs: 2,000 divs with the rows' own and the column.
void BM_DivTree2000(benchmark::State& state) {
  zoda_test::TestApp t;
  std::optional<zoda::EntityId> root;
  zoda::WindowHandle<DivTreeView> handle = t.open_window<DivTreeView>([&](Window&, App& app) {
    auto view = app.new_entity<DivTreeView>([](auto&) { return DivTreeView{}; });
    root = view.entity_id();
    return view;
  });
  auto frame = [&] {
    t.update([&](App& app) {
      app.notify(*root);
      (void)app.update_window(handle, [](zoda::AnyView, Window& window, App& inner) { window.draw(inner).clear(inner); });
    });
  };
  frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_DivTree2000)->Name("div_tree_2000")->Unit(benchmark::kMillisecond);

struct DivRowView {
  uint64_t row = 0;
  zoda::AnyElement render(Window&, zoda::app::Context<DivRowView>&) { return div_bench_row(row); }
};

struct DivCachedRoot {
  std::vector<zoda::AnyView> rows;
  zoda::AnyElement render(Window&, zoda::app::Context<DivCachedRoot>&) {
    zoda::Div column = zoda::div();
    column.style().display = zoda::style::Display::Flex;
    column.style().flex_direction = zoda::style::FlexDirection::Column;
    zoda::StyleRefinement row_style;
    row_style.size.width = zoda::px(800);
    row_style.size.height = zoda::px(8);
    for (const zoda::AnyView& row : rows) (void)std::move(column).child(zoda::AnyView(row).cached(row_style));
    return zoda::element::into_any(std::move(column));
  }
};

// The same tree with each row a cached view; one row is notified before each frame.
void BM_DivTree2000Cached(benchmark::State& state) {
  zoda_test::TestApp t;
  std::vector<zoda::EntityId> rows;
  zoda::WindowHandle<DivCachedRoot> handle = t.open_window<DivCachedRoot>([&](Window&, App& app) {
    DivCachedRoot root;
    for (uint64_t row = 0; row < 20; ++row) {
      auto view = app.new_entity<DivRowView>([row](auto&) { return DivRowView{row}; });
      rows.push_back(view.entity_id());
      root.rows.emplace_back(std::move(view));
    }
    return app.new_entity<DivCachedRoot>([&](auto&) { return std::move(root); });
  });
  size_t next = 0;
  auto frame = [&](bool notify) {
    t.update([&](App& app) {
      if (notify) app.notify(rows[next++ % rows.size()]);
      (void)app.update_window(handle, [](zoda::AnyView, Window& window, App& inner) { window.draw(inner).clear(inner); });
    });
  };
  frame(false);
  for (auto _ : state) frame(true);
}
BENCHMARK(BM_DivTree2000Cached)->Name("div_tree_2000_cached")->Unit(benchmark::kMicrosecond);

}  // namespace
