// One step of a number field, done on its text state: the stepped text replaces the whole text
// through the platform text input's replacement, so it is reported and recorded like an edit.
#include <cmath>

#include "kit/base/input/base/number_text.h"
#include "kit/base/input/base/state.h"
#include "kit/base/number_input/step_value.h"
#include "zoda/base/utf8.h"

namespace dedo_rive::input {

template <class M>
void InputBaseState<M>::apply_number_step(StepDirection direction, zoda::Window& window, Context& cx)
  requires std::is_same_v<M, InputMode>
{
  if (disabled) return;
  const InputEvent refused{.kind = InputEvent::Kind::Step, .direction = direction};
  if (!number_step) {
    cx.emit(refused);
    return;
  }
  const std::string raw = unmask_value();
  double step = number_step->step;
  if (number_step->callback) {
    const std::optional<double> value = parse_number(zoda::utf8::trim_white_space(raw));
    step = (*number_step->callback)(direction, value.value_or(0.0), cx.app());
  }
  const number_input::SteppedText next =
      number_input::step_text(raw, direction, number_step->min, number_step->max, step);
  if (next.not_finite || (next.text && !is_valid_input(*next.text))) {
    cx.emit(refused);
    return;
  }
  if (!next.text) return;
  const ByteRange whole = range_to_utf16({0, text.len()});
  step_replacement = true;
  replace_text_in_range(Utf16Range{whole.start, whole.end}, *next.text, window, cx);
  step_replacement = false;
}

template void InputBaseState<InputMode>::apply_number_step(StepDirection, zoda::Window&, Context&);

}  // namespace dedo_rive::input
