// QuickJS as the mods use it: ES modules through our own loader, promise jobs, memory limits.
#include <quickjs.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {

struct Sources {
  std::map<std::string, std::string> files;
};

char* normalize(JSContext* ctx, const char*, const char* name, void*) { return js_strdup(ctx, name); }

JSModuleDef* load(JSContext* ctx, const char* name, void* opaque) {
  auto* sources = static_cast<Sources*>(opaque);
  auto it = sources->files.find(name);
  if (it == sources->files.end()) {
    JS_ThrowReferenceError(ctx, "no module %s", name);
    return nullptr;
  }
  JSValue compiled = JS_Eval(ctx, it->second.data(), it->second.size(), name, JS_EVAL_TYPE_MODULE | JS_EVAL_FLAG_COMPILE_ONLY);
  if (JS_IsException(compiled)) return nullptr;
  auto* module = static_cast<JSModuleDef*>(JS_VALUE_GET_PTR(compiled));
  JS_FreeValue(ctx, compiled);
  return module;
}

std::string global_string(JSContext* ctx, const char* name) {
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue v = JS_GetPropertyStr(ctx, global, name);
  const char* s = JS_ToCString(ctx, v);
  std::string out = s ? s : "";
  JS_FreeCString(ctx, s);
  JS_FreeValue(ctx, v);
  JS_FreeValue(ctx, global);
  return out;
}

TEST(QuickJs, ModulesThroughOurLoaderAndPromiseJobs) {
  Sources sources;
  sources.files["util"] = "export const greet = (n) => `hello ${n}`;";
  sources.files["main"] =
      "import { greet } from 'util';\n"
      "globalThis.result = 'pending';\n"
      "Promise.resolve(greet('mods')).then((v) => { globalThis.result = v; });\n";
  JSRuntime* rt = JS_NewRuntime();
  JSContext* ctx = JS_NewContext(rt);
  JS_SetModuleLoaderFunc(rt, normalize, load, &sources);

  const std::string& main = sources.files["main"];
  JSValue r = JS_Eval(ctx, main.data(), main.size(), "main", JS_EVAL_TYPE_MODULE);
  ASSERT_FALSE(JS_IsException(r));
  JS_FreeValue(ctx, r);
  EXPECT_EQ(global_string(ctx, "result"), "pending");  // the reaction waits for the job queue

  JSContext* job_ctx = nullptr;
  int jobs = 0;
  while (JS_ExecutePendingJob(rt, &job_ctx) > 0) ++jobs;
  EXPECT_GT(jobs, 0);
  EXPECT_EQ(global_string(ctx, "result"), "hello mods");

  JS_FreeContext(ctx);
  JS_FreeRuntime(rt);
}

TEST(QuickJs, MemoryLimitStopsARunawayScript) {
  JSRuntime* rt = JS_NewRuntime();
  JS_SetMemoryLimit(rt, 4 << 20);
  JSContext* ctx = JS_NewContext(rt);
  const char* code = "let a = []; for (;;) a.push(new Array(1000).fill(1));";
  JSValue r = JS_Eval(ctx, code, std::strlen(code), "<runaway>", JS_EVAL_TYPE_GLOBAL);
  ASSERT_TRUE(JS_IsException(r));
  JSValue error = JS_GetException(ctx);
  const char* text = JS_ToCString(ctx, error);
  EXPECT_NE(std::string(text ? text : "").find("out of memory"), std::string::npos) << (text ? text : "");
  JS_FreeCString(ctx, text);
  JS_FreeValue(ctx, error);
  JS_FreeContext(ctx);
  JS_FreeRuntime(rt);
}

// An error thrown where the heap has not one byte left cannot be made: null is thrown instead, and
// no stack trace is hung on it (doing so threw again, without end, until the C stack overflowed).
TEST(QuickJs, AnErrorThrownWithTheHeapFullIsNullNotAStackOverflow) {
  JSRuntime* rt = JS_NewRuntime();
  JSContext* ctx = JS_NewContext(rt);
  JSMemoryUsage usage;
  JS_ComputeMemoryUsage(rt, &usage);
  JS_SetMemoryLimit(rt, static_cast<size_t>(usage.malloc_size));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(JS_IsException(JS_ThrowTypeError(ctx, "%s", "no room")));
    JSValue error = JS_GetException(ctx);
    EXPECT_TRUE(JS_IsNull(error));
    JS_FreeValue(ctx, error);
  }
  JS_SetMemoryLimit(rt, static_cast<size_t>(-1));
  JS_FreeContext(ctx);
  JS_FreeRuntime(rt);
}

// The script's completion value as text, or the text of what it threw.
std::string outcome(JSContext* ctx, const char* code) {
  JSValue r = JS_Eval(ctx, code, std::strlen(code), "<case>", JS_EVAL_TYPE_GLOBAL);
  JSValue shown = JS_IsException(r) ? JS_GetException(ctx) : r;
  const char* text = JS_ToCString(ctx, shown);
  std::string out = text ? text : "(no text)";
  JS_FreeCString(ctx, text);
  JS_FreeValue(ctx, shown);
  return out;
}

// Our patch of the engine rewrote the canonical reordering of combining marks (a long run is
// sorted by counting) and mended BigInt text (a positive value whose top limb is the zero kept for
// its sign read the leading zeros of 0).
TEST(QuickJs, BigIntTextAndLongRunsOfCombiningMarksComeOutRight) {
  JSRuntime* rt = JS_NewRuntime();
  JSContext* ctx = JS_NewContext(rt);
  const std::pair<const char*, const char*> cases[] = {
      {"(2n ** 63n).toString(16)", "8000000000000000"},
      {"(2n ** 63n).toString()", "9223372036854775808"},
      {"(-(2n ** 63n)).toString(16)", "-8000000000000000"},
      {"(2n ** 127n).toString(2).length", "128"},
      {"(2n ** 64n - 1n).toString(36)", "3w5e11264sgsf"},
      // 40 pairs of marks of classes 230 and 220: the 220s move before the 230s, each class in
      // its order.
      {"('a' + '\\u0301\\u0316'.repeat(40)).normalize('NFD') === 'a' + '\\u0316'.repeat(40) + '\\u0301'.repeat(40)",
       "true"},
      {"('e' + '\\u0301\\u0316'.repeat(20) + '\\u0307\\u0323').normalize('NFD') === "
       "'e' + '\\u0316'.repeat(20) + '\\u0323' + '\\u0301'.repeat(20) + '\\u0307'",
       "true"},
      // The acute accent is not blocked by marks of a lower class: it composes with the e.
      {"('e' + '\\u0316'.repeat(40) + '\\u0301').normalize('NFC') === '\\u00e9' + '\\u0316'.repeat(40)", "true"},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(outcome(ctx, code), expected) << code;
  JS_FreeContext(ctx);
  JS_FreeRuntime(rt);
}

// A normalization that runs out of memory throws the engine's out-of-memory error (it failed
// with no exception at all).
TEST(QuickJs, NormalizationOutOfMemoryThrows) {
  JSRuntime* rt = JS_NewRuntime();
  JSContext* ctx = JS_NewContext(rt);
  EXPECT_EQ(outcome(ctx, "globalThis.s = '\\u0101'.repeat(2 ** 20); s.length"), "1048576");
  // The string (2 MiB) and its code points (4 MiB) fit; the decomposition, twice as long, does not.
  JS_SetMemoryLimit(rt, 12 << 20);
  EXPECT_EQ(outcome(ctx, "s.normalize('NFD').length"), "InternalError: out of memory");
  JS_SetMemoryLimit(rt, 0);
  JS_FreeContext(ctx);
  JS_FreeRuntime(rt);
}

}  // namespace
