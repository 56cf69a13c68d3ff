// The window interface of scripts beside the landed queries: three more queries (legal in every
// phase with a host call), the window's actions and action dispatch (only while an event or a
// task is handled), and `cx.bind_keys`, which checks a whole list of bindings before it installs
// any of them into the application's keymap.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kit/shell/engine/quickjs/engine_error.h"

namespace rizi_vivuz::engine::quickjs::window_api {

// `__window_is_active`, `__window_viewport_size`, `__window_mouse_position`, the nine window
// changes, `__dispatch_action` and `__bind_keys`.
EngineResult<void> install(JSContext* ctx);

// One entry of a binding list after its checks.
struct Binding {
  std::string keystroke;  // one chord or several, separated by white space
  std::string action;
  std::optional<std::string> context;
};

// What a script gives for one binding, before its checks: each field as given when it is text.
struct BindingInput {
  std::optional<std::string> keystroke;
  std::optional<std::string> action;
  std::optional<std::string> context;
};

// The bindings, or the refusal of the first entry that fails ("binding 1 has an empty
// `action`", ...); nothing is installed unless all pass.
std::expected<std::vector<Binding>, std::string> validate_bindings(const std::vector<BindingInput>& entries);

}  // namespace rizi_vivuz::engine::quickjs::window_api
