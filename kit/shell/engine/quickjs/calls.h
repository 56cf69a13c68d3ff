// The bodies that host code runs through `with_js`: settling a script promise with the outcome
// of background work, calling a timer handler with a fresh cx, and reading a close promise.
// Each restores its kept functions first; one of another engine runtime is an error.
#pragma once

#include <quickjs.h>

#include <expected>
#include <string>
#include <utility>

#include "kit/shell/engine/quickjs/context_object.h"
#include "kit/shell/engine/quickjs/kept.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "zoda/base/callback.h"

namespace rizi_vivuz::engine::quickjs {

// The two functions of a script promise, each used at most once.
struct PromiseSettlers {
  Kept resolve;
  Kept reject;
};

// Converts a settled value into a script value inside the engine.
using ConvertSettled = zoda::FnRef<EngineResult<JSValue>(JSContext*)>;

// The body: resolve with the converted value, or reject with a new Error whose message is the
// text. A missing function drops the outcome; what resolve or reject return is ignored.
EngineResult<void> settle_body(JSContext* ctx, const PromiseSettlers& settlers,
                               const std::expected<ConvertSettled, std::string>& outcome);

// Settles through the runtime's doorway. `convert(JSContext*, T)` makes the script value.
template <class T, class Convert>
Result<void> settle(ShellRuntime& runtime, ApplicationContext& app, PromiseSettlers settlers,
                    std::expected<T, std::string> outcome, Convert convert) {
  return runtime.with_js_in(app, [&](JSContext* ctx) {
    if (!outcome) return settle_body(ctx, settlers, std::unexpected(outcome.error()));
    auto to_js = [&](JSContext* c) { return convert(c, std::move(*outcome)); };
    return settle_body(ctx, settlers, ConvertSettled(to_js));
  });
}

// fn(cx) with a fresh cx of `binding`; the handler's result is ignored.
Result<void> run_timer_handler(ShellRuntime& runtime, ApplicationContext& app, Kept handler, ContextBinding binding);

// True while the close promise is pending, false once fulfilled; a rejection is the error, with
// the reason's description.
Result<bool> read_close_promise(ShellRuntime& runtime, ApplicationContext& app, const Kept& promise);

}  // namespace rizi_vivuz::engine::quickjs
