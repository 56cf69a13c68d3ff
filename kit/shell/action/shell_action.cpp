/*
 * Builds the action from its name and registers its type with the framework.
 */
#include "kit/shell/action/shell_action.h"

#include <utility>

namespace rizi_vivuz::action {

ShellAction::ShellAction(zoda::SharedString name) : action(std::move(name)) {}

}  // namespace rizi_vivuz::action

ZODA_REGISTER_ACTION(rizi_vivuz::action::ShellAction)
