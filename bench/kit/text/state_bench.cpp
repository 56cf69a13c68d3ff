// The text state's pipeline on large inputs: a 100 MB value set into a text area (no layout),
// and typing at a thousand carets.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "bench/common/smoke.h"
#include "bench/kit/text/state_bench_fixture.h"

namespace kit_state_bench {
namespace {

using dedo_rive::input::InputBaseState;
using dedo_rive::input::Selection;
using dedo_rive::input::TextareaMode;
using State = InputBaseState<TextareaMode>;

using StateBench = StateBenchOf<TextareaMode>;

std::string prose(size_t bytes) {
  // The line is 74 bytes with its newline, and the result is cut to exactly `bytes`, so it can end
  // in the middle of a line: 100 bytes are two lines (148) cut back to 100.
  const std::string line = "The quick brown fox jumps over the lazy dog, and then it naps in the sun.\n";
  std::string out;
  // Room for one line more than asked, since the loop may overshoot by up to a line before the
  // cut; the string never reallocates while it grows.
  out.reserve(bytes + line.size());
  while (out.size() < bytes) out += line;
  out.resize(bytes);
  return out;
}

void BM_SetValue100MB(benchmark::State& bs) {
  StateBench b;
  const std::string value = prose(size_t{100} << 20);
  size_t history = 0;
  for (auto _ : bs) {
    b.with([&](State& s, zoda::Window& w, State::Context& cx) {
      s.set_value(value, w, cx);
      // Overwritten in every iteration, so the counter reports the undo and redo steps held after
      // the last set.
      history = s.history.undo_stack().size() + s.history.redo_stack().size();
    });
  }
  bs.counters["history_steps"] = static_cast<double>(history);
  bs.SetBytesProcessed(static_cast<int64_t>(bs.iterations() * value.size()));
}
BENCHMARK(BM_SetValue100MB)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(5));

void BM_TypeAt1000Carets(benchmark::State& bs) {
  StateBench b;
  const size_t lines = 1000;
  std::string value;
  for (size_t i = 0; i < lines; ++i) value += "line " + std::to_string(i) + "\n";
  size_t steps_before = 0;
  size_t keystrokes = 0;
  b.with([&](State& s, zoda::Window& w, State::Context& cx) {
    s.set_value(value, w, cx);
    std::vector<Selection> carets;
    for (size_t i = 0; i < lines; ++i) {
      Selection c;
      c.id = s.selections.take_id();
      // An empty selection at the end of line i, in offsets of the text just set, so the value has
      // to be set first.
      c.start = c.end = s.text.line_end_offset(i);
      carets.push_back(c);
    }
    s.selections.replace_all(std::move(carets));
  });
  for (auto _ : bs) {
    b.with([&](State& s, zoda::Window& w, State::Context& cx) {
      steps_before = s.history.undo_stack().size();
      s.replace_text_in_range(std::nullopt, "x", w, cx);
      benchmark::DoNotOptimize(s.text.len());
      // A keystroke may add one undo step or none, however many carets it edits: from 4 steps, 5
      // passes and 6 fails the run.
      if (s.history.undo_stack().size() > steps_before + 1) bs.SkipWithError("more than one undo step");
    });
    ++keystrokes;
  }
  bs.counters["carets"] = static_cast<double>(lines);
}
BENCHMARK(BM_TypeAt1000Carets)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kit_state_bench
