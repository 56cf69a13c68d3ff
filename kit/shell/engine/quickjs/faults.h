// Failures of an application's code after it loaded (a render, an event handler, a task, a promise
// continuation, a saved version that did not load) are kept as the application's latest fault:
// its root view says so over its last render, and the runtime's host hears of every change
// (`RuntimeHooks::application_fault`), so that a window can list what failed and where. A clean
// render of the root view clears a fault of running code; only a load clears a failed load.
#pragma once

#include <quickjs.h>

#include <string>

#include "kit/shell/engine/quickjs/application_context.h"

namespace rizi_vivuz::engine::quickjs {

// Notes `text` (the engine's description) as what `what` did, and redraws the root view through
// the innermost call's application, when there is one.
void note_fault(ApplicationContext& app, std::string what, std::string text, bool load = false);
// The same for the application of an engine context; nothing for a context of no application.
void note_fault(JSContext* ctx, std::string what, std::string text);
// The root view rendered cleanly: a fault of running code goes. `first` is the load's first
// render, which the host hears of even without a fault (a reload replaced the failed load).
void rendered_cleanly(ApplicationContext& app, bool first);

}  // namespace rizi_vivuz::engine::quickjs
