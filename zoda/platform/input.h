// The input events the platform delivers to a window: keys, modifier changes, the pointer
// (buttons, movement, leaving, the wheel, pinch and pressure), touch points and files dragged
// over it; and the touch gestures the window makes of touch points.
// Positions are logical pixels with the origin at the content's top-left corner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zoda/base/geometry.h"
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

enum class MouseButton : uint8_t { Left = 0, Right = 1, Middle = 2, NavigateBack = 3, NavigateForward = 4 };

struct MouseDownEvent {
  MouseButton button = MouseButton::Left;
  Point<Pixels> position;
  Modifiers modifiers;
  // 1 for a single click, 2 for a double click, and so on.
  uint32_t click_count = 1;
  // The click that activated an inactive window.
  bool first_mouse = false;
  friend bool operator==(const MouseDownEvent&, const MouseDownEvent&) = default;
};

struct MouseUpEvent {
  MouseButton button = MouseButton::Left;
  Point<Pixels> position;
  Modifiers modifiers;
  uint32_t click_count = 1;
  friend bool operator==(const MouseUpEvent&, const MouseUpEvent&) = default;
};

// The pointer moved; `pressed_button` is the button held while it moved (a drag).
struct MouseMoveEvent {
  Point<Pixels> position;
  std::optional<MouseButton> pressed_button;
  Modifiers modifiers;
  friend bool operator==(const MouseMoveEvent&, const MouseMoveEvent&) = default;
};

// The pointer left the window.
struct MouseExitEvent {
  Point<Pixels> position;
  std::optional<MouseButton> pressed_button;
  Modifiers modifiers;
  friend bool operator==(const MouseExitEvent&, const MouseExitEvent&) = default;
};

// Where a gesture of a touch device is: begun, going on, finished, or abandoned (the system took
// the touch away).
enum class TouchPhase : uint8_t { Started = 0, Moved = 1, Ended = 2, Cancelled = 3 };

// One point of a finger on a touch screen. All points of one contact carry its id.
struct TouchEvent {
  uint64_t id = 0;
  Point<Pixels> position;
  // When present, the point a pan scrolls to in place of `position`.
  std::optional<Point<Pixels>> secondary_position;
  TouchPhase phase = TouchPhase::Started;
  friend bool operator==(const TouchEvent&, const TouchEvent&) = default;
};

// A touch held in place (started), then followed while the element that claimed it keeps it.
struct LongPressEvent {
  Point<Pixels> start;  // where the contact began
  Point<Pixels> position;
  TouchPhase phase = TouchPhase::Started;
  friend bool operator==(const LongPressEvent&, const LongPressEvent&) = default;
};

// A fresh touch offered for dragging (started), then followed while the element that claimed it
// keeps it.
struct TouchDragEvent {
  Point<Pixels> start;
  Point<Pixels> position;
  TouchPhase phase = TouchPhase::Started;
  friend bool operator==(const TouchDragEvent&, const TouchDragEvent&) = default;
};

// How far a scroll goes: exact pixels (touchpads, smooth-scrolling wheels) or lines (wheel
// notches). Positive y scrolls towards the top of the content, positive x towards its left.
struct ScrollDelta {
  enum class Unit : uint8_t { Pixels = 0, Lines = 1 };
  Unit unit = Unit::Lines;
  float x = 0;
  float y = 0;

  static ScrollDelta pixels(float x, float y) { return {Unit::Pixels, x, y}; }
  static ScrollDelta lines(float x, float y) { return {Unit::Lines, x, y}; }
  bool precise() const { return unit == Unit::Pixels; }
  // The delta in pixels, with lines of `line_height`.
  Point<Pixels> pixel_delta(Pixels line_height) const {
    float scale = precise() ? 1.0f : line_height.value;
    return {Pixels{x * scale}, Pixels{y * scale}};
  }
  // Wheel events that arrive between two frames, combined: of one unit, each axis adds while the
  // direction holds and restarts from `next` when it turns; of another unit, `next` replaces it.
  ScrollDelta coalesce(const ScrollDelta& next) const {
    if (unit != next.unit) return next;
    auto axis = [](float held, float added) { return (held >= 0) == (added >= 0) ? held + added : added; };
    return {unit, axis(x, next.x), axis(y, next.y)};
  }
  friend bool operator==(const ScrollDelta&, const ScrollDelta&) = default;
};

struct ScrollWheelEvent {
  Point<Pixels> position;
  ScrollDelta delta;
  Modifiers modifiers;
  TouchPhase touch_phase = TouchPhase::Moved;
  friend bool operator==(const ScrollWheelEvent&, const ScrollWheelEvent&) = default;
};

struct PinchEvent {
  Point<Pixels> position;
  float delta = 0;  // the change of magnification
  Modifiers modifiers;
  TouchPhase phase = TouchPhase::Moved;
  friend bool operator==(const PinchEvent&, const PinchEvent&) = default;
};

enum class PressureStage : uint8_t { Zero = 0, Normal = 1, Force = 2 };

struct MousePressureEvent {
  float pressure = 0;
  PressureStage stage = PressureStage::Zero;
  Point<Pixels> position;
  Modifiers modifiers;
  friend bool operator==(const MousePressureEvent&, const MousePressureEvent&) = default;
};

// Files dragged or dropped from outside, as paths in order.
struct ExternalPaths {
  std::vector<std::string> paths;
  friend bool operator==(const ExternalPaths&, const ExternalPaths&) = default;
};

// The files of a drag out of a window: each path with whether it is a directory.
struct FileDragPaths {
  struct Entry {
    std::string path;
    bool is_directory = false;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  std::vector<Entry> entries;
  friend bool operator==(const FileDragPaths&, const FileDragPaths&) = default;
};

// A drag of files over the window: entered (with the paths), moved, dropped, left; and the end
// of a drag the window started itself (`PlatformWindow::start_external_drag`).
struct FileDropEvent {
  enum class Kind : uint8_t { Entered = 0, Moved = 1, Dropped = 2, Left = 3, OutgoingDragEnded = 4 };
  Kind kind = Kind::Left;
  Point<Pixels> position;  // entered, moved and dropped
  ExternalPaths paths;     // entered

  static FileDropEvent entered(Point<Pixels> position, ExternalPaths paths) {
    return {Kind::Entered, position, std::move(paths)};
  }
  static FileDropEvent moved(Point<Pixels> position) { return {Kind::Moved, position, {}}; }
  static FileDropEvent dropped(Point<Pixels> position) { return {Kind::Dropped, position, {}}; }
  static FileDropEvent left() { return {Kind::Left, {}, {}}; }
  static FileDropEvent outgoing_drag_ended() { return {Kind::OutgoingDragEnded, {}, {}}; }
  friend bool operator==(const FileDropEvent&, const FileDropEvent&) = default;
};

// One event of the platform.
using PlatformInput = std::variant<KeyDownEvent, KeyUpEvent, ModifiersChangedEvent, MouseDownEvent, MouseUpEvent,
                                   MousePressureEvent, MouseMoveEvent, MouseExitEvent, ScrollWheelEvent, PinchEvent,
                                   FileDropEvent, TouchEvent>;

// What the window's input callback answers: whether the event should go on to the system, and
// whether a listener prevented its default action.
struct DispatchEventResult {
  bool propagate = true;
  bool default_prevented = false;
  friend bool operator==(const DispatchEventResult&, const DispatchEventResult&) = default;
};

}  // namespace zoda::platform::input

namespace zoda::platform {
using input::DispatchEventResult;
using input::ExternalPaths;
using input::FileDragPaths;
using input::FileDropEvent;
using input::KeyDownEvent;
using input::KeyUpEvent;
using input::LongPressEvent;
using input::ModifiersChangedEvent;
using input::MouseButton;
using input::MouseDownEvent;
using input::MouseExitEvent;
using input::MouseMoveEvent;
using input::MousePressureEvent;
using input::MouseUpEvent;
using input::PinchEvent;
using input::PlatformInput;
using input::PressureStage;
using input::ScrollDelta;
using input::ScrollWheelEvent;
using input::TouchDragEvent;
using input::TouchEvent;
using input::TouchPhase;
}  // namespace zoda::platform

namespace zoda {
using platform::input::DispatchEventResult;
using platform::input::ExternalPaths;
using platform::input::FileDragPaths;
using platform::input::FileDropEvent;
using platform::input::KeyDownEvent;
using platform::input::KeyUpEvent;
using platform::input::LongPressEvent;
using platform::input::ModifiersChangedEvent;
using platform::input::MouseButton;
using platform::input::MouseDownEvent;
using platform::input::MouseExitEvent;
using platform::input::MouseMoveEvent;
using platform::input::MousePressureEvent;
using platform::input::MouseUpEvent;
using platform::input::PinchEvent;
using platform::input::PlatformInput;
using platform::input::PressureStage;
using platform::input::ScrollDelta;
using platform::input::ScrollWheelEvent;
using platform::input::TouchDragEvent;
using platform::input::TouchEvent;
using platform::input::TouchPhase;
}  // namespace zoda
