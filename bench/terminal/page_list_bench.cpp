// Page-list throughput: rows added at the bottom (with and without a full scrollback),
// rows cloned between pages, and style interning.
#include <benchmark/benchmark.h>

#include "terminal/page/page.h"
#include "terminal/page/page_list.h"

namespace {

void BM_GrowWithinLimit(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto list = terminal::PageList::init(80, 24);
    state.ResumeTiming();
    for (int i = 0; i < 10'000; ++i) benchmark::DoNotOptimize(list->grow());
  }
  state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_GrowWithinLimit);

// At the byte limit every new page recycles the oldest one.
void BM_GrowRecycling(benchmark::State& state) {
  terminal::PageList::Options o;
  o.max_bytes = 2'000'000;
  auto list = terminal::PageList::init(80, 24, o);
  for (int i = 0; i < 10'000; ++i) (void)list->grow();
  for (auto _ : state) benchmark::DoNotOptimize(list->grow());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GrowRecycling);

void BM_CloneStyledRow(benchmark::State& state) {
  auto list = terminal::PageList::init(80, 24);
  auto& src = list->first->page;
  for (uint16_t x = 0; x < 80; ++x) {
    src.get_cell(x, 0) = terminal::page::Cell::init('a' + x % 26);
    auto id = src.styles.add(src.memory, terminal::style::Style{.flags = static_cast<uint16_t>(x % 8)}, {});
    src.get_cell(x, 0).set_style_id(*id);
  }
  src.get_row(0).set_styled(true);
  auto other = terminal::PageList::init(80, 24);
  auto& dst = other->first->page;
  for (auto _ : state) benchmark::DoNotOptimize(dst.clone_row_from(src, dst.get_row(1), src.get_row(0)));
  state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_CloneStyledRow);

}  // namespace
