// What the entity natives share: reaching the runtime, the asker of a lookup, the typed lookups
// and their "released" texts, the render-phase rules, the argument readers, and the natives
// themselves (defined one concern a file: entity_api.cpp, entity_text.cpp, entity_controls.cpp,
// entity_handles.cpp, entity_subscriptions.cpp). Private to those files.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/engine/quickjs/entity_api.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/scope/scope.h"
#include "zoda/app/context.h"
#include "zoda/base/rc.h"

namespace rizi_vivuz::engine::quickjs {
class ShellRuntime;
}

namespace rizi_vivuz::engine::quickjs::entity_api {

inline constexpr const char* shut_down_text = "the runtime has shut down";
inline constexpr const char* released_input = "this input state has been released";
inline constexpr const char* released_textarea = "this textarea state has been released";
inline constexpr const char* released_editor = "this editor state has been released";
inline constexpr const char* released_slider = "this slider state has been released";
inline constexpr const char* released_calendar =
    "this calendar state has been released; a handle cannot be used after release()";
inline constexpr const char* released_otp = "this OTP state has been released";
inline constexpr const char* released_focus = "this focus handle has been released";
inline constexpr const char* released_scroll = "this scroll handle has been released";

// The argument at `i`, undefined past the end.
inline JSValueConst arg(int argc, JSValueConst* argv, int i) { return i < argc ? argv[i] : JS_UNDEFINED; }

// A plain Error (not a TypeError) "the runtime has shut down".
EngineError throw_shut_down(JSContext* ctx);
// The runtime the context serves, or the thrown shut-down Error.
EngineResult<zoda::Rc<ShellRuntime>> alive(JSContext* ctx);
// The application a native looks records up for and creates them under: the innermost host
// call's, or without one the context's own load. Never the host's all-seeing asker.
entities::Owner asker(JSContext* ctx);

// The record of each kind under `handle` as the context's application sees it, or the thrown
// "released" TypeError of its kind (the shut-down Error without a runtime).
EngineResult<zoda::Entity<entities::InputState>> live(JSContext* ctx, uint64_t handle);
EngineResult<zoda::Entity<entities::TextareaState>> live_textarea(JSContext* ctx, uint64_t handle);
EngineResult<zoda::Entity<entities::EditorState>> live_editor(JSContext* ctx, uint64_t handle);
EngineResult<zoda::Entity<entities::SliderState>> live_slider(JSContext* ctx, uint64_t handle);
EngineResult<zoda::Entity<entities::CalendarState>> calendar_state(JSContext* ctx, uint64_t handle);
EngineResult<zoda::Entity<entities::OtpState>> live_otp(JSContext* ctx, uint64_t handle);
EngineResult<zoda::FocusHandle> live_focus(JSContext* ctx, uint64_t handle);
EngineResult<dedo_rive::VirtualListScrollHandle> live_virtual_scroll(JSContext* ctx, uint64_t handle);

// "{name} cannot run during render; create state in init() or in an event handler and keep it on
// the view", in the render and layout phases.
EngineResult<void> refuse_creation_in_render(JSContext* ctx, std::string_view name);
// "{name} cannot run during render or layout; mutate state from an event handler or task".
EngineResult<void> refuse_mutation_in_render(JSContext* ctx, std::string_view name);
// Whether the innermost frame is a render or a layout.
bool rendering();
// Throws "{name} needs a live host call; call it from render or an event handler".
JSValue needs_call(JSContext* ctx, std::string_view name);
// A creation's last step: the handle `made` inside the current host call; `no_call` when no call
// was live, the entity limit's RangeError when the store was full.
JSValue created(JSContext* ctx, const std::optional<std::optional<uint64_t>>& made, std::string_view no_call);

// `f(window, app)` inside the current host call; `needs_call` with `name` without one.
template <class F>
JSValue in_call(JSContext* ctx, std::string_view name, F&& f) {
  bool ran = scope::with_current([&](zoda::Window& w, zoda::App& a) {
               f(w, a);
               return true;
             }).has_value();
  return ran ? JS_UNDEFINED : needs_call(ctx, name);
}
// `f(state, window, cx)` in an update of the entity, inside the current host call.
template <class T, class F>
JSValue update_entity(JSContext* ctx, const zoda::Entity<T>& entity, std::string_view name, F&& f) {
  return in_call(ctx, name, [&](zoda::Window& w, zoda::App& a) {
    entity.update(a, [&](T& s, zoda::Context<T>& cx) { f(s, w, cx); });
  });
}

// Throws `text` as a TypeError, or as a RangeError; answers the exception marker.
JSValue type_error(JSContext* ctx, std::string_view text);
JSValue range_error(JSContext* ctx, std::string_view text);

// Argument readers: each throws the engine's conversion error.
EngineResult<uint64_t> handle_argument(JSContext* ctx, JSValueConst value);
// Absent (null or undefined) or a string.
EngineResult<std::optional<std::string>> optional_text(JSContext* ctx, JSValueConst value);
// Absent (null or undefined) or a number.
EngineResult<std::optional<double>> optional_number(JSContext* ctx, JSValueConst value);
// The length of an array.
EngineResult<uint64_t> array_length(JSContext* ctx, JSValueConst array);
// The numbers of an array; at most `limit` elements are read, so a huge array costs nothing. The
// array's length comes back as well.
struct NumberList {
  std::vector<double> values;
  uint64_t length = 0;
};
EngineResult<NumberList> number_list(JSContext* ctx, JSValueConst value, size_t limit);

JSValue handle_value(JSContext* ctx, uint64_t handle);
JSValue text_value(JSContext* ctx, std::string_view text);

// ---- the natives (one signature: the magic picks a kind or a direction where bodies are shared)


// entity_api.cpp: release and the element natives.
JSValue release_native(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue element_native(JSContext*, JSValueConst, int, JSValueConst*, int kind);
enum ElementKind : int { Input, NumberInput, Textarea, Editor, Slider, SliderTrack, SliderIndicator, SliderThumb, Otp };

// entity_text.cpp
JSValue input_state_new(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue textarea_state_new(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue editor_state_new(JSContext*, JSValueConst, int, JSValueConst*, int);
enum TextKind : int { TextInput = 0, TextTextarea = 1, TextEditor = 2 };
JSValue text_value_native(JSContext*, JSValueConst, int, JSValueConst*, int kind);
JSValue text_set_value(JSContext*, JSValueConst, int, JSValueConst*, int kind);
enum NumberField : int { Step, Min, Max };
JSValue input_set_number(JSContext*, JSValueConst, int, JSValueConst*, int field);
JSValue text_focus(JSContext*, JSValueConst, int, JSValueConst*, int kind);
enum InputFlag : int { Masked, Loading };
JSValue input_set_flag(JSContext*, JSValueConst, int, JSValueConst*, int flag);
JSValue textarea_set_rows(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue textarea_set_auto_grow(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue textarea_set_soft_wrap(JSContext*, JSValueConst, int, JSValueConst*, int);

// entity_controls.cpp
JSValue slider_state_new(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue slider_value(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue slider_set_value(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue slider_bounds(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue calendar_state_new(JSContext*, JSValueConst, int, JSValueConst*, int);
enum CalendarRead : int { MonthDays, Year, Month, Today, Value };
JSValue calendar_read(JSContext*, JSValueConst, int, JSValueConst*, int what);
JSValue calendar_set_value(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue calendar_turn_month(JSContext*, JSValueConst, int, JSValueConst*, int forward);
JSValue otp_state_new(JSContext*, JSValueConst, int, JSValueConst*, int);
enum OtpRead : int { OtpValue, OtpLength, OtpMasked };
JSValue otp_read(JSContext*, JSValueConst, int, JSValueConst*, int what);
JSValue otp_set_value(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue otp_set_masked(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue otp_focus(JSContext*, JSValueConst, int, JSValueConst*, int);

// entity_handles.cpp
JSValue focus_handle_new(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue focus_focus(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue focus_is_focused(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue virtual_scroll_new(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue virtual_scroll_to_item(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue virtual_scroll_to_bottom(JSContext*, JSValueConst, int, JSValueConst*, int);

// entity_subscriptions.cpp: `on` of the text states (magic: the state word's kind), sliders,
// calendars and one-time codes.
JSValue text_on(JSContext*, JSValueConst, int, JSValueConst*, int kind);
JSValue slider_on(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue calendar_on(JSContext*, JSValueConst, int, JSValueConst*, int);
JSValue otp_on(JSContext*, JSValueConst, int, JSValueConst*, int);

}  // namespace rizi_vivuz::engine::quickjs::entity_api
