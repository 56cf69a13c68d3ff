#include "kit/base/popover/hover_card.h"

#include <utility>

#include "kit/base/overlay/popup.h"
#include "kit/base/timer/after_delay.h"
#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/async/async.h"
#include "zoda/async/executor.h"
#include "zoda/elements/interactivity.h"
#include "zoda/platform/input.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace dedo_rive::hover_card {

namespace {

// `fire` on the state once `delay` has passed, unless the generation moved on meanwhile.
template <class F>
zoda::Task<void> hover_card_timer(Window& window, Context<HoverCardState>& cx, Duration delay, uint64_t generation,
                                  F fire) {
  return timer::after_delay(window, cx, delay,
                            [generation, fire = std::move(fire)](HoverCardState& state, Window& w,
                                                                 Context<HoverCardState>& scx) mutable {
                              if (state.generation == generation) fire(state, w, scx);
                            });
}

using HoverCardWeak = zoda::WeakEntity<HoverCardState>;

}  // namespace

void HoverCardState::cancel_timers() {
  ++generation;
  open_timer.reset();
  close_timer.reset();
}

void HoverCardState::on_trigger_hover(bool hovered, Window& window, Context<HoverCardState>& cx) {
  trigger_hovered = hovered;
  if (hovered) {
    schedule_open(window, cx);
  } else if (!content_hovered) {
    schedule_close(window, cx);
  }
}

void HoverCardState::schedule_open(Window& window, Context<HoverCardState>& cx) {
  cancel_timers();
  const uint64_t expected = ++generation;
  open_timer.emplace(hover_card_timer(window, cx, open_delay, expected,
                                      [](HoverCardState& state, Window& w, Context<HoverCardState>& scx) {
                                        state.set_open(true, w, scx);
                                      }));
}

void HoverCardState::schedule_close(Window& window, Context<HoverCardState>& cx) {
  cancel_timers();
  const uint64_t expected = ++generation;
  close_timer.emplace(hover_card_timer(window, cx, close_delay, expected,
                                       [](HoverCardState& state, Window& w, Context<HoverCardState>& scx) {
                                         if (!state.trigger_hovered && !state.content_hovered)
                                           state.set_open(false, w, scx);
                                       }));
}

void HoverCardState::set_open(bool next, Window& window, Context<HoverCardState>& cx) {
  if (next == open) return;
  open = next;
  cx.notify();
  if (on_open_change) {
    OpenChange callback = *on_open_change;
    (*callback)(next, window, cx.app());
  }
}

AnyElement HoverCard::render(Window& window, App& cx) && {
  const Duration open_after = open_delay;
  const Duration close_after = close_delay;
  zoda::Entity<HoverCardState> state = window.use_keyed_state<HoverCardState>(
      id, cx, [open_after, close_after](Window&, Context<HoverCardState>&) {
        return HoverCardState(open_after, close_after);
      });
  state.update(cx, [&](HoverCardState& s, Context<HoverCardState>&) {
    s.open_delay = open_after;
    s.close_delay = close_after;
    s.on_open_change = on_open_change_;
  });
  const bool is_open = state.read(cx).open;
  const HoverCardWeak weak = state.downgrade();

  zoda::element::Stateful<zoda::Div> wrapper = zoda::div().id("trigger");
  wrapper.children_list().emplace_back(trigger ? std::move(*trigger) : zoda::element::into_any_element(zoda::div()));
  if (open_on_click) {
    wrapper.interactivity().on_click([weak, seen = is_open](const zoda::ClickEvent&, Window& w, App& app) {
      (void)weak.update(app, [&](HoverCardState& s, Context<HoverCardState>& scx) {
        s.cancel_timers();
        s.set_open(!seen, w, scx);
      });
    });
  } else {
    wrapper.interactivity().on_hover([weak](bool hovered, Window& w, App& app) {
      (void)weak.update(app, [&](HoverCardState& s, Context<HoverCardState>& scx) {
        s.on_trigger_hover(hovered, w, scx);
      });
    });
  }

  Popup popup(id, std::move(wrapper));
  (void)std::move(popup).anchor(anchor);

  if (is_open && content_) {
    zoda::element::Stateful<zoda::Div> card = state.update(
        cx, [&](HoverCardState& s, Context<HoverCardState>& scx) { return (*content_)(s, window, scx); });
    if (open_on_click) {
      card.interactivity().on_mouse_up_out(
          zoda::MouseButton::Left, [weak](const zoda::MouseUpEvent&, Window& w, App& app) {
            (void)weak.update(app, [&](HoverCardState& s, Context<HoverCardState>& scx) {
              s.cancel_timers();
              s.set_open(false, w, scx);
            });
          });
    } else {
      card.interactivity().on_hover([weak](bool hovered, Window& w, App& app) {
        (void)weak.update(app, [&](HoverCardState& s, Context<HoverCardState>& scx) {
          s.content_hovered = hovered;
          if (hovered)
            s.cancel_timers();
          else if (!s.trigger_hovered)
            s.schedule_close(w, scx);
        });
      });
    }
    (void)std::move(popup).content(std::move(card));
  }
  // Rendered here rather than as a component of its own: the same window state, one element
  // fewer in the frame.
  return std::move(popup).render(window, cx);
}

}  // namespace dedo_rive::hover_card
