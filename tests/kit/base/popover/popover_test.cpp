// Popovers in a headless window: the trigger's toggle against the press outside, Escape and the
// dismissal event, controlled popovers, where focus goes on opening and closing, the open
// registration, and popovers without a trigger or content builder or whose state is gone.
#include "kit/base/popover/popover.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../overlay/overlay_window.h"
#include "kit/base/global_state.h"
#include "kit/base/init.h"
#include "zoda/elements/div_element.h"
#include "zoda/keymap/keymap.h"
#include "zoda/platform/keystroke.h"

namespace kit_popover_test {
namespace {

using dedo_rive::DismissEvent;
using dedo_rive::GlobalState;
using dedo_rive::Popover;
using dedo_rive::PopoverState;
using kit_overlay_test::at;
using zoda::App;
using zoda::Context;
using zoda::Window;
using zoda::px;
using Lines = std::vector<std::string>;

// A fixed-size box in the normal flow.
zoda::Div sized(float w, float h) {
  zoda::Div d = zoda::div();
  d.style().size.width = px(w);
  d.style().size.height = px(h);
  return d;
}

// A page with a focusable field at (300, 20) and a popover whose 60 x 20 trigger sits at (20, 20);
// its content opens below the trigger. The test sets what the next render builds.
struct PopoverPage : kit_overlay_test::OverlayWindow {
  // The on_open_change callback appends here and send() empties it, so a test that causes a change
  // by another route, such as emit_dismiss(), has to read and clear it itself.
  Lines log;
  bool with_popover = true;
  bool with_trigger = true;
  bool with_content = true;
  bool overlay_closable = true;
  bool default_open = false;
  // While empty, the popover keeps its own open state; a value is passed as `open` in every build
  // and stands for an owner's decision.
  std::optional<bool> controlled;
  zoda::MouseButton mouse_button = zoda::MouseButton::Left;
  // Both handles are made once and reused by every build, so an id taken before a redraw can still
  // be compared with the focus after it.
  zoda::FocusHandle field = t.update([](App& app) { return app.focus_handle(); });
  zoda::FocusHandle trigger_focus = t.update([](App& app) { return app.focus_handle(); });
  // The state the content was last built with.
  std::optional<zoda::WeakEntity<PopoverState>> built_with;
  // Counts on_position calls. Frames drawn by send() raise it too, so only render(), which resets
  // it first, gives it a meaning.
  int shown = 0;

  void SetUp() override {
    t.update([](App& app) { dedo_rive::init(app); });
  }

  // The window calls this again when it rebuilds its content. It reads the fixture's members at
  // that moment, so a test changes a member first and then calls render().
  zoda::AnyElement build(Window&, App&) {
    Popover popover("popover");
    popover.overlay_closable = overlay_closable;
    popover.default_open = default_open;
    popover.open = controlled;
    popover.mouse_button = mouse_button;
    popover.offset = px(4);
    popover.style().position = zoda::style::Position::Absolute;
    popover.style().inset.left = px(20);
    popover.style().inset.top = px(20);
    popover.on_position = [this](const dedo_rive::positioner::ResolvedPosition&, const zoda::Bounds<zoda::Pixels>&) {
      ++shown;
    };
    // The callback runs after build() has returned, so it holds a copy of a pointer to the member
    // rather than a reference to a local.
    Lines* out = &log;
    (void)std::move(popover).on_open_change(
        [out](const bool& open, Window&, App&) { out->push_back("open " + std::to_string(open)); });
    if (with_trigger) {
      (void)std::move(popover).trigger_with([this](bool, Window&, App&) {
        return sized(60, 20).id("trigger").track_focus(trigger_focus);
      });
    }
    if (with_content) {
      (void)std::move(popover).content([this](PopoverState& state, Window&, Context<PopoverState>& cx) {
        EXPECT_TRUE(state.open) << "built only while open";
        // A weak handle lets emit_dismiss() reach the state without keeping it alive; a strong one
        // would defeat the test that expects the state to go with its popover.
        built_with = cx.weak_entity();
        return sized(80, 50);
      });
    }
    zoda::element::Stateful<zoda::Div> page = zoda::div().id("page");
    page.size_full();
    zoda::element::Stateful<zoda::Div> field_box = sized(40, 20).id("field").track_focus(field);
    field_box.style().position = zoda::style::Position::Absolute;
    field_box.style().inset.left = px(300);
    field_box.style().inset.top = px(20);
    page.children_list().emplace_back(zoda::element::into_any_element(std::move(field_box)));
    // Without this step the popover built above is simply dropped, which is how a test takes it
    // off the page.
    if (with_popover) page.children_list().emplace_back(zoda::element::into_any_element(std::move(popover)));
    return zoda::element::into_any_element(std::move(page));
  }

  void show() {
    open_sized([this](Window& window, App& app) { return build(window, app); });
  }
  // Draws again with what the test set; answers whether the content was placed.
  bool render() {
    shown = 0;
    (void)redraw();
    return shown > 0;
  }
  // The input, what it queued, a frame; answers the open changes it reported.
  Lines send(zoda::PlatformInput input) {
    (void)t.platform_window(*handle).simulate_input(std::move(input));
    // Queued work runs before the frame and before the log is taken, so changes reported late
    // still belong to this input.
    t.run_until_parked();
    draw();
    return std::exchange(log, {});
  }
  // The pointer moves there first, and whatever that move reports is discarded. Reports from the
  // press and the release are joined in order, so a popover that closed on one and reopened on the
  // other would answer {"open 0", "open 1"} instead of a single entry.
  Lines press(float x, float y, zoda::MouseButton button = zoda::MouseButton::Left) {
    (void)send(zoda::MouseMoveEvent{at(x, y), std::nullopt, {}});
    Lines down = send(zoda::MouseDownEvent{button, at(x, y), {}, 1, false});
    Lines up = send(zoda::MouseUpEvent{button, at(x, y), {}, 1});
    down.insert(down.end(), up.begin(), up.end());
    return down;
  }
  // The keystroke must be one that parse() accepts, because its result is dereferenced directly.
  Lines key(const char* keystroke) {
    Lines down = send(zoda::KeyDownEvent{*zoda::Keystroke::parse(keystroke), false, false});
    Lines up = send(zoda::KeyUpEvent{*zoda::Keystroke::parse(keystroke)});
    down.insert(down.end(), up.begin(), up.end());
    return down;
  }
  // Unlike send(), this leaves the log alone, so a change caused by moving the focus shows up in
  // the test's next look at it.
  void focus(const zoda::FocusHandle& handle) {
    in_window([&](Window& window, App&) { window.focus(handle); });
    t.run_until_parked();
    draw();
  }
  std::optional<zoda::FocusId> focused() {
    std::optional<zoda::FocusId> id;
    in_window([&](Window& window, App&) { id = window.focused_id(); });
    return id;
  }
  // The open popovers' tokens still alive.
  size_t open_registrations() {
    return t.read([](const App& app) {
      size_t live = 0;
      // The list holds weak tokens, and an expired one may still have its place in it, so live
      // entries are counted instead of taking the list's size.
      for (const auto& weak : app.global<GlobalState>().deferred_popovers) live += weak.expired() ? 0 : 1;
      return live;
    });
  }
  void emit_dismiss() {
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(built_with);
    t.update([&](App& app) {
      // Once the state is released the upgrade yields nothing and no event is sent, so the call is
      // harmless then.
      if (std::optional<zoda::Entity<PopoverState>> state = built_with->upgrade())
        state->update(app, [](PopoverState&, Context<PopoverState>& cx) { cx.emit(DismissEvent{}); });
    });
    t.run_until_parked();
    draw();
  }
};

constexpr float kTriggerX = 40, kTriggerY = 30;
// Clear of the trigger, of the 80 x 50 content below it and of the field, which covers x from 300
// to 340.
constexpr float kOutsideX = 200, kOutsideY = 250;

TEST_F(PopoverPage, APressOnTheTriggerTogglesAndClosesAnOpenPopoverExactlyOnce) {
  show();
  EXPECT_EQ(press(kTriggerX, kTriggerY), Lines{"open 1"});
  EXPECT_TRUE(render());
  EXPECT_EQ(open_registrations(), 1u);

  // The press outside the content closes it first; the trigger's toggle sees the change.
  EXPECT_EQ(press(kTriggerX, kTriggerY), Lines{"open 0"});
  EXPECT_FALSE(render());
  EXPECT_EQ(open_registrations(), 0u);

  EXPECT_EQ(press(kTriggerX, kTriggerY), Lines{"open 1"});
  EXPECT_TRUE(render());
  // This is (60, 70), 30 px below the trigger's bottom edge at y = 40, so it lands within the 50
  // px high content even with the 4 px offset.
  EXPECT_EQ(press(kTriggerX + 20, kTriggerY + 40), Lines{}) << "a press on the content keeps it";
  EXPECT_TRUE(render());
}

TEST_F(PopoverPage, OnlyTheChosenButtonToggles) {
  mouse_button = zoda::MouseButton::Right;
  show();
  EXPECT_EQ(press(kTriggerX, kTriggerY, zoda::MouseButton::Left), Lines{});
  EXPECT_EQ(press(kTriggerX, kTriggerY, zoda::MouseButton::Right), Lines{"open 1"});
  EXPECT_TRUE(render());
}

TEST_F(PopoverPage, PressesOutsideCloseOnlyWhenOverlayClosableAndEscapeInsideAlwaysCloses) {
  struct Case {
    bool overlay_closable;
    Lines outside;
  };
  // An empty list also means that the popover stays open, so outside.empty() doubles as the
  // expected result of render().
  const Case cases[] = {{true, {"open 0"}}, {false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overlay_closable);
    overlay_closable = c.overlay_closable;
    // The second case reuses the window. That works because the first case ends with the popover
    // closed, so the next press on the trigger opens it again.
    if (!handle) show();
    ASSERT_EQ(press(kTriggerX, kTriggerY), Lines{"open 1"});
    EXPECT_EQ(press(kOutsideX, kOutsideY), c.outside);
    EXPECT_EQ(render(), c.outside.empty());
    if (c.outside.empty()) {
      EXPECT_EQ(key("escape"), Lines{"open 0"}) << "focus is inside the content";
      EXPECT_FALSE(render());
    }
  }
}

TEST_F(PopoverPage, TheContentClosesThePopoverWithADismissEvent) {
  show();
  ASSERT_EQ(press(kTriggerX, kTriggerY), Lines{"open 1"});
  ASSERT_TRUE(render());
  emit_dismiss();
  EXPECT_EQ(std::exchange(log, {}), Lines{"open 0"});
  EXPECT_FALSE(render());
  // The exchange above emptied the log, so the check below sees only what this second event
  // causes.
  emit_dismiss();
  EXPECT_EQ(log, Lines{}) << "a closed popover no longer listens";
}

TEST_F(PopoverPage, ConfirmOnTheTriggerOpensAndFocusComesBackOnlyWhileItIsInside) {
  show();
  struct Case {
    const char* name;
    bool move_focus_out;
  };
  const Case cases[] = {{"focus inside", false}, {"focus moved to the field", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed in each round: the second case ends with the focus on the field, where Enter would
    // not reach the trigger.
    focus(trigger_focus);
    EXPECT_EQ(key("enter"), Lines{"open 1"});
    ASSERT_TRUE(render());
    EXPECT_NE(focused(), std::optional<zoda::FocusId>(trigger_focus.id())) << "focus moved into the content";
    // The focus is moved directly rather than by a press on the field, which would count as a
    // press outside and close the popover before the event does.
    if (c.move_focus_out) focus(field);
    emit_dismiss();
    EXPECT_EQ(std::exchange(log, {}), Lines{"open 0"});
    EXPECT_EQ(focused(), std::optional<zoda::FocusId>(c.move_focus_out ? field.id() : trigger_focus.id()));
  }
  // Escape from the content gives focus back as well.
  focus(trigger_focus);
  ASSERT_EQ(key("space"), Lines{"open 1"});
  ASSERT_TRUE(render());
  EXPECT_EQ(key("escape"), Lines{"open 0"});
  EXPECT_EQ(focused(), std::optional<zoda::FocusId>(trigger_focus.id()));
}

TEST_F(PopoverPage, AControlledPopoverAsksAndShowsOnlyWhatTheOwnerPasses) {
  controlled = false;
  show();
  EXPECT_EQ(press(kTriggerX, kTriggerY), Lines{"open 1"}) << "the wish is reported";
  EXPECT_FALSE(render()) << "the owner still passes false";
  // press() has already taken the "open 1", so an empty log here speaks for the render alone.
  EXPECT_EQ(log, Lines{}) << "closing to the owner's value reports nothing";
  EXPECT_EQ(open_registrations(), 0u);
  // The press focused the trigger before the popover opened; the focus taken for the refused
  // wish goes back there instead of staying on a box that was never drawn.
  EXPECT_EQ(focused(), std::optional<zoda::FocusId>(trigger_focus.id()));

  controlled = true;
  EXPECT_TRUE(render());
  EXPECT_TRUE(render()) << "an equal value changes nothing";
  EXPECT_EQ(log, Lines{});
  EXPECT_EQ(open_registrations(), 1u);

  // The report is again only a wish: the popover asks to close, and the next render follows the
  // owner's true.
  EXPECT_EQ(press(kOutsideX, kOutsideY), Lines{"open 0"});
  EXPECT_TRUE(render()) << "still open: the owner passes true";
  controlled = false;
  EXPECT_FALSE(render());
  EXPECT_EQ(log, Lines{});
}

TEST_F(PopoverPage, WithoutATriggerBuilderNothingButAnEmptyBoxIsDrawn) {
  with_trigger = false;
  // Starting open shows that it is the missing trigger, not a closed state, that keeps the content
  // from being built.
  default_open = true;
  show();
  EXPECT_FALSE(render());
  EXPECT_FALSE(built_with) << "the content is never built";
  EXPECT_EQ(press(kTriggerX, kTriggerY), Lines{});
  EXPECT_EQ(key("escape"), Lines{});
}

TEST_F(PopoverPage, WithoutAContentBuilderItStillOpensAndReports) {
  with_content = false;
  show();
  EXPECT_EQ(press(kTriggerX, kTriggerY), Lines{"open 1"});
  // render() counts placements, not runs of the content builder, so it answers true although
  // nothing is built inside the box.
  EXPECT_TRUE(render()) << "an empty content box";
  EXPECT_EQ(key("escape"), Lines{"open 0"});
}

TEST_F(PopoverPage, ADefaultOpenPopoverShowsAtOnceWithoutTakingFocus) {
  default_open = true;
  show();
  focus(field);
  EXPECT_TRUE(render());
  EXPECT_EQ(focused(), std::optional<zoda::FocusId>(field.id()));
  EXPECT_EQ(open_registrations(), 0u) << "nothing registered until its next transition";
  EXPECT_EQ(press(kTriggerX, kTriggerY), Lines{"open 0"});
  // The first opening by a transition, as the popover began open; this is what adds the
  // registration counted below.
  EXPECT_EQ(press(kTriggerX, kTriggerY), Lines{"open 1"});
  EXPECT_EQ(open_registrations(), 1u);
}

TEST_F(PopoverPage, AReleasedStateEndsQuietly) {
  show();
  ASSERT_EQ(press(kTriggerX, kTriggerY), Lines{"open 1"});
  ASSERT_TRUE(render());
  // The fixture holds the state only weakly, so with the popover off the page nothing here keeps
  // it alive. It is checked after two frames without it.
  with_popover = false;
  (void)render();
  (void)render();
  // The optional still holds its weak handle although the state is gone, so emit_dismiss() below
  // passes its own assertion and then finds nothing to update.
  ASSERT_TRUE(built_with);
  EXPECT_FALSE(built_with->upgrade()) << "the state went with the popover";
  EXPECT_EQ(open_registrations(), 0u) << "and so did its registration";
  emit_dismiss();
  EXPECT_EQ(press(kTriggerX, kTriggerY), Lines{});
  EXPECT_EQ(log, Lines{});

  with_popover = true;
  // The popover returns under the same id, yet the open state it had before is not picked up
  // again.
  EXPECT_FALSE(render()) << "a new state starts closed";
}

}  // namespace
}  // namespace kit_popover_test
