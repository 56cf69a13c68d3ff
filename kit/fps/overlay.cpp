#include "kit/fps/overlay.h"

#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/style/style.h"
#include "zoda/view.h"

namespace vave_vav::overlay {

std::optional<zoda::Size<zoda::Pixels>> FpsOverlay::prepare(zoda::App& app) const {
  std::optional<zoda::Size<zoda::Pixels>> size;
  monitor.update(app, [&](FpsMonitor& m, zoda::Context<FpsMonitor>& cx) {
    m.shown = true;
    // A new budget changes the figures: the HUD draws again.
    if (frame_budget && (!m.budget_override || m.period != *frame_budget)) {
      m.set_frame_budget(*frame_budget);
      cx.notify();
    }
    // A monitor whose clock stopped (the HUD was not drawn for a while) starts over now.
    if (!m.clock_running) cx.notify();
    size = *m.hud_size;
  });
  return size;
}

zoda::AnyElement FpsOverlay::place(std::optional<zoda::Size<zoda::Pixels>> size) const {
  using zoda::px;
  zoda::Div box = zoda::div();
  zoda::StyleRefinement& s = box.style();
  s.position = zoda::style::Position::Absolute;
  s.display = zoda::style::Display::Flex;
  const auto edge = px(kEdgeInset);
  const auto zero = px(0);
  switch (anchor) {
    case Anchor::TopLeft:
    case Anchor::TopRight:
    case Anchor::BottomLeft:
    case Anchor::BottomRight: {
      const bool top = anchor == Anchor::TopLeft || anchor == Anchor::TopRight;
      const bool left = anchor == Anchor::TopLeft || anchor == Anchor::BottomLeft;
      (top ? s.inset.top : s.inset.bottom) = edge;
      (left ? s.inset.left : s.inset.right) = edge;
      break;
    }
    // Centred along an edge: pinned to it, stretched along it, the content in the middle.
    case Anchor::TopCenter:
    case Anchor::BottomCenter:
      (anchor == Anchor::TopCenter ? s.inset.top : s.inset.bottom) = edge;
      s.inset.left = zero;
      s.inset.right = zero;
      s.justify_content = zoda::style::JustifyContent::Center;
      break;
    case Anchor::LeftCenter:
    case Anchor::RightCenter:
      (anchor == Anchor::LeftCenter ? s.inset.left : s.inset.right) = edge;
      s.inset.top = zero;
      s.inset.bottom = zero;
      s.align_items = zoda::style::AlignItems::Center;
      break;
  }
  // Between the monitor's own renders (its clock asks for one every interval, a click for one at
  // once) the HUD is replayed at its last size, so a window frame pays nothing for it.
  if (size) {
    zoda::StyleRefinement at;
    at.size.width = zoda::Length(size->width);
    at.size.height = zoda::Length(size->height);
    return zoda::element::into_any_element(
        std::move(box).child(zoda::element::into_any_element(zoda::AnyView(monitor).cached(std::move(at)))));
  }
  return zoda::element::into_any_element(std::move(box).child(zoda::element::into_any_element(zoda::Entity<FpsMonitor>(monitor))));
}

}  // namespace vave_vav::overlay
