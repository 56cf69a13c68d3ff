// The popup: its content waits one frame for a trigger that was never measured and shows at once
// for one that was; removing the content keeps the anchor state; `on_position` sees the trigger's
// bounds of the same frame; listeners and the focus handle land on the base div.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kit/base/overlay/popup.h"
#include "overlay_window.h"
#include "zoda/accessibility/tree.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"

namespace kit_overlay_test {
namespace {

using dedo_rive::Popup;
using dedo_rive::popup::Anchor;
using dedo_rive::positioner::ResolvedPosition;
using zoda::App;
using zoda::accessibility::Role;
using zoda::accessibility::TreeUpdate;
using zoda::Window;

// The fields up to `outer` are read by `build` on each render, so a test sets them and redraws to
// change the scene in the same window. The recorders below are not cleared between frames: tests
// read `back()` for the newest frame and `size()` for the number of prepaints so far.
struct PopupWindow : OverlayWindow {
  // What the next render builds.
  bool with_popup = true;
  bool with_content = false;
  // With the default size the trigger ends at y = 40, so with the offset of 4 its content starts
  // at (20, 44), the place several tests expect.
  Point<Pixels> trigger_at = at(20, 20);
  float trigger_width = 60;
  float trigger_height = 20;
  std::optional<zoda::FocusHandle> focus;
  bool described = false;
  std::optional<zoda::FocusHandle> outer;  // focused around the popup  // a role, a label, the selected flag and the active-descendant mark

  // One entry per prepaint of the content, so an unchanged size after a redraw means that the
  // content was not drawn in that frame.
  std::vector<Bounds<Pixels>> content_bounds;
  std::vector<std::pair<ResolvedPosition, Bounds<Pixels>>> positions;
  int keys = 0;

  // The popup is made anew on every render. What must survive between frames, such as the
  // trigger's measured bounds, therefore cannot live in this object, and the tests reach it by
  // keeping the id "popup" the same.
  zoda::AnyElement build() {
    zoda::Div trigger = zoda::div();
    trigger.style().size.width = px(trigger_width);
    trigger.style().size.height = px(trigger_height);
    Popup popup = Popup("popup", std::move(trigger))
                      .anchor(Anchor::TopLeft)
                      .offset(px(4))
                      .on_position([this](const ResolvedPosition& r, const Bounds<Pixels>& trigger) {
                        positions.emplace_back(r, trigger);
                      });
    // The builders change the popup in place.
    popup.style().position = zoda::style::Position::Absolute;
    popup.style().inset.left = trigger_at.x;
    popup.style().inset.top = trigger_at.y;
    if (focus)
      (void)std::move(popup).track_focus(*focus).on_key_down([this](const zoda::KeyDownEvent&, Window&, App&) { ++keys; });
    if (described)
      (void)std::move(popup).role(Role::ListItem).aria_label("choices").aria_selected(true).a11y_active_descendant();
    // The measured box sits at its parent's origin, so the recorded bounds show where the popup
    // placed its content.
    if (with_content) (void)std::move(popup).content(measured(box(80, 50), content_bounds));
    // The popup built above is dropped here, which lets a window open and draw without the trigger
    // ever being measured.
    if (!with_popup) return zoda::element::into_any(zoda::div().size_full());
    // The focusable list around the popup gives the active-descendant mark a focused container to
    // act on.
    if (outer)
      return zoda::element::into_any(
          zoda::div().id("outer").role(Role::List).track_focus(*outer).size_full().child(std::move(popup)));
    return zoda::element::into_any(zoda::div().size_full().child(std::move(popup)));
  }
};

// The window opens without the popup because `open_sized` already draws. The redraw after
// `with_popup` is set is then the first frame that can measure the trigger.
TEST_F(PopupWindow, ContentOfANeverMeasuredTriggerShowsOneFrameLaterAfterOneRequestedFrame) {
  with_popup = false;
  open_sized([this](Window&, App&) { return build(); });
  with_popup = true;
  with_content = true;
  ASSERT_TRUE(redraw());
  EXPECT_TRUE(content_bounds.empty()) << "the first frame draws only the trigger";
  ASSERT_TRUE(frame()) << "and asks for one more";
  ASSERT_EQ(content_bounds.size(), 1u);
  EXPECT_EQ(content_bounds.back(), rect(20, 44, 80, 50)) << "below the trigger, offset 4";
  EXPECT_FALSE(frame()) << "later measurements ask for nothing";
}

// A still trigger is not stored again; one whose bounds equal a never-measured state's (empty, at
// the origin) must still count as measured.
TEST_F(PopupWindow, AnEmptyTriggerAtTheOriginIsMeasuredAndAStillOneKeepsItsPlace) {
  trigger_at = at(0, 0);
  trigger_width = 0;
  trigger_height = 0;
  with_content = true;
  open_sized([this](Window&, App&) { return build(); });
  // The number of frames until the content shows is left open up to three; this test asks that it
  // shows, not how soon.
  for (int i = 0; i < 3 && content_bounds.empty(); ++i) (void)frame();
  ASSERT_FALSE(content_bounds.empty()) << "the empty trigger was measured";
  // The point under the empty trigger is (0, 0 + 0 + 4), and the margin of 8 moves both
  // coordinates to 8.
  EXPECT_EQ(content_bounds.back(), rect(8, 8, 80, 50)) << "pinned at (0, 4), inside the margin";

  trigger_width = 60;
  trigger_height = 20;
  trigger_at = at(100, 150);
  // The first redraw moves the trigger, the other two repeat it unchanged. The content must stay
  // at y = 150 + 20 + 4 = 174 throughout.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(redraw());
  EXPECT_EQ(content_bounds.back(), rect(100, 174, 80, 50)) << "frames of a still trigger keep the content";
  trigger_at = at(20, 20);
  ASSERT_TRUE(redraw());
  EXPECT_EQ(content_bounds.back(), rect(20, 44, 80, 50)) << "and a move back is followed";
  // Hiding and showing the content after the move back checks that the remembered bounds are those
  // of (20, 20) and not the ones from (100, 150).
  with_content = false;
  ASSERT_TRUE(redraw());
  with_content = true;
  ASSERT_TRUE(redraw());
  EXPECT_EQ(positions.back().second, rect(20, 20, 60, 20));
  EXPECT_EQ(content_bounds.back(), rect(20, 44, 80, 50)) << "shown at once where the trigger is";
}

// Opening without content still measures the trigger, so the later frame already has an anchor and
// needs no waiting frame.
TEST_F(PopupWindow, ContentShowsAtOnceWhenTheTriggerWasMeasuredBeforeAndRemovingItKeepsTheAnchorState) {
  open_sized([this](Window&, App&) { return build(); });
  EXPECT_TRUE(content_bounds.empty());

  with_content = true;
  ASSERT_TRUE(redraw());
  EXPECT_EQ(content_bounds.size(), 1u) << "in the same frame";
  EXPECT_FALSE(frame()) << "no extra frame";

  with_content = false;
  ASSERT_TRUE(redraw());
  EXPECT_EQ(content_bounds.size(), 1u) << "the surface is gone";
  with_content = true;
  ASSERT_TRUE(redraw());
  EXPECT_EQ(content_bounds.size(), 2u) << "the anchor state stayed: shown at once again";
}

TEST_F(PopupWindow, OnPositionSeesThisFramesTriggerBoundsAfterTheTriggerMoved) {
  with_content = true;
  open_sized([this](Window&, App&) { return build(); });
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back().second, rect(20, 20, 60, 20));

  trigger_at = at(100, 150);
  ASSERT_TRUE(redraw());
  EXPECT_EQ(positions.back().second, rect(100, 150, 60, 20)) << "not last frame's";
  // A popup pinned by a corner has no side to report, hence the `nullopt`.
  EXPECT_EQ(positions.back().first, (ResolvedPosition{rect(100, 174, 80, 50), std::nullopt}));
  EXPECT_EQ(content_bounds.back(), rect(100, 174, 80, 50));
}

TEST_F(PopupWindow, ContentIsKeptInsideTheWindowByEightPixelsAndSwallowsPresses) {
  with_content = true;
  // The trigger ends at y = 300, so the content would start at (360, 304). The far limits are 400
  // - 8 = 392 and 300 - 8 = 292, which pull the 80 x 50 box back to (312, 242).
  trigger_at = at(360, 280);
  int presses = 0;
  // The counting box comes before the popup among the children, so it lies behind it and a press
  // reaches it unless the surface blocks it.
  open_sized([this, &presses](Window&, App&) {
    zoda::Div below = box(kWidth, kHeight).on_mouse_down(
        zoda::MouseButton::Left, [&presses](const zoda::MouseDownEvent&, Window&, App&) { ++presses; });
    return zoda::element::into_any(zoda::div().size_full().child(std::move(below)).child(build()));
  });
  ASSERT_FALSE(content_bounds.empty());
  EXPECT_EQ(content_bounds.back(), rect(312, 242, 80, 50));
  // The point is inside the content but left of the trigger at x = 360, so it is the content's
  // surface that stops the press.
  press(320, 250);
  EXPECT_EQ(presses, 0) << "over the surface";
  press(10, 10);
  EXPECT_EQ(presses, 1);
}

TEST_F(PopupWindow, ListenersAndTheFocusHandleLandOnTheBaseDiv) {
  open_sized([this](Window&, App&) { return build(); });
  // The handle is created after opening, so a redraw has to attach it and the key listener to the
  // popup before the window focuses it.
  focus = t.update([](App& app) { return app.focus_handle(); });
  redraw();
  in_window([&](Window& window, App&) { window.focus(*focus); });
  t.run_until_parked();
  redraw();
  (void)t.platform_window(*handle).simulate_input(zoda::KeyDownEvent{*zoda::Keystroke::parse("a"), false, false});
  t.run_until_parked();
  EXPECT_EQ(keys, 1);
}

// Keyboard focus stays on the outer list while the tree names the popup's node as focused. That is
// why the last check compares the update's focus with the id found by label.
TEST_F(PopupWindow, TheRoleSelectedFlagAndActiveDescendantMarkLandOnTheBaseDivsNode) {
  described = true;
  outer = t.update([](App& app) { return app.focus_handle(); });
  open_sized([this](Window&, App&) { return build(); });
  in_window([&](Window& window, App&) { window.focus(*outer); });
  (void)t.platform_window(*handle).simulate_a11y_activation();
  t.run_until_parked();
  draw();
  const auto& updates = t.platform_window(*handle).a11y_updates();
  ASSERT_FALSE(updates.empty());
  const TreeUpdate& update = updates.back().downcast<TreeUpdate>();
  const zoda::accessibility::Node* found = nullptr;
  zoda::accessibility::NodeId id = 0;
  // The node is found by its label, and its id is kept along with the pointer because the node
  // itself is compared separately from the focus.
  for (const auto& [n, node] : update.nodes)
    if (node.label == "choices") found = &node, id = n;
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->role, Role::ListItem);
  EXPECT_EQ(found->selected, std::optional<bool>(true));
  EXPECT_EQ(update.focus, id) << "the active descendant of the focused container";
}

}  // namespace
}  // namespace kit_overlay_test
