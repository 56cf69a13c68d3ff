#include "kit/base/input/base/blink_cursor.h"

#include <utility>

#include "zoda/app/async_app.h"
#include "zoda/app/context.h"
#include "zoda/async/executor.h"

namespace dedo_rive::input {

namespace {

// A foreground task that waits `delay` and then runs `step` on the blink entity, if it still
// lives.
template <class F>
zoda::Task<void> blink_after(BlinkCursor::Context& cx, zoda::Duration delay, F step) {
  zoda::Task<void> wait = cx.app().background_executor().timer(delay);
  return cx.spawn([wait = std::move(wait), step = std::move(step)](zoda::WeakEntity<BlinkCursor> self,
                                                                    zoda::AsyncApp acx) mutable -> zoda::Async<void> {
    co_await wait;
    (void)self.update(acx, [&](BlinkCursor& blink, BlinkCursor::Context& bcx) { step(blink, bcx); });
  });
}

}  // namespace

void BlinkCursor::blink(uint64_t e, Context& cx) {
  if (e != epoch) return;
  if (paused) {
    visible = true;  // the pending resume goes on with the cycle
    return;
  }
  visible = !visible;
  cx.notify();
  epoch = e + 1;
  task = blink_after(cx, kBlinkInterval, [next = e + 1](BlinkCursor& b, Context& bcx) { b.blink(next, bcx); });
}

void BlinkCursor::start(Context& cx) { blink(epoch, cx); }

void BlinkCursor::pause(Context& cx) {
  if (epoch == 0) return;
  visible = true;
  paused = true;
  cx.notify();
  const uint64_t e = ++epoch;
  task = blink_after(cx, kResumeDelay, [e](BlinkCursor& b, Context& bcx) {
    if (b.epoch != e) return;
    b.paused = false;
    b.blink(e, bcx);
  });
}

void BlinkCursor::stop(Context& cx) {
  epoch = 0;
  visible = false;
  paused = false;
  task.reset();
  cx.notify();
}

void BlinkCursor::window_activation_changed(bool active, bool focused, Context& cx) {
  if (!active) {
    // The caret is not drawn in an inactive window; a running cycle would only keep it
    // repainting.
    if (epoch != 0 || task) stop(cx);
  } else if (focused) {
    start(cx);
  }
}

}  // namespace dedo_rive::input
