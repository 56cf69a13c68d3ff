// The text rope under the work a field gives it: an edit pair (insert, then delete, 1 to 16 bytes
// at a random offset while a copy of the text is alive, as the edit path keeps one), the same
// work on libstdc++'s crope in the same run, offset conversions, copies and building from text.
// The texts are prose lines of 60 to 100 bytes with some accented words, euro signs, CJK and
// emoji.
//
// Targets (the median of the repetitions):
//   BM_RopeEditPair at 1 MB and 100 MB  <= 2 us, and <= 0.5 x BM_CropeEditPair at the same size
//   BM_RopeConvert at 100 MB            <= 300 ns (each kind: there and back)
//   BM_RopeClone                        <= 100 ns
//   BM_RopeBuild                        >= 1 GB/s
#include <benchmark/benchmark.h>

#include <ext/rope>

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common/smoke.h"
#include "kit/base/input/base/rope.h"

namespace kit_rope_bench {
namespace {

using dedo_rive::input::Bias;
using dedo_rive::input::Rope;
using dedo_rive::input::TextPoint;

constexpr size_t kMB = 1000 * 1000;

// Prose of `bytes` bytes (cut on a character boundary), made once per size.
const std::string& prose(size_t bytes) {
  static std::map<size_t, std::string> made;
  auto [it, fresh] = made.try_emplace(bytes);
  if (!fresh) return it->second;
  static const char* const kWords[] = {"the", "rope", "keeps", "text", "in", "chunks", "of", "about", "one",
                                       "kilobyte", "and", "each", "node", "sums", "its", "lines", "caf\xC3\xA9",
                                       "na\xC3\xAFve", "\xE2\x82\xAC\x35", "\xE4\xB8\xAD\xE6\x96\x87",
                                       "\xF0\x9F\x98\x80", "r\xC3\xA9sum\xC3\xA9", "offsets", "while", "typing"};
  // One megabyte of lines, repeated: the rope does not see that it repeats.
  std::string block;
  std::mt19937 rng(42);
  std::uniform_int_distribution<size_t> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<size_t> width(60, 100);
  while (block.size() < kMB) {
    size_t line_end = block.size() + width(rng);
    while (block.size() < line_end) (block += kWords[word(rng)]) += ' ';
    block.back() = '\n';
  }
  std::string& s = it->second;
  s.reserve(bytes + kMB);
  while (s.size() < bytes) s += block;
  size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  s.resize(cut);
  return s;
}

// Character boundaries spread over the text, chosen before timing.
std::vector<size_t> random_offsets(const Rope& rope, size_t count) {
  std::mt19937_64 rng(7);
  std::vector<size_t> out(count);
  for (size_t& o : out) o = rope.clip_offset(rng() % (rope.len() + 1), Bias::Left);
  return out;
}

constexpr std::string_view kInsert = "abcdefghijklmnop";

void BM_RopeEditPair(benchmark::State& state) {
  Rope rope(prose(size_t(state.range(0)) * kMB));
  std::vector<size_t> offsets = random_offsets(rope, 4096);
  Rope snapshot;
  size_t i = 0;
  for (auto _ : state) {
    size_t at = offsets[i % offsets.size()];
    size_t n = 1 + i % 16;
    snapshot = rope;
    rope.insert(at, kInsert.substr(0, n));
    snapshot = rope;
    rope.remove({at, at + n});
    ++i;
  }
  benchmark::DoNotOptimize(snapshot);
}
BENCHMARK(BM_RopeEditPair)->Arg(1)->Arg(100)->Repetitions(bench_common::rounds(5))->ReportAggregatesOnly(true);

void BM_CropeEditPair(benchmark::State& state) {
  const std::string& text = prose(size_t(state.range(0)) * kMB);
  __gnu_cxx::crope rope(text.data(), text.size());
  std::vector<size_t> offsets = random_offsets(Rope(text), 4096);
  __gnu_cxx::crope snapshot;
  size_t i = 0;
  for (auto _ : state) {
    size_t at = offsets[i % offsets.size()];
    size_t n = 1 + i % 16;
    snapshot = rope;
    rope.insert(at, kInsert.data(), n);
    snapshot = rope;
    rope.erase(at, n);
    ++i;
  }
  benchmark::DoNotOptimize(snapshot);
}
BENCHMARK(BM_CropeEditPair)->Arg(1)->Arg(100)->Repetitions(bench_common::rounds(5))->ReportAggregatesOnly(true);

// One kind of conversion from a random offset and back: 0 line, 1 point, 2 UTF-16, 3 character.
void BM_RopeConvert(benchmark::State& state) {
  static const Rope rope(prose(100 * kMB));
  static const std::vector<size_t> offsets = random_offsets(rope, 4096);
  int kind = int(state.range(0));
  size_t i = 0;
  size_t sink = 0;
  for (auto _ : state) {
    size_t o = offsets[i++ % offsets.size()];
    switch (kind) {
      case 0:
        sink += rope.line_start_offset(rope.offset_to_line(o));
        break;
      case 1: {
        TextPoint p = rope.offset_to_point(o);
        sink += rope.line_start_offset(p.row) + p.column;
        break;
      }
      case 2:
        sink += rope.utf16_offset_to_offset(rope.offset_to_utf16_offset(o));
        break;
      default:
        sink += rope.char_index_to_offset(rope.offset_to_char_index(o));
        break;
    }
  }
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_RopeConvert)->ArgName("line_point_utf16_char")->DenseRange(0, 3)->Repetitions(bench_common::rounds(5))->ReportAggregatesOnly(true);

void BM_RopeClone(benchmark::State& state) {
  static const Rope rope(prose(100 * kMB));
  for (auto _ : state) {
    Rope copy = rope;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_RopeClone)->Repetitions(bench_common::rounds(5))->ReportAggregatesOnly(true);

void BM_RopeBuild(benchmark::State& state) {
  const std::string& text = prose(size_t(state.range(0)) * kMB);
  std::optional<Rope> rope;
  for (auto _ : state) {
    rope.emplace(text);
    benchmark::DoNotOptimize(*rope);
    state.PauseTiming();
    rope.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_RopeBuild)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->Repetitions(bench_common::rounds(5))->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kit_rope_bench
