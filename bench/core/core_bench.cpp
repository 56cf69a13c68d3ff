// Speed of mirvo-core as the application meets it, through `mirvo-core connect`: the round trip
// of a call, and the rate at which a program's output reaches a view that acknowledges every
// chunk. The server runs in a private environment of its own and is stopped at the end.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/emulator.h"
#include "src/mrc/core.h"
#include "src/mrc/stream.h"

namespace {

namespace json = support::json;
namespace mrc = mirvo_app::mrc;

std::string bench_root;

std::shared_ptr<mrc::Core> bench_connect() {
  auto core = mrc::Core::connect_program(MIRVO_CORE_BIN);
  if (!core) {
    std::fprintf(stderr, "cannot start mirvo-core: %s\n", core.error().detailed().c_str());
    std::exit(1);
  }
  return *core;
}

void BM_CallRoundTrip(benchmark::State& state) {
  const std::shared_ptr<mrc::Core> core = bench_connect();
  for (auto _ : state) {
    auto reply = core->call_timeout("terminal.list", json::Value::object(), mrc::call_timeout_ms);
    if (!reply) state.SkipWithError(reply.error().detailed().c_str());
  }
}
BENCHMARK(BM_CallRoundTrip)->UseRealTime();

// One program writes `state.range(0)` bytes of `source` (a shell pipeline given the byte count);
// the view feeds nothing but acknowledges each chunk.
void bench_terminal_output(benchmark::State& state, const char* source) {
  const std::shared_ptr<mrc::Core> core = bench_connect();
  const int64_t bytes = state.range(0);
  for (auto _ : state) {
    json::Value params = json::Value::object();
    json::Value argv = json::Value::array();
    for (const char* a : {"sh", "-c"}) argv.push_back(a);
    argv.push_back("read x; " + std::string(source) + " | head -c " + std::to_string(bytes));
    params.set("argv", std::move(argv));
    auto run = core->call_timeout("terminal.run", std::move(params), mrc::call_timeout_ms);
    json::Value attach = json::Value::object();
    attach.set("terminal", *run->find("address"));
    auto attached = core->call_timeout("terminal.attach", std::move(attach), mrc::call_timeout_ms);
    if (!run || !attached) {
      state.SkipWithError("cannot start the terminal");
      return;
    }
    const uint32_t channel = static_cast<uint32_t>(attached->find("channel")->as_u64().value_or(0));
    auto stream = core->open_stream(channel);
    core->send(channel, 0, "\n");
    for (;;) {
      std::optional<mrc::Stream> item = stream.recv_timeout(30'000);
      if (!item || !std::holds_alternative<mrc::Stream::Bytes>(item->item)) break;
      const uint32_t n = static_cast<uint32_t>(std::get<mrc::Stream::Bytes>(item->item).data.size());
      core->send(channel, 1, std::string_view(reinterpret_cast<const char*>(&n), 4));
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// NUL bytes: what the terminal ignores, so mostly the cost of moving bytes.
void BM_TerminalOutput(benchmark::State& state) { bench_terminal_output(state, "cat /dev/zero"); }
BENCHMARK(BM_TerminalOutput)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lines of text with some colour: what the core's screen has to print and scroll.
void BM_TerminalText(benchmark::State& state) {
  bench_terminal_output(state, "yes 'build: \033[32mok\033[0m  src/some/file/name.cpp  0123456789 abcdefghijklmnopqrstuvwxyz'");
}
BENCHMARK(BM_TerminalText)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The core's own share of each chunk: feeding it to the terminal's screen, without the pty and
// the bridge. 64 KiB chunks, as the server reads them.
void BM_ScreenFeed(benchmark::State& state) {
  std::string text;
  while (text.size() < (size_t(4) << 20))
    text += "build: \x1b[32mok\x1b[0m  src/some/file/name.cpp  0123456789 abcdefghijklmnopqrstuvwxyz\r\n";
  std::unique_ptr<mirvo_core::Emulator> screen = mirvo_core::Emulator::make(120, 40);
  for (auto _ : state) {
    for (size_t at = 0; at < text.size(); at += size_t(64) << 10) {
      mirvo_core::FeedResult fed;
      screen->feed(std::string_view(text).substr(at, size_t(64) << 10), fed);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScreenFeed)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/mrc-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  bench_root = pattern;
  ::setenv("XDG_RUNTIME_DIR", bench_root.c_str(), 1);
  ::setenv("XDG_STATE_HOME", bench_root.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The server started for the benchmark goes with it.
  long pid = 0;
  std::ifstream(bench_root + "/mirvo-core/server.lock") >> pid;
  if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
  ::usleep(200'000);
  std::error_code ignored;
  std::filesystem::remove_all(bench_root, ignored);
  return 0;
}
