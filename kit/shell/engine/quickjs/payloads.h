// The objects script handlers receive, built inside the engine for one delivery: plain objects
// whose snake_case properties are created in a fixed order. Coordinates, sizes and deltas are the
// framework's logical pixels widened to numbers; a failed allocation is the engine's exception.
#pragma once

#include <quickjs.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kit/shell/engine/quickjs/engine_error.h"
#include "zoda/base/geometry.h"
#include "zoda/platform/input.h"
#include "zoda/platform/keystroke.h"

namespace rizi_vivuz::engine::quickjs {

// The property names of the payloads. Each is interned once per engine runtime, so that a
// delivery builds its payload without looking a name up.
enum class PayloadKey : uint8_t {
  Shift, Control, Alt, Platform, Function, X, Y, Width, Height, Position, LocalPosition, Bounds, Button, ClickCount,
  Modifiers, Key, Keystroke, KeyChar, IsHeld, Capslock, On, Delta, DeltaLines, TouchPhase, Paths, Action, Secondary,
  Count
};

// The atoms of one engine runtime's payload keys, made with the runtime (in its own context, so
// that no application is charged for them) and released with it.
class PayloadAtoms {
 public:
  // False, with the engine's exception pending, when an atom could not be made.
  bool intern(JSContext* ctx);
  // The key's atom, owned by the table; JS_ATOM_NULL before `intern`.
  JSAtom get(PayloadKey key) const { return atoms_[static_cast<size_t>(key)]; }
  void release(JSRuntime* runtime);

 private:
  std::array<JSAtom, static_cast<size_t>(PayloadKey::Count)> atoms_{};
};

// The table of the shell runtime that made `ctx`'s engine runtime; none for an engine runtime no
// shell runtime made (the names are then interned for each use).
PayloadAtoms* payload_atoms(JSContext* ctx);

// Creates `key` on `object`, taking `value`; false with the engine's exception pending.
bool define_payload_key(JSContext* ctx, JSValueConst object, PayloadKey key, JSValue value);

// {shift, control, alt, platform, function}: platform is the command (Super) key.
EngineResult<JSValue> modifiers_object(JSContext* ctx, const zoda::Modifiers& modifiers);
// "fn-", "ctrl-", "alt-", "cmd-", "shift-" for the held modifiers, in that order, then the key:
// the text `cx.bind_keys` accepts on every platform.
std::string script_keystroke(const zoda::Keystroke& keystroke);
// "right" and "middle"; the left and the navigation buttons read "left".
std::string_view mouse_button_word(zoda::MouseButton button);
// Sets position, local_position and bounds on `object`; without bounds the last two are present
// and undefined.
EngineResult<void> set_pointer_geometry(JSContext* ctx, JSValueConst object, const zoda::Bounds<zoda::Pixels>* bounds,
                                        float x, float y);
// {button, click_count, position, local_position, bounds, modifiers}.
EngineResult<JSValue> mouse_button_payload(JSContext* ctx, zoda::MouseButton button, uint32_t click_count,
                                           const zoda::Modifiers& modifiers, const zoda::Bounds<zoda::Pixels>* bounds,
                                           float x, float y);

// {key, keystroke, key_char, is_held (key down only), modifiers}.
EngineResult<JSValue> key_payload(JSContext* ctx, const zoda::Keystroke& keystroke, std::optional<bool> held);
// {modifiers, capslock: {on}}.
EngineResult<JSValue> modifiers_changed_payload(JSContext* ctx, const zoda::ModifiersChangedEvent& event);
// {click_count, modifiers}.
EngineResult<JSValue> click_payload(JSContext* ctx, uint32_t click_count, const zoda::Modifiers& modifiers);
// {position, local_position, bounds, modifiers}.
EngineResult<JSValue> mouse_move_payload(JSContext* ctx, const zoda::MouseMoveEvent& event,
                                         const zoda::Bounds<zoda::Pixels>& bounds);
// {delta, delta_lines, touch_phase, position, local_position, bounds, modifiers}: a line delta
// times `line_height` in pixels, with the lines beside it; a pixel delta without.
EngineResult<JSValue> scroll_wheel_payload(JSContext* ctx, const zoda::ScrollWheelEvent& event,
                                           const zoda::Bounds<zoda::Pixels>* bounds, float line_height);
// {paths: [...]}.
EngineResult<JSValue> file_drop_payload(JSContext* ctx, std::span<const std::string> paths);

// Small values.
EngineResult<JSValue> string_value(JSContext* ctx, std::string_view text);
EngineResult<JSValue> number_array(JSContext* ctx, std::span<const float> numbers);
EngineResult<JSValue> empty_object(JSContext* ctx);
// {name: number, name: number}.
EngineResult<JSValue> number_pair(JSContext* ctx, PayloadKey first, float a, PayloadKey second, float b);

}  // namespace rizi_vivuz::engine::quickjs
