/*
 * Shows a node's tooltip text by one of two routes. When the window's root offers the shell's
 * overlay, hover and press listeners on the element send it show and hide calls; otherwise the
 * framework's own tooltip slot gets a builder. Both routes draw the same label view. A node's own
 * hover handler has to be on the record before the overlay is wired, because the wiring wraps
 * whatever handler it finds there.
 */
#include "kit/shell/materialize/components/tooltip.h"

#include "kit/base/element_ext.h"
#include "kit/base/theme/theme.h"
#include "kit/base/tooltip/tooltip_overlay.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/root/shell_root.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/text.h"
#include "zoda/view.h"

namespace rizi_vivuz::materialize::components::tooltip {

namespace {

constexpr std::string_view TOOLTIP_TARGET = "rizi_vivuz::materialize::components::tooltip";

// The view a tooltip shows: the text in one box, coloured and spaced by the theme's tokens on
// every render.
struct TooltipLabel {
  zoda::SharedString text;
  zoda::AnyElement render(zoda::Window&, zoda::Context<TooltipLabel>& cx) {
    const auto& tokens = dedo_rive::theme::Theme::global(cx.app()).tokens;
    zoda::element::Stateful<zoda::Div> box = zoda::div().id("shell-tooltip");
    zoda::StyleRefinement& s = box.style();
    s.background = zoda::style::Fill{zoda::Background::from(tokens.colors.surface)};
    s.text.color = tokens.colors.surface_foreground;
    s.text.font_size = zoda::AbsoluteLength(zoda::rems(0.875f));
    const zoda::AbsoluteLength line(zoda::px(1));
    s.border_widths = {line, line, line, line};
    s.border_color = tokens.colors.border;
    const zoda::AbsoluteLength radius(tokens.radius.md);
    s.corner_radii = {radius, radius, radius, radius};
    const zoda::DefiniteLength vertical(tokens.spacing.xxs), horizontal(tokens.spacing.sm);
    // The edges run top, right, bottom, left: the xxs step pads above and below, the sm step pads
    // the sides.
    s.padding = {vertical, horizontal, vertical, horizontal};
    const zoda::Length margin(zoda::DefiniteLength(tokens.spacing.xs));
    s.margin = {margin, margin, margin, margin};
    return zoda::element::into_any_element(std::move(box).child(text));
  }
};

zoda::AnyView label_view(const zoda::SharedString& text, zoda::App& app) {
  return zoda::AnyView(app.new_entity<TooltipLabel>([&](zoda::Context<TooltipLabel>&) { return TooltipLabel{text}; }));
}

using OverlayContext = dedo_rive::TooltipOverlay::Context;

}  // namespace

void attach_tooltip(zoda::Interactivity& record, const Behavior& behavior) {
  if (!behavior.tooltip) return;
  // The text is captured by value because the builder runs later, when `behavior` need no longer
  // exist.
  record.tooltip([text = *behavior.tooltip](zoda::Window&, zoda::App& app) { return label_view(text, app); });
}

bool shown_by_shell_root(zoda::Window& window, zoda::App& app) {
  return root::ShellRoot::tooltip_overlay(window, app).has_value();
}

void wire_overlay_tooltip(zoda::Interactivity& record, const zoda::SharedString& text, const TooltipBounds& bounds) {
  // An element has one hover slot: the node's own hover handler is called from this listener.
  std::shared_ptr<zoda::element::interactivity::HoverListener> node_hover;
  // Taken over before `on_hover` below fills the slot again. The shared pointer lets the new
  // listener own the old one and still be copyable.
  if (record.hover_listener)
    node_hover = std::make_shared<zoda::element::interactivity::HoverListener>(std::move(*record.hover_listener));
  record.on_hover([text, bounds, node_hover](bool hovered, zoda::Window& w, zoda::App& a) {
    // The overlay is looked up on each hover change instead of being captured, so a window without
    // one shows no label and the node's own handler still runs.
    if (std::optional<zoda::Entity<dedo_rive::TooltipOverlay>> overlay = root::ShellRoot::tooltip_overlay(w, a)) {
      if (hovered) {
        dedo_rive::tooltip::TooltipRequest request;
        // Made once per hover and captured, so repeated calls of the content builder reuse one
        // view entity instead of creating more.
        const zoda::AnyView view = label_view(text, a);
        request.content = dedo_rive::tooltip::TooltipContent::make(
            [view](zoda::Window&, zoda::App&) { return zoda::element::into_any_element(view); });
        // The prepaint hook writes `bounds` on each frame, so the anchor is the element's latest
        // place. Before the first write a default rectangle is used.
        request.anchor = bounds->value_or(zoda::Bounds<zoda::Pixels>{});
        overlay->update(a, [&](dedo_rive::TooltipOverlay& o, OverlayContext& cx) { o.request_show(std::move(request), w, cx); });
      } else {
        overlay->update(a, [&](dedo_rive::TooltipOverlay& o, OverlayContext& cx) { o.request_hide(w, cx); });
      }
    }
    // Runs on entering and on leaving alike, after the overlay has been asked.
    if (node_hover) (*node_hover)(hovered, w, a);
  });
  // A press on the element hides its label at once.
  record.on_mouse_down(zoda::MouseButton::Left, [](const zoda::MouseDownEvent&, zoda::Window& w, zoda::App& a) {
    if (std::optional<zoda::Entity<dedo_rive::TooltipOverlay>> overlay = root::ShellRoot::tooltip_overlay(w, a))
      overlay->update(a, [](dedo_rive::TooltipOverlay& o, OverlayContext& cx) { o.hide(cx); });
  });
}

zoda::element::Stateful<zoda::Div> with_tooltip(zoda::element::Stateful<zoda::Div> element, const Behavior& behavior,
                                                zoda::Window& window, zoda::App& app) {
  // The control template fits here because a stateful div offers the same `interactivity()` record
  // as the kit controls.
  return with_control_tooltip(std::move(element), behavior, window, app);
}

void warn_unhonoured_tooltip(const spec::Component& component, const Behavior& behavior) {
  // The kinds that return here carry tooltips of their own. A kind that gains tooltip support has
  // to be added, or its scripts are warned about a tooltip that does appear.
  switch (component.kind) {
    case spec::Kind::Div:
    case spec::Kind::HFlex:
    case spec::Kind::VFlex:
    case spec::Kind::Button: return;
    default: break;
  }
  if (!behavior.tooltip) return;
  warn(TOOLTIP_TARGET,
       "`tooltip` is not wired on a {}: it needs an element the shell owns the hover listeners of, which today is a "
       "plain `div`, `h_flex` or `v_flex` and a `Button`. Wrap it and write `tooltip` on the wrapper",
       component.name());
}

}  // namespace rizi_vivuz::materialize::components::tooltip
