#include "kit/shell/engine/quickjs/conversions.h"

#include <cmath>

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/values.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

// The value as the refusal shows it; objects by their kind alone, so describing a wrong argument
// never runs script (a toJSON or a getter).
std::string shown(JSContext* ctx, JSValueConst value) {
  if (JS_IsObject(value)) return JS_IsFunction(ctx, value) ? "Function" : JS_IsArray(ctx, value) > 0 ? "Array" : "Object";
  return debug_form(ctx, value);
}

EngineError refuse(JSContext* ctx, std::string_view expected, JSValueConst value) {
  return throw_type_error(ctx, fmt::format("expected {}, got {}", expected, shown(ctx, value)));
}

}  // namespace

EngineResult<std::string> string_argument(JSContext* ctx, JSValueConst value) {
  if (!JS_IsString(value)) return std::unexpected(refuse(ctx, "a string", value));
  return value_text(ctx, value);
}

EngineResult<double> number_argument(JSContext* ctx, JSValueConst value) {
  double d = 0;
  if (!JS_IsNumber(value) || JS_ToFloat64(ctx, &d, value) < 0) return std::unexpected(refuse(ctx, "a number", value));
  return d;
}

EngineResult<bool> boolean_argument(JSContext* ctx, JSValueConst value) {
  if (!JS_IsBool(value)) return std::unexpected(refuse(ctx, "a boolean", value));
  return JS_ToBool(ctx, value) != 0;
}

EngineResult<uint64_t> whole_argument(JSContext* ctx, JSValueConst value, uint64_t max) {
  // Small integers are the common case: no float conversion for them.
  if (JS_VALUE_GET_TAG(value) == JS_TAG_INT) {
    int32_t i = JS_VALUE_GET_INT(value);
    if (i >= 0 && static_cast<uint64_t>(i) <= max) return static_cast<uint64_t>(i);
  } else if (JS_IsNumber(value)) {
    double d = 0;
    JS_ToFloat64(ctx, &d, value);
    double limit = static_cast<double>(std::min(max, MAX_EXACT_WHOLE));
    if (d >= 0 && d <= limit && std::trunc(d) == d) return static_cast<uint64_t>(d);
  }
  return std::unexpected(refuse(ctx, fmt::format("a whole number from 0 to {}", std::min(max, MAX_EXACT_WHOLE)), value));
}

}  // namespace rizi_vivuz::engine::quickjs
