// The stream parser alone, driving a handler that only looks at each action: how fast terminal
// output becomes actions. Each input is about 4 MiB of typical output of one kind.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "terminal/simd/codepoint.h"
#include "terminal/stream/stream.h"

namespace {

// Touches every action the way a real handler must at least read it.
struct SinkHandler {
  // Running total that run_stream hands to DoNotOptimize, so the work done in the handler can't be
  // dropped. It is not reset between iterations; being unsigned, it simply wraps if it overflows.
  uint64_t sum = 0;

  void vt(const terminal::stream::action::print& a) { sum += a.code_point; }
  // Reads only the length and the last element, so the handler's own cost stays the same however
  // long the run is. back() needs a non-empty run.
  void vt(const terminal::stream::action::print_slice& a) { sum += a.text.size() + a.text.back(); }
  void vt(const terminal::stream::action::set_attribute& a) { sum += static_cast<uint64_t>(a.attribute.kind); }
  void vt(const terminal::stream::action::cursor_pos& a) { sum += a.row + a.col; }
  // Catch-all for actions without an overload above. On an exact type match the plain overloads
  // win over the template, so those four never land here.
  template <class A>
  void vt(const A&) {
    ++sum;
  }
};

// 4 << 20 is 4,194,304 bytes. The generators test the size before appending, so an input
// overshoots by at most one pass of their loop.
constexpr size_t bench_input_size = 4 << 20;

std::string ascii_input() {
  std::mt19937 rng(1);
  std::string out;
  while (out.size() < bench_input_size) {
    // 20 to 119 characters; the fixed seed repeats the same lengths and letters on every run.
    size_t line = 20 + rng() % 100;
    for (size_t i = 0; i < line; ++i) out += static_cast<char>(rng() % 7 == 0 ? ' ' : 'a' + rng() % 26);
    out += "\r\n";
  }
  return out;
}

std::string sgr_input() {
  std::mt19937 rng(2);
  std::string out;
  while (out.size() < bench_input_size) {
    switch (rng() % 4) {
      case 0: out += "\x1b[38;5;" + std::to_string(rng() % 256) + "m"; break;
      case 1: out += "\x1b[1;3" + std::to_string(rng() % 8) + "m"; break;
      case 2: out += "\x1b[38;2;" + std::to_string(rng() % 256) + ";" + std::to_string(rng() % 256) + ";" + std::to_string(rng() % 256) + "m"; break;
      default: out += "\x1b[0m"; break;
    }
    // Just 1 to 8 letters follow each sequence, which keeps escapes dense and printable runs
    // short.
    for (size_t i = 1 + rng() % 8; i > 0; --i) out += static_cast<char>('a' + rng() % 26);
    if (rng() % 10 == 0) out += "\r\n";
  }
  return out;
}

std::string cjk_emoji_input() {
  // The ten entries take 30 bytes together (five of 3, three of 4, one of 2, one of 1), so a glyph
  // averages 3 bytes. The count must match the rng() % 10 below.
  static const char* const glyphs[] = {"\xe4\xb8\xad", "\xe6\x96\x87", "\xe5\xad\x97", "\xe3\x81\x82", "\xed\x95\x9c",
                                       "\xf0\x9f\x98\x80", "\xf0\x9f\x91\x8d", "\xf0\x9f\x9a\x80", "\xc3\xa9", " "};
  std::mt19937 rng(3);
  std::string out;
  while (out.size() < bench_input_size) {
    for (size_t i = 10 + rng() % 60; i > 0; --i) out += glyphs[rng() % 10];
    out += "\r\n";
  }
  return out;
}

std::string cursor_input() {
  std::mt19937 rng(4);
  std::string out;
  while (out.size() < bench_input_size) {
    switch (rng() % 5) {
      case 0: out += "\x1b[" + std::to_string(1 + rng() % 50) + ";" + std::to_string(1 + rng() % 200) + "H"; break;
      case 1: out += "\x1b[" + std::to_string(1 + rng() % 10) + "A"; break;
      case 2: out += "\x1b[K"; break;
      case 3: out += "\x1b[" + std::to_string(1 + rng() % 10) + "C"; break;
      default: out += "\x1b[?25l\x1b[?25h"; break;
    }
    // Zero letters is possible, so some sequences follow each other directly.
    for (size_t i = rng() % 6; i > 0; --i) out += static_cast<char>('a' + rng() % 26);
  }
  return out;
}

void run_stream(benchmark::State& state, const std::string& input) {
  // One stream serves all iterations, so parser state carries over from the end of the input to
  // its start.
  auto stream = std::make_unique<terminal::stream::Stream<SinkHandler>>();
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  for (auto _ : state) {
    stream->feedSlice(bytes);
    benchmark::DoNotOptimize(stream->handler.sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_StreamAscii(benchmark::State& state) {
  // Static, because the library may call this function several times while settling on an
  // iteration count; the text is built once, outside the timed loop.
  static const std::string input = ascii_input();
  run_stream(state, input);
}
void BM_StreamSgr(benchmark::State& state) {
  static const std::string input = sgr_input();
  run_stream(state, input);
}
void BM_StreamCjkEmoji(benchmark::State& state) {
  static const std::string input = cjk_emoji_input();
  run_stream(state, input);
}
void BM_StreamCursor(benchmark::State& state) {
  static const std::string input = cursor_input();
  run_stream(state, input);
}

// The bulk decoder on its own, per vector variant.
void BM_DecodeVariant(benchmark::State& state, const std::string& (*make)()) {
  const std::string& input = make();
  const auto& variant = terminal::simd::utf8_variants()[static_cast<size_t>(state.range(0))];
  state.SetLabel(variant.name);
  // A code point takes at least one byte, so a 4096-byte block needs no more than 4096 slots.
  std::vector<char32_t> out(4096);
  for (auto _ : state) {
    for (size_t i = 0; i < input.size(); i += 4096) {
      // The last block is shorter when the size is no multiple of 4096.
      size_t n = std::min<size_t>(4096, input.size() - i);
      auto r = variant.decode(reinterpret_cast<const uint8_t*>(input.data()) + i, n, out.data());
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

const std::string& plain_text() {
  static const std::string s = [] {
    std::string t = ascii_input();
    return t;
  }();
  return s;
}
const std::string& cjk_text() {
  static const std::string s = cjk_emoji_input();
  return s;
}

// Runs during static initialisation, through Apply, so the variant list is read before main
// starts. Each index becomes the range(0) of one benchmark.
void variant_args(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < terminal::simd::utf8_variants().size(); ++i) b->Arg(static_cast<int64_t>(i));
}

}  // namespace

BENCHMARK(BM_StreamAscii);
BENCHMARK(BM_StreamSgr);
BENCHMARK(BM_StreamCjkEmoji);
BENCHMARK(BM_StreamCursor);
// Only the function's address is captured; the text is built when the benchmark first runs.
BENCHMARK_CAPTURE(BM_DecodeVariant, ascii, &plain_text)->Apply(variant_args);
BENCHMARK_CAPTURE(BM_DecodeVariant, cjk_emoji, &cjk_text)->Apply(variant_args);

BENCHMARK_MAIN();
