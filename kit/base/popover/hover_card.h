// `HoverCard`: content shown after the pointer has rested on a trigger for `open_delay` and hidden
// once it has left both the trigger and the card for `close_delay`; the delays let the pointer
// cross the gap between the two. With `open_on_click` a click on the trigger toggles the card
// instead and a left-button release outside the card closes it. Built on `Popup`.
//
// The open state and the pending timer live in a `HoverCardState` kept in the window's keyed
// state under the card's id. A timer is a task of the window; any hover change or click bumps
// the state's generation and drops the pending one, so a late timer does nothing.
//
//   HoverCard card("user");
//   card.trigger = into_any_element(div().child(name));
//   std::move(card)
//       .content([](HoverCardState&, Window&, Context<HoverCardState>&) { return div().id("card").child(...); })
//       .on_open_change([weak](const bool& open, Window&, App& cx) { ... })
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "kit/base/overlay/positioner.h"
#include "kit/base/popover/popover.h"
#include "zoda/app/context.h"
#include "zoda/async/task.h"
#include "zoda/async/time.h"
#include "zoda/base/callback.h"
#include "zoda/element/any_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/window/frame/element_id.h"

namespace dedo_rive::hover_card {

using popover::OpenChange;
using positioner::Anchor;
using zoda::AnyElement;
using zoda::App;
using zoda::Context;
using zoda::Duration;
using zoda::Window;

inline constexpr Duration kOpenDelay = Duration::milliseconds(600);
inline constexpr Duration kCloseDelay = Duration::milliseconds(300);

// A hover card's state, kept across frames: the delays and the callback of the latest render,
// at most one pending timer, and what the pointer rests on.
struct HoverCardState {
  HoverCardState(Duration open_delay_, Duration close_delay_) : open_delay(open_delay_), close_delay(close_delay_) {}

  // Drops both timers; the generation moves on, so a timer already under way does nothing.
  void cancel_timers();
  // Notes the trigger's hover. Entering starts the open timer; leaving, with the card not
  // hovered either, starts the close timer.
  void on_trigger_hover(bool hovered, Window& window, Context<HoverCardState>& cx);
  // Opens after `open_delay` unless something happens meanwhile.
  void schedule_open(Window& window, Context<HoverCardState>& cx);
  // Closes after `close_delay` unless something happens meanwhile or the pointer is back on the
  // trigger or the card by then.
  void schedule_close(Window& window, Context<HoverCardState>& cx);
  // Stores a changed open flag, notifies and tells `on_open_change`; nothing when unchanged.
  void set_open(bool open, Window& window, Context<HoverCardState>& cx);

  Duration open_delay;
  Duration close_delay;
  std::optional<zoda::Task<void>> open_timer;
  std::optional<zoda::Task<void>> close_timer;
  std::optional<OpenChange> on_open_change;
  uint64_t generation = 0;
  bool open = false;
  bool trigger_hovered = false;
  bool content_hovered = false;
};

class HoverCard {
 public:
  using ContentBuilder = zoda::Callback<zoda::element::Stateful<zoda::Div>(HoverCardState& state, Window&,
                                                                          Context<HoverCardState>&)>;

  template <class I>
  explicit HoverCard(I&& element_id) : id(zoda::ElementId(std::forward<I>(element_id))) {}
  HoverCard(HoverCard&&) noexcept = default;
  HoverCard& operator=(HoverCard&&) noexcept = default;

  // `build(HoverCardState&, Window&, Context<HoverCardState>&)` gives the card: a div with an
  // element id. It is called inside an update of the state; replaces an earlier one.
  template <class F>
  HoverCard&& content(F build) && {
    content_ = ContentBuilder(std::move(build));
    return std::move(*this);
  }
  // Replaces an earlier callback.
  HoverCard&& on_open_change(zoda::Callback<void(const bool& open, Window&, App&)> callback) && {
    on_open_change_ = OpenChange::make(std::move(callback));
    return std::move(*this);
  }

  AnyElement render(Window& window, App& cx) &&;

  Duration open_delay = kOpenDelay;
  Duration close_delay = kCloseDelay;
  // Keys the state and is the popup's id.
  zoda::ElementId id;
  // Absent: an empty div stands in.
  std::optional<AnyElement> trigger;
  // A click on the trigger toggles the card; no hover timers.
  bool open_on_click = false;
  Anchor anchor = Anchor::TopCenter;

 private:
  std::optional<ContentBuilder> content_;
  std::optional<OpenChange> on_open_change_;
};

}  // namespace dedo_rive::hover_card

namespace dedo_rive {
using hover_card::HoverCard;
using hover_card::HoverCardState;
}  // namespace dedo_rive
