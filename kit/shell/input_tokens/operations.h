// The token operations scripts run on a single-line input's or a text area's state: reading its
// content, replacing its text and putting tokens into it, with the refusals scripts receive.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "kit/shell/component_registry/data_value.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/entities/entity_store.h"

namespace rizi_vivuz::input_tokens {

using OperationResult =
    std::expected<component_registry::ComponentDataValue, engine::quickjs::StateOperationFailure>;

// `operation` with its argument list; any change runs inside the application's update of the state.
OperationResult invoke_input(const zoda::Entity<entities::InputState>& state, std::string_view operation,
                             const component_registry::ComponentDataValue::Array& arguments, zoda::Window& window,
                             zoda::App& app);
OperationResult invoke_textarea(const zoda::Entity<entities::TextareaState>& state, std::string_view operation,
                                const component_registry::ComponentDataValue::Array& arguments, zoda::Window& window,
                                zoda::App& app);

// The body of the two token-call natives: the operation on the state under `handle`, looked up in
// the innermost host call's runtime as that call's application.
OperationResult token_call(bool textarea, zoda::Window& window, zoda::App& app, uint64_t handle,
                           std::string_view operation, const component_registry::ComponentDataValue& arguments);

}  // namespace rizi_vivuz::input_tokens
