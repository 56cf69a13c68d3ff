// Overlays: whole headless frames of a 1000 x 600 window holding a dialog (backdrop and surface), a
// popover open inside it, a tooltip over the popover and four toasts whose springs have settled,
// drawn by the kit's components (`kit_overlays_frame`), against the same boxes drawn as plain
// positioned divs (`kit_overlays_frame_plain`). The difference is what the components cost: the
// keyed states, the positioners and deferred layers, the focus trap, the springs at rest and the
// measuring canvases.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "bench/kit/scene_window.h"
#include "kit/base/toast/toast.h"
#include "kit/base/toast/toast_stack.h"
#include "kit/base/tooltip/tooltip_overlay.h"
#include "tests/kit/base/overlay/layered_overlays.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace kit_overlays_bench {
namespace {

using dedo_rive::TooltipOverlay;
using zoda::AnyElement;
using zoda::App;
using zoda::Context;
using zoda::Div;
using zoda::Window;
using zoda::px;
using zoda::element::Stateful;

using kit_layered_overlays::fixed;
using kit_layered_overlays::kHeight;
using kit_layered_overlays::kWidth;
using kit_layered_overlays::paint;

Div placed(float x, float y, float w, float h) {
  Div d = fixed(w, h);
  d.style().position = zoda::style::Position::Absolute;
  d.style().inset.left = px(x);
  d.style().inset.top = px(y);
  return d;
}

struct OverlayScene {
  bool kit = true;
  zoda::Entity<TooltipOverlay> tooltips;
  dedo_rive::ToastStackCells toast_cells;

  AnyElement render(Window&, Context<OverlayScene>& cx) { return kit ? kit_scene(cx.app()) : plain_scene(); }

  AnyElement kit_scene(App& app) {
    Stateful<Div> page = fixed(kWidth, kHeight).id("page");
    page.style().background = paint(0xffffff);

    dedo_rive::ToastStack stack(zoda::ElementId("toasts"), toast_cells);
    for (uint64_t i = 1; i <= 4; ++i) {
      dedo_rive::Toast card(zoda::ElementId::named_integer("toast-card", i));
      card.style().size.width = zoda::Length(zoda::relative(1.0f));
      card.style().size.height = px(60);
      card.style().background = paint(0x334155);
      stack.add_item(zoda::ElementId::named_integer("toast", i), std::move(card));
    }
    stack.style().position = zoda::style::Position::Absolute;
    stack.style().inset.left = px(684);
    stack.style().inset.top = px(16);
    stack.style().size.width = px(300);
    page.children_list().emplace_back(zoda::element::into_any_element(std::move(stack)));
    page.children_list().emplace_back(zoda::element::into_any_element(zoda::Entity<TooltipOverlay>(tooltips)));

    page.children_list().emplace_back(kit_layered_overlays::dialog_with_popover(app));
    return zoda::element::into_any_element(std::move(page));
  }

  // The same boxes where the components put them, each a plain div: the toasts at their
  // collapsed offsets and insets, the oldest hidden.
  static AnyElement plain_scene() {
    Div page = fixed(kWidth, kHeight);
    page.style().background = paint(0xffffff);
    Div stack = placed(684, 16, 300, 102);
    constexpr std::array<float, 4> offsets = {42, 28, 14, 0};
    constexpr std::array<float, 4> insets = {15, 15, 7.5f, 0};
    for (size_t i = 0; i < offsets.size(); ++i) {
      Div card = placed(insets[i], offsets[i], 300 - 2 * insets[i], 60);
      card.style().background = paint(0x334155);
      if (i == 0) card.style().opacity = 0.0f;
      (void)std::move(stack).child(std::move(card));
    }
    (void)std::move(page).child(std::move(stack));
    Div backdrop = placed(0, 0, kWidth, kHeight);
    backdrop.style().background = zoda::style::Fill{zoda::Background::from(zoda::hsla(0, 0, 0, 0.4f))};
    (void)std::move(page).child(std::move(backdrop));
    Div surface = placed(260, 140, 480, 320);
    surface.style().background = paint(0xdbeafe);
    (void)std::move(page).child(std::move(surface));
    Div trigger = placed(284, 164, 140, 32);
    trigger.style().background = paint(0x171717);
    (void)std::move(page).child(std::move(trigger));
    Div body = placed(284, 200, 280, 160);
    body.style().background = paint(0xfde68a);
    (void)std::move(page).child(std::move(body));
    Div tip = placed(256, 248, 120, 28);
    tip.style().background = paint(0x1f2937);
    (void)std::move(page).child(std::move(tip));
    return zoda::element::into_any_element(std::move(page));
  }
};

void overlays_frame(benchmark::State& state, bool kit) {
  std::optional<zoda::Entity<TooltipOverlay>> tooltips;
  kit_bench::SceneWindow<OverlayScene> window({px(kWidth), px(kHeight)}, [&](App& app) {
    tooltips = app.new_entity<TooltipOverlay>([](Context<TooltipOverlay>&) { return TooltipOverlay(); });
    return app.new_entity<OverlayScene>([&](Context<OverlayScene>&) { return OverlayScene{kit, *tooltips, {}}; });
  });
  zoda_test::TestApp& t = window.app();
  window.frame();
  if (kit) {
    // The tooltip shows at once (no delay) below a square of the popover's content.
    t.update([&](App& app) {
      (void)app.update_window(window.handle(), [&](zoda::AnyView, Window& w, App& inner) {
        kit_layered_overlays::show_tooltip(*tooltips, w, inner);
      });
    });
  }
  // The popover's content shows the frame after its trigger's first measurement; the toasts'
  // springs settle on the virtual clock.
  for (int i = 0; i < 300; ++i) {
    t.advance_clock(zoda::Duration::milliseconds(16));
    window.frame();
  }
  for (auto _ : state) window.frame();
}

void kit_overlays_frame(benchmark::State& state) { overlays_frame(state, true); }
void kit_overlays_frame_plain(benchmark::State& state) { overlays_frame(state, false); }
BENCHMARK(kit_overlays_frame);
BENCHMARK(kit_overlays_frame_plain);

}  // namespace
}  // namespace kit_overlays_bench
