// mods_first_start: mirvo-app started cold (no core running) on a private X server, until the
// first frame that holds the whole interface reached the screen, in milliseconds since the
// process began, by the application's own log of its start-up steps ("whole interface in the
// frame", then that frame's "presented"). Three starts in each round, interleaved:
// - terminals: the terminals-only fixture layout with `frame.welcomed` set and this version's
//   release notes seen, the home written beforehand, as the window tests run it;
// - fresh: an empty home: the application writes its workspace, loads the main layout's copies
//   and opens the welcome;
// - again: the same home once more, cold, now written (the welcome still due).
// Targets: fresh at most 1.5 times terminals (the median of each, same run); fresh at most
// 400 ms. The shader cache stays between rounds, as a person's does; a first round warms it and
// is not counted.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/common/smoke.h"
#include "src/update/version.h"
#include "support/process.h"
#include "tests/zoda_linux/servers.h"

namespace {

namespace fs = std::filesystem;
namespace process = support::process;

enum class Start { Terminals, Fresh, Again };

// A private X server, runtime and home folders, and the processes started in them (each carries
// the world's mark in its environment, so the core's server, which outlives the application, is
// found and ended too).
class StartWorld {
 public:
  StartWorld() {
    std::string pattern = (fs::temp_directory_path() / "mirvo-first-start-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    root_ = pattern;
    fs::create_directories(at("cache"));
    // As app_e2e_bench's world: Xvfb keeps its buffers for the whole-window PutImage of software GL.
    if (xvfb_.start("1920x1080x24", {},
                    {{"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=134217728"}}))
      display_ = xvfb_.name();
  }
  ~StartWorld() {
    stop_app();
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  bool ready() const { return !display_.empty(); }

  // The folders of a start; `Again` keeps what the last fresh start wrote.
  void prepare(Start start) {
    std::error_code ignored;
    if (start != Start::Again)
      for (const char* folder : {"run", "state", "home", "tmp", "data", "config"}) fs::remove_all(at(folder), ignored);
    for (const char* folder : {"run", "state", "home", "tmp", "data", "config"}) fs::create_directories(at(folder));
    ::chmod(at("run").c_str(), 0700);
    if (start != Start::Terminals) return;
    fs::create_directories(home() + "/layouts");
    fs::copy_file(std::string(MIRVO_BENCH_FIXTURES) + "/panes.json", home() + "/layouts/panes.json");
    std::ofstream(home() + "/shared.json") << R"({"layout":"panes","frame.welcomed":"skipped"})";
    std::ofstream(home() + "/update-notes.json")
        << R"({"last_run": ")" << mirvo_app::update::current_version() << R"(", "presented": []})";
  }
  // Starts the application with its start-up steps logged to `log`.
  bool start_app(const std::string& log) {
    process::Options o = options();
    o.out = process::Stdio::Null;
    o.err = process::Stdio::Null;
    o.env.emplace_back("MIRVO_APP_LOG", "warn,startup=debug");
    // exec keeps the process id: the application is the child stopped by pid.
    auto child = process::spawn({"/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>&1", MIRVO_APP_EXE, log}, o);
    if (!child) return false;
    app_ = child->pid;
    return true;
  }
  // Quits the application, then ends what is left of this world's processes (the core).
  void stop_app() {
    if (app_ > 0) {
      (void)run({MIRVO_APP_EXE, "do", "app.quit"});
      auto ended = process::wait_for(app_, 10'000);
      if (!ended || !*ended) process::kill_and_reap(app_);
      app_ = -1;
    }
    for (pid_t pid : marked()) ::kill(pid, SIGKILL);
  }
  // The errors `mirvo-app status` lists: its "errors" member as text, "[]" when there are none.
  std::string status_errors() const {
    const std::string out = run({MIRVO_APP_EXE, "status"}).out;
    const size_t at = out.find("\"errors\"");
    if (at == std::string::npos) return "no status";
    const size_t open = out.find('[', at), close = out.find(']', at);
    if (open == std::string::npos || close == std::string::npos) return "no status";
    std::string inner = out.substr(open + 1, close - open - 1);
    std::erase_if(inner, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    return "[" + inner + "]";
  }
  std::string file(const std::string& name) const { return at("tmp") + "/" + name; }
  std::string log_folder() const { return root_; }

 private:
  std::vector<pid_t> marked() const {
    std::vector<pid_t> out;
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator("/proc", failed)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream environ(entry.path() / "environ");
      std::string text((std::istreambuf_iterator<char>(environ)), {});
      if (text.find("MIRVO_FIRST_START_BENCH=" + root_) != std::string::npos) out.push_back(std::stoi(name));
    }
    return out;
  }
  std::string at(const char* folder) const { return root_ + "/" + folder; }
  std::string home() const { return at("home") + "/app"; }
  process::Options options() const {
    process::Options o;
    o.env = {{"DISPLAY", display_},
             {"XDG_RUNTIME_DIR", at("run")},
             {"XDG_STATE_HOME", at("state")},
             {"XDG_DATA_HOME", at("data")},
             {"XDG_CONFIG_HOME", at("config")},
             {"XDG_CACHE_HOME", at("cache")},
             {"HOME", at("home")},
             {"TMPDIR", at("tmp")},
             {"MIRVO_APP_HOME", home()},
             {"MIRVO_CORE_DIRS", fs::path(MIRVO_CORE_EXE).parent_path().string()},
             {"SHELL", "/bin/sh"},
             {"LIBGL_ALWAYS_SOFTWARE", "1"},
             {"MIRVO_FIRST_START_BENCH", root_}};
    return o;
  }
  process::Output run(const std::vector<std::string>& argv) const {
    auto out = process::run(argv, options(), size_t(1) << 20, 30'000);
    return out ? *out : process::Output{};
  }

  std::string root_;
  std::string display_;
  zoda_linux_test::Xvfb xvfb_;
  pid_t app_ = -1;
};

// The present of the first frame with the whole interface: the first "frame N presented" after
// the step that says the frame being drawn holds it.
std::optional<double> interface_presented_ms(const std::string& log) {
  std::ifstream in(log);
  bool composed = false;
  for (std::string line; std::getline(in, line);) {
    if (!composed) {
      composed = line.ends_with(" ms: whole interface in the frame");
      continue;
    }
    const size_t at = line.find(" ms: frame ");
    if (at != std::string::npos && line.ends_with(" presented")) {
      size_t from = at;
      while (from > 0 && std::isdigit(static_cast<unsigned char>(line[from - 1]))) --from;
      if (from < at) return std::stod(line.substr(from, at - from));
    }
  }
  return std::nullopt;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One start of `kind`: its milliseconds, or nothing when the frame never came (30 s).
std::optional<double> one_start(StartWorld& world, Start kind, const std::string& log, std::string* errors) {
  world.stop_app();
  world.prepare(kind);
  if (!world.start_app(log)) return std::nullopt;
  std::optional<double> ms;
  for (int i = 0; i < 3000 && !ms; ++i) {
    ms = interface_presented_ms(log);
    if (!ms) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ms && errors) *errors = world.status_errors();
  world.stop_app();
  return ms;
}

void mods_first_start(benchmark::State& state) {
  StartWorld world;
  if (!world.ready()) {
    state.SkipWithError("no private X server");
    return;
  }
  // Unmeasured: the shader cache and the system's file cache, as a person's machine has them.
  (void)one_start(world, Start::Terminals, world.file("warm-terminals.log"), nullptr);
  (void)one_start(world, Start::Fresh, world.file("warm-fresh.log"), nullptr);
  std::vector<double> terminals, fresh, again;
  std::string errors = "[]";
  int round = 0;
  for (auto _ : state) {
    const std::string n = std::to_string(round++);
    std::string fresh_errors;
    std::optional<double> t = one_start(world, Start::Terminals, world.log_folder() + "/terminals-" + n + ".log", nullptr);
    std::optional<double> f = one_start(world, Start::Fresh, world.log_folder() + "/fresh-" + n + ".log", &fresh_errors);
    std::optional<double> a = one_start(world, Start::Again, world.log_folder() + "/again-" + n + ".log", nullptr);
    if (!t || !f || !a) {
      state.SkipWithError("a start never presented its whole interface");
      return;
    }
    if (fresh_errors != "[]") errors = fresh_errors;
    terminals.push_back(*t);
    fresh.push_back(*f);
    again.push_back(*a);
    state.SetIterationTime(*f / 1000);
  }
  if (errors != "[]") {
    state.SkipWithError(("the fresh start lists errors: " + errors).c_str());
    return;
  }
  state.counters["terminals_ms"] = median(terminals);
  state.counters["fresh_ms"] = median(fresh);
  state.counters["again_ms"] = median(again);
  state.counters["fresh_over_terminals"] = median(terminals) > 0 ? median(fresh) / median(terminals) : 0;
  state.counters["fresh_ms_max"] = *std::max_element(fresh.begin(), fresh.end());
  state.counters["terminals_ms_max"] = *std::max_element(terminals.begin(), terminals.end());
}

}  // namespace

BENCHMARK(mods_first_start)->UseManualTime()->Iterations(bench_common::rounds(5))->Unit(benchmark::kMillisecond);
