// `TooltipOverlay`: the one layer per window in which the kit draws tooltips. An element that
// wants a tooltip asks the overlay to show one beside a rectangle of the window (its anchor) after
// a short delay, and to hide it again after another; moving on to the next element with a tooltip
// while one shows (or is about to hide) switches at once, without waiting again. The overlay is a
// view entity: its owner (a window's root view) draws it above its other children, and the
// tooltip is placed by a rectangle-mode positioner in a deferred layer above the popups.
//
//   Entity<TooltipOverlay> overlay = app.new_entity<TooltipOverlay>([](Context<TooltipOverlay>&) { return TooltipOverlay(); });
//   ... div().size_full().child(content).child(overlay) ...
//   overlay.update(app, [&](TooltipOverlay& o, Context<TooltipOverlay>& cx) {
//     o.request_show(TooltipRequest{std::nullopt, label_builder, anchor, Side::Bottom}, window, cx);
//   });
//
// Delays: the request's own show delay, else the application's `TooltipDelays` when installed,
// else 500 ms to show and 300 ms to hide. The timers are tasks of the window the request came
// from; each carries the overlay's generation at its start and acts only if it is unchanged, so a
// newer request or hide makes a late timer do nothing. A timer whose overlay or window is gone
// ends without effect. UI thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "kit/base/overlay/positioner.h"
#include "zoda/async/task.h"
#include "zoda/async/time.h"
#include "zoda/base/callback.h"
#include "zoda/base/geometry.h"
#include "zoda/base/rc.h"
#include "zoda/element/any_element.h"
#include "zoda/fwd.h"

namespace zoda::app::context {
template <class T>
class Context;
}

namespace dedo_rive::tooltip {

using positioner::Side;
using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::Duration;
using zoda::Pixels;
using zoda::Window;

inline constexpr Duration kDefaultShowDelay = Duration::milliseconds(500);
inline constexpr Duration kDefaultHideDelay = Duration::milliseconds(300);
// Tooltips draw above the kit's popups (100).
inline constexpr uint64_t kTooltipLayerPriority = 200;
inline constexpr float kTooltipWindowMargin = 4.0f;

// Builds the tooltip's content each time the overlay draws. Make one with
// `zoda::make_rc<TooltipContentFn>([](Window&, App&) { return ...; })`.
using TooltipContentFn = zoda::Callback<AnyElement(Window&, App&)>;
using TooltipContent = zoda::Rc<TooltipContentFn>;

// One tooltip to show.
struct TooltipRequest {
  // The show delay of this request; absent: the overlay's (the application's, else 500 ms).
  std::optional<Duration> delay;
  TooltipContent content;
  // The rectangle of the window, in window pixels, the tooltip is placed beside.
  Bounds<Pixels> anchor;
  // The preferred side; absent behaves as top.
  std::optional<Side> side;
};

// Wraps the content before it is placed: the content, the anchor of the tooltip this one replaced
// by a direct switch (absent for a fresh show), the version (a new number for every tooltip
// shown, so an enter effect keyed by it plays once per tooltip) and the current anchor.
using PresenterFn = zoda::Callback<AnyElement(AnyElement content, std::optional<Bounds<Pixels>> previous_anchor,
                                              uint64_t version, Bounds<Pixels> anchor, Window&, App&)>;
using Presenter = zoda::Rc<PresenterFn>;

// An application-wide setting replacing both default delays. Nothing installs it by default.
struct TooltipDelays {
  Duration show = kDefaultShowDelay;
  Duration hide = kDefaultHideDelay;
};

class TooltipOverlay {
 public:
  using ui_thread_only = void;
  using Context = zoda::app::context::Context<TooltipOverlay>;

  // No tooltip, no pending timer, counters 0, enabled, the default presenter.
  TooltipOverlay();
  explicit TooltipOverlay(Presenter presenter);
  TooltipOverlay(TooltipOverlay&&) noexcept;
  TooltipOverlay& operator=(TooltipOverlay&&) noexcept;
  ~TooltipOverlay();

  // The content, unchanged, inside a plain box.
  static Presenter default_presenter();

  // Shows `request` after its delay; at once when the delay is zero, or when a tooltip shows or
  // is waiting to hide (a switch: the replaced tooltip's anchor becomes the previous anchor).
  // Ignored while disabled. The timer runs as a task of `window`.
  void request_show(TooltipRequest request, Window& window, Context& cx);
  // Cancels a pending show; hides the shown tooltip after the hide delay.
  void request_hide(Window& window, Context& cx);
  // Hides at once and forgets everything pending.
  void hide(Context& cx);

  // The positioned tooltip, or an empty box when none shows.
  AnyElement render(Window& window, Context& cx);

  // Replaces the presenter; an empty one stands for the default. The owner redraws if needed.
  void set_presenter(Presenter presenter);
  // While false, requests to show are ignored (what shows stays).
  void set_enabled(bool enabled) { enabled_ = enabled; }

  bool enabled() const { return enabled_; }
  // The tooltip shown now.
  const std::optional<TooltipRequest>& current() const { return current_; }
  // The anchor of the tooltip replaced by the latest direct switch.
  const std::optional<Bounds<Pixels>>& previous_anchor() const { return previous_anchor_; }
  // The current tooltip replaced another one directly.
  bool switched() const { return switched_; }
  // A delayed hide is pending.
  bool hiding() const { return hiding_; }
  bool show_pending() const { return show_task_.has_value(); }
  // Raised whenever a delayed show or hide is scheduled.
  uint64_t generation() const { return generation_; }
  // Raised whenever the shown tooltip changes to another one.
  uint64_t version() const { return version_; }

 private:
  // Makes `request` current at once, the shown one (if any) becoming the previous anchor.
  void present(TooltipRequest request, Context& cx);
  // The bodies of the delayed show and hide, run only while the generation is `started`.
  void finish_show(TooltipRequest request, uint64_t started, Context& cx);
  void finish_hide(uint64_t started, Context& cx);

  std::optional<TooltipRequest> current_;
  std::optional<zoda::Task<void>> show_task_;
  std::optional<zoda::Task<void>> hide_task_;
  Presenter presenter_;
  uint64_t generation_ = 0;
  uint64_t version_ = 0;
  std::optional<Bounds<Pixels>> previous_anchor_;
  bool enabled_ = true;
  bool hiding_ = false;
  bool switched_ = false;
};

}  // namespace dedo_rive::tooltip

namespace dedo_rive {
using tooltip::TooltipDelays;
using tooltip::TooltipOverlay;
using tooltip::TooltipRequest;
}  // namespace dedo_rive
