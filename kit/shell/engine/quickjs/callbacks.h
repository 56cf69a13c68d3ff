// The handler names an element description may record, and host-side callback arguments of
// registered components turned into script values.
#pragma once

#include <quickjs.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/shell/engine/quickjs/engine_error.h"

namespace rizi_vivuz::engine::quickjs {

// The interned name of a known handler ("on_click", ..., "dock"); none for any other name.
std::optional<std::string_view> callback_op_name(std::string_view name);

struct CallbackArgument {
  using List = std::vector<CallbackArgument>;
  std::variant<std::string, double, bool, List> value;
};

// Text, number, flag, or an array of converted elements.
EngineResult<JSValue> callback_argument_to_js(JSContext* ctx, const CallbackArgument& argument);

}  // namespace rizi_vivuz::engine::quickjs
