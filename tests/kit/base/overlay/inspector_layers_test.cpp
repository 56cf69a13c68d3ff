// The element inspector over the kit's overlays in a headless window: with a tooltip over a popover
// over a dialog over the page, the wheel walks the pick depth front to back through all four, one
// hitbox per 36 px, although the popup's surface and the dialog's keep the mouse from what lies
// behind them; the depth stays 0 in front and with nothing under the pointer, a move onto another
// element starts again at the front, and a press picks and ends the picking.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../motion/motion_window.h"
#include "kit/base/init.h"
#include "kit/base/tooltip/tooltip_overlay.h"
#include "layered_overlays.h"
#include "overlay_window.h"
#include "zoda/elements/div_element.h"
#include "zoda/inspector/conditional.h"
#include "zoda/inspector/inspector.h"
#include "zoda/inspector/inspector_state.h"

namespace kit_inspector_layers_test {
namespace {

using dedo_rive::TooltipOverlay;
using kit_overlay_test::at;
using kit_overlay_test::rect;
using zoda::AnyElement;
using zoda::App;
using zoda::Context;
using zoda::Div;
using zoda::Window;
using zoda::px;
using zoda::element::Stateful;

enum class Layer { Tooltip, Popup, Dialog, Page, Unknown };

const char* name_of(Layer layer) {
  switch (layer) {
    case Layer::Tooltip:
      return "tooltip";
    case Layer::Popup:
      return "popup";
    case Layer::Dialog:
      return "dialog";
    case Layer::Page:
      return "page";
    case Layer::Unknown:
      break;
  }
  return "unknown";
}

// Which overlay an element belongs to, by the ids around it: the tooltip layer, the popover (inside
// the dialog), the dialog's host, the page.
Layer layer_of(const zoda::inspector::InspectorElementId& id) {
  std::vector<std::string> parts;
  for (const zoda::ElementId& part : id.path->global_id.ids()) parts.push_back(part.to_string());
  for (auto [prefix, layer] : {std::pair{"tooltip", Layer::Tooltip}, std::pair{"popover", Layer::Popup},
                               std::pair{"dialog", Layer::Dialog}, std::pair{"page", Layer::Page}}) {
    for (const std::string& part : parts)
      if (part.starts_with(prefix)) return layer;
  }
  return Layer::Unknown;
}

// The layered overlays' window (the inspector's panel takes its right 480 px) with a 400 x 300
// page under the overlays once they are shown.
struct InspectorOverLayers : testing::Test, kit_motion_test::MotionWindow {
  std::optional<zoda::Entity<TooltipOverlay>> tooltips;
  std::optional<zoda::Entity<zoda::inspector::Inspector>> inspector;
  bool layered = false;

  void SetUp() override {
    t.update([](App& app) { dedo_rive::init(app); });
    tooltips = t.update(
        [](App& app) { return app.new_entity<TooltipOverlay>([](Context<TooltipOverlay>&) { return TooltipOverlay(); }); });
    open([this](Window&, App& app) { return scene(app); });
    t.platform_window(*handle).simulate_resize(
        {px(kit_layered_overlays::kWidth), px(kit_layered_overlays::kHeight)}, 1.0f);
    t.run_until_parked();
    draw();
  }

  AnyElement scene(App& app) {
    Stateful<Div> page = kit_overlay_test::box(400, 300).id("page");
    if (layered) {
      page.children_list().emplace_back(zoda::element::into_any_element(
          zoda::div().id("tooltip-layer").child(zoda::element::into_any_element(zoda::Entity<TooltipOverlay>(*tooltips)))));
      page.children_list().emplace_back(kit_layered_overlays::dialog_with_popover(app));
    }
    return zoda::element::into_any_element(std::move(page));
  }

  // Shows the dialog, its popover (drawn the frame after its trigger's first measurement) and the
  // tooltip below the square at (300, 216) in the popover.
  void show_layers() {
    layered = true;
    (void)redraw();
    draw();
    in_window([&](Window& window, App& app) { kit_layered_overlays::show_tooltip(*tooltips, window, app); });
    draw();
  }
  void start_picking() {
    in_window([&](Window& window, App& app) { inspector = zoda::inspector::open_inspector(window, app); });
    draw();
  }
  void send(zoda::PlatformInput input) {
    (void)t.platform_window(*handle).simulate_input(std::move(input));
    t.run_until_parked();
    draw();
  }
  void move(float x, float y) { send(zoda::MouseMoveEvent{at(x, y), std::nullopt, {}}); }
  // Positive: deeper, one hitbox per 36 px.
  void wheel(float pixels, float x, float y) { send(zoda::ScrollWheelEvent{at(x, y), zoda::ScrollDelta::pixels(0, pixels), {}}); }
  void press(float x, float y) { send(zoda::MouseDownEvent{zoda::MouseButton::Left, at(x, y), {}, 1}); }

  template <class F>
  auto with_inspector(F f) {
    return t.update([&](App& app) { return f(inspector->read(app)); });
  }
  std::optional<float> depth() {
    return with_inspector([](const zoda::inspector::Inspector& i) { return i.pick_depth; });
  }
  std::optional<zoda::inspector::InspectorElementId> active() {
    return with_inspector([](const zoda::inspector::Inspector& i) { return i.active_element_id; });
  }
  // The bounds the active element handed to the inspector as it was drawn.
  std::optional<zoda::Bounds<zoda::Pixels>> active_bounds() {
    std::optional<zoda::Bounds<zoda::Pixels>> bounds;
    in_window([&](Window& window, App& app) {
      app.update_entity(*inspector, [&](zoda::inspector::Inspector& i, Context<zoda::inspector::Inspector>&) {
        i.with_active_element_state<zoda::element::DivInspectorState>(
            window, [&](std::optional<zoda::element::DivInspectorState>& state, Window&) {
              if (state) bounds = state->bounds;
            });
      });
    });
    return bounds;
  }
  Layer active_layer() {
    std::optional<zoda::inspector::InspectorElementId> id = active();
    return id ? layer_of(*id) : Layer::Unknown;
  }
};

// Where the tooltip, the popover's content, the dialog's surface and the page all lie.
constexpr float kX = 320, kY = 262;

TEST_F(InspectorOverLayers, TheWheelWalksFromTheTooltipThroughThePopupAndTheDialogToThePage) {
  show_layers();
  start_picking();
  move(kX, kY);
  std::vector<std::string> seen = {name_of(active_layer())};
  for (int step = 1; step < 64; ++step) {
    wheel(36, kX, kY);
    const float now = depth().value_or(-1);
    if (now != float(step)) {
      EXPECT_EQ(now, float(step) - 0.5f) << "only the last hitbox stops a step";
      break;
    }
    if (seen.back() != name_of(active_layer())) seen.push_back(name_of(active_layer()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"tooltip", "popup", "dialog", "page"}));
  wheel(36, kX, kY);
  EXPECT_STREQ(name_of(active_layer()), "page") << "past the back it stays there";

  wheel(-10000, kX, kY);
  EXPECT_EQ(depth(), 0.0f);
  EXPECT_STREQ(name_of(active_layer()), "tooltip");
  wheel(-36, kX, kY);
  EXPECT_EQ(depth(), 0.0f) << "toward the front past the top";
}

TEST_F(InspectorOverLayers, AMoveOntoAnotherElementStartsAtTheFrontAndAPressPicks) {
  show_layers();
  start_picking();
  move(kX, kY);
  wheel(72, kX, kY);
  EXPECT_EQ(depth(), 2.0f);
  move(270, 420);  // the dialog's surface alone
  EXPECT_EQ(depth(), 0.0f);
  EXPECT_STREQ(name_of(active_layer()), "dialog");

  move(kX, kY);
  wheel(36, kX, kY);
  std::optional<zoda::inspector::InspectorElementId> chosen = active();
  ASSERT_TRUE(chosen);
  press(kX, kY);
  EXPECT_EQ(depth(), std::nullopt) << "picking ended";
  ASSERT_TRUE(active());
  EXPECT_TRUE(*active() == *chosen);

  // Picking again from the front: the tooltip's box, which hands the inspector its bounds.
  start_picking();
  move(kX, kY);
  press(kX, kY);
  EXPECT_STREQ(name_of(active_layer()), "tooltip");
  EXPECT_EQ(active_bounds(), rect(256, 248, 120, 28));
}

TEST_F(InspectorOverLayers, NothingUnderThePointerKeepsTheDepthAtZero) {
  start_picking();
  move(450, 500);  // right of and below the page, left of the panel
  wheel(72, 450, 500);
  EXPECT_EQ(depth(), 0.0f);
  EXPECT_FALSE(active().has_value());
  move(100, 100);
  EXPECT_STREQ(name_of(active_layer()), "page");
}

}  // namespace
}  // namespace kit_inspector_layers_test
