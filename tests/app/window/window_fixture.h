// Fakes of every port the window core reaches, and a fixture that builds a window on a private
// home folder with them. Background work runs when the test pumps it; time passes only when the
// test advances the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "src/mods/commands.h"
#include "src/mods/install.h"
#include "src/persist/state_file.h"
#include "src/programs/programs.h"
#include "src/settings/effective.h"
#include "src/window/window.h"
#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"

namespace window_test {

using namespace mirvo_app;
using support::json::Value;

inline Value parse_json(std::string_view text) {
  auto v = support::json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : Value();
}

// A value's compact text, for comparing replies.
inline std::string js(const Value& v) { return support::json::to_string(v); }

class FakeExecutor final : public window::Executor {
 public:
  int64_t now = 1'000'000;
  struct Job {
    std::move_only_function<void()> work;
    std::move_only_function<void()> done;
  };
  std::deque<Job> jobs;
  std::multimap<int64_t, std::move_only_function<void()>> timers;
  // Work that is slow never finishes while the UI thread waits for it.
  bool hold_background = false;

  int64_t now_ms() const override { return now; }
  void background(std::move_only_function<void()> work, std::move_only_function<void()> done) override {
    jobs.push_back({std::move(work), std::move(done)});
  }
  void after(int64_t delay_ms, std::move_only_function<void()> task) override {
    timers.emplace(now + delay_ms, std::move(task));
  }
  // What is posted runs with the next advance. Posting may come from any thread (a writer
  // reporting back), so it goes through its own locked queue.
  void post(std::move_only_function<void()> task) override {
    std::lock_guard lock(posted_mutex);
    posted.push_back(std::move(task));
  }
  bool wait_until(const std::function<bool()>& ready, int64_t timeout_ms) override {
    if (ready()) return true;
    if (!hold_background) run_work();
    if (ready()) return true;
    now += timeout_ms;
    ++waits;
    return ready();
  }
  // Runs the background work queued so far, without its UI halves.
  void run_work() {
    for (Job& job : jobs)
      if (job.work) std::exchange(job.work, nullptr)();
  }
  // Runs every queued job, work then UI half, until none is left.
  void pump() {
    while (!jobs.empty()) {
      Job job = std::move(jobs.front());
      jobs.pop_front();
      if (job.work) job.work();
      if (job.done) job.done();
    }
  }
  // Moves the clock on, running the timers that fall due, in order.
  void advance(int64_t ms) {
    const int64_t until = now + ms;
    while (take_posted(), !timers.empty() && timers.begin()->first <= until) {
      auto it = timers.begin();
      now = std::max(now, it->first);
      auto task = std::move(it->second);
      timers.erase(it);
      task();
    }
    now = until;
  }
  int waits = 0;

 private:
  void take_posted() {
    std::lock_guard lock(posted_mutex);
    for (auto& task : posted) timers.emplace(now, std::move(task));
    posted.clear();
  }
  std::mutex posted_mutex;
  std::vector<std::move_only_function<void()>> posted;
};

class FakeCore final : public window::CoreLink {
 public:
  struct Call {
    std::string method;
    Value params;
  };
  mutable std::vector<Call> calls;
  mutable std::vector<uint32_t> detached;
  mutable std::vector<mirror_sync::Work> exchanges;
  // The answer to the next calls: an error text fails them.
  std::optional<std::string> fail_with;
  mutable std::deque<mirror_sync::Outcome> outcomes;

  // Terminals: answers by method, taken in order before `fail_with` counts. Without one,
  // "terminal.run" answers a fresh address ("t1", "t2", ...) and every other call true.
  mutable std::map<std::string, std::deque<std::expected<Value, support::Error>>> answers;
  mutable int started = 0;

  std::expected<Value, support::Error> call_timeout(std::string_view method, Value params, int64_t) const override {
    calls.push_back({std::string(method), std::move(params)});
    if (auto scripted = answers.find(std::string(method)); scripted != answers.end() && !scripted->second.empty()) {
      auto answer = std::move(scripted->second.front());
      scripted->second.pop_front();
      return answer;
    }
    if (fail_with) return std::unexpected(support::Error(*fail_with));
    if (method == "terminal.run") {
      Value reply = Value::object();
      reply.set("address", "t" + std::to_string(++started));
      return reply;
    }
    return Value(true);
  }
  void detach(uint32_t channel) const override { detached.push_back(channel); }
  mirror_sync::Finished exchange(mirror_sync::Work work, int64_t) const override {
    exchanges.push_back(work);
    mirror_sync::Outcome outcome = mirror_sync::Outcome::failure(mirror_sync::Outcome::Kind::Failed, "no script");
    if (!outcomes.empty()) {
      outcome = std::move(outcomes.front());
      outcomes.pop_front();
    }
    return {work.machine, std::move(outcome)};
  }
  size_t count(std::string_view method) const {
    size_t n = 0;
    for (const Call& c : calls) n += c.method == method;
    return n;
  }

  // The event stream: each subscription opens a channel whose sending end the test feeds.
  bool refuse_subscriptions = false;
  Value subscribe_reply = parse_json(R"({"terminals": [], "seq": 0})");
  mutable int subscriptions = 0;
  mutable support::Sender<mrc::Stream> events;
  mutable std::vector<std::pair<uint32_t, uint32_t>> acks;
  std::expected<mrc::Subscription, support::Error> subscribe() const override {
    if (refuse_subscriptions) return std::unexpected(support::Error("events.subscribe: refused"));
    ++subscriptions;
    auto [sender, receiver] = support::channel<mrc::Stream>();
    events = std::move(sender);
    return mrc::Subscription{7, std::move(receiver), subscribe_reply};
  }
  void acknowledge(uint32_t channel, uint32_t bytes) const override { acks.emplace_back(channel, bytes); }
  // One line of the event stream.
  void event(std::string_view line) const { events.send(mrc::Stream{mrc::Stream::Bytes{std::string(line) + "\n"}}); }
  // The connection's loss.
  mutable std::move_only_function<void()> lost_wake;
  void on_lost(std::move_only_function<void()> wake) const override { lost_wake = std::move(wake); }
  void lose() const {
    if (lost_wake) std::exchange(lost_wake, nullptr)();
  }
};

class FakeView final : public window::TerminalView {
 public:
  explicit FakeView(std::string address, uint16_t cols, uint16_t rows, window::FocusId focus, uint32_t channel)
      : address(std::move(address)), cols(cols), rows(rows), focus(focus), chan(channel) {}
  std::string address;
  uint16_t cols;
  uint16_t rows;
  window::FocusId focus;
  uint32_t chan;
  std::optional<window::FocusId> find;
  std::string shown_title;
  bool right_click_to_program = false;

  std::optional<uint32_t> channel() const override { return chan; }
  std::string title() const override { return shown_title; }
  window::FocusId own_focus() const override { return focus; }
  std::optional<window::FocusId> find_field() const override { return find; }
  void tell(std::string text, bool to_program) override {
    told = std::move(text);
    right_click_to_program = to_program;
  }
  // Terminals: the stream's end, reattaching, scrolling and drawing.
  std::optional<std::string> ended;
  bool stream_lost = false;
  int reattached = 0;
  std::vector<window::ScrollTarget> scrolls;
  bool drawn = false;
  std::string told;
  std::optional<std::string> end_reason() const override { return ended; }
  bool lost() const override { return stream_lost; }
  void reattach() override { ++reattached; }
  void end(std::string why) override { ended = std::move(why); }
  void scroll_history(const window::ScrollTarget& target) override { scrolls.push_back(target); }
  bool drawn_in_latest_frame() const override { return drawn; }
  int hides = 0;  // told it is not shown
  void hidden() override { ++hides; }
  std::vector<window::GridSize> fits;
  int recoloured = 0;
  void fit(window::GridSize size, float, float, float) override { fits.push_back(size); }
  void refresh_theme(uint32_t, uint32_t) override { ++recoloured; }
  // The clipboard: the selected text, and what was copied.
  std::optional<std::string> selection;
  std::vector<std::string> copied;
  bool copy() override {
    if (!selection) return false;
    copied.push_back(*selection);
    return true;
  }
  void clear_selection() override { selection.reset(); }
};

class FakeViews final : public window::TerminalViews {
 public:
  int attached = 0;
  window::FocusId next_focus = 1000;
  uint32_t next_channel = 1;
  std::map<std::string, std::function<void(const window::TerminalEvent&)>> events;

  // Screens: none can be made while `no_screens` is set; those set aside and not yet attached.
  bool no_screens = false;
  std::set<std::string> reserved;
  bool reserve(std::string_view address, uint16_t, uint16_t) override {
    if (no_screens) return false;
    reserved.emplace(address);
    return true;
  }
  void drop_reserved() override { reserved.clear(); }

  std::unique_ptr<window::TerminalView> attach(std::string_view address, uint16_t cols, uint16_t rows,
                                               std::function<void(const window::TerminalEvent&)> handler) override {
    if (no_screens && !reserved.contains(std::string(address))) return nullptr;
    reserved.erase(std::string(address));
    ++attached;
    events[std::string(address)] = std::move(handler);
    return std::make_unique<FakeView>(std::string(address), cols, rows, ++next_focus, next_channel++);
  }
};

class FakeRuntime final : public window::ModRuntime {
 public:
  uint64_t next_view = 1;
  std::vector<std::string> loaded;  // mod names, in load order
  std::vector<uint64_t> closed;
  std::vector<uint64_t> refreshed;
  std::vector<uint64_t> fitted;
  std::map<uint64_t, mods::Instance> views;
  // Each loaded view's command queue, as the real runtime registers one when it builds a copy's
  // script module; commands() drains them.
  std::map<uint64_t, mods::CommandReceiver> queues;
  std::vector<std::pair<uint64_t, std::string>> taken;
  std::vector<std::pair<uint64_t, std::string>>& commands() {
    for (auto& [view, queue] : queues)
      while (std::optional<std::string> text = queue.try_take()) taken.emplace_back(view, std::move(*text));
    return taken;
  }
  std::set<std::string> failing;  // mods whose load fails

  std::expected<uint64_t, std::string> load(const mods::Instance& instance, const std::string&) override {
    loaded.push_back(instance.name);
    if (failing.contains(instance.name)) return std::unexpected(std::string("boom"));
    views[next_view] = instance;
    queues.emplace(next_view, mods::register_queue(instance.name, next_view));
    return next_view++;
  }
  std::vector<uint64_t> watched;  // views whose hot reload was started
  std::optional<std::string> watch(uint64_t view) override {
    watched.push_back(view);
    return std::nullopt;
  }
  void stop_watch(uint64_t) override {}
  void close(uint64_t view, int64_t) override {
    closed.push_back(view);
    queues.erase(view);
  }
  void refresh(uint64_t view) override { refreshed.push_back(view); }
  void fit_content(uint64_t view) override { fitted.push_back(view); }
  std::vector<uint64_t> reloaded;
  std::vector<int64_t> final_closes;  // deadlines
  std::function<void()> on_final_close;  // sees what has happened by then
  std::optional<std::string> reload(uint64_t view) override {
    reloaded.push_back(view);
    return failing.contains(views[view].name) ? std::optional<std::string>("reload boom") : std::nullopt;
  }
  void final_close(int64_t deadline) override {
    final_closes.push_back(deadline);
    if (on_final_close) on_final_close();
  }
  std::map<uint64_t, std::string> faults;  // what a view's code failed with, as the real host words it
  std::optional<std::string> fault(uint64_t view) const override {
    auto it = faults.find(view);
    return it == faults.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
};

class FakeUi final : public window::Ui {
 public:
  int redraws = 0;
  window::FocusId next_focus = 1;
  window::FocusId holder = 0;
  std::vector<window::FocusId> moves;
  bool is_active = true;

  void redraw() override { ++redraws; }
  window::FocusId new_focus() override { return next_focus++; }
  void focus(window::FocusId target) override {
    holder = target;
    moves.push_back(target);
  }
  window::FocusId focused() const override { return holder; }
  bool active() const override { return is_active; }
  bool dark() const override { return false; }
  // The title bar's commands, handed on to the drawing side when a test gives it one.
  std::function<void(std::string_view)> on_window_command;
  void window_command(std::string_view name) override {
    if (on_window_command) on_window_command(name);
  }
  float content_width() const override { return 1200; }
  float content_height() const override { return 800; }
  float scale() const override { return 1; }
  // Background work: the window's description, files forgotten, the drawn terminal area.
  Value description;
  std::vector<std::string> forgotten;
  std::optional<std::pair<float, float>> area;
  std::optional<window::GridSize> shown_grid;
  Value describe() const override { return description; }
  void forget_file(std::string_view path) override { forgotten.emplace_back(path); }
  std::optional<std::pair<float, float>> context_area() const override { return area; }
  std::optional<window::GridSize> displayed_size(const layout::Node&, size_t, std::string_view,
                                                 const std::set<std::string>&) const override {
    return shown_grid;
  }
  // Terminals: the grid new panes get, and the panes asked about.
  std::optional<window::GridSize> grid = window::GridSize{100, 30};
  mutable std::vector<std::string> sized;
  std::optional<window::GridSize> initial_size(const layout::Node& tree, std::string_view pane) const override {
    EXPECT_NE(tree.find(pane), nullptr) << pane;
    sized.emplace_back(pane);
    return grid;
  }
};

// A window on a private home folder with every port faked.
class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    window::quitting().store(false);
    shared->set("frame.welcomed", Value(true));
    // The configuration readers read the home folder from the environment.
    ::setenv("MIRVO_APP_HOME", home.path().c_str(), 1);
    // The window leaves the shipped icons that are there already alone; written here without the
    // durable writes of the window, they cost a test almost nothing.
    if (!first_start)
      for (const programs::ShippedFile& icon : programs::shipped_icons())
        write("icons/" + std::string(icon.name), icon.bytes);
  }
  void TearDown() override {
    window::quitting().store(false);
    settings::install(settings::Settings{});
    // Notes of files set aside belong to this test's home: no later window shows them.
    (void)persist::take_set_aside_notes();
    (void)mods::take_sync_notes();
  }

  window::Ports ports(bool with_runtime = true) {
    window::Ports p;
    p.core = core;
    p.executor = executor;
    p.views = views;
    p.runtime = with_runtime ? runtime : nullptr;
    p.ui = ui;
    p.world = world;
    p.shared = shared;
    p.home = home.path().string();
    p.hooks.play = [this](std::string_view sound) { sounds.emplace_back(sound); };
    return p;
  }
  std::shared_ptr<window::AppWindow> open(bool with_runtime = true) {
    return window::AppWindow::create(ports(with_runtime));
  }

  std::string path(const std::string& relative) const { return home.at(relative); }
  void write(const std::string& relative, std::string_view text) const {
    std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
    std::ofstream(path(relative), std::ios::binary) << text;
  }
  std::optional<std::string> read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& relative) const { return std::filesystem::exists(path(relative)); }
  // A mod folder the scan finds: a main.js makes it one.
  void add_mod(const std::string& name) const { write("mods/" + name + "/main.js", ""); }

  // The home folder starts empty, as at the application's first start.
  bool first_start = false;
  mirvo_test::RestoreEnv env_{"MIRVO_APP_HOME"};
  mirvo_app::test_support::TempDir home{"window-test"};
  std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
  std::shared_ptr<FakeExecutor> executor = std::make_shared<FakeExecutor>();
  std::shared_ptr<FakeViews> views = std::make_shared<FakeViews>();
  std::shared_ptr<FakeRuntime> runtime = std::make_shared<FakeRuntime>();
  std::shared_ptr<FakeUi> ui = std::make_shared<FakeUi>();
  std::shared_ptr<mods::World> world = std::make_shared<mods::World>();
  std::shared_ptr<mods::SharedStore> shared = std::make_shared<mods::SharedStore>();
  std::vector<std::string> sounds;  // alert sounds played
};

}  // namespace window_test
