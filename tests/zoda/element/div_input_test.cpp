// The div element's input beyond the pointer basics: focus on press and the focus styles, the
// keyboard click, key listeners and the key context, drag and drop with its styles and cursor,
// group hover, the hover listener and tooltips on the virtual clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "div_fixture.h"
#include "zoda/keymap/action.h"

namespace zoda_div_test {
namespace {

using zoda::FocusHandle;
using zoda::KeyDownEvent;
using zoda::KeyUpEvent;
using zoda::platform::keystroke::Keystroke;

// The parse result is dereferenced unchecked, so the text must be a valid keystroke such as
// "space" or "shift-enter".
KeyDownEvent key_down(const char* text) { return KeyDownEvent{*Keystroke::parse(text), false, false}; }
KeyUpEvent key_up(const char* text) { return KeyUpEvent{*Keystroke::parse(text)}; }

// Six key releases are sent and two may click. Each of the other sequences breaks one condition
// between the key down that arms the click and the key up that fires it, and the single log
// comparison at the end covers them all.
TEST_F(DivFixture, KeyboardClickNeedsPlainEnterOrSpaceAndTheSameFocus) {
  std::vector<std::string> log;
  // The handles are made once, outside the builder, and captured by copy. Each render then tracks
  // the same focus identity, which would be lost if the builder made new ones.
  FocusHandle button = make_focus_handle(), other = make_focus_handle();
  open([&log, button, other](Window&, App&) {
    auto target = placed(div().id("button").track_focus(button), 20, 20, 100, 40)
                      .on_click([&log](const ClickEvent& click, Window&, App&) {
                        // Null for a click that came from the pointer, so a stray mouse click
                        // would show up in the log as "mouse" instead of passing for a key.
                        const zoda::element::KeyboardClick* key = click.keyboard();
                        log.push_back(key ? (key->key == zoda::element::ClickKey::Space ? "space" : "enter") : "mouse");
                      });
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300)
                                       .child(std::move(target))
                                       .child(placed(div().track_focus(other), 200, 20, 50, 50)));
  });
  focus(button);
  send(key_down("space"));
  send(key_up("space"));
  send(key_down("enter"));
  send(key_up("enter"));
  // Shift held at the release: no click, and the arm is gone.
  send(key_down("enter"));
  // The shifted release must not click, and the plain release after it proves the arm was dropped
  // rather than left waiting for a matching key up.
  send(key_up("shift-enter"));
  send(key_up("enter"));
  // Focus moved away and back between the down and the up: no click.
  send(key_down("space"));
  // The button has focus again by the time space is released, so comparing focus at the release
  // alone would wrongly click. Losing focus in between has to clear the arm.
  focus(other);
  focus(button);
  send(key_up("space"));
  // Another key between: disarmed.
  send(key_down("space"));
  send(key_down("a"));
  send(key_up("space"));
  EXPECT_EQ(log, (std::vector<std::string>{"space", "enter"}));
}

// The three focus styles all set the background, so the colour that shows tells which was applied
// last: white for in_focus, blue for focus, red for focus_visible.
TEST_F(DivFixture, APressFocusesTheInnermostFocusableAndFocusStylesFollowTheInputKind) {
  FocusHandle outer = make_focus_handle(), inner = make_focus_handle();
  open([outer, inner](Window&, App&) {
    auto style = [](Hsla color) { return [color](StyleRefinement s) { return with_bg(std::move(s), color); }; };
    auto child = placed(div().id("inner").track_focus(inner), 20, 20, 100, 40, kGray)
                     .in_focus(style(kWhite))
                     .focus(style(kBlue))
                     .focus_visible(style(kRed));
    return zoda::element::into_any(placed(div().id("outer").track_focus(outer), 0, 0, 400, 300)
                                       .active([](StyleRefinement s) { return with_bg(std::move(s), kGreen); })
                                       .child(std::move(child)));
  });
  // Brings the pointer over the inner element and draws, so the press that follows lands on an
  // element already hovered.
  move(30, 30);
  press(30, 30);
  EXPECT_EQ(focused(), inner.id()) << "the innermost focusable element takes focus";
  EXPECT_NE(color_at(box(0, 0, 400, 300)), kGreen) << "the parent skips the press: its default was prevented";
  release(30, 30);
  // Blue rather than white also shows that focus is applied over in_focus, since both hold for an
  // element that has focus itself.
  EXPECT_EQ(color_at(box(20, 20, 100, 40)), kBlue) << "focused by the mouse: focus, not focus-visible";
  // The key isn't meant to move focus. It changes the latest input from pointer to keyboard, which
  // is what turns focus-visible on.
  send(key_down("a"));
  EXPECT_EQ(color_at(box(20, 20, 100, 40)), kRed) << "after a key press: focus-visible last";
}

// The action carries no fields, so any two of them are equal.
struct Increment final : zoda::action::ActionBase<Increment> {
  static constexpr std::string_view action_name = "test::Increment";
  friend bool operator==(const Increment&, const Increment&) { return true; }
};

TEST_F(DivFixture, KeyListenersAndTheKeyContextSitOnTheElementsNode) {
  std::vector<std::string> log;
  FocusHandle field = make_focus_handle();
  bool hidden = false;
  open([&log, field, &hidden](Window&, App&) {
    // on_key_down is registered before capture_key_down, yet the log expects "capture" first. The
    // order comes from the dispatch phase, not from the order of these calls.
    auto target = placed(div().id("field").track_focus(field), 20, 20, 100, 40)
                      .key_context("Input mode=editor")
                      .on_key_down([&log](const KeyDownEvent& e, Window&, App&) { log.push_back("down " + e.keystroke.key); })
                      .capture_key_down([&log](const KeyDownEvent&, Window&, App&) { log.push_back("capture"); })
                      .on_key_up([&log](const KeyUpEvent& e, Window&, App&) { log.push_back("up " + e.keystroke.key); })
                      .on_action<Increment>([&log](const Increment&, Window&, App&) { log.push_back("action"); });
    // The element stays in the tree and keeps tracking the focus handle when hidden, so the last
    // check covers visibility and not a lost focus.
    if (hidden) target.style().visibility = zoda::style::Visibility::Hidden;
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300).child(std::move(target)));
  });
  focus(field);
  std::vector<zoda::KeyContext> contexts;
  in_update([&](Window& window, App&) { contexts = window.context_stack(); });
  // Stops the test before back() is called on an empty vector. The last entry is the innermost
  // context, here the one the focused field declares.
  ASSERT_FALSE(contexts.empty());
  EXPECT_EQ(contexts.back(), zoda::KeyContext::try_from("Input mode=editor"));
  send(key_down("b"));
  send(key_up("b"));
  // Dispatched directly, with no key binding involved, so it reaches the listener through the
  // focused node alone.
  in_update([](Window& window, App& app) { window.dispatch_action(std::make_unique<Increment>(), app); });
  t.run_until_parked();
  EXPECT_EQ(log, (std::vector<std::string>{"capture", "down b", "up b", "action"}));

  // A hidden element listens to nothing, even while focused.
  log.clear();
  hidden = true;
  // Setting the flag changes nothing until the builder runs again. Without this redraw the key
  // would go to the listeners of the frame in which the field was still visible.
  refresh();
  send(key_down("c"));
  EXPECT_TRUE(log.empty());
}

// The payload's C++ type selects the drop listener, and its value shows that the dragged object
// itself arrives: Token{5} is logged as "outer 5".
struct Token {
  int value = 0;
};

TEST_F(DivFixture, DropsTakeTheFirstMatchingTypeAndTheDragCursorShowsEverywhere) {
  std::vector<std::string> log;
  // Read when the predicate is called, not when the element is built, so the test can flip it
  // between two drags.
  bool refuse = false;
  open([&log, &refuse](Window&, App&) {
    auto source = placed(div().id("source"), 20, 20, 50, 50, kGray)
                      .on_drag(Token{5}, [](const Token&, Point<Pixels>, Window&, App& app) {
                        return app.new_entity<Preview>([](Context<Preview>&) { return Preview{}; });
                      });
    source.style().mouse_cursor = zoda::style::CursorStyle::Move;
    // The outer target takes tokens; the inner one only strings, so a token falls through to it.
    Div inner = placed(div(), 10, 10, 50, 50, kGray)
                    .on_drop<std::string>([&log](const std::string&, Window&, App&) { log.push_back("inner"); })
                    .drag_over<std::string>([](StyleRefinement s, const std::string&, Window&, App&) {
                      return with_bg(std::move(s), kRed);
                    });
    inner.style().mouse_cursor = zoda::style::CursorStyle::Pointer;
    Div outer = placed(div(), 200, 20, 100, 100, kGray)
                    .on_drop<Token>([&log](const Token& token, Window&, App&) {
                      log.push_back("outer " + std::to_string(token.value));
                    })
                    .drag_over<Token>([](StyleRefinement s, const Token&, Window&, App&) {
                      return with_bg(std::move(s), kBlue);
                    })
                    .can_drop([&refuse](const zoda::Box&, Window&, App&) { return !refuse; })
                    .child(std::move(inner));
    return zoda::element::into_any(
        placed(div(), 0, 0, 400, 300).child(std::move(source)).child(std::move(outer)));
  });
  // A complete drag up to the drop: press inside the source, pull 10 px with the button held, then
  // jump to the target. The caller releases, so it can check styles and cursor while the drag is
  // still on.
  auto drag_to = [&](float x, float y) {
    move(30, 30);
    press(30, 30);
    send(zoda::MouseMoveEvent{at(40, 30), MouseButton::Left, {}});
    send(zoda::MouseMoveEvent{at(x, y), MouseButton::Left, {}});
  };
  // This point is over both targets: the outer one covers 200 to 300 by 20 to 120, the inner one
  // 210 to 260 by 30 to 80.
  drag_to(215, 35);
  EXPECT_EQ(color_at(box(200, 20, 100, 100)), kBlue) << "the drag-over style of the dragged type";
  EXPECT_EQ(color_at(box(210, 30, 50, 50)), kGray) << "another type's drag-over style never applies";
  EXPECT_EQ(cursor(), zoda::style::CursorStyle::Move) << "the source's cursor over a target with its own";
  release(215, 35);
  EXPECT_EQ(log, (std::vector<std::string>{"outer 5"}));

  // A refusing predicate: no drag-over style, no drop, the drag still ends.
  log.clear();
  refuse = true;
  // Inside the outer target but clear of the inner one, which ends at 260, 80, so the refusal is
  // the outer predicate's alone.
  drag_to(280, 100);
  EXPECT_EQ(color_at(box(200, 20, 100, 100)), kGray);
  EXPECT_EQ(cursor(), zoda::style::CursorStyle::Move);
  release(280, 100);
  EXPECT_TRUE(log.empty());
  // Starts as true, so the check below can pass only if the update really ran and found no active
  // drag.
  bool dragging = true;
  in_update([&](Window&, App& app) { dragging = app.active_drag().has_value(); });
  EXPECT_FALSE(dragging);
}

// Both groups are named "card" and one contains the other, so a group_hover must bind to the
// nearest enclosing declaration. The pointer rests at y 280, below the squares, so a colour change
// there comes from the group and not from the square itself.
TEST_F(DivFixture, NestedGroupsResolveToTheInnermostAndTheHoverListenerReportsOnce) {
  std::vector<std::string> log;
  open([&log](Window&, App&) {
    auto style = [](StyleRefinement s) { return with_bg(std::move(s), kBlue); };
    auto inner_group = placed(div().group("card"), 200, 0, 200, 300)
                           .child(placed(div().id("b"), 10, 10, 50, 50, kGray).group_hover("card", style));
    return zoda::element::into_any(
        placed(div().group("card"), 0, 0, 400, 300)
            .child(placed(div().id("a"), 10, 10, 50, 50, kGray).group_hover("card", style))
            .child(std::move(inner_group))
            .child(placed(div().id("c"), 100, 100, 50, 50, kGray).group_hover("nobody", style))
            .child(placed(div().id("hover"), 100, 200, 50, 50, kGray).on_hover([&log](bool hovered, Window&, App&) {
              log.push_back(hovered ? "in" : "out");
            })));
  });
  move(20, 280);  // over the outer group only
  EXPECT_EQ(color_at(box(10, 10, 50, 50)), kBlue);
  EXPECT_EQ(color_at(box(210, 10, 50, 50)), kGray) << "b's group is the inner element";
  EXPECT_EQ(color_at(box(100, 100, 50, 50)), kGray) << "a group nobody declares never applies";
  // The inner group covers x 200 to 400, so 300 hovers it; b, at window position 210, 10, turns
  // blue without being under the pointer.
  move(300, 280);  // over both groups
  EXPECT_EQ(color_at(box(210, 10, 50, 50)), kBlue);

  move(110, 210);
  // A second move inside the same bounds must not log another "in".
  move(112, 210);
  // The position is still inside the element, so "out" has to come from the pointer leaving the
  // window and not from a bounds test.
  dispatch(zoda::MouseExitEvent{at(112, 210), std::nullopt, {}});
  EXPECT_EQ(log, (std::vector<std::string>{"in", "out"}));
}

struct TipView : zoda_test::DrawsNothing<TipView> {};

TEST_F(DivFixture, TooltipsShowAfterTheDelayAndHideOnLeavingOrPressing) {
  int builds = 0;
  // Captured by reference and handed to the element at each render, so a new value takes effect
  // after a refresh.
  zoda::Duration delay = zoda::Duration::milliseconds(500);
  bool hoverable = false;
  open([&builds, &delay, &hoverable](Window&, App&) {
    auto build = [&builds](Window&, App& app) -> zoda::AnyView {
      ++builds;
      return app.new_entity<TipView>([](Context<TipView>&) { return TipView{}; });
    };
    auto target = placed(div().id("tip"), 20, 20, 100, 40, kGray).tooltip_delay(delay);
    // The returned value is dropped and target is used again below, so these calls count on the
    // setter changing target in place.
    if (hoverable) (void)std::move(target).hoverable_tooltip(build);
    else (void)std::move(target).tooltip(build);
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300).child(std::move(target)));
  });
  auto showing = [&] {
    bool shown = false;
    in_update([&](Window& window, App&) { shown = window.tooltip_bounds().has_value(); });
    return shown;
  };
  // Leaving after 300 ms shows nothing.
  move(30, 30);
  advance(zoda::Duration::milliseconds(300));
  move(300, 200);
  // 800 ms have passed since the pointer entered, well beyond the 500 ms delay. A timer that
  // outlived the leave would have fired by now, and builds at 0 shows the view wasn't even
  // created.
  advance(zoda::Duration::milliseconds(500));
  EXPECT_FALSE(showing());
  EXPECT_EQ(builds, 0);
  // Resting 500 ms shows it; leaving hides it at the next frame.
  move(30, 30);
  // The 499 and 1 ms steps pin the delay to exactly 500 ms: nothing a millisecond early, shown as
  // soon as it is due.
  advance(zoda::Duration::milliseconds(499));
  EXPECT_FALSE(showing());
  advance(zoda::Duration::milliseconds(1));
  EXPECT_TRUE(showing());
  move(300, 200);
  EXPECT_FALSE(showing());
  // A press hides a visible tooltip.
  move(30, 30);
  advance(delay);
  EXPECT_TRUE(showing());
  press(30, 30);
  EXPECT_FALSE(showing());
  release(30, 30);

  // A hoverable one stays through a short absence and hides 500 ms after the pointer left.
  hoverable = true;
  delay = zoda::Duration::seconds(1);
  refresh();
  // The pointer still rests on the element after the release above. Moving it off first makes the
  // next move a fresh entry that starts the new delay.
  move(300, 200);
  move(30, 30);
  advance(zoda::Duration::milliseconds(999));
  EXPECT_FALSE(showing()) << "its own delay of one second";
  advance(zoda::Duration::milliseconds(1));
  EXPECT_TRUE(showing());
  move(300, 250);
  EXPECT_TRUE(showing()) << "waiting to hide";
  advance(zoda::Duration::milliseconds(200));
  // Back after 200 of the 500 ms. The next 600 ms bring the total since leaving to 800, so a hide
  // that had not been cancelled would have taken effect.
  move(30, 30);
  advance(zoda::Duration::milliseconds(600));
  EXPECT_TRUE(showing()) << "back within the grace period";
  // Leaving again starts a full 500 ms, with nothing carried over from the earlier 200 ms absence.
  move(300, 250);
  advance(zoda::Duration::milliseconds(499));
  EXPECT_TRUE(showing());
  advance(zoda::Duration::milliseconds(1));
  EXPECT_FALSE(showing()) << "500 ms after the pointer left both";
}

// Touch input alone drives this tooltip; no mouse move is sent. The virtual clock decides when the
// press counts as long, and lifting the finger ends it wherever the finger is by then.
TEST_F(DivFixture, ALongPressShowsTheTooltipAtOnceAndItsEndHidesIt) {
  int builds = 0;
  open([&builds](Window&, App&) {
    auto target = placed(div().id("tip"), 20, 20, 100, 40, kGray).tooltip([&builds](Window&, App& app) -> zoda::AnyView {
      ++builds;
      return app.new_entity<TipView>([](Context<TipView>&) { return TipView{}; });
    });
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300).child(std::move(target)));
  });
  auto showing = [&] {
    bool shown = false;
    in_update([&](Window& window, App&) { shown = window.tooltip_bounds().has_value(); });
    return shown;
  };
  auto touch = [&](zoda::TouchPhase phase, float x, float y) { send(zoda::TouchEvent{7, at(x, y), std::nullopt, phase}); };
  touch(zoda::TouchPhase::Started, 30, 30);
  advance(zoda::Duration::milliseconds(499));
  EXPECT_FALSE(showing());
  advance(zoda::Duration::milliseconds(1));  // the long press: no show delay on top
  EXPECT_TRUE(showing());
  EXPECT_EQ(builds, 1);
  // The finger drifts off the element: the tooltip stays until it lifts.
  touch(zoda::TouchPhase::Moved, 300, 250);
  // A whole second off the element is twice the 500 ms after which a hoverable tooltip hides, so
  // it is the held finger that keeps this one up.
  advance(zoda::Duration::seconds(1));
  EXPECT_TRUE(showing());
  touch(zoda::TouchPhase::Ended, 300, 250);
  EXPECT_FALSE(showing());
  // Lets a further second pass to show that no timer left from the gesture brings the tooltip
  // back.
  advance(zoda::Duration::seconds(1));
  EXPECT_FALSE(showing());
}

}  // namespace
}  // namespace zoda_div_test
