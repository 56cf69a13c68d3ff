// The window registry: lending windows out, removing them, opening them.
#include <gtest/gtest.h>

#include <optional>

#include "app_test_support.h"

namespace zoda_app_test {
namespace {

using zoda::AnyWindowHandle;
using zoda::Errc;
using zoda::Result;

// The value comes back only when the callback really ran. An error in the Result therefore means
// that the window could not be lent, and the tests use this to probe whether a handle is
// updatable.
Result<int> update_returning(App& app, const AnyWindowHandle& window, int value) {
  return app.update_window(window, [value](AnyView, Window&, App&) { return value; });
}

TEST(WindowRegistry, AWindowCannotBeUpdatedFromInsideItsOwnUpdate) {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  Result<int> outer = t.update([&](App& app) {
    // While this callback runs, the window is lent to it. The nested call for the same handle gets
    // an error and its callback does not run. That error belongs to the nested Result alone, so
    // the outer update still yields 2.
    return app.update_window(window, [&](AnyView, Window&, App& inner) {
      Result<int> nested = update_returning(inner, window, 1);
      EXPECT_FALSE(nested);
      EXPECT_EQ(nested.error().code(), Errc::window_not_found);
      EXPECT_EQ(nested.error().message(), "window not found");
      EXPECT_EQ(inner.windows().size(), 1u);  // lent out, still listed
      return 2;
    });
  });
  EXPECT_EQ(outer, 2);
  // The window has been put back once the outer update returned, so the same handle works again.
  EXPECT_EQ(t.update([&](App& app) { return update_returning(app, window, 3); }), 3);
}

TEST(WindowRegistry, AStaleIdDoesNotMatchAWindowThatReusedItsSlot) {
  TestApp t;
  WindowHandle<Root> first = open_root_window(t);
  (void)t.update([&](App& app) { return app.update_window(first, [](AnyView, Window& w, App&) { w.remove_window(); }); });
  WindowHandle<Root> second = open_root_window(t);
  // Both windows sit at the same index, so a lookup by index alone would let the old handle reach
  // the new window. The ids must differ in their other part, which is what makes `first` fail
  // below while `second` works.
  EXPECT_EQ(second.window_id().index, first.window_id().index);
  EXPECT_NE(second.window_id(), first.window_id());
  t.update([&](App& app) {
    EXPECT_EQ(update_returning(app, first, 1).error().code(), Errc::window_not_found);
    EXPECT_EQ(update_returning(app, second, 1), 1);
  });
}

TEST(WindowRegistry, RemovingAWindowGivesItsResultAndClearsItsHandleAndDrag) {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  WindowHandle<Root> other = open_root_window(t);
  Entity<Counter> e = make<Counter>(t);
  Entity<Root> dragged = make<Root>(t);
  t.update([&](App& app) {
    // Sets up state tied to this window that its removal has to clear: a drag which was handed to
    // the platform for it and then taken back, and an entity recorded as accessed by it. The
    // second window shows that unrelated state stays.
    app.set_active_drag(zoda::AnyDrag{AnyView(dragged), zoda::make_rc<zoda::Box>(zoda::Box::make<int>(1)), {}});
    EXPECT_TRUE(app.hand_active_drag_to_platform(window.window_id()));
    EXPECT_TRUE(app.restore_platform_drag(window.window_id()));  // back in active_drag
    (void)app.update_window(window, [&](AnyView, Window& w, App& inner) {
      inner.record_entities_accessed(w.window_id(), w.invalidator(), {e.entity_id()});
    });
  });
  Result<int> result = t.update([&](App& app) {
    return app.update_window(window, [](AnyView, Window& w, App&) {
      // Asking for removal does not cut the callback short. It still returns 9, and that value
      // reaches the caller, unlike in the test below where the entry vanishes under the update.
      w.remove_window();
      return 9;
    });
  });
  EXPECT_EQ(result, 9);
  EXPECT_EQ(t.platform().window(window.window_id()), nullptr);  // destroyed with its platform window
  t.update([&](App& app) {
    ASSERT_EQ(app.windows().size(), 1u);
    EXPECT_EQ(app.windows()[0], other.any());
    EXPECT_EQ(update_returning(app, window, 1).error().code(), Errc::window_not_found);
    // The drag was back in active_drag when the window went, so removal has to clear that place
    // too and not only the drag held by the platform.
    EXPECT_FALSE(app.active_drag());
    EXPECT_EQ(app.platform_drag_window(), std::nullopt);
    EXPECT_EQ(app.window_for_entity(e.entity_id()), std::nullopt);  // it was this window's
  });
  EXPECT_EQ(t.platform().quit_requests(), 0u);  // the last windows closing quits nothing
  (void)t.update([&](App& app) { return app.update_window(other, [](AnyView, Window& w, App&) { w.remove_window(); }); });
  t.read([](const App& app) { EXPECT_TRUE(app.windows().empty()); });
  EXPECT_EQ(t.platform().quit_requests(), 0u);
}

TEST(WindowRegistry, ADragOfAnotherWindowStaysWhenAWindowGoes) {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  WindowHandle<Root> other = open_root_window(t);
  Entity<Root> dragged = make<Root>(t);
  t.update([&](App& app) {
    app.set_active_drag(zoda::AnyDrag{AnyView(dragged), zoda::make_rc<zoda::Box>(), {}});
    // The platform holds this drag for `other`. Removing `window` must compare window ids before
    // it clears a drag, or it would cancel one that belongs to a window still open.
    EXPECT_TRUE(app.hand_active_drag_to_platform(other.window_id()));
    (void)app.update_window(window, [](AnyView, Window& w, App&) { w.remove_window(); });
  });
  t.read([&](const App& app) { EXPECT_EQ(app.platform_drag_window(), other.window_id()); });
}

TEST(WindowRegistry, AWindowWhoseEntryVanishedWhileLentOutIsNotFoundAndDestroyed) {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  int calls_with_window = 0;
  Result<int> result = t.update([&](App& app) {
    return app.update_window(window, [&](AnyView, Window&, App& inner) {
      ++calls_with_window;
      // Drops the registry entries while this window is lent out. The running update still holds
      // the window, so its platform window lives until the callback has returned. With no entry to
      // go back to, the window is then destroyed and the callback's 1 is replaced by
      // window_not_found.
      inner.remove_all_windows();
      EXPECT_NE(t.platform().window(window.window_id()), nullptr);  // lent out: still alive
      return 1;
    });
  });
  EXPECT_EQ(calls_with_window, 1);
  EXPECT_EQ(result.error().code(), Errc::window_not_found);
  EXPECT_EQ(t.platform().window(window.window_id()), nullptr);
}

TEST(WindowRegistry, AWindowBeingOpenedIsNeitherListedNorUpdatable) {
  TestApp t;
  Log log;
  // The root builder runs before the window is listed. It can use the Window it is given, but a
  // lookup through the window's own handle fails, just as for a window lent out.
  WindowHandle<Root> window = t.open_window<Root>([&](Window& w, App& app) {
    EXPECT_TRUE(app.windows().empty());
    EXPECT_EQ(update_returning(app, w.handle(), 1).error().code(), Errc::window_not_found);
    log.push_back("built");
    return app.new_entity<Root>([](Context<Root>&) { return Root{}; });
  });
  t.update([&](App& app) {
    // Once the opening has returned, the same handle is listed and updatable, and the window has
    // been drawn exactly once.
    ASSERT_EQ(app.windows().size(), 1u);
    EXPECT_EQ(update_returning(app, window, 1), 1);
    (void)app.update_window(window, [](AnyView, Window& w, App&) { EXPECT_EQ(w.draw_count(), 1u); });
  });
  EXPECT_EQ(log, (Log{"built"}));
}

TEST(WindowRegistry, AFailedOpeningLeavesNoTrace) {
  TestApp t;
  WindowHandle<Root> kept = open_root_window(t);
  // Makes one opening fail, so it has to come after `kept` is open. The later opening of `next`
  // succeeds again.
  t.platform().fail_next_window(zoda::Error(Errc::io, "no display"));
  bool built = false;
  Result<WindowHandle<Root>> failed = t.with_app([&](App& app) {
    return app.open_window<Root>({}, [&](Window&, App& inner) {
      built = true;
      return inner.new_entity<Root>([](Context<Root>&) { return Root{}; });
    });
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), zoda::Error(Errc::io, "no display"));
  // The platform window is created before the root view is built, so a failure there means the
  // builder is not called and no root entity is left behind.
  EXPECT_FALSE(built);
  t.read([&](const App& app) {
    ASSERT_EQ(app.windows().size(), 1u);
    EXPECT_EQ(app.windows()[0], kept.any());
    // The failed opening must close the update it began. A depth above 0 would make the App look
    // as if it were still inside an update.
    EXPECT_EQ(app.update_depth(), 0u);
  });
  WindowHandle<Root> next = open_root_window(t);
  EXPECT_EQ(next.window_id().index, 1u);  // the failed window's slot, free again
}

TEST(WindowRegistry, AFailingRootBuilderLeavesNoTrace) {
  TestApp t;
  // The failure leaves the builder while the opening is half done, and the test goes on with the
  // same App. The opening must therefore undo its steps on the way out: the next window gets index
  // 0, which it could not if the slot were still reserved.
  EXPECT_FATAL(t.open_window<Root>([](Window&, App&) -> Entity<Root> { zoda::fatal("cannot open"); }), "cannot open");
  t.read([&](const App& app) {
    EXPECT_TRUE(app.windows().empty());
    EXPECT_EQ(app.update_depth(), 0u);
  });
  EXPECT_EQ(open_root_window(t).window_id().index, 0u);
}

TEST(WindowRegistry, WindowHandlesUpdateTheirRootView) {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  Result<zoda::WindowId> seen = t.update([&](App& app) {
    // The handle knows its root type, so the callback gets a Root& and its Context instead of an
    // AnyView. The window is lent out here as well, yet it still counts in windows().
    return window.update(app, [](Root&, Window& w, Context<Root>& cx) {
      EXPECT_EQ(cx.app().windows().size(), 1u);
      return w.window_id();
    });
  });
  EXPECT_EQ(seen, window.window_id());
}

}  // namespace
}  // namespace zoda_app_test
