// The world of the shell's fuzz targets: one script application loaded from `main_source`, its
// root view instantiated, and handlers of that view run with a `cx` and drained.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "kit/base/init.h"
#include "kit/shell/app/instantiate.h"
#include "kit/shell/engine/quickjs/context_object.h"
#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/view/script_view.h"
#include "tests/fuzz/fuzz_check.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace fuzz {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace scope = rizi_vivuz::scope;

// Writes a script to a temporary folder, loads it as an application and keeps the resulting root
// view, generation and JavaScript context, so that a target can run code in them again and again.
// The constructor does the whole load inside a window update, because creating the view takes a
// live window and app. After that, `handler` runs code for its effects and drains the queue, while
// `eval` reads a result back without pushing a frame or draining. Both evaluate in the global
// scope of one context, so a global set by one call is visible to the next.
struct Blank : zoda_test::DrawsNothing<Blank> {};

// A script application whose root view's handlers the target runs, in a window of the headless
// platform, with the interaction layer installed.
struct ShellWorld {
  // Members are built in this order and destroyed in reverse. `handle` needs `t` first, since its
  // initializer opens the window through it, and the root view and runtime go away before the app
  // and the layer do.
  qjs::InteractionLayer layer;
  zoda_test::app::TestApp t;
  zoda::WindowHandle<Blank> handle;
  zoda::Rc<qjs::ShellRuntime> rt;
  scope::PolicyRef policy = zoda::make_rc<rizi_vivuz::policy::Policy>();
  std::optional<zoda::Entity<rizi_vivuz::view::ScriptView>> root;
  rizi_vivuz::runtime::ApplicationGenerationRef generation;
  qjs::ApplicationContext* context = nullptr;

  explicit ShellWorld(const char* main_source)
      : handle(t.open_window<Blank>([](zoda::Window&, zoda::App& app) {
          return app.new_entity<Blank>([](zoda::Context<Blank>&) { return Blank{}; });
        })) {
    rt = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
    // `mkdtemp` replaces the X's in place, so this has to be a writable array.
    char folder[] = "/tmp/shell-fuzz-XXXXXX";
    fuzz::check(mkdtemp(folder) != nullptr);
    const std::string main = std::string(folder) + "/main.js";
    // The temporary stream closes at the end of this statement, so the source is on disk before
    // `load_app` reads it.
    std::ofstream(main) << main_source;
    t.update([](zoda::App& app) { dedo_rive::init(app); });
    in_window([&](zoda::Window& window, zoda::App& app) {
      // Neither the root view nor a generation exists yet, hence the empty arguments; `handler`
      // passes both.
      auto frame = scope::push(&window, &app, scope::Phase::Event, std::nullopt, rt.downgrade(), policy, {});
      auto type = qjs::load_app(*rt, folder, "main.js");
      fuzz::check(type.has_value());
      generation = type->application_generation;
      auto view = qjs::instantiate_view_with_policy(*rt, *type, policy, window, app);
      fuzz::check(view.has_value());
      root = *view;
      context = view->read(app).object.app();
    });
    ::unlink(main.c_str());
    ::rmdir(folder);
  }
  template <class F>
  void in_window(F f) {
    t.update([&](zoda::App& app) {
      app.update_window(handle, [&](zoda::AnyView, zoda::Window& w, zoda::App& a) { f(w, a); });
    });
  }
  // `body` as a handler of the root view, then the drain that applies its queue.
  void handler(const std::string& body) {
    in_window([&](zoda::Window& window, zoda::App& app) {
      auto frame = scope::push(&window, &app, scope::Phase::Event, root, rt.downgrade(), policy, generation);
      const uint64_t call = frame.generation();
      auto ran = rt->with_js_in(*context, [&](JSContext* ctx) -> qjs::EngineResult<void> {
        auto cx = qjs::context_object(ctx, qjs::ContextBinding{qjs::ContextBinding::Call{call}});
        if (!cx) return std::unexpected(cx.error());
        JSValue global = JS_GetGlobalObject(ctx);
        // The property takes over the reference to `*cx`, so only `global` is freed here. Each
        // call replaces the previous `cx`, which was bound to an earlier frame.
        JS_SetPropertyStr(ctx, global, "cx", *cx);
        JS_FreeValue(ctx, global);
        JSValue v = JS_Eval(ctx, body.data(), body.size(), "<handler>", JS_EVAL_TYPE_GLOBAL);
        if (JS_IsException(v)) return std::unexpected(qjs::EngineError::exception());
        JS_FreeValue(ctx, v);
        return {};
      });
      // A body that throws fails this check, so a target must catch the script errors it expects
      // inside `body`.
      fuzz::check(ran.has_value());
      qjs::scheduler::drain_runtime_jobs(*rt, window, app);
    });
  }
  // `expression` evaluated in the application, as JSON text ("" when it throws).
  std::string eval(const std::string& expression) {
    std::string out;
    auto ran = rt->with_js_in(*context, [&](JSContext* ctx) -> qjs::EngineResult<void> {
      JSValue v = JS_Eval(ctx, expression.data(), expression.size(), "<check>", JS_EVAL_TYPE_GLOBAL);
      if (JS_IsException(v)) return std::unexpected(qjs::EngineError::exception());
      JSValue json = JS_JSONStringify(ctx, v, JS_UNDEFINED, JS_UNDEFINED);
      JS_FreeValue(ctx, v);
      // Values without a JSON form, such as undefined or a function, do not stringify to a string
      // and also give "". A script string keeps its quotes, so an empty one comes back as two
      // quote characters.
      if (const char* text = JS_IsString(json) ? JS_ToCString(ctx, json) : nullptr) {
        out = text;
        JS_FreeCString(ctx, text);
      }
      JS_FreeValue(ctx, json);
      return {};
    });
    return ran ? out : std::string();
  }
};

}  // namespace fuzz
