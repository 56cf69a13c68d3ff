// The kit's delayed reactions (a tooltip showing or hiding, a hover card opening or closing): a
// task of the window that, once `delay` has passed counted from the call (not from when the task
// first runs), runs `fire(entity, window, cx)` on the entity `cx` belongs to, in the window the
// task was made for. A window or entity gone by then ends the task quietly; dropping the task
// cancels it. Stale timers are told apart by the caller (a generation captured in `fire`).
#pragma once

#include <utility>

#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/async/async.h"
#include "zoda/async/executor.h"
#include "zoda/window/window.h"

namespace dedo_rive::timer {

template <class T, class F>
zoda::Task<void> after_delay(zoda::Window& window, zoda::app::context::Context<T>& cx, zoda::Duration delay, F fire) {
  zoda::Task<void> wait = cx.app().background_executor().timer(delay);
  return cx.spawn_in(window, [wait = std::move(wait), fire = std::move(fire)](
                                 zoda::WeakEntity<T> self, zoda::AsyncWindowContext acx) mutable -> zoda::Async<void> {
    co_await wait;
    (void)acx.update_window([&](zoda::Window& w, zoda::App& app) {
      (void)self.update(app, [&](T& state, zoda::app::context::Context<T>& scx) { fire(state, w, scx); });
    });
  });
}

}  // namespace dedo_rive::timer
