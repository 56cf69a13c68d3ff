#include "kit/shell/engine/quickjs/conversion_budget.h"

#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/engine_patch.h"
#include "kit/shell/engine/quickjs/sandbox.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/values.h"
#include "support/text.h"

namespace rizi_vivuz::engine::quickjs {

bool poll_watchdog(JSContext* ctx) {
  ApplicationContext* app = ApplicationContext::of(ctx);
  if (!app || !app->runtime || !app->runtime->watchdog_says_stop()) return true;
  // The engine's own interruption: the same text, and no script can catch it.
  JS_ThrowInternalError(ctx, "interrupted");
  JSValue error = JS_GetException(ctx);
  JS_SetUncatchableError(ctx, error, 1);
  JS_Throw(ctx, error);
  return false;
}

uint64_t interruptions(JSContext* ctx) {
  ApplicationContext* app = ApplicationContext::of(ctx);
  return app && app->runtime ? app->runtime->watchdog().interrupts : 0;
}

size_t string_length(JSContext*, JSValueConst string) { return JS_GetStringLength(string); }

EngineResult<std::optional<std::string>> text_within(JSContext* ctx, JSValueConst string, size_t max_bytes) {
  // Every UTF-16 unit takes at least one byte of UTF-8: a longer string cannot fit, and is not
  // copied to find that out.
  if (string_length(ctx, string) > max_bytes) return std::optional<std::string>();
  auto text = value_text(ctx, string);
  if (!text) return std::unexpected(text.error());
  if (text->size() > max_bytes) return std::optional<std::string>();
  return std::optional<std::string>(std::move(*text));
}

EngineResult<TextPrefix> text_prefix(JSContext* ctx, JSValueConst string, size_t max_bytes) {
  // The first max_bytes + 1 units take more than max_bytes bytes (a pair they cut in two ends
  // past them): the rest is never copied. The string's slice cuts them off (outside development
  // mode the prototype is frozen, so that is the engine's own).
  const size_t keep = max_bytes + 1;
  JSValue part = JS_DupValue(ctx, string);
  if (string_length(ctx, string) > keep) {
    JSValue slice = JS_GetPropertyStr(ctx, string, "slice");
    JSValue bounds[2] = {JS_NewInt32(ctx, 0), JS_NewInt64(ctx, static_cast<int64_t>(keep))};
    JS_FreeValue(ctx, part);
    part = JS_Call(ctx, slice, string, 2, bounds);
    JS_FreeValue(ctx, slice);
    if (JS_IsException(part)) return std::unexpected(EngineError::exception());
  }
  auto text = value_text(ctx, part);
  JS_FreeValue(ctx, part);
  if (!text) return std::unexpected(text.error());
  TextPrefix out{std::move(*text)};
  if (out.text.size() > max_bytes) {
    out.text.resize(support::text::utf8_valid_prefix(std::string_view(out.text).substr(0, max_bytes)));
    out.cut = true;
  }
  return out;
}

}  // namespace rizi_vivuz::engine::quickjs
