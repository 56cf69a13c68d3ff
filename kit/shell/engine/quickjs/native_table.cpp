/*
 * Turns table entries into magic C functions on the global object; those set before a failure
 * stay.
 */
#include "kit/shell/engine/quickjs/native_table.h"

namespace rizi_vivuz::engine::quickjs {

EngineResult<void> install_magic_natives(JSContext* ctx, std::span<const MagicNative> natives) {
  JSValue global = JS_GetGlobalObject(ctx);
  bool ok = true;
  for (const MagicNative& n : natives) {
    JSValue fn = JS_NewCFunctionMagic(ctx, n.fn, n.name, n.length, JS_CFUNC_generic_magic, n.magic);
    // JS_SetPropertyStr takes over fn even when it fails, so nothing is freed here.
    ok = !JS_IsException(fn) && JS_SetPropertyStr(ctx, global, n.name, fn) >= 0;
    if (!ok) break;
  }
  JS_FreeValue(ctx, global);
  if (!ok) return std::unexpected(EngineError::exception());
  return {};
}

}  // namespace rizi_vivuz::engine::quickjs
