// The natives behind `cx.sleep`, `cx.spawn`, `cx.timer.after` and `cx.timer.every`.
#pragma once

#include <quickjs.h>

#include "kit/shell/engine/quickjs/engine_error.h"

namespace rizi_vivuz::engine::quickjs::scheduler {

// Defines `__sleep`, `__spawn`, `__timer_after` and `__timer_every` on the global object.
EngineResult<void> install(JSContext* ctx);

}  // namespace rizi_vivuz::engine::quickjs::scheduler
