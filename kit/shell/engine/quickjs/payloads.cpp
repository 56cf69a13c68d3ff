#include "kit/shell/engine/quickjs/payloads.h"

#include <utility>

#include "support/text.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

// In the order of `PayloadKey`, one for each.
constexpr std::array<const char*, static_cast<size_t>(PayloadKey::Count)> payload_names = {
    "shift", "control", "alt", "platform", "function", "x", "y", "width", "height", "position", "local_position",
    "bounds", "button", "click_count", "modifiers", "key", "keystroke", "key_char", "is_held", "capslock", "on",
    "delta", "delta_lines", "touch_phase", "paths", "action", "secondary"};
static_assert(payload_names.back() != nullptr, "a payload key without its name");

}  // namespace

bool PayloadAtoms::intern(JSContext* ctx) {
  for (size_t i = 0; i < atoms_.size(); ++i) {
    if (atoms_[i] == JS_ATOM_NULL) atoms_[i] = JS_NewAtom(ctx, payload_names[i]);
    if (atoms_[i] == JS_ATOM_NULL) return false;
  }
  return true;
}

void PayloadAtoms::release(JSRuntime* runtime) {
  for (JSAtom& atom : atoms_) {
    if (atom != JS_ATOM_NULL) JS_FreeAtomRT(runtime, atom);
    atom = JS_ATOM_NULL;
  }
}

bool define_payload_key(JSContext* ctx, JSValueConst object, PayloadKey key, JSValue value) {
  const PayloadAtoms* atoms = payload_atoms(ctx);
  if (const JSAtom atom = atoms ? atoms->get(key) : JS_ATOM_NULL; atom != JS_ATOM_NULL)
    return JS_DefinePropertyValue(ctx, object, atom, value, JS_PROP_C_W_E) >= 0;
  return JS_DefinePropertyValueStr(ctx, object, payload_names[static_cast<size_t>(key)], value, JS_PROP_C_W_E) >= 0;
}

namespace {

// An object owned until it is handed on; freed on every failure on the way.
class Building {
 public:
  explicit Building(JSContext* ctx) : ctx_(ctx), object_(JS_NewObject(ctx)) {}
  ~Building() { JS_FreeValue(ctx_, object_); }
  Building(const Building&) = delete;
  Building& operator=(const Building&) = delete;

  bool made() const { return !JS_IsException(object_); }
  JSValueConst get() const { return object_; }
  // Creates the property, taking `value`.
  EngineResult<void> set(PayloadKey key, EngineResult<JSValue> value) {
    if (!value) return std::unexpected(value.error());
    if (!define_payload_key(ctx_, object_, key, *value)) return std::unexpected(EngineError::exception());
    return {};
  }
  EngineResult<JSValue> take() { return std::exchange(object_, JS_UNDEFINED); }

 private:
  JSContext* ctx_;
  JSValue object_;
};

#define RIZI_TRY(expr)                                          \
  do {                                                          \
    if (auto rizi_tried = (expr); !rizi_tried)                  \
      return std::unexpected(std::move(rizi_tried.error()));    \
  } while (0)

EngineResult<JSValue> number(JSContext* ctx, float value) { return JS_NewFloat64(ctx, static_cast<double>(value)); }
EngineResult<JSValue> boolean(JSContext* ctx, bool value) { return JS_NewBool(ctx, value); }

EngineResult<JSValue> point(JSContext* ctx, float x, float y) {
  return number_pair(ctx, PayloadKey::X, x, PayloadKey::Y, y);
}

const char* touch_phase_word(zoda::TouchPhase phase) {
  switch (phase) {
    case zoda::TouchPhase::Started: return "started";
    case zoda::TouchPhase::Moved: return "moved";
    case zoda::TouchPhase::Ended: return "ended";
    case zoda::TouchPhase::Cancelled: return "cancelled";
  }
  return "moved";
}

}  // namespace

EngineResult<JSValue> string_value(JSContext* ctx, std::string_view text) {
  JSValue v = JS_NewStringLen(ctx, text.data(), text.size());
  if (JS_IsException(v)) return std::unexpected(EngineError::exception());
  return v;
}

EngineResult<JSValue> empty_object(JSContext* ctx) {
  JSValue v = JS_NewObject(ctx);
  if (JS_IsException(v)) return std::unexpected(EngineError::exception());
  return v;
}

EngineResult<JSValue> number_pair(JSContext* ctx, PayloadKey first, float a, PayloadKey second, float b) {
  Building o(ctx);
  if (!o.made()) return std::unexpected(EngineError::exception());
  RIZI_TRY(o.set(first, number(ctx, a)));
  RIZI_TRY(o.set(second, number(ctx, b)));
  return o.take();
}

EngineResult<JSValue> number_array(JSContext* ctx, std::span<const float> numbers) {
  JSValue array = JS_NewArray(ctx);
  if (JS_IsException(array)) return std::unexpected(EngineError::exception());
  for (uint32_t i = 0; i < numbers.size(); ++i) {
    if (JS_SetPropertyUint32(ctx, array, i, JS_NewFloat64(ctx, static_cast<double>(numbers[i]))) < 0) {
      JS_FreeValue(ctx, array);
      return std::unexpected(EngineError::exception());
    }
  }
  return array;
}

EngineResult<JSValue> modifiers_object(JSContext* ctx, const zoda::Modifiers& m) {
  Building o(ctx);
  if (!o.made()) return std::unexpected(EngineError::exception());
  RIZI_TRY(o.set(PayloadKey::Shift, boolean(ctx, m.shift)));
  RIZI_TRY(o.set(PayloadKey::Control, boolean(ctx, m.control)));
  RIZI_TRY(o.set(PayloadKey::Alt, boolean(ctx, m.alt)));
  RIZI_TRY(o.set(PayloadKey::Platform, boolean(ctx, m.platform)));
  RIZI_TRY(o.set(PayloadKey::Function, boolean(ctx, m.function)));
  return o.take();
}

std::string script_keystroke(const zoda::Keystroke& keystroke) {
  const zoda::Modifiers& m = keystroke.modifiers;
  std::string text;
  if (m.function) text += "fn-";
  if (m.control) text += "ctrl-";
  if (m.alt) text += "alt-";
  if (m.platform) text += "cmd-";
  if (m.shift) text += "shift-";
  text += keystroke.key;
  return text;
}

std::string_view mouse_button_word(zoda::MouseButton button) {
  switch (button) {
    case zoda::MouseButton::Right: return "right";
    case zoda::MouseButton::Middle: return "middle";
    default: return "left";
  }
}

EngineResult<void> set_pointer_geometry(JSContext* ctx, JSValueConst object, const zoda::Bounds<zoda::Pixels>* bounds,
                                        float x, float y) {
  auto define = [&](PayloadKey key, EngineResult<JSValue> value) -> EngineResult<void> {
    if (!value) return std::unexpected(value.error());
    if (!define_payload_key(ctx, object, key, *value)) return std::unexpected(EngineError::exception());
    return {};
  };
  RIZI_TRY(define(PayloadKey::Position, point(ctx, x, y)));
  if (!bounds) {
    RIZI_TRY(define(PayloadKey::LocalPosition, JS_UNDEFINED));
    return define(PayloadKey::Bounds, JS_UNDEFINED);
  }
  const float ox = bounds->origin.x.value, oy = bounds->origin.y.value;
  RIZI_TRY(define(PayloadKey::LocalPosition, point(ctx, x - ox, y - oy)));
  Building box(ctx);
  if (!box.made()) return std::unexpected(EngineError::exception());
  RIZI_TRY(box.set(PayloadKey::X, number(ctx, ox)));
  RIZI_TRY(box.set(PayloadKey::Y, number(ctx, oy)));
  RIZI_TRY(box.set(PayloadKey::Width, number(ctx, bounds->size.width.value)));
  RIZI_TRY(box.set(PayloadKey::Height, number(ctx, bounds->size.height.value)));
  return define(PayloadKey::Bounds, box.take());
}

EngineResult<JSValue> mouse_button_payload(JSContext* ctx, zoda::MouseButton button, uint32_t click_count,
                                           const zoda::Modifiers& modifiers, const zoda::Bounds<zoda::Pixels>* bounds,
                                           float x, float y) {
  Building o(ctx);
  if (!o.made()) return std::unexpected(EngineError::exception());
  RIZI_TRY(o.set(PayloadKey::Button, string_value(ctx, mouse_button_word(button))));
  RIZI_TRY(o.set(PayloadKey::ClickCount, JS_NewUint32(ctx, click_count)));
  RIZI_TRY(set_pointer_geometry(ctx, o.get(), bounds, x, y));
  RIZI_TRY(o.set(PayloadKey::Modifiers, modifiers_object(ctx, modifiers)));
  return o.take();
}

EngineResult<JSValue> key_payload(JSContext* ctx, const zoda::Keystroke& keystroke, std::optional<bool> held) {
  Building o(ctx);
  if (!o.made()) return std::unexpected(EngineError::exception());
  RIZI_TRY(o.set(PayloadKey::Key, string_value(ctx, keystroke.key)));
  RIZI_TRY(o.set(PayloadKey::Keystroke, string_value(ctx, script_keystroke(keystroke))));
  RIZI_TRY(o.set(PayloadKey::KeyChar, keystroke.key_char ? string_value(ctx, *keystroke.key_char) : EngineResult<JSValue>(JS_UNDEFINED)));
  if (held) RIZI_TRY(o.set(PayloadKey::IsHeld, boolean(ctx, *held)));
  RIZI_TRY(o.set(PayloadKey::Modifiers, modifiers_object(ctx, keystroke.modifiers)));
  return o.take();
}

EngineResult<JSValue> modifiers_changed_payload(JSContext* ctx, const zoda::ModifiersChangedEvent& event) {
  Building o(ctx);
  if (!o.made()) return std::unexpected(EngineError::exception());
  RIZI_TRY(o.set(PayloadKey::Modifiers, modifiers_object(ctx, event.modifiers)));
  Building capslock(ctx);
  if (!capslock.made()) return std::unexpected(EngineError::exception());
  RIZI_TRY(capslock.set(PayloadKey::On, boolean(ctx, event.capslock)));
  RIZI_TRY(o.set(PayloadKey::Capslock, capslock.take()));
  return o.take();
}

EngineResult<JSValue> click_payload(JSContext* ctx, uint32_t click_count, const zoda::Modifiers& modifiers) {
  Building o(ctx);
  if (!o.made()) return std::unexpected(EngineError::exception());
  RIZI_TRY(o.set(PayloadKey::ClickCount, JS_NewUint32(ctx, click_count)));
  RIZI_TRY(o.set(PayloadKey::Modifiers, modifiers_object(ctx, modifiers)));
  return o.take();
}

EngineResult<JSValue> mouse_move_payload(JSContext* ctx, const zoda::MouseMoveEvent& event,
                                         const zoda::Bounds<zoda::Pixels>& bounds) {
  Building o(ctx);
  if (!o.made()) return std::unexpected(EngineError::exception());
  RIZI_TRY(set_pointer_geometry(ctx, o.get(), &bounds, event.position.x.value, event.position.y.value));
  RIZI_TRY(o.set(PayloadKey::Modifiers, modifiers_object(ctx, event.modifiers)));
  return o.take();
}

EngineResult<JSValue> scroll_wheel_payload(JSContext* ctx, const zoda::ScrollWheelEvent& event,
                                           const zoda::Bounds<zoda::Pixels>* bounds, float line_height) {
  const zoda::ScrollDelta& d = event.delta;
  const bool lines = d.unit == zoda::ScrollDelta::Unit::Lines;
  Building o(ctx);
  if (!o.made()) return std::unexpected(EngineError::exception());
  RIZI_TRY(o.set(PayloadKey::Delta, lines ? point(ctx, d.x * line_height, d.y * line_height) : point(ctx, d.x, d.y)));
  RIZI_TRY(o.set(PayloadKey::DeltaLines, lines ? point(ctx, d.x, d.y) : EngineResult<JSValue>(JS_UNDEFINED)));
  RIZI_TRY(o.set(PayloadKey::TouchPhase, string_value(ctx, touch_phase_word(event.touch_phase))));
  RIZI_TRY(set_pointer_geometry(ctx, o.get(), bounds, event.position.x.value, event.position.y.value));
  RIZI_TRY(o.set(PayloadKey::Modifiers, modifiers_object(ctx, event.modifiers)));
  return o.take();
}

EngineResult<JSValue> file_drop_payload(JSContext* ctx, std::span<const std::string> paths) {
  JSValue array = JS_NewArray(ctx);
  if (JS_IsException(array)) return std::unexpected(EngineError::exception());
  for (uint32_t i = 0; i < paths.size(); ++i) {
    auto text = string_value(ctx, support::text::from_utf8_lossy(paths[i]));
    if (!text || JS_SetPropertyUint32(ctx, array, i, *text) < 0) {
      JS_FreeValue(ctx, array);
      return std::unexpected(text ? EngineError::exception() : text.error());
    }
  }
  Building o(ctx);
  if (!o.made()) {
    JS_FreeValue(ctx, array);
    return std::unexpected(EngineError::exception());
  }
  RIZI_TRY(o.set(PayloadKey::Paths, array));
  return o.take();
}

#undef RIZI_TRY

}  // namespace rizi_vivuz::engine::quickjs
