// `ToastManager`: the live toasts of an owner, oldest first, each entering, shown or exiting,
// with its auto-dismiss timer. The owner pushes toasts, ticks the manager as it renders (inside
// an update of its own entity), notifies its view when a tick changed anything and builds one
// `Toast` per managed toast for its `ToastStack`.
//
//   ToastManager<std::string, Notice> toasts(Duration::milliseconds(200), Duration::milliseconds(200));
//   toasts.push(cx, "saved", notice, Duration::seconds(4));
//   ToastTick<std::string, Notice> tick = toasts.tick(cx, cells.paused());
//   if (tick.changed) cx.notify();
//
// Time counts only at ticks: each tick accounts for the interval since the previous one, and a
// shown toast's timer does not run through an interval that ends in a paused tick. The key type
// is compared with ==. UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "zoda/async/time.h"
#include "zoda/fwd.h"

namespace dedo_rive::toast {

using zoda::Duration;
using zoda::Instant;

enum class ToastTransitionStatus : uint8_t { Entering, Shown, Exiting };

namespace detail {
// The application clock's instant now.
Instant app_now(const zoda::App& cx);
// a + b; fatal "overflow when adding durations" past the largest duration.
Duration add_durations(Duration a, Duration b);
}  // namespace detail

template <class K, class R>
struct ManagedToast {
  K key;
  R request;
  ToastTransitionStatus status = ToastTransitionStatus::Entering;
  Duration elapsed;  // in the current status
  Instant last_tick;
  // The auto-dismiss time left; none for a toast that stays until it is removed.
  std::optional<Duration> remaining;
};

// What one tick did, each list in queue order.
template <class K, class R>
struct ToastTick {
  std::vector<K> shown;                 // done entering
  std::vector<K> exiting;               // their time ran out
  std::vector<std::pair<K, R>> removed;  // done exiting, gone from the manager
  bool changed = false;                 // any of the above happened
};

template <class K, class R>
class ToastManager {
 public:
  // `enter`: how long a new toast stays entering; `exit`: how long an exiting one stays.
  ToastManager(Duration enter, Duration exit) : enter(enter), exit(exit) {}

  // Appends a new toast, entering from now on, with `auto_dismiss` as its time to show (none:
  // until removed). A toast with an equal key goes first, so a pushed key is always the newest
  // and starts over. The owner notifies its view.
  void push(const zoda::App& cx, K key, R request, std::optional<Duration> auto_dismiss) {
    push_at(detail::app_now(cx), std::move(key), std::move(request), auto_dismiss);
  }
  // Advances every toast by the time since its last tick; `paused` stops the timers of shown
  // toasts (the owner passes `ToastStackCells::paused`).
  ToastTick<K, R> tick(const zoda::App& cx, bool paused) { return tick_at(detail::app_now(cx), paused); }

  // The same at a given instant of the application clock.
  void push_at(Instant now, K key, R request, std::optional<Duration> auto_dismiss);
  ToastTick<K, R> tick_at(Instant now, bool paused);

  std::deque<ManagedToast<K, R>> toasts;  // oldest first
  Duration enter;
  Duration exit;
};

template <class K, class R>
void ToastManager<K, R>::push_at(Instant now, K key, R request, std::optional<Duration> auto_dismiss) {
  for (auto it = toasts.begin(); it != toasts.end(); ++it) {
    if (it->key == key) {
      toasts.erase(it);
      break;
    }
  }
  toasts.push_back(ManagedToast<K, R>{std::move(key), std::move(request), ToastTransitionStatus::Entering, Duration{},
                                      now, auto_dismiss});
}

template <class K, class R>
ToastTick<K, R> ToastManager<K, R>::tick_at(Instant now, bool paused) {
  ToastTick<K, R> result;
  for (ManagedToast<K, R>& toast : toasts) {
    Duration dt = now - toast.last_tick;
    if (dt.nanos < 0) dt = Duration{};
    toast.last_tick = now;
    switch (toast.status) {
      case ToastTransitionStatus::Entering:
        toast.elapsed = detail::add_durations(toast.elapsed, dt);
        if (toast.elapsed >= enter) {
          toast.status = ToastTransitionStatus::Shown;
          toast.elapsed = Duration{};
          result.shown.push_back(toast.key);
        }
        break;
      case ToastTransitionStatus::Shown:
        if (paused || !toast.remaining) break;
        if (dt >= *toast.remaining) {
          toast.remaining = Duration{};
          toast.status = ToastTransitionStatus::Exiting;
          toast.elapsed = Duration{};
          result.exiting.push_back(toast.key);
        } else {
          *toast.remaining = *toast.remaining - dt;
        }
        break;
      case ToastTransitionStatus::Exiting:
        toast.elapsed = detail::add_durations(toast.elapsed, dt);
        break;
    }
  }
  for (auto it = toasts.begin(); it != toasts.end();) {
    if (it->status == ToastTransitionStatus::Exiting && it->elapsed >= exit) {
      result.removed.emplace_back(std::move(it->key), std::move(it->request));
      it = toasts.erase(it);
    } else {
      ++it;
    }
  }
  result.changed = !result.shown.empty() || !result.exiting.empty() || !result.removed.empty();
  return result;
}

}  // namespace dedo_rive::toast

namespace dedo_rive {
using toast::ManagedToast;
using toast::ToastManager;
using toast::ToastTick;
using toast::ToastTransitionStatus;
}  // namespace dedo_rive
