// The three queries scripts ask of the window's shell root, legal in every phase:
// `__has_active_dialog`, `__has_active_sheet` and `__fps_monitor_visible`.
#pragma once

#include <quickjs.h>

#include "kit/shell/engine/quickjs/engine_error.h"

namespace rizi_vivuz::root {

engine::quickjs::EngineResult<void> install_root_queries(JSContext* ctx);

}  // namespace rizi_vivuz::root
