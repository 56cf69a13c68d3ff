// Shared pieces of the shell tests: a headless application with one window, a clock the tests
// move by hand, frames pushed without a window, and a runtime built for each test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/clock.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"
#include "tests/support/log_lines.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace shell_test {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace scope = rizi_vivuz::scope;

struct Blank : zoda_test::DrawsNothing<Blank> {};

// Takes the pending exception and gives it as "Name: message".
inline std::string take_thrown(JSContext* ctx) {
  JSValue error = JS_GetException(ctx);
  auto text = [&](const char* property) {
    JSValue p = JS_GetPropertyStr(ctx, error, property);
    const char* c = JS_ToCString(ctx, p);
    std::string t = c ? c : "";
    JS_FreeCString(ctx, c);
    JS_FreeValue(ctx, p);
    return t;
  };
  std::string out = text("name") + ": " + text("message");
  JS_FreeValue(ctx, error);
  return out;
}

// A clock that stands still unless a test moves it, or that moves by `step` at every read.
struct ManualClock {
  static inline zoda::Instant now_{1'000'000'000};
  static inline zoda::Duration step{0};
  static inline uint64_t reads = 0;
  static zoda::Instant read() {
    ++reads;
    now_ = now_ + step;
    return now_;
  }
  ManualClock() {
    now_ = zoda::Instant{1'000'000'000};
    step = zoda::Duration{0};
    reads = 0;
    rizi_vivuz::clock::set_source(&read);
  }
  ~ManualClock() { rizi_vivuz::clock::set_source(nullptr); }
  void advance(zoda::Duration d) { now_ = now_ + d; }
};

inline qjs::ShellRuntime& runtime_of(const zoda::Rc<qjs::ShellRuntime>& rc) { return *rc; }

inline zoda::Rc<qjs::ShellRuntime> isolated_runtime() {
  auto rt = qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  if (!rt) ADD_FAILURE() << rt.error().message();
  return rt ? *rt : zoda::Rc<qjs::ShellRuntime>();
}

// The value (taken) as JSON, "undefined" when it has none; an exception stays pending.
inline qjs::EngineResult<std::string> json_of(JSContext* ctx, JSValue v) {
  if (JS_IsException(v)) return std::unexpected(qjs::EngineError::exception());
  JSValue json = JS_JSONStringify(ctx, v, JS_UNDEFINED, JS_UNDEFINED);
  JS_FreeValue(ctx, v);
  if (JS_IsException(json)) return std::unexpected(qjs::EngineError::exception());
  std::string out = "undefined";
  if (JS_IsString(json)) {
    const char* s = JS_ToCString(ctx, json);
    out = s;
    JS_FreeCString(ctx, s);
  }
  JS_FreeValue(ctx, json);
  return out;
}

// Evaluates `source` as a strict global script in `app`'s context; the completion value as
// JSON, or the error text.
inline std::expected<std::string, std::string> eval_json(qjs::ShellRuntime& rt, qjs::ApplicationContext& app,
                                                          std::string_view source) {
  auto r = rt.with_js_in(app, [&](JSContext* ctx) {
    return json_of(ctx, JS_Eval(ctx, source.data(), source.size(), "<test>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT));
  });
  if (!r) return std::unexpected(r.error().message());
  return *r;
}

// As eval_json, with a thrown error answered as "Name: message" in place of the completion
// value; a refused entry answers "engine: " and its text.
inline std::string eval_or_thrown(qjs::ShellRuntime& rt, qjs::ApplicationContext& app, std::string_view source) {
  auto r = rt.with_js_in(app, [&](JSContext* ctx) -> qjs::EngineResult<std::string> {
    auto json = json_of(ctx, JS_Eval(ctx, source.data(), source.size(), "<case>", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT));
    return json ? *json : take_thrown(ctx);
  });
  return r ? *r : "engine: " + r.error().message();
}

inline std::expected<std::string, std::string> eval_json(qjs::ShellRuntime& rt, std::string_view source) {
  return eval_json(rt, rt.main_context(), source);
}

// A frame without a window, for code that reads the stack only.
inline scope::CallScopeGuard bare_frame(scope::Phase phase,
                                        rizi_vivuz::runtime::ApplicationGenerationRef generation = {}) {
  return scope::push(nullptr, nullptr, phase, std::nullopt, {}, {}, std::move(generation));
}

// Log lines of the shell's targets at `filter`, kept while a test runs.
struct LogLines : support_test::LogLines {
  explicit LogLines(std::string_view filter = "warn,rizi_vivuz=trace") : support_test::LogLines(filter) {}
};

// A headless application with one window whose root view draws nothing.
struct WindowApp {
  zoda_test::app::TestApp t;
  zoda::WindowHandle<Blank> handle;
  WindowApp() : handle(t.open_window<Blank>([](zoda::Window&, zoda::App& app) {
      return app.new_entity<Blank>([](zoda::Context<Blank>&) { return Blank{}; });
    })) {}
  // f(Window&, App&) inside an update of the window.
  template <class F>
  void in_window(F f) {
    t.update([&](zoda::App& app) {
      app.update_window(handle, [&](zoda::AnyView, zoda::Window& window, zoda::App& inner) { f(window, inner); });
    });
  }
};

}  // namespace shell_test
