#include "kit/shell/engine/quickjs/conversion_budget.h"

#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/engine_patch.h"
#include "kit/shell/engine/quickjs/sandbox.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/values.h"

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

}  // namespace rizi_vivuz::engine::quickjs
