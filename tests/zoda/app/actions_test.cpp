// The App's own action listeners, dispatch with and without an active window, and the keymap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_test_support.h"
#include "support/log.h"
#include "zoda/keymap/keymap.h"

namespace zoda_app_test {

// Two actions without data: Ping is the one dispatched, Pong shows that listeners and availability
// are looked up per action type.
ZODA_UNIT_ACTION(Ping, "test::Ping");
ZODA_UNIT_ACTION(Pong, "test::Pong");

namespace {

using zoda::Action;
using zoda::DispatchPhase;
using zoda::KeyBinding;

// Records "name:c" or "name:b" per call; `also` runs after recording.
App::ActionListener recorder(Log& log, std::string name, zoda::Callback<void(DispatchPhase, App&)> also = nullptr) {
  // The log is captured by reference, so it must outlive every dispatch that reaches this
  // listener; name and also are moved in and belong to it.
  return zoda::make_rc<zoda::Callback<void(const Action&, DispatchPhase, App&)>>(
      [&log, name = std::move(name), also = std::move(also)](const Action&, DispatchPhase phase, App& app) mutable {
        // Recorded before also runs, so a listener that stops propagation still appears in the
        // log.
        log.push_back(name + (phase == DispatchPhase::Capture ? ":c" : ":b"));
        if (also) also(phase, app);
      });
}

// One row of the table: which listeners to register and the exact log of two dispatches in a row.
// The two logs differ only where the first dispatch registered further listeners.
struct ListenerCase {
  const char* name;
  // Registers the listeners; the log gets every call.
  void (*setup)(App& app, Log& log);
  Log first_dispatch;
  Log second_dispatch;
};

const ListenerCase kListenerCases[] = {
    {"capture in registration order, bubble newest first",
     [](App& app, Log& log) {
       for (const char* name : {"L1", "L2", "L3"}) app.on_action_erased(zoda::type_id<Ping>(), recorder(log, name));
     },
     {"L1:c", "L2:c", "L3:c", "L3:b", "L2:b", "L1:b"},
     {"L1:c", "L2:c", "L3:c", "L3:b", "L2:b", "L1:b"}},
    {"stopping in capture skips the rest and the bubble pass",
     [](App& app, Log& log) {
       app.on_action_erased(zoda::type_id<Ping>(), recorder(log, "L1"));
       // L2 is logged and then stops the pass, so L3 gets no entry and no ":b" entry follows. The
       // second dispatch gives the same two entries, so the stop does not carry over.
       app.on_action_erased(zoda::type_id<Ping>(), recorder(log, "L2", [](DispatchPhase phase, App& app) {
                              if (phase == DispatchPhase::Capture) app.stop_propagation();
                            }));
       app.on_action_erased(zoda::type_id<Ping>(), recorder(log, "L3"));
     },
     {"L1:c", "L2:c"},
     {"L1:c", "L2:c"}},
    {"added in capture: first of this bubble pass; added in bubble: from the next dispatch",
     [](App& app, Log& log) {
       // Caps the registrations at two. In the first dispatch L1 runs in capture (count 1, adds C)
       // and in bubble (count 2, adds B); in the second the counts 3 and 4 return early, so the
       // list stays L1, C, B.
       auto added = std::make_shared<int>(0);
       app.on_action_erased(zoda::type_id<Ping>(), recorder(log, "L1", [&log, added](DispatchPhase phase, App& app) {
                              if (++*added > 2) return;
                              // C arrives too late for the capture pass but is the newest listener
                              // when bubbling starts, hence "C:b" before "L1:b". B arrives during
                              // bubbling and is first heard in the next capture pass.
                              app.on_action_erased(zoda::type_id<Ping>(),
                                                   recorder(log, phase == DispatchPhase::Capture ? "C" : "B"));
                            }));
     },
     {"L1:c", "C:b", "L1:b"},
     {"L1:c", "C:c", "B:c", "B:b", "C:b", "L1:b"}},
    {"typed listeners run in the bubble phase only, for their own type",
     [](App& app, Log& log) {
       app.on_action<Ping>([&log](const Ping&, App&) { log.push_back("ping"); });
       // Must stay silent: a "pong" in the log would mean that a Ping reached a listener of
       // another type.
       app.on_action<Pong>([&log](const Pong&, App&) { log.push_back("pong"); });
     },
     {"ping"},
     {"ping"}},
};

TEST(AppActions, GlobalDispatchWithoutAnActiveWindow) {
  for (const ListenerCase& c : kListenerCases) {
    SCOPED_TRACE(c.name);
    // A new app per row keeps the listeners of one case out of the next.
    TestApp t;
    Log log;
    t.update([&](App& app) { c.setup(app, log); });
    t.update([](App& app) { app.dispatch_action(Ping{}); });
    // The exchange also empties the log, so the later comparison sees the second dispatch alone.
    EXPECT_EQ(std::exchange(log, {}), c.first_dispatch);
    t.update([](App& app) { app.dispatch_action(Ping{}); });
    EXPECT_EQ(log, c.second_dispatch);
  }
}

TEST(AppActions, NoListenersDoesNothingAndLeavesNoEntry) {
  TestApp t;
  t.update([](App& app) {
    app.dispatch_action(Ping{});
    // Asked after the dispatch on purpose: looking up listeners for Ping must not insert an empty
    // entry for it.
    EXPECT_FALSE(app.has_action_listeners(zoda::type_id<Ping>()));
    EXPECT_FALSE(app.is_action_available(Ping{}));
    app.on_action<Pong>([](const Pong&, App&) {});
    EXPECT_FALSE(app.is_action_available(Ping{}));
    EXPECT_TRUE(app.is_action_available(Pong{}));
  });
}

TEST(AppActions, WithAnActiveWindowTheWindowDispatchesAtTheEndOfTheUpdate) {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  // With an active window set, dispatch_action goes through that window instead of calling the
  // App's listeners itself.
  t.platform().set_active_window(window);
  Log log;
  t.update([&](App& app) {
    app.on_action<Ping>([&log](const Ping&, App&) { log.push_back("older"); });
    app.on_action<Ping>([&log](const Ping&, App&) { log.push_back("newer"); });
  });
  t.update([&](App& app) {
    // The dispatch waits until this update ends, while is_action_available answers at once.
    app.dispatch_action(Ping{});
    EXPECT_TRUE(log.empty());  // no listener is called directly
    EXPECT_TRUE(app.is_action_available(Ping{}));
    EXPECT_FALSE(app.is_action_available(Pong{}));
  });
  // The window path stops the bubble pass after each listener unless it propagates.
  EXPECT_EQ(log, (Log{"newer"}));

  // The active window is gone: the error is logged and nothing is dispatched.
  struct Capture {
    std::vector<std::string> lines;
    static void sink(void* self, support::log::Level, std::string_view line) {
      // The line is copied into an owned string, since a string_view does not keep its characters
      // alive.
      static_cast<Capture*>(self)->lines.emplace_back(line);
    }
  } capture;
  // The window goes away but stays set as the platform's active one, so the next dispatch still
  // takes the window path and fails to find it.
  t.update([&](App& app) {
    (void)app.update_window(window, [](AnyView, Window& w, App&) { w.remove_window(); });
  });
  // Installed only around the one dispatch, so the count of lines below covers nothing else, and
  // removed again because the sink holds a raw pointer to the local capture.
  support::log::set_sink(&Capture::sink, &capture);
  t.update([](App& app) { app.dispatch_action(Ping{}); });
  support::log::set_sink(nullptr, nullptr);
  EXPECT_EQ(log, (Log{"newer"}));
  ASSERT_EQ(capture.lines.size(), 1u);
  // The message carries a source position in this test file. The match stops at the colon after
  // the file name, so moving code here does not break it.
  EXPECT_NE(capture.lines[0].find("window not found (" __FILE__ ":"), std::string::npos) << capture.lines[0];
  t.update([](App& app) { EXPECT_FALSE(app.is_action_available(Pong{})); });  // answered by the App
}

TEST(AppActions, BindingAndClearingKeysRefreshEveryWindow) {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  auto frames = [&] { return t.platform_window(window).scheduled_frames(); };
  auto version = [&] { return t.read([](const App& app) { return app.keymap()->borrow()->version(); }); };
  size_t before = frames();
  // Binding an empty list still counts as a change: one more scheduled frame and version 1.
  t.update([](App& app) { app.bind_keys(std::vector<KeyBinding>{}); });
  EXPECT_EQ(frames(), before + 1);
  EXPECT_EQ(version(), 1u);
  t.update([](App& app) { app.clear_key_bindings(); });  // already empty
  EXPECT_EQ(frames(), before + 2);
  EXPECT_EQ(version(), 2u);
  t.update([](App& app) {
    app.bind_keys(KeyBinding::make("ctrl-p", Ping{}));
    // The version rises once per call and not per binding: three bindings in two calls take it
    // from 2 to 4.
    app.bind_keys({KeyBinding::make("ctrl-q", Pong{}), KeyBinding::make("ctrl-p ctrl-q", Ping{}, "Editor")});
  });
  EXPECT_EQ(version(), 4u);
  // Ping is bound twice, by "ctrl-p" and by the two-stroke sequence in "Editor"; the Pong binding
  // is not counted.
  t.read([](const App& app) { EXPECT_EQ(app.keymap()->borrow()->all_bindings_for_action(Ping{}).size(), 2u); });

  t.update([](App& app) {
    // Keeps a shared borrow open through both calls below. Each of them has to change the keymap,
    // so each must end in the fatal borrow error, and the version afterwards is still 4.
    auto reading = app.keymap()->borrow();
    EXPECT_FATAL(app.bind_keys(KeyBinding::make("a", Ping{})), "already borrowed");
    EXPECT_FATAL(app.clear_key_bindings(), "already borrowed");
  });
  EXPECT_EQ(version(), 4u);
}

TEST(AppActions, ClearPendingKeystrokesReachesEveryWindow) {
  TestApp t;
  WindowHandle<Root> a = open_root_window(t);
  WindowHandle<Root> b = open_root_window(t);
  for (const auto& handle : {a, b})
    (void)t.update([&](App& app) {
      return app.update_window(handle, [](AnyView, Window& w, App&) {
        w.set_pending_keystrokes({*zoda::Keystroke::parse("ctrl-k")});
      });
    });
  // One call on the App, with no window named, has to clear the strokes that were set in each
  // window separately.
  t.update([](App& app) { app.clear_pending_keystrokes(); });
  for (const auto& handle : {a, b})
    (void)t.update([&](App& app) {
      return app.update_window(handle, [](AnyView, Window& w, App&) { EXPECT_TRUE(w.pending_keystrokes().empty()); });
    });
}

}  // namespace
}  // namespace zoda_app_test
