// The window's background work on the virtual clock: the tick and what it re-reads, gathering
// file changes, update notices, the window going inactive and back, the core sync's event pass,
// losing the core and reconnecting, the core's version and quitting.
#include "src/mods/clone.h"
#include "src/settings/effective.h"
#include "tests/app/log_capture.h"
#include "tests/app/window/window_fixture.h"

namespace window_tasks_test {

using namespace window_test;

class Tasks : public WindowFixture {
 protected:
  // A window with a file watcher whose batches the test sends.
  std::shared_ptr<window::AppWindow> open_watched() {
    // The window takes the receiving end and the fixture keeps the sending one, so a test sends a
    // batch with batches.send and ends the watcher with batches.reset.
    auto [sender, receiver] = support::channel<std::vector<std::string>>();
    batches = std::move(sender);
    window::Ports p = ports();
    p.watcher = std::move(receiver);
    return window::AppWindow::create(std::move(p));
  }
  support::Sender<std::vector<std::string>> batches;
};

TEST_F(Tasks, TheTickRunsEvery400msAndRereadsTheFoldersEvery25thTickWhileWatched) {
  auto w = open_watched();
  executor->advance(0);
  EXPECT_EQ(w->ticks, 1u) << "the first tick runs at once";
  executor->advance(399);
  EXPECT_EQ(w->ticks, 1u);
  executor->advance(1);
  EXPECT_EQ(w->ticks, 2u);
  add_mod("late");
  // Ticks fall at 0, 400, 800 ms and so on. After the second tick at 400 ms, 22 more make 24 at
  // 9200 ms, and the re-read comes with the 25th at 9600 ms.
  executor->advance(400 * 22);
  EXPECT_EQ(w->ticks, 24u);
  EXPECT_FALSE(w->mods.contains("late")) << "watched: the folders wait for the 25th tick";
  executor->advance(400);
  EXPECT_TRUE(w->mods.contains("late"));
}

TEST_F(Tasks, WithoutAWatcherEveryTickRereadsTheFolders) {
  auto w = open();
  executor->advance(0);
  add_mod("late");
  executor->advance(400);
  EXPECT_TRUE(w->mods.contains("late"));
}

TEST_F(Tasks, ChangesWithin80msMakeOneReactionWithEveryPath) {
  auto w = open_watched();
  executor->advance(0);
  // The 80 ms run from the first batch and later ones do not extend them: 30 + 30 + 19 is 79 ms,
  // still gathering, and 1 ms more ends it although the last batch is just 20 ms old.
  batches.send({"a"});
  executor->advance(30);
  batches.send({"b"});
  executor->advance(30);
  batches.send({"c", "d"});
  executor->advance(19);
  EXPECT_TRUE(ui->forgotten.empty()) << "still gathering";
  executor->advance(1);
  EXPECT_EQ(ui->forgotten, (std::vector<std::string>{path("a"), path("b"), path("c"), path("d")}));
  batches.send({"e"});
  executor->advance(80);
  EXPECT_EQ(ui->forgotten.back(), path("e")) << "a later batch is a reaction of its own";
}

TEST_F(Tasks, AClosedWatcherFallsBackToRereadingEveryTick) {
  auto w = open_watched();
  executor->advance(0);
  EXPECT_TRUE(w->watching);
  // Dropping the sender closes the channel. The window notices without waiting for a tick, since
  // no time passes here, and the next tick then re-reads the folders.
  batches.reset();
  executor->advance(0);
  EXPECT_FALSE(w->watching);
  add_mod("late");
  executor->advance(400);
  EXPECT_TRUE(w->mods.contains("late"));
}

TEST_F(Tasks, CopiesWatchTheirOwnFilesOnlyWhenTheWindowWatchesNone) {
  add_mod("notes");
  const char* shown = R"({"id": "root", "type": "block", "content": {"mod": "notes"}})";
  auto watched = open_watched();
  watched->layout = *layout::Node::parse(shown);
  watched->sync();
  ASSERT_TRUE(watched->copies.contains("root") && watched->copies.at("root").view);
  EXPECT_TRUE(runtime->watched.empty()) << "the window's own watcher reloads the mod";
  EXPECT_FALSE(watched->copies.at("root").watching);
  // The first window is let go before the second opens, as both work on the fixture's one runtime,
  // whose list of watched views is compared below.
  watched.reset();
  auto unwatched = open();
  unwatched->layout = *layout::Node::parse(shown);
  unwatched->sync();
  EXPECT_EQ(runtime->watched, std::vector<uint64_t>{*unwatched->copies.at("root").view});
  EXPECT_TRUE(unwatched->copies.at("root").watching);
}

TEST_F(Tasks, TheUpdateNoticeNamesWhatIsReady) {
  struct Case {
    std::optional<std::string> app;
    std::optional<std::string> core;
    // While this is set the core's version is left out of the notice, even if one is ready.
    bool core_installing;
    std::optional<std::string> notice;
  };
  const Case cases[] = {
      {"1.2", "0.4", false, "Mirvo 1.2 and mirvo-core 0.4 are ready"},
      {"1.2", std::nullopt, false, "Mirvo 1.2 is ready"},
      {std::nullopt, "0.4", false, "mirvo-core 0.4 is ready"},
      {"1.2", "0.4", true, "Mirvo 1.2 is ready"},
      {std::nullopt, std::nullopt, false, std::nullopt},
  };
  // Both hooks read this variable by reference, so assigning a case changes what the next tick
  // sees without making a new window.
  Case now{std::nullopt, std::nullopt, false, std::nullopt};
  window::Ports p = ports();
  p.hooks.app_update_ready = [&] { return now.app; };
  p.hooks.core_update = [&] { return window::Hooks::CoreUpdate{now.core, now.core_installing}; };
  auto w = window::AppWindow::create(std::move(p));
  executor->advance(0);
  // Neighbouring cases have different notices, so the first tick of each redraws once. The second
  // tick finds the same notice and must add nothing: the count stays at redraws + 1. The last case
  // has no notice, which shows that clearing one redraws as well.
  for (const Case& c : cases) {
    now = c;
    const int redraws = ui->redraws;
    executor->advance(400);
    EXPECT_EQ(w->update_notice, c.notice);
    executor->advance(400);
    EXPECT_EQ(ui->redraws, redraws + 1) << "a notice that stays redraws nothing";
  }
}

TEST_F(Tasks, AChangedUpdateStatusRefreshesTheMods) {
  Value status = parse_json(R"({"state": "idle"})");
  window::Ports p = ports();
  p.hooks.update_status = [&] { return status; };
  add_mod("notes");
  // The layout file and the setting are written before the window is created, so that it opens
  // with the notes mod in place and there is a copy to refresh.
  write("layouts/mine.json", R"({"id": "root", "type": "block", "content": {"type": "mod", "mod": "notes"}})");
  shared->set("layout", Value("mine"));
  auto w = window::AppWindow::create(std::move(p));
  executor->advance(0);
  runtime->refreshed.clear();
  executor->advance(400);
  EXPECT_TRUE(runtime->refreshed.empty());
  status = parse_json(R"({"state": "ready"})");
  executor->advance(400);
  EXPECT_FALSE(runtime->refreshed.empty());
}

// Every 25th pass, while reports are on, the usage report sees the world's totals.
TEST_F(Tasks, EveryTwentyFifthPassObservesTheWorldWhileReportsAreOn) {
  std::vector<std::string> observed;
  bool reporting = true;
  window::Ports p = ports();
  p.hooks.usage = [&](std::string_view event, const Value& totals) {
    if (event == "observe") observed.push_back(support::json::to_string(totals));
  };
  p.hooks.usage_on = [&] { return reporting; };
  shared->set("frame.welcomed", Value("finished"));
  auto w = window::AppWindow::create(std::move(p));
  w->model.add_space("sp1", "one", "/w", model::Tab::with_terminal("tb1", "", "p1", "t1"));
  w->model.add_space("sp2", "two", "/w", model::Tab::with_terminal("tb2", "", "p2", "t2"));
  w->model.add_space("sp3", "three", "/w", model::Tab::with_terminal("tb3", "", "p3", "t3"));
  // The three terminals differ in what the report tells apart: t1 is working with a named program,
  // t2 has a state but no program, and t3 has neither. In programs they give "claude", null and
  // nothing, so the list has two entries for three terminals.
  w->model.set_word("t1", "working", "claude", true);
  w->model.set_word("t2", "idle", std::nullopt, true);
  w->model.set_word("t3", std::nullopt, std::nullopt, true);  // a shell: no agent
  executor->advance(0);
  executor->advance(400 * 23);
  EXPECT_TRUE(observed.empty());
  executor->advance(400);
  ASSERT_EQ(observed.size(), 1u);
  const Value totals = parse_json(observed[0]);
  std::vector<std::string> keys;
  for (const support::json::Member& m : *totals.as_object()) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"programs", "working", "spaces", "tabs", "terminals", "layout", "mods",
                                            "theme", "welcome", "active"}));
  // The entries are compared as JSON text, hence the quotes around claude and the bare null. A
  // multiset leaves their order open.
  std::multiset<std::string> programs;
  for (const Value& program : *totals.find("programs")->as_array()) programs.insert(support::json::to_string(program));
  EXPECT_EQ(programs, (std::multiset<std::string>{"\"claude\"", "null"}));
  EXPECT_EQ(totals.find("working")->as_u64(), 1u);
  EXPECT_EQ(totals.find("spaces")->as_u64(), 3u);
  EXPECT_EQ(totals.find("tabs")->as_u64(), 3u);
  EXPECT_EQ(*totals.find("layout")->as_string(), "main");
  EXPECT_EQ(*totals.find("theme")->as_string(), settings::get()->theme);
  EXPECT_EQ(*totals.find("welcome")->as_string(), "finished");
  EXPECT_EQ(totals.find("active")->as_bool(), true);
  reporting = false;
  // These 25 ticks take the count from 25 to 50, where the next report would fall, so its absence
  // is due to usage_on.
  executor->advance(400 * 25);
  EXPECT_EQ(observed.size(), 1u);
}

TEST_F(Tasks, GoingInactiveForgetsSeenMarksAndComingBackSyncsAndRepublishesTheWindow) {
  auto w = open();
  executor->advance(0);
  w->seen_marks["t1"] = 3;
  // The window learns of its state by asking at a tick, so changing the fake shows nothing until
  // 400 ms have passed. Going inactive and coming back both put the new description in the window
  // slot.
  ui->is_active = false;
  ui->description = parse_json(R"({"active": false})");
  executor->advance(400);
  EXPECT_FALSE(w->active);
  EXPECT_TRUE(w->seen_marks.empty());
  EXPECT_EQ(*world->get("window"), ui->description);
  ui->is_active = true;
  ui->description = parse_json(R"({"active": true})");
  executor->advance(400);
  EXPECT_TRUE(w->active);
  EXPECT_EQ(*world->get("window"), ui->description);
}

TEST_F(Tasks, TheCoreSyncSubscribesDrainsAcknowledgesAndHandsOverTheList) {
  // t1 comes with the reply to the subscription, numbered 1; the event below adds t2 with number
  // 2. Both end up in w->facts.
  core->subscribe_reply = parse_json(R"({"terminals": [{"address": "t1", "state": "live"}], "seq": 1})");
  auto w = open();
  executor->advance(0);
  executor->pump();
  EXPECT_EQ(core->subscriptions, 1);
  ASSERT_FALSE(core->exchanges.empty());
  EXPECT_FALSE(core->exchanges.front().document) << "this machine's document is read with the subscription";
  EXPECT_TRUE(w->documents_ready);
  EXPECT_TRUE(w->facts.contains("t1"));
  EXPECT_EQ(core->count("machine.list"), 1u) << "the first pass lists machines";

  const std::string line = R"({"method":"event","params":{"seq":2,"type":"created","terminal":"t2","data":{"address":"t2","state":"live"}}})";
  core->event(line);
  executor->advance(500);
  executor->pump();
  EXPECT_TRUE(w->facts.contains("t2"));
  // The acknowledgement counts bytes, not events: one more than the length of the line.
  EXPECT_EQ(core->acks, (std::vector<std::pair<uint32_t, uint32_t>>{{7, static_cast<uint32_t>(line.size() + 1)}}));
  // 500 ms have gone by since the first pass, so four more steps reach 2500 ms, where the second
  // listing falls.
  for (int pass = 0; pass < 4; ++pass) {
    executor->advance(500);
    executor->pump();
  }
  EXPECT_EQ(core->count("machine.list"), 2u) << "every fifth pass lists machines";
  EXPECT_EQ(core->subscriptions, 1);

  // Neither line may alter the list. The second would remove t2, but its seq of 1 is behind the 2
  // already applied, so it is ignored.
  core->event("{ not json");
  core->event(R"({"method":"event","params":{"seq":1,"type":"removed","terminal":"t2"}})");  // an old seq
  executor->advance(500);
  executor->pump();
  EXPECT_TRUE(w->facts.contains("t2")) << "malformed and outdated lines change nothing";

  core->events.reset();  // the stream ends: the next pass subscribes again
  executor->advance(500);
  executor->pump();
  executor->advance(500);
  executor->pump();
  EXPECT_EQ(core->subscriptions, 2);
}

// An idle stream wakes nothing but the machine listing; what the core sends is read as it comes,
// also while a pass is running.
TEST_F(Tasks, TheCoreSyncReadsTheStreamAsItComesAndSleepsBetween) {
  core->subscribe_reply = parse_json(R"({"terminals": [], "seq": 1})");
  auto w = open();
  executor->advance(0);
  executor->pump();
  ASSERT_EQ(core->subscriptions, 1);
  // Builds the line the core would send when a terminal appears. Each call below uses the next
  // seq, since an event behind the last one applied is ignored.
  const auto created = [](int seq, const std::string& address) {
    return R"({"method":"event","params":{"seq":)" + std::to_string(seq) + R"(,"type":"created","terminal":")" +
           address + R"(","data":{"address":")" + address + R"(","state":"live"}}})";
  };

  core->event(created(2, "t2"));
  executor->advance(0);
  executor->pump();
  EXPECT_TRUE(w->facts.contains("t2")) << "no timer stands between an event and the window";

  // Bytes that come after a pass drained the stream, before it ended, are read by a pass right
  // after it.
  core->event(created(3, "t3"));
  executor->advance(0);
  // run_work does the background half of the pass, which drains t3, but does not deliver its
  // result. t4 therefore arrives while the pass is still open: the next pump delivers t3 alone,
  // and the pass that follows brings t4.
  executor->run_work();
  core->event(created(4, "t4"));
  executor->advance(0);
  executor->pump();
  EXPECT_TRUE(w->facts.contains("t3"));
  EXPECT_FALSE(w->facts.contains("t4"));
  executor->advance(0);
  executor->pump();
  EXPECT_TRUE(w->facts.contains("t4"));

  // Idle, only the machine listing wakes the sync: once per 2.5 s.
  const size_t listed = core->count("machine.list");
  // Ten steps of 500 ms are 5000 ms, which holds two listings at 2.5 s each. Acknowledgements
  // follow bytes read, so their count stands still on a silent stream.
  const size_t acked = core->acks.size();
  for (int step = 0; step < 10; ++step) {
    executor->advance(500);
    executor->pump();
  }
  EXPECT_EQ(core->count("machine.list"), listed + 2);
  EXPECT_EQ(core->acks.size(), acked);
}

TEST_F(Tasks, ALostCoreIsReconnectedOnceASecondWithOneWarningAndOneInfo) {
  auto second = std::make_shared<FakeCore>();
  int attempts = 0;
  window::Ports p = ports();
  p.connect = [&]() -> std::expected<std::shared_ptr<const window::CoreLink>, std::string> {
    // The first core comes with the ports, so creating the window does not call connect. The three
    // calls expected below are the retries at 1000, 2000 and 3000 ms: two failures, then the
    // second core.
    if (++attempts < 3) return std::unexpected(std::string("no core"));
    return second;
  };
  std::vector<std::string> usage;
  p.hooks.usage = [&](std::string_view event, const Value&) { usage.emplace_back(event); };
  std::optional<std::string> told_version;
  p.hooks.set_core = [&](std::optional<std::string> version, std::optional<std::string>) { told_version = version; };
  second->answers["server.status"].push_back(parse_json(R"({"version": "mrc 0.3.1"})"));
  auto w = window::AppWindow::create(std::move(p));
  executor->advance(0);
  executor->pump();
  w->model.add_space("sp1", "one", "/w", model::Tab::with_terminal("tb1", "", "p1", "t1"));
  w->model.active = "sp1";
  w->sync();
  auto* view = dynamic_cast<FakeView*>(w->terms.at("p1").view.get());
  ASSERT_NE(view, nullptr);
  w->documents[""].loaded = true;

  // Captured from here so that the counts cover the loss and the retries and not the start.
  mirvo_test::LogCapture log;
  core->lose();
  executor->advance(0);
  EXPECT_EQ(log.count("lost the core; reconnecting"), 1u);
  EXPECT_EQ(std::ranges::count(usage, "core_lost"), 1);
  for (int second_passed = 0; second_passed < 3; ++second_passed) {
    executor->advance(1000);
    executor->pump();
  }
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(log.count("lost the core"), 1u) << "retries are silent";
  EXPECT_EQ(log.count("reconnected to the core"), 1u);
  EXPECT_EQ(w->generation, 1u);
  EXPECT_EQ(w->ports.core, second);
  EXPECT_FALSE(w->documents_ready);
  EXPECT_FALSE(w->documents[""].loaded) << "every document is read again through the new connection";
  EXPECT_EQ(view->reattached, 1);
  EXPECT_EQ(told_version, "0.3.1");
  executor->advance(500);
  executor->pump();
  EXPECT_EQ(second->subscriptions, 1) << "the next pass subscribes on the new connection";
  EXPECT_TRUE(w->documents_ready);
}

// The core the window starts with is asked for its version as a reconnected one is, so that the
// settings and the reports know it.
TEST_F(Tasks, TheFirstCoreIsAskedForItsVersion) {
  std::optional<std::string> told_version;
  window::Ports p = ports();
  p.hooks.set_core = [&](std::optional<std::string> version, std::optional<std::string>) { told_version = version; };
  core->answers["server.status"].push_back(parse_json(R"({"version": "mrc 0.3.1"})"));
  auto w = window::AppWindow::create(std::move(p));
  executor->pump();
  EXPECT_EQ(told_version, "0.3.1");
}

TEST_F(Tasks, TheCoresVersionLosesItsMrcPrefixes) {
  struct Case {
    const char* reply;
    std::optional<std::string> version;
    std::optional<std::string> installed_by;
  };
  const Case cases[] = {
      {R"({"version": "mrc 0.3.1"})", "0.3.1", std::nullopt},
      {R"({"version": "mrc mrc 0.3.1", "installed_by": "brew"})", "0.3.1", "brew"},
      {R"({"version": "0.3.1"})", "0.3.1", std::nullopt},
      {R"({"version": 3})", std::nullopt, std::nullopt},
  };
  // Tells a call with no version from no call at all. The reply whose version is the number 3
  // still calls the hook, with both values empty, whereas a failed request does not call it.
  bool told = false;
  std::optional<std::string> version;
  std::optional<std::string> installed_by;
  window::Ports p = ports();
  p.hooks.set_core = [&](std::optional<std::string> v, std::optional<std::string> by) {
    told = true;
    version = std::move(v);
    installed_by = std::move(by);
  };
  auto w = window::AppWindow::create(std::move(p));
  executor->pump();  // the first core's own question, which finds no answer
  // The prefix is taken off more than once if need be: mrc mrc 0.3.1 gives 0.3.1, and a version
  // without it stays as it is.
  for (const Case& c : cases) {
    told = false;
    core->answers["server.status"].push_back(parse_json(c.reply));
    w->note_core(core);
    executor->pump();
    EXPECT_TRUE(told) << c.reply;
    EXPECT_EQ(version, c.version) << c.reply;
    EXPECT_EQ(installed_by, c.installed_by) << c.reply;
  }
  told = false;
  core->answers["server.status"].push_back(std::unexpected(support::Error("server.status: lost the core")));
  w->note_core(core);
  executor->pump();
  EXPECT_FALSE(told) << "a failed call tells the update module nothing";
}

TEST_F(Tasks, QuittingGivesTheModsTheirTimeAfterTheDrain) {
  bool placed = false;
  window::Ports p = ports();
  p.hooks.save_placement = [&] { placed = true; };
  auto w = window::AppWindow::create(std::move(p));
  w->documents[""].connected = true;
  // The sender has to stay in scope: dropping it would close the channel, and the drain could then
  // end before its bound.
  auto [never, pending] = support::channel<mirror_sync::Finished>();
  w->documents[""].pending = std::move(pending);  // a write that never answers
  const int64_t began = executor->now;
  // While the mods close, a terminal.kill of theirs reaches the core directly, within the deadline.
  std::optional<int64_t> kill_deadline;
  // Runs inside quit(), while final_kills() is set. The kill goes to the core from within this
  // callback, so it is counted before quit() returns.
  runtime->on_final_close = [&] {
    if (const mods::FinalKills* kills = mods::final_kills()) {
      kill_deadline = kills->deadline_ms;
      (void)kills->core("terminal.kill", parse_json(R"({"terminal": "t/1"})"), 100);
    }
  };
  w->quit();
  EXPECT_TRUE(window::quitting().load());
  EXPECT_EQ(mods::final_kills(), nullptr) << "only while they close";
  EXPECT_EQ(core->count("terminal.kill"), 1u);
  ASSERT_EQ(runtime->final_closes.size(), 1u);
  EXPECT_EQ(kill_deadline, runtime->final_closes[0]);
  // This is virtual time: if quitting began at 0, the drain ends at 10000 or later and the mods'
  // deadline is 250 ms after that end. Taken from the start instead, the deadline would have
  // passed before the mods were asked to close.
  EXPECT_GE(executor->now - began, 10'000) << "the drain waited its full bound";
  EXPECT_EQ(runtime->final_closes[0], executor->now + 250) << "the deadline counts from the drain's end";
  EXPECT_TRUE(placed);
}

}  // namespace window_tasks_test
