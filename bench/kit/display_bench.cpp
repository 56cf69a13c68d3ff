// The page list of a pagination control, built anew every frame: seven entries over 200 pages,
// the current page walking through all of them so the near-start, middle and near-end shapes
// all count.
//
// Target: kit_pagination_items <= 1 us.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "kit/base/display/pagination_state.h"

namespace {

using dedo_rive::PaginationItem;
using dedo_rive::PaginationState;

void BM_PaginationItems(benchmark::State& state) {
  constexpr size_t kTotal = 200;
  size_t current = 1;
  for (auto _ : state) {
    std::vector<PaginationItem> items = PaginationState(current, kTotal).visible_pages(7).items();
    benchmark::DoNotOptimize(items.data());
    benchmark::ClobberMemory();
    current = current == kTotal ? 1 : current + 1;
  }
}
BENCHMARK(BM_PaginationItems)->Name("kit_pagination_items");

}  // namespace
