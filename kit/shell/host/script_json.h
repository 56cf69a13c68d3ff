// Script values as plain JSON data, and console arguments as printable text. Both share one
// walk: at most 64 levels deep, whole numbers up to 2^53 kept as integers, NaN and infinities
// refused, undefined members and functions left out of objects, arrays under the host bridge's
// length rule; and, for one conversion, at most a million values visited and 8 MiB of text made
// (a repeated reference counts each time it is reached), with the watchdog asked on the way.
#pragma once

#include <quickjs.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kit/shell/engine/quickjs/engine_error.h"
#include "support/json.h"

namespace rizi_vivuz::engine::quickjs::host {

inline constexpr uint32_t json_depth_limit = 64;
// One conversion's limits: values visited and bytes of text made.
inline constexpr size_t conversion_value_limit = 1'000'000;
inline constexpr size_t conversion_byte_limit = 8u << 20;

// The plain-data form of `value` (top-level calls pass depth 0); a refusal is thrown, a value
// past the conversion limits as a RangeError naming them.
EngineResult<support::json::Value> to_json(JSContext* ctx, JSValueConst value, uint32_t depth = 0);

// A console call's line: each argument's text (a string as it is, "undefined", "[function]",
// else the compact JSON form, or "[unprintable]" when there is none, the refusal discarded)
// joined by single spaces; a call without arguments prints undefined. Past the conversion
// limits the line ends with what was made so far and "… (output cut at N bytes)". Only an
// interruption by the watchdog fails, and it is left pending.
EngineResult<std::string> printable_line(JSContext* ctx, int argc, JSValueConst* argv);

// A JSON string's own characters; any other value as its compact JSON text.
std::string text_of(const support::json::Value& json);

// A Uint8Array owning `bytes` (no copy is made).
JSValue uint8_array(JSContext* ctx, std::string bytes);

// Copies the bytes a Uint8Array views into `out`. Anything else is NotUint8Array; a view whose
// buffer was detached is Detached; Failed leaves an exception pending.
enum class BytesOf : uint8_t { Bytes, NotUint8Array, Detached, Failed };
BytesOf uint8_array_bytes(JSContext* ctx, JSValueConst value, std::string& out);

// An engine object that keeps `value` alive until the engine frees it: the data of natives that
// need host state (a socket, a connection). `held` answers it back.
JSValue holder_object(JSContext* ctx, std::shared_ptr<void> value);
const std::shared_ptr<void>& held(JSValueConst holder);

// Releases what JS_GetOwnPropertyNames answered.
void free_property_names(JSContext* ctx, JSPropertyEnum* names, uint32_t count);

}  // namespace rizi_vivuz::engine::quickjs::host
