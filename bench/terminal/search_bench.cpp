// Search throughput: a whole terminal (about 2 MiB of output, nearly all of it scrollback)
// searched from scratch until the search is complete, in MB/s of output, beside `memmem`
// and a case-insensitive library search over the same text as the bars to measure against.
#include <benchmark/benchmark.h>

#include <strings.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "terminal/handler/stream_terminal.h"
#include "terminal/screen/terminal.h"
#include "terminal/search/terminal.h"

namespace {

constexpr size_t search_bench_size = 2 << 20;
constexpr std::string_view search_bench_needle = "Zqxjv";

// Lines of random words; every 500th line holds the needle in lower case.
const std::string& search_bench_text() {
  static const std::string text = [] {
    std::mt19937 rng(21);
    std::string out;
    for (size_t line = 0; out.size() < search_bench_size; ++line) {
      for (size_t i = 20 + rng() % 58; i > 0; --i) out += static_cast<char>(rng() % 7 == 0 ? ' ' : 'a' + rng() % 26);
      if (line % 500 == 0) out += " zqxjv";
      out += "\r\n";
    }
    return out;
  }();
  return text;
}

struct SearchBenchTerminal {
  std::unique_ptr<terminal::Terminal> t;

  SearchBenchTerminal() {
    terminal::Terminal::Options o;
    o.cols = 80;
    o.rows = 24;
    o.max_scrollback_bytes = 512'000'000;  // keep every line
    t = std::move(*terminal::Terminal::init(o));
    auto stream = std::make_unique<terminal::stream_terminal::Stream>(t.get());
    const std::string& text = search_bench_text();
    stream->feedSlice({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }
};

void BM_SearchTerminal(benchmark::State& state) {
  static SearchBenchTerminal bench;
  const std::span<const uint8_t> needle(reinterpret_cast<const uint8_t*>(search_bench_needle.data()),
                                        search_bench_needle.size());
  size_t total = 0;
  for (auto _ : state) {
    auto search = terminal::search::TerminalSearch::init(terminal::lib::c_allocator(), needle);
    for (;;) {
      search->feed(*bench.t, false);
      search->tick();
      const auto& primary = search->screen_search(0);
      if (!primary || primary->phase() == terminal::search::ScreenSearch::Phase::done) break;
    }
    total = search->shown() ? search->shown()->total() : 0;
    search->deinit(bench.t.get());
    benchmark::DoNotOptimize(total);
  }
  state.counters["matches"] = static_cast<double>(total);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * search_bench_text().size()));
}

// Every match of the exact needle (the lower-case form the text holds).
void BM_SearchMemmem(benchmark::State& state) {
  const std::string& text = search_bench_text();
  const std::string lower = "zqxjv";
  size_t total = 0;
  for (auto _ : state) {
    total = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (const void* hit = memmem(p, static_cast<size_t>(end - p), lower.data(), lower.size())) {
      ++total;
      p = static_cast<const char*>(hit) + 1;
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["matches"] = static_cast<double>(total);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_SearchCaseInsensitive(benchmark::State& state) {
  const std::string& text = search_bench_text();
  const std::string needle(search_bench_needle);
  size_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const char* p = text.c_str(); (p = strcasestr(p, needle.c_str())) != nullptr; ++p) ++total;
    benchmark::DoNotOptimize(total);
  }
  state.counters["matches"] = static_cast<double>(total);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_SearchTerminal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMemmem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCaseInsensitive)->Unit(benchmark::kMillisecond);
