// Script values built from the fuzzer's bytes, for the shell's targets: the engine they live in,
// scalars, object members, and values only script makes.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <span>
#include <string>

#include "tests/fuzz/fuzz_bytes.h"

namespace fuzz {

// One engine for the whole run: building one per input would dwarf the work under test.
struct ScriptEngine {
  JSRuntime* rt = JS_NewRuntime();
  JSContext* ctx = JS_NewContext(rt);
};

// The scalar `kind` (below 6) names: null, undefined, a boolean, a small integer times `scale`,
// one of `numbers`, or a short text.
inline JSValue script_scalar(JSContext* ctx, FuzzBytes& in, uint8_t kind, int32_t scale,
                             std::span<const double> numbers) {
  switch (kind) {
    case 0: return JS_NULL;
    case 1: return JS_UNDEFINED;
    case 2: return JS_NewBool(ctx, in.byte() & 1);
    case 3: return JS_NewInt32(ctx, static_cast<int8_t>(in.byte()) * scale);
    case 4: return JS_NewFloat64(ctx, numbers[in.byte() % numbers.size()]);
    default: {
      std::string s = in.text(24);
      return JS_NewStringLen(ctx, s.data(), s.size());
    }
  }
}

// Up to four members defined on `object`, each value made by `value()`. A member's key is one of
// `keys`, or a short text when its pick has the top bit; the next bit leaves it configurable
// only, else it is writable and enumerable too.
template <class MakeValue>
void script_members(JSContext* ctx, JSValueConst object, FuzzBytes& in, std::span<const char* const> keys,
                    MakeValue value) {
  uint8_t n = in.byte() % 5;
  for (uint8_t i = 0; i < n; ++i) {
    uint8_t pick = in.byte();
    std::string key = (pick & 0x80) ? in.text(6) : keys[pick % keys.size()];
    JSAtom atom = JS_NewAtomLen(ctx, key.data(), key.size());
    JS_DefinePropertyValue(ctx, object, atom, value(), (pick & 0x40) ? JS_PROP_CONFIGURABLE : JS_PROP_C_W_E);
    JS_FreeAtom(ctx, atom);
  }
}

// The value one of `sources` evaluates to: functions, symbols and the other kinds only script
// makes.
inline JSValue script_evaluated(JSContext* ctx, FuzzBytes& in, std::span<const char* const> sources) {
  const char* source = sources[in.byte() % sources.size()];
  return JS_Eval(ctx, source, std::char_traits<char>::length(source), "<fuzz>", JS_EVAL_TYPE_GLOBAL);
}

}  // namespace fuzz
