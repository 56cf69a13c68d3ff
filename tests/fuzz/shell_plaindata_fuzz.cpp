// Script values built from bytes go through component plain data and back: nothing crashes, a
// refusal leaves an exception and nothing else, and a value accepted once comes back equal.
#include <quickjs.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "kit/shell/engine/quickjs/component_data.h"
#include "tests/fuzz/script_values.h"

namespace {

namespace qjs = rizi_vivuz::engine::quickjs;

// Builds one script value from the input, converts it to component data, then takes that data to
// script and back again to compare the two results. One engine serves all inputs, so values and
// pending exceptions are freed on both the refused and the accepted path.
void plaindata_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

JSValue plaindata_fuzz_value(JSContext* ctx, fuzz::FuzzBytes& in, int depth) {
  // Values at the edges of number handling: negative zero, the non-finite ones, and neighbours of
  // the 32-bit ranges, such as 2147483648, one above the largest signed value.
  static constexpr double NUMBERS[] = {0.5, -0.0, 1e300, 4294967296.0, 2147483648.0, -2147483649.0,
                                       std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN()};
  uint8_t kind = in.byte();
  // Past depth 20 only scalars are made, which bounds the recursion. Byte 200 gives kind 8, an
  // object, at depth 3, but kind 2, a scalar, at depth 21.
  kind = depth > 20 ? kind % 6 : kind % 12;
  if (kind < 6) return fuzz::script_scalar(ctx, in, kind, 1000, NUMBERS);
  switch (kind) {
    case 6:
    case 7: {
      JSValue array = JS_NewArray(ctx);
      uint8_t n = in.byte() % 6;
      // Setting the property takes over the element's reference, so the caller frees only the
      // outermost value.
      for (uint32_t i = 0; i < n; ++i) JS_SetPropertyUint32(ctx, array, i, plaindata_fuzz_value(ctx, in, depth + 1));
      return array;
    }
    case 8:
    case 9:
    case 10: {
      JSValue object = (in.byte() & 1) ? JS_NewObject(ctx) : JS_NewObjectProto(ctx, JS_NULL);
      static constexpr const char* KEYS[] = {"a", "b", "__proto__", "__id", "0", "k", "__handle", "x"};
      fuzz::script_members(ctx, object, in, KEYS, [&] { return plaindata_fuzz_value(ctx, in, depth + 1); });
      return object;
    }
    default: {
      // Values plain data refuses: functions, symbols, big integers, class instances, promises.
      static constexpr const char* SOURCES[] = {"(() => 1)", "Symbol('s')", "10n", "new (class P {})()",
                                                "Promise.resolve(1)", "new Map()", "({get g() { return 1; }})"};
      return fuzz::script_evaluated(ctx, in, SOURCES);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScriptEngine engine;
  JSContext* ctx = engine.ctx;
  fuzz::FuzzBytes in{std::string_view(reinterpret_cast<const char*>(data), size)};
  JSValue value = plaindata_fuzz_value(ctx, in, 0);

  qjs::DataBudget budget;
  auto first = qjs::component_data_from_js(ctx, value, 0, budget);
  // Freed before the result is looked at, so a refusal does not leak it.
  JS_FreeValue(ctx, value);
  if (!first) {
    // Fetching the exception also clears it, so none is left pending for the next input.
    JSValue error = JS_GetException(ctx);
    plaindata_fuzz_check(!JS_IsUninitialized(error));
    JS_FreeValue(ctx, error);
    return 0;
  }
  auto back = qjs::component_data_into_js(ctx, *first);
  plaindata_fuzz_check(back.has_value());
  // A separate budget, so that whatever the first conversion used does not count against the
  // second.
  qjs::DataBudget again_budget;
  auto again = qjs::component_data_from_js(ctx, *back, 0, again_budget);
  JS_FreeValue(ctx, *back);
  plaindata_fuzz_check(again.has_value() && *again == *first);
  return 0;
}
