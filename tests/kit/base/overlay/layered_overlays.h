// The kit's overlays stacked on each other in a 1000 x 600 window, for the tests and the
// benchmarks that look at all of them at once: a dialog (a shaded backdrop and a 480 x 320 surface
// centred at (260, 140) that keeps the mouse), a popover open inside it (its trigger at (284, 164),
// its 280 x 160 content at (284, 200)) and a 120 x 28 tooltip below the square (300, 216, 32, 32)
// of the popover's content, at (256, 248).
#pragma once

#include <cstdint>
#include <utility>

#include "kit/base/dialog/dialog.h"
#include "kit/base/popover/popover.h"
#include "kit/base/tooltip/tooltip.h"
#include "kit/base/tooltip/tooltip_overlay.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/base/color.h"
#include "zoda/element/any_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/window.h"

namespace kit_layered_overlays {

inline constexpr float kWidth = 1000;
inline constexpr float kHeight = 600;

inline zoda::style::Fill paint(uint32_t hex) {
  return zoda::style::Fill{zoda::Background::from(zoda::color::rgb(hex).to_hsla())};
}

// A box of a fixed size in its parent's flow.
inline zoda::Div fixed(float w, float h) {
  zoda::Div d = zoda::div();
  d.style().size.width = zoda::px(w);
  d.style().size.height = zoda::px(h);
  return d;
}

// The dialog with its popover open (its content shows from the frame after the trigger's first
// measurement).
inline zoda::AnyElement dialog_with_popover(zoda::App& app) {
  dedo_rive::Popover popover("popover");
  popover.default_open = true;
  popover.offset = zoda::px(4);
  popover.style().position = zoda::style::Position::Absolute;
  popover.style().inset.left = zoda::px(24);
  popover.style().inset.top = zoda::px(24);
  zoda::AnyElement open_popover = zoda::element::into_any_element(
      std::move(popover)
          .trigger_with([](bool, zoda::Window&, zoda::App&) {
            zoda::element::Stateful<zoda::Div> trigger = fixed(140, 32).id("popover-trigger");
            trigger.style().background = paint(0x171717);
            return trigger;
          })
          .content([](dedo_rive::PopoverState&, zoda::Window&, zoda::Context<dedo_rive::PopoverState>&) {
            zoda::element::Stateful<zoda::Div> body = fixed(280, 160).id("popover-body");
            body.style().background = paint(0xfde68a);
            return body;
          }));
  zoda::element::Stateful<zoda::Div> surface = fixed(480, 320).id("dialog-surface").block_mouse();
  surface.style().background = paint(0xdbeafe);
  zoda::Div backdrop = zoda::div();
  backdrop.style().size.width = zoda::Length(zoda::relative(1.0f));
  backdrop.style().size.height = zoda::Length(zoda::relative(1.0f));
  backdrop.style().background = zoda::style::Fill{zoda::Background::from(zoda::hsla(0, 0, 0, 0.4f))};
  dedo_rive::Dialog dialog(app);
  dialog.backdrop = zoda::element::into_any_element(std::move(backdrop));
  return zoda::element::into_any_element(std::move(dialog).child(std::move(surface).child(std::move(open_popover))));
}

// Shows the tooltip at once, below the square of the popover's content.
inline void show_tooltip(const zoda::Entity<dedo_rive::TooltipOverlay>& tooltips, zoda::Window& window, zoda::App& app) {
  auto content = zoda::make_rc<dedo_rive::tooltip::TooltipContentFn>([](zoda::Window&, zoda::App&) {
    zoda::element::Stateful<dedo_rive::Tooltip> tip = dedo_rive::Tooltip().id("tooltip-box");
    tip.style().size.width = zoda::px(120);
    tip.style().size.height = zoda::px(28);
    tip.style().background = paint(0x1f2937);
    return zoda::element::into_any_element(std::move(tip));
  });
  tooltips.update(app, [&](dedo_rive::TooltipOverlay& overlay, dedo_rive::TooltipOverlay::Context& cx) {
    overlay.request_show(dedo_rive::TooltipRequest{zoda::Duration{}, std::move(content),
                                                   {{zoda::px(300), zoda::px(216)}, {zoda::px(32), zoda::px(32)}},
                                                   dedo_rive::Side::Bottom},
                         window, cx);
  });
}

}  // namespace kit_layered_overlays
