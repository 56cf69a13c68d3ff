// Quit and shutdown (virtual time): quit observers, the bounded wait, what tasks meet while the
// App is quitting, and quit requests during an update.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "zoda/app/async_app.h"

namespace zoda_app_test {
namespace {

using zoda::AnyWindowHandle;
using zoda::Async;
using zoda::AsyncApp;
using zoda::Duration;
using zoda::Errc;
using zoda::Instant;
using zoda::Result;
using zoda::Task;

// Triggers shutdown through the platform's simulated quit request and measures on the virtual
// clock how long it took. The request returns only once shutdown is over, or returns false when it
// is refused, so the tests read the clock, the windows, the log and the observer calls straight
// after it. Quit observers return coroutines that shutdown waits for up to a limit. An AppLog
// collects the lines written meanwhile, and the App can still be read afterwards, with its
// quitting flag cleared.
size_t open_windows(TestApp& t) {
  return t.read([](const App& app) { return app.windows().size(); });
}

TEST(Shutdown, WithoutQuitObserversClosesTheWindowsAndReturnsAtOnce) {
  TestApp t;
  AppLog log;
  (void)open_root_window(t);
  (void)open_root_window(t);
  Instant before = t.dispatcher().now();
  EXPECT_TRUE(t.platform().simulate_quit_request());
  // With no quit task to wait for, not even a millisecond of virtual time may pass.
  EXPECT_EQ(t.dispatcher().now(), before);
  EXPECT_EQ(open_windows(t), 0u);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_FALSE(t.read([](const App& app) { return app.is_quitting(); }));
}

TEST(Shutdown, AQuitTaskThatNeverCompletesDelaysExactlyTheLimit) {
  TestApp t;
  AppLog log;
  bool dropped = false;
  // Shows that the coroutine frame was destroyed. The body never gets past its wait, so the
  // destructor can run only when the suspended frame itself is thrown away.
  struct SetOnDrop {
    bool* flag;
    ~SetOnDrop() { *flag = true; }
  };
  zoda::Subscription s = t.with_app([&](App& app) {
    return app.on_app_quit([&dropped, cx = app.to_async()](App&) -> Async<void> {
      SetOnDrop guard{&dropped};
      // An hour is far beyond the limit, so the wait has to end by timeout and not by this timer.
      Task<void> forever = cx.background_executor().timer(Duration::seconds(3600));
      co_await forever;
    });
  });
  Instant before = t.dispatcher().now();
  EXPECT_TRUE(t.platform().simulate_quit_request());
  // The clock moves by the full 200 ms limit and no further, although the timer has most of its
  // hour left.
  EXPECT_EQ(t.dispatcher().now() - before, ms(200));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"timed out waiting on app_will_quit"}));
  t.run_until_parked();
  EXPECT_TRUE(dropped);  // the unfinished task was abandoned
  EXPECT_FALSE(t.read([](const App& app) { return app.is_quitting(); }));
}

TEST(Shutdown, QuitObserversRunOnceInOrderAndInactiveOnesAreDropped) {
  TestApp t;
  Log calls;
  auto observer = [&calls](std::string name) {
    return [&calls, name](App&) -> Async<void> {
      calls.push_back(name);
      co_return;
    };
  };
  std::vector<zoda::Subscription> kept;
  t.with_app([&](App& app) {
    kept.push_back(app.on_app_quit(observer("first")));
    // Creates the observer without switching it on: `activate` is never called. Placed between the
    // other two, it would show up in the middle of the call list if it ran.
    auto [inactive, activate] = app.new_quit_observer(observer("inactive"));
    kept.push_back(std::move(inactive));
    kept.push_back(app.on_app_quit(observer("last")));
  });
  EXPECT_TRUE(t.platform().simulate_quit_request());
  EXPECT_EQ(calls, (Log{"first", "last"}));
  // A second shutdown of the same App is accepted, but it finds no observers, so the list keeps
  // its two entries.
  EXPECT_TRUE(t.platform().simulate_quit_request());  // the set was emptied
  EXPECT_EQ(calls, (Log{"first", "last"}));
}

TEST(Shutdown, AQuitTaskComesBackToTheAppAfterAWait) {
  TestApp t;
  AppLog log;
  WindowHandle<Root> window = open_root_window(t);
  Entity<Counter> counter = make<Counter>(t);
  std::optional<Errc> window_update;
  std::optional<int> spawned_line;
  bool spawned_ran = false;
  zoda::Subscription s = t.with_app([&](App& app) {
    return app.on_app_quit([&, cx = app.to_async(), weak = counter.downgrade()](App&) -> Async<void> {
      Task<void> pause = cx.background_executor().timer(ms(20));
      co_await pause;
      // Saving state: an application update, which a spawn from inside it may follow.
      cx.update([&](App& inner) {
        EXPECT_TRUE(inner.is_quitting());
        (void)weak.update(inner, [](Counter& c, Context<Counter>&) { c.count = 7; });
        // Records the line of the spawn call that follows, for comparison with the logged
        // location. The spawn must stay on the very next line: anything inserted between the two
        // makes the `line=` check at the end fail.
        spawned_line = __LINE__ + 1;
        inner.spawn([&spawned_ran](AsyncApp) -> Async<void> {
          spawned_ran = true;
          co_return;
        }).detach();
        // Asking for the executor directly is fatal while quitting, whereas the spawn above only
        // logs the same message and still runs its task.
        EXPECT_FATAL((void)inner.foreground_executor(), "Can't spawn on main thread after on_app_quit");
      });
      // Application updates still work during shutdown but window updates don't: this returns an
      // error, and the callback's result is never used.
      Result<void> r = cx.update_window(window, [](AnyView, Window&, App&) {});
      if (!r) window_update = r.error().code();
    });
  });
  Instant before = t.dispatcher().now();
  EXPECT_TRUE(t.platform().simulate_quit_request());
  // Shutdown ends as soon as the last quit task does: 20 ms for this one, not the full 200 ms
  // limit.
  EXPECT_EQ(t.dispatcher().now() - before, ms(20));
  EXPECT_EQ(t.read([&](const App& app) { return counter.read(app).count; }), 7);
  EXPECT_EQ(window_update, Errc::app_quitting);
  EXPECT_TRUE(spawned_ran);
  // One line only, from the spawn; the fatal call is not recorded in this log.
  ASSERT_EQ(log.lines.size(), 1u);
  const std::string& record = log.lines[0];
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // newline in the pattern makes the message the whole first line, with the location fields after
  // it.
  EXPECT_EQ(record.rfind("Can't spawn on main thread after on_app_quit\n", 0), 0u) << record;
  EXPECT_NE(record.find("file="), std::string::npos);
  EXPECT_NE(record.find("shutdown_test.cpp"), std::string::npos);
  EXPECT_NE(record.find("line=" + std::to_string(*spawned_line)), std::string::npos) << record;
}

TEST(Shutdown, AQuitRequestDuringAnUpdateIsRefused) {
  TestApp t;
  (void)open_root_window(t);
  int calls = 0;
  zoda::Subscription s = t.with_app([&](App& app) {
    return app.on_app_quit([&calls](App&) -> Async<void> {
      ++calls;
      co_return;
    });
  });
  // The App is borrowed by the surrounding update, so shutdown can't enter it. The request returns
  // false and leaves both the observer and the window as they were.
  t.update([&](App&) { EXPECT_FALSE(t.platform().simulate_quit_request()); });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(open_windows(t), 1u);
  t.with_app([](App& app) { app.quit(); });
  // The count comes from App::quit; the refused simulated request above added nothing to it.
  EXPECT_EQ(t.platform().quit_requests(), 1u);  // the platform decides; its callback shuts down
  EXPECT_TRUE(t.platform().simulate_quit_request());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(open_windows(t), 0u);
}

}  // namespace
}  // namespace zoda_app_test
