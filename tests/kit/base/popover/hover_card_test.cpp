// Hover cards on the virtual clock: the open delay, crossing from the trigger to the card within
// the close delay, leaving both, click mode with a release outside, a card without content, and
// timers that outlive their state or window.
#include "kit/base/popover/hover_card.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../overlay/overlay_window.h"
#include "kit/base/init.h"
#include "zoda/elements/div_element.h"

namespace kit_hover_card_test {
namespace {

using dedo_rive::HoverCard;
using dedo_rive::HoverCardState;
using kit_overlay_test::at;
using kit_overlay_test::box;
using zoda::App;
using zoda::Context;
using zoda::Duration;
using zoda::Window;
using zoda::px;
using Lines = std::vector<std::string>;

Duration ms(int64_t n) { return Duration::milliseconds(n); }

// A 60 x 20 trigger at (20, 20); the 100 x 40 card opens right below it, at (8, 40) once kept
// 8 px inside the window. Between the trigger, the card and (200, 250) there is nothing.
struct HoverCardPage : kit_overlay_test::OverlayWindow {
  Lines log;
  bool with_card = true;
  bool with_content = true;
  bool open_on_click = false;
  int drawn = 0;

  void SetUp() override {
    t.update([](App& app) { dedo_rive::init(app); });
  }

  zoda::AnyElement build() {
    if (!with_card) return zoda::element::into_any_element(zoda::div().size_full());
    HoverCard card("card");
    card.open_on_click = open_on_click;
    zoda::Div trigger = zoda::div();
    trigger.style().size.width = px(60);
    trigger.style().size.height = px(20);
    card.trigger = zoda::element::into_any_element(std::move(trigger));
    Lines* out = &log;
    (void)std::move(card).on_open_change(
        [out](const bool& open, Window&, App&) { out->push_back("open " + std::to_string(open)); });
    if (with_content) {
      (void)std::move(card).content([this](HoverCardState& state, Window&, Context<HoverCardState>&) {
        EXPECT_TRUE(state.open);
        zoda::element::Stateful<zoda::Div> content = dedo_rive::on_prepaint(
            zoda::div().id("content"), [this](zoda::Bounds<zoda::Pixels>, Window&, App&) { ++drawn; });
        content.style().size.width = px(100);
        content.style().size.height = px(40);
        return content;
      });
    }
    return zoda::element::into_any_element(
        zoda::div().size_full().child(box(60, 20, 20, 20).child(std::move(card))));
  }

  void show() {
    open_sized([this](Window&, App&) { return build(); });
  }
  // The input, what it queued and a frame; answers the open changes reported meanwhile.
  Lines send(zoda::PlatformInput input) {
    (void)t.platform_window(*handle).simulate_input(std::move(input));
    t.run_until_parked();
    draw();
    return std::exchange(log, {});
  }
  Lines move_to(float x, float y) { return send(zoda::MouseMoveEvent{at(x, y), std::nullopt, {}}); }
  Lines click(float x, float y) {
    (void)move_to(x, y);
    Lines down = send(zoda::MouseDownEvent{zoda::MouseButton::Left, at(x, y), {}, 1, false});
    Lines up = send(zoda::MouseUpEvent{zoda::MouseButton::Left, at(x, y), {}, 1});
    down.insert(down.end(), up.begin(), up.end());
    return down;
  }
  // The clock moves on; answers the open changes its timers made.
  Lines wait(Duration d) {
    (void)after(d);
    draw();
    return std::exchange(log, {});
  }
  // Whether the card is drawn now.
  bool card_shown() {
    drawn = 0;
    (void)redraw();
    return drawn > 0;
  }
};

constexpr float kTriggerX = 50, kTriggerY = 30;
constexpr float kCardX = 50, kCardY = 60;
constexpr float kAwayX = 200, kAwayY = 250;

TEST_F(HoverCardPage, OpensOnlyAfterResting600msAndReenteringRestartsTheWait) {
  show();
  EXPECT_EQ(move_to(kTriggerX, kTriggerY), Lines{});
  EXPECT_EQ(wait(ms(599)), Lines{});
  EXPECT_FALSE(card_shown());
  EXPECT_EQ(move_to(kAwayX, kAwayY), Lines{});
  EXPECT_EQ(wait(ms(1000)), Lines{}) << "left before the delay: never opens";
  EXPECT_EQ(move_to(kTriggerX, kTriggerY), Lines{});
  EXPECT_EQ(wait(ms(300)), Lines{});
  EXPECT_EQ(move_to(kAwayX, kAwayY), Lines{});
  EXPECT_EQ(move_to(kTriggerX, kTriggerY), Lines{});
  EXPECT_EQ(wait(ms(599)), Lines{}) << "the wait started again";
  EXPECT_EQ(wait(ms(1)), Lines{"open 1"});
  EXPECT_TRUE(card_shown());
}

TEST_F(HoverCardPage, CrossingToTheCardWithinTheCloseDelayKeepsItAndLeavingBothClosesIt300msLater) {
  show();
  (void)move_to(kTriggerX, kTriggerY);
  ASSERT_EQ(wait(ms(600)), Lines{"open 1"});
  ASSERT_TRUE(card_shown());

  EXPECT_EQ(move_to(kAwayX, kAwayY), Lines{});
  EXPECT_EQ(wait(ms(299)), Lines{});
  EXPECT_EQ(move_to(kCardX, kCardY), Lines{}) << "onto the card within 300 ms";
  EXPECT_EQ(wait(ms(1000)), Lines{});
  EXPECT_TRUE(card_shown());

  EXPECT_EQ(move_to(kTriggerX, kTriggerY), Lines{}) << "back onto the trigger";
  EXPECT_EQ(wait(ms(1000)), Lines{}) << "an open card stays open";

  EXPECT_EQ(move_to(kAwayX, kAwayY), Lines{});
  EXPECT_EQ(wait(ms(299)), Lines{});
  EXPECT_EQ(wait(ms(1)), Lines{"open 0"});
  EXPECT_FALSE(card_shown());
}

TEST_F(HoverCardPage, ClickModeTogglesFromTheRenderedStateAndAReleaseOutsideCloses) {
  open_on_click = true;
  show();
  (void)move_to(kTriggerX, kTriggerY);
  EXPECT_EQ(wait(ms(1000)), Lines{}) << "no hover timers";
  EXPECT_EQ(click(kTriggerX, kTriggerY), Lines{"open 1"});
  EXPECT_TRUE(card_shown());
  EXPECT_EQ(click(kCardX, kCardY), Lines{}) << "a click on the card keeps it";
  // The release lies outside the card, which closes it; the click on the trigger then asks for
  // what the render saw negated, which is already the state.
  EXPECT_EQ(click(kTriggerX, kTriggerY), Lines{"open 0"});
  EXPECT_FALSE(card_shown());
  EXPECT_EQ(click(kTriggerX, kTriggerY), Lines{"open 1"});
  EXPECT_EQ(click(kAwayX, kAwayY), Lines{"open 0"});
}

TEST_F(HoverCardPage, WithoutContentItOpensAndReportsButShowsNothing) {
  with_content = false;
  show();
  (void)move_to(kTriggerX, kTriggerY);
  EXPECT_EQ(wait(ms(600)), Lines{"open 1"});
  EXPECT_FALSE(card_shown());
  EXPECT_EQ(move_to(kAwayX, kAwayY), Lines{});
  EXPECT_EQ(wait(ms(300)), Lines{"open 0"});
}

TEST_F(HoverCardPage, ATimerWhoseStateIsGoneDoesNothing) {
  show();
  (void)move_to(kTriggerX, kTriggerY);
  EXPECT_EQ(wait(ms(300)), Lines{});
  with_card = false;
  (void)redraw();
  (void)redraw();
  EXPECT_EQ(wait(ms(1000)), Lines{});
  with_card = true;
  EXPECT_FALSE(card_shown()) << "a new state starts closed";
}

TEST_F(HoverCardPage, ATimerWhoseWindowIsGoneDoesNothing) {
  show();
  (void)move_to(kTriggerX, kTriggerY);
  in_window([](Window& window, App&) { window.remove_window(); });
  t.run_until_parked();
  t.advance_clock(ms(1000));
  t.run_until_parked();
  EXPECT_EQ(log, Lines{});
}

}  // namespace
}  // namespace kit_hover_card_test
