// Terminal output through the whole path: the stream, the sequence handler and the screen of
// an 80 × 24 terminal with scrollback, in MB/s. Each input is about 4 MiB of one kind of
// output: plain lines, coloured lines, a full-screen program redrawing, replies, and OSC commands.
// The same output also goes through the C interface, as an embedder feeds it. Last, the cost
// of switching to the alternate screen, with and without a full reset before.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "dededoz/terminal.h"
#include "terminal/handler/stream_terminal.h"
#include "terminal/screen/terminal.h"

namespace {

constexpr size_t handler_bench_size = 4 << 20;

std::string handler_bench_plain() {
  std::mt19937 rng(11);
  std::string out;
  while (out.size() < handler_bench_size) {
    for (size_t i = 20 + rng() % 58; i > 0; --i) out += static_cast<char>(rng() % 7 == 0 ? ' ' : 'a' + rng() % 26);
    out += "\r\n";
  }
  return out;
}

std::string handler_bench_colored() {
  std::mt19937 rng(12);
  std::string out;
  while (out.size() < handler_bench_size) {
    for (int word = 0; word < 8; ++word) {
      out += "\x1b[" + std::to_string(rng() % 2) + ";3" + std::to_string(rng() % 8) + "m";
      for (size_t i = 2 + rng() % 6; i > 0; --i) out += static_cast<char>('a' + rng() % 26);
      out += "\x1b[0m ";
    }
    out += "\r\n";
  }
  return out;
}

// A full-screen program: cursor moves, erases, inserts and deletes inside a scrolling region.
std::string handler_bench_fullscreen() {
  std::mt19937 rng(13);
  std::string out = "\x1b[?1049h\x1b[2;23r";
  while (out.size() < handler_bench_size) {
    switch (rng() % 6) {
      case 0: out += "\x1b[" + std::to_string(1 + rng() % 24) + ";" + std::to_string(1 + rng() % 80) + "H"; break;
      case 1: out += "\x1b[K"; break;
      case 2: out += "\x1b[" + std::to_string(1 + rng() % 4) + "P"; break;
      case 3: out += "\x1b[" + std::to_string(1 + rng() % 4) + "@"; break;
      case 4: out += "\x1b[23;1H\n"; break;
      default: out += "\x1b[" + std::to_string(1 + rng() % 8) + "X"; break;
    }
    for (size_t i = rng() % 12; i > 0; --i) out += static_cast<char>('a' + rng() % 26);
  }
  return out;
}

// A program asking questions: cursor position, modes, attributes and capabilities.
std::string handler_bench_queries() {
  std::string out;
  while (out.size() < handler_bench_size) out += "x\x1b[6n\x1b[?2026$p\x1b[c\x1bP+q436F;6B6D\x1b\\\x1bP$qm\x1b\\";
  return out;
}

// A shell with integration and a program that follows the theme: prompt marks, titles,
// working directories, hyperlinked file names, colour queries and a status report per command.
std::string handler_bench_osc() {
  std::string out;
  for (int n = 0; out.size() < handler_bench_size; ++n) {
    out += "\x1b]133;A;k=i\x07user@host:~/src$ \x1b]133;B\x07";
    out += "\x1b]133;C;cmdline_url=ls%20-la\x07\x1b]2;ls -la\x07";
    for (int i = 0; i < 4; ++i) {
      out += "\x1b]8;;file:///home/user/src/file" + std::to_string(i) + ".txt\x1b\\file" + std::to_string(i) +
             ".txt\x1b]8;;\x1b\\\r\n";
    }
    out += "\x1b]11;?\x07\x1b]4;" + std::to_string(n % 256) + ";?\x07";
    out += "\x1b]7501;state=working:id=agent/1:title=aGVsbG8:progress=50\x07";
    out += "\x1b]133;D;0\x07\x1b]7;file://host/home/user/src\x07";
  }
  return out;
}

void handler_bench_run(benchmark::State& state, const std::string& input) {
  terminal::Terminal::Options o;
  o.cols = 80;
  o.rows = 24;
  o.max_scrollback_bytes = 10'000'000;
  auto t = std::move(*terminal::Terminal::init(o));
  auto stream = std::make_unique<terminal::stream_terminal::Stream>(t.get());
  static size_t replied = 0;
  stream->handler.effects.writePty = [](terminal::stream_terminal::Handler&, const uint8_t*, size_t n) { replied += n; };
  stream->handler.effects.deviceAttributes = [](terminal::stream_terminal::Handler&) {
    return terminal::stream_terminal::DeviceAttributes{};
  };
  stream->handler.effects.programStatus = [](terminal::stream_terminal::Handler&,
                                             const terminal::stream_terminal::ProgramStatusReport&) {};
  t->colors.background.default_ = terminal::color::RGB{0, 0, 0};
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  for (auto _ : state) {
    stream->feedSlice(bytes);
    benchmark::DoNotOptimize(replied);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void handler_bench_run_c(benchmark::State& state, const std::string& input) {
  dededoz_terminal t = nullptr;
  if (dededoz_terminal_new(nullptr, &t, 80, 24) != DEDEDOZ_OK) return state.SkipWithError("no terminal");
  static size_t replied = 0;
  auto write_pty = +[](dededoz_terminal, void*, const uint8_t*, size_t n) { replied += n; };
  dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_WRITE_PTY, reinterpret_cast<const void*>(write_pty));
  for (auto _ : state) {
    dededoz_terminal_vt_write(t, reinterpret_cast<const uint8_t*>(input.data()), input.size());
    benchmark::DoNotOptimize(replied);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  dededoz_terminal_free(t);
}

void BM_HandlerPlain(benchmark::State& state) {
  static const std::string input = handler_bench_plain();
  handler_bench_run(state, input);
}
void BM_HandlerColored(benchmark::State& state) {
  static const std::string input = handler_bench_colored();
  handler_bench_run(state, input);
}
void BM_HandlerFullscreen(benchmark::State& state) {
  static const std::string input = handler_bench_fullscreen();
  handler_bench_run(state, input);
}
void BM_HandlerQueries(benchmark::State& state) {
  static const std::string input = handler_bench_queries();
  handler_bench_run(state, input);
}

void BM_HandlerOsc(benchmark::State& state) {
  static const std::string input = handler_bench_osc();
  handler_bench_run(state, input);
}

void BM_CWritePlain(benchmark::State& state) {
  static const std::string input = handler_bench_plain();
  handler_bench_run_c(state, input);
}
void BM_CWriteQueries(benchmark::State& state) {
  static const std::string input = handler_bench_queries();
  handler_bench_run_c(state, input);
}

// Full-screen programs switch screens all the time, and a reset drops the alternate screen:
// the cost of one switch (and back) on a 200 × 50 terminal through the C interface, with a
// full reset before each switch or without.
void screen_switch_run(benchmark::State& state, std::string_view cycle) {
  dededoz_terminal t = nullptr;
  if (dededoz_terminal_new(nullptr, &t, 200, 50) != DEDEDOZ_OK) return state.SkipWithError("no terminal");
  const std::string text = "\x1b[1;31mhello\x1b[0m\r\n";
  for (auto _ : state) {
    dededoz_terminal_vt_write(t, reinterpret_cast<const uint8_t*>(cycle.data()), cycle.size());
    dededoz_terminal_vt_write(t, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  dededoz_terminal_free(t);
}

void BM_ScreenSwitch(benchmark::State& state) { screen_switch_run(state, "\x1b[?1049l\x1b[?1049h"); }
void BM_ResetThenScreenSwitch(benchmark::State& state) { screen_switch_run(state, "\x1b" "c\x1b[?1049h"); }

}  // namespace

BENCHMARK(BM_ScreenSwitch);
BENCHMARK(BM_ResetThenScreenSwitch);
BENCHMARK(BM_HandlerPlain);
BENCHMARK(BM_HandlerColored);
BENCHMARK(BM_HandlerFullscreen);
BENCHMARK(BM_HandlerQueries);
BENCHMARK(BM_HandlerOsc);
BENCHMARK(BM_CWritePlain);
BENCHMARK(BM_CWriteQueries);
