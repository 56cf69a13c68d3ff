// Script values built from the fuzzer's bytes, for the shell's targets: the engine they live in,
// scalars, object members, and values only script makes.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_bytes.h"

namespace fuzz {

// One engine for the whole run: building one per input would dwarf the work under test.
struct ScriptEngine {
  JSRuntime* rt = JS_NewRuntime();
  JSContext* ctx = JS_NewContext(rt);
};

// The context of the run's one engine, made at the first input.
inline JSContext* script_context() {
  static ScriptEngine engine;
  return engine.ctx;
}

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

// A value graph built from the bytes: scalars, arrays with holes and an over-long length,
// objects with odd keys, references back to containers made earlier (shared parts and cycles),
// pairs of one container (a few of them nest into a graph whose paths are exponentially many),
// long chains past the nesting limit, and values only script makes. Every container is held once
// more in `made`, for release_graph.
inline JSValue script_graph(JSContext* ctx, FuzzBytes& in, int depth, std::vector<JSValue>& made) {
  static constexpr double numbers[] = {1.5, -0.0, 9007199254740992.0, 9007199254740994.0, 1e300, -2147483649.0,
                                       std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN()};
  uint8_t kind = in.byte();
  kind = depth > 80 ? kind % 6 : kind % 15;
  if (kind < 6) return script_scalar(ctx, in, kind, 100000, numbers);
  switch (kind) {
    case 6:
    case 7: {
      JSValue array = JS_NewArray(ctx);
      made.push_back(JS_DupValue(ctx, array));
      uint8_t n = in.byte() % 6;
      for (uint32_t i = 0; i < n; ++i) {
        uint8_t hole = in.byte();
        if (hole % 7 == 0) continue;  // a hole
        JS_SetPropertyUint32(ctx, array, i, script_graph(ctx, in, depth + 1, made));
      }
      if (in.byte() % 17 == 0) JS_SetPropertyStr(ctx, array, "length", JS_NewInt32(ctx, 10001));
      return array;
    }
    case 8:
    case 9:
    case 10: {
      JSValue object = JS_NewObject(ctx);
      made.push_back(JS_DupValue(ctx, object));
      static constexpr const char* keys[] = {"a", "b", "0", "__proto__", "k"};
      script_members(ctx, object, in, keys, [&] { return script_graph(ctx, in, depth + 1, made); });
      return object;
    }
    case 11: {
      // A reference to a container made earlier: shared, or a cycle when it is an ancestor.
      if (made.empty()) return JS_NULL;
      return JS_DupValue(ctx, made[in.byte() % made.size()]);
    }
    case 12: {
      // A long chain, to reach the nesting limit.
      uint8_t levels = in.byte() % 72;
      JSValue v = JS_NewInt32(ctx, 1);
      for (uint8_t i = 0; i < levels; ++i) {
        JSValue wrap = JS_NewArray(ctx);
        JS_SetPropertyUint32(ctx, wrap, 0, v);
        v = wrap;
      }
      return v;
    }
    case 13: {
      // Pairs of pairs of one value: `levels` arrays, 2^levels paths to the leaf.
      uint8_t levels = in.byte() % 64;
      JSValue v = in.byte() & 1 ? JS_NewInt32(ctx, 1) : script_scalar(ctx, in, 5, 1, numbers);
      for (uint8_t i = 0; i < levels; ++i) {
        JSValue pair = JS_NewArray(ctx);
        JS_SetPropertyUint32(ctx, pair, 0, JS_DupValue(ctx, v));
        JS_SetPropertyUint32(ctx, pair, 1, v);
        v = pair;
      }
      return v;
    }
    default: {
      static constexpr const char* sources[] = {"(() => 1)", "Symbol('s')", "10n", "new Date(0)",
                                                "({m() {}, u: undefined})", "new Map([[1, 2]])"};
      return script_evaluated(ctx, in, sources);
    }
  }
}

// Breaks the cycles through the containers of a graph and releases them.
inline void release_graph(JSContext* ctx, std::vector<JSValue>& made) {
  for (JSValue container : made) {
    JSPropertyEnum* names = nullptr;
    uint32_t count = 0;
    if (JS_GetOwnPropertyNames(ctx, &names, &count, container, JS_GPN_STRING_MASK) == 0) {
      for (uint32_t i = 0; i < count; ++i) {
        JS_DeleteProperty(ctx, container, names[i].atom, 0);
        JS_FreeAtom(ctx, names[i].atom);
      }
      js_free(ctx, names);
    }
    JS_FreeValue(ctx, container);
  }
  made.clear();
}

}  // namespace fuzz
