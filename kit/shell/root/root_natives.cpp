/*
 * Installs script globals that report whether the window's ShellRoot has a dialog, a sheet or a
 * visible FPS monitor. One C function answers for all of them: each global is registered with its
 * RootQuery value as QuickJS magic, which picks both the state to test and the script name used in
 * error text. An answer needs a current host call and a ShellRoot as the window's first view;
 * without either, the script gets a TypeError.
 */
#include "kit/shell/root/root_natives.h"

#include <iterator>
#include <optional>

#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/scope/scope.h"

namespace rizi_vivuz::root {

namespace {

// The values double as indexes into root_query_names, so both must keep the same order: FpsVisible
// is 2 and entry 2 is the FPS one.
enum RootQuery : int { HasDialog, HasSheet, FpsVisible };

struct RootQueryName {
  const char* global;
  const char* script;
};
constexpr RootQueryName root_query_names[] = {
    {"__has_active_dialog", "window.has_active_dialog()"},
    {"__has_active_sheet", "window.has_active_sheet()"},
    {"__fps_monitor_visible", "fps_monitor_visible()"},
};

JSValue root_query(JSContext* ctx, JSValueConst, int, JSValueConst*, int magic) {
  engine::quickjs::ServeApplication serve(ctx);
  const RootQuery query = static_cast<RootQuery>(magic);
  // Outer: the host call answered; inner: the window's first view is a shell root.
  std::optional<std::optional<bool>> answer = scope::with_current([query](zoda::Window& window, zoda::App& app) {
    return ShellRoot::update(window, app, [query](ShellRoot& root, zoda::Window&, ShellRoot::Context&) {
      switch (query) {
        case HasDialog:
          return !root.dialogs().empty();
        case HasSheet:
          return root.sheet().has_value();
        case FpsVisible:
          return root.fps_hud().has_value();
      }
      return false;
    });
  });
  const char* name = root_query_names[magic].script;
  if (!answer)
    return JS_ThrowTypeError(ctx, "%s needs a live host call; call it from init(), an event handler or a task", name);
  if (!*answer)
    return JS_ThrowTypeError(ctx, "%s needs a ShellRoot as the window's first view; this window was opened with another view",
                             name);
  return JS_NewBool(ctx, **answer);
}

}  // namespace

engine::quickjs::EngineResult<void> install_root_queries(JSContext* ctx) {
  JSValue global = JS_GetGlobalObject(ctx);
  bool ok = true;
  for (int i = 0; ok && i < static_cast<int>(std::size(root_query_names)); ++i) {
    JSValue fn = JS_NewCFunctionMagic(ctx, &root_query, root_query_names[i].global, 0, JS_CFUNC_generic_magic, i);
    // JS_SetPropertyStr takes ownership of fn even when it fails, so fn is not freed here. The
    // first failure ends the loop and leaves its exception pending for the error returned below;
    // globals already set stay in place.
    ok = !JS_IsException(fn) && JS_SetPropertyStr(ctx, global, root_query_names[i].global, fn) >= 0;
  }
  JS_FreeValue(ctx, global);
  if (!ok) return std::unexpected(engine::quickjs::EngineError::exception());
  return {};
}

}  // namespace rizi_vivuz::root
