// Script values at the boundary: script values read as bridged values, style arguments, element
// ids, the text of an engine error, the error raisers, and the runtime a native holds weakly.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/value.h"
#include "zoda/base/rc.h"

namespace rizi_vivuz::engine::quickjs {

class ShellRuntime;

// The value's text as String() gives it, as UTF-8 (see `replace_lone_surrogates`); the exception
// when that throws.
EngineResult<std::string> value_text(JSContext* ctx, JSValueConst value);

// The engine writes a lone surrogate of a string as a three-byte sequence that no UTF-8 reader
// accepts; each becomes U+FFFD, as browsers encode such strings (in place: both take three bytes).
void replace_lone_surrogates(std::string& text);
// Whether text as the engine writes it holds a lone surrogate.
bool has_lone_surrogate(std::string_view text);

// Texts that errors and logs show (a message, a stack, a thrown value's form) are copied only up
// to this many characters: a script throwing a 100 MB message must not make a 100 MB error text.
inline constexpr size_t shown_text_limit = 1u << 20;
// The value's text (String()) as value_text gives it, or "[N characters, too long to show]".
EngineResult<std::string> shown_text(JSContext* ctx, JSValueConst value);

// null and undefined, booleans, numbers and strings; anything else throws the unsupported-type
// TypeError.
EngineResult<value::Bridged> bridge(JSContext* ctx, JSValueConst value);

// The optional value of a parameterised style call.
struct StyleArgument {
  struct Function {
    friend bool operator==(Function, Function) = default;
  };
  struct Slot {
    uint16_t index = 0;
    friend bool operator==(Slot, Slot) = default;
  };
  std::variant<value::Bridged, Function, Slot> value;

  static EngineResult<StyleArgument> from_js(JSContext* ctx, JSValueConst value);
  friend bool operator==(const StyleArgument&, const StyleArgument&) = default;
};

// The node id a render's result names: a string (through `__text`), an element (`__id`) or an
// entity (through `__child_view`).
EngineResult<uint32_t> element_id(JSContext* ctx, JSValueConst value);

// The engine's description of `error`: an Error's message and stack, the debug form of another
// thrown value, or the binding's own text. Takes (and clears) the pending exception.
std::string describe(JSContext* ctx, const EngineError& error);
// "Int(5)", "String(\"x\")", "Object({...})": the type name and the value.
std::string debug_form(JSContext* ctx, JSValueConst value);

// The text thrown for an element method nobody knows; `suggestion` is the closest style method.
std::string unknown_method(std::string_view name, std::optional<std::string_view> suggestion);

// The failure of a state operation on retained UI state. Inline-token failures carry their kind,
// which scripts read as the Error's `code`.
struct StateOperationFailure {
  enum class TokenError : uint8_t {
    InvalidRange,
    InvalidBoundary,
    InvalidToken,
    OverlappingTokens,
    TextMismatch,
    UnsupportedMode,
    ValidationRejected,
    CompositionActive,
  };
  std::optional<TokenError> token_error;
  std::string message;  // the outermost message
};
std::string_view token_error_code(StateOperationFailure::TokenError e);
// Throws the failure into script and returns the exception marker.
JSValue state_operation_error(JSContext* ctx, const StateOperationFailure& failure);

// A strong handle to the runtime, or the Error "the shell runtime has already shut down".
EngineResult<zoda::Rc<ShellRuntime>> upgrade(const zoda::WeakRc<ShellRuntime>& runtime, JSContext* ctx);

// Guard over the engine's compilation tier. The shell's engine is a pure interpreter: there is
// nothing to suspend, so the guard never suspends and finishing it does nothing.
struct JitSuspension {
  bool suspended = false;
  EngineResult<void> finish() { return {}; }
};

}  // namespace rizi_vivuz::engine::quickjs
