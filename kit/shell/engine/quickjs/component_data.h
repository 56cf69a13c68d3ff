// Plain data crossing between script and registered components, both ways, under one budget per
// top-level conversion so that one call cannot build an unbounded host structure.
#pragma once

#include <quickjs.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/shell/component_registry/data_value.h"
#include "kit/shell/engine/quickjs/engine_error.h"

namespace rizi_vivuz::engine::quickjs {

inline constexpr uint32_t PLAIN_DATA_MAX_DEPTH = 16;
inline constexpr size_t PLAIN_DATA_MAX_VALUES = 4096;
inline constexpr size_t PLAIN_DATA_MAX_STRING_BYTES = 1 << 20;
inline constexpr size_t PLAIN_DATA_MAX_KEYS = 1024;
// The host modules' limit on arrays crossing into the host.
inline constexpr double BRIDGE_ARRAY_LIMIT = 10000;

// Shared by every nested value of one conversion; starts at zero.
struct DataBudget {
  size_t values = 0;
  size_t string_bytes = 0;  // string values and object keys together
  size_t keys = 0;
  // The engine's own Object.prototype, looked up once per conversion.
  const void* object_prototype = nullptr;
};

// The `length` of an array bound for the host: a whole, non-negative number of at most 10,000,
// else the TypeError or RangeError is thrown.
EngineResult<uint32_t> bridge_array_len(JSContext* ctx, JSValueConst array);

// Null, booleans, finite numbers, strings, arrays and plain objects (Object.prototype or null
// prototype, data properties only); anything else is thrown as the matching error.
EngineResult<component_registry::ComponentDataValue> component_data_from_js(JSContext* ctx, JSValueConst value,
                                                                            uint32_t depth, DataBudget& budget);
// Objects come back with a null prototype and their keys defined, in order, as own data
// properties (so "__proto__" stays an ordinary key).
EngineResult<JSValue> component_data_into_js(JSContext* ctx, const component_registry::ComponentDataValue& value);

// The argument list of a registered component's state operation: plain data that must be a list.
struct PlainDataArguments {
  std::vector<component_registry::ComponentDataValue> items;

  // One conversion under a fresh budget; a value that is not a list is refused after it.
  static EngineResult<PlainDataArguments> from_js(JSContext* ctx, JSValueConst value);
};

}  // namespace rizi_vivuz::engine::quickjs
