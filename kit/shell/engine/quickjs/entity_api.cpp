// The entity interface's shared routines, its release and element natives, the token-call port
// and the installation of every native in order.
#include "kit/shell/engine/quickjs/entity_api.h"

#include <fmt/core.h>

#include <cmath>
#include <utility>

#include "kit/shell/description/component.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/entity_api_internal.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/native_table.h"
#include "kit/shell/engine/quickjs/natives.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"

namespace rizi_vivuz::engine::quickjs::entity_api {

namespace {

// A pointer to one of the store's typed const lookups, which answers nothing when this asker sees
// no record of that kind under the handle. T is deduced from the member passed in, so the eight
// wrappers below give just the lookup and its text and get the matching result type.
template <class T>
using Lookup = std::optional<T> (entities::EntityStore::*)(uint64_t, const entities::Asker&) const;

// Runs the two checks every typed lookup shares, in a fixed order: a missing runtime throws the
// plain shut-down Error, and a record that is not found throws the `released` TypeError. Callers
// can return JS_EXCEPTION on either, because the error is already pending in the context.
template <class T>
EngineResult<T> live_record(JSContext* ctx, uint64_t handle, Lookup<T> lookup, const char* released) {
  auto rt = alive(ctx);
  if (!rt) return std::unexpected(rt.error());
  std::optional<T> found = ((*rt)->entity_store().*lookup)(handle, asker(ctx));
  if (!found) return std::unexpected(throw_type_error(ctx, released));
  // Moved out of the optional, so the caller holds its own entity or handle after the strong
  // runtime reference here is dropped.
  return std::move(*found);
}

}  // namespace

// ---- shared routines

EngineError throw_shut_down(JSContext* ctx) {
  // Creating the error can itself fail, for instance when memory runs out. An exception is then
  // already pending, so the result below is right in both cases.
  JSValue error = JS_NewError(ctx);
  if (!JS_IsException(error)) {
    // JS_SetPropertyStr takes over the new string and JS_Throw takes over the error object, so
    // neither is freed here.
    JS_SetPropertyStr(ctx, error, "message", JS_NewString(ctx, shut_down_text));
    JS_Throw(ctx, error);
  }
  return EngineError::exception();
}

// The strong reference keeps the runtime from being destroyed while the native works on its entity
// store, so callers hold the result until they are done with the store. A context without a
// record, a record without a runtime and a runtime already gone all end in the same Error.
EngineResult<zoda::Rc<ShellRuntime>> alive(JSContext* ctx) {
  ApplicationContext* record = ApplicationContext::of(ctx);
  zoda::Rc<ShellRuntime> strong = record && record->runtime ? record->runtime->weak_self().upgrade() : zoda::Rc<ShellRuntime>();
  if (!strong) return std::unexpected(throw_shut_down(ctx));
  return strong;
}

entities::Owner asker(JSContext* ctx) {
  // The running host call wins over the context's own load, so records are created and looked up
  // for the application whose call is in progress.
  if (std::optional<entities::Owner> frame = entities::current_asker()) return std::move(*frame);
  ApplicationContext* record = ApplicationContext::of(ctx);
  // Without a record the owner has an empty generation and the default policy; with one, the
  // record's own policy replaces the default when it is set.
  entities::Owner own{record ? record->generation : runtime::ApplicationGenerationRef(), policy::default_policy()};
  if (record && record->policy) own.policy = record->policy;
  return own;
}

// This and the seven lookups after it differ only in the store member and the text. A handle of
// another kind therefore fails like a released one: a slider's handle passed here throws the input
// text.
EngineResult<zoda::Entity<entities::InputState>> live(JSContext* ctx, uint64_t handle) {
  return live_record(ctx, handle, &entities::EntityStore::input, released_input);
}
EngineResult<zoda::Entity<entities::TextareaState>> live_textarea(JSContext* ctx, uint64_t handle) {
  return live_record(ctx, handle, &entities::EntityStore::textarea, released_textarea);
}
EngineResult<zoda::Entity<entities::EditorState>> live_editor(JSContext* ctx, uint64_t handle) {
  return live_record(ctx, handle, &entities::EntityStore::editor, released_editor);
}
EngineResult<zoda::Entity<entities::SliderState>> live_slider(JSContext* ctx, uint64_t handle) {
  return live_record(ctx, handle, &entities::EntityStore::slider, released_slider);
}
EngineResult<zoda::Entity<entities::CalendarState>> calendar_state(JSContext* ctx, uint64_t handle) {
  return live_record(ctx, handle, &entities::EntityStore::calendar, released_calendar);
}
EngineResult<zoda::Entity<entities::OtpState>> live_otp(JSContext* ctx, uint64_t handle) {
  return live_record(ctx, handle, &entities::EntityStore::otp, released_otp);
}
EngineResult<zoda::FocusHandle> live_focus(JSContext* ctx, uint64_t handle) {
  return live_record(ctx, handle, &entities::EntityStore::focus, released_focus);
}
EngineResult<dedo_rive::VirtualListScrollHandle> live_virtual_scroll(JSContext* ctx, uint64_t handle) {
  return live_record(ctx, handle, &entities::EntityStore::virtual_scroll, released_scroll);
}

// With no host call running the phase is empty, equals neither value, and the answer is false. The
// two refusals below then let the native pass, and the missing call is reported later by `created`
// or `needs_call`.
bool rendering() {
  std::optional<scope::Phase> phase = scope::current_phase();
  return phase == scope::Phase::Render || phase == scope::Phase::Layout;
}

// Returns an error with the TypeError already thrown, so a native just answers JS_EXCEPTION.
// `name` is the call as scripts write it, such as "SliderState.new(...)", and is put at the start
// of the message.
EngineResult<void> refuse_creation_in_render(JSContext* ctx, std::string_view name) {
  if (!rendering()) return {};
  return std::unexpected(throw_type_error(
      ctx, fmt::format("{} cannot run during render; create state in init() or in an event handler and keep it on the view",
                       name)));
}

// Same test as the creation refusal, but the advice differs: changing existing state belongs in an
// event handler or a task.
EngineResult<void> refuse_mutation_in_render(JSContext* ctx, std::string_view name) {
  if (!rendering()) return {};
  return std::unexpected(throw_type_error(
      ctx, fmt::format("{} cannot run during render or layout; mutate state from an event handler or task", name)));
}

JSValue needs_call(JSContext* ctx, std::string_view name) {
  return type_error(ctx, fmt::format("{} needs a live host call; call it from render or an event handler", name));
}

// The two optional layers carry three outcomes. An empty outer one means no host call ran the
// creation and throws `no_call` as a TypeError; an empty inner one means the store refused another
// record and throws the RangeError; otherwise the handle goes back to the script. The outer layer
// must be tested first, since the inner one exists only when a call ran.
JSValue created(JSContext* ctx, const std::optional<std::optional<uint64_t>>& made, std::string_view no_call) {
  if (!made) return type_error(ctx, no_call);
  if (!*made) return range_error(ctx, entities::kLimitMessage);
  return handle_value(ctx, **made);
}

// Throwing leaves the error pending in the context, and JS_EXCEPTION tells the engine to look for
// it. Natives can therefore return this call directly.
JSValue type_error(JSContext* ctx, std::string_view text) {
  throw_type_error(ctx, text);
  return JS_EXCEPTION;
}

JSValue range_error(JSContext* ctx, std::string_view text) {
  throw_range_error(ctx, text);
  return JS_EXCEPTION;
}

// The bound matches how `handle_value` sends handles out: as doubles, which hold consecutive whole
// numbers exactly only up to 2^53.
EngineResult<uint64_t> handle_argument(JSContext* ctx, JSValueConst value) {
  return whole_argument(ctx, value, MAX_EXACT_WHOLE);
}

// Null and undefined are tested before conversion, so they mean absent and never become the texts
// "null" or "undefined". An empty string counts as present.
EngineResult<std::optional<std::string>> optional_text(JSContext* ctx, JSValueConst value) {
  if (JS_IsNull(value) || JS_IsUndefined(value)) return std::optional<std::string>();
  auto text = string_argument(ctx, value);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

// As with texts, absence is decided before conversion: null gives no number and is not read as 0,
// while a passed 0 counts as present.
EngineResult<std::optional<double>> optional_number(JSContext* ctx, JSValueConst value) {
  if (JS_IsNull(value) || JS_IsUndefined(value)) return std::optional<double>();
  auto number = number_argument(ctx, value);
  if (!number) return std::unexpected(number.error());
  return std::optional<double>(*number);
}

// The length is read as an ordinary property because a proxy around an array also passes
// JS_IsArray, and its getter may throw or answer a value of another type. JS_ToIndex then refuses
// a negative length or one past 2^53 - 1.
EngineResult<uint64_t> array_length(JSContext* ctx, JSValueConst array) {
  JSValue length = JS_GetPropertyStr(ctx, array, "length");
  if (JS_IsException(length)) return std::unexpected(EngineError::exception());
  uint64_t n = 0;
  int failed = JS_ToIndex(ctx, &n, length);
  // The value read is owned here and freed before the failure test, so both ways out release it.
  JS_FreeValue(ctx, length);
  if (failed < 0) return std::unexpected(EngineError::exception());
  return n;
}

EngineResult<NumberList> number_list(JSContext* ctx, JSValueConst value, size_t limit) {
  // JS_IsArray answers 0 for a non-array and -1 when the test itself fails, as for a revoked
  // proxy. Both are refused here.
  if (JS_IsArray(ctx, value) <= 0) return std::unexpected(throw_type_error(ctx, "expected an array of numbers"));
  NumberList list;
  auto length = array_length(ctx, value);
  if (!length) return std::unexpected(length.error());
  list.length = *length;
  // `length` keeps the full count while `values` stops at `limit`. With a length of 1000 and a
  // limit of 3, three numbers are read and the caller still sees 1000, so it can reject the count
  // without walking the array.
  for (uint64_t i = 0; i < list.length && i < limit; ++i) {
    JSValue element = JS_GetPropertyUint32(ctx, value, static_cast<uint32_t>(i));
    if (JS_IsException(element)) return std::unexpected(EngineError::exception());
    auto number = number_argument(ctx, element);
    // Freed once converted, before the error test, so a bad element does not leak.
    JS_FreeValue(ctx, element);
    if (!number) return std::unexpected(number.error());
    list.values.push_back(*number);
  }
  return list;
}

JSValue handle_value(JSContext* ctx, uint64_t handle) { return JS_NewFloat64(ctx, static_cast<double>(handle)); }

// The length is passed explicitly, so a NUL inside the text does not cut it short.
JSValue text_value(JSContext* ctx, std::string_view text) { return JS_NewStringLen(ctx, text.data(), text.size()); }

// ---- release and the element natives

JSValue release_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  ApplicationContext* record = ApplicationContext::of(ctx);
  // Unlike `alive`, this throws nothing when the runtime is gone. A late release simply answers
  // false, so script cleanup that runs after shutdown does not fail.
  zoda::Rc<ShellRuntime> rt = record && record->runtime ? record->runtime->weak_self().upgrade() : zoda::Rc<ShellRuntime>();
  if (!rt) return JS_FALSE;
  // The handle is released for the asking application, and the script gets the store's own answer.
  // No kind is checked here, which is why all the release names can share this body.
  return JS_NewBool(ctx, rt->entity_store().release(*handle, asker(ctx)));
}

namespace {

// What one element native needs beyond the handle: the component its node becomes, and the error
// text when the state is not found.
struct ElementShape {
  spec::Kind component;
  const char* released;
};
// Indexed directly by the ElementKind passed as magic, so the rows must stay in that enum's order.
// Textarea, for example, is 2 and takes the third row. A new kind needs its row at the same
// position.
constexpr ElementShape element_shapes[] = {
    {spec::Kind::Input, "this input state has been released and can no longer be rendered"},
    {spec::Kind::NumberInput, "this input state has been released and can no longer be rendered"},
    {spec::Kind::Textarea, "this textarea state has been released and can no longer be rendered"},
    {spec::Kind::Editor, "this editor state has been released and can no longer be rendered"},
    {spec::Kind::Slider, "this slider state has been released and can no longer be rendered"},
    {spec::Kind::SliderTrack, "this slider state has been released and can no longer be rendered"},
    {spec::Kind::SliderIndicator, "this slider state has been released and can no longer be rendered"},
    {spec::Kind::SliderThumb, "this slider state has been released and can no longer be rendered"},
    {spec::Kind::OtpInput, "this OTP state has been released and can no longer be rendered"},
};

// Picks the store lookup for an ElementKind. Plain and number inputs share one kind of state, and
// the slider with its track, indicator and thumb all fall to the default. A new kind that is not a
// slider part needs its own case, or it would be looked up as a slider.
bool has_state(const entities::EntityStore& store, int kind, uint64_t handle, const entities::Asker& who) {
  switch (kind) {
    case Input:
    case NumberInput: return store.input(handle, who).has_value();
    case Textarea: return store.textarea(handle, who).has_value();
    case Editor: return store.editor(handle, who).has_value();
    case Otp: return store.otp(handle, who).has_value();
    default: return store.slider(handle, who).has_value();
  }
}

}  // namespace

JSValue element_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int kind) {
  ServeApplication serve(ctx);
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto rt = alive(ctx);
  if (!rt) return JS_EXCEPTION;
  const ElementShape& shape = element_shapes[kind];
  // Looking the state up now makes a stale handle throw at the script's own call instead of
  // surfacing later in drawing. The state found is dropped; only its presence matters.
  if (!has_state((*rt)->entity_store(), kind, *handle, asker(ctx))) return type_error(ctx, shape.released);
  // The node carries the handle only; the materializer looks the state up again when it draws.
  return JS_NewUint32(ctx, (*rt)->push_node(spec::Component::with_entity(shape.component, *handle)));
}

// ---- installation

namespace {

// In the interface's order; the two token calls come first and are the runtime's own.
const MagicNative natives[] = {
    {"__input_state_new", &input_state_new, 0, 2},
    {"__input_value", &text_value_native, TextInput},
    {"__input_set_value", &text_set_value, TextInput, 2},
    {"__input_set_step", &input_set_number, Step, 2},
    {"__input_set_min", &input_set_number, Min, 2},
    {"__input_set_max", &input_set_number, Max, 2},
    {"__input_focus", &text_focus, TextInput},
    {"__input_set_masked", &input_set_flag, Masked, 2},
    {"__input_set_loading", &input_set_flag, Loading, 2},
    {"__input_on", &text_on, TextInput, 3},
    {"__textarea_state_new", &textarea_state_new, 0, 3},
    {"__textarea_value", &text_value_native, TextTextarea},
    {"__textarea_set_value", &text_set_value, TextTextarea, 2},
    {"__textarea_on", &text_on, TextTextarea, 3},
    {"__textarea_set_rows", &textarea_set_rows, 0, 2},
    {"__textarea_set_auto_grow", &textarea_set_auto_grow, 0, 3},
    {"__textarea_focus", &text_focus, TextTextarea},
    {"__textarea_set_soft_wrap", &textarea_set_soft_wrap, 0, 2},
    {"__textarea_release", &release_native},
    {"__textarea_element", &element_native, Textarea},
    {"__editor_state_new", &editor_state_new},
    {"__editor_value", &text_value_native, TextEditor},
    {"__editor_set_value", &text_set_value, TextEditor, 2},
    {"__editor_on", &text_on, TextEditor, 3},
    {"__editor_release", &release_native},
    {"__editor_element", &element_native, Editor},
    {"__slider_state_new", &slider_state_new, 0, 5},
    {"__slider_value", &slider_value},
    {"__slider_set_value", &slider_set_value, 0, 2},
    {"__slider_bounds", &slider_bounds},
    {"__calendar_state_new", &calendar_state_new, 0, 0},
    {"__calendar_month_days", &calendar_read, MonthDays},
    {"__calendar_year", &calendar_read, Year},
    {"__calendar_month", &calendar_read, Month},
    {"__calendar_today", &calendar_read, Today},
    {"__calendar_value", &calendar_read, Value},
    {"__calendar_set_value", &calendar_set_value, 0, 2},
    {"__calendar_next_month", &calendar_turn_month, 1},
    {"__calendar_prev_month", &calendar_turn_month, 0},
    {"__calendar_on", &calendar_on, 0, 3},
    {"__calendar_release", &release_native},
    {"__slider_on", &slider_on, 0, 3},
    {"__slider_release", &release_native},
    {"__slider_element", &element_native, Slider},
    {"__slider_track_element", &element_native, SliderTrack},
    {"__slider_indicator_element", &element_native, SliderIndicator},
    {"__slider_thumb_element", &element_native, SliderThumb},
    {"__otp_state_new", &otp_state_new, 0, 3},
    {"__otp_value", &otp_read, OtpValue},
    {"__otp_set_value", &otp_set_value, 0, 2},
    {"__otp_len", &otp_read, OtpLength},
    {"__otp_is_masked", &otp_read, OtpMasked},
    {"__otp_set_masked", &otp_set_masked, 0, 2},
    {"__otp_focus", &otp_focus},
    {"__otp_on", &otp_on, 0, 3},
    {"__otp_release", &release_native},
    {"__otp_element", &element_native, Otp},
    {"__focus_handle_new", &focus_handle_new, 0, 0},
    {"__focus_focus", &focus_focus},
    {"__focus_is_focused", &focus_is_focused},
    {"__focus_release", &release_native},
    {"__virtual_scroll_new", &virtual_scroll_new, 0, 0},
    {"__virtual_scroll_to_item", &virtual_scroll_to_item, 0, 3},
    {"__virtual_scroll_to_bottom", &virtual_scroll_to_bottom},
    {"__virtual_scroll_release", &release_native},
    {"__input_release", &release_native},
    {"__number_input_element", &element_native, NumberInput},
    {"__input_element", &element_native, Input},
};
// Pins the count that the header states, so adding or dropping a row fails to compile until both
// are updated. It does not notice rows that are swapped.
static_assert(std::size(natives) == 68);

}  // namespace

// Each row binds a global name to a body and the magic that body receives. "__input_set_min" and
// "__input_set_max", for example, both run `input_set_number` and are told apart by Min and Max. A
// failed installation is passed on to the caller.
EngineResult<void> install(JSContext* ctx) { return install_magic_natives(ctx, natives); }

}  // namespace rizi_vivuz::engine::quickjs::entity_api
