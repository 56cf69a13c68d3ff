/*
 * Runs the timing of a window's tooltip: a request to show or hide either takes effect at once or
 * starts a delayed task that later calls back into the overlay. Starting a timer raises the
 * generation, and the callback compares the number it captured with the current one before
 * touching state. Dropping a stored task cancels it, so the two task slots also tell what is
 * pending. Changes to the shown tooltip end in a notify, which leads to a redraw.
 */
#include "kit/base/tooltip/tooltip_overlay.h"

#include <utility>

#include "kit/base/timer/after_delay.h"

#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/app/context.h"
#include "zoda/async/executor.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/window.h"

namespace dedo_rive::tooltip {

namespace {

Duration tooltip_show_delay(const App& app) {
  // Looked up at every request, so delays installed later apply from the next request on.
  const TooltipDelays* delays = app.try_global<TooltipDelays>();
  return delays ? delays->show : kDefaultShowDelay;
}

Duration tooltip_hide_delay(const App& app) {
  const TooltipDelays* delays = app.try_global<TooltipDelays>();
  return delays ? delays->hide : kDefaultHideDelay;
}

// The timer's task is the one running: it is let finish rather than cancelled from inside.
void release_finished_timer(std::optional<zoda::Task<void>>& task) {
  if (!task) return;
  std::move(*task).detach();
  // Moving the task out leaves the optional engaged; without this reset, `show_pending()` would
  // still answer true after the tooltip appeared.
  task.reset();
}

}  // namespace

TooltipOverlay::TooltipOverlay() : presenter_(default_presenter()) {}
TooltipOverlay::TooltipOverlay(Presenter presenter) : presenter_(presenter ? std::move(presenter) : default_presenter()) {}
TooltipOverlay::TooltipOverlay(TooltipOverlay&&) noexcept = default;
TooltipOverlay& TooltipOverlay::operator=(TooltipOverlay&&) noexcept = default;
TooltipOverlay::~TooltipOverlay() = default;

Presenter TooltipOverlay::default_presenter() {
  return zoda::make_rc<PresenterFn>(
      [](AnyElement content, std::optional<Bounds<Pixels>>, uint64_t, Bounds<Pixels>, Window&, App&) {
        return zoda::element::into_any_element(zoda::div().child(std::move(content)));
      });
}

void TooltipOverlay::set_presenter(Presenter presenter) {
  presenter_ = presenter ? std::move(presenter) : default_presenter();
}

void TooltipOverlay::request_show(TooltipRequest request, Window& window, Context& cx) {
  if (!enabled_) return;
  // Comes after the enabled check: a request ignored while disabled leaves a running hide to
  // finish.
  hide_task_.reset();
  const Duration delay = request.delay ? *request.delay : tooltip_show_delay(cx.app());

  // While a tooltip shows, or is about to hide, the next one takes its place without waiting.
  if (current_ || hiding_ || delay.nanos <= 0) {
    present(std::move(request), cx);
    return;
  }

  // Raised before the lambda copies it: going from 4 to 5, the timer carries 5 and `finish_show`
  // accepts it while the counter is still 5.
  ++generation_;
  show_task_.emplace(timer::after_delay(
      window, cx, delay,
      [request = std::move(request), generation = generation_](TooltipOverlay& overlay, Window&, Context& ocx) mutable {
        overlay.finish_show(std::move(request), generation, ocx);
      }));
}

void TooltipOverlay::request_hide(Window& window, Context& cx) {
  show_task_.reset();
  if (!current_) return;

  ++generation_;
  hiding_ = true;
  // A repeated call replaces the running timer and restarts the wait: with a 300 ms delay, calls
  // at 0 and 200 ms hide the tooltip at 500 ms.
  hide_task_.emplace(timer::after_delay(window, cx, tooltip_hide_delay(cx.app()),
                                        [generation = generation_](TooltipOverlay& overlay, Window&, Context& ocx) {
                                          overlay.finish_hide(generation, ocx);
                                        }));
}

void TooltipOverlay::hide(Context& cx) {
  // Taken before the resets below, which would make it false every time; hiding an idle overlay
  // thus causes no redraw.
  const bool changed = current_ || previous_anchor_ || hiding_ || show_task_ || hide_task_;
  current_.reset();
  previous_anchor_.reset();
  hiding_ = false;
  switched_ = false;
  show_task_.reset();
  hide_task_.reset();
  if (changed) cx.notify();
}

void TooltipOverlay::present(TooltipRequest request, Context& cx) {
  // Both lines read the old tooltip, so they must precede the assignment. Showing A and then B
  // directly leaves `switched_` true with A's anchor; a zero-delay show on an empty overlay leaves
  // false and no anchor.
  switched_ = current_.has_value();
  previous_anchor_ = current_ ? std::optional<Bounds<Pixels>>(current_->anchor) : std::nullopt;
  current_ = std::move(request);
  show_task_.reset();
  // The pending hide was cancelled: the flag follows it, so it never outlives its task.
  hiding_ = false;
  ++version_;
  cx.notify();
}

void TooltipOverlay::finish_show(TooltipRequest request, uint64_t started, Context& cx) {
  // A newer request or hide changed the generation: the request is only released.
  if (started != generation_) return;
  current_ = std::move(request);
  previous_anchor_.reset();
  switched_ = false;
  ++version_;
  release_finished_timer(show_task_);
  cx.notify();
}

void TooltipOverlay::finish_hide(uint64_t started, Context& cx) {
  if (started != generation_) return;
  current_.reset();
  previous_anchor_.reset();
  hiding_ = false;
  release_finished_timer(hide_task_);
  cx.notify();
}

}  // namespace dedo_rive::tooltip
