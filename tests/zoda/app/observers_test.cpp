// Observers, subscriptions and keystroke interceptors: when they become active and how they go.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app_test_support.h"

namespace zoda_app_test {
namespace {

// Checks from which moment a callback registered with the App is called and when it stops. An
// entity observer misses a notification queued before it, while a keystroke interceptor works at
// once, within the same update. A callback goes when its Subscription is dropped or when the
// entity it watches is released.
TEST(Observers, OneRegisteredWithANotificationMissesItAndSeesTheNext) {
  TestApp t;
  Entity<Counter> e = make<Counter>(t);
  int runs = 0;
  Subscription s = t.update([&](App& app) {
    app.notify(e.entity_id());
    return app.observe(e, [&](Entity<Counter>, App&) { ++runs; });
  });
  EXPECT_EQ(runs, 0);
  t.update([&](App& app) { app.notify(e.entity_id()); });
  EXPECT_EQ(runs, 1);
}

TEST(Observers, AKeystrokeInterceptorSeesTheVeryNextKeystroke) {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  Log seen;
  std::optional<Subscription> interceptor;
  (void)t.update([&](App& app) {
    return app.update_window(window, [&](AnyView, Window& w, App& inner) {
      interceptor = inner.intercept_keystrokes([&](const zoda::KeystrokeEvent& event, Window&, App&) {
        seen.push_back(event.keystroke.key);
        return true;
      });
      // No flush lies between registering and dispatching, so an interceptor that became active as
      // late as an entity observer would miss this key.
      inner.dispatch_keystroke_interceptors({*zoda::Keystroke::parse("ctrl-a")}, w);  // in the same update
    });
  });
  EXPECT_EQ(seen, (Log{"a"}));
  interceptor.reset();
  (void)t.update([&](App& app) {
    return app.update_window(window, [&](AnyView, Window& w, App& inner) { inner.dispatch_keystroke_interceptors({*zoda::Keystroke::parse("b")}, w); });
  });
  EXPECT_EQ(seen, (Log{"a"}));
}

TEST(Observers, ObserversOfAReleasedEntityGoWithoutACall) {
  TestApp t;
  std::optional<Entity<Counter>> e = make<Counter>(t);
  int runs = 0;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> alive = token;
  Subscription s = t.update([&](App& app) {
    // The callback owns the token, so alive expires exactly when the callback is destroyed. A zero
    // in runs alone would not show that, as s is still held.
    return app.observe(*e, [&runs, token = std::move(token)](Entity<Counter>, App&) { ++runs; });
  });
  t.update([&](App& app) {
    app.notify(e->entity_id());
    e.reset();  // released before the flush reaches the notification
  });
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(alive.expired());  // the observer itself is gone
}

TEST(Observers, ASubscriptionReleasedInsideItsOwnCallbackGoesAfterTheCall) {
  TestApp t;
  Entity<Counter> e = make<Counter>(t);
  int runs = 0;
  std::optional<Subscription> s = t.update([&](App& app) {
    return app.observe(e, [&](Entity<Counter>, App&) {
      ++runs;
      // Drops the registration while its own callback is running. The callable has to last until
      // the call returns, and the second notify then finds no observer, so runs stays at 1.
      s.reset();
    });
  });
  t.update([&](App& app) { app.notify(e.entity_id()); });
  t.update([&](App& app) { app.notify(e.entity_id()); });
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace zoda_app_test
