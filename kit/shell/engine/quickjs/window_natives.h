// The window queries scripts may ask in any phase: they answer from the innermost host call's
// window, and refuse with a TypeError outside a host call or while the window is lent out.
#pragma once

#include <quickjs.h>

#include "kit/shell/engine/quickjs/engine_error.h"

namespace rizi_vivuz::engine::quickjs {

// `__window_rem_size`, `__window_line_height`, `__window_bounds`, `__window_appearance`,
// `__window_is_fullscreen`, `__window_is_maximized`.
EngineResult<void> install_window_natives(JSContext* ctx);

}  // namespace rizi_vivuz::engine::quickjs
