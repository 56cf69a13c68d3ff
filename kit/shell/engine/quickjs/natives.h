// The element-building natives a prepared context holds, and the element methods installed as
// natives on the shared element prototype. Every native reaches its runtime through the context's
// record, weakly: once the runtime is going away each call throws the shut-down Error.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/component_registry/data_value.h"
#include "kit/shell/engine/quickjs/ports.h"
#include "zoda/base/rc.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::engine::quickjs {

class ShellRuntime;

// The 61 behaviour names every element has, in table order.
std::span<const std::string_view> behavior_names();
// The eight anchor corners, in table order.
std::span<const std::string_view> anchor_names();

// Sets the name tables and the element-building natives on the global object, in table order.
EngineResult<void> install_name_tables(JSContext* ctx, std::span<const std::string_view> registered_behaviors);
EngineResult<void> install_element_natives(JSContext* ctx);

// Fills the fast element prototype with the generated methods (nullary styles, parameter styles,
// behaviours, then the registered components' methods): native functions reading the element's
// `__id`, created on first use.
EngineResult<void> install_generated_methods(JSContext* ctx, JSValueConst methods,
                                             std::span<const std::string_view> registered_behaviors);

// Reaches the runtime of the context a native runs in, or throws the shut-down Error.
EngineResult<zoda::Rc<ShellRuntime>> reach_runtime(JSContext* ctx);

struct StateOperationFailure;

// One operation on an input's or text area's state, run by the text states inside the current
// host call: its result as plain data, or the failure.
using TokenCall = std::expected<component_registry::ComponentDataValue, StateOperationFailure> (*)(
    bool textarea, zoda::Window& window, zoda::App& app, uint64_t handle, std::string_view operation,
    const component_registry::ComponentDataValue& arguments);

// The interaction layer's natives, until that layer installs its own bodies.
struct InteractionNatives {
  JSCFunction* date_picker = nullptr;
  JSCFunction* view_new = nullptr;
  JSCFunction* view_set_props = nullptr;
  JSCFunction* view_release = nullptr;
  JSCFunction* child_view = nullptr;
  JSCFunction* pagination_items = nullptr;
  TokenCall token_call = nullptr;  // the text states' operations behind the two token natives
};

// The constructors of registered components on `target` (`__zoda_components`), under their names.
EngineResult<void> install_registered_natives(JSContext* ctx, JSValueConst target,
                                              const component_registry::FrozenComponentRegistry& registry);

// `__input_token_call` and `__textarea_token_call`.
EngineResult<void> install_token_natives(JSContext* ctx);
// The port the interaction layer fills; empty entries throw an Error naming the native.
InteractionNatives& interaction_natives();

}  // namespace rizi_vivuz::engine::quickjs
