#include "kit/shell/engine/quickjs/window_natives.h"

#include <optional>
#include <string>

#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/scope/scope.h"
#include "zoda/platform/values.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

enum Query : int { RemSize, LineHeight, Bounds, Appearance, IsFullscreen, IsMaximized };

struct QueryName {
  const char* global;
  const char* script;
};
constexpr QueryName query_names[] = {
    {"__window_rem_size", "window.rem_size()"},     {"__window_line_height", "window.line_height()"},
    {"__window_bounds", "window.bounds()"},         {"__window_appearance", "window.appearance()"},
    {"__window_is_fullscreen", "window.is_fullscreen()"}, {"__window_is_maximized", "window.is_maximized()"},
};

// What a query read from the window, turned into a script value once the window is given back.
struct Answer {
  Query query;
  double number = 0;
  bool flag = false;
  zoda::Bounds<zoda::Pixels> bounds;
  const char* text = nullptr;
};

JSValue answer_to_js(JSContext* ctx, const Answer& a) {
  switch (a.query) {
    case RemSize:
    case LineHeight: return JS_NewFloat64(ctx, a.number);
    case IsFullscreen:
    case IsMaximized: return JS_NewBool(ctx, a.flag);
    case Appearance: return JS_NewString(ctx, a.text);
    case Bounds: {
      JSValue obj = JS_NewObject(ctx);
      if (JS_IsException(obj)) return obj;
      const std::pair<const char*, float> keys[] = {{"x", a.bounds.origin.x.value},
                                                     {"y", a.bounds.origin.y.value},
                                                     {"width", a.bounds.size.width.value},
                                                     {"height", a.bounds.size.height.value}};
      for (const auto& [key, value] : keys)
        if (JS_SetPropertyStr(ctx, obj, key, JS_NewFloat64(ctx, value)) < 0) {
          JS_FreeValue(ctx, obj);
          return JS_EXCEPTION;
        }
      return obj;
    }
  }
  return JS_UNDEFINED;
}

JSValue window_query(JSContext* ctx, JSValueConst, int, JSValueConst*, int magic) {
  ServeApplication serve(ctx);
  Query query = static_cast<Query>(magic);
  std::optional<Answer> answer = scope::with_current([query](zoda::Window& window, zoda::App&) {
    Answer a{query};
    switch (query) {
      case RemSize: a.number = window.rem_size().value; break;
      case LineHeight: a.number = window.line_height().value; break;
      case Bounds: a.bounds = window.bounds(); break;
      case Appearance: {
        auto appearance = window.appearance();
        bool light = appearance == zoda::platform::WindowAppearance::Light ||
                     appearance == zoda::platform::WindowAppearance::VibrantLight;
        a.text = light ? "light" : "dark";
        break;
      }
      case IsFullscreen: a.flag = window.is_fullscreen(); break;
      case IsMaximized: a.flag = window.is_maximized(); break;
    }
    return a;
  });
  if (!answer)
    return JS_ThrowTypeError(ctx, "%s needs a live host call; call it from render(), init(), an event handler or a task",
                             query_names[magic].script);
  return answer_to_js(ctx, *answer);
}

}  // namespace

EngineResult<void> install_window_natives(JSContext* ctx) {
  JSValue global = JS_GetGlobalObject(ctx);
  bool ok = true;
  for (int i = 0; ok && i < static_cast<int>(std::size(query_names)); ++i) {
    JSValue fn = JS_NewCFunctionMagic(ctx, &window_query, query_names[i].global, 0, JS_CFUNC_generic_magic, i);
    ok = !JS_IsException(fn) && JS_SetPropertyStr(ctx, global, query_names[i].global, fn) >= 0;
  }
  JS_FreeValue(ctx, global);
  if (!ok) return std::unexpected(EngineError::exception());
  return {};
}

}  // namespace rizi_vivuz::engine::quickjs
