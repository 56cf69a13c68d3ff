// The number input in a headless window: Up and Down step only while the keyboard is inside it,
// a disabled input lets them pass, the step buttons never take the keyboard and a click on one
// puts it on the text, an owner's callback replaces the default step, the number mask unless the
// owner keeps its own, and what assistive technology is told.
#include "kit/base/number_input/number_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../init/kit_window.h"
#include "kit/base/actions.h"
#include "kit/base/init.h"
#include "kit/base/input/input.h"
#include "zoda/accessibility/node.h"
#include "zoda/accessibility/tree.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/keystroke.h"

namespace kit_number_input_test {
namespace {

using dedo_rive::Button;
using dedo_rive::NumberInput;
using dedo_rive::input::InputMode;
using dedo_rive::input::MaskPattern;
using dedo_rive::input::StepDirection;
using dedo_rive::number_input::NumberState;
using zoda::App;
using zoda::Window;
using zoda::accessibility::Node;
using zoda::accessibility::Role;
using zoda::accessibility::TreeUpdate;
using Lines = std::vector<std::string>;
namespace number_input = dedo_rive::number_input;

// An outer box that logs the steps reaching it; inside, a focusable box elsewhere and a number
// input 200 px wide whose buttons are 20 px on either side (or stacked on the right).
struct NumberPage : kit_init_test::LoggingKitWindow {
  bool disabled = false;
  bool controls_right = false;
  bool own_step = false;
  std::optional<zoda::Entity<NumberState>> state;
  zoda::FocusHandle elsewhere = t.update([](App& app) { return app.focus_handle().tab_stop(true); });

  void SetUp() override {
    t.update([](App& app) { dedo_rive::init(app); });
    in_window_setup();
  }
  void in_window_setup() {
    open([this](Window& window, App& app) { return build(window, app); });
    in_update([this](Window& window, App& app) {
      state = app.new_entity<NumberState>([&](NumberState::Context& cx) { return NumberState(window, cx); });
      state->update(app, [&](NumberState& s, NumberState::Context& cx) {
        s.number_step->step = 0.1;
        s.number_step->min = 0;
        s.number_step->max = 10;
        s.set_value("1.50", window, cx);
      });
    });
    rerender();
  }
  static Button sized(Button button) {
    button.style().size.width = zoda::px(20);
    button.style().size.height = zoda::px(20);
    return button;
  }

  zoda::AnyElement build(Window& window, App& app) {
    zoda::element::Stateful<zoda::Div> outer = zoda::div().id("outer");
    outer.size_full();
    outer.interactivity().on_action<number_input::Increment>(
        [this](const number_input::Increment&, Window&, App&) { log.push_back("outer up"); });
    outer.interactivity().on_action<number_input::Decrement>(
        [this](const number_input::Decrement&, Window&, App&) { log.push_back("outer down"); });
    zoda::element::Stateful<zoda::Div> other = zoda::div().id("elsewhere").track_focus(elsewhere);
    other.style().size.height = zoda::px(20);
    outer.children_list().emplace_back(zoda::element::into_any_element(std::move(other)));
    if (state) {
      NumberInput input = NumberInput(*state)
                              .input(dedo_rive::Input(*state).render(window, app))
                              .decrement_button([](Button b) { return sized(std::move(b)); })
                              .increment_button([](Button b) { return sized(std::move(b)); })
                              .disabled(disabled)
                              .controls_right(controls_right);
      input.style().size.width = zoda::px(200);
      input.style().size.height = zoda::px(40);
      if (own_step) {
        input = NumberInput(std::move(input).on_step([this](StepDirection d, Window&, App&) {
          log.push_back(d == StepDirection::Increment ? "own up" : "own down");
        }));
      }
      outer.children_list().emplace_back(zoda::element::into_any_element(std::move(input)));
    }
    return zoda::element::into_any_element(std::move(outer));
  }
  std::string text() {
    return t.read([&](const App& app) { return state->read(app).text.to_string(); });
  }
  bool text_focused() {
    bool focused = false;
    in_update([&](Window& window, App& app) { focused = window.focused_id() == state->read(app).focus_handle.id(); });
    return focused;
  }
  void focus_text() {
    focus(t.read([&](const App& app) { return state->read(app).focus_handle; }));
  }
  void set(std::string_view value) {
    in_update([&](Window& window, App& app) {
      state->update(app, [&](NumberState& s, NumberState::Context& cx) { s.set_value(value, window, cx); });
    });
    rerender();
  }
  std::optional<Node> spin_node() {
    const std::vector<zoda::Box>& updates = t.platform_window(*handle).a11y_updates();
    for (auto it = updates.rbegin(); it != updates.rend(); ++it)
      for (const auto& [id, node] : it->downcast<TreeUpdate>().nodes)
        if (node.role == Role::SpinButton) return node;
    return std::nullopt;
  }
};

TEST_F(NumberPage, UpAndDownStepOnlyWhileTheKeyboardIsInsideTheFrame) {
  focus(elsewhere);
  EXPECT_EQ(key("up"), Lines{});
  EXPECT_EQ(text(), "1.50");
  focus_text();
  EXPECT_EQ(key("up"), Lines{});
  EXPECT_EQ(text(), "1.60");
  EXPECT_EQ(key("down"), Lines{});
  EXPECT_EQ(key("down"), Lines{});
  EXPECT_EQ(text(), "1.40");
  // At a bound the step is silent and the action still stops here.
  set("10");
  EXPECT_EQ(key("up"), Lines{});
  EXPECT_EQ(text(), "10");
}

TEST_F(NumberPage, ADisabledInputLetsBothKeysPassAndItsButtonsDoNothing) {
  disabled = true;
  rerender();
  focus_text();
  EXPECT_EQ(key("up"), Lines{"outer up"});
  EXPECT_EQ(key("down"), Lines{"outer down"});
  EXPECT_EQ(text(), "1.50");
  (void)click(190, 40);
  EXPECT_EQ(text(), "1.50");
}

TEST_F(NumberPage, TheButtonsStepPutTheKeyboardOnTheTextAndNeverTakeItThemselves) {
  struct Case {
    bool controls_right;
    float x, y;  // where the button lies
    const char* text;
  };
  const Case cases[] = {
      {false, 10, 40, "1.40"},   // decrement on the left
      {false, 190, 40, "1.60"},  // increment on the right
      {true, 190, 30, "1.60"},   // stacked on the right: increment above
      {true, 190, 50, "1.40"},   // decrement below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.controls_right ? "right " : "sides ") << c.x << "," << c.y);
    controls_right = c.controls_right;
    set("1.50");
    focus(elsewhere);
    (void)click(c.x, c.y);
    EXPECT_EQ(text(), c.text);
    EXPECT_TRUE(text_focused());
  }
  // Tab never stops on a button: from the text it goes on to the other stop and back.
  focus_text();
  in_update([](Window& window, App& app) { window.focus_next(app); });
  EXPECT_FALSE(text_focused());
  in_update([&](Window& window, App&) { EXPECT_EQ(window.focused_id(), elsewhere.id()); });
  in_update([](Window& window, App& app) { window.focus_next(app); });
  EXPECT_TRUE(text_focused());
}

TEST_F(NumberPage, AnOwnersStepCallbackReplacesTheDefaultStep) {
  own_step = true;
  rerender();
  focus_text();
  EXPECT_EQ(key("up"), Lines{"own up"});
  EXPECT_EQ(click(10, 40), Lines{"own down"});
  EXPECT_EQ(text(), "1.50");
}

TEST_F(NumberPage, EveryRenderSetsTheNumberMaskUnlessTheOwnerKeepsItsOwn) {
  auto mask = [&] { return t.read([&](const App& app) { return state->read(app).mask_pattern; }); };
  EXPECT_EQ(mask(), MaskPattern::number());
  in_update([&](Window&, App& app) {
    state->update(app, [](NumberState& s, auto&) {
      s.mask_pattern = MaskPattern::number(1);
      s.keeps_own_mask = true;
    });
  });
  rerender();
  EXPECT_EQ(mask(), MaskPattern::number(1));
  in_update([&](Window&, App& app) { state->update(app, [](NumberState& s, auto&) { s.keeps_own_mask = false; }); });
  rerender();
  EXPECT_EQ(mask(), MaskPattern::number());
}

TEST_F(NumberPage, AssistiveTechnologyHearsASpinButtonWithItsValueAndDisabledFlag) {
  (void)t.platform_window(*handle).simulate_a11y_activation();
  t.run_until_parked();
  rerender();
  std::optional<Node> node = spin_node();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->numeric_value, 1.5);
  EXPECT_FALSE(node->disabled);
  // Text that does not parse announces no value.
  in_update([&](Window&, App& app) { state->update(app, [](NumberState& s, auto&) { s.mask_pattern = MaskPattern{}; s.keeps_own_mask = true; }); });
  set("1.5x");
  disabled = true;
  rerender();
  node = spin_node();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->numeric_value, std::nullopt);
  EXPECT_TRUE(node->disabled);
}

}  // namespace
}  // namespace kit_number_input_test
