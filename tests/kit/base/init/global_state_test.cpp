// GlobalState: the touch instant and its one-second window (on the virtual clock, and as the
// text elements' window listener notes it), the deferred popovers' tokens, and the text-view
// stack's borrow cell.
#include "kit/base/global_state.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kit_window.h"
#include "zoda/elements/canvas.h"
#include "zoda/elements/div_element.h"

namespace kit_init_test {
namespace {

using dedo_rive::GlobalState;
using zoda::Duration;

// Checks the GlobalState global: a touch instant that runs out, a list of weak popover tokens, and
// a stack of text views that guards its own borrowing. The first tests call its functions directly
// on a TestApp and move the virtual clock by hand, so nothing waits for real time. KitTouch
// instead sends touch events through a window, to check that the listener installed by
// note_touches records them. Results are read back through is_touch_press or from the fields of
// the global.
TEST(KitGlobalState, ATouchPressLastsWhileTheWholeSecondsElapsedAreZero) {
  zoda_test::TestApp t;
  auto is_touch_press = [&] { return t.read([](const App& app) { return GlobalState::is_touch_press(app); }); };
  EXPECT_FALSE(is_touch_press()) << "no global";
  t.update([](App& app) { GlobalState::init(app); });
  EXPECT_FALSE(is_touch_press()) << "no touch yet";

  t.update([](App& app) { GlobalState::note_touch(app); });
  struct Step {
    int64_t advance_ms;
    bool touch_press;
  };
  // The steps add up: 0, 900 and 999 ms are still zero whole seconds, 1000 ms is one and ends the
  // press, and 6000 ms stays ended.
  for (Step step : {Step{0, true}, Step{900, true}, Step{99, true}, Step{1, false}, Step{5000, false}}) {
    t.advance_clock(Duration::milliseconds(step.advance_ms));
    EXPECT_EQ(is_touch_press(), step.touch_press) << "after another " << step.advance_ms << " ms";
  }
  t.update([](App& app) { GlobalState::note_touch(app); });
  EXPECT_TRUE(is_touch_press()) << "a new touch starts a new second";
}

TEST(KitGlobalState, NotingATouchInstallsTheGlobalAndInitKeepsIt) {
  zoda_test::TestApp t;
  // Moves the clock off its starting value, so the noted instant cannot match merely by being the
  // first one.
  t.advance_clock(Duration::milliseconds(250));
  // The virtual clock does not move within the update, so the instant read here equals the one
  // just noted.
  zoda::Instant noted = t.update([](App& app) {
    GlobalState::note_touch(app);
    return app.background_executor().now();
  });
  // The global already exists at this point. Replacing it would lose the noted instant, which is
  // compared below.
  t.update([](App& app) { GlobalState::init(app); });
  t.read([&](const App& app) {
    ASSERT_TRUE(app.has_global<GlobalState>());
    EXPECT_EQ(app.global<GlobalState>().touch_press, noted);
    // These are the values of a fresh state, so noting a touch installs a complete global and not
    // only the instant.
    EXPECT_EQ(app.global<GlobalState>().paint_order, 1u);
    EXPECT_FALSE(app.global<GlobalState>().press_claimed);
  });
}

// The global holds weak references and the caller holds the token itself, so a popover counts as
// closed once its token is destroyed. The `open` list plays the part of the popovers on screen.
TEST(KitGlobalState, TokensOfClosedPopoversArePrunedWhenTheNextRegisters) {
  zoda_test::TestApp t;
  auto stored = [&] { return t.read([](const App& app) { return app.global<GlobalState>().deferred_popovers.size(); }); };
  auto register_token = [&] { return t.update([](App& app) { return GlobalState::register_deferred_popover(app); }); };
  std::vector<dedo_rive::global_state::DeferredPopoverToken> open;
  for (int i = 0; i < 3; ++i) open.push_back(register_token());
  EXPECT_EQ(stored(), 3u);
  EXPECT_FALSE(ptr_eq(open[0], open[1])) << "every popover has a token of its own";
  open.erase(open.begin());  // the first and last popovers close
  open.pop_back();
  EXPECT_EQ(stored(), 3u) << "pruned only when the next registers";
  open.push_back(register_token());
  // Of the three entries two had expired. The registration removed those and added its own: 3 - 2
  // + 1 = 2.
  EXPECT_EQ(stored(), 2u);
  t.read([&](const App& app) {
    for (const auto& weak : app.global<GlobalState>().deferred_popovers) EXPECT_FALSE(weak.expired());
  });
  open.clear();
  (void)register_token();
  // The token returned above was discarded at once, but its entry was stored and stays until
  // another registration. The two from before are gone, which leaves one.
  EXPECT_EQ(stored(), 1u);
}

// An empty type is enough, since the stack stores type-erased entities and the test compares only
// their ids.
struct TextView {};

TEST(KitGlobalState, TheTextViewStackIsABorrowCell) {
  zoda_test::TestApp t;
  t.update([](App& app) {
    GlobalState::init(app);
    // A const reference: pushing and popping change the stack through its borrow cell, without
    // mutable access to the global.
    const GlobalState& state = app.global<GlobalState>();
    zoda::AnyEntity outer = app.new_entity<TextView>([](Context<TextView>&) { return TextView{}; }).into_any();
    zoda::AnyEntity inner = app.new_entity<TextView>([](Context<TextView>&) { return TextView{}; }).into_any();
    state.push_text_view_state(outer);
    state.push_text_view_state(inner);
    EXPECT_EQ(state.text_view_states.borrow()->back().entity_id(), inner.entity_id()) << "the innermost on top";
    {
      // Holds a shared borrow until the end of this block, so a push or pop, which must change the
      // vector, is refused. The block has to close before the next pop can succeed.
      zoda::Ref<std::vector<zoda::AnyEntity>> reading = state.text_view_states.borrow();
      EXPECT_FATAL(state.push_text_view_state(outer), "already borrowed");
      EXPECT_FATAL(state.pop_text_view_state(), "already borrowed");
      EXPECT_EQ(reading->size(), 2u) << "a refused change changes nothing";
    }
    state.pop_text_view_state();
    EXPECT_EQ(state.text_view_states.borrow()->back().entity_id(), outer.entity_id());
    state.pop_text_view_state();
    state.pop_text_view_state();  // empty: nothing
    EXPECT_TRUE(state.text_view_states.borrow()->empty());
  });
}

// A page whose first layer installs the kit's touch noting and whose second, painted after it,
// stops every touch drag in the bubble phase: only a capture-phase listener still hears it.
struct KitTouch : KitWindow {
  // The kit's start-up is not run here, so there is no touch state until the listener notes one.
  void SetUp() override {
    open([](Window&, App&) {
      auto layer = [](auto paint) {
        // Each layer covers the whole page, so both lie under the touch point, and each adds its
        // listener while it is painted.
        return zoda::canvas([](zoda::Bounds<zoda::Pixels>, Window&, App&) {}, std::move(paint)).absolute().size_full();
      };
      return zoda::element::into_any(
          zoda::div()
              .size_full()
              .child(layer([](zoda::Bounds<zoda::Pixels>, Window& window, App&) {
                dedo_rive::global_state::note_touches(window);
              }))
              .child(layer([](zoda::Bounds<zoda::Pixels>, Window& window, App&) {
                window.on_mouse_event<zoda::TouchDragEvent>(
                    [](const zoda::TouchDragEvent&, zoda::DispatchPhase phase, Window&, App& app) {
                      // Stops only in the bubble phase, so capture listeners still get the event.
                      if (phase == zoda::DispatchPhase::Bubble) app.stop_propagation();
                    });
              })));
    });
  }
  // The touch id is the same in each call, so started, moved and ended events belong to one touch.
  void touch(zoda::TouchPhase phase, float y) {
    in_update([&](Window& window, App& app) {
      (void)window.dispatch_event(zoda::TouchEvent{1, {zoda::px(100), zoda::px(y)}, std::nullopt, phase}, app);
    });
    t.run_until_parked();
  }
  // Work that falls due with the new time runs before the test goes on.
  void wait(int64_t milliseconds) {
    t.advance_clock(Duration::milliseconds(milliseconds));
    t.run_until_parked();
  }
  bool is_touch_press() {
    return t.read([](const App& app) { return GlobalState::is_touch_press(app); });
  }
};

TEST_F(KitTouch, ATouchThatBeginsIsNotedInTheCapturePhaseAndMovesDoNotRenewIt) {
  EXPECT_FALSE(is_touch_press());
  touch(zoda::TouchPhase::Started, 100);
  EXPECT_TRUE(is_touch_press()) << "noted although the drag was stopped in the bubble phase";
  wait(900);
  touch(zoda::TouchPhase::Moved, 160);
  touch(zoda::TouchPhase::Ended, 160);
  EXPECT_TRUE(is_touch_press());
  // This makes 900 + 100 = 1000 ms since the start. Had the move or the end renewed the instant,
  // only 100 ms would have passed and the press would still last.
  wait(100);
  EXPECT_FALSE(is_touch_press()) << "a second after the touch began, whatever it did since";
}

}  // namespace
}  // namespace kit_init_test
