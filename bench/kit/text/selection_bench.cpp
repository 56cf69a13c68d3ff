// Word steps in one 10 MB line of prose: each step segments only the words next to the caret, so
// it costs the same wherever the caret is in the line (a step that copied the rest of the line
// would cost milliseconds). Forward and backward steps alternate from spread-out offsets.
//
// Caret steps (one character right and one left, as the arrow keys, Backspace and Delete take
// them) walking through a 1 MB line: of prose, and of text in which most characters are clusters
// of several (flags, emoji with skin tones and joiners, accents, Hebrew points, Arabic vowels).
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

const Rope& one_mb_line(bool clusters) {
  static const Rope prose = [] {
    const char* words[] = {"lorem ", "ipsum, ", "dolor ", "sit_amet ", "caf\xC3\xA9 ", "42 ", "na\xC3\xAFve. "};
    std::string s;
    for (size_t i = 0; s.size() < (1u << 20); i = (i + 3) % 7) s += words[i];
    return Rope(s);
  }();
  static const Rope mixed = [] {
    const char* words[] = {
        "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 ",                                      // a flag
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ",                                      // a thumb with a skin tone
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 ",  // a family
        "e\xCC\x81te\xCC\x81 ",                                                   // accents
        "\xD7\xA9\xD6\xB8\xD7\x81\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D ",                    // Hebrew with points
        "\xD8\xA8\xD9\x90\xD8\xB3\xD9\x92\xD9\x85\xD9\x90 ",                              // Arabic with vowels
    };
    std::string s;
    for (size_t i = 0; s.size() < (1u << 20); i = (i + 1) % 6) s += words[i];
    return Rope(s);
  }();
  return clusters ? mixed : prose;
}

void BM_CaretStep1MBLine(benchmark::State& state) {
  const Rope& rope = one_mb_line(state.range(0) != 0);
  CursorText text{rope};
  size_t right = 0, left = rope.len();
  for (auto _ : state) {
    right = dedo_rive::input::next_boundary(text, right);
    if (right == rope.len()) right = 0;
    left = dedo_rive::input::previous_boundary(text, left);
    if (left == 0) left = rope.len();
  }
  benchmark::DoNotOptimize(right + left);
  state.SetLabel(state.range(0) ? "clusters: one step right and one left" : "prose: one step right and one left");
}
BENCHMARK(BM_CaretStep1MBLine)->ArgName("clusters")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace kit_selection_bench
