// How the controls lay out and merge styles in a headless window: the centring of buttons,
// toggles and tabs under the caller's style, the order in which state refinements win, and a
// button's hover, active and focus styles.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "control_page.h"
#include "kit/base/button/button.h"
#include "kit/base/button/checkbox.h"
#include "kit/base/button/tabs.h"
#include "kit/base/button/toggle.h"

namespace kit_controls_test {
namespace {

using dedo_rive::Button;
using dedo_rive::Checkbox;
using dedo_rive::CheckedState;
using dedo_rive::Tab;
using dedo_rive::Toggle;
using kit_overlay_test::rect;
using zoda::Bounds;
using zoda::Pixels;
using zoda::StyleRefinement;
using zoda::px;

// A 10 x 10 box in the normal flow.
zoda::Div square() {
  zoda::Div d = zoda::div();
  d.style().size.width = px(10);
  d.style().size.height = px(10);
  return d;
}

// Sets the width and leaves the other fields as a default-constructed refinement has them. The
// state callbacks below return this and ignore the refinement passed to them, so the measured
// width alone tells which state came out on top.
StyleRefinement width(float w) {
  StyleRefinement s;
  s.size.width = px(w);
  return s;
}

// The helpers wrap a control so that drawing a frame records bounds in `seen`. The list is kept
// across the cases of a test, so a case has to be drawn through `set` before `last` is read.
struct StylePage : ControlPage {
  // The first child's bounds, or the control's own, at the latest prepaint.
  std::vector<Bounds<Pixels>> seen;

  // `control` filling the slot, with two squares inside, the first one measured.
  template <class C>
  AnyElement with_squares(C control) {
    // size_full leaves free space around the two 10 px squares, which is what makes centring
    // visible. Measuring the first one is enough: 20 px of squares in 80 px put it at x = 20 + (80
    // - 20) / 2 = 50 when centred and at x = 20 when not.
    return zoda::element::into_any_element(
        std::move(control).size_full().child(kit_overlay_test::measured(square(), seen)).child(square()));
  }
  // `control` measured itself, 30 px wide unless a state says otherwise.
  template <class C>
  AnyElement measured_control(C control) {
    // The base size goes into the control's own style, which the state refinements have to
    // override. 30 differs from the 40, 50, 60 and 70 that the states use, so a refinement that
    // was not applied can't pass for one that was.
    control.style().size.width = px(30);
    control.style().size.height = px(30);
    return zoda::element::into_any_element(kit_overlay_test::measured(std::move(control), seen));
  }
  // An empty list fails the test without ending it, and the zero bounds returned instead keep
  // back() from being called on an empty vector.
  Bounds<Pixels> last() {
    EXPECT_FALSE(seen.empty());
    return seen.empty() ? Bounds<Pixels>{} : seen.back();
  }
};

TEST_F(StylePage, ButtonsTogglesAndTabsCentreTheirChildrenUnlessTheCallerSaysOtherwise) {
  using Build = AnyElement (*)(StylePage&);
  struct Case {
    const char* name;
    Build build;
    // In window coordinates, so the slot's own offset of (20, 20) is included.
    Bounds<Pixels> first_child;
  };
  // Centred: the two squares side by side in the middle of the 80 x 30 slot at (20, 20).
  const Bounds<Pixels> centred = rect(50, 30, 10, 10), corner = rect(20, 20, 10, 10);
  // Display block gives up the centring on both axes, while items_start gives up the vertical half
  // alone: x stays 50 and y goes from 20 + (30 - 10) / 2 = 30 to 20.
  const Case cases[] = {
      {"button", [](StylePage& p) { return p.with_squares(Button("control")); }, centred},
      {"button, display block", [](StylePage& p) { return p.with_squares(Button("control").block()); }, corner},
      {"button, items start: the rest stays",
       [](StylePage& p) { return p.with_squares(Button("control").items_start()); }, rect(50, 20, 10, 10)},
      {"toggle", [](StylePage& p) { return p.with_squares(Toggle("control")); }, centred},
      {"toggle, display block", [](StylePage& p) { return p.with_squares(Toggle("control").block()); }, corner},
      {"tab", [](StylePage& p) { return p.with_squares(Tab("control")); }, centred},
      {"tab, display block", [](StylePage& p) { return p.with_squares(Tab("control").block()); }, corner},
      {"checkbox has no built-in layout", [](StylePage& p) { return p.with_squares(Checkbox("control")); }, corner},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set([this, build = c.build](Lines&) { return build(*this); });
    EXPECT_EQ(last(), c.first_child);
  }
}

TEST_F(StylePage, StateRefinementsWinOverTheStyleInTheirOrder) {
  using Build = AnyElement (*)(StylePage&);
  struct Case {
    const char* name;
    Build build;
    float width;
  };
  // In the disabled rows disabled_style is given before checked_style or selected_style. If the
  // order of the calls decided, those rows would end at 40; the expected 60 ties the order to the
  // states themselves.
  const Case cases[] = {
      {"checkbox, no state holds",
       [](StylePage& p) {
         return p.measured_control(Checkbox("control").checked_style([](StyleRefinement) { return width(40); }));
       },
       30},
      {"checkbox, checked",
       [](StylePage& p) {
         return p.measured_control(Checkbox("control").checked(CheckedState::Checked).checked_style(
             [](StyleRefinement) { return width(40); }));
       },
       40},
      {"checkbox, indeterminate",
       [](StylePage& p) {
         // Both refinements are supplied, so 50 rather than 40 shows which of them the
         // indeterminate state ends on.
         return p.measured_control(Checkbox("control")
                                       .checked(CheckedState::Indeterminate)
                                       .checked_style([](StyleRefinement) { return width(40); })
                                       .indeterminate_style([](StyleRefinement) { return width(50); }));
       },
       50},
      {"checkbox, checked and disabled: disabled last",
       [](StylePage& p) {
         return p.measured_control(Checkbox("control")
                                       .checked(CheckedState::Checked)
                                       .disabled(true)
                                       .disabled_style([](StyleRefinement) { return width(60); })
                                       .checked_style([](StyleRefinement) { return width(40); }));
       },
       60},
      {"button, selected",
       [](StylePage& p) {
         return p.measured_control(
             Button("control").selected(true).selected_style([](StyleRefinement) { return width(40); }));
       },
       40},
      {"button, selected and disabled",
       [](StylePage& p) {
         return p.measured_control(Button("control")
                                       .selected(true)
                                       .disabled(true)
                                       .disabled_style([](StyleRefinement) { return width(60); })
                                       .selected_style([](StyleRefinement) { return width(40); }));
       },
       60},
      {"tab, selected and disabled",
       [](StylePage& p) {
         return p.measured_control(Tab("control")
                                       .selected(true)
                                       .disabled(true)
                                       .disabled_style([](StyleRefinement) { return width(60); })
                                       .selected_style([](StyleRefinement) { return width(40); }));
       },
       60},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set([this, build = c.build](Lines&) { return build(*this); });
    EXPECT_EQ(last().size.width, px(c.width));
  }
}

TEST_F(StylePage, AButtonTakesItsHoverActiveAndFocusStylesOnItsBase) {
  show();
  set([this](Lines&) {
    return measured_control(Button("control")
                                .hover([](StyleRefinement) { return width(50); })
                                .active([](StyleRefinement) { return width(60); })
                                .focus([](StyleRefinement) { return width(70); }));
  });
  EXPECT_EQ(last().size.width, px(30));
  // The point (30, 30) lies within the 30 px base width. The slot's middle at x = 60 would miss
  // the button, which ends at 20 + 30 = 50 until a state widens it.
  move_to(kSlotX + 10, kSlotY + 10);
  EXPECT_EQ(last().size.width, px(50)) << "hovered";
  mouse_down(kSlotX + 10, kSlotY + 10);
  // The pointer is still over the button, so hover holds as well, and 60 instead of 50 shows that
  // active wins over it.
  EXPECT_EQ(last().size.width, px(60)) << "pressed";
  mouse_up(kSlotX + 10, kSlotY + 10);
  // This point is inside the 400 x 300 window but far from the button. With the hover gone and the
  // mouse button released, focus is the state left to set the width.
  move_to(300, 250);
  EXPECT_EQ(last().size.width, px(70)) << "focused by the press";
  blur();
  // The blur ends the last state, and the button built for this frame is back at its base width.
  EXPECT_EQ(last().size.width, px(30));
}

}  // namespace
}  // namespace kit_controls_test
