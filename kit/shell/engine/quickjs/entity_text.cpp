// The text fields' natives: single-line inputs, text areas and code editors, their creation,
// reading and setters. Every change runs inside an update of the state's entity within the
// current host call; what the kit redraws or emits for it is the kit's.
#include <fmt/core.h>

#include <cmath>
#include <utility>

#include "kit/base/input/base/blink_cursor.h"
#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/entity_api_internal.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/value.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs::entity_api {

namespace {

namespace input = dedo_rive::input;
using entities::EditorState;
using entities::InputState;
using entities::TextareaState;

// Runs `f(state, window, cx)` in an update of the text state `kind` names under `handle`; the
// lookups' texts, then `needs_call` with `name`.
template <class F>
JSValue update_text(JSContext* ctx, int kind, uint64_t handle, std::string_view name, F&& f) {
  auto run = [&](const auto& entity) -> JSValue { return update_entity(ctx, entity, name, f); };
  if (kind == TextInput) {
    auto e = live(ctx, handle);
    return e ? run(*e) : JS_EXCEPTION;
  }
  if (kind == TextTextarea) {
    auto e = live_textarea(ctx, handle);
    return e ? run(*e) : JS_EXCEPTION;
  }
  auto e = live_editor(ctx, handle);
  return e ? run(*e) : JS_EXCEPTION;
}

}  // namespace

JSValue input_state_new(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto placeholder = optional_text(ctx, arg(argc, argv, 0));
  if (!placeholder) return JS_EXCEPTION;
  auto value = optional_text(ctx, arg(argc, argv, 1));
  if (!value) return JS_EXCEPTION;
  if (!refuse_creation_in_render(ctx, "InputState.new(...)")) return JS_EXCEPTION;
  auto rt = alive(ctx);
  if (!rt) return JS_EXCEPTION;
  return created(ctx, scope::with_current([&](zoda::Window& w, zoda::App& a) {
                   return (*rt)->entity_store().create_input(std::move(*placeholder), std::move(*value), asker(ctx), w, a);
                 }),
                 "InputState.new(...) needs a live host call; call it from init() or an event handler");
}

JSValue textarea_state_new(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto placeholder = optional_text(ctx, arg(argc, argv, 0));
  if (!placeholder) return JS_EXCEPTION;
  auto value = optional_text(ctx, arg(argc, argv, 1));
  if (!value) return JS_EXCEPTION;
  std::optional<uint32_t> rows;
  JSValueConst rows_value = arg(argc, argv, 2);
  if (!JS_IsNull(rows_value) && !JS_IsUndefined(rows_value)) {
    auto r = u32_argument(ctx, rows_value);
    if (!r) return JS_EXCEPTION;
    rows = *r;
  }
  if (!refuse_creation_in_render(ctx, "TextareaState.new(...)")) return JS_EXCEPTION;
  auto rt = alive(ctx);
  if (!rt) return JS_EXCEPTION;
  return created(ctx, scope::with_current([&](zoda::Window& w, zoda::App& a) {
                   return (*rt)->entity_store().create_textarea(std::move(*placeholder), std::move(*value), rows,
                                                                asker(ctx), w, a);
                 }),
                 "TextareaState.new(...) needs a live host call; call it from init() or an event handler");
}

JSValue editor_state_new(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto json = string_argument(ctx, arg(argc, argv, 0));
  if (!json) return JS_EXCEPTION;
  if (!refuse_creation_in_render(ctx, "EditorState.new(...)")) return JS_EXCEPTION;
  auto options = entities::read_editor_options(*json);
  if (!options) return type_error(ctx, options.error().to_string());
  if (options->font_size && !(std::isfinite(*options->font_size) && *options->font_size > 0))
    return type_error(ctx, "EditorState font_size must be positive and finite");
  // Every colour must read; the editor's style lays them over its defaults.
  for (const auto& [name, colour] : options->syntax) {
    std::expected<zoda::Hsla, std::string> read = value::Bridged::string(colour).as_color();
    if (!read) return type_error(ctx, read.error());
  }
  auto rt = alive(ctx);
  if (!rt) return JS_EXCEPTION;
  return created(ctx, scope::with_current([&](zoda::Window& w, zoda::App& a) {
                   return (*rt)->entity_store().create_editor(*options, input::InputEditorStyle{}, asker(ctx), w, a);
                 }),
                 "EditorState.new(...) needs a live host call; call it from render or an event handler");
}

JSValue text_value_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int kind) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  std::optional<std::string> text;
  auto read = [&](const auto& entity) {
    return scope::with_current_app([&](zoda::App& a) { return entity.read(a).text.to_string(); });
  };
  if (kind == TextInput) {
    auto e = live(ctx, *handle);
    if (!e) return JS_EXCEPTION;
    text = read(*e);
  } else if (kind == TextTextarea) {
    auto e = live_textarea(ctx, *handle);
    if (!e) return JS_EXCEPTION;
    text = read(*e);
  } else {
    auto e = live_editor(ctx, *handle);
    if (!e) return JS_EXCEPTION;
    text = read(*e);
  }
  if (!text) return needs_call(ctx, "value()");
  return text_value(ctx, *text);
}

JSValue text_set_value(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int kind) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto text = string_argument(ctx, arg(argc, argv, 1));
  if (!text) return JS_EXCEPTION;
  // An editor's read-only option is the editor's: a scripted value still reaches the state.
  return update_text(ctx, kind, *handle, "set_value()",
                     [&](auto& s, zoda::Window& w, auto& cx) { s.set_value(*text, w, cx); });
}

JSValue input_set_number(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int field) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto number = optional_number(ctx, arg(argc, argv, 1));
  if (!number) return JS_EXCEPTION;
  constexpr const char* names[] = {"set_step()", "set_min()", "set_max()"};
  auto e = live(ctx, *handle);
  if (!e) return JS_EXCEPTION;
  // The kit keeps the bounds with the step: removing the step removes the number field's
  // stepping and its bounds; a bound given without a step brings the kit's default step back.
  return update_entity(ctx, *e, names[field], [&](InputState& s, zoda::Window&, zoda::Context<InputState>&) {
    if (field == Step && !*number) {
      s.number_step.reset();
      return;
    }
    if (!s.number_step) s.number_step.emplace();
    if (field == Step) s.number_step->step = **number;
    else if (field == Min) s.number_step->min = *number;
    else s.number_step->max = *number;
  });
}

JSValue text_focus(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int kind) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  return update_text(ctx, kind, *handle, "focus()", [](auto& s, zoda::Window& w, auto& cx) {
    s.focus_handle.focus(w, cx.app());
    // The caret shows at once rather than at the blinker's next phase.
    s.blink_cursor.update(cx.app(), [](input::BlinkCursor& b, input::BlinkCursor::Context& bcx) { b.start(bcx); });
  });
}

JSValue input_set_flag(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int flag) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto on = boolean_argument(ctx, arg(argc, argv, 1));
  if (!on) return JS_EXCEPTION;
  auto e = live(ctx, *handle);
  if (!e) return JS_EXCEPTION;
  return update_entity(ctx, *e, flag == Masked ? "set_masked()" : "set_loading()",
                       [&](InputState& s, zoda::Window&, zoda::Context<InputState>& cx) {
                         if (flag == Masked) s.set_masked(*on, cx);
                         else s.set_loading(*on, cx);
                       });
}

namespace {

// `f(state, cx)` in an update of a text area.
template <class F>
JSValue update_textarea(JSContext* ctx, uint64_t handle, std::string_view name, F&& f) {
  auto e = live_textarea(ctx, handle);
  if (!e) return JS_EXCEPTION;
  return update_entity(ctx, *e, name, [&](TextareaState& s, zoda::Window&, zoda::Context<TextareaState>& cx) { f(s, cx); });
}

}  // namespace

JSValue textarea_set_rows(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto rows = u32_argument(ctx, arg(argc, argv, 1));
  if (!rows) return JS_EXCEPTION;
  return update_textarea(ctx, *handle, "set_rows()", [&](TextareaState& s, auto& cx) { s.set_rows(*rows, cx); });
}

JSValue textarea_set_auto_grow(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto min_rows = u32_argument(ctx, arg(argc, argv, 1));
  if (!min_rows) return JS_EXCEPTION;
  auto max_rows = u32_argument(ctx, arg(argc, argv, 2));
  if (!max_rows) return JS_EXCEPTION;
  return update_textarea(ctx, *handle, "set_auto_grow()",
                         [&](TextareaState& s, auto& cx) { s.set_auto_grow(*min_rows, *max_rows, cx); });
}

JSValue textarea_set_soft_wrap(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto wrap = boolean_argument(ctx, arg(argc, argv, 1));
  if (!wrap) return JS_EXCEPTION;
  return update_textarea(ctx, *handle, "set_soft_wrap()", [&](TextareaState& s, auto& cx) {
    const float vertical = s.scroll_handle.offset().y.value;
    // Re-wraps at the last laid-out width and redraws; wrapped lines cannot scroll sideways, so
    // only the horizontal offset goes back to the start.
    s.set_soft_wrap(*wrap, cx);
    if (*wrap) s.scroll_handle.set_offset({zoda::px(0), zoda::px(vertical)});
  });
}

}  // namespace rizi_vivuz::engine::quickjs::entity_api
