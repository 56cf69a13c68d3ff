// `Popover`: a trigger that opens floating content when it is pressed (with the chosen mouse
// button) or confirmed from the keyboard, built on `Popup`. The content closes on a second press
// of the trigger, on Escape inside it, on a press outside it (unless `overlay_closable` is off)
// and when it emits `DismissEvent` from the state it is built with. Opening moves keyboard focus
// into the content; closing gives it back to what was focused before, as long as focus is still
// inside the content then.
//
// The open state lives in a `PopoverState` kept in the window's keyed state under the popover's
// id, so it survives the popover being built anew every frame. Without `open` the popover opens
// and closes itself (starting from `default_open`); with `open` it is controlled: it shows what
// the owner passes and only asks for changes through `on_open_change`.
//
//   Popover popover("menu");
//   popover.anchor = Anchor::TopRight;
//   std::move(popover)
//       .trigger_with([](bool open, Window&, App&) { return div().id("menu-button").child(...); })
//       .content([](PopoverState& state, Window&, Context<PopoverState>& cx) { return list(cx); })
//       .on_open_change([weak](const bool& open, Window&, App& cx) { ... })
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <optional>
#include <utility>

#include "kit/base/global_state.h"
#include "kit/base/overlay/positioner.h"
#include "zoda/app/context.h"
#include "zoda/async/subscription.h"
#include "zoda/base/callback.h"
#include "zoda/base/geometry.h"
#include "zoda/base/rc.h"
#include "zoda/element/any_element.h"
#include "zoda/platform/input.h"
#include "zoda/style/style.h"
#include "zoda/style/styled.h"
#include "zoda/window/frame/element_id.h"
#include "zoda/window/input/focus.h"

namespace dedo_rive::popover {

using positioner::Anchor;
using positioner::ResolvedPosition;
using zoda::AnyElement;
using zoda::App;
using zoda::Context;
using zoda::FocusHandle;
using zoda::Pixels;
using zoda::Window;

// Told where the content went, with the trigger's bounds of the same frame (the popup's callback).
using PositionCallback = zoda::Callback<void(const ResolvedPosition& position, const zoda::Bounds<Pixels>& trigger)>;

// Emitted by a popover's content, from the `PopoverState` it was built with, to close it.
struct DismissEvent {};

// Told of every open change the popover wishes (and, uncontrolled, makes).
using OpenChange = zoda::Rc<zoda::Callback<void(const bool& open, Window&, App&)>>;

// The key context of a popover's trigger and content: Escape cancels, Enter and Space confirm.
inline constexpr const char* kPopoverContext = "Popover";

// A popover's open state, kept across frames. While open it holds the focus to give back, a
// token that counts it among the open deferred popovers and its own dismissal subscription.
struct PopoverState : zoda::EventEmitter<DismissEvent> {
  PopoverState(bool open_, FocusHandle focus) : focus_handle(std::move(focus)), open(open_) {}

  // The one way the open state changes. Nothing when `open` is already the state. Opening
  // remembers the focused element, takes a deferred-popover token, focuses the tracked handle
  // (else the state's own) and listens for `DismissEvent`; closing drops the token and the
  // subscription and gives focus back when it is still inside the content. Then, when `report`
  // is set, tells `on_open_change`, and notifies.
  void transition_to(bool open, bool report, Window& window, Context<PopoverState>& cx);

  // Held while open: closes the popover on this state's own `DismissEvent`.
  std::optional<zoda::Subscription> dismiss_subscription;
  // Tracked by the content box; focused on opening unless `tracked_focus` is given.
  FocusHandle focus_handle;
  // The element inside the content to focus on opening (copied from the popover every frame).
  std::optional<FocusHandle> tracked_focus;
  // What was focused when the popover opened.
  std::optional<FocusHandle> focus_to_restore;
  std::optional<OpenChange> on_open_change;
  std::optional<global_state::DeferredPopoverToken> open_registration;
  bool open = false;
};

class Popover : public zoda::Styled<Popover> {
 public:
  using TriggerBuilder = zoda::Callback<AnyElement(bool open, Window&, App&)>;
  using ContentBuilder = zoda::Callback<AnyElement(PopoverState& state, Window&, Context<PopoverState>&)>;

  template <class I>
  explicit Popover(I&& element_id) : id(zoda::ElementId(std::forward<I>(element_id))) {}
  Popover(Popover&&) noexcept = default;
  Popover& operator=(Popover&&) noexcept = default;

  // Merged over the popup's style.
  zoda::StyleRefinement& style() { return style_; }

  // `build(bool open, Window&, App&)` gives the trigger element; replaces an earlier one.
  template <class F>
  Popover&& trigger_with(F build) && {
    trigger_ = TriggerBuilder([build = std::move(build)](bool open, Window& window, App& cx) mutable {
      return zoda::element::into_any_element(build(open, window, cx));
    });
    return std::move(*this);
  }
  // `build(PopoverState&, Window&, Context<PopoverState>&)` gives the content, inside an update
  // of the state; replaces an earlier one.
  template <class F>
  Popover&& content(F build) && {
    content_ = ContentBuilder(
        [build = std::move(build)](PopoverState& state, Window& window, Context<PopoverState>& cx) mutable {
          return zoda::element::into_any_element(build(state, window, cx));
        });
    return std::move(*this);
  }
  // Replaces an earlier callback.
  Popover&& on_open_change(zoda::Callback<void(const bool& open, Window&, App&)> callback) && {
    on_open_change_ = OpenChange::make(std::move(callback));
    return std::move(*this);
  }
  // The element to focus inside the content when the popover opens (a copy is kept).
  Popover&& track_focus(const FocusHandle& handle) && {
    tracked_focus_ = handle;
    return std::move(*this);
  }

  AnyElement render(Window& window, App& cx) &&;

  // Keys the state and is the popup's id.
  zoda::ElementId id;
  // Handed to the popup.
  std::optional<PositionCallback> on_position;
  Pixels offset;
  bool default_open = false;
  // A press outside the content closes it.
  bool overlay_closable = true;
  // Present: controlled, shown exactly when true.
  std::optional<bool> open;
  zoda::MouseButton mouse_button = zoda::MouseButton::Left;
  Anchor anchor = Anchor::TopLeft;

 private:
  zoda::StyleRefinement style_;
  std::optional<FocusHandle> tracked_focus_;
  std::optional<TriggerBuilder> trigger_;
  std::optional<ContentBuilder> content_;
  std::optional<OpenChange> on_open_change_;
};

// Binds Escape to "ui::Cancel" and Enter and Space to "ui::Confirm" in the popover's context.
void init(App& cx);

}  // namespace dedo_rive::popover

namespace dedo_rive {
using popover::DismissEvent;
using popover::Popover;
using popover::PopoverState;
}  // namespace dedo_rive
