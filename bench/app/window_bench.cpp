// The window core's per-command work: a sync with nothing changed, publishing the world, and
// tending the terminals after a batch of core events, over 20 spaces of 5 tabs of 4 terminal
// panes each; a whole batch of 500 terminal records; the control socket's `ls` over 50 spaces.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <unordered_map>
#include <string>

#include "src/window/window.h"

namespace {

using namespace mirvo_app;

// The clock stands at 0 and every task handed over is dropped, so work the window defers never
// runs and never enters a timing. `wait_until` asks its condition once and returns that answer
// without waiting.
class BenchExecutor final : public window::Executor {
 public:
  int64_t now_ms() const override { return 0; }
  void background(std::move_only_function<void()>, std::move_only_function<void()>) override {}
  void after(int64_t, std::move_only_function<void()>) override {}
  void post(std::move_only_function<void()>) override {}
  bool wait_until(const std::function<bool()>& ready, int64_t) override { return ready(); }
};

// Answers every call at once with `true`, whatever the method, so no process or socket is
// involved. An exchange comes back as failed but still names the machine it was asked for.
class BenchCore final : public window::CoreLink {
 public:
  std::expected<support::json::Value, support::Error> call_timeout(std::string_view, support::json::Value,
                                                                   int64_t) const override {
    return support::json::Value(true);
  }
  void detach(uint32_t) const override {}
  mirror_sync::Finished exchange(mirror_sync::Work work, int64_t) const override {
    return {work.machine, mirror_sync::Outcome::failure(mirror_sync::Outcome::Kind::Failed, "bench")};
  }
};

// All views are alike: each reports channel 1 and focus 7, whichever terminal it was attached for.
class BenchView final : public window::TerminalView {
 public:
  std::optional<uint32_t> channel() const override { return 1; }
  std::string title() const override { return "zsh"; }
  window::FocusId own_focus() const override { return 7; }
  std::optional<window::FocusId> find_field() const override { return std::nullopt; }
  void tell(std::string, bool) override {}
};

class BenchViews final : public window::TerminalViews {
 public:
  // The event callback is dropped, so no view ever reports an event to the window.
  std::unique_ptr<window::TerminalView> attach(std::string_view, uint16_t, uint16_t,
                                               std::function<void(const window::TerminalEvent&)>) override {
    return std::make_unique<BenchView>();
  }
};

class BenchUi final : public window::Ui {
 public:
  void redraw() override {}
  // Ids count up from 1, so the 0 that `focused` reports is not one of the first ids handed out.
  window::FocusId new_focus() override { return ++next; }
  void focus(window::FocusId) override {}
  window::FocusId focused() const override { return 0; }
  bool active() const override { return true; }
  bool dark() const override { return false; }
  float content_width() const override { return 1600; }
  float content_height() const override { return 1000; }
  float scale() const override { return 1; }
  window::FocusId next = 0;
};

// A window over a private home folder with 20 spaces of 5 tabs of 4 panes, all listed by the core.
struct World {
  // The home folder and its environment variable are set before the window is created, since the
  // window may read them from then on. `mkdtemp` fills in the pattern in place; if it fails,
  // `home` stays empty and the destructor removes nothing.
  explicit World(int spaces = 20) {
    std::string pattern = (std::filesystem::temp_directory_path() / "window-bench-XXXXXX").string();
    home = ::mkdtemp(pattern.data()) ? pattern : std::string();
    // The configuration files are read from the private home, never the person's.
    ::setenv("MIRVO_APP_HOME", home.c_str(), 1);
    window::Ports ports;
    ports.core = std::make_shared<BenchCore>();
    ports.executor = std::make_shared<BenchExecutor>();
    ports.views = std::make_shared<BenchViews>();
    ports.ui = std::make_shared<BenchUi>();
    ports.home = home;
    ports.shared = std::make_shared<mods::SharedStore>();
    ports.shared->set("frame.welcomed", true);
    w = window::AppWindow::create(std::move(ports));
    int n = 0;
    for (int s = 0; s < spaces; ++s) {
      const std::string space = "sp" + std::to_string(s);
      for (int t = 0; t < 5; ++t) {
        const std::string tab = space + "t" + std::to_string(t);
        // One counter runs through all spaces, so pane p of tab t in space s is at 20s + 4t + p:
        // sp3t2p1 is term/69. The benchmarks below rely on this numbering when they work out a
        // terminal's space as i / 20.
        auto address = [&] { return "term/" + std::to_string(n++); };
        const std::string first = tab + "p0";
        model::Tab made = model::Tab::with_terminal(tab, "", first, address());
        if (t == 0) w->model.add_space(space, "space " + std::to_string(s), "/work", std::move(made));
        else w->model.add_tab(space, std::move(made));
        // Each split starts from the tab's first pane, going right, down, then right again.
        for (int p = 1; p < 4; ++p)
          w->model.split(first, p % 2 ? layout::Direction::Right : layout::Direction::Down, tab + "p" + std::to_string(p),
                         address());
      }
    }
    w->model.active = "sp0";
    // Every pane gets a fact record and a status word under its own address. Every third one is
    // done (term/0, term/3), the others are working.
    for (int i = 0; i < n; ++i) {
      support::json::Value record = support::json::Value::object();
      record.set("title", "zsh");
      record.set("cols", 120);
      record.set("rows", 40);
      w->facts["term/" + std::to_string(i)] = std::move(record);
      w->model.set_word("term/" + std::to_string(i), i % 3 ? "working" : "done", "claude", false);
    }
    // The first sync takes in the whole new world here, outside any timed loop.
    w->sync();
  }
  ~World() {
    std::error_code ignored;
    // The window goes before its folder. Left to the member's own destruction, it would still be
    // alive while the folder is being removed.
    w.reset();
    if (!home.empty()) std::filesystem::remove_all(home, ignored);
  }
  std::string home;
  std::shared_ptr<window::AppWindow> w;
};

void BM_SyncUnchanged(benchmark::State& state) {
  World world;
  for (auto _ : state) world.w->sync();
}
BENCHMARK(BM_SyncUnchanged)->Unit(benchmark::kMicrosecond);

void BM_PublishUnchanged(benchmark::State& state) {
  World world;
  for (auto _ : state) world.w->publish();
}
BENCHMARK(BM_PublishUnchanged)->Unit(benchmark::kMicrosecond);

// Tending after a batch of core events: 500 terminal records (the 400 panes' and 100 paneless
// sub-agents') with status words, reports, turns and seen labels, nothing changed since the last
// batch, as most batches find.
void BM_TendUnchanged(benchmark::State& state) {
  World world;
  // Records 0 to 399 already exist from `World`. Looking up 400 to 499 creates them, and as they
  // are not objects yet they are given a parent: term/400 belongs to term/0, term/499 to term/99.
  for (int i = 0; i < 500; ++i) {
    support::json::Value& record = world.w->facts["term/" + std::to_string(i)];
    if (!record.is_object()) {
      record = support::json::Value::object();
      record.set("parent", "term/" + std::to_string(i % 400));
    }
    record.set("status", i % 3 ? "working" : "idle");
    support::json::Value report = support::json::Value::object();
    report.set("app", "claude");
    record.set("report", std::move(report));
    record.set("turn", i);
    support::json::Value labels = support::json::Value::object();
    // The seen label is half the turn, so it trails it for all but the first record: turn 10 has
    // seen 5.
    labels.set("mirvo.seen", std::to_string(i / 2));
    labels.set("mirvo.space", i < 400 ? "sp" + std::to_string(i / 20) : std::string());
    record.set("labels", std::move(labels));
  }
  // Two untimed passes come first, so the first timed call already follows one with the same
  // argument and the same facts.
  world.w->tend_terminals(true);
  world.w->tend_terminals(false);
  for (auto _ : state) world.w->tend_terminals(false);
}
BENCHMARK(BM_TendUnchanged)->Unit(benchmark::kMicrosecond);

// One batch of core events bringing 500 terminal records (a title changes each time, so the list
// is published): derived records into the facts, tending, publishing.
void BM_EventBatch500(benchmark::State& state) {
  World world;
  std::array<support::json::Value, 2> lists;
  for (size_t which = 0; which < lists.size(); ++which) {
    support::json::Value terminals = support::json::Value::array();
    for (int i = 0; i < 500; ++i) {
      support::json::Value record = support::json::Value::object();
      record.set("address", "term/" + std::to_string(i));
      record.set("state", "live");
      support::json::Value status = support::json::Value::object();
      status.set("state", i % 3 ? "working" : "idle");
      status.set("app", "claude");
      record.set("status", std::move(status));
      // The two lists differ in this one title of term/0; the other 499 records are equal.
      record.set("title", i == 0 && which ? "\u280b build" : "zsh");
      support::json::Value argv = support::json::Value::array();
      argv.push_back("claude");
      record.set("argv", std::move(argv));
      record.set("cwd", "/work");
      record.set("turn", i);
      if (i >= 400) record.set("parent", "term/" + std::to_string(i % 400));
      support::json::Value labels = support::json::Value::object();
      labels.set("mirvo.seen", std::to_string(i / 2));
      labels.set("mirvo.space", i < 400 ? "sp" + std::to_string(i / 20) : std::string());
      record.set("labels", std::move(labels));
      terminals.push_back(std::move(record));
    }
    lists[which] = support::json::Value::object();
    lists[which].set("terminals", std::move(terminals));
  }
  // The batches hold a pointer to this map, so it is declared outside the loop and carries its
  // contents from one round to the next.
  std::unordered_map<std::string, uint64_t> seen;
  size_t turn = 0;
  for (auto _ : state) {
    window::AppWindow::EventBatch batch;
    batch.for_generation = world.w->generation;
    batch.seen_labels = &seen;
    batch.subscribed = true;
    // Rounds alternate between the two lists, so term/0's title differs from the previous round's
    // each time. The assignment is inside the loop, so its cost is part of the result.
    batch.live = lists[turn++ % lists.size()];
    world.w->core_events(batch);
  }
}
BENCHMARK(BM_EventBatch500)->Unit(benchmark::kMillisecond);

// The control socket's `ls` over 50 spaces of 5 tabs of 4 terminal panes.
void BM_Ls50Spaces(benchmark::State& state) {
  // 50 spaces make 1,000 panes, term/0 to term/999.
  World world(50);
  for (auto _ : state) benchmark::DoNotOptimize(world.w->ls_reply());
}
BENCHMARK(BM_Ls50Spaces)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
