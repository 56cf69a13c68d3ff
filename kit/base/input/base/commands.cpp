#include "kit/base/input/base/commands.h"

// One internal header per group of commands, instantiated here once for the three modes.
#include "kit/base/input/base/move_commands_impl.h"
#include "kit/base/input/base/edit_commands_impl.h"
#include "kit/base/input/base/clipboard_commands_impl.h"

namespace dedo_rive::input {

template struct Commands<InputMode>;
template struct Commands<TextareaMode>;
template struct Commands<EditorMode>;

}  // namespace dedo_rive::input
