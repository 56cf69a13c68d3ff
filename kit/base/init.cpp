/*
 * Brings the kit up in two stages: the macros below register the action types during static
 * initialisation, then init prepares the shared globals, binds keys and runs the components' own
 * init functions. The bindings made here name a context, so one key can serve several components
 * without clashing.
 */
#include "kit/base/init.h"

#include "kit/base/actions.h"
#include "kit/base/date_picker/date_picker.h"
#include "kit/base/focus_trap/focus_trap.h"
#include "kit/base/global_state.h"
#include "kit/base/input/base/key_map.h"
#include "kit/base/motion/reduce_motion.h"
#include "kit/base/popover/popover.h"
#include "kit/base/root.h"
#include "kit/base/select/combobox.h"
#include "kit/base/select/select.h"
#include "kit/base/text/text_view.h"
#include "kit/base/theme/theme.h"
#include "kit/base/tree.h"
#include "zoda/app/app.h"
#include "zoda/keymap/binding.h"
#include "zoda/platform/platform.h"

// The kit's actions join the framework's registry before main runs. They are registered here,
// beside the entry point, so that every program that sets the kit up links them.
ZODA_REGISTER_ACTION(dedo_rive::actions::Cancel)
ZODA_REGISTER_ACTION(dedo_rive::actions::Confirm)
ZODA_REGISTER_ACTION(dedo_rive::actions::SelectUp)
ZODA_REGISTER_ACTION(dedo_rive::actions::SelectDown)
ZODA_REGISTER_ACTION(dedo_rive::actions::SelectLeft)
ZODA_REGISTER_ACTION(dedo_rive::actions::SelectRight)
ZODA_REGISTER_ACTION(dedo_rive::actions::SelectFirst)
ZODA_REGISTER_ACTION(dedo_rive::actions::SelectLast)
ZODA_REGISTER_ACTION(dedo_rive::actions::SelectPageUp)
ZODA_REGISTER_ACTION(dedo_rive::actions::SelectPageDown)
ZODA_REGISTER_ACTION(dedo_rive::actions::SelectNextColumn)
ZODA_REGISTER_ACTION(dedo_rive::actions::SelectPrevColumn)
ZODA_REGISTER_ACTION(dedo_rive::root::Tab)
ZODA_REGISTER_ACTION(dedo_rive::root::TabPrev)
ZODA_REGISTER_ACTION(dedo_rive::number_input::Increment)
ZODA_REGISTER_ACTION(dedo_rive::number_input::Decrement)

namespace dedo_rive {

void init(zoda::App& cx) {
  using zoda::KeyBinding;
  (void)theme::Theme::global_mut(cx);
  // Code that holds only a const App can look this global up but not create it, so it is put in
  // place before any component is set up.
  GlobalState::init(cx);
  // The platform is asked once, at this call, and the answer is handed on as a plain value.
  reduce_motion::apply_system_reduce_motion(cx, cx.platform().should_reduce_motion());
  // The last argument is the context the binding is limited to. Escape is bound again below for
  // "Sheet" and "ColorPicker" with the same Cancel action, so what it cancels depends on which
  // listener receives it.
  cx.bind_keys({
      KeyBinding::make("escape", actions::Cancel{}, "Dialog"),
      KeyBinding::make("enter", actions::Confirm(false), "Dialog"),
  });
  FocusTrapManager::init(cx);
  popover::init(cx);
  cx.bind_keys({KeyBinding::make("escape", actions::Cancel{}, "Sheet")});
  combobox::init(cx);
  cx.bind_keys({
      KeyBinding::make("enter", actions::Confirm(false), "ColorPicker"),
      KeyBinding::make("escape", actions::Cancel{}, "ColorPicker"),
  });
  select::init(cx);
  // Inside this context Up and Down dispatch the two number actions registered above, not a caret
  // movement.
  cx.bind_keys({
      KeyBinding::make("up", number_input::Increment{}, "NumberInput"),
      KeyBinding::make("down", number_input::Decrement{}, "NumberInput"),
  });
  time_field::init(cx);
  input::state::init(cx);
  tree::init(cx);
  text::text_view::init(cx);
  root::init(cx);
}

}  // namespace dedo_rive
