// The window's life against a private core and the real control socket: the command line's ls,
// status and do are answered by the window, and when the core's bridge dies the window connects
// again and answers the same ls.
#include <signal.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "src/control/server.h"
#include "src/window/core_link.h"
#include "support/process.h"
#include "tests/app/mrc_real/private_core.h"
#include "tests/app/mrc_real/threaded_executor.h"
#include "tests/app/window/window_fixture.h"

namespace window_real_core_test {

using window_test::FakeUi;
using window_test::FakeViews;
using window_test::Value;
namespace json = support::json;

// Puts a window with fake views and a fake UI between a core server of its own and a real control
// socket. A command line sends its request over the socket, the request channel carries it to the
// window, and the window answers while the test's thread pumps the executor. Nothing is answered
// unless that thread pumps, so a blocking step has to run on another thread.
class WindowLife : public mirvo_test::PrivateCoreTest {
 protected:
  void SetUp() override {
    PrivateCoreTest::SetUp();
    // A fatal assertion in the base's SetUp returns only from that function, so without this check
    // the window would be built on a core_ that may be null.
    if (HasFatalFailure()) return;
    window::quitting().store(false);
    ::setenv("MIRVO_APP_HOME", temp_.at("home").c_str(), 1);
    // The two ends of one channel: the control server puts socket requests in, the window takes
    // them out.
    auto [sender, receiver] = mods::request_channel();
    auto served = control::listen(sender);
    ASSERT_TRUE(served) << served.error();
    server = std::move(*served);
    window::Ports ports;
    ports.core = std::make_shared<window::CoreConnection>(core_);
    // Makes a new bridge after the first one is lost. The environment still names the private
    // runtime folder, so the same server is reached. The fixture's core_ stays the old connection.
    ports.connect = []() -> std::expected<std::shared_ptr<const window::CoreLink>, std::string> {
      auto connected = mrc::Core::connect_program(MIRVO_REAL_CORE, mirvo_test::core_start_bound_ms);
      if (!connected) return std::unexpected(connected.error().detailed());
      return std::make_shared<window::CoreConnection>(*connected);
    };
    ports.executor = executor;
    ports.views = std::make_shared<FakeViews>();
    ports.ui = std::make_shared<FakeUi>();
    ports.world = std::make_shared<mods::World>();
    ports.shared = std::make_shared<mods::SharedStore>();
    ports.shared->set("frame.welcomed", Value(true));
    ports.home = temp_.at("home");
    ports.requests.emplace(std::move(receiver));
    w = window::AppWindow::create(std::move(ports));
    ASSERT_TRUE(executor->pump_until([&] { return w->documents_ready && w->documents[""].loaded; }))
        << "the first pass subscribes and reads this machine's document";
  }
  void TearDown() override {
    // Requests stop before the window that answers them goes, and both go before the base closes
    // core_ and ends the server.
    server.reset();
    w.reset();
    PrivateCoreTest::TearDown();
  }

  // Runs the command line while the window answers on this thread; its output parsed.
  Value cli(std::vector<std::string> args) {
    args.insert(args.begin(), MIRVO_APP_EXE);
    std::atomic<bool> done = false;
    std::expected<support::process::Output, support::Error> ran = std::unexpected(support::Error("not run"));
    // The command blocks until the window answers, and the window answers on this thread. Run
    // here, the command would wait for its full 30 seconds.
    std::thread runner([&] {
      ran = support::process::run(args, {}, size_t(1) << 20, 30'000);
      done = true;
    });
    executor->pump_until([&] { return done.load(); }, 30'000);
    // The result is read only after the join, so `ran` needs no lock even when the pump gave up
    // first.
    runner.join();
    if (!ran) {
      ADD_FAILURE() << ran.error().detailed();
      return Value();
    }
    auto parsed = json::parse(ran->out);
    if (!parsed) {
      ADD_FAILURE() << "not JSON: " << ran->out;
      return Value();
    }
    return *parsed;
  }

  std::shared_ptr<ThreadedExecutor> executor = std::make_shared<ThreadedExecutor>();
  std::unique_ptr<control::Server> server;
  std::shared_ptr<window::AppWindow> w;
};

TEST_F(WindowLife, TheCommandLineIsAnsweredAndALostBridgeIsReconnected) {
  const Value made = cli({"do", "space.new", "--name", "life"});
  ASSERT_TRUE(made.find("space")) << json::to_string(made);
  // The reply to the command and the event about its terminal come separately, so the first
  // listing waits for the event too.
  ASSERT_TRUE(executor->pump_until([&] { return !w->facts.empty(); })) << "the new terminal arrives as an event";
  const Value listed = cli({"ls"});
  const Value* spaces = listed.find("spaces");
  ASSERT_TRUE(spaces && spaces->size() == 1u) << json::to_string(listed);
  const Value status = cli({"status"});
  EXPECT_EQ(*status.find("space"), *made.find("space"));
  EXPECT_EQ(*status.find("layout"), Value("main"));

  // Only the bridge is killed. The server keeps running, and with it the terminal that the second
  // listing must show.
  const std::vector<pid_t> bridges = mirvo_test::children_with("connect");
  ASSERT_EQ(bridges.size(), 1u);
  ::kill(bridges[0], SIGKILL);
  // documents_ready has held since SetUp and may still hold just after the kill; the generation
  // tells the new connection from the old one.
  ASSERT_TRUE(executor->pump_until([&] { return w->generation == 1 && w->documents_ready; }, 20'000))
      << "reconnected and subscribed anew";
  const Value again = cli({"ls"});
  EXPECT_EQ(again, listed);
}

}  // namespace window_real_core_test
