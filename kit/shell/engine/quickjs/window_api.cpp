#include "kit/shell/engine/quickjs/window_api.h"

#include <fmt/core.h>

#include <cmath>
#include <memory>
#include <string_view>
#include <utility>

#include "kit/shell/action/shell_action.h"
#include "kit/shell/engine/quickjs/conversion_budget.h"
#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/native_table.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/scope/scope.h"
#include "zoda/app/app.h"
#include "zoda/keymap/binding.h"
#include "zoda/keymap/context.h"
#include "zoda/platform/keystroke.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs::window_api {

namespace {

JSValue thrown_type_error(JSContext* ctx, std::string_view text) {
  throw_type_error(ctx, text);
  return JS_EXCEPTION;
}

// "render" in a render, "none" without a host call, "layout" for any other phase that is
// neither an event nor a task.
std::string_view change_phase_name(std::optional<scope::Phase> phase) {
  if (!phase) return "none";
  return *phase == scope::Phase::Render ? "render" : "layout";
}

bool may_change() {
  std::optional<scope::Phase> phase = scope::current_phase();
  return phase == scope::Phase::Event || phase == scope::Phase::Task;
}

// ---- queries

enum Query : int { IsActive, ViewportSize, MousePosition };
constexpr const char* query_apis[] = {"window.is_window_active()", "window.viewport_size()", "window.mouse_position()"};

JSValue pair_object(JSContext* ctx, const char* first, float a, const char* second, float b) {
  JSValue obj = JS_NewObject(ctx);
  if (JS_IsException(obj)) return obj;
  if (JS_SetPropertyStr(ctx, obj, first, JS_NewFloat64(ctx, a)) < 0 ||
      JS_SetPropertyStr(ctx, obj, second, JS_NewFloat64(ctx, b)) < 0) {
    JS_FreeValue(ctx, obj);
    return JS_EXCEPTION;
  }
  return obj;
}

JSValue query(JSContext* ctx, JSValueConst, int, JSValueConst*, int magic) {
  ServeApplication serve(ctx);
  struct Read {
    bool active = false;
    float a = 0, b = 0;
  };
  std::optional<Read> read = scope::with_current([magic](zoda::Window& w, zoda::App&) {
    Read r;
    if (magic == IsActive) {
      r.active = w.is_window_active();
    } else if (magic == ViewportSize) {
      zoda::Size<zoda::Pixels> size = w.viewport_size();
      r.a = size.width.value;
      r.b = size.height.value;
    } else {
      zoda::Point<zoda::Pixels> at = w.mouse_position();
      r.a = at.x.value;
      r.b = at.y.value;
    }
    return r;
  });
  if (!read)
    return thrown_type_error(ctx, fmt::format("{} needs a live host call; call it from render(), init(), an event "
                                              "handler or a task",
                                              query_apis[magic]));
  if (magic == IsActive) return JS_NewBool(ctx, read->active);
  if (magic == ViewportSize) return pair_object(ctx, "width", read->a, "height", read->b);
  return pair_object(ctx, "x", read->a, "y", read->b);
}

// ---- window changes

enum Change : int { SetRemSize, Refresh, FocusNext, FocusPrev, Activate, Minimize, Zoom, ToggleFullscreen };
constexpr const char* change_apis[] = {"window.set_rem_size()", "window.refresh()",         "window.focus_next()",
                                       "window.focus_prev()",   "window.activate_window()", "window.minimize_window()",
                                       "window.zoom_window()",  "window.toggle_fullscreen()"};

// The phase check, then `f(window, app)` inside the current host call.
template <class F>
JSValue change_window(JSContext* ctx, std::string_view api, F&& f) {
  if (!may_change())
    return thrown_type_error(ctx, fmt::format("{} is not allowed during the `{}` phase; the window may only be changed "
                                              "while handling an event or a task",
                                              api, change_phase_name(scope::current_phase())));
  bool ran = scope::with_current([&](zoda::Window& w, zoda::App& a) {
               f(w, a);
               return true;
             }).has_value();
  if (!ran)
    return thrown_type_error(ctx, fmt::format("{} needs a live host call; call it from an event handler or a task", api));
  return JS_UNDEFINED;
}

JSValue change(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int magic) {
  ServeApplication serve(ctx);
  float rem = 0;
  if (magic == SetRemSize) {
    auto size = number_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
    if (!size) return JS_EXCEPTION;
    rem = static_cast<float>(*size);
    // A rem that is not a positive finite size would leave nothing to lay out: refused, and the
    // window keeps its rem.
    if (!std::isfinite(rem) || !(rem > 0)) {
      throw_range_error(ctx, fmt::format("window.set_rem_size(size) expects a finite size above zero, got {}", *size));
      return JS_EXCEPTION;
    }
  }
  return change_window(ctx, change_apis[magic], [&](zoda::Window& w, zoda::App& a) {
    switch (magic) {
      case SetRemSize: w.set_rem_size(zoda::px(rem)); break;
      case Refresh: w.refresh(); break;
      case FocusNext: w.focus_next(a); break;
      case FocusPrev: w.focus_prev(a); break;
      case Activate: w.activate_window(); break;
      case Minimize: w.minimize_window(); break;
      case Zoom: w.zoom_window(); break;
      default: w.toggle_fullscreen(); break;
    }
  });
}

// ---- bindings

// The member's text when it is a string; nothing when it is missing or anything else.
EngineResult<std::optional<std::string>> text_member(JSContext* ctx, JSValueConst object, const char* name) {
  JSValue member = JS_GetPropertyStr(ctx, object, name);
  if (JS_IsException(member)) return std::unexpected(EngineError::exception());
  if (!JS_IsString(member)) {
    JS_FreeValue(ctx, member);
    return std::optional<std::string>();
  }
  auto text = value_text(ctx, member);
  JS_FreeValue(ctx, member);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

// The array's entries as binding inputs; a long list asks the watchdog as it goes.
EngineResult<std::vector<BindingInput>> binding_inputs(JSContext* ctx, JSValueConst list) {
  JSValue length_value = JS_GetPropertyStr(ctx, list, "length");
  uint32_t length = 0;
  int read = JS_ToUint32(ctx, &length, length_value);
  JS_FreeValue(ctx, length_value);
  if (read < 0) return std::unexpected(EngineError::exception());
  std::vector<BindingInput> out;
  for (uint32_t i = 0; i < length; ++i) {
    if (i % watchdog_poll_interval == watchdog_poll_interval - 1 && !poll_watchdog(ctx))
      return std::unexpected(EngineError::exception());
    JSValue item = JS_GetPropertyUint32(ctx, list, i);
    if (JS_IsException(item)) return std::unexpected(EngineError::exception());
    if (!JS_IsObject(item)) {
      std::string shown = debug_form(ctx, item);
      JS_FreeValue(ctx, item);
      return std::unexpected(throw_type_error(ctx, fmt::format("expected an object, got {}", shown)));
    }
    BindingInput input;
    EngineResult<void> members = [&]() -> EngineResult<void> {
      for (auto [name, field] : {std::pair{"keystroke", &input.keystroke}, std::pair{"action", &input.action},
                                 std::pair{"context", &input.context}}) {
        auto text = text_member(ctx, item, name);
        if (!text) return std::unexpected(text.error());
        *field = std::move(*text);
      }
      return {};
    }();
    JS_FreeValue(ctx, item);
    if (!members) return std::unexpected(members.error());
    out.push_back(std::move(input));
  }
  return out;
}

JSValue bind_keys(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  JSValueConst list = argc > 0 ? argv[0] : JS_UNDEFINED;
  if (JS_IsArray(ctx, list) <= 0) {
    throw_type_error(ctx, "cx.bind_keys(bindings) expects an array of { keystroke, action, context? }");
    return JS_EXCEPTION;
  }
  auto inputs = binding_inputs(ctx, list);
  if (!inputs) return JS_EXCEPTION;
  if (!may_change())
    return thrown_type_error(ctx, fmt::format("cx.bind_keys() is not allowed during the `{}` phase; bind keys from "
                                              "init(), an event handler or a task",
                                              change_phase_name(scope::current_phase())));
  auto bindings = validate_bindings(*inputs);
  if (!bindings) return thrown_type_error(ctx, bindings.error());
  std::vector<zoda::KeyBinding> installed;
  installed.reserve(bindings->size());
  for (Binding& b : *bindings)
    installed.push_back(zoda::KeyBinding::make_boxed(
        b.keystroke, std::make_unique<action::ShellAction>(zoda::SharedString(std::move(b.action))),
        b.context ? std::optional<std::string_view>(*b.context) : std::nullopt));
  size_t count = installed.size();
  bool ran = scope::with_current([&](zoda::Window&, zoda::App& app) {
               app.bind_keys(std::move(installed));
               return true;
             }).has_value();
  if (!ran)
    return thrown_type_error(ctx, "cx.bind_keys() needs a live host call; call it from init(), an event handler or a task");
  return JS_NewFloat64(ctx, static_cast<double>(count));
}

JSValue dispatch_action(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto name = string_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!name) return JS_EXCEPTION;
  if (name->empty()) return thrown_type_error(ctx, "window.dispatch_action(action) expects a non-empty action name");
  return change_window(ctx, "window.dispatch_action()", [&](zoda::Window& w, zoda::App& a) {
    w.dispatch_action(std::make_unique<action::ShellAction>(zoda::SharedString(std::move(*name))), a);
  });
}

const MagicNative natives[] = {
    {"__window_is_active", &query, IsActive, 0},
    {"__window_viewport_size", &query, ViewportSize, 0},
    {"__window_mouse_position", &query, MousePosition, 0},
    {"__window_activate", &change, Activate, 0},
    {"__window_minimize", &change, Minimize, 0},
    {"__window_zoom", &change, Zoom, 0},
    {"__window_toggle_fullscreen", &change, ToggleFullscreen, 0},
    {"__window_set_rem_size", &change, SetRemSize, 1},
    {"__window_refresh", &change, Refresh, 0},
    {"__window_focus_next", &change, FocusNext, 0},
    {"__window_focus_prev", &change, FocusPrev, 0},
    {"__dispatch_action", &dispatch_action, 0, 1},
    {"__bind_keys", &bind_keys, 0, 1},
};

}  // namespace

std::expected<std::vector<Binding>, std::string> validate_bindings(const std::vector<BindingInput>& entries) {
  std::vector<Binding> out;
  out.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const BindingInput& e = entries[i];
    if (!e.keystroke) return std::unexpected(fmt::format("binding {} needs a `keystroke`, such as \"cmd-s\"", i));
    if (!e.action) return std::unexpected(fmt::format("binding {} needs an `action`, such as \"save\"", i));
    if (e.action->empty()) return std::unexpected(fmt::format("binding {} has an empty `action`", i));
    std::string_view rest = *e.keystroke;
    size_t parts = 0;
    while (true) {
      size_t start = rest.find_first_not_of(" \t\n\r\f\v");
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      size_t end = rest.find_first_of(" \t\n\r\f\v");
      std::string_view part = rest.substr(0, end);
      auto parsed = zoda::platform::keystroke::Keystroke::parse(part);
      if (!parsed)
        return std::unexpected(
            fmt::format("binding {} has an unparsable keystroke `{}`: {}", i, part, parsed.error().debug()));
      ++parts;
      rest.remove_prefix(part.size());
    }
    if (parts == 0) return std::unexpected(fmt::format("binding {} has an empty `keystroke`", i));
    if (e.context) {
      auto parsed = zoda::KeyBindingContextPredicate::parse(*e.context);
      if (!parsed)
        return std::unexpected(fmt::format("binding {} has an unparsable `context` `{}`: {}", i, *e.context, parsed.error()));
    }
    out.push_back(Binding{*e.keystroke, *e.action, e.context});
  }
  return out;
}

EngineResult<void> install(JSContext* ctx) { return install_magic_natives(ctx, natives); }

}  // namespace rizi_vivuz::engine::quickjs::window_api
