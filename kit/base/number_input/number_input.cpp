/*
 * Assembles a framed numeric field from a text area and two step buttons, all built anew at each
 * render. One shared step handler serves both button clicks and the Increment and Decrement
 * actions, so mouse and keyboard change the value the same way. Render also brings the state's
 * mask in line and copies its parsed value and focus handle into the frame's accessibility and
 * focus records.
 */
#include "kit/base/number_input/number_input.h"

#include "kit/base/actions.h"
#include "kit/base/input/base/number_text.h"
#include "kit/base/input/input_base.h"
#include "zoda/accessibility/node.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/keymap/context.h"
#include "zoda/window/window.h"

namespace dedo_rive::number_input {

namespace {

// Focuses the text, restarts its caret and steps its value; nothing once the state is gone.
StepHandler default_step(zoda::WeakEntity<NumberState> weak) {
  // The handler holds the state weakly, so a handler that outlives the field does not keep its
  // state alive.
  return StepHandler::make([weak](StepDirection direction, Window& window, App& app) {
    (void)weak.update(app, [&](NumberState& s, NumberState::Context& cx) {
      s.focus_handle.focus(window, cx.app());
      s.blink_cursor.update(cx.app(), [](input::BlinkCursor& b, input::BlinkCursor::Context& bcx) { b.start(bcx); });
      s.apply_number_step(direction, window, cx);
    });
  });
}

// A step button: never the keyboard's, disabled with the component, sized for its layout.
Button step_button(const char* id, std::optional<ButtonDecorator> decorate, bool disabled, bool controls_right,
                   StepHandler step, StepDirection direction) {
  Button prepared(id);
  Button decorated = decorate ? std::move(*decorate)(std::move(prepared)) : std::move(prepared);
  // Applied after the decorator, so a decorator cannot make the button focusable or undo the
  // disabled flag. In the stacked layout the two buttons share the column's height, and the zero
  // minimum lets them shrink below their content.
  Button settled(std::move(decorated).disabled(disabled).focusable(false));
  Button sized = controls_right ? Button(std::move(settled).flex_1().min_h_0()) : Button(std::move(settled).flex_none());
  // Step and direction are captured by value because the click arrives after this function has
  // returned.
  return Button(std::move(sized).on_click(
      [step, direction](const zoda::ClickEvent&, Window& window, App& app) { (*step)(direction, window, app); }));
}

const zoda::KeyContext& number_input_context() {
  static const zoda::KeyContext context = zoda::KeyContext::try_from(kNumberInputContext);
  return context;
}

}  // namespace

AnyElement NumberInputText::render(Window&, App&) && {
  zoda::Div area = zoda::div().flex_1();
  for (AnyElement& child : children_) area.children_list().emplace_back(std::move(child));
  // Refined after flex_1 is set, so a style given by the caller overrides the growing basis.
  area.style().refine(style_);
  return zoda::element::into_any_element(std::move(area));
}

AnyElement NumberInput::render(Window& window, App& app) && {
  // A callback given to on_step replaces the default whole: focusing the text, restarting the
  // caret and changing the value then happen only if that callback does them.
  const StepHandler step = on_step_ ? std::move(*on_step_) : default_step(state_.downgrade());

  // The number mask, unless the owner keeps a mask of its own.
  std::optional<double> value;
  std::optional<zoda::FocusHandle> focus;
  state_.update(app, [&](NumberState& s, NumberState::Context&) {
    // The mask is written only when it differs, so repeated renders leave a state that already has
    // it alone.
    if (!s.keeps_own_mask && s.mask_pattern != input::MaskPattern::number()) s.mask_pattern = input::MaskPattern::number();
    value = input::parse_number(s.text.to_string());
    focus = s.focus_handle;
  });

  Button decrement = step_button("decrement", std::move(decrement_button_), disabled_, controls_right_, step,
                                 StepDirection::Decrement);
  Button increment = step_button("increment", std::move(increment_button_), disabled_, controls_right_, step,
                                 StepDirection::Increment);

  NumberInputText area;
  if (input_) area.children_list().emplace_back(std::move(*input_));
  for (AnyElement& child : children_) area.children_list().emplace_back(std::move(child));

  // Stacked, the increment button sits above the decrement one; otherwise the text lies between
  // decrement on the left and increment on the right.
  zoda::Div row = controls_right_
                      ? zoda::Div(zoda::div().flex().items_center().w_full().h_full().child(std::move(area)).child(
                            zoda::div().flex().flex_col().h_full().child(std::move(increment)).child(
                                std::move(decrement))))
                      : zoda::Div(zoda::div().flex().items_center().w_full().h_full().child(std::move(decrement))
                                      .child(std::move(area))
                                      .child(std::move(increment)));

  // The id includes the state's entity id, which keeps fields over different states apart.
  InputBase frame(InputBase("number-input", state_.entity_id().as_u64())
                      .role(control::RoleOverride::with(zoda::accessibility::Role::SpinButton))
                      .flex()
                      .items_center());
  zoda::Interactivity& record = frame.interactivity();
  // The frame tracks the text state's own focus handle, so the frame and the text share one focus.
  record.tracked_focus_handle = std::move(focus);
  record.aria_mut().numeric_value = value;
  // The flag reaches the buttons, this record and the two action handlers below; the element given
  // to input() is placed as it came.
  record.aria_mut().disabled = disabled_;
  record.key_context = number_input_context();
  // A local copy for the handlers, which run after this consumed component is gone.
  const bool disabled = disabled_;
  // A disabled input lets Up and Down go on to the handlers above it.
  record.on_action<Increment>([step, disabled](const Increment&, Window& w, App& cx) {
    if (disabled) return cx.propagate();
    (*step)(StepDirection::Increment, w, cx);
  });
  record.on_action<Decrement>([step, disabled](const Decrement&, Window& w, App& cx) {
    if (disabled) return cx.propagate();
    (*step)(StepDirection::Decrement, w, cx);
  });
  frame.style().refine(style_);
  frame.children_list().emplace_back(zoda::element::into_any_element(std::move(row)));
  return zoda::element::into_any_element(std::move(frame).render(window, app));
}

}  // namespace dedo_rive::number_input
