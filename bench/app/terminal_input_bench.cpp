// A terminal pane's input paths that run on the UI thread at human speed but must never stall a
// frame: the link under the pointer (at every render while Ctrl is held), a line crafted to make
// the link pattern backtrack, and one key press turned into bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "src/links/links.h"
#include "src/terminal/input_keys.h"
#include "src/vt/vt.h"

namespace {

using mirvo_app::links::LinkTarget;
namespace vt = mirvo_app::vt;

// A 200-column screen whose middle holds one logical line soft-wrapped over 32 rows, words and a
// URL in it; the pointer rests on the URL.
void BM_LinkAtPointerOnLongWrappedLine(benchmark::State& state) {
  vt::Vt emulator(200, 50);
  std::string line;
  while (line.size() < 200 * 15) line += "lorem ipsum dolor sit amet ";
  line.resize(200 * 15);
  line += "https://example.org/some/long/path?query=1";
  while (line.size() < 200 * 32) line += " consectetur adipiscing elit";
  line.resize(200 * 32);
  for (int i = 0; i < 9; ++i) emulator.write("\r\n");
  emulator.write(line);
  const std::optional<std::string> folder = std::string("/tmp");
  vt::LinkPane pane{"t1", &folder, nullptr};
  for (auto _ : state) {
    std::optional<LinkTarget> target;
    auto hit = emulator.link_at(10, 9 + 15, pane, target);
    if (!hit) state.SkipWithError("no link under the pointer");
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_LinkAtPointerOnLongWrappedLine)->Unit(benchmark::kMicrosecond);

// The same screen filled with a line built to make the pattern's nested repetitions backtrack;
// the match limit ends the search.
void BM_LinkAtPointerOnCraftedLine(benchmark::State& state) {
  vt::Vt emulator(200, 50);
  std::string line = "/";
  while (line.size() < 200 * 32 - 1) line += "a a";
  line.resize(200 * 32 - 1);
  line += ":";
  emulator.write(line);
  const std::optional<std::string> folder = std::string("/tmp");
  vt::LinkPane pane{"t1", &folder, nullptr};
  for (auto _ : state) {
    std::optional<LinkTarget> target;
    benchmark::DoNotOptimize(emulator.link_at(100, 20, pane, target));
  }
}
BENCHMARK(BM_LinkAtPointerOnCraftedLine)->Unit(benchmark::kMicrosecond);

void BM_FindOnCraftedLine(benchmark::State& state) {
  std::string line = "/";
  while (line.size() < 200 * 32 - 1) line += "a a";
  line.resize(200 * 32 - 1);
  line += ":";
  for (auto _ : state) benchmark::DoNotOptimize(mirvo_app::links::find(line, line.size() / 2));
}
BENCHMARK(BM_FindOnCraftedLine)->Unit(benchmark::kMicrosecond);

// The parts of a lookup: reading the 32 rows, and the pattern over their joined text.
void BM_ReadWrappedRows(benchmark::State& state) {
  vt::Vt emulator(200, 50);
  std::string line;
  while (line.size() < 200 * 32) line += "lorem ipsum dolor sit amet ";
  line.resize(200 * 32);
  emulator.write(line);
  for (auto _ : state)
    for (uint32_t r = 0; r < 32; ++r) benchmark::DoNotOptimize(emulator.link_row(r));
}
BENCHMARK(BM_ReadWrappedRows)->Unit(benchmark::kMicrosecond);

void BM_FindOnLongLine(benchmark::State& state) {
  std::string line;
  while (line.size() < 200 * 15) line += "lorem ipsum dolor sit amet ";
  line.resize(200 * 15);
  line += "https://example.org/some/long/path?query=1";
  while (line.size() < 200 * 32) line += " consectetur adipiscing elit";
  for (auto _ : state) benchmark::DoNotOptimize(mirvo_app::links::find(line, 200 * 15 + 5));
}
BENCHMARK(BM_FindOnLongLine)->Unit(benchmark::kMicrosecond);

void BM_KeyPressToBytes(benchmark::State& state) {
  vt::Vt emulator(80, 24);
  zoda::Keystroke key;
  key.key = "a";
  key.key_char = "a";
  for (auto _ : state) benchmark::DoNotOptimize(mirvo_app::terminal::key_bytes(emulator, key));
}
BENCHMARK(BM_KeyPressToBytes);

void BM_ControlKeyPressToBytes(benchmark::State& state) {
  vt::Vt emulator(80, 24);
  zoda::Keystroke key;
  key.key = "i";
  key.modifiers.control = true;
  for (auto _ : state) benchmark::DoNotOptimize(mirvo_app::terminal::key_bytes(emulator, key));
}
BENCHMARK(BM_ControlKeyPressToBytes);

}  // namespace

BENCHMARK_MAIN();
