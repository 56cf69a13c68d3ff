// mirvo-app end to end, on a private X server and a private core that this program starts, with
// a temporary home showing a layout of terminal blocks only.
//
// Memory: the resident memory one more pane costs the application, with two histories: the full
// 10,000 lines a pane's shell prints while the pane shows it, and the last 2,000 lines the core
// hands over when the window attaches to a terminal that printed them before (the application
// started again over the same core). Targets: at most 3 MB a pane with the attach history, at
// most 12 MB with the full history.
//
// Delivery: `cat` of 64 MiB of coloured lines in the window's one pane, against the same `cat` in
// a terminal of the core that no window shows, in the same run. The core holds a program back
// until its viewer has taken in what it was sent, so the shown terminal's rate is the pane's.
// Target: the pane's rate at least 80 % of the core's.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/json.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
namespace json = support::json;
namespace process = support::process;

constexpr int memory_added_panes = 8;

// Resident memory of a process, in bytes; 0 when it cannot be read.
uint64_t memory_rss(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// Resident memory once it stops growing: unchanged over a second, or after 30 s.
uint64_t memory_settled(pid_t pid) {
  uint64_t last = memory_rss(pid);
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const uint64_t now = memory_rss(pid);
    if (now == last) return now;
    last = now;
  }
  return last;
}

class E2eWorld {
 public:
  E2eWorld() {
    std::string pattern = (fs::temp_directory_path() / "mirvo-e2e-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    root_ = pattern;
    for (const char* folder : {"run", "state", "home", "tmp", "data", "config"}) fs::create_directories(at(folder));
    ::chmod(at("run").c_str(), 0700);
    fs::create_directories(home() + "/layouts");
    fs::copy_file(std::string(MIRVO_BENCH_FIXTURES) + "/panes.json", home() + "/layouts/panes.json");
    std::ofstream(home() + "/shared.json") << R"({"layout":"panes","frame.welcomed":"skipped"})";
    // A display number no server uses.
    for (int n = 140; n < 200 && display_.empty(); ++n)
      if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
        display_ = ":" + std::to_string(n);
    process::Options options;
    options.out = process::Stdio::Null;
    auto server = process::spawn({"Xvfb", display_, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, options);
    if (!server) return;
    xvfb_ = server->pid;
    for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + display_.substr(1)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~E2eWorld() {
    stop_app();
    // The core's server outlives the application; it is ours alone, found by its environment.
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream environ(entry.path() / "environ");
      std::string text((std::istreambuf_iterator<char>(environ)), {});
      if (text.find("MIRVO_E2E_BENCH=" + root_) != std::string::npos) ::kill(std::stoi(name), SIGKILL);
    }
    if (xvfb_ > 0) process::kill_and_reap(xvfb_);
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  bool ready() const { return xvfb_ > 0; }
  pid_t app_pid() const { return app_; }

  bool start_app() {
    process::Options o = options();
    o.out = process::Stdio::Null;
    o.err = process::Stdio::Null;
    auto child = process::spawn({MIRVO_APP_EXE}, o);
    if (!child) return false;
    app_ = child->pid;
    for (int i = 0; i < 300; ++i) {
      if (run({MIRVO_APP_EXE, "status"}).exit.success()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  void stop_app() {
    if (app_ <= 0) return;
    (void)run({MIRVO_APP_EXE, "do", "app.quit"});
    auto ended = process::wait_for(app_, 10'000);
    if (!ended || !*ended) process::kill_and_reap(app_);
    app_ = -1;
  }
  // The terminal a `do` command made, or nothing.
  std::optional<std::string> made(std::vector<std::string> args) const {
    args.insert(args.begin(), {MIRVO_APP_EXE, "do"});
    auto reply = json::parse(run(args).out);
    if (!reply || !reply->find("terminal") || !reply->find("terminal")->as_string()) return std::nullopt;
    return *reply->find("terminal")->as_string();
  }
  void type(const std::string& terminal, const std::string& line) const {
    (void)run({MIRVO_CORE_EXE, "send", terminal, line, "--enter"});
  }
  // A terminal of the core alone, running `line` in sh.
  std::optional<std::string> background(const std::string& line) const {
    auto reply = json::parse(run({MIRVO_CORE_EXE, "run", "--bg", "--json", "--", "sh", "-c", line}).out);
    if (!reply || !reply->find("address") || !reply->find("address")->as_string()) return std::nullopt;
    return *reply->find("address")->as_string();
  }
  std::string file(const char* name) const { return at("tmp") + "/" + name; }

 private:
  std::string at(const char* folder) const { return root_ + "/" + folder; }
  std::string home() const { return at("home") + "/app"; }
  process::Options options() const {
    process::Options o;
    o.env = {{"DISPLAY", display_},
             {"XDG_RUNTIME_DIR", at("run")},
             {"XDG_STATE_HOME", at("state")},
             {"XDG_DATA_HOME", at("data")},
             {"XDG_CONFIG_HOME", at("config")},
             {"HOME", at("home")},
             {"TMPDIR", at("tmp")},
             {"MIRVO_APP_HOME", home()},
             {"MIRVO_CORE_DIRS", fs::path(MIRVO_CORE_EXE).parent_path().string()},
             {"SHELL", "/bin/sh"},
             {"LIBGL_ALWAYS_SOFTWARE", "1"},
             {"MIRVO_E2E_BENCH", root_}};
    return o;
  }
  process::Output run(const std::vector<std::string>& argv) const {
    auto out = process::run(argv, options(), size_t(1) << 20, 30'000);
    return out ? *out : process::Output{};
  }

  std::string root_;
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t app_ = -1;
};

// One pane, then eight more whose shells print 10,000 lines; then the application again over
// the same core, attaching the nine terminals with the history the core keeps for a new viewer.
void app_memory_per_pane(benchmark::State& state) {
  E2eWorld world;
  if (!world.ready() || !world.start_app()) {
    state.SkipWithError("no private X server or no mirvo-app window");
    return;
  }
  std::vector<std::string> terminals;
  double full = 0, attached = 0;
  for (auto _ : state) {
    auto first = world.made({"space.new"});
    if (!first) {
      state.SkipWithError("space.new made no terminal");
      return;
    }
    const uint64_t one_pane = memory_settled(world.app_pid());
    for (int i = 0; i < memory_added_panes; ++i) {
      auto pane = world.made({"pane.split", "--direction", i % 2 ? "down" : "right"});
      if (!pane) break;
      terminals.push_back(*pane);
    }
    const std::string print = "seq -f 'line %g of a history as long as the target asks for, with some words' 1 10000";
    for (const std::string& terminal : terminals) world.type(terminal, print);
    const uint64_t printed = memory_settled(world.app_pid());
    full = (double(printed) - double(one_pane)) / double(terminals.size());

    // Attached again: the terminals printed before this window existed.
    world.stop_app();
    if (!world.start_app()) {
      state.SkipWithError("mirvo-app did not start again");
      return;
    }
    const uint64_t reattached = memory_settled(world.app_pid());
    attached = (double(reattached) - double(one_pane)) / double(terminals.size());
    state.SetIterationTime(1);
  }
  state.counters["panes_added"] = double(terminals.size());
  state.counters["MB_per_pane_full_10000"] = full / 1e6;
  state.counters["MB_per_pane_attach_2000"] = attached / 1e6;
}

// 64 MiB of lines of 80 characters in the eight colours.
void delivery_write_payload(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  std::string line;
  for (uint64_t written = 0, n = 0; written < (uint64_t(64) << 20); ++n) {
    line = "\x1b[3" + std::to_string(n % 8) + "mline " + std::to_string(n) + " ";
    line.append(80 - std::min<size_t>(line.size(), 70), char('a' + n % 26));
    line += "\x1b[0m\r\n";
    out << line;
    written += line.size();
  }
}

// Seconds until the file exists, or nothing after `limit`.
std::optional<double> delivery_wait_for(const std::string& path, std::chrono::steady_clock::time_point since,
                                        int limit_seconds) {
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() - since > std::chrono::seconds(limit_seconds)) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void app_cat_delivery(benchmark::State& state) {
  E2eWorld world;
  if (!world.ready() || !world.start_app()) {
    state.SkipWithError("no private X server or no mirvo-app window");
    return;
  }
  const std::string payload = world.file("payload");
  delivery_write_payload(payload);
  const double mib = double(fs::file_size(payload)) / double(1 << 20);
  auto pane = world.made({"space.new"});
  if (!pane) {
    state.SkipWithError("space.new made no terminal");
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  double shown = 0, alone = 0;
  int round = 0;
  for (auto _ : state) {
    const std::string mark = "round" + std::to_string(++round);
    // In the pane the window shows.
    const std::string pane_done = world.file((mark + "-pane").c_str());
    auto since = std::chrono::steady_clock::now();
    world.type(*pane, "cat " + payload + "; touch " + pane_done);
    std::optional<double> in_pane = delivery_wait_for(pane_done, since, 300);
    // In a terminal of the core alone.
    const std::string core_done = world.file((mark + "-core").c_str());
    since = std::chrono::steady_clock::now();
    std::optional<std::string> hidden = world.background("cat " + payload + "; touch " + core_done);
    std::optional<double> in_core = hidden ? delivery_wait_for(core_done, since, 300) : std::nullopt;
    if (!in_pane || !in_core) {
      state.SkipWithError("a cat did not finish within 5 minutes");
      return;
    }
    shown += mib / *in_pane;
    alone += mib / *in_core;
    state.SetIterationTime(*in_pane);
  }
  state.counters["pane_MiB_per_s"] = shown / round;
  state.counters["core_MiB_per_s"] = alone / round;
  state.counters["pane_over_core"] = shown / alone;
}

}  // namespace

BENCHMARK(app_cat_delivery)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(app_memory_per_pane)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
