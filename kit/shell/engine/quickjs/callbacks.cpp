/*
 * Checks handler names against a fixed table and builds script values out of host-side callback
 * arguments. The two functions share no state. The conversion calls itself for nested lists and
 * gives the caller either an owned value or an engine error.
 */
#include "kit/shell/engine/quickjs/callbacks.h"

#include <array>

namespace rizi_vivuz::engine::quickjs {

namespace {

// The size is written out, so it has to match the list: a larger size would leave empty views at
// the end, and those would match an empty name.
constexpr std::array<std::string_view, 26> callback_names = {
    "on_click",       "on_hover",         "on_change",        "on_resize",
    "on_size_change", "on_confirm",       "on_dismiss",       "on_step",
    "on_item_click",  "on_item_secondary_click", "on_link_click", "on_mouse_move",
    "on_mouse_down_out", "on_key_down",   "on_key_up",        "on_modifiers_changed",
    "on_drop",        "on_scroll_wheel",  "on_open_change",   "token",
    "on_token_click", "on_token_hover",   "tab_bar",          "empty_group",
    "drop_indicator", "dock",
};

}  // namespace

std::optional<std::string_view> callback_op_name(std::string_view name) {
  // The returned view is the table's own, over a string literal, so it stays valid after the
  // caller's text is gone.
  for (std::string_view known : callback_names)
    if (known.size() == name.size() && known == name) return known;
  return std::nullopt;
}

EngineResult<JSValue> callback_argument_to_js(JSContext* ctx, const CallbackArgument& argument) {
  if (auto* text = std::get_if<std::string>(&argument.value)) {
    JSValue v = JS_NewStringLen(ctx, text->data(), text->size());
    if (JS_IsException(v)) return std::unexpected(EngineError::exception());
    return v;
  }
  if (auto* number = std::get_if<double>(&argument.value)) return JS_NewFloat64(ctx, *number);
  if (auto* flag = std::get_if<bool>(&argument.value)) return JS_NewBool(ctx, *flag);
  const auto& list = std::get<CallbackArgument::List>(argument.value);
  JSValue array = JS_NewArray(ctx);
  if (JS_IsException(array)) return std::unexpected(EngineError::exception());
  for (uint32_t i = 0; i < list.size(); ++i) {
    auto element = callback_argument_to_js(ctx, list[i]);
    // JS_SetPropertyUint32 takes over the element even when it fails, so only the array is left to
    // free here.
    if (!element || JS_SetPropertyUint32(ctx, array, i, *element) < 0) {
      JS_FreeValue(ctx, array);
      return std::unexpected(element ? EngineError::exception() : element.error());
    }
  }
  return array;
}

}  // namespace rizi_vivuz::engine::quickjs
