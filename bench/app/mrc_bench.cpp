// Speed of the connection to the core: the round trip of one call (with its 50th and 99th
// percentile), and the rate at which stream bytes travel from the core into a stream queue
// while the consumer acknowledges every chunk, as a terminal view does; and how fast the event
// stream's lines are applied to the terminal list.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/smoke.h"
#include "src/mrc/core.h"
#include "src/mrc/events.h"
#include "src/mrc/wire.h"

namespace {

namespace json = support::json;
namespace mrc = mirvo_app::mrc;

// Each caller gets a connection of its own. A failure to connect ends the whole program, so
// callers use the pointer without checking it.
std::shared_ptr<mrc::Core> connect_fake_core() {
  ::unsetenv("FAKE_CORE_LOG");
  ::setenv("FAKE_CORE_SCRIPT", "hello {\"jsonrpc\":\"2.0\",\"id\":0,\"result\":{\"generation\":1}}\nserve", 1);
  // Both environment variables must be settled before this call, since a started program gets its
  // environment at launch.
  auto core = mrc::Core::connect_program(MIRVO_FAKE_CORE);
  if (!core) {
    std::fprintf(stderr, "cannot start the fake core: %s\n", core.error().detailed().c_str());
    std::exit(1);
  }
  return *core;
}

void BM_CallRoundTrip(benchmark::State& state) {
  const std::shared_ptr<mrc::Core> core = connect_fake_core();
  json::Value params = *json::parse(R"({"terminal":"t-0123456789abcdef","cols":120,"rows":40})");
  std::vector<double> micros;
  // Room for every sample is taken up front, so that growing the vector does not add to the loop's
  // time.
  micros.reserve(static_cast<size_t>(state.max_iterations));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto reply = core->call_timeout("echo", params, mrc::call_timeout_ms);
    const auto end = std::chrono::steady_clock::now();
    if (!reply) {
      state.SkipWithError(reply.error().detailed().c_str());
      break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  // With no samples, as when the first call fails, size() - 1 below would wrap around and the
  // lookups would read past the end.
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  // The sorted samples are indexed by integer division: 20000 of them give index 10000 here and
  // 19800 for the 99th percentile, and a single sample serves as both.
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
// Real time is reported because the calling thread mostly waits for the reply, which its CPU time
// would not show.
BENCHMARK(BM_CallRoundTrip)->Iterations(bench_common::rounds(20000))->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StreamThroughput(benchmark::State& state) {
  const std::shared_ptr<mrc::Core> core = connect_fake_core();
  const uint64_t chunk = static_cast<uint64_t>(state.range(0));
  const uint64_t total = uint64_t(64) << 20;
  uint32_t channel = 100;
  for (auto _ : state) {
    // Every iteration takes a number not used before on this connection, starting at 101, so its
    // bytes cannot be confused with those of a channel already closed.
    ++channel;
    // The queue is opened before the call that starts the flood, so there is a receiver when the
    // first bytes come.
    support::Receiver<mrc::Stream> stream = core->open_stream(channel);
    json::Value params = json::Value::object();
    params.set("channel", static_cast<unsigned long long>(channel));
    params.set("bytes", static_cast<unsigned long long>(total));
    params.set("chunk", static_cast<unsigned long long>(chunk));
    params.set("window", 1u << 20);
    if (auto reply = core->call_timeout("flood", std::move(params), mrc::call_timeout_ms); !reply) {
      state.SkipWithError(reply.error().detailed().c_str());
      break;
    }
    uint64_t received = 0;
    // The end is found by counting bytes, not chunks, so it does not matter how the data is
    // divided on the way.
    while (received < total) {
      std::optional<mrc::Stream> item = stream.recv();
      // Null covers both a receiver that has nothing more to give and an item that is not bytes;
      // either one before the total is reached fails the run.
      const auto* bytes = item ? std::get_if<mrc::Stream::Bytes>(&item->item) : nullptr;
      if (!bytes) {
        state.SkipWithError("the stream ended early");
        return;
      }
      const uint32_t size = static_cast<uint32_t>(bytes->data.size());
      received += size;
      core->acknowledge(channel, size);
    }
    core->close_stream(channel);
  }
  state.SetBytesProcessed(static_cast<int64_t>(total) * state.iterations());
}
BENCHMARK(BM_StreamThroughput)->Arg(4 << 10)->Arg(64 << 10)->Unit(benchmark::kMillisecond)->UseRealTime();

// A busy event stream: status and title events for 64 agents, cut into chunks that split lines.
void BM_EventLines(benchmark::State& state) {
  constexpr int terminals = 64;
  json::Value seed = json::Value::object();
  json::Value list = json::Value::array();
  for (int t = 0; t < terminals; ++t) {
    json::Value record = *json::parse(
        R"({"state":"live","labels":{"mirvo.space":"s-0123456789abcdef0123456789abcdef"},"title":"agent","pid":1})");
    record.set("address", "t-" + std::to_string(t));
    list.push_back(std::move(record));
  }
  seed.set("terminals", std::move(list));
  std::string stream;
  // 4096 events over 64 terminals make 64 for each. As 64 is even, i % 64 keeps the parity of i:
  // t-5 gets title events only and t-6 status events only.
  for (int i = 0; i < 4096; ++i) {
    const std::string address = "t-" + std::to_string(i % terminals);
    stream += R"({"method":"event","params":{"seq":)" + std::to_string(i + 1) + R"(,"type":")" +
              (i % 2 ? "title" : "status") + R"(","terminal":")" + address +
              R"(","data":{"title":"working on it","status":{"state":"working","app":"agent"},"records":[],"reported":1}}})" +
              "\n";
  }
  const size_t chunk = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    // A new list from the same seed each time, because the stream's seq numbers start again at 1;
    // building it is part of the measured time.
    mrc::EventLines events(seed);
    for (size_t at = 0; at < stream.size(); at += chunk)
      benchmark::DoNotOptimize(events.push(std::string_view(stream).substr(at, chunk)));
  }
  state.SetBytesProcessed(static_cast<int64_t>(stream.size()) * state.iterations());
}
BENCHMARK(BM_EventLines)->Arg(4 << 10)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
