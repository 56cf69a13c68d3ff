// Sliders in a headless window: a press on the track jumps the nearer thumb, one value is dragged
// from the track and every thumb from itself, the release comes once after a move wherever the
// button goes up, a press on a thumb moves nothing until the pointer does, touch drags on the
// track (the default-prevented check, the start point, a second touch finishing the first),
// disabled sliders, the indicator's measurement and what assistive technology reads and asks.
#include "kit/base/slider/slider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "../overlay/overlay_window.h"
#include "zoda/accessibility/tree.h"
#include "zoda/elements/canvas.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/a11y.h"

namespace kit_slider_test {
namespace {

using dedo_rive::Slider;
using dedo_rive::SliderEvent;
using dedo_rive::SliderIndicator;
using dedo_rive::SliderState;
using dedo_rive::SliderThumb;
using dedo_rive::SliderTrack;
using dedo_rive::SliderValue;
using dedo_rive::slider::Axis;
using kit_overlay_test::at;
using kit_overlay_test::box;
using kit_overlay_test::rect;
using zoda::App;
using zoda::Context;
using zoda::MouseButton;
using zoda::TouchDragEvent;
using zoda::TouchPhase;
using zoda::Window;
using zoda::accessibility::A11yAction;
using zoda::accessibility::Node;
using zoda::accessibility::Role;
using Events = std::vector<SliderEvent>;

SliderEvent change(float v) { return SliderEvent::change(SliderValue::single(v)); }
SliderEvent release(float v) { return SliderEvent::release(SliderValue::single(v)); }

// The track lies at (72, 100), 256 x 20 (20 x 256 at (100, 22) when vertical): fractions of 256
// are exact. Each thumb is a 10 px square-ish knob centred on its percentage.
constexpr float kX = 72, kY = 100, kLength = 256, kThickness = 20;

// Each test sets the plain fields first and then calls show(), which creates the state and opens
// the window. From then on send(), touch(), activate() and request() let pending work finish and
// draw a frame, so the next step meets the slider as it now stands.
struct SliderPage : kit_overlay_test::OverlayWindow {
  // build() reads axis and disabled anew whenever the view is built, so a test sets them before
  // show().
  Axis axis = Axis::Horizontal;
  bool disabled = false;
  // A later layer takes every touch drag first (bubble phase) and prevents its default.
  bool claim_touches = false;
  // Empty until show(), because creating the entity needs an App. The subscription and the
  // observation are declared later and are therefore destroyed before it.
  std::optional<zoda::Entity<SliderState>> state;
  Events events;
  std::optional<zoda::Subscription> subscription;
  int notified = 0;
  std::optional<zoda::Subscription> observation;

  // May be called again in one test: the new state and subscriptions then replace the old ones,
  // while events already collected stay until take().
  void show(SliderValue value = SliderValue::single(0)) {
    t.update([&](App& app) {
      state = app.new_entity<SliderState>([&](Context<SliderState>&) {
        SliderState s;
        (void)s.value(value);
        return s;
      });
      // Subscribed before the window opens, so an event sent while the first frame is built or
      // drawn would be recorded too.
      subscription = app.subscribe<SliderEvent>(
          *state, [this](zoda::Entity<SliderState>, const SliderEvent& e, App&) { events.push_back(e); });
      observation = app.observe(*state, [this](zoda::Entity<SliderState>, App&) { ++notified; });
    });
    open_sized([this](Window&, App& app) { return build(app); });
  }

  // Thumbs are placed from the percentages in the state, so a changed value shows in their
  // position once the view is built and drawn again.
  zoda::AnyElement build(App& app) {
    const SliderState& s = state->read(app);
    const bool vertical = axis == Axis::Vertical;
    auto thumb = [&](bool start) {
      float fraction = start ? s.percentage().start : s.percentage().end;
      // The near edge of a 10 px knob centred on its fraction: 0.5 gives 128 - 5 = 123, so the
      // knob covers 123 to 133 of the track.
      float along = fraction * kLength - 5;
      // Vertical fractions count from the bottom while boxes are placed from the top. For 0.25,
      // along is 59 and the top is 256 - 59 - 10 = 187, which puts the centre at 192, or 64 above
      // the bottom.
      zoda::Div knob = vertical ? box(kThickness, 10, 0, kLength - along - 10) : box(10, kThickness, along, 0);
      SliderThumb part = SliderThumb(*state).axis(axis).start(start).disabled(disabled);
      // The knob is never shown itself; its size and position are merged into the thumb's own
      // style.
      part.style().refine(knob.style());
      return part;
    };
    SliderIndicator indicator(*state);
    // The indicator fills the track and the track fills the root, so the box against which
    // positions are measured is exactly the frame given below.
    indicator.style().size.width = zoda::Length(zoda::relative(1.0f));
    indicator.style().size.height = zoda::Length(zoda::relative(1.0f));
    SliderTrack track = SliderTrack(*state).axis(axis).disabled(disabled).child(std::move(indicator));
    track.style().size.width = zoda::Length(zoda::relative(1.0f));
    track.style().size.height = zoda::Length(zoda::relative(1.0f));
    // The start thumb is added first, which leaves the end thumb on top where the two overlap. A
    // press on two thumbs at the same value relies on this order.
    if (s.value().is_range()) (void)std::move(track).child(thumb(true));
    (void)std::move(track).child(thumb(false));
    zoda::Div frame = vertical ? box(kThickness, kLength, 100, 22) : box(kLength, kThickness, kX, kY);
    Slider root = Slider(*state).axis(axis).disabled(disabled).child(std::move(track));
    root.style().refine(frame.style());

    zoda::Div page = zoda::div().size_full().child(std::move(root));
    if (claim_touches) {
      (void)std::move(page).child(
          zoda::canvas([](zoda::Bounds<zoda::Pixels>, Window&, App&) {},
                       [](zoda::Bounds<zoda::Pixels>, Window& window, App&) {
                         // Added as the page's last child, after the slider. The phase check lets
                         // the event pass untouched until it bubbles, and the listener moves no
                         // value itself.
                         window.on_mouse_event<TouchDragEvent>(
                             [](const TouchDragEvent&, zoda::DispatchPhase phase, Window& w, App&) {
                               if (phase == zoda::DispatchPhase::Bubble) w.prevent_default();
                             });
                       })
              .absolute()
              .size_full());
    }
    return zoda::element::into_any_element(std::move(page));
  }

  // The point at `fraction` along the track, across its middle.
  zoda::Point<zoda::Pixels> along(float fraction) {
    // For 0.25 a horizontal slider gives (136, 110). A vertical one gives (110, 214), since 22 +
    // 256 - 64 counts up from the bottom edge.
    return axis == Axis::Vertical ? at(110, 22 + kLength - fraction * kLength) : at(kX + fraction * kLength, kY + 10);
  }
  // The draw matters between two inputs: thumbs move with the value, and the next press has to
  // meet them at their new place.
  void send(zoda::PlatformInput input) {
    (void)t.platform_window(*handle).simulate_input(std::move(input));
    t.run_until_parked();
    draw();
  }
  // The pointer first arrives with no button held, so the press comes as a separate event at a
  // place it has already reached.
  void down(zoda::Point<zoda::Pixels> p) {
    send(zoda::MouseMoveEvent{p, std::nullopt, {}});
    send(zoda::MouseDownEvent{MouseButton::Left, p, {}, 1, false});
  }
  // The first such move after a press begins the drag, so tests that check a dragged value send
  // one move to start it and another to set it.
  void drag(zoda::Point<zoda::Pixels> p) { send(zoda::MouseMoveEvent{p, MouseButton::Left, {}}); }
  void up(zoda::Point<zoda::Pixels> p) { send(zoda::MouseUpEvent{MouseButton::Left, p, {}, 1}); }
  // Goes to the window as a finished gesture instead of through platform input. `start` is where
  // the touch began and stays the same for the whole touch; the track tells its own touch from
  // others by it.
  void touch(TouchPhase phase, zoda::Point<zoda::Pixels> start, zoda::Point<zoda::Pixels> position) {
    in_window([&](Window& window, App& app) {
      window.dispatch_recognized_touch_gesture(TouchDragEvent{start, position, phase}, app);
    });
    t.run_until_parked();
    draw();
  }
  SliderValue value() {
    return t.read([&](const App& app) { return state->read(app).value(); });
  }
  // Leaves the list empty, so each check sees just the events since the one before.
  Events take() { return std::exchange(events, {}); }

  // ---- accessibility
  void activate() {
    (void)t.platform_window(*handle).simulate_a11y_activation();
    t.run_until_parked();
    draw();
  }
  // The slider's node in the last tree sent.
  std::optional<std::pair<zoda::accessibility::NodeId, Node>> slider_node() {
    // Looks at the latest update alone and returns a copy of the node, so a result kept across a
    // later request still shows the old numbers.
    auto& updates = t.platform_window(*handle).a11y_updates();
    if (updates.empty()) return std::nullopt;
    for (const auto& [id, node] : updates.back().downcast<zoda::accessibility::TreeUpdate>().nodes)
      if (node.role == Role::Slider) return std::pair(id, node);
    return std::nullopt;
  }
  void request(A11yAction action) {
    std::optional<std::pair<zoda::accessibility::NodeId, Node>> node = slider_node();
    // A failed assertion leaves this helper but not the calling test, which goes on to its own
    // checks.
    ASSERT_TRUE(node);
    t.platform_window(*handle).simulate_a11y_action(
        zoda::Box::make<zoda::accessibility::ActionRequest>(zoda::accessibility::ActionRequest{action, node->first, {}}));
    t.run_until_parked();
    draw();
  }
};

TEST_F(SliderPage, APressOnTheTrackJumpsTheValueAndTheReleaseComesOnceWhereverTheButtonGoesUp) {
  struct Case {
    const char* name;
    float pressed_at;
    zoda::Point<zoda::Pixels> released_at;
  };
  show();
  // The cases share one slider: the second press starts from the 25 left by the first. Its thumb
  // is then far from 0.75, so the press again lands on bare track.
  for (const Case& c : {Case{"inside", 0.25f, along(0.5f)}, Case{"outside", 0.75f, at(390, 290)}}) {
    SCOPED_TRACE(c.name);
    const float v = c.pressed_at * 100;
    down(along(c.pressed_at));
    EXPECT_EQ(take(), Events{change(v)});
    // This single move merely starts the drag. It adds no change, so the release still carries the
    // 75 of the press.
    if (std::string_view(c.name) == "outside") drag(c.released_at);
    up(c.released_at);
    // In the first case the button goes up at 0.5 but the release says 25: going up does not move
    // the value.
    EXPECT_EQ(take(), Events{release(v)});
    up(c.released_at);
    EXPECT_EQ(take(), Events{}) << "a second release after no move";
  }
}

TEST_F(SliderPage, OneValueIsDraggedFromTheTrackAndStaysWithinTheBoundsFarOutside) {
  show();
  down(along(0.25f));
  drag(along(0.5f));  // starts the drag
  drag(along(0.75f));
  drag(at(-3000, 900));
  EXPECT_EQ(value(), SliderValue::single(0));
  drag(at(3000, -900));
  EXPECT_EQ(value(), SliderValue::single(100));
  up(at(3000, -900));
  Events seen = take();
  // The exact number of changes is left open, because the move that starts the drag may or may not
  // report one. What is fixed is the first event, the last one, and that all between are changes.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.front(), change(25));
  EXPECT_EQ(seen.back(), release(100));
  for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_EQ(seen[i].kind, SliderEvent::Kind::Change);
}

TEST_F(SliderPage, APressOnAThumbMovesNothingUntilThePointerMoves) {
  show(SliderValue::single(50));
  // The thumb for 50 covers x 195 to 205 and the press is at 200, so it hits the thumb and not the
  // track, which would have reported a change.
  down(along(0.5f));
  up(along(0.5f));
  EXPECT_EQ(take(), Events{}) << "no change and no release without a move";

  down(along(0.5f));
  EXPECT_EQ(take(), Events{});
  drag(along(0.6f));  // starts the drag
  drag(along(0.75f));
  EXPECT_EQ(value(), SliderValue::single(75));
  up(along(0.75f));
  Events seen = take();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), release(75));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), release(75)), 1);
}

TEST_F(SliderPage, AVerticalSliderTakesPressesFromTheBottom) {
  axis = Axis::Vertical;
  show();
  down(along(0.25f));
  up(along(0.25f));
  EXPECT_EQ(value(), SliderValue::single(25));
  down(along(1));
  EXPECT_EQ(value(), SliderValue::single(100));
  up(along(1));
}

TEST_F(SliderPage, APressOnARangeTakesTheThumbBeforeOrAfterTheMiddleBetweenThem) {
  struct Case {
    // Presses at 37.5 and 43.75 lie on either side of the middle, so the first moves the start and
    // the second the end, though both are nearer to 40 than to a thumb.
    float fraction;
    SliderValue value;
  };
  // Thumbs at 20 and 60: the middle is 40.
  const Case cases[] = {
      {0.0f, SliderValue::range(0, 60)},
      {0.375f, SliderValue::range(37.5f, 60)},
      {0.4375f, SliderValue::range(20, 43.75f)},
      {0.875f, SliderValue::range(20, 87.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    // The first case opens the window; later ones reuse it and put the range back to 20 and 60.
    // The draw then returns the thumbs to those places before the next press.
    if (handle) {
      t.update([&](App& app) {
        state->update(app, [](SliderState& s, Context<SliderState>& cx) {
          (void)s.step(0.125f);
          s.set_value(SliderValue::range(20, 60), cx);
        });
      });
      draw();
    } else {
      show(SliderValue::range(20, 60));
      t.update([&](App& app) { state->update(app, [](SliderState& s, Context<SliderState>&) { (void)s.step(0.125f); }); });
    }
    down(along(c.fraction));
    up(along(c.fraction));
    EXPECT_EQ(value(), c.value);
  }
}

TEST_F(SliderPage, TheThumbsOfARangeDragButNeverPassEachOther) {
  show(SliderValue::range(20, 60));
  // The start thumb, dragged past the end, stops at it.
  down(along(0.2f));
  drag(along(0.3f));
  drag(along(0.9f));
  EXPECT_EQ(value(), SliderValue::range(60, 60));
  up(along(0.9f));
  EXPECT_EQ(take().back(), SliderEvent::release(SliderValue::range(60, 60)));

  // Both thumbs sit at 60 now; the end one is on top and drags.
  down(along(0.6f));
  drag(along(0.7f));
  // 0.8125 stands for 81.25, which the default step of 1 snaps to 81.
  drag(along(0.8125f));
  up(along(0.8125f));
  EXPECT_EQ(value(), SliderValue::range(60, 81));
}

TEST_F(SliderPage, ATouchDragOnTheTrackMovesTheValueAndItsEndReleases) {
  show();
  touch(TouchPhase::Started, along(0.25f), along(0.25f));
  EXPECT_EQ(take(), Events{change(25)});
  touch(TouchPhase::Moved, along(0.25f), along(0.5f));
  EXPECT_EQ(take(), Events{change(50)});
  touch(TouchPhase::Moved, at(1, 1), along(0.75f));
  EXPECT_EQ(take(), Events{}) << "a touch that started elsewhere";
  touch(TouchPhase::Ended, along(0.25f), along(0.5f));
  EXPECT_EQ(take(), Events{release(50)});
  touch(TouchPhase::Moved, along(0.25f), along(0.75f));
  EXPECT_EQ(take(), Events{}) << "the touch is over";

  // A cancelled touch releases too.
  touch(TouchPhase::Started, along(0.5f), along(0.5f));
  touch(TouchPhase::Cancelled, along(0.5f), along(0.5f));
  // The value was 50 already, yet the touch still reports a change: a change event means the
  // pointer set the value, not that the value differs.
  EXPECT_EQ(take(), (Events{change(50), release(50)}));
}

TEST_F(SliderPage, ASecondTouchFinishesTheFirstEvenWhereItIsNotTaken) {
  show();
  touch(TouchPhase::Started, along(0.25f), along(0.25f));
  touch(TouchPhase::Moved, along(0.25f), along(0.5f));
  EXPECT_EQ(take(), (Events{change(25), change(50)}));
  touch(TouchPhase::Started, at(390, 290), at(390, 290));
  EXPECT_EQ(take(), Events{release(50)}) << "the second touch is off the track";
  // It carries the first touch's start point, which no longer counts once that touch has been
  // finished.
  touch(TouchPhase::Moved, along(0.25f), along(0.75f));
  EXPECT_EQ(take(), Events{}) << "the first touch moves nothing any more";

  touch(TouchPhase::Started, along(0.25f), along(0.25f));
  touch(TouchPhase::Started, along(0.75f), along(0.75f));
  // The order is part of the check: the first touch is released with its own value, 25, before the
  // second one sets 75.
  EXPECT_EQ(take(), (Events{change(25), release(25), change(75)}));
}

TEST_F(SliderPage, ATouchWhoseDefaultIsAlreadyPreventedIsLeftAlone) {
  claim_touches = true;
  show();
  touch(TouchPhase::Started, along(0.25f), along(0.25f));
  // The start was refused, so this move belongs to no running drag and is ignored as well.
  touch(TouchPhase::Moved, along(0.25f), along(0.5f));
  EXPECT_EQ(take(), Events{});
  EXPECT_EQ(value(), SliderValue::single(0));
}

TEST_F(SliderPage, ADisabledSliderIgnoresPointersAndTouches) {
  disabled = true;
  show(SliderValue::single(50));
  down(along(0.25f));
  drag(along(0.5f));
  drag(along(0.75f));
  up(along(0.75f));
  touch(TouchPhase::Started, along(0.25f), along(0.25f));
  touch(TouchPhase::Ended, along(0.25f), along(0.25f));
  EXPECT_EQ(take(), Events{});
  EXPECT_EQ(value(), SliderValue::single(50));
}

TEST_F(SliderPage, TheIndicatorRecordsItsBoxAtPrepaintWithoutNotifying) {
  show();
  EXPECT_EQ(t.read([&](const App& app) { return state->read(app).indicator_box(); }), rect(kX, kY, kLength, kThickness));
  // Notifications up to the first frame do not count; from here nothing but redrawing happens.
  notified = 0;
  (void)redraw();
  (void)redraw();
  EXPECT_EQ(notified, 0);
}

TEST_F(SliderPage, AssistiveTechnologyReadsTheValueAndStepsItEvenWhenDisabled) {
  struct Case {
    Axis axis;
    bool disabled;
    SliderValue value;
    SliderValue after_increment;
    SliderValue after_decrement;
  };
  // The decrement follows the increment on the same slider, so it starts from the increment's
  // result: 40 goes to 41 and back to 40, while 100 stays at 100 and then drops to 99.
  const Case cases[] = {
      {Axis::Horizontal, false, SliderValue::single(40), SliderValue::single(41), SliderValue::single(40)},
      {Axis::Vertical, true, SliderValue::single(100), SliderValue::single(100), SliderValue::single(99)},
      // A range announces its end and keeps its start.
      {Axis::Horizontal, false, SliderValue::range(20, 60), SliderValue::range(20, 61), SliderValue::range(20, 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value.end() << (c.disabled ? " disabled" : ""));
    axis = c.axis;
    disabled = c.disabled;
    show(c.value);
    // Has to come before the node is looked up, since slider_node() finds nothing until a tree has
    // been sent.
    activate();
    std::optional<std::pair<zoda::accessibility::NodeId, Node>> node = slider_node();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->second.numeric_value, c.value.end());
    EXPECT_EQ(node->second.min_numeric_value, 0.0);
    EXPECT_EQ(node->second.max_numeric_value, 100.0);
    EXPECT_EQ(node->second.numeric_value_step, 1.0);
    EXPECT_EQ(node->second.orientation, c.axis);
    EXPECT_TRUE(node->second.supports_action(A11yAction::Increment));
    EXPECT_TRUE(node->second.supports_action(A11yAction::Decrement));

    request(A11yAction::Increment);
    EXPECT_EQ(value(), c.after_increment);
    // Looked up again because `node` is a copy from before the request and still holds the old
    // value.
    ASSERT_TRUE(slider_node());
    EXPECT_EQ(slider_node()->second.numeric_value, c.after_increment.end()) << "announced in the next frame";
    request(A11yAction::Decrement);
    EXPECT_EQ(value(), c.after_decrement);
    EXPECT_EQ(take(), Events{}) << "steps emit nothing";
    // Gives up this window so that the next case reads the tree of its own one, built with its own
    // axis and disabled flag.
    handle.reset();
  }
}

}  // namespace
}  // namespace kit_slider_test
