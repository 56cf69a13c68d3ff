#include "kit/base/popover/popover.h"

#include <utility>

#include "kit/base/actions.h"
#include "kit/base/overlay/popup.h"
#include "zoda/accessibility/node.h"
#include "zoda/app/app.h"
#include "zoda/base/rc.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/keymap/binding.h"
#include "zoda/keymap/context.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace dedo_rive::popover {

void PopoverState::transition_to(bool next, bool report, Window& window, Context<PopoverState>& cx) {
  if (next == open) return;
  if (next) {
    focus_to_restore = window.focused(cx.app());
    open = true;
    open_registration = GlobalState::register_deferred_popover(cx.app());
    (tracked_focus ? *tracked_focus : focus_handle).focus(window, cx.app());
    dismiss_subscription = cx.subscribe_in<DismissEvent>(
        cx.entity(), window,
        [](PopoverState& state, const zoda::Entity<PopoverState>&, const DismissEvent&, Window& w,
           Context<PopoverState>& scx) { state.transition_to(false, true, w, scx); });
  } else {
    open = false;
    open_registration.reset();
    // Dropping the subscription from inside its own event is allowed: it is not called again.
    dismiss_subscription.reset();
    std::optional<FocusHandle> restore = std::exchange(focus_to_restore, std::nullopt);
    // Focus the user moved elsewhere meanwhile stays where it is.
    if (restore && focus_handle.contains_focused(window, cx.app())) window.focus(*restore);
  }
  if (report && on_open_change) {
    // A copy: the owner's callback may outlive this render's copy in the state.
    OpenChange callback = *on_open_change;
    const bool now = open;
    (*callback)(now, window, cx.app());
  }
  cx.notify();
}

namespace {

using PopoverWeak = zoda::WeakEntity<PopoverState>;

// What the popover's handlers act on, shared by all of them: one allocation per render, and each
// handler's capture stays small enough to be held inline.
struct PopoverTarget {
  PopoverWeak state;
  zoda::EntityId view;  // the view that rendered the popover
};

// Nothing once the state is gone.
void close_popover(const PopoverWeak& weak, Window& window, App& cx) {
  (void)weak.update(cx, [&](PopoverState& state, Context<PopoverState>& scx) {
    state.transition_to(false, true, window, scx);
  });
}

}  // namespace

AnyElement Popover::render(Window& window, App& cx) && {
  const bool initially_open = default_open;
  zoda::Entity<PopoverState> state = window.use_keyed_state<PopoverState>(
      id, cx, [initially_open](Window&, Context<PopoverState>& scx) {
        // Created open, it shows at once but takes no focus and registers nothing until its
        // next transition.
        return PopoverState(initially_open, scx.app().focus_handle());
      });
  const zoda::EntityId view = window.current_view();
  // The content box tracks the state's own handle; a closed popover needs no copy of it.
  std::optional<FocusHandle> own_focus;
  const bool is_open = state.update(cx, [&](PopoverState& s, Context<PopoverState>& scx) {
    s.tracked_focus = std::move(tracked_focus_);
    s.on_open_change = std::move(on_open_change_);
    if (open) s.transition_to(*open, false, window, scx);
    if (s.open && trigger_) own_focus = s.focus_handle;
    return s.open;
  });

  if (!trigger_) return zoda::element::into_any_element(zoda::div().id("empty"));

  Popup popup(id, (*trigger_)(is_open, window, cx));
  popup.style().refine(style_);
  (void)std::move(popup).anchor(anchor).offset(offset);
  if (on_position) (void)std::move(popup).on_position(std::move(*on_position));

  const zoda::Rc<PopoverTarget> target = zoda::make_rc<PopoverTarget>(PopoverTarget{state.downgrade(), view});
  zoda::Interactivity& record = popup.interactivity();
  // A fixed name: parsed once.
  static const zoda::KeyContext kParsedContext = zoda::KeyContext::try_from(kPopoverContext);
  record.key_context = kParsedContext;
  record.on_action<actions::Confirm>([target](const actions::Confirm&, Window& w, App& app) {
    (void)target->state.update(app, [&](PopoverState& s, Context<PopoverState>& scx) {
      s.transition_to(!s.open, true, w, scx);
    });
    app.notify(target->view);
  });
  record.on_mouse_down(mouse_button, [target, seen = is_open](const zoda::MouseDownEvent&, Window& w, App& app) {
    app.stop_propagation();
    // A press on the trigger of an open popover first reaches the content's press-outside
    // listener, which closes it; the toggle then sees the change and leaves it closed.
    (void)target->state.update(app, [&](PopoverState& s, Context<PopoverState>& scx) {
      if (s.open == seen) s.transition_to(!seen, true, w, scx);
    });
    app.notify(target->view);
  });

  if (is_open) {
    zoda::element::Stateful<zoda::Div> box = zoda::div().id("content");
    zoda::Interactivity& content = box.interactivity();
    content.role = zoda::accessibility::node::Role::Dialog;
    content.focusable = true;
    content.tracked_focus_handle = std::move(own_focus);
    content.key_context = kParsedContext;
    content.on_action<actions::Cancel>(
        [target](const actions::Cancel&, Window& w, App& app) { close_popover(target->state, w, app); });
    if (overlay_closable) {
      content.on_mouse_down_out([target](const zoda::MouseDownEvent&, Window& w, App& app) {
        close_popover(target->state, w, app);
        app.notify(target->view);
      });
    }
    if (content_) {
      AnyElement built = state.update(
          cx, [&](PopoverState& s, Context<PopoverState>& scx) { return (*content_)(s, window, scx); });
      box.children_list().emplace_back(std::move(built));
    }
    (void)std::move(popup).content(std::move(box));
  }
  // Rendered here rather than as a component of its own: the same window state, one element
  // fewer in the frame.
  return std::move(popup).render(window, cx);
}

void init(App& cx) {
  using zoda::KeyBinding;
  cx.bind_keys({
      KeyBinding::make("escape", actions::Cancel{}, kPopoverContext),
      KeyBinding::make("enter", actions::Confirm(false), kPopoverContext),
      KeyBinding::make("space", actions::Confirm(false), kPopoverContext),
  });
}

}  // namespace dedo_rive::popover
