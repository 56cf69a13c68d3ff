/*
 * Turns script values into C++ values, node ids and display text, and turns C++ failures into
 * script errors. A failed conversion returns EngineError::exception() and leaves the thrown value
 * pending in the JSContext, so the caller must either let the engine see that exception or pass
 * the error to describe, which takes it. Text leaves the engine through value_text, which repairs
 * lone surrogates; shown_text puts a size limit in front of it for messages and logs. describe
 * builds on both and clears whatever its own steps threw before it returns.
 */
#include "kit/shell/engine/quickjs/values.h"

#include <cmath>

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/engine_patch.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

constexpr const char* unsupported_argument_text =
    "unsupported argument type; expected null, boolean, number, string or function";
constexpr const char* render_result_text = "render(cx) must return an element, an Entity, or a string";

// A property that is a number with an exact unsigned 32-bit value.
std::optional<uint32_t> u32_property(JSContext* ctx, JSValueConst object, const char* name, bool* failed) {
  JSValue v = JS_GetPropertyStr(ctx, object, name);
  // An exception here means that the lookup itself threw, as a getter can. `failed` tells the
  // caller this apart from a property that is missing or not a fitting number, which gives nullopt
  // with `failed` untouched.
  if (JS_IsException(v)) {
    *failed = true;
    return std::nullopt;
  }
  std::optional<uint32_t> out;
  double d = 0;
  // The range is tested before the cast, which is undefined for a double that does not fit. 7.0
  // gives 7; -1, 1.5, 4294967296 and NaN give nothing, NaN because `d >= 0` is false for it.
  if (JS_IsNumber(v) && JS_ToFloat64(ctx, &d, v) == 0 && d >= 0 && d <= 4294967295.0 && std::trunc(d) == d)
    out = static_cast<uint32_t>(d);
  JS_FreeValue(ctx, v);
  return out;
}

// Calls the global function `name` with one argument and reads its result as a node id. A global
// that is missing or not callable needs no test of its own: JS_Call throws, and that exception is
// returned. `arg` is only borrowed.
EngineResult<uint32_t> call_global_for_id(JSContext* ctx, const char* name, JSValueConst arg) {
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue fn = JS_GetPropertyStr(ctx, global, name);
  JS_FreeValue(ctx, global);
  if (JS_IsException(fn)) return std::unexpected(EngineError::exception());
  JSValue r = JS_Call(ctx, fn, JS_UNDEFINED, 1, &arg);
  JS_FreeValue(ctx, fn);
  if (JS_IsException(r)) return std::unexpected(EngineError::exception());
  uint32_t id = 0;
  int bad = JS_ToUint32(ctx, &id, r);
  JS_FreeValue(ctx, r);
  if (bad) return std::unexpected(EngineError::exception());
  return id;
}

}  // namespace

EngineResult<std::string> value_text(JSContext* ctx, JSValueConst value) {
  size_t len = 0;
  const char* s = JS_ToCStringLen(ctx, &len, value);
  if (!s) return std::unexpected(EngineError::exception());
  // The copy uses the reported length, so text with an embedded NUL stays whole, and it must be
  // made before JS_FreeCString releases the buffer.
  std::string out(s, len);
  JS_FreeCString(ctx, s);
  replace_lone_surrogates(out);
  return out;
}

EngineResult<std::string> shown_text(JSContext* ctx, JSValueConst value) {
  // Converting to a string first gives the length before any UTF-8 is made. value_text then reads
  // the finished string, so a script's own toString runs only once.
  JSValue text = JS_ToString(ctx, value);
  if (JS_IsException(text)) return std::unexpected(EngineError::exception());
  size_t length = JS_GetStringLength(text);
  // A text of exactly 1048576 characters is still shown; one more gives "[1048577 characters, too
  // long to show]".
  EngineResult<std::string> out = length > shown_text_limit
                                      ? EngineResult<std::string>(fmt::format("[{} characters, too long to show]", length))
                                      : value_text(ctx, text);
  JS_FreeValue(ctx, text);
  return out;
}

namespace {

// Surrogates are U+D800 to U+DFFF: 0xED, then 0xA0 to 0xBF, then a continuation byte. The
// position of the next one at or after `from`, or npos.
size_t next_lone_surrogate(std::string_view text, size_t from) {
  // The bound on `at + 2` means a match has all three of its bytes inside the text, which
  // replace_lone_surrogates relies on when it overwrites them.
  for (size_t at = text.find('\xED', from); at != std::string_view::npos && at + 2 < text.size();
       at = text.find('\xED', at + 1)) {
    // The cast matters where char is signed, as 0xA0 would then be negative. ED 9F BF is U+D7FF,
    // an ordinary character, and is passed over; ED A0 80 is U+D800 and matches.
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second >= 0xA0 && second <= 0xBF) return at;
  }
  return std::string_view::npos;
}

}  // namespace

void replace_lone_surrogates(std::string& text) {
  for (size_t at = next_lone_surrogate(text, 0); at != std::string::npos; at = next_lone_surrogate(text, at + 3)) {
    text[at] = '\xEF';
    text[at + 1] = '\xBF';
    text[at + 2] = '\xBD';
  }
}

bool has_lone_surrogate(std::string_view text) { return next_lone_surrogate(text, 0) != std::string_view::npos; }

EngineResult<value::Bridged> bridge(JSContext* ctx, JSValueConst v) {
  if (JS_IsNull(v) || JS_IsUndefined(v)) return value::Bridged::nil();
  if (JS_IsBool(v)) return value::Bridged::boolean(JS_ToBool(ctx, v) != 0);
  if (JS_IsNumber(v)) {
    double d = 0;
    if (JS_ToFloat64(ctx, &d, v) < 0) return std::unexpected(EngineError::exception());
    return value::Bridged::number(d);
  }
  if (JS_IsString(v)) {
    auto text = value_text(ctx, v);
    if (!text) return std::unexpected(text.error());
    return value::Bridged::string(std::move(*text));
  }
  JS_ThrowTypeError(ctx, "%s", unsupported_argument_text);
  return std::unexpected(EngineError::exception());
}

EngineResult<StyleArgument> StyleArgument::from_js(JSContext* ctx, JSValueConst v) {
  // Functions are objects too, so this test must come before the `__slot` lookup. Only the kind is
  // recorded, not the function itself.
  if (JS_IsFunction(ctx, v)) return StyleArgument{Function{}};
  if (JS_IsObject(v)) {
    JSValue slot = JS_GetPropertyStr(ctx, v, "__slot");
    if (JS_IsException(slot)) return std::unexpected(EngineError::exception());
    double d = 0;
    // 65535 is the largest index a uint16_t holds. An object whose `__slot` is absent or outside
    // the range falls through to bridge, which throws the unsupported-type TypeError.
    bool is_slot = JS_IsNumber(slot) && JS_ToFloat64(ctx, &d, slot) == 0 && std::isfinite(d) && d >= 0 && d <= 65535;
    JS_FreeValue(ctx, slot);
    if (is_slot) return StyleArgument{Slot{static_cast<uint16_t>(d)}};
  }
  auto b = bridge(ctx, v);
  if (!b) return std::unexpected(b.error());
  return StyleArgument{std::move(*b)};
}

// `__id` is read before `__entity`, so an object with both counts as an element. An entity also
// needs a `__handle` that is an exact 32-bit number; without one it ends at the TypeError below,
// as numbers and null do.
EngineResult<uint32_t> element_id(JSContext* ctx, JSValueConst v) {
  if (JS_IsString(v)) return call_global_for_id(ctx, "__text", v);
  if (JS_IsObject(v)) {
    bool failed = false;
    if (auto id = u32_property(ctx, v, "__id", &failed)) return *id;
    if (failed) return std::unexpected(EngineError::exception());
    JSValue entity = JS_GetPropertyStr(ctx, v, "__entity");
    if (JS_IsException(entity)) return std::unexpected(EngineError::exception());
    bool is_entity = JS_IsBool(entity) && JS_ToBool(ctx, entity) == 1;
    JS_FreeValue(ctx, entity);
    if (is_entity) {
      auto handle = u32_property(ctx, v, "__handle", &failed);
      if (failed) return std::unexpected(EngineError::exception());
      if (handle) {
        // A number value holds no reference, so `h` needs no JS_FreeValue.
        JSValue h = JS_NewUint32(ctx, *handle);
        return call_global_for_id(ctx, "__child_view", h);
      }
    }
  }
  JS_ThrowTypeError(ctx, "%s", render_result_text);
  return std::unexpected(EngineError::exception());
}

std::string debug_form(JSContext* ctx, JSValueConst v) {
  if (JS_IsUndefined(v)) return "Undefined";
  if (JS_IsNull(v)) return "Null";
  if (JS_IsBool(v)) return JS_ToBool(ctx, v) ? "Bool(true)" : "Bool(false)";
  if (JS_IsNumber(v)) {
    double d = 0;
    JS_ToFloat64(ctx, &d, v);
    // The bound keeps the cast in range and decides where Int ends: 5 gives "Int(5)", while
    // 2147483648 and infinity are written as Float.
    if (std::trunc(d) == d && std::fabs(d) <= 2147483647.0) return fmt::format("Int({})", static_cast<int64_t>(d));
    return "Float(" + value::number_text(d) + ")";
  }
  if (JS_IsString(v)) {
    auto text = shown_text(ctx, v);
    return text ? "String(\"" + *text + "\")" : "String";
  }
  // Converting a symbol to a string throws, so it is named without its text.
  if (JS_IsSymbol(v)) return "Symbol";
  if (JS_IsBigInt(ctx, v)) {
    auto text = value_text(ctx, v);
    return text ? "BigInt(" + *text + ")" : "BigInt";
  }
  if (JS_IsObject(v)) {
    const char* kind = JS_IsFunction(ctx, v) ? "Function" : JS_IsArray(ctx, v) > 0 ? "Array" : "Object";
    JSValue json = JS_JSONStringify(ctx, v, JS_UNDEFINED, JS_UNDEFINED);
    std::string out = kind;
    // Stringifying a cyclic object throws; that exception is dropped and the form is just
    // "Object". A plain function stringifies to undefined, which leaves "Function".
    if (JS_IsException(json)) {
      JS_FreeValue(ctx, JS_GetException(ctx));
    } else if (JS_IsString(json)) {
      if (auto text = shown_text(ctx, json)) out += "(" + *text + ")";
    }
    JS_FreeValue(ctx, json);
    return out;
  }
  return "Value";
}

std::string describe(JSContext* ctx, const EngineError& error) {
  // A Binding error carries its own text, so the context's pending exception is not taken here.
  if (error.kind == EngineError::Kind::Binding) return error.text;
  // JS_GetException hands over the value and clears the pending slot, so `exc` is freed at the
  // end. The early return below needs no free, since null and uninitialized values hold no
  // reference.
  JSValue exc = JS_GetException(ctx);
  if (JS_IsUninitialized(exc) || JS_IsNull(exc)) return "the script engine failed without an exception";
  std::string text;
  if (JS_IsError(ctx, exc)) {
    JSValue message = JS_GetPropertyStr(ctx, exc, "message");
    std::optional<std::string> m;
    if (!JS_IsException(message) && !JS_IsUndefined(message)) {
      if (auto t = shown_text(ctx, message)) m = std::move(*t);
    }
    JS_FreeValue(ctx, message);
    // A message that is missing, or whose getter or conversion throws, is replaced by "error", and
    // the stack is still tried.
    text = m ? *m : "error";
    JSValue stack = JS_GetPropertyStr(ctx, exc, "stack");
    if (!JS_IsException(stack) && !JS_IsUndefined(stack) && !JS_IsNull(stack)) {
      if (auto s = shown_text(ctx, stack); s && !s->empty()) text += "\n" + *s;
    }
    JS_FreeValue(ctx, stack);
  } else {
    text = debug_form(ctx, exc);
  }
  JS_FreeValue(ctx, exc);
  // A failure while describing must not leave an exception behind for the next call.
  JSValue stray = JS_GetException(ctx);
  JS_FreeValue(ctx, stray);
  return text;
}

std::string unknown_method(std::string_view name, std::optional<std::string_view> suggestion) {
  if (suggestion) return fmt::format("unknown element method `{}` (did you mean `{}`?)", name, *suggestion);
  return fmt::format(
      "unknown element method `{}`; it is neither a style method nor one of child, children, when, on_click, "
      "on_change, disabled, selected, checked, overflow_scroll, overflow_x_scroll, overflow_y_scroll, "
      "overflow_scrollbar, overflow_x_scrollbar, overflow_y_scrollbar",
      name);
}

std::string_view token_error_code(StateOperationFailure::TokenError e) {
  using E = StateOperationFailure::TokenError;
  switch (e) {
    case E::InvalidRange: return "InvalidRange";
    case E::InvalidBoundary: return "InvalidBoundary";
    case E::InvalidToken: return "InvalidToken";
    case E::OverlappingTokens: return "OverlappingTokens";
    case E::TextMismatch: return "TextMismatch";
    case E::UnsupportedMode: return "UnsupportedMode";
    case E::ValidationRejected: return "ValidationRejected";
    case E::CompositionActive: return "CompositionActive";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new enumerator lacks its case.
  return "InvalidToken";
}

JSValue state_operation_error(JSContext* ctx, const StateOperationFailure& failure) {
  // Passing the message as an argument to "%s" keeps a percent sign in it from being read as a
  // format directive. Scripts get a TypeError without a `code` here.
  if (!failure.token_error) return JS_ThrowTypeError(ctx, "%s", failure.message.c_str());
  JSValue error = JS_NewError(ctx);
  if (JS_IsException(error)) return error;
  // JS_SetPropertyStr takes ownership of the new string, so it is not freed here.
  JS_SetPropertyStr(ctx, error, "message", JS_NewStringLen(ctx, failure.message.data(), failure.message.size()));
  std::string_view code = token_error_code(*failure.token_error);
  // A failure to set the code still throws the error, without it.
  if (JS_SetPropertyStr(ctx, error, "code", JS_NewStringLen(ctx, code.data(), code.size())) < 0)
    JS_FreeValue(ctx, JS_GetException(ctx));
  // JS_Throw takes over `error`, so it must not be freed or used afterwards.
  return JS_Throw(ctx, error);
}

// If even the Error cannot be created, the exception from that attempt is the pending one, so the
// returned EngineError::exception() holds either way.
EngineResult<zoda::Rc<ShellRuntime>> upgrade(const zoda::WeakRc<ShellRuntime>& runtime, JSContext* ctx) {
  if (auto strong = runtime.upgrade()) return strong;
  JSValue error = JS_NewError(ctx);
  if (!JS_IsException(error)) {
    JS_SetPropertyStr(ctx, error, "message", JS_NewString(ctx, "the shell runtime has already shut down"));
    JS_Throw(ctx, error);
  }
  return std::unexpected(EngineError::exception());
}

}  // namespace rizi_vivuz::engine::quickjs
