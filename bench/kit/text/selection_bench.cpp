// Word steps in one 10 MB line of prose: each step segments only the words next to the caret, so
// it costs the same wherever the caret is in the line (a step that copied the rest of the line
// would cost milliseconds). Forward and backward steps alternate from spread-out offsets.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "kit/base/input/base/movement.h"
#include "kit/base/input/base/rope.h"

namespace kit_selection_bench {
namespace {

using dedo_rive::input::Bias;
using dedo_rive::input::CursorText;
using dedo_rive::input::Rope;

const Rope& ten_mb_line() {
  static const Rope rope = [] {
    const char* words[] = {"lorem ", "ipsum, ", "dolor ", "sit_amet ", "caf\xC3\xA9 ", "42 ", "na\xC3\xAFve. "};
    std::string s;
    s.reserve(10u << 20);
    for (size_t i = 0; s.size() < (10u << 20); i = (i + 3) % 7) s += words[i];
    return Rope(s);
  }();
  return rope;
}

void BM_WordStep10MBLine(benchmark::State& state) {
  const Rope& rope = ten_mb_line();
  CursorText text{rope};
  size_t offset = 0;
  size_t sink = 0;
  for (auto _ : state) {
    offset = rope.clip_offset((offset + 1234567) % rope.len(), Bias::Left);
    sink += dedo_rive::input::next_end_of_word_at(text, offset);
    sink += dedo_rive::input::previous_start_of_word_at(text, offset);
  }
  benchmark::DoNotOptimize(sink);
  state.SetLabel("one forward and one backward step");
}
BENCHMARK(BM_WordStep10MBLine)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kit_selection_bench
