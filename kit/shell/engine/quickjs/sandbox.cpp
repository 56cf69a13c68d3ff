/*
 * Prepares a context's globals and decides when running script must stop. install adds throwing
 * functions for absent globals and then, outside development mode, evaluates two preludes whose
 * order matters; install_process separately builds the object that gives scripts nextTick.
 * Failures there leave the exception pending in the context and return EngineError::exception().
 * The watchdog is independent of both: it times script by the innermost call scope or, outside
 * one, by a per-thread epoch that advance_detached_execution moves on.
 */
#include "kit/shell/engine/quickjs/sandbox.h"

#include <string>
#include <string_view>

#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/scope/scope.h"
#include "zoda/base/error.h"

namespace rizi_vivuz::engine::quickjs::sandbox {

bool DEVELOPMENT_MODE = false;

namespace {

thread_local uint64_t t_detached_execution = 0;

struct Replaced {
  const char* name;
  const char* hint;
};
// An entry's position is also the magic number its function is created with, so replaced_global
// finds its texts by index: 0 is setTimeout, 4 is require.
constexpr Replaced replaced_globals[] = {
    {"setTimeout", "use cx.timer.after(ms, callback)"},
    {"setInterval", "use cx.timer.every(ms, callback)"},
    {"clearTimeout", "cancel the handle returned by cx.timer.after"},
    {"clearInterval", "cancel the handle returned by cx.timer.every"},
    {"require", "this runtime uses ES modules; use `import`"},
};

// Both preludes run as strict global scripts.
constexpr std::string_view sandbox_prelude = R"js(
(() => {
  const hint = "the shell sandbox withholds dynamic code; run the host with --dev to allow it";
  const blocked = (label) => function () { throw new TypeError(label + " is disabled: " + hint); };
  const replaceConstructor = (sample, replacement) => {
    Object.defineProperty(Object.getPrototypeOf(sample), "constructor",
      { value: replacement, writable: true, enumerable: false, configurable: true });
  };
  const BlockedFunction = blocked("the Function constructor");
  BlockedFunction.prototype = Function.prototype;
  replaceConstructor(function () {}, BlockedFunction);
  replaceConstructor(async function () {}, blocked("the AsyncFunction constructor"));
  replaceConstructor(function* () {}, blocked("the GeneratorFunction constructor"));
  replaceConstructor(async function* () {}, blocked("the AsyncGeneratorFunction constructor"));
  globalThis.Function = BlockedFunction;
  delete globalThis.eval;
})();
)js";

// Has to run after the sandbox prelude, which redefines Function.prototype.constructor; a frozen
// prototype would reject that. Once Object.prototype is frozen, a strict assignment such as
// o.toString = f on a plain object throws too, because the inherited property is read-only.
constexpr std::string_view freeze_prelude = R"js(
Object.freeze(Object.prototype);
Object.freeze(Array.prototype);
Object.freeze(Function.prototype);
Object.freeze(String.prototype);
Object.freeze(Number.prototype);
)js";

JSValue replaced_global(JSContext* ctx, JSValueConst, int, JSValueConst*, int magic) {
  const Replaced& r = replaced_globals[magic];
  std::string message = std::string("`") + r.name + "` is not available in the shell: " + r.hint;
  // The message goes through "%s" so that no character in it is read as a format directive.
  return JS_ThrowTypeError(ctx, "%s", message.c_str());
}

// JS_Eval needs a zero byte just past the given length. The string literals passed here have one;
// a view into the middle of a longer text would not.
EngineResult<void> eval_strict(JSContext* ctx, std::string_view source, const char* name) {
  JSValue v = JS_Eval(ctx, source.data(), source.size(), name, JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
  if (JS_IsException(v)) return std::unexpected(EngineError::exception());
  JS_FreeValue(ctx, v);
  return {};
}

struct NextTickJob {
  // For nextTick(f, 1, 2) the job receives three values and calls f(1, 2). The ServeApplication
  // object lives until the callback has returned.
  static JSValue run(JSContext* ctx, int argc, JSValueConst* argv) {
    // argv[0] is the callback, the rest its arguments.
    ServeApplication serve(ctx);
    return JS_Call(ctx, argv[0], JS_UNDEFINED, argc - 1, argv + 1);
  }
};

JSValue next_tick(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  // Checked at the call, so the error points to the caller and not to a job that runs later.
  if (argc < 1 || !JS_IsFunction(ctx, argv[0])) return JS_ThrowTypeError(ctx, "process.nextTick(callback) expects a function");
  // The engine takes its own references to the arguments. Ticks share its first-in, first-out
  // queue with promise reactions, so unlike in Node.js a tick does not overtake a reaction queued
  // before it.
  if (JS_EnqueueJob(ctx, &NextTickJob::run, argc, argv) < 0) return JS_EXCEPTION;
  return JS_UNDEFINED;
}

}  // namespace

uint64_t detached_execution() { return t_detached_execution; }

void advance_detached_execution() {
  // Wrapping to 0 would repeat old epochs, and the watchdog relies on a changed value to start a
  // new budget.
  if (t_detached_execution == UINT64_MAX) zoda::fatal("rizi-vivuz exhausted detached execution epochs");
  ++t_detached_execution;
}

void set_detached_execution_for_test(uint64_t value) { t_detached_execution = value; }

// Polled while script runs. Time counts from the first poll that sees a new key, not from the
// entry itself, and script is stopped only once the elapsed time exceeds the budget; exactly 500
// ms of a 500 ms budget still passes.
bool Watchdog::should_interrupt(zoda::Instant now) {
  bool in_frame = false;
  bool past_deadline = false;
  uint64_t generation = 0;
  scope::Phase phase = scope::Phase::Task;
  scope::inspect_innermost([&](const scope::Frame& f) {
    in_frame = true;
    generation = f.generation;
    phase = f.phase;
    if (f.application_generation && f.application_generation->close_deadline)
      past_deadline = now >= *f.application_generation->close_deadline;
  });
  // An application past its close deadline is stopped whatever budget remains, even on the first
  // poll of a new call.
  if (past_deadline) return true;
  // The kind is part of the key, so call generation 5 and detached epoch 5 are never taken for the
  // same stretch.
  KeyKind kind = in_frame ? KeyKind::CallGeneration : KeyKind::DetachedEpoch;
  uint64_t current = in_frame ? generation : t_detached_execution;
  if (kind != key_kind || current != key) {
    key_kind = kind;
    key = current;
    started = now;
  }
  zoda::Duration budget = detached_budget;
  // By default Event and Task calls get 500 ms, the other phases 50 ms, and script outside any
  // call scope 5 s.
  if (in_frame) budget = (phase == scope::Phase::Event || phase == scope::Phase::Task) ? event_budget : render_budget;
  return now - started > budget;
}

// ShellRuntime::install_later calls this last, after the other installers have added their globals
// and while the prototypes can still be changed.
EngineResult<void> install(JSContext* ctx) {
  JSValue global = JS_GetGlobalObject(ctx);
  for (int i = 0; i < static_cast<int>(std::size(replaced_globals)); ++i) {
    JSAtom name = JS_NewAtom(ctx, replaced_globals[i].name);
    int has = JS_HasProperty(ctx, global, name);
    int set = 0;
    // Only a missing global is filled in; one that an earlier installer defined stays. A negative
    // result is an exception and is handled below.
    if (has == 0) {
      JSValue fn = JS_NewCFunctionMagic(ctx, &replaced_global, replaced_globals[i].name, 0, JS_CFUNC_generic_magic, i);
      // JS_SetProperty takes over fn even when it fails, so fn is not freed here.
      set = JS_IsException(fn) ? -1 : JS_SetProperty(ctx, global, name, fn);
    }
    JS_FreeAtom(ctx, name);
    if (has < 0 || set < 0) {
      JS_FreeValue(ctx, global);
      return std::unexpected(EngineError::exception());
    }
  }
  JS_FreeValue(ctx, global);
  // Development mode skips only the preludes; the timer and require replacements are already in
  // place.
  if (DEVELOPMENT_MODE) return {};
  if (auto r = eval_strict(ctx, sandbox_prelude, "<sandbox>"); !r) return r;
  return eval_strict(ctx, freeze_prelude, "<freeze>");
}

const char* target_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  // Only 64-bit RISC-V is named; a 32-bit build falls through to "unknown".
  return "riscv64";
#else
  return "unknown";
#endif
}

EngineResult<void> install_process(JSContext* ctx) {
  JSValue process = JS_NewObject(ctx);
  if (JS_IsException(process)) return std::unexpected(EngineError::exception());
  // `run` and `exit` join these with the host services.
  bool ok = JS_SetPropertyStr(ctx, process, "nextTick", JS_NewCFunction(ctx, &next_tick, "nextTick", 1)) >= 0 &&
            JS_SetPropertyStr(ctx, process, "platform", JS_NewString(ctx, "linux")) >= 0 &&
            JS_SetPropertyStr(ctx, process, "arch", JS_NewString(ctx, target_arch())) >= 0;
  if (!ok) {
    // Until it is attached to the global object, process belongs to this function. The call below
    // takes it over even on failure, so it is not freed after that.
    JS_FreeValue(ctx, process);
    return std::unexpected(EngineError::exception());
  }
  JSValue global = JS_GetGlobalObject(ctx);
  int set = JS_SetPropertyStr(ctx, global, "process", process);
  JS_FreeValue(ctx, global);
  if (set < 0) return std::unexpected(EngineError::exception());
  return {};
}

}  // namespace rizi_vivuz::engine::quickjs::sandbox
