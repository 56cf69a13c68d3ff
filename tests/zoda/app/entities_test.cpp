// Entity creation and entity updates through the App.
#include <gtest/gtest.h>

#include <optional>

#include "app_test_support.h"

namespace zoda_app_test {

// Creates its two counters inside its own builder; they are optional so that an Outer can exist
// before they are filled in.
struct Outer {
  std::optional<Entity<Counter>> first;
  std::optional<Entity<Counter>> second;
};

namespace {

TEST(EntityCreation, RecordsTheWindowItWasCreatedIn) {
  TestApp t;
  std::optional<Entity<Counter>> in_builder;
  WindowHandle<Root> window = t.open_window<Root>([&](Window&, App& app) {
    // Runs while the window is still being opened, before open_window has returned a handle, and
    // the entity is expected to be recorded for that window all the same.
    in_builder = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
    return app.new_entity<Root>([](Context<Root>&) { return Root{}; });
  });
  Entity<Counter> outside = make<Counter>(t);
  // update_window wraps what its callback returns, because the window may be gone; the star takes
  // the entity out.
  Entity<Counter> in_update = *t.update([&](App& app) {
    return app.update_window(window, [](AnyView, Window&, App& inner) {
      return inner.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
    });
  });
  t.read([&](const App& app) {
    EXPECT_EQ(app.window_for_entity(in_builder->entity_id()), window.window_id());
    EXPECT_EQ(app.window_for_entity(in_update.entity_id()), window.window_id());
    // Created outside any window update, so no window is recorded for it.
    EXPECT_EQ(app.window_for_entity(outside.entity_id()), std::nullopt);
  });
}

TEST(EntityCreation, InnerEntitiesReportFirstInTheOrderTheyFinished) {
  TestApp t;
  Log created;
  Subscription counters = t.update([&](App& app) {
    return app.observe_new<Counter>([&](Counter& c, Window*, Context<Counter>&) { created.push_back("counter " + std::to_string(c.count)); });
  });
  Subscription outers = t.update([&](App& app) {
    return app.observe_new<Outer>([&](Outer&, Window*, Context<Outer>&) { created.push_back("outer"); });
  });
  // Goes through with_app and not update, so no update encloses the creation and new_entity itself
  // is the outermost step that flushes.
  Entity<Outer> outer = t.with_app([](App& app) {
    return app.new_entity<Outer>([](Context<Outer>& cx) {
      Outer o;
      // Both counters are complete before the builder of Outer returns, so they are reported ahead
      // of it: counter 1, counter 2, outer.
      o.first = cx.app().new_entity<Counter>([](Context<Counter>&) { return Counter{{}, {}, 1}; });
      o.second = cx.app().new_entity<Counter>([](Context<Counter>&) { return Counter{{}, {}, 2}; });
      return o;
    });
  });
  // The outermost creation flushed before it returned.
  EXPECT_EQ(created, (Log{"counter 1", "counter 2", "outer"}));
}

TEST(EntityCreation, AnEntityOfAWindowRemovedBeforeTheFlushGetsNoWindow) {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  int created = 0;
  Window* seen = nullptr;
  Subscription s = t.update([&](App& app) {
    // The observer takes the window as a pointer because there may be none; here it has to get
    // null.
    return app.observe_new<Counter>([&](Counter&, Window* w, Context<Counter>&) {
      ++created;
      seen = w;
    });
  });
  Entity<Counter> e = *t.update([&](App& app) {
    return app.update_window(window, [](AnyView, Window& w, App& inner) {
      w.remove_window();  // gone at the end of this update, before the flush
      return inner.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
    });
  });
  // The missing window does not suppress the report: the observer ran once, only without a window.
  EXPECT_EQ(created, 1);
  EXPECT_EQ(seen, nullptr);
  t.read([&](const App& app) { EXPECT_EQ(app.window_for_entity(e.entity_id()), std::nullopt); });
}

TEST(EntityCreation, ObserversOfANestedCreationRunWhenTheOuterUpdateEnds) {
  TestApp t;
  int created = 0;
  Subscription s = t.update([&](App& app) {
    return app.observe_new<Counter>([&](Counter&, Window*, Context<Counter>&) { ++created; });
  });
  // The enclosing update holds the flush back, so the count is still 0 right after the creation
  // and becomes 1 only once this update ends.
  t.update([&](App& app) {
    Entity<Counter> e = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
    EXPECT_EQ(created, 0);
  });
  EXPECT_EQ(created, 1);
}

TEST(EntityCreation, ABuilderCannotReadItsEntityAndItsReleaseCallbackFiresAtRelease) {
  TestApp t;
  // Starts at -1, a count no counter here has, so that a callback that ran too early would show.
  int released_with = -1;
  std::optional<Entity<Counter>> e = t.update([&](App& app) {
    return app.new_entity<Counter>([&](Context<Counter>& cx) {
      // The handle exists before the value does. Reading through it fails with the same message as
      // reading an entity whose value is out on an update.
      Entity<Counter> self = cx.entity();
      EXPECT_FATAL((void)self.read(cx.app()), "cannot read zoda_app_test::Counter while it is already being updated");
      // Detached so that the callback stays registered after the builder returns.
      cx.on_release([&](Counter& c, App&) { released_with = c.count; }).detach();
      return Counter{{}, {}, 7};
    });
  });
  EXPECT_EQ(released_with, -1);
  e.reset();
  t.update([](App&) {});
  EXPECT_EQ(released_with, 7);
}

TEST(EntityUpdate, UpdatingAnEntityInsideItsOwnUpdateIsFatal) {
  TestApp t;
  Entity<Counter> e = make<Counter>(t);
  t.update([&](App& app) {
    e.update(app, [&](Counter&, Context<Counter>& cx) {
      // The outer update has taken the counter out of its slot, so the inner one finds nothing to
      // work on. It fails before its callback runs.
      EXPECT_FATAL(e.update(cx, [](Counter&, Context<Counter>&) {}),
                   "cannot update zoda_app_test::Counter while it is already being updated");
    });
  });
}

TEST(EntityUpdate, ANestedUpdateRunsAtOnceAndEverythingFlushesOnceAfterTheOuter) {
  TestApp t;
  Entity<Counter> a = make<Counter>(t);
  Entity<Counter> b = make<Counter>(t);
  Log log;
  Subscription sa = t.update([&](App& app) { return app.observe(a, [&](Entity<Counter>, App&) { log.push_back("a observed"); }); });
  Subscription sb = t.update([&](App& app) { return app.observe(b, [&](Entity<Counter>, App&) { log.push_back("b observed"); }); });
  // Uses with_app so that the update of a is the outermost one and its end is what flushes.
  t.with_app([&](App& app) {
    a.update(app, [&](Counter&, Context<Counter>& cx) {
      cx.notify();
      // A nested update calls its callback at once and passes the result back: the count goes from
      // 0 to 1 and got is 1, while the notification of b waits.
      int got = b.update(cx, [&](Counter& value, Context<Counter>& inner) {
        log.push_back("b updated");
        inner.notify();
        return ++value.count;
      });
      EXPECT_EQ(got, 1);
      log.push_back("a ends");
    });
    // The flush has finished by the time the outer update returns, so the depth is back to 0 while
    // still inside with_app.
    EXPECT_EQ(app.update_depth(), 0u);
  });
  // Both observers come after "a ends", in the order of the notifications: a was notified before b
  // was updated.
  EXPECT_EQ(log, (Log{"b updated", "a ends", "a observed", "b observed"}));
}

TEST(EntityUpdate, AnObserverCanUpdateTheEntityItObservesWithoutANestedFlush) {
  TestApp t;
  Entity<Counter> e = make<Counter>(t);
  uint64_t depth_inside = 0;
  Subscription s = t.update([&](App& app) {
    return app.observe(e, [&](Entity<Counter> observed, App& inner) {
      // Changes the counter without notifying. A notify here would queue this same observer again.
      observed.update(inner, [&](Counter& c, Context<Counter>& cx) {
        ++c.count;
        depth_inside = cx.app().update_depth();
      });
    });
  });
  t.update([&](App& app) { app.notify(e.entity_id()); });
  EXPECT_EQ(depth_inside, 2u);  // the flush's own update, then the observer's
  EXPECT_EQ(t.read([&](const App& app) { return e.read(app).count; }), 1);
}

TEST(EntityUpdate, TheDepthIsZeroBetweenTurnsAlsoAfterAFailure) {
  TestApp t;
  Entity<Counter> e = make<Counter>(t);
  int runs = 0;
  Subscription s = t.update([&](App& app) { return app.observe(e, [&](Entity<Counter>, App&) { ++runs; }); });
  auto depth = [&] { return t.read([](const App& app) { return app.update_depth(); }); };
  EXPECT_EQ(depth(), 0u);
  // The lambda names its return type because its body never returns a value. The failure leaves
  // through an open creation, which must still bring the depth back to 0.
  EXPECT_FATAL(t.with_app([](App& app) {
    (void)app.new_entity<Counter>([](Context<Counter>&) -> Counter { zoda::fatal("the builder failed"); });
  }),
               "the builder failed");
  EXPECT_EQ(depth(), 0u);
  EXPECT_FATAL(t.with_app([&](App& app) {
    e.update(app, [](Counter& c, Context<Counter>& cx) {
      c.count = 5;
      // Queued before the failure and still pending after it, as no flush ran for this update.
      cx.notify();
      zoda::fatal("the update failed");
    });
  }),
               "the update failed");
  EXPECT_EQ(depth(), 0u);
  // The leased value was destroyed by the failure: its slot is empty for good.
  EXPECT_FATAL(t.read([&](const App& app) { return e.read(app).count; }),
               "cannot read zoda_app_test::Counter while it is already being updated");
  // Updates flush again, including what the failed one had queued.
  t.update([&](App& app) { app.notify(e.entity_id()); });
  // The notification left over from the failed update and the new one are for the same entity and
  // come to a single observer run. The notification needs only the id, so the lost value does not
  // matter.
  EXPECT_EQ(runs, 1);
}

TEST(EntityUpdate, AFlushThatFailedLeavesLaterUpdatesFlushing) {
  TestApp t;
  Entity<Counter> failing = make<Counter>(t);
  Entity<Counter> other = make<Counter>(t);
  int runs = 0;
  Subscription a = t.update([&](App& app) {
    return app.observe(failing, [](Entity<Counter>, App&) { zoda::fatal("the observer failed"); });
  });
  Subscription b = t.update([&](App& app) { return app.observe(other, [&](Entity<Counter>, App&) { ++runs; }); });
  EXPECT_FATAL(t.update([&](App& app) { app.notify(failing.entity_id()); }), "the observer failed");
  // If the failed flush still counted as running, this update would not flush and runs would stay
  // 0.
  t.update([&](App& app) { app.notify(other.entity_id()); });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(t.read([](const App& app) { return app.update_depth(); }), 0u);
}

TEST(EntityUpdate, GivesBackWhatTheCallbackReturned) {
  TestApp t;
  Entity<Counter> e = make<Counter>(t, Counter{{}, {}, 41});
  t.update([&](App& app) {
    EXPECT_EQ(e.update(app, [](Counter& c, Context<Counter>&) { return c.count + 1; }), 42);
    // The explicit int& return type matters: without it the lambda would return a copy. update
    // passes the reference through, and it reads 41 because the call above returned count + 1
    // without changing count.
    int& field = e.update(app, [](Counter& c, Context<Counter>&) -> int& { return c.count; });
    EXPECT_EQ(field, 41);
    zoda::WeakEntity<Counter> weak = e.downgrade();
    EXPECT_EQ(weak.update(app, [](Counter& c, Context<Counter>&) { return c.count; }), 41);
  });
  // Taken before the strong handle is moved into a scope that ends at once, so only the weak
  // handle is left.
  zoda::WeakEntity<Counter> weak = e.downgrade();
  { Entity<Counter> gone = std::move(e); }
  t.update([&](App& app) {
    zoda::Result<int> r = weak.update(app, [](Counter& c, Context<Counter>&) { return c.count; });
    // Asserted, not merely expected, because reading the error makes sense only if the update
    // failed.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "entity released");
  });
}

}  // namespace
}  // namespace zoda_app_test
