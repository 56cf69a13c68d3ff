// Usage reports and feedback, on the UI thread's side:
// - telemetry_command and telemetry_count: a producer with reporting on (two atomic loads and
//   one offer), beside bench_channel_offer, one non-blocking offer on a bounded channel of the
//   same size. Both queues are emptied on the benchmark's own thread, outside the timing, each
//   time they fill: a consumer on another thread would make each offer's cost depend on whether
//   it happened to be asleep (a wake-up) or running (a contended lock).
// - telemetry_observe: the window's totals over 50 spaces, 500 tabs and 200 agents built as
//   the window builds them, turned into an observation and queued, every 25th upkeep pass.
// - feedback_attach_png_4k: a 3840 x 2160 PNG screenshot pasted into the feedback form (kept as
//   it is), beside bench_write_file_same_size, the same bytes written to a file.
// Writes to disk drift with the machine's load; compare them with
// --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "src/control/shot.h"
#include "src/feedback/shots.h"
#include "src/telemetry/state.h"
#include "src/telemetry/telemetry.h"
#include "src/window/usage.h"
#include "support/channel.h"

namespace {

namespace fs = std::filesystem;
namespace json = support::json;
namespace telemetry = mirvo_app::telemetry;

// The reporter's queue, taken by the launcher in place of the thread "telemetry".
support::Receiver<telemetry::Message>& bench_queue() {
  static support::Receiver<telemetry::Message> receiver;
  return receiver;
}

// Reporting on, its queue kept here; once per process.
void bench_reporting_on() {
  static const bool started = [] {
    for (const char* name : {"DO_NOT_TRACK", "MIRVO_TELEMETRY", "CI", "GITHUB_ACTIONS", "GITLAB_CI", "CIRCLECI",
                             "BUILDKITE", "JENKINS_URL", "TEAMCITY_VERSION"})
      ::unsetenv(name);
    telemetry::start(true, [](support::Receiver<telemetry::Message> receiver) { bench_queue() = std::move(receiver); });
    telemetry::note_start_time();
    return telemetry::on();
  }();
  if (!started) std::abort();
}

// Runs `offer` once per iteration, emptying the queue untimed each time it is full, so every
// timed offer finds room.
template <class Offer>
void bench_offers(benchmark::State& state, support::Receiver<telemetry::Message>& queue, Offer offer) {
  while (queue.try_recv()) {
  }
  size_t waiting = 0;
  for (auto _ : state) {
    offer();
    if (++waiting == telemetry::queue_capacity) {
      state.PauseTiming();
      while (queue.try_recv()) {
      }
      waiting = 0;
      state.ResumeTiming();
    }
  }
}

void bench_channel_offer(benchmark::State& state) {
  auto [sender, receiver] = support::channel<telemetry::Message>(telemetry::queue_capacity);
  bench_offers(state, receiver, [&sender] {
    if (!sender.send(telemetry::Message{0, telemetry::Event{telemetry::Event::Command{"tab.new"}}})) std::abort();
  });
}
BENCHMARK(bench_channel_offer);

void telemetry_command(benchmark::State& state) {
  bench_reporting_on();
  bench_offers(state, bench_queue(), [] { telemetry::command("tab.new"); });
}
BENCHMARK(telemetry_command);

void telemetry_count(benchmark::State& state) {
  bench_reporting_on();
  bench_offers(state, bench_queue(), [] { telemetry::count("core_lost"); });
}
BENCHMARK(telemetry_count);

void telemetry_observe(benchmark::State& state) {
  bench_reporting_on();
  mirvo_app::window::Hooks hooks;
  mirvo_app::window::usage_hooks(hooks);
  // 50 spaces of 10 tabs; 200 agents, a quarter working.
  std::vector<size_t> tabs_per_space(50, 10);
  std::vector<std::pair<std::string, bool>> agents;
  for (int i = 0; i < 200; ++i) agents.emplace_back(i % 3 == 0 ? "claude" : i % 3 == 1 ? "codex" : "gemini", i % 4 == 0);
  const std::vector<std::string> shown = {"spaces", "agents", "tabs", "workspace-chrome", "workspace-status", "files",
                                          "changes", "pane"};
  bench_offers(state, bench_queue(), [&] {
    size_t tabs = 0;
    for (size_t n : tabs_per_space) tabs += n;
    size_t working = 0;
    json::Value programs = json::Value::array();
    for (const auto& [program, busy] : agents) {
      working += busy;
      programs.push_back(program);
    }
    json::Value mods = json::Value::array();
    for (const std::string& name : shown) mods.push_back(name);
    json::Value totals = json::Value::object();
    totals.set("programs", std::move(programs));
    totals.set("working", static_cast<uint64_t>(working));
    totals.set("spaces", static_cast<uint64_t>(tabs_per_space.size()));
    totals.set("tabs", static_cast<uint64_t>(tabs));
    totals.set("terminals", static_cast<uint64_t>(700));
    totals.set("layout", "main");
    totals.set("mods", std::move(mods));
    totals.set("theme", "graphite");
    totals.set("welcome", "finished");
    totals.set("active", true);
    hooks.usage("observe", totals);
  });
}
BENCHMARK(telemetry_observe)->Unit(benchmark::kMicrosecond);

// A 3840 x 2160 screenshot as PNG: flat panels, lines of text-like detail, and a picture with
// grain in one corner, a couple of MB as real ones are.
std::vector<uint8_t> bench_png_4k() {
  mirvo_app::control::RgbaImage image{3840, 2160, std::vector<uint8_t>(size_t(3840) * 2160 * 4)};
  uint32_t grain = 1;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
      p[3] = 255;
      if (x >= 2000 && x < 3400 && y >= 200 && y < 1400) {
        for (int c = 0; c < 3; ++c) {
          grain = grain * 1664525u + 1013904223u;
          p[c] = static_cast<uint8_t>((x / 8 + y / 6 + c * 40) + (grain >> 29));
        }
        continue;
      }
      const bool glyph = (y % 18 < 12) && ((x * 7 + y * 3) % 11 < 4) && (x % 900 < 700);
      const uint8_t panel = x < 300 ? 40 : 28;
      p[0] = glyph ? 220 : panel, p[1] = glyph ? 220 : panel, p[2] = glyph ? 210 : panel + 6;
    }
  auto png = mirvo_app::control::encode_png(image);
  if (!png || png->size() > mirvo_app::feedback::max_shot_bytes) std::abort();
  return std::move(*png);
}

struct BenchHome {
  BenchHome() {
    std::string pattern = (fs::temp_directory_path() / "mirvo-telemetry-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path = pattern;
    ::setenv("MIRVO_APP_HOME", path.c_str(), 1);
  }
  ~BenchHome() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string path;
};

void feedback_attach_png_4k(benchmark::State& state) {
  BenchHome home;
  static const std::vector<uint8_t> png = bench_png_4k();
  for (auto _ : state) {
    auto kept = mirvo_app::feedback::attach(png);
    if (!kept) std::abort();
    state.PauseTiming();
    fs::remove(home.path + "/" + *kept);
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(feedback_attach_png_4k)->Unit(benchmark::kMicrosecond);

void bench_write_file_same_size(benchmark::State& state) {
  BenchHome home;
  static const std::vector<uint8_t> png = bench_png_4k();
  const std::string folder = home.path + "/data/frame-feedback";
  fs::create_directories(folder);
  int64_t n = 0;
  for (auto _ : state) {
    const std::string path = folder + "/shot-" + std::to_string(++n) + ".png";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, png.data(), png.size()) != static_cast<ssize_t>(png.size()) || ::close(fd) != 0) std::abort();
    state.PauseTiming();
    fs::remove(path);
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(bench_write_file_same_size)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
