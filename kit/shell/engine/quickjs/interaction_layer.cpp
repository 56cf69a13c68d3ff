/*
 * Switches a fixed set of globals installers and native hooks on and off together, behind one
 * process-wide flag. Installing twice adds nothing twice, and removing without an earlier install
 * does nothing. The flag is not a count: after two installs, a single remove takes the whole layer
 * out.
 */
#include "kit/shell/engine/quickjs/interaction_layer.h"

#include "kit/shell/engine/quickjs/dock_api.h"
#include "kit/shell/engine/quickjs/entity_api.h"
#include "kit/shell/engine/quickjs/natives.h"
#include "kit/shell/engine/quickjs/nested_views.h"
#include "kit/shell/engine/quickjs/overlay.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/window_api.h"
#include "kit/shell/input_tokens/operations.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

bool installed = false;

}  // namespace

// Whatever is added here needs its counterpart in remove_interaction_layer(), or it would stay
// behind after removal and be registered again by the next install.
void install_interaction_layer() {
  if (installed) return;
  installed = true;
  ShellRuntime::add_globals_installer(&entity_api::install);
  ShellRuntime::add_globals_installer(&window_api::install);
  ShellRuntime::add_globals_installer(&overlay::install);
  ShellRuntime::add_globals_installer(&dock_api::install);
  ShellRuntime::add_globals_installer(&dock_api::install_elements);
  interaction_natives().token_call = &input_tokens::token_call;
  install_nested_view_natives();
}

void remove_interaction_layer() {
  if (!installed) return;
  installed = false;
  ShellRuntime::remove_globals_installer(&entity_api::install);
  ShellRuntime::remove_globals_installer(&window_api::install);
  ShellRuntime::remove_globals_installer(&overlay::install);
  ShellRuntime::remove_globals_installer(&dock_api::install);
  ShellRuntime::remove_globals_installer(&dock_api::install_elements);
  interaction_natives().token_call = nullptr;
  remove_nested_view_natives();
}

}  // namespace rizi_vivuz::engine::quickjs
