// Foreground tasks: spawning, and the three ways back to the App with what each meets when the
// App, the window or the entity is gone (virtual time on the test platform).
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
using zoda::AsyncWindowContext;
using zoda::Duration;
using zoda::Errc;
using zoda::Result;
using zoda::Task;
using zoda::WeakEntity;

// Spawns foreground tasks that wait on virtual timers and then come back to the App, a window or
// an entity, and records what each return gives. The usual order is to spawn, call
// run_until_parked so that the task reaches its first timer, change something, then advance the
// clock to wake it. Window and entity routes report a missing target as an error in their Result,
// while a plain AsyncApp update is fatal when the App is borrowed or gone. Results are collected
// in vectors the tasks capture by reference, which therefore have to outlive the tasks.
std::optional<Errc> code(const Result<void>& r) {
  if (r) return std::nullopt;
  return r.error().code();
}

// Opens a window and creates a Counter inside it, so the App records the window for it.
std::pair<WindowHandle<Root>, Entity<Counter>> counter_in_window(TestApp& t) {
  WindowHandle<Root> window = open_root_window(t);
  // An optional carries the entity out of the nested callbacks, which fill it before the update
  // returns.
  std::optional<Entity<Counter>> counter;
  (void)t.update([&](App& app) {
    return window.update(app, [&](Root&, Window&, Context<Root>& cx) {
      counter = cx.app().new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
    });
  });
  return {window, *counter};
}

void close_window(TestApp& t, const AnyWindowHandle& window) {
  // A failed ASSERT returns from this helper only; the calling test goes on with its next
  // statement.
  ASSERT_TRUE(t.update([&](App& app) { return app.update_window(window, [](AnyView, Window& w, App&) { w.remove_window(); }); }));
}

TEST(Tasks, SpawnRunsNothingUntilPolledAndDroppingTheHandleCancels) {
  TestApp t;
  int runs = 0;
  Task<int> kept = t.with_app([&](App& app) {
    return app.spawn([&runs](AsyncApp cx) -> Async<int> {
      ++runs;
      co_return cx.update([](App& app) { return static_cast<int>(app.update_depth()); });
    });
  });
  Task<void> dropped = t.with_app([&](App& app) {
    return app.spawn([&runs](AsyncApp cx) -> Async<void> {
      Task<void> pause = cx.background_executor().timer(ms(5));
      co_await pause;
      ++runs;
    });
  });
  // Spawning only queues the bodies: neither has run a single statement yet.
  EXPECT_EQ(runs, 0);
  // Runs the first task to its end and the second up to its timer, so the drop below cancels a
  // task that is already waiting.
  t.run_until_parked();
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(kept.is_finished());
  // Taking the output needs a finished task, hence the ASSERT before it. The value is the update
  // depth seen inside the task: 1, with no other update around it.
  EXPECT_EQ(std::move(kept).take_output(), 1);  // the task's update was the outermost one
  { Task<void> gone = std::move(dropped); }
  // Goes past the 5 ms timer. Had the dropped task survived, `runs` would now be 2.
  t.advance_clock(ms(10));
  EXPECT_EQ(runs, 1);
}

TEST(Tasks, AnEntitysTaskComesBackThroughItsWeakHandle) {
  TestApp t;
  Entity<Counter> counter = make<Counter>(t);
  std::vector<Result<int>> seen;
  Task<void> task = t.update([&](App& app) {
    return counter.update(app, [&](Counter&, Context<Counter>& cx) {
      // The task gets a weak handle, so its wait doesn't keep the entity alive. That is what
      // allows the release between the two rounds.
      return cx.spawn([&seen](WeakEntity<Counter> self, AsyncApp cx) -> Async<void> {
        for (int round = 0; round < 2; ++round) {
          Task<void> pause = cx.background_executor().timer(ms(10));
          co_await pause;
          seen.push_back(self.update(cx, [](Counter& c, Context<Counter>&) { return ++c.count; }));
        }
      });
    });
  });
  t.run_until_parked();
  t.advance_clock(ms(10));
  { Entity<Counter> gone = std::move(counter); }
  // An empty update flushes the release of the entity whose last handle was just dropped; the
  // second round then meets a released entity, not a live one.
  t.update([](App&) {});
  t.advance_clock(ms(10));
  ASSERT_EQ(seen.size(), 2u);
  // The first round woke at 10 ms and raised the count from 0 to 1; the second woke at 20 ms,
  // after the release.
  EXPECT_EQ(seen[0], 1);
  ASSERT_FALSE(seen[1]);
  EXPECT_EQ(seen[1].error().code(), Errc::entity_released);
}

TEST(Tasks, WindowUpdateErrors) {
  TestApp t;
  auto [window, counter] = counter_in_window(t);
  std::vector<std::optional<Errc>> seen;
  Task<void> task = t.with_app([&](App& app) {
    return app.spawn([&seen, window](AsyncApp cx) -> Async<void> {
      seen.push_back(code(cx.update_window(window, [](AnyView, Window&, App&) {})));
      Task<void> pause = cx.background_executor().timer(ms(10));
      co_await pause;
      seen.push_back(code(cx.update_window(window, [](AnyView, Window&, App&) {})));
    });
  });
  t.run_until_parked();
  // The window closes while the task is between its two updates, so the same handle works the
  // first time and fails the second.
  close_window(t, window);
  t.advance_clock(ms(10));
  EXPECT_EQ(seen, (std::vector<std::optional<Errc>>{std::nullopt, Errc::window_not_found}));

  // Reached from inside an update the App is borrowed: an error on the window path.
  AsyncApp cx = t.with_app([](App& app) { return app.to_async(); });
  EXPECT_EQ(code(t.update([&](App&) { return cx.update_window(window, [](AnyView, Window&, App&) {}); })),
            Errc::app_borrowed);
  // The plain update has no Result to carry an error, so the same nesting that gave app_borrowed
  // above is fatal here.
  EXPECT_FATAL(t.update([&](App&) { cx.update([](App&) {}); }), "already borrowed");

  // The AsyncApp outlives the App and doesn't keep it alive; both routes are tried again in that
  // state.
  t.drop_app();
  EXPECT_EQ(code(cx.update_window(window, [](AnyView, Window&, App&) {})), Errc::app_released);
  EXPECT_FATAL(cx.update([](App&) {}), "app was released before async operation completed");
}

TEST(Tasks, UpdateInGoesToTheWindowRecordedForTheEntityNow) {
  TestApp t;
  auto [first, counter] = counter_in_window(t);
  WindowHandle<Root> second = open_root_window(t);
  std::vector<Result<WindowId>> seen;
  Task<void> task = t.update([&](App& app) {
    return *first.update(app, [&](Root&, Window& window, Context<Root>& cx) {
      return counter.update(cx.app(), [&](Counter&, Context<Counter>& ccx) {
        // The task's context belongs to the first window, but update_in looks up the window
        // recorded for the entity at each call. The rounds wake at 10, 20 and 30 ms, with the
        // recorded window changed before the second and closed before the third.
        return ccx.spawn_in(window, [&seen](WeakEntity<Counter> self, AsyncWindowContext cx) -> Async<void> {
          for (int round = 0; round < 3; ++round) {
            Task<void> pause = cx.background_executor().timer(ms(10));
            co_await pause;
            seen.push_back(self.update_in(cx, [](Counter& c, Window& w, Context<Counter>&) {
              ++c.count;
              return w.window_id();
            }));
          }
        });
      });
    });
  });
  t.run_until_parked();  // the task starts its first wait now
  t.advance_clock(ms(10));
  // The entity is drawn in the second window from now on.
  ASSERT_TRUE(t.update([&](App& app) {
    return app.update_window(second, [&](AnyView, Window& w, App& inner) {
      // Records the counter as accessed by the second window, as a draw would, without having to
      // render it there.
      inner.record_entities_accessed(w.window_id(), w.invalidator(), {counter.entity_id()});
    });
  }));
  t.advance_clock(ms(10));
  // The first window is still open, yet the third round must not fall back to it.
  close_window(t, second);
  t.advance_clock(ms(10));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], first.window_id());
  EXPECT_EQ(seen[1], second.window_id());
  ASSERT_FALSE(seen[2]);
  EXPECT_EQ(seen[2].error().message(), "entity has no current window");
  // Two of the three rounds reached the callback; the failed one left the count alone.
  EXPECT_EQ(t.read([&](const App& app) { return counter.read(app).count; }), 2);
}

TEST(Tasks, UpdateInOfAReleasedEntityAndOfAnEntityWithoutWindow) {
  TestApp t;
  Entity<Counter> loose = make<Counter>(t);
  AsyncApp cx = t.with_app([](App& app) { return app.to_async(); });
  auto touch = [](Counter&, Window&, Context<Counter>&) {};
  // A live entity created outside any window: the error concerns the window, not the entity.
  Result<void> no_window = loose.downgrade().update_in(cx, touch);
  ASSERT_FALSE(no_window);
  EXPECT_EQ(no_window.error().code(), Errc::no_current_window);
  WeakEntity<Counter> weak = loose.downgrade();
  { Entity<Counter> gone = std::move(loose); }
  t.update([](App&) {});
  Result<void> released = weak.update_in(cx, touch);
  ASSERT_FALSE(released);
  // The release is reported ahead of the missing window, although this entity never had one
  // either.
  EXPECT_EQ(released.error().code(), Errc::entity_released);
}

TEST(Tasks, WithWindowRunsInTheRecordedWindowOrGivesNothing) {
  TestApp t;
  auto [window, counter] = counter_in_window(t);
  Entity<Counter> loose = make<Counter>(t);
  t.update([&](App& app) {
    EXPECT_EQ(app.with_window(counter.entity_id(), [](Window& w, App&) { return w.window_id(); }), window.window_id());
    // With no recorded window the callback is not run and the result is empty.
    EXPECT_FALSE(app.with_window(loose.entity_id(), [](Window&, App&) {}));
  });
}

TEST(Tasks, AWindowTimerCancelledByDroppingItsHandleNeverUpdates) {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  int fired = 0;
  auto start = [&] {
    // The star unwraps the window update's Result, leaving the task handle that decides whether
    // the timer lives.
    Task<void> started = *t.update([&](App& app) {
      return window.update(app, [&](Root&, Window& w, Context<Root>& cx) {
        return w.spawn(cx.app(), [&fired](AsyncWindowContext cx) -> Async<void> {
          Task<void> pause = cx.background_executor().timer(ms(200));
          co_await pause;
          (void)cx.update_window([&fired](Window&, App&) { ++fired; });
        });
      });
    });
    t.run_until_parked();  // the timer starts now
    return started;
  };
  std::optional<Task<void>> timer = start();
  t.advance_clock(ms(100));
  // The new timer starts at 100 ms and is due at 300 ms; the old one, due at 200 ms, is cancelled
  // by the assignment.
  timer = start();  // replacing the handle cancels the first timer
  // Now at 250 ms: the first timer's time has passed and the second has 50 ms to go, so any update
  // seen here would come from the cancelled one.
  t.advance_clock(ms(150));
  EXPECT_EQ(fired, 0);
  t.advance_clock(ms(50));
  EXPECT_EQ(fired, 1);
  timer = start();
  // Dropping the handle without a replacement cancels as well; the 500 ms that follow are well
  // past the 200 ms wait.
  timer.reset();
  t.advance_clock(ms(500));
  EXPECT_EQ(fired, 1);
}

TEST(Tasks, RefreshAfterWake) {
  TestApp t;
  AppLog log;
  t.platform().simulate_wake();  // no windows: nothing to do, nothing logged
  t.run_until_parked();
  EXPECT_TRUE(log.lines.empty());

  WindowHandle<Root> a = open_root_window(t);
  WindowHandle<Root> b = open_root_window(t);
  WindowHandle<Root> c = open_root_window(t);
  for (const AnyWindowHandle& w : {a.any(), c.any()})
    t.platform_window(w).simulate_visibility(zoda::WindowVisibility::Occluded);
  // The list is taken while all three windows are open, so after the close it holds a handle to a
  // window that no longer exists.
  std::vector<AnyWindowHandle> listed = t.read([](const App& app) { return app.windows(); });
  close_window(t, b);
  t.update([&](App& app) { zoda::app::refresh_listed_windows(app, listed); });
  // The closed window costs one log line and doesn't stop the refresh from returning normally.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"window not found"}));
  // Refreshing leaves the visibility alone: occluded windows stay occluded.
  for (const AnyWindowHandle& w : {a.any(), c.any()})
    EXPECT_EQ(t.update([&](App& app) { return *app.update_window(w, [](AnyView, Window& win, App&) { return win.visibility(); }); }),
              zoda::WindowVisibility::Occluded);

  // Through the platform's wake event.
  t.platform_window(a).simulate_visibility(zoda::WindowVisibility::Visible);
  t.platform().simulate_wake();
  t.run_until_parked();
  EXPECT_EQ(t.update([&](App& app) { return *app.update_window(a, [](AnyView, Window& win, App&) { return win.visibility(); }); }),
            zoda::WindowVisibility::Visible);
  // Still the one line from before: the wake event lists the windows itself and so doesn't meet
  // the closed one.
  EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
}  // namespace zoda_app_test
