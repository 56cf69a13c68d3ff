// Window-bound observers: focus, blur and focus-lost listeners run at the end of a frame; bounds
// and activation observers when the platform reports a change.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "zoda_test/focus_root.h"

namespace zoda_app_test {
namespace {

using zoda::FocusHandle;
using zoda::FocusId;

// Registers listeners on named entities, moves focus or simulates platform changes, and compares
// the exact order of the lines they write. Fixture holds the App, one window, the shared log and
// the subscriptions, and its `note` builds callbacks that append the entity's name and the event.
// Focus changes made through the window take effect in the log only after a draw, while bounds and
// activation changes are logged without one. Some tests call emit_focus_changes directly to give
// the old and new focus paths themselves.
struct Named {
  std::string name;
};

// Member order matters: `window` is initialised from `t`, and destruction runs in reverse, so
// handles and subscriptions go before the log and the App. The callbacks from `note` hold a
// pointer to the fixture, which must therefore stay where it was built.
struct Fixture {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  Log log;
  std::vector<Subscription> subscriptions;

  // Runs `f(Window&, App&)` in an update of the window.
  template <class F>
  void in_window(F f) {
    ASSERT_TRUE(t.in_window(window, f));
  }
  void draw() {
    in_window([](Window& w, App& app) { w.draw(app).clear(app); });
  }
  // A new entity named `name` whose listeners write "<name> <what>" to the log.
  Entity<Named> listener(const std::string& name) {
    std::optional<Entity<Named>> made;
    in_window([&](Window&, App& app) { made = app.new_entity<Named>([&](Context<Named>&) { return Named{name}; }); });
    return *made;
  }
  template <class Register>
  void with(const Entity<Named>& entity, Register reg) {
    // Enters the window first and then the entity, because the registration functions need both
    // the Window and the entity's Context. The returned subscription is kept until the fixture
    // ends.
    in_window([&](Window& w, App& app) {
      entity.update(app, [&](Named&, Context<Named>& cx) { subscriptions.push_back(reg(w, cx)); });
    });
  }
  auto note(std::string what) {
    // `what` is copied into the callback, which runs long after this call has returned.
    return [this, what](Named& n, Window&, Context<Named>&) { log.push_back(n.name + " " + what); };
  }
  void focus_listeners(const Entity<Named>& entity, const FocusHandle& handle) {
    with(entity, [&](Window& w, Context<Named>& cx) { return cx.on_focus(handle, w, note("focus")); });
    with(entity, [&](Window& w, Context<Named>& cx) { return cx.on_blur(handle, w, note("blur")); });
  }
  // A handle declared by the root from the next frame on, inside the ones made before.
  FocusHandle focus_handle() {
    FocusHandle made = t.update([](App& app) { return app.focus_handle(); });
    declared.push_back(made);
    // The whole list is declared again each time, so earlier handles stay in the tree. With two
    // handles, the second ends up as a descendant of the first.
    in_window([&](Window& w, App& app) { zoda_test::declare_focus(w, app, declared); });
    return made;
  }
  std::vector<FocusHandle> declared;
};

TEST(WindowObservers, FocusMovesCallBlurAndFocusInOnePass) {
  Fixture f;
  FocusHandle a = f.focus_handle();
  FocusHandle b = f.focus_handle();
  Entity<Named> la = f.listener("a");
  Entity<Named> lb = f.listener("b");
  f.focus_listeners(la, a);
  f.focus_listeners(lb, b);
  f.in_window([&](Window& w, App&) { w.focus(a); });
  f.draw();
  EXPECT_EQ(f.log, (Log{"a focus"}));
  f.log.clear();
  f.in_window([&](Window& w, App&) { w.focus(b); });
  f.draw();
  // One draw delivers both, blur before focus. Since `b` lies inside `a`, this also shows that `a`
  // is blurred although the focus is still within it.
  EXPECT_EQ(f.log, (Log{"a blur", "b focus"}));
  f.log.clear();
  f.draw();  // nothing changed: nothing runs
  EXPECT_TRUE(f.log.empty());
}

TEST(WindowObservers, FocusOntoADescendantBlursTheAncestorOnly) {
  Fixture f;
  FocusHandle a = f.focus_handle();
  FocusHandle child = f.focus_handle();
  Entity<Named> la = f.listener("a");
  f.focus_listeners(la, a);
  f.in_window([&](Window& w, App& app) {
    // The paths run from the outermost handle to the focused one. `a` is in all three new paths,
    // but its listeners follow only the last entry: focus for {a}, blur for {a, child}, focus
    // again for {a}.
    w.emit_focus_changes({}, true, {a.id()}, app);
    w.emit_focus_changes({a.id()}, true, {a.id(), child.id()}, app);
    w.emit_focus_changes({a.id(), child.id()}, true, {a.id()}, app);
  });
  EXPECT_EQ(f.log, (Log{"a focus", "a blur", "a focus"}));
}

TEST(WindowObservers, DeactivationBlursAndReactivationFocuses) {
  Fixture f;
  FocusHandle a = f.focus_handle();
  Entity<Named> la = f.listener("a");
  f.focus_listeners(la, a);
  f.in_window([&](Window& w, App&) { w.focus(a); });
  f.draw();
  // Drops the "a focus" of the first frame, leaving only what the activation changes cause.
  f.log.clear();
  f.t.platform_window(f.window).simulate_activation(false);
  // Each activation change gets a frame of its own, as focus listeners run at the end of a frame.
  // The focused handle itself never changes here.
  f.draw();
  f.t.platform_window(f.window).simulate_activation(true);
  f.draw();
  EXPECT_EQ(f.log, (Log{"a blur", "a focus"}));
}

TEST(WindowObservers, LosingTheLastFocusRunsFocusLostFirst) {
  Fixture f;
  FocusHandle a = f.focus_handle();
  Entity<Named> la = f.listener("a");
  Entity<Named> lost = f.listener("window");
  f.focus_listeners(la, a);
  // Registered after the blur listener of `a` and still called before it, so the order comes from
  // the kind of event and not from the order of registration.
  f.with(lost, [&](Window& w, Context<Named>& cx) { return cx.on_focus_lost(w, f.note("focus lost")); });
  f.in_window([&](Window& w, App&) { w.focus(a); });
  f.draw();
  f.in_window([&](Window& w, App&) { w.blur(); });
  f.draw();
  EXPECT_EQ(f.log, (Log{"a focus", "window focus lost", "a blur"}));
}

TEST(WindowObservers, FocusListenersListenFromTheFlushOn) {
  Fixture f;
  FocusHandle a = f.focus_handle();
  Entity<Named> la = f.listener("a");
  f.in_window([&](Window& w, App& app) {
    la.update(app, [&](Named&, Context<Named>& cx) {
      f.subscriptions.push_back(cx.on_focus(a, w, f.note("focus")));
      f.subscriptions.push_back(cx.on_focus_lost(w, f.note("focus lost")));
    });
    // Both calls would match a listener that was already active: the first path change focuses
    // `a`, the second leaves nothing focused. The log stays empty because activation waits for the
    // flush at the end of this update.
    w.emit_focus_changes({}, true, {a.id()}, app);  // before the flush reached the activation
    w.emit_focus_changes({a.id()}, true, {}, app);
  });
  EXPECT_TRUE(f.log.empty());
  // A later update, so the flush has happened and the same change now reaches the listener.
  f.in_window([&](Window& w, App& app) { w.emit_focus_changes({}, true, {a.id()}, app); });
  EXPECT_EQ(f.log, (Log{"a focus"}));
}

TEST(WindowObservers, BoundsAndActivationObserversListenAtOnce) {
  Fixture f;
  Entity<Named> e = f.listener("e");
  f.in_window([&](Window& w, App& app) {
    e.update(app, [&](Named&, Context<Named>& cx) {
      f.subscriptions.push_back(cx.observe_window_bounds(w, f.note("bounds")));
      f.subscriptions.push_back(cx.observe_window_activation(w, f.note("activation")));
    });
    // Unlike focus listeners, these need no flush: the call already logs an activation and a
    // bounds line.
    w.activation_changed(false, app);  // in the same update
  });
  f.t.platform_window(f.window).simulate_resize({zoda::px(640), zoda::px(480)}, 2.0f);
  f.t.platform_window(f.window).simulate_move({zoda::px(10), zoda::px(10)});
  // The direct call above already reported false, yet the platform's false is passed on again;
  // equal values are not filtered out.
  f.t.platform_window(f.window).simulate_activation(false);
  f.t.platform_window(f.window).simulate_activation(true);
  // Every activation change re-reads the bounds too.
  EXPECT_EQ(f.log, (Log{"e activation", "e bounds", "e bounds", "e bounds", "e activation", "e bounds", "e activation",
                        "e bounds"}));
  f.in_window([](Window& w, App&) {
    EXPECT_EQ(w.viewport_size().width, zoda::px(640));
    EXPECT_EQ(w.scale_factor(), 2.0f);
  });
}

TEST(WindowObservers, AReleasedEntitysListenerIsRemovedAtTheNextChange) {
  Fixture f;
  // Kept in an optional so that the handle can be dropped in the middle of the test.
  std::optional<Entity<Named>> first = f.listener("first");
  Entity<Named> second = f.listener("second");
  Entity<Named> third = f.listener("third");
  // Pointers let the loop visit the three entities without copying their handles.
  for (const Entity<Named>* e : {&*first, &second, &third})
    f.with(*e, [&](Window& w, Context<Named>& cx) { return cx.observe_window_bounds(w, f.note("bounds")); });
  first.reset();
  f.t.update([](App&) {});  // the release is flushed
  f.t.platform_window(f.window).simulate_resize({zoda::px(300), zoda::px(200)}, 1.0f);
  // A different width from the call before, so this is a second real change.
  f.t.platform_window(f.window).simulate_resize({zoda::px(310), zoda::px(200)}, 1.0f);
  // The released entity was registered first. Removing its listener during the first change must
  // not make the walk skip `second`, and both survivors are called again on the next change.
  EXPECT_EQ(f.log, (Log{"second bounds", "third bounds", "second bounds", "third bounds"}));
}

}  // namespace
}  // namespace zoda_app_test
