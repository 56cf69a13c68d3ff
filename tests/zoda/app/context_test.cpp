// Context<T>: events, listeners, subscriptions, observers, deferred work and release callbacks.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "app_test_support.h"

namespace zoda_app_test {

// An event without members, used to check that emitting it takes no room in the event arena.
struct Nothing {};

// Listens to counters and remembers what it saw.
struct Listener {
  std::vector<int> values;
  std::vector<zoda::WindowId> windows;
};

struct Quiet : EventEmitter<Nothing> {};

namespace {

TEST(Context, ASubscriberRegisteredBetweenTwoEmitsGetsOnlyTheSecond) {
  TestApp t;
  Entity<Counter> counter = make<Counter>(t);
  Entity<Listener> listener = make<Listener>(t);
  // Kept outside the update because a Subscription that is destroyed ends what it stands for; this
  // one has to live through the flush.
  std::optional<Subscription> s;
  t.update([&](App& app) {
    counter.update(app, [&](Counter&, Context<Counter>& cx) {
      // Emitted with no subscriber yet. Delivery waits for the flush, by which time the
      // subscription below exists, so what decides is the order of the calls inside the update: 1
      // comes before the subscription and is skipped, 2 comes after it and arrives.
      cx.emit(Changed{1});
      s = listener.update(cx, [&](Listener&, Context<Listener>& lcx) {
        return lcx.subscribe<Changed>(counter, [](Listener& l, Entity<Counter>, const Changed& e, Context<Listener>&) {
          l.values.push_back(e.value);
        });
      });
      cx.emit(Changed{2});
    });
  });
  EXPECT_EQ(t.read([&](const App& app) { return listener.read(app).values; }), (std::vector<int>{2}));
}

TEST(Context, AListenerOfAReleasedEntityDoesNothing) {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  std::optional<Entity<Listener>> listener = make<Listener>(t);
  // The handler is built inside an update but called later, on its own. It must not keep the
  // listener alive, or the release further down would never happen.
  zoda::Callback<void(const Changed&, Window&, App&)> handler = t.update([&](App& app) {
    return listener->update(app, [](Listener&, Context<Listener>& cx) {
      return cx.listener<Changed>([](Listener& l, const Changed& e, Window&, Context<Listener>&) { l.values.push_back(e.value); });
    });
  });
  // The handler needs a Window and an App, so each call goes through an app update and a window
  // update.
  auto call = [&](int value) {
    (void)t.update([&](App& app) {
      return app.update_window(window, [&](AnyView, Window& w, App& inner) { handler(Changed{value}, w, inner); });
    });
  };
  call(1);
  EXPECT_EQ(t.read([&](const App& app) { return listener->read(app).values; }), (std::vector<int>{1}));
  // Resetting the last handle does not release the value on the spot; the empty update after it
  // gives the app a flush in which to do so.
  listener.reset();
  t.update([](App&) {});
  call(2);  // nothing to update, nothing reported
}

TEST(Context, ASubscriptionOfAReleasedSubscriberRemovesItselfAtTheNextEvent) {
  TestApp t;
  Entity<Counter> counter = make<Counter>(t);
  std::optional<Entity<Listener>> listener = make<Listener>(t);
  // The callback becomes the token's only owner, so the weak pointer tells whether the callback
  // object still exists.
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> alive = token;
  int calls = 0;
  Subscription s = t.update([&](App& app) {
    return listener->update(app, [&](Listener&, Context<Listener>& cx) {
      return cx.subscribe<Changed>(counter, [&calls, token = std::move(token)](Listener&, Entity<Counter>, const Changed&,
                                                                             Context<Listener>&) { ++calls; });
    });
  });
  // The subscriber is released here, yet its callback stays stored, as the next check shows. It
  // takes an event from the counter to find the subscriber gone and drop the callback.
  listener.reset();
  t.update([](App&) {});
  EXPECT_FALSE(alive.expired());
  t.update([&](App& app) { counter.update(app, [](Counter&, Context<Counter>& cx) { cx.emit(Changed{1}); }); });
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(alive.expired());  // it answered false and went
}

TEST(Context, ObserveCallsBackWithTheObservedEntity) {
  TestApp t;
  Entity<Counter> counter = make<Counter>(t);
  Entity<Listener> listener = make<Listener>(t);
  Subscription s = t.update([&](App& app) {
    return listener.update(app, [&](Listener&, Context<Listener>& cx) {
      // The observed entity arrives as an argument, so the callback need not capture a handle to
      // it.
      return cx.observe(counter, [](Listener& l, Entity<Counter> observed, Context<Listener>& cx) {
        l.values.push_back(observed.read(cx).count);
      });
    });
  });
  t.update([&](App& app) {
    counter.update(app, [](Counter& c, Context<Counter>& cx) {
      c.count = 4;
      // This only queues the notification. Run at once, the observer would read the counter inside
      // the counter's own update, which is fatal; run at the flush, it reads 4.
      cx.notify();
    });
  });
  EXPECT_EQ(t.read([&](const App& app) { return listener.read(app).values; }), (std::vector<int>{4}));
}

TEST(Context, SubscribeInDeliversInsideTheWindowFirstRecordedForTheSubscriber) {
  TestApp t;
  WindowHandle<Root> a = open_root_window(t);
  WindowHandle<Root> b = open_root_window(t);
  Entity<Counter> counter = make<Counter>(t);
  Entity<Listener> listener = make<Listener>(t);
  t.update([&](App& app) { app.ensure_window(listener.entity_id(), a.window_id()); });  // first used in A
  std::optional<Subscription> s;
  (void)t.update([&](App& app) {
    return app.update_window(b, [&](AnyView, Window& w, App& inner) {
      s = listener.update(inner, [&](Listener&, Context<Listener>& cx) {
        // The window passed here is B's, but A was recorded for the listener first, and the first
        // record wins: the callback is expected to receive A.
        return cx.subscribe_in<Changed>(counter, w, [](Listener& l, const Entity<Counter>&, const Changed& e, Window& window,
                                                      Context<Listener>&) {
          l.values.push_back(e.value);
          l.windows.push_back(window.window_id());
        });
      });
    });
  });
  // This emit happens outside any window update, so the window handed to the callback can come
  // only from the subscriber's record.
  t.update([&](App& app) { counter.update(app, [](Counter&, Context<Counter>& cx) { cx.emit(Changed{5}); }); });
  t.read([&](const App& app) {
    EXPECT_EQ(listener.read(app).values, (std::vector<int>{5}));
    EXPECT_EQ(listener.read(app).windows, (std::vector<zoda::WindowId>{a.window_id()}));
  });
}

TEST(Context, DeferInForAClosedWindowDoesNothing) {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  WindowHandle<Root> other = open_root_window(t);
  Entity<Listener> listener = make<Listener>(t);
  // Defers a callback from within the target window's update and, on request, removes that window
  // afterwards in the same update, so the deferred call is already queued when the window goes.
  auto defer_in = [&](const WindowHandle<Root>& target, bool close_first) {
    (void)t.update([&](App& app) {
      return app.update_window(target, [&](AnyView, Window& w, App& inner) {
        listener.update(inner, [&](Listener&, Context<Listener>& cx) {
          cx.defer_in(w, [](Listener& l, Window& window, Context<Listener>&) { l.windows.push_back(window.window_id()); });
        });
        if (close_first) w.remove_window();
      });
    });
  };
  defer_in(window, true);  // the window goes at the end of the same update, before the flush
  defer_in(other, false);  // recorded already: runs in the first window, which is gone
  // Both callbacks would have added a window id, so an empty list shows that neither ran, although
  // the second was deferred from a window that is still open.
  t.read([&](const App& app) { EXPECT_TRUE(listener.read(app).windows.empty()); });
}

TEST(Context, DeferInRunsInTheEntitysWindow) {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  // Created outside any window, so nothing is recorded for it until it is used in the window
  // below.
  Entity<Listener> listener = make<Listener>(t);
  (void)t.update([&](App& app) {
    return app.update_window(window, [&](AnyView, Window& w, App& inner) {
      listener.update(inner, [&](Listener&, Context<Listener>& cx) {
        cx.defer_in(w, [](Listener& l, Window& win, Context<Listener>&) { l.windows.push_back(win.window_id()); });
      });
    });
  });
  t.read([&](const App& app) { EXPECT_EQ(listener.read(app).windows, (std::vector<zoda::WindowId>{window.window_id()})); });
}

TEST(Context, DeferInFromAnotherWindowRunsInTheRecordedOneAndAClosedOneFreesItsCapturesQuietly) {
  TestApp t;
  WindowHandle<Root> a = open_root_window(t);
  WindowHandle<Root> b = open_root_window(t);
  Entity<Listener> listener = make<Listener>(t);
  t.update([&](App& app) { app.ensure_window(listener.entity_id(), a.window_id()); });
  // Defers from B for a listener recorded in A. The token is moved into the deferred callback, so
  // it dies exactly when that callback is destroyed; the first call needs no such trace and passes
  // null.
  auto defer_from_b = [&](std::shared_ptr<int> token, bool close_a) {
    (void)t.update([&](App& app) {
      // A is closed in a window update of its own, inside the same outer update, so it is gone
      // before the callback deferred from B is flushed.
      if (close_a) (void)app.update_window(a, [](AnyView, Window& w, App&) { w.remove_window(); });
      return app.update_window(b, [&](AnyView, Window& w, App& inner) {
        listener.update(inner, [&](Listener&, Context<Listener>& cx) {
          cx.defer_in(w, [token = std::move(token)](Listener& l, Window& window, Context<Listener>&) {
            l.windows.push_back(window.window_id());
          });
        });
      });
    });
  };
  defer_from_b(nullptr, false);
  t.read([&](const App& app) { EXPECT_EQ(listener.read(app).windows, (std::vector<zoda::WindowId>{a.window_id()})); });

  AppLog logs;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  defer_from_b(std::move(token), true);
  // The callback was destroyed by the end of the update, not kept in the hope that its window
  // returns.
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(logs.lines, std::vector<std::string>{});
  // Still the one entry of the first call: the second callback did not fall back to B, although B
  // is open.
  t.read([&](const App& app) { EXPECT_EQ(listener.read(app).windows.size(), 1u); });
}

TEST(Context, ASubscriptionWhoseEmitterWasReleasedGoesWithoutACall) {
  TestApp t;
  std::optional<Entity<Counter>> counter = make<Counter>(t);
  Entity<Listener> listener = make<Listener>(t);
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> alive = token;
  int calls = 0;
  Subscription s = t.update([&](App& app) {
    return listener.update(app, [&](Listener&, Context<Listener>& cx) {
      return cx.subscribe<Changed>(*counter, [&calls, token = std::move(token)](Listener&, Entity<Counter>, const Changed&,
                                                                              Context<Listener>&) { ++calls; });
    });
  });
  // Emitted, then the emitter's last handle goes before the event is delivered.
  t.update([&](App& app) {
    // The event is queued here and delivered at the flush, after the reset below has dropped the
    // emitter's last handle. The callback takes a strong handle to the emitter, which can no
    // longer be had, so it is not called.
    counter->update(app, [](Counter&, Context<Counter>& cx) { cx.emit(Changed{1}); });
    counter.reset();
  });
  EXPECT_EQ(calls, 0);
  // The callback went in that same update. A released subscriber differs: its callback waits for
  // the emitter's next event.
  EXPECT_TRUE(alive.expired());
}

TEST(Context, OnReleaseRunsOnceWithTheValueUnlessItsSubscriptionWentFirst) {
  TestApp t;
  std::vector<int> released;
  auto make_counter = [&](int value, bool keep) {
    return t.update([&](App& app) {
      return app.new_entity<Counter>([&](Context<Counter>& cx) {
        // Registered while the builder runs, before there is a value; the callback receives the
        // value when the entity is released.
        Subscription s = cx.on_release([&](Counter& c, App&) { released.push_back(c.count); });
        // Detaching lets the callback outlive the Subscription object. Without it, s is destroyed
        // when the builder returns and takes the callback along, which is the case of the counter
        // with value 2.
        if (keep) std::move(s).detach();
        return Counter{{}, {}, value};
      });
    });
  };
  std::optional<Entity<Counter>> kept = make_counter(1, true);
  std::optional<Entity<Counter>> dropped = make_counter(2, false);
  kept.reset();
  dropped.reset();
  t.update([](App&) {});
  // The first empty update releases both counters; this second one would show a callback that runs
  // twice.
  t.update([](App&) {});
  EXPECT_EQ(released, (std::vector<int>{1}));
}

TEST(Context, AnEmptyEventTakesNoArenaRoom) {
  TestApp t;
  Entity<Quiet> quiet = make<Quiet>(t);
  int seen = 0;
  Subscription s = t.update([&](App& app) {
    return app.subscribe<Nothing>(quiet, [&](Entity<Quiet>, const Nothing&, App& inner) {
      // Checked during delivery, not after it: the chunk's offset still stands at its start, so
      // the queued events have taken no bytes.
      const zoda::arena::Chunk& chunk = inner.event_arena().chunk(0);
      EXPECT_EQ(chunk.offset, chunk.start);
      ++seen;
    });
  });
  t.update([&](App& app) {
    quiet.update(app, [](Quiet&, Context<Quiet>& cx) {
      cx.emit(Nothing{});
      cx.emit(Nothing{});
    });
  });
  // Taking no room must not merge events: two emits are two deliveries.
  EXPECT_EQ(seen, 2);
}

TEST(Context, TheEntityOfAContextIsTheUpdatedOne) {
  TestApp t;
  Entity<Counter> counter = make<Counter>(t);
  t.update([&](App& app) {
    // Compares handles, so it checks that the context refers to the entity update was called on
    // and not merely to one with an equal value.
    counter.update(app, [&](Counter&, Context<Counter>& cx) { EXPECT_EQ(cx.entity(), counter); });
  });
}

}  // namespace
}  // namespace zoda_app_test
