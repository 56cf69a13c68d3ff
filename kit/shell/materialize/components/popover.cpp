/*
 * Turns a script node's trigger and content slots into one of three anchored surfaces. Each
 * builder first warns about settings its surface cannot use, then takes the slots out of the node,
 * copies over the options that were recorded, and renders the kit object at once with the current
 * window and app. `popover` and `hover_card` hand their content over through callbacks, so the
 * element waits in a shared holder until the kit asks for it; `popup` passes its elements
 * directly. Script callbacks for open changes hold the runtime weakly.
 */
#include "kit/shell/materialize/components/popover.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kit/base/overlay/popup.h"
#include "kit/base/popover/hover_card.h"
#include "kit/base/popover/popover.h"
#include "kit/shell/materialize/handlers.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/window/window.h"
#include "zoda/window/window_handles.h"

namespace rizi_vivuz::materialize::components::popover {

namespace {

// A slot's element, handed to a kit builder that may ask for it more than once in a frame: the
// first call takes it, later ones get an empty element.
using HeldElement = std::shared_ptr<std::optional<zoda::AnyElement>>;

zoda::AnyElement take_held(const HeldElement& held) {
  // Covers both a null holder and one already emptied by an earlier call.
  if (!held || !*held) return zoda::element::into_any_element(zoda::div());
  zoda::AnyElement out = std::move(**held);
  // A moved-from optional still counts as filled, so without the reset a second call would hand
  // out the moved-from element instead of an empty one.
  held->reset();
  return out;
}

// The trigger and content slots taken out of the node's slots; the others are said to be unread.
struct Surface {
  std::optional<zoda::AnyElement> trigger, content;
};

// The first slot of each name wins: given `trigger`, `content`, `trigger`, the last one is
// reported as unread. The elements are moved out, so the node's slot list is emptied and must not
// be drawn afterwards.
Surface take_slots(NodeParts& parts, std::string_view component) {
  Surface out;
  zoda::SmallVec<std::pair<std::string_view, uint32_t>, 2> unread;
  for (auto& [name, element] : parts.slot_elements) {
    if (name == "trigger" && !out.trigger) out.trigger = std::move(element);
    else if (name == "content" && !out.content) out.content = std::move(element);
    else unread.push_back({name, 0});
  }
  parts.slot_elements.clear();
  warn_unread_slots(unread, component);
  return out;
}

// The node's string payload, or an empty id when the payload is of another type.
std::string id_of(const NodeParts& parts) {
  const std::string* id = parts.component.string_payload();
  return id ? *id : std::string();
}

}  // namespace

// Only the slots are drawn. The node's own styles and ordinary children go to
// `warn_without_surface` and are not passed to the kit object.
zoda::AnyElement popover(const RenderContext& cx, NodeParts& parts) {
  constexpr std::string_view NAME = "Popover";
  const Behavior& b = parts.resolved.behavior;
  warn_ignored_key(b, NAME);
  constexpr std::string_view HONOURED[] = {"track_focus"};
  warn_unhonoured_a11y(b, NAME, HONOURED);
  warn_without_surface(NAME, parts.resolved.base, parts.resolved.states, parts.children.size());
  const std::pair<std::string_view, bool> unsupported[] = {{"open_delay", b.open_delay.has_value()},
                                                           {"close_delay", b.close_delay.has_value()}};
  warn_unsupported(NAME, unsupported);
  Surface slots = take_slots(parts, NAME);
  if (!slots.trigger)
    warn(TARGET,
         "a Popover with no `trigger` renders nothing: the trigger is the whole of what is on screen while the surface "
         "is closed");

  dedo_rive::Popover built(id_of(parts));
  built.default_open = b.default_open;
  if (slots.trigger) {
    // The callback captures a shared pointer, so copies of it draw on the same single element
    // rather than each needing their own.
    HeldElement trigger = std::make_shared<std::optional<zoda::AnyElement>>(std::move(slots.trigger));
    (void)std::move(built).trigger_with([trigger](bool, zoda::Window&, zoda::App&) { return take_held(trigger); });
  }
  // Left untouched when the script recorded nothing, so the kit's default stays in force. A
  // recorded false is still a value and is passed on.
  if (b.open) built.open = *b.open;
  if (b.anchor) built.anchor = *b.anchor;
  if (b.mouse_button) built.mouse_button = *b.mouse_button;
  if (b.overlay_closable) built.overlay_closable = *b.overlay_closable;
  if (std::optional<zoda::FocusHandle> focus = resolve_focus(cx.drawing, b.track_focus, NAME, "track_focus"))
    (void)std::move(built).track_focus(*focus);
  if (slots.content) {
    HeldElement content = std::make_shared<std::optional<zoda::AnyElement>>(std::move(slots.content));
    (void)std::move(built).content(
        [content](dedo_rive::popover::PopoverState&, zoda::Window&, zoda::Context<dedo_rive::popover::PopoverState>&) {
          return take_held(content);
        });
  }
  // The runtime is captured as a weak handle, so a surface that outlives it does not keep it
  // alive. The change is reported directly from the kit's callback, whereas `hover_card` defers
  // it.
  if (b.on_open_change)
    (void)std::move(built).on_open_change(
        [change = OnChange{{cx.runtime().downgrade(), *b.on_open_change}}](const bool& open, zoda::Window& window,
                                                                          zoda::App& app) { change(open, window, app); });
  return std::move(built).render(cx.window, cx.app);
}

// The supported options mirror those of `popover`: the two delays are applied here, while `open`,
// `default_open`, `overlay_closable` and `mouse_button` are only warned about. As in `popover`,
// the node's own styles and children are not drawn.
zoda::AnyElement hover_card(const RenderContext& cx, NodeParts& parts) {
  constexpr std::string_view NAME = "HoverCard";
  const Behavior& b = parts.resolved.behavior;
  warn_ignored_key(b, NAME);
  warn_unhonoured_a11y(b, NAME, {});
  warn_without_surface(NAME, parts.resolved.base, parts.resolved.states, parts.children.size());
  const std::pair<std::string_view, bool> unsupported[] = {{"open", b.open.has_value()},
                                                           {"default_open", b.default_open},
                                                           {"overlay_closable", b.overlay_closable.has_value()},
                                                           {"mouse_button", b.mouse_button.has_value()}};
  warn_unsupported(NAME, unsupported);
  Surface slots = take_slots(parts, NAME);
  if (!slots.trigger) warn(TARGET, "a HoverCard with no `trigger` renders nothing, and there is nothing to hover");

  dedo_rive::HoverCard built(id_of(parts));
  // The kit takes this trigger as a plain optional element, so it needs no shared holder; the
  // content below is asked for through a callback and does.
  built.trigger = std::move(slots.trigger);
  if (b.anchor) built.anchor = *b.anchor;
  if (b.open_delay) built.open_delay = *b.open_delay;
  if (b.close_delay) built.close_delay = *b.close_delay;
  if (slots.content) {
    HeldElement content = std::make_shared<std::optional<zoda::AnyElement>>(std::move(slots.content));
    // The wrapper is the region that keeps the card open; the content's own styles lie inside it.
    (void)std::move(built).content(
        [content](dedo_rive::HoverCardState&, zoda::Window&, zoda::Context<dedo_rive::HoverCardState>&) {
          return zoda::div().id("content").child(take_held(content));
        });
  }
  if (b.on_open_change)
    (void)std::move(built).on_open_change([runtime = cx.runtime().downgrade(), callback = *b.on_open_change](
                                              const bool& open, zoda::Window& window, zoda::App& app) {
      // Told at the end of the effect cycle, once the kit's own update is over.
      const bool value = open;
      // The value is copied because `open` is a reference that may be gone when the deferred call
      // runs. The runtime handle and the callback are copied in for the same reason.
      window.defer(app, [runtime, callback, value](zoda::Window& w, zoda::App& a) {
        OnChange{{runtime, callback}}(value, w, a);
      });
    });
  return std::move(built).render(cx.window, cx.app);
}

// Has no open state to set or report: filling or leaving out the `content` slot decides what is
// shown, so every option about opening is warned about. Unlike the other two surfaces, it applies
// the node's base style, focus, role and state styles to the kit object.
zoda::AnyElement popup(const RenderContext& cx, NodeParts& parts) {
  constexpr std::string_view NAME = "Popup";
  const Behavior& b = parts.resolved.behavior;
  warn_ignored_key(b, NAME);
  const std::pair<std::string_view, bool> unsupported[] = {{"open", b.open.has_value()},
                                                           {"default_open", b.default_open},
                                                           {"overlay_closable", b.overlay_closable.has_value()},
                                                           {"mouse_button", b.mouse_button.has_value()},
                                                           {"open_delay", b.open_delay.has_value()},
                                                           {"close_delay", b.close_delay.has_value()},
                                                           {"on_open_change", b.on_open_change.has_value()},
                                                           {"disabled", b.disabled}};
  warn_unsupported(NAME, unsupported);
  Surface slots = take_slots(parts, NAME);
  if (!parts.children.empty())
    warn(TARGET,
         "a Popup renders its trigger and its `content` slot and nothing else, so the {} ordinary children given to it "
         "are dropped",
         parts.children.size());

  // The constructor needs an element, so a missing trigger becomes an empty box.
  zoda::AnyElement trigger =
      slots.trigger ? std::move(*slots.trigger) : zoda::element::into_any_element(zoda::div());
  dedo_rive::Popup built(zoda::ElementId(id_of(parts)), std::move(trigger));
  if (b.anchor) (void)std::move(built).anchor(*b.anchor);
  // Skipped for an unfilled slot, which leaves the popup with its trigger alone.
  if (slots.content) (void)std::move(built).content(std::move(*slots.content));
  built.style().refine(parts.resolved.base);
  with_zoda_focus(built, b, resolve_focus(cx.drawing, b.track_focus, NAME, "track_focus"));
  // A reference into `built`, so the role and aria values written through it take effect in the
  // render below.
  zoda::Interactivity& record = built.interactivity();
  if (b.role) record.role = *b.role;
  if (b.aria_selected) record.aria_mut().selected = *b.aria_selected;
  if (b.aria_active_descendant) record.a11y_active_descendant = true;
  // Both helpers work on `built` itself, so their result is not kept; they have to run before
  // `render` consumes it.
  with_active_and_focus(with_hover(built, parts.resolved.states), parts.resolved.states);
  return std::move(built).render(cx.window, cx.app);
}

}  // namespace rizi_vivuz::materialize::components::popover
