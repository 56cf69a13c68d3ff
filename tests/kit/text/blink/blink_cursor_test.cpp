// The caret blink on the virtual clock: phases, pauses, generations, stopping, and the window's
// activation.
#include "kit/base/input/base/blink_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda_test/app.h"

namespace {

using dedo_rive::input::BlinkCursor;
using zoda::App;
using zoda::Duration;

Duration ms(int64_t n) { return Duration::milliseconds(n); }

// A copy of the blink's fields taken in one read, so a test can keep it after the app borrow ends.
// For the task only its presence is recorded, which is enough to tell an armed blink from an idle
// one.
struct Observed {
  bool visible;
  bool paused;
  uint64_t epoch;
  bool has_task;
};

// `t` must stay declared above `blink`: members are initialised in declaration order, and the
// initialiser of `blink` already calls into the app.
struct BlinkFixture {
  zoda_test::TestApp t;
  zoda::Entity<BlinkCursor> blink = t.update([](App& app) {
    return app.new_entity<BlinkCursor>([](BlinkCursor::Context&) { return BlinkCursor{}; });
  });

  template <class F>
  void with(F f) {
    // The call runs inside both the app update and the entity update. The work it queues runs
    // afterwards in run_until_parked, outside those updates, so the next state() sees the settled
    // result.
    t.update([&](App& app) { blink.update(app, [&](BlinkCursor& b, BlinkCursor::Context& cx) { f(b, cx); }); });
    t.run_until_parked();
  }
  void start() {
    with([](BlinkCursor& b, BlinkCursor::Context& cx) { b.start(cx); });
  }
  void pause() {
    with([](BlinkCursor& b, BlinkCursor::Context& cx) { b.pause(cx); });
  }
  void stop() {
    with([](BlinkCursor& b, BlinkCursor::Context& cx) { b.stop(cx); });
  }
  void activation(bool active, bool focused) {
    with([&](BlinkCursor& b, BlinkCursor::Context& cx) { b.window_activation_changed(active, focused, cx); });
  }
  Observed state() {
    return t.read([&](const App& app) {
      const BlinkCursor& b = blink.read(app);
      return Observed{b.visible, b.paused, b.epoch, b.task.has_value()};
    });
  }
  bool shown() { return state().visible; }
  void after(int64_t millis) {
    // Time moves only through this call, so delays add up exactly: after(499) followed by after(1)
    // stands at 500 ms.
    t.advance_clock(ms(millis));
    t.run_until_parked();
  }
};

TEST(BlinkCursorTest, ANewBlinkIsStoppedAndIgnoresPauses) {
  BlinkFixture f;
  Observed s = f.state();
  EXPECT_FALSE(s.visible);
  EXPECT_EQ(s.epoch, 0u);
  // A pause before any start must not arm the resume timer. Otherwise the caret would begin to
  // blink in a field that never started it, which the 2000 ms wait below would reveal.
  f.pause();
  s = f.state();
  EXPECT_FALSE(s.visible);
  EXPECT_FALSE(s.paused);
  EXPECT_FALSE(s.has_task);
  f.after(2000);
  EXPECT_FALSE(f.shown());
}

TEST(BlinkCursorTest, StartShowsAtOnceAndBlinksEvery500ms) {
  BlinkFixture f;
  f.start();
  EXPECT_TRUE(f.shown());
  EXPECT_EQ(f.state().epoch, 1u);
  // Checking at 499 ms and again at 500 ms pins the toggle to the exact millisecond, not merely to
  // some time within the period.
  f.after(499);
  EXPECT_TRUE(f.shown());
  f.after(1);
  EXPECT_FALSE(f.shown());
  f.after(500);
  EXPECT_TRUE(f.shown());

  // Starting a running cycle toggles at once and restarts the period.
  f.after(200);
  // The toggles at 500 and 1000 ms left the caret shown, so this start at 1200 ms hides it. The
  // old timer would have fired at 1500 ms, inside the 499 ms wait below, so that check also proves
  // the old timer is dead.
  f.start();
  EXPECT_FALSE(f.shown());
  f.after(499);
  EXPECT_FALSE(f.shown());
  f.after(1);
  EXPECT_TRUE(f.shown());
}

TEST(BlinkCursorTest, TheLastPauseResumesBlinking300msLater) {
  BlinkFixture f;
  f.start();
  f.after(500);  // hidden
  // Typing with gaps under 300 ms keeps the caret shown.
  for (int i = 0; i < 10; ++i) {
    // Each pause has to cancel the resume of the one before. The first resume is due at 300 ms,
    // which is 50 ms into the second wait, and would hide the caret there.
    f.pause();
    EXPECT_TRUE(f.shown());
    f.after(250);
    EXPECT_TRUE(f.shown());
  }
  // The last keystroke at t: shown, hidden at t+300, shown at t+800, hidden at t+1300.
  f.pause();
  // The resume itself is the first toggle: the caret hides 300 ms after the last pause, without a
  // further 500 ms of being shown.
  f.after(299);
  EXPECT_TRUE(f.shown());
  EXPECT_TRUE(f.state().paused);
  f.after(1);
  EXPECT_FALSE(f.shown());
  EXPECT_FALSE(f.state().paused);
  f.after(500);
  EXPECT_TRUE(f.shown());
  f.after(500);
  EXPECT_FALSE(f.shown());
}

TEST(BlinkCursorTest, StartWhilePausedOnlyKeepsTheCaretShown) {
  BlinkFixture f;
  f.start();
  f.pause();
  f.after(100);
  // This start comes 100 ms into the pause. It neither toggles the caret nor moves the resume,
  // which still falls due at 100 + 200 = 300 ms.
  f.start();
  Observed s = f.state();
  EXPECT_TRUE(s.visible);
  EXPECT_TRUE(s.paused);
  f.after(200);  // the resume that was pending still runs
  EXPECT_FALSE(f.shown());
  f.after(500);
  EXPECT_TRUE(f.shown());
}

TEST(BlinkCursorTest, StoppingHidesAtOnceAndDisarmsEveryTimer) {
  // Two different timers can be pending when stop arrives, the blink step or the resume after a
  // pause, so both states are tried.
  for (bool paused_first : {false, true}) {
    SCOPED_TRACE(paused_first);
    BlinkFixture f;
    f.start();
    if (paused_first) f.pause();
    f.stop();
    Observed s = f.state();
    EXPECT_FALSE(s.visible);
    EXPECT_FALSE(s.paused);
    // Start had raised the epoch, and stopping puts it back to 0, the value of a blink that was
    // never started.
    EXPECT_EQ(s.epoch, 0u);
    EXPECT_FALSE(s.has_task);
    f.after(3000);
    s = f.state();
    EXPECT_FALSE(s.visible);
    EXPECT_EQ(s.epoch, 0u);
  }
}

// In an inactive window the caret is not drawn: the cycle stops there instead of toggling (and
// repainting) forever, and activation on a focused field starts it again.
TEST(BlinkCursorTest, DeactivationStopsTheCycleAndActivationRestartsIt) {
  for (bool paused_first : {false, true}) {
    SCOPED_TRACE(paused_first);
    BlinkFixture f;
    f.start();
    // At 700 ms the caret is in its hidden phase, so the restart further down has to show it
    // instead of carrying on from the old phase.
    f.after(700);
    if (paused_first) f.pause();
    f.activation(false, true);
    Observed s = f.state();
    EXPECT_FALSE(s.has_task);
    EXPECT_EQ(s.epoch, 0u);
    f.after(5000);
    EXPECT_EQ(f.state().epoch, 0u) << "no blink step ran while the window was inactive";
    // Unchanged fields alone would not show that the timer is gone; the dispatcher must hold none,
    // so an inactive window causes no wakeups.
    EXPECT_EQ(f.t.dispatcher().pending_timers(), 0u);

    // Activation with focus acts like a fresh start: shown at once, with a full 500 ms before the
    // first toggle, and a pause from before the deactivation is forgotten.
    f.activation(true, true);
    s = f.state();
    EXPECT_TRUE(s.visible);
    EXPECT_FALSE(s.paused);
    f.after(500);
    EXPECT_FALSE(f.shown());
    f.after(500);
    EXPECT_TRUE(f.shown());
  }
}

TEST(BlinkCursorTest, ActivationOfAnUnfocusedFieldDoesNothing) {
  BlinkFixture f;
  // The window is active but the field has no focus, so the blink must stay exactly as a new one
  // is.
  f.activation(true, false);
  Observed s = f.state();
  EXPECT_FALSE(s.visible);
  EXPECT_EQ(s.epoch, 0u);
  EXPECT_FALSE(s.has_task);
}

TEST(BlinkCursorTest, AReleasedBlinkEndsItsTimerQuietly) {
  BlinkFixture f;
  f.start();
  f.pause();
  // Assigning a new entity gives up the fixture's handle to the old blink while its resume timer
  // is still pending. That timer's due time passes in the wait below, and it must not reach the
  // replacement, which was never started and so stays hidden.
  f.blink = f.t.update([](App& app) {
    return app.new_entity<BlinkCursor>([](BlinkCursor::Context&) { return BlinkCursor{}; });
  });
  f.t.run_until_parked();
  f.after(2000);
  EXPECT_FALSE(f.shown());
}

}  // namespace
