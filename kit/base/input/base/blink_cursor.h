// The caret blink of a text field: a small entity that alternates the caret between shown and
// hidden every 500 ms while the field is focused, keeps it shown while the user types or moves
// the caret, and resumes blinking 300 ms after the last such activity. Timer steps carry the
// generation (`epoch`) they were made for, so a stale timer does nothing. The text state
// observes the entity and repaints when it notifies.
//
// While the window is inactive the caret is not drawn, so the blink stops there too (no timer
// keeps an idle window repainting) and starts again when the window becomes active.
#pragma once

#include <cstdint>
#include <optional>

#include "zoda/async/task.h"
#include "zoda/async/time.h"

namespace zoda::app::context {
template <class T>
class Context;
}

namespace dedo_rive::input {

struct BlinkCursor {
  static constexpr zoda::Duration kBlinkInterval = zoda::Duration::milliseconds(500);
  static constexpr zoda::Duration kResumeDelay = zoda::Duration::milliseconds(300);

  using Context = zoda::app::context::Context<BlinkCursor>;

  std::optional<zoda::Task<void>> task;  // the pending timer; replacing it cancels the old one
  uint64_t epoch = 0;                    // generation of the running cycle; 0: stopped
  bool visible = false;
  bool paused = false;

  // One blink step for generation `epoch`: toggles the caret and schedules the next step.
  void blink(uint64_t epoch, Context& cx);
  // Starts (or restarts) the cycle: the caret toggles at once.
  void start(Context& cx);
  // Keeps the caret shown and resumes blinking 300 ms after the last call. Ignored when stopped.
  void pause(Context& cx);
  // Back to stopped: hidden, not paused, no timer; notifies.
  void stop(Context& cx);
  // The window became active (the cycle starts again when the field is focused) or inactive
  // (the cycle stops).
  void window_activation_changed(bool active, bool focused, Context& cx);

  // Whether the caret is drawn in this phase (in an active window, on a focused field).
  bool caret_shown() const { return paused || visible; }
};

}  // namespace dedo_rive::input
