// Script values as plain JSON data, and console arguments as printable text. The store and the
// console share one walk: at most 64 levels deep, whole numbers up to 2^53 kept as integers,
// NaN and infinities refused, undefined members and functions left out of objects, arrays
// under the host bridge's length rule.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/shell/engine/quickjs/engine_error.h"
#include "support/json.h"

namespace rizi_vivuz::engine::quickjs::host {

inline constexpr uint32_t json_depth_limit = 64;

// The plain-data form of `value` (top-level calls pass depth 0); a refusal is thrown.
EngineResult<support::json::Value> to_json(JSContext* ctx, JSValueConst value, uint32_t depth = 0);

// The text of one console argument: a string as it is, "undefined", "[function]", else the
// compact JSON form, or "[unprintable]" when there is none (the refusal is discarded).
std::string printable(JSContext* ctx, JSValueConst value);

// The printable texts of a console call's arguments; a call without arguments has one,
// undefined.
std::vector<std::string> printables(JSContext* ctx, int argc, JSValueConst* argv);
// The texts joined by single spaces.
std::string line(const std::vector<std::string>& texts);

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
