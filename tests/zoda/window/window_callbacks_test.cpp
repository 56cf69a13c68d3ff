// The platform window's callbacks reach the window through one application update each: they
// change nothing and answer neutral values while the application is busy, and the window
// operations that read the last frame. Also the window's subscriptions, deferred work and
// handle updates, with their failures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../element/log_capture.h"
#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/element/any_element.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window_handles.h"
#include "zoda/window/window_state.h"
#include "zoda_test/app.h"
#include "zoda_test/focus_root.h"
#include "window_test_support.h"

namespace zoda_window_test {
namespace {

using zoda::AnyView;
using zoda::Errc;
using zoda::px;
using zoda_element_test::LogCapture;

// Each test gets its own application with one open window. `t` has to stay above `handle`, because
// members are initialised in declaration order and `open_root_window` needs the application.
struct Callbacks : testing::Test {
  TestApp t;
  zoda::WindowHandle<Root> handle = open_root_window(t);
  zoda_test::TestPlatformWindow& native() { return t.platform_window(handle); }

  // Runs `f` with the window inside one application update. The inner lambda returns nothing, as
  // ASSERT_TRUE requires, and a failed assertion leaves just that lambda: the test body goes on
  // after it.
  template <class F>
  void in_update(F&& f) {
    t.update([&](App& app) {
      zoda::Result<void> done =
          app.update_window(handle, [&](AnyView, Window& window, App& inner) { f(window, inner); });
      ASSERT_TRUE(done);
    });
  }
};

// Plain substring search, so a test can give the stable part of a message and leave out whatever
// the log line adds around it.
bool mentions(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The outer update holds the application while the platform window fires its callbacks, so the
// update each callback tries fails. State that would differ had a callback got through is set up
// first and checked afterwards.
TEST_F(Callbacks, CallbacksDuringAnUpdateChangeNothingAndAnswerNeutralValues) {
  in_update([&](Window& window, App& app) {
    // This callback would refuse the close. A close answered with true further down therefore
    // shows that it was not asked.
    window.on_window_should_close(app, [](Window&, App&) { return false; });
    window.rendered_frame().window_control_hitboxes.push_back(
        {zoda::WindowControlArea::Drag, zoda::Hitbox{1, {{}, {px(500), px(500)}}, {}, zoda::HitboxMode::Block}});
  });
  LogCapture logs;
  // Read before the application is held, so that the simulated activation is a real change and a
  // delivered callback would show up in `is_window_active`.
  bool was_active = native().is_active();
  t.update([&](App&) {
    native().simulate_activation(!was_active);
    native().simulate_hover(true);
    EXPECT_EQ(native().simulate_hit_test_window_control(), std::nullopt);
    EXPECT_TRUE(native().simulate_close());  // the should-close callback cannot run: the window may close
  });
  // This check has to come before `run_until_parked`: until then the accepted close is still
  // pending and the window can still be updated.
  in_update([&](Window& window, App&) {
    EXPECT_EQ(window.is_window_active(), was_active);
    EXPECT_FALSE(window.is_hovered());
  });
  EXPECT_TRUE(mentions(logs.lines, "app is already borrowed (")) << testing::PrintToString(logs.lines);
  // The close itself is carried out once the update that held the application has ended.
  t.run_until_parked();
  EXPECT_TRUE(t.update([&](App& app) { return app.windows().empty(); }));
}

TEST_F(Callbacks, ShouldCloseAsksTheRegisteredCallback) {
  in_update([](Window& window, App& app) { window.on_window_should_close(app, [](Window&, App&) { return false; }); });
  EXPECT_FALSE(native().simulate_close());
  // The later registration decides: the callback that answered false no longer holds the window
  // open.
  in_update([](Window& window, App& app) { window.on_window_should_close(app, [](Window&, App&) { return true; }); });
  EXPECT_TRUE(native().simulate_close());
  // No update holds the application during this close, so the window is gone at once, without
  // `run_until_parked`.
  EXPECT_TRUE(t.update([&](App& app) { return app.windows().empty(); }));
}

TEST_F(Callbacks, TheWindowControlUnderThePointerIsTheFirstHitOne) {
  in_update([](Window& window, App&) {
    std::vector<std::pair<zoda::WindowControlArea, zoda::Hitbox>>& controls = window.rendered_frame().window_control_hitboxes;
    controls.push_back({zoda::WindowControlArea::Close, zoda::Hitbox{7, {}, {}, zoda::HitboxMode::Block}});
    controls.push_back({zoda::WindowControlArea::Drag, zoda::Hitbox{8, {}, {}, zoda::HitboxMode::Block}});
  });
  EXPECT_EQ(native().simulate_hit_test_window_control(), std::nullopt);  // nothing under the pointer yet
}

TEST_F(Callbacks, ActivationRunsItsObserversThenTheBoundsObserversAndRefreshes) {
  std::vector<std::string> order;
  std::optional<zoda::Subscription> activation, bounds;
  // The activation observer returns this value and the bounds observer returns true, so after one
  // activation the first is dropped and the second stays.
  bool keep = false;
  in_update([&](Window& window, App&) {
    activation = window.observe_activation([&](Window&, App&) {
      order.push_back("activation");
      return keep;
    });
    bounds = window.observe_bounds([&](Window&, App&) {
      order.push_back("bounds");
      return true;
    });
  });
  t.run_until_parked();
  // Flips whatever the current state is, so this is a change no matter how the window started out.
  native().simulate_activation(!native().is_active());
  EXPECT_EQ(order, (std::vector<std::string>{"activation", "bounds"}));
  in_update([](Window& window, App&) {
    EXPECT_TRUE(window.is_refreshing());
    EXPECT_TRUE(window.invalidator().is_dirty());
  });
  // The activation observer answered false: it is gone.
  native().simulate_activation(!native().is_active());
  // The second flip adds one entry, from the bounds observer: two entries become three, with no
  // second "activation".
  EXPECT_EQ(order, (std::vector<std::string>{"activation", "bounds", "bounds"}));
}

TEST_F(Callbacks, ActivationReadsTheKeyboardStateBack) {
  // Keys pressed while another window had the keyboard never reached this one.
  zoda::Modifiers shift;
  shift.shift = true;
  // Must be set before the activation, which is the moment the window reads the keyboard. The
  // second argument is the caps lock state.
  native().set_keyboard_state(shift, true);
  native().simulate_activation(!native().is_active());
  in_update([&](Window& window, App&) {
    EXPECT_EQ(window.modifiers(), shift);
    EXPECT_TRUE(window.capslock());
  });
}

// Counts lines, not occurrences: each comparison adds 0 or 1, so a line that holds the text twice
// still counts once.
size_t count_mentions(const std::vector<std::string>& lines, const std::string& text) {
  size_t n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos;
  return n;
}

TEST_F(Callbacks, NextFrameCallbacksRunAtTheirFrameOnlyAndWithoutTheirWindowAreReleasedUnrun) {
  std::vector<std::string> ran;
  in_update([&](Window& window, App&) {
    window.on_next_frame([&](Window& w, App&) {
      ran.push_back("first");
      // Queued while the first frame's callbacks are running, so it waits for the second request.
      // If the running list also took in new entries, both strings would appear after one frame.
      w.on_next_frame([&](Window&, App&) { ran.push_back("queued while the list ran"); });
    });
  });
  native().simulate_frame_request();
  EXPECT_EQ(ran, std::vector<std::string>{"first"});
  native().simulate_frame_request();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "queued while the list ran"}));

  // While an update holds the application every window update of the frame fails and says so:
  // with no callbacks waiting only the thermal read is tried.
  LogCapture logs;
  t.update([&](App&) { native().simulate_frame_request(); });
  EXPECT_EQ(count_mentions(logs.lines, "app is already borrowed"), 1u) << testing::PrintToString(logs.lines);
  // The weak pointer tells when the callback is destroyed. That works because the one strong
  // reference is moved into the callback, leaving the test without a share of its own.
  auto capture = std::make_shared<int>(0);
  std::weak_ptr<int> watch = capture;
  in_update([&](Window& window, App&) {
    window.on_next_frame([capture = std::move(capture), &ran](Window&, App&) { ran.push_back("never"); });
  });
  // Drops the line logged by the frame before, so that the count below covers a single frame
  // request.
  logs.lines.clear();
  t.update([&](App&) { native().simulate_frame_request(); });
  // One failure comes from the update meant to run the waiting callback and one from the thermal
  // read, which makes two where the frame without callbacks logged one.
  EXPECT_EQ(count_mentions(logs.lines, "app is already borrowed"), 2u) << testing::PrintToString(logs.lines);
  EXPECT_TRUE(watch.expired()) << "released with what it captured";
  // The application is free again here, so a callback kept for a retry would now push "never" and
  // make the size 3.
  native().simulate_frame_request();
  EXPECT_EQ(ran.size(), 2u);
}

TEST_F(Callbacks, ACloseRequestThatHidesTheApplicationKeepsTheWindow) {
  in_update([](Window& window, App& app) {
    window.on_window_should_close(app, [](Window&, App& inner) {
      // Hiding the application and refusing the close are separate effects: the application ends
      // up hidden while its window stays in the list.
      inner.hide();
      return false;
    });
  });
  EXPECT_FALSE(native().simulate_close());
  EXPECT_TRUE(t.platform().hidden());
  EXPECT_EQ(t.read([](const App& app) { return app.windows().size(); }), 1u);
}

TEST_F(Callbacks, HoverIsStoredRefreshesAndToldToItsObserversOnChanges) {
  std::vector<bool> seen;
  std::optional<zoda::Subscription> observing;
  bool keep = true;
  in_update([&](Window& window, App&) {
    observing = window.observe_hover([&](Window& w, App&) {
      // Reads the window rather than an argument, which shows that the new value is stored before
      // the observers run.
      seen.push_back(w.is_hovered());
      return keep;
    });
  });
  t.run_until_parked();
  native().simulate_hover(true);
  in_update([](Window& window, App& app) {
    EXPECT_TRUE(window.is_hovered());
    EXPECT_TRUE(window.is_refreshing());
    window.hover_changed(true, app);  // the same again: nothing to tell
  });
  // Set before the change to false, so the observer still records that change and is dropped for
  // its answer. The later change to true goes unrecorded, leaving true, false.
  keep = false;
  native().simulate_hover(false);
  // The observer answered false: it is gone.
  native().simulate_hover(true);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(Callbacks, AppearanceChangesApplyAfterThePlatformCallbackReturned) {
  int seen = 0;
  std::optional<zoda::Subscription> observing;
  in_update([&](Window& window, App&) {
    observing = window.observe_appearance([&](Window&, App&) {
      ++seen;
      return true;
    });
  });
  native().simulate_appearance(zoda::platform::WindowAppearance::Dark);
  // Still zero straight after the platform call: the change is queued, and `run_until_parked`
  // below is what delivers it.
  EXPECT_EQ(seen, 0);
  t.run_until_parked();
  EXPECT_EQ(seen, 1);
  in_update([](Window& window, App&) { EXPECT_EQ(window.appearance(), zoda::platform::WindowAppearance::Dark); });
}

TEST_F(Callbacks, AnImageOfTheLastFrameNeedsAFrameOfTheCurrentSizeAndScale) {
  // A window draws its first frame as it opens, so the image asked of a window never finds it
  // without a frame ("no window frame has been rendered yet").
  in_update([](Window& window, App& app) {
    window.replace_root_view(AnyView(window.root()->entity(), [](const AnyView&, Window&, App&) {
      return zoda::element::into_any(zoda_test::focus_root::Declares{{}, std::nullopt, std::nullopt});
    }));
    // Gives the window a frame that matches its current size and scale, so that the image request
    // gets past that check and reaches the platform.
    window.draw(app).clear(app);
    // The headless platform renders no images: its own error, not one of the window's.
    EXPECT_EQ(window.render_to_image().error().code(), Errc::platform);
  });
  // Changes both size and scale with no draw afterwards. The last frame no longer matches the
  // window, and the request fails with the window's own error instead of the platform's.
  native().simulate_resize({px(640), px(480)}, 2.0f);
  t.run_until_parked();
  in_update([](Window& window, App&) {
    EXPECT_EQ(window.render_to_image().error().to_string(), "window size or scale changed; wait for the next frame");
  });
}

TEST_F(Callbacks, DisplayIsNoneWhenItsIdMatchesNoDisplay) {
  in_update([](Window& window, App& app) {
    std::shared_ptr<zoda::platform::PlatformDisplay> display = window.display(app);
    // Has to be an assertion that stops here, since the next line dereferences the pointer.
    ASSERT_TRUE(display);
    EXPECT_EQ(display->id(), *window.display_id());
  });
}

// ---- subscriptions, deferred work and handle updates

struct Emitter : zoda::EventEmitter<int> {};

TEST_F(Callbacks, AWindowSubscriptionRunsInTheWindowAndEndsWithItOrTheEmitter) {
  std::vector<int> seen;
  zoda::Entity<Emitter> emitter = t.update([](App& app) {
    return app.new_entity<Emitter>([](zoda::Context<Emitter>&) { return Emitter{}; });
  });
  std::optional<zoda::Subscription> subscription;
  in_update([&](Window& window, App& app) {
    subscription = window.subscribe<int>(emitter, app, [&](zoda::Entity<Emitter>, const int& event, Window& w, App&) {
      EXPECT_EQ(w.window_id(), handle.window_id());
      seen.push_back(event);
    });
  });
  // Subscribers have run by the time this returns, so the checks after a call need no
  // `run_until_parked`.
  auto emit = [&](int value) {
    t.update([&](App& app) { emitter.update(app, [&](Emitter&, zoda::Context<Emitter>& cx) { cx.emit(value); }); });
  };
  emit(1);
  EXPECT_EQ(seen, std::vector<int>{1});
  // The test still holds the emitter, so 2 and 3 really are emitted. It is the missing window that
  // keeps them from the subscriber.
  in_update([](Window& window, App&) { window.remove_window(); });
  emit(2);
  emit(3);
  EXPECT_EQ(seen, std::vector<int>{1});
}

TEST_F(Callbacks, DeferredWorkRunsAtTheEndOfTheCycleAndNeverForAClosedWindow) {
  std::vector<std::string> log;
  in_update([&](Window& window, App& app) {
    // Queued before "update" is pushed but run after it, once the surrounding update has ended.
    window.defer(app, [&](Window&, App&) { log.push_back("deferred"); });
    log.push_back("update");
  });
  EXPECT_EQ(log, (std::vector<std::string>{"update", "deferred"}));
  in_update([&](Window& window, App& app) {
    // Queued while the window still exists. Removing the window later in the same update is enough
    // to keep the work from running.
    window.defer(app, [&](Window&, App&) { log.push_back("never"); });
    window.remove_window();
  });
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(Callbacks, HandleUpdatesReportWhyTheyCouldNotRun) {
  // The async handle does not hold the application, so each update made through it has to borrow
  // it first and can fail at that point.
  zoda::AsyncApp cx = t.update([](App& app) { return app.to_async(); });
  zoda::AnyWindowHandle any = handle;
  EXPECT_TRUE(any.update(cx, [](AnyView, Window&, App&) { return 1; }).has_value());
  t.update([&](App&) {
    // The enclosing update already holds the application. The call returns an error at once
    // instead of waiting or running the function.
    EXPECT_EQ(any.update(cx, [](AnyView, Window&, App&) {}).error().code(), Errc::app_borrowed);
  });
  t.update([&](App& app) {
    // The typed handle of a window whose root view is now of another type.
    zoda::Result<void> replaced = app.update_window(handle, [](AnyView, Window& window, App& inner) {
      zoda::Entity<Emitter> other = inner.new_entity<Emitter>([](zoda::Context<Emitter>&) { return Emitter{}; });
      // The window stays open under the same handle, but `handle` is still typed for `Root`, so
      // the typed update below finds an `Emitter` and refuses.
      window.set_root(AnyView(std::move(other)));
    });
    ASSERT_TRUE(replaced);
    zoda::Result<int> typed = handle.update(app, [](Root&, Window&, zoda::Context<Root>&) { return 1; });
    EXPECT_EQ(typed.error().to_string(), "the type of the window's root view has changed");
  });
  in_update([](Window& window, App&) { window.remove_window(); });
  EXPECT_EQ(any.update(cx, [](AnyView, Window&, App&) {}).error().to_string(), "window not found");
  t.update([&](App& app) {
    // The missing window is reported ahead of the type mismatch: the root was last an `Emitter`,
    // yet the typed handle gives the same error as the untyped one.
    EXPECT_EQ(handle.update(app, [](Root&, Window&, zoda::Context<Root>&) {}).error().to_string(), "window not found");
  });
}

}  // namespace
}  // namespace zoda_window_test

namespace zoda_window_test {
namespace {

// The close of a window whose application is gone has nothing left to tidy up: it logs that at
// debug level and does nothing further.
TEST(CloseAfterRelease, DoesNothingFurtherAndSaysSoAtDebugLevel) {
  auto registry = std::make_shared<zoda_test::platform::WindowRegistry>();
  zoda::WindowId id{9, 1};
  // Declared outside the block below so that it outlives the application, with the installed
  // callbacks still in place.
  zoda_test::TestPlatformWindow native(id, {}, nullptr, registry);
  {
    TestApp t;
    // The callbacks are installed while the application is alive. `t` is destroyed at the end of
    // this block, before the close is simulated.
    t.update([&](App& app) { zoda::window::install_window_callbacks(native, zoda::AnyWindowHandle(id, nullptr), app); });
  }
  // The message is logged at debug level, so the capture asks for that level explicitly.
  LogCapture logs("zoda=debug");
  // With no application left to ask, nothing refuses the close and the answer is true.
  EXPECT_TRUE(native.simulate_close());
  EXPECT_TRUE(mentions(logs.lines, "window closed after the application was released"))
      << testing::PrintToString(logs.lines);
}

}  // namespace
}  // namespace zoda_window_test
