// Edge auto-scroll: keeps a scrolling surface moving while a drag (a text selection) holds the
// pointer near or past its top or bottom edge. The owner keeps an `AutoScroll` in its state and,
// on every drag move, calls `set` with `compute_delta` of the pointer; while a delta is set, one
// loop of the owner calls `on_tick(owner, delta, cx)` every 16 ms, and the owner scrolls by the
// delta and extends its selection there. The loop ends when the delta is cleared (`set` with
// none, `stop`), when the owner is released or when `on_tick` answers false.
//
//   // on drag move:
//   auto_scroll.set(AutoScroll::compute_delta(bounds, event.position.y), cx,
//                   [](Editor& editor, float delta, Context<Editor>& cx) { return editor.scroll_by(delta, cx); });
//   // on mouse up:
//   auto_scroll.stop();
//
// UI thread only (the delta's lock is there because the running loop reads it too).
#pragma once

#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "zoda/app/async_app.h"
#include "zoda/app/context.h"
#include "zoda/async/async.h"
#include "zoda/async/executor.h"
#include "zoda/async/task.h"
#include "zoda/async/time.h"
#include "zoda/base/geometry.h"

namespace dedo_rive::auto_scroll {

using zoda::Bounds;
using zoda::Pixels;

// How often a running loop hands the delta to its owner.
inline constexpr zoda::Duration kAutoScrollInterval = zoda::Duration::milliseconds(16);
// The band inside each edge where scrolling starts, and the speed law: `kAutoScrollMinSpeed` px per
// tick at the band's inner edge, growing linearly with the distance from that edge up to
// `kAutoScrollMinSpeed + kAutoScrollSpeedRange` px per tick `kAutoScrollRampDistance` px from it.
inline constexpr float kAutoScrollBand = 16;
inline constexpr float kAutoScrollMinSpeed = 12;
inline constexpr float kAutoScrollSpeedRange = 52;
inline constexpr float kAutoScrollRampDistance = 96;

// The pixels-per-tick value an owner and its running loop share (negative scrolls up). Copies
// share one value.
class SharedDelta {
 public:
  SharedDelta();
  std::optional<float> get() const;
  void set(std::optional<float> delta) const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

class AutoScroll {
 public:
  AutoScroll() = default;
  AutoScroll(AutoScroll&&) noexcept = default;
  AutoScroll& operator=(AutoScroll&&) noexcept = default;

  // The speed for a pointer at `y` against the scrolling `bounds` (vertical only): positive within
  // 16 px of the bottom edge or below it, negative within 16 px of the top edge or above it, none
  // in between (the band's inner edges themselves included) and for a position that is not a
  // number.
  static std::optional<float> compute_delta(const Bounds<Pixels>& bounds, Pixels y);

  // Stores `delta`. With a delta and no loop running, starts one on the owner `cx` belongs to,
  // which calls `on_tick(T&, float delta, Context<T>&) -> bool` every 16 ms with the delta of that
  // moment; a loop already running keeps its timing and picks the new delta up. Without a delta
  // (a value that is not finite counts as none) the loop is dropped.
  template <class T, class F>
  void set(std::optional<float> delta, zoda::Context<T>& cx, F on_tick);
  // Clears the delta and drops the loop.
  void stop();
  std::optional<float> delta() const { return delta_.get(); }
  // Whether a loop is running (one that ended by itself does not count).
  bool is_running() const { return task_ && !task_->is_finished(); }

  // The loop: every 16 ms reads the delta and, while there is one and the owner lives, updates
  // the owner with `on_tick`; ends quietly otherwise or when `on_tick` answers false.
  template <class T, class F>
  static zoda::Async<void> task_loop(zoda::WeakEntity<T> owner, zoda::AsyncApp cx, SharedDelta delta, F on_tick);

 private:
  std::optional<zoda::Task<void>> task_;  // dropping it cancels the loop
  SharedDelta delta_;
};

template <class T, class F>
void AutoScroll::set(std::optional<float> delta, zoda::Context<T>& cx, F on_tick) {
  if (delta && !std::isfinite(*delta)) delta.reset();
  delta_.set(delta);
  if (!delta) {
    task_.reset();
    return;
  }
  if (is_running()) return;
  task_.emplace(cx.spawn([shared = delta_, on_tick = std::move(on_tick)](zoda::WeakEntity<T> owner,
                                                                         zoda::AsyncApp acx) mutable {
    return task_loop(std::move(owner), std::move(acx), std::move(shared), std::move(on_tick));
  }));
}

template <class T, class F>
zoda::Async<void> AutoScroll::task_loop(zoda::WeakEntity<T> owner, zoda::AsyncApp cx, SharedDelta delta, F on_tick) {
  for (;;) {
    zoda::Task<void> pause = cx.background_executor().timer(kAutoScrollInterval);
    co_await pause;
    const std::optional<float> current = delta.get();
    if (!current) co_return;
    // A released owner answers "entity released", which ends the loop like a false answer.
    auto again = owner.update(
        cx, [&](T& state, zoda::Context<T>& ocx) -> bool { return on_tick(state, *current, ocx); });
    if (!again || !*again) co_return;
  }
}

}  // namespace dedo_rive::auto_scroll

namespace dedo_rive {
using auto_scroll::AutoScroll;
}
