// The window's terminal operations against a real core server of the test's own: new spaces,
// tabs and splits start real terminals carrying their labels, kills end them and their panes go,
// a program's status report reaches the alerts, and the UI thread never waits for a start.
#include "src/window/core_link.h"
#include "tests/app/mrc_real/threaded_executor.h"
#include "tests/app/mrc_real/private_core.h"
#include "tests/app/window/window_fixture.h"

namespace window_real_core_test {

using namespace window_test;
namespace json = support::json;

// Drives the window's operations by direct calls, without a control socket, and checks them
// against the core. The window and the test share the connection core_: the window starts and
// kills terminals through it, while record and take_records ask the core itself, so labels and
// endings are checked at their source. Operations answer through callbacks that arrive while the
// test pumps the executor.
class WindowOnRealCore : public mirvo_test::PrivateCoreTest {
 protected:
  void SetUp() override {
    PrivateCoreTest::SetUp();
    // The base's failed assertion does not leave this function by itself, and core_ may still be
    // null then.
    if (HasFatalFailure()) return;
    window::quitting().store(false);
    window::Ports ports;
    ports.core = std::make_shared<window::CoreConnection>(core_);
    ports.executor = executor;
    ports.views = std::make_shared<FakeViews>();
    ports.ui = ui;
    ports.world = std::make_shared<mods::World>();
    ports.shared = std::make_shared<mods::SharedStore>();
    ports.shared->set("frame.welcomed", Value(true));
    ports.home = temp_.at("home");
    ::setenv("MIRVO_APP_HOME", ports.home.c_str(), 1);
    // Keeps the names of the sounds in order instead of playing them. The hook points into the
    // fixture, so the window is released in TearDown, while the fixture still lives.
    ports.hooks.play = [this](std::string_view sound) { sounds.emplace_back(sound); };
    w = window::AppWindow::create(std::move(ports));
    ASSERT_TRUE(executor->pump_until([&] { return w->documents_ready && w->documents[""].loaded; }))
        << "the first pass subscribes and reads this machine's document";
  }
  void TearDown() override {
    w.reset();
    PrivateCoreTest::TearDown();
  }

  // Waits for the reply of an operation that starts a terminal.
  Value answered(std::optional<window::AppWindow::Reply>& reply) {
    EXPECT_TRUE(executor->pump_until([&] { return reply.has_value(); }));
    // Two failures are told apart: an empty optional means that no reply came in time, an empty
    // reply inside it means that the operation failed with an error. Both give a null value, which
    // the callers' is_object check stops at.
    if (!reply || !*reply) {
      ADD_FAILURE() << (reply ? reply->error() : "no reply");
      return Value();
    }
    return **reply;
  }
  // The callback writes through a reference, so the caller's `reply` must outlive the operation.
  // It must also be reset before the next one, or answered would return the earlier reply at once.
  window::AppWindow::ReplyDone into(std::optional<window::AppWindow::Reply>& reply) {
    return [&reply](window::AppWindow::Reply r) { reply = std::move(r); };
  }
  Value record(const std::string& address) {
    json::Value params = json::Value::object();
    params.set("terminal", address);
    auto got = core_->call_timeout("terminal.get", std::move(params), 10'000);
    return got ? *got : Value();
  }
  // The window's terminal records as the core lists them, status reduced to its word.
  void take_records() {
    // The records are replaced, not merged, so a terminal the core has dropped disappears here as
    // well. When the listing fails, they stay empty and the assertion ends only this helper.
    w->facts.clear();
    auto listed = core_->call_timeout("terminal.list", Value::object(), 10'000);
    ASSERT_TRUE(listed) << listed.error().detailed();
    for (const Value& item : *listed->find("terminals")->as_array()) {
      Value copy = item;
      // A status such as {"state":"blocked"} becomes the plain word "blocked", and the whole
      // object is kept under "report". A record without a status is copied as it is.
      if (const Value* status = item.find("status"); status && status->find("state")) {
        copy.set("report", *status);
        copy.set("status", *status->find("state"));
      }
      // This is the terminal's own state, not the state inside its status. A record with another
      // word than "live" is left out; one with no state is kept.
      if (const std::string* state = copy.find("state") ? copy.find("state")->as_string() : nullptr; state && *state != "live")
        continue;
      w->facts[*item.find("address")->as_string()] = std::move(copy);
    }
  }

  std::shared_ptr<ThreadedExecutor> executor = std::make_shared<ThreadedExecutor>();
  std::shared_ptr<FakeUi> ui = std::make_shared<FakeUi>();
  std::shared_ptr<window::AppWindow> w;
  std::vector<std::string> sounds;
};

TEST_F(WindowOnRealCore, SpacesTabsAndSplitsStartLabelledTerminalsThatKillsEnd) {
  std::optional<window::AppWindow::Reply> reply;
  int ticks = 0;
  // The task sets itself again with no delay. The pump collects the due timers before it runs
  // them, so the new one waits for the next turn and cannot hold up the finished work.
  std::function<void()> tick = [&] {
    ++ticks;
    executor->after(0, [&] { tick(); });
  };
  executor->after(0, [&] { tick(); });
  w->new_space("work", temp_.at("home"), std::nullopt, std::vector<std::string>{"/bin/sh"}, std::nullopt,
               std::nullopt, into(reply));
  EXPECT_FALSE(reply) << "the start does not wait on the UI thread";
  const Value space = answered(reply);
  EXPECT_GT(ticks, 0) << "timers kept firing while the core started the terminal";
  ASSERT_TRUE(space.is_object());
  const std::string first = *space.find("terminal")->as_string();
  EXPECT_EQ(*record(first).find("labels")->find("mirvo.space"), *space.find("space"));
  EXPECT_EQ(*record(first).find("labels")->find("mirvo.tab"), *space.find("tab"));

  reply.reset();
  w->new_tab(std::nullopt, "second", std::nullopt, std::vector<std::string>{"/bin/sh"}, std::nullopt, into(reply));
  const Value tab = answered(reply);
  ASSERT_TRUE(tab.is_object());
  const std::string second = *tab.find("terminal")->as_string();
  EXPECT_EQ(*record(second).find("labels")->find("mirvo.tab"), *tab.find("tab"));

  reply.reset();
  // No pane or tab is named. The split lands in the tab made just before, so its terminal must
  // carry that tab's label and not a third one.
  w->split(std::nullopt, layout::Direction::Right, std::vector<std::string>{"/bin/sh"}, std::nullopt, into(reply));
  const Value split = answered(reply);
  ASSERT_TRUE(split.is_object());
  const std::string third = *split.find("terminal")->as_string();
  EXPECT_EQ(*record(third).find("labels")->find("mirvo.tab"), *tab.find("tab"));
  EXPECT_EQ(w->model.address_of(*split.find("pane")->as_string()), third);

  take_records();
  w->kill({second});
  ASSERT_TRUE(executor->pump_until([&] { return w->killed[second]; })) << "the core accepted the kill";
  Value which = Value::object();
  which.set("terminal", second);
  // An accepted kill does not mean that the terminal has ended, so the core is asked on each turn.
  // The parameters are not moved into the call because the predicate runs many times.
  ASSERT_TRUE(executor->pump_until(
      [&] { return mirvo_app::mrc::says_ended(core_->call_timeout("terminal.get", which, 10'000)); }));
  // The core no longer lists it: the next tending's check takes its pane away.
  take_records();
  w->started_at.clear();  // as if the start were long ago
  w->tend_terminals(true);
  // The check ends in a later turn, so the pane is waited for. The other two panes must survive
  // it, since their terminals are still listed.
  ASSERT_TRUE(executor->pump_until([&] { return !w->model.pane_of(second); }));
  EXPECT_TRUE(w->model.pane_of(first));
  EXPECT_TRUE(w->model.pane_of(third));
}

// The same by command name, as the control socket runs them: each reply comes once the core
// has started the terminal, and terminal.kill ends one.
TEST_F(WindowOnRealCore, CommandsByNameStartAndEndRealTerminals) {
  // Runs one command to its reply. A command that never answers fails the test and gives a null
  // value.
  auto command = [&](std::string_view name, Value args) {
    std::optional<Value> out;
    w->run_as(name, std::move(args), false, [&](Value v) { out = std::move(v); });
    EXPECT_TRUE(executor->pump_until([&] { return out.has_value(); })) << name << " never answered";
    return out.value_or(Value());
  };
  Value shell = Value::array();
  shell.push_back(Value("/bin/sh"));

  Value args = Value::object();
  args.set("folder", temp_.at("home"));
  args.set("argv", shell);
  const Value space = command("space.new", std::move(args));
  ASSERT_TRUE(space.find("terminal")) << json::to_string(space);
  const std::string first = *space.find("terminal")->as_string();
  EXPECT_EQ(*record(first).find("labels")->find("mirvo.space"), *space.find("space"));

  // The earlier arguments were moved into the command, so a new object is assigned before the
  // variable is used again.
  args = Value::object();
  args.set("direction", "down");
  args.set("argv", shell);
  const Value split = command("pane.split", std::move(args));
  ASSERT_TRUE(split.find("terminal")) << json::to_string(split);
  const std::string second = *split.find("terminal")->as_string();
  EXPECT_EQ(w->model.address_of(*split.find("pane")->as_string()), second);
  EXPECT_EQ(*record(second).find("labels")->find("mirvo.tab"), *record(first).find("labels")->find("mirvo.tab"));

  take_records();
  args = Value::object();
  args.set("terminal", second);
  const Value killed = command("terminal.kill", std::move(args));
  // A failed command also answers with a value, one that has an "error" member; its absence is
  // what shows success.
  EXPECT_FALSE(killed.find("error")) << json::to_string(killed);
  Value which = Value::object();
  which.set("terminal", second);
  EXPECT_TRUE(executor->pump_until(
      [&] { return mirvo_app::mrc::says_ended(core_->call_timeout("terminal.get", which, 10'000)); }))
      << "the core ended the terminal";
}

TEST_F(WindowOnRealCore, AStatusReportedThroughTheCoreRaisesTheAlert) {
  std::optional<window::AppWindow::Reply> reply;
  // The doubled backslashes leave \033 and \007 for the shell's printf, which turns them into the
  // ESC and BEL around each report. The short sleep keeps the two states apart, and the long one
  // keeps the terminal live, since take_records drops a finished one.
  const std::string script =
      "printf '\\033]7501;state=working:app=claude\\007'; sleep 0.3; "
      "printf '\\033]7501;state=blocked:kind=permission\\007'; sleep 300";
  w->new_space("agents", temp_.at("home"), std::nullopt, std::vector<std::string>{"/bin/sh", "-c", script},
               std::nullopt, std::nullopt, into(reply));
  const Value space = answered(reply);
  ASSERT_TRUE(space.is_object());
  const std::string agent = *space.find("terminal")->as_string();
  w->tend_terminals(true);  // the first tending only learns
  std::optional<std::string> word;
  // The condition does the work itself: each turn it reads the records anew and tends only when
  // the word has changed. Seeing "working" and then "blocked" gives two tendings, however many
  // turns pass between them.
  ASSERT_TRUE(executor->pump_until([&] {
    take_records();
    // Looking the address up with count first keeps the index operator from adding an empty record
    // for a terminal that is not listed.
    const Value* status = w->facts.count(agent) ? w->facts[agent].find("status") : nullptr;
    if (status && status->as_string() && *status->as_string() != word.value_or("")) {
      word = *status->as_string();
      w->tend_terminals(false);
    }
    return word == "blocked";
  }));
  // The whole list is compared: "working" must make no sound, and "blocked" exactly one.
  EXPECT_EQ(sounds, (std::vector<std::string>{"blocked"}));
  EXPECT_EQ(w->model.status(agent), model::Status::Blocked);
}

}  // namespace window_real_core_test
