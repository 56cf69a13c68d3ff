// The window's overlays as scripts open and close them: dialogs (a stack), one sheet at an edge,
// toasts and the frame-rate display, all kept by the window's `ShellRoot`. The natives check what
// the script passes and refuse calls outside events and tasks before anything happens, then act
// on the root of the current host call's window.
#pragma once

#include <quickjs.h>

#include <span>
#include <string>
#include <string_view>

#include "kit/shell/engine/quickjs/engine_error.h"
#include "zoda/app/entity_map.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::view {
class ScriptView;
}

namespace rizi_vivuz::engine::quickjs::overlay {

// `__open_dialog`, `__close_dialog`, `__close_all_dialogs`, `__open_sheet`, `__close_sheet`,
// `__push_toast`, `__remove_toast`, `__clear_toasts`, `__show_fps_monitor`, `__hide_fps_monitor`
// (the three queries are the root's own).
EngineResult<void> install(JSContext* ctx);

// The names as messages list them: "a", "a or b", "a, b or c".
std::string listed(std::span<const std::string_view> names);

// A new script view drawing `content` (an object whose `render` gives the overlay's element),
// run by the current call's runtime under its policy.
EngineResult<zoda::Entity<view::ScriptView>> mount(JSContext* ctx, JSValueConst content, zoda::App& app);

}  // namespace rizi_vivuz::engine::quickjs::overlay
