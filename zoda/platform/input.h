// The keyboard's input events as the platform delivers them to a window.
#pragma once

#include "zoda/platform/keystroke.h"

namespace zoda::platform::input {

struct KeyDownEvent {
  Keystroke keystroke;
  // The platform's auto-repeat: the key is held down.
  bool is_held = false;
  // A text-accepting input handler takes the key before any binding (replayed key-downs).
  bool prefers_text_input = false;
  friend bool operator==(const KeyDownEvent&, const KeyDownEvent&) = default;
};

struct KeyUpEvent {
  Keystroke keystroke;
  friend bool operator==(const KeyUpEvent&, const KeyUpEvent&) = default;
};

// The modifier keys held after a change, and the caps-lock state.
struct ModifiersChangedEvent {
  Modifiers modifiers;
  bool capslock = false;
  friend bool operator==(const ModifiersChangedEvent&, const ModifiersChangedEvent&) = default;
};

}  // namespace zoda::platform::input

namespace zoda::platform {
using input::KeyDownEvent;
using input::KeyUpEvent;
using input::ModifiersChangedEvent;
}  // namespace zoda::platform

namespace zoda {
using platform::input::KeyDownEvent;
using platform::input::KeyUpEvent;
using platform::input::ModifiersChangedEvent;
}  // namespace zoda
