// Resizable panel groups in a headless window: the first layout and the state it leaves, a drag
// of a boundary from its handle (one event and one `on_resize` at the release), a handle on every
// boundary and none before the first panel, `children` replacing `child`, initial sizes and
// ranges, the handle's four states, its line colours, and panels removed while a handle is
// dragged.
#include "kit/base/resizable/panel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "../overlay/overlay_window.h"
#include "kit/base/theme/theme.h"
#include "zoda/elements/div_element.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/frame.h"

namespace kit_resizable_panel_test {
namespace {

using dedo_rive::resizable::Axis;
using dedo_rive::resizable::HandlePlacement;
using dedo_rive::resizable::HandleState;
using dedo_rive::resizable::resizable_panel;
using dedo_rive::resizable::ResizablePanel;
using dedo_rive::resizable::ResizablePanelEvent;
using dedo_rive::resizable::ResizablePanelGroup;
using dedo_rive::resizable::ResizableState;
using dedo_rive::resizable::SizeRange;
using kit_overlay_test::at;
using zoda::App;
using zoda::Context;
using zoda::MouseButton;
using zoda::Window;
using Sizes = std::vector<float>;

// A group filling the 400 x 300 window, its state owned by the test.
struct GroupPage : kit_overlay_test::OverlayWindow {
  Axis axis = Axis::Horizontal;
  size_t count = 2;
  std::vector<std::optional<float>> initial_sizes;
  std::vector<SizeRange> ranges;
  bool custom_handles = true;
  bool scopes_ids = true;  // for the panels
  std::vector<bool> shown;  // each panel's visibility (visible when missing)
  bool styled = false;      // each panel with a style of its own (one that changes nothing)
  std::optional<zoda::Entity<ResizableState>> state;
  int events = 0;
  int resized = 0;
  std::vector<HandleState> handles_drawn;  // what the handle renderer was given in the last frame
  std::optional<zoda::Subscription> subscription;

  // The window at its final size, then a group that first lays out at that size.
  void show() {
    fresh_state();
    open_sized([this](Window&, App&) { return build(); });
    fresh_state();
  }
  // A new state for the group, drawn.
  void fresh_state() {
    t.update([&](App& app) {
      state = app.new_entity<ResizableState>([](Context<ResizableState>&) { return ResizableState{}; });
      subscription = app.subscribe<ResizablePanelEvent>(
          *state, [this](zoda::Entity<ResizableState>, const ResizablePanelEvent&, App&) { ++events; });
    });
    events = resized = 0;
    if (handle) (void)redraw();
  }

  zoda::AnyElement build() {
    handles_drawn.clear();
    std::vector<ResizablePanel> panels;
    for (size_t i = 0; i < count; ++i) {
      ResizablePanel panel = resizable_panel().child(zoda::div());
      if (i < initial_sizes.size()) panel.initial_size = initial_sizes[i];
      if (i < ranges.size()) panel.size_range = ranges[i];
      panel.scopes_ids = scopes_ids;
      if (i < shown.size()) panel.visible = shown[i];
      if (styled) panel.style = zoda::make_rc<const zoda::StyleRefinement>();
      panels.push_back(std::move(panel));
    }
    ResizablePanelGroup group("group");
    group.axis = axis;
    if (custom_handles) {
      group.handle_renderer = zoda::make_rc<dedo_rive::resizable::HandleRendererFn>(
          [this](Axis, HandlePlacement, HandleState s, Window&, App&) -> std::optional<zoda::AnyElement> {
            handles_drawn.push_back(s);
            return std::nullopt;  // the default line
          });
    }
    return zoda::element::into_any_element(
        zoda::div().size_full().child(std::move(group)
                                          .with_state(*state)
                                          .children(std::move(panels))
                                          .on_resize(zoda::make_rc<dedo_rive::resizable::OnResizeFn>(
                                              [this](const zoda::Entity<ResizableState>&, Window&, App&) {
                                                ++resized;
                                              }))));
  }

  void send(zoda::PlatformInput input) {
    (void)t.platform_window(*handle).simulate_input(std::move(input));
    t.run_until_parked();
    draw();
  }
  void move(float x, float y) { send(zoda::MouseMoveEvent{at(x, y), std::nullopt, {}}); }
  void down(float x, float y) {
    move(x, y);
    send(zoda::MouseDownEvent{MouseButton::Left, at(x, y), {}, 1, false});
  }
  void drag(float x, float y) { send(zoda::MouseMoveEvent{at(x, y), MouseButton::Left, {}}); }
  void up(float x, float y) { send(zoda::MouseUpEvent{MouseButton::Left, at(x, y), {}, 1}); }

  const ResizableState& held() {
    return t.read([&](const App& app) -> const ResizableState& { return state->read(app); });
  }
  // To 1/1000 px: layout and the fits work in floats.
  static Sizes rounded(Sizes v) {
    for (float& x : v) x = std::round(x * 1000) / 1000;
    return v;
  }
  Sizes sizes() { return rounded(held().sizes); }
  Sizes laid_out() {
    Sizes out;
    for (const auto& p : held().panels) out.push_back(axis == Axis::Horizontal ? p.bounds.size.width.value
                                                                               : p.bounds.size.height.value);
    return rounded(out);
  }
};

TEST_F(GroupPage, PanelsShareTheWindowAndADraggedBoundaryEndsOnceWithOneEvent) {
  show();
  EXPECT_EQ(laid_out(), (Sizes{200, 200}));
  EXPECT_EQ(sizes(), (Sizes{200, 200})) << "the 100 px placeholders adopt their layout";

  down(201, 150);  // inside the 9 px strip around x = 200
  drag(230, 150);  // the drag starts
  drag(260, 150);
  EXPECT_EQ(sizes(), (Sizes{260, 140}));
  EXPECT_EQ(laid_out(), (Sizes{260, 140}));
  EXPECT_EQ(events, 0);
  up(260, 150);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(held().resizing, std::nullopt);
  move(300, 150);
  up(300, 150);
  EXPECT_EQ(events, 1) << "a release without a drag";
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(sizes(), (Sizes{260, 140}));
}

TEST_F(GroupPage, APressItsMovesAndItsReleaseArrivingBeforeAnyFrameStillDragTheBoundary) {
  show();
  move(201, 150);
  // The whole gesture reaches the window before it draws again, as on a busy machine.
  for (zoda::PlatformInput input : {zoda::PlatformInput{zoda::MouseDownEvent{MouseButton::Left, at(201, 150), {}, 1, false}},
                                    zoda::PlatformInput{zoda::MouseMoveEvent{at(230, 150), MouseButton::Left, {}}},
                                    zoda::PlatformInput{zoda::MouseMoveEvent{at(260, 150), MouseButton::Left, {}}},
                                    zoda::PlatformInput{zoda::MouseUpEvent{MouseButton::Left, at(260, 150), {}, 1}}})
    (void)t.platform_window(*handle).simulate_input(std::move(input));
  t.run_until_parked();
  draw();
  EXPECT_EQ(sizes(), (Sizes{260, 140}));
  EXPECT_EQ(events, 1);
  EXPECT_EQ(held().resizing, std::nullopt) << "the release was lost";
}

TEST_F(GroupPage, AVerticalGroupDragsAlongItsHeight) {
  axis = Axis::Vertical;
  show();
  EXPECT_EQ(laid_out(), (Sizes{150, 150}));
  down(200, 151);
  drag(200, 120);
  drag(200, 110);
  up(200, 110);
  EXPECT_EQ(sizes(), (Sizes{110, 190}));
  EXPECT_EQ(events, 1);
}

TEST_F(GroupPage, EveryBoundaryHasAHandleAndTheFirstPanelNone) {
  for (size_t n : {1u, 2u, 4u}) {
    SCOPED_TRACE(n);
    count = n;
    if (!state) show();
    else (void)redraw();
    EXPECT_EQ(handles_drawn.size(), n - 1);
    EXPECT_EQ(held().sizes.size(), n);
  }
}

TEST(ResizablePanelGroupBuilder, ChildrenReplacesThePanelsAddedBefore) {
  std::vector<ResizablePanel> two;
  two.push_back(resizable_panel());
  two.push_back(resizable_panel());
  ResizablePanelGroup group = ResizablePanelGroup("g")
                                  .child(zoda::div())
                                  .child(zoda::div())
                                  .child(zoda::div())
                                  .children(std::move(two));
  EXPECT_EQ(group.panels.size(), 2u);
  ResizablePanelGroup more = std::move(group).child(zoda::div());
  EXPECT_EQ(more.panels.size(), 3u);
}

TEST_F(GroupPage, PanelsWithAndWithoutAStyleOfTheirOwnLayOutAlike) {
  // A panel without a style is drawn as its box alone, one with a style as a div: both lay out
  // and drag the same, for both axes, initial sizes and ranges.
  count = 3;
  initial_sizes = {100.0f, std::nullopt, 60.0f};
  ranges = {SizeRange::panel_default(), {120, 300}, {50, 80}};
  for (Axis along : {Axis::Horizontal, Axis::Vertical}) {
    axis = along;
    std::vector<Sizes> seen[2];
    for (bool with_style : {false, true}) {
      styled = with_style;
      if (handle) fresh_state();
      else show();
      seen[with_style].push_back(laid_out());
      // The first boundary lies 100 px along the axis: dragged 40 px further.
      auto at_length = [&](float d) { return along == Axis::Horizontal ? std::pair(d, 150.0f) : std::pair(200.0f, d); };
      down(at_length(101).first, at_length(101).second);
      drag(at_length(120).first, at_length(120).second);
      drag(at_length(141).first, at_length(141).second);
      up(at_length(141).first, at_length(141).second);
      seen[with_style].push_back(laid_out());
      seen[with_style].push_back(sizes());
    }
    EXPECT_EQ(seen[0], seen[1]) << (along == Axis::Horizontal ? "horizontal" : "vertical");
    EXPECT_NE(seen[0][0], seen[0][1]) << "the drag moves the boundary";
  }
}

TEST_F(GroupPage, OnlyShownPanelsRecordTheirLayoutAndRange) {
  count = 3;
  shown = {true, false, true};
  ranges = {{120, 300}, {150, 200}, SizeRange::panel_default()};
  show();
  const ResizableState& state = held();
  ASSERT_EQ(state.panels.size(), 3u);
  // The hidden panel is an empty div: its record keeps the range and bounds it started with.
  EXPECT_EQ(state.panels[1].size_range, (SizeRange{0, 0}));
  EXPECT_EQ(state.panels[1].bounds, zoda::Bounds<zoda::Pixels>{});
  EXPECT_EQ(state.panels[0].size_range, (SizeRange{120, 300}));
  EXPECT_EQ(state.panels[2].size_range, SizeRange::panel_default());
  EXPECT_EQ(laid_out()[0] + laid_out()[2], 400.0f);
  EXPECT_EQ(state.bounds.size.width.value, 400.0f);
}

TEST_F(GroupPage, InitialSizesAndRangesShapeTheFirstLayout) {
  count = 3;
  initial_sizes = {100.0f, std::nullopt, 60.0f};
  ranges = {SizeRange::panel_default(), SizeRange::panel_default(), {50, 80}};
  show();
  // The first and last keep their initial sizes; the middle one takes the rest.
  EXPECT_EQ(laid_out(), (Sizes{100, 240, 60}));
  // The first panel held exactly 100 and adopted its layout, which is 100 too.
  EXPECT_EQ(sizes(), (Sizes{100, 240, 60}));
}

TEST_F(GroupPage, TheHandleGoesFromIdleToHoveredPressedDraggingAndBack) {
  show();
  EXPECT_EQ(handles_drawn, std::vector<HandleState>{HandleState::Idle});
  move(202, 100);
  EXPECT_EQ(handles_drawn, std::vector<HandleState>{HandleState::Hovered});
  move(300, 100);
  EXPECT_EQ(handles_drawn, std::vector<HandleState>{HandleState::Idle});
  down(199, 100);
  EXPECT_EQ(handles_drawn, std::vector<HandleState>{HandleState::Pressed});
  drag(240, 100);
  drag(250, 100);
  EXPECT_EQ(handles_drawn, std::vector<HandleState>{HandleState::Dragging});
  up(250, 100);  // the boundary followed the pointer, which is over the handle again
  EXPECT_EQ(handles_drawn, std::vector<HandleState>{HandleState::Hovered});
}

// The handle starts the drag itself, once a left press has moved more than 2 px from where it went
// down; the strip shows the resize cursor of its axis.
TEST_F(GroupPage, APressBecomesADragPastTwoPixelsUnderTheAxissResizeCursor) {
  struct Case {
    Axis axis;
    float to;  // how far the pointer moves along the axis after the press
    bool drags;
  };
  for (const Case& c : {Case{Axis::Horizontal, 2, false}, Case{Axis::Horizontal, 3, true},
                        Case{Axis::Vertical, -2, false}, Case{Axis::Vertical, -3, true}}) {
    SCOPED_TRACE(testing::Message() << (c.axis == Axis::Horizontal ? "horizontal" : "vertical") << " by " << c.to);
    axis = c.axis;
    if (!state) show();
    else fresh_state();
    const bool across = c.axis == Axis::Horizontal;
    const float x = across ? 201 : 200, y = across ? 150 : 151;  // on the boundary's strip
    const zoda::style::CursorStyle cursor =
        across ? zoda::style::CursorStyle::ColResize : zoda::style::CursorStyle::RowResize;
    move(x, y);
    in_window([&](Window& window, App&) { EXPECT_EQ(window.resolved_cursor_style(), cursor); });
    down(x, y);
    drag(across ? x + c.to : x, across ? y : y + c.to);
    EXPECT_EQ(held().resizing.has_value(), c.drags);
    EXPECT_EQ(t.read([](const App& app) { return app.active_drag().has_value(); }), c.drags);
    up(across ? x + c.to : x, across ? y : y + c.to);
    EXPECT_EQ(events, c.drags ? 1 : 0);
    EXPECT_FALSE(t.read([](const App& app) { return app.active_drag().has_value(); }));
  }
}

TEST_F(GroupPage, WithoutIdsOfTheirOwnTheHandlesKeepApartAndStillDrag) {
  scopes_ids = false;
  count = 3;
  show();
  EXPECT_EQ(laid_out(), (Sizes{133, 134, 133}));  // on whole pixels
  move(268, 100);  // over the second boundary only
  EXPECT_EQ(handles_drawn, (std::vector<HandleState>{HandleState::Idle, HandleState::Hovered}));
  down(268, 100);
  drag(290, 100);
  drag(300, 100);
  up(300, 100);
  EXPECT_EQ(sizes(), (Sizes{133, 167, 100}));
  EXPECT_EQ(events, 1);
  EXPECT_EQ(handles_drawn, (std::vector<HandleState>{HandleState::Idle, HandleState::Hovered}));
}

// Without a renderer each handle draws its line itself: 1 px on the boundary, the group's height,
// in the border colour, and in the ring colour while pressed.
TEST_F(GroupPage, TheDefaultLineLiesOnEachBoundaryInTheStatesColour) {
  custom_handles = false;
  count = 3;
  show();
  using Rect = std::array<float, 4>;  // x, y, width, height in device pixels (scale 1)
  auto lines = [&](zoda::Hsla colour) {
    std::vector<Rect> found;
    in_window([&](Window& window, App&) {
      for (const zoda::scene::Quad& q : window.rendered_frame().scene.quads())
        if (q.background.solid == colour)
          found.push_back({q.bounds.origin.x.value, q.bounds.origin.y.value, q.bounds.size.width.value,
                           q.bounds.size.height.value});
    });
    return found;
  };
  const dedo_rive::theme::Theme theme = t.read([](const App& app) { return dedo_rive::theme::Theme::global(app); });
  const zoda::Hsla border = theme.tokens.colors.border, ring = theme.tokens.colors.ring;
  EXPECT_EQ(lines(border), (std::vector<Rect>{{133, 0, 1, 300}, {267, 0, 1, 300}}));
  down(267, 100);
  EXPECT_EQ(lines(border), (std::vector<Rect>{{133, 0, 1, 300}}));
  EXPECT_EQ(lines(ring), (std::vector<Rect>{{267, 0, 1, 300}}));
  up(267, 100);
}

TEST(ResizeHandleLine, BorderWhenIdleRingWhenPressedOrTheThemesOverrides) {
  zoda_test::TestApp t;
  using dedo_rive::resizable::handle_line_color;
  const zoda::Hsla red = zoda::hsla(0, 1, 0.5f, 1), blue = zoda::hsla(0.66f, 1, 0.5f, 1);
  t.update([&](App& app) {
    const dedo_rive::theme::Theme theme = dedo_rive::theme::Theme::global(app);
    const zoda::Hsla border = theme.tokens.colors.border, ring = theme.tokens.colors.ring;
    EXPECT_EQ(handle_line_color(HandleState::Idle, app), border);
    EXPECT_EQ(handle_line_color(HandleState::Hovered, app), border);
    EXPECT_EQ(handle_line_color(HandleState::Pressed, app), ring);
    EXPECT_EQ(handle_line_color(HandleState::Dragging, app), ring);
    dedo_rive::theme::Theme::global_mut(app).resize_handle = {red, blue};
    EXPECT_EQ(handle_line_color(HandleState::Hovered, app), red);
    EXPECT_EQ(handle_line_color(HandleState::Dragging, app), blue);
  });
}

// Scripts may remove panels at any moment, also while a handle is held.
TEST_F(GroupPage, PanelsRemovedDuringADragEndItQuietlyWhenTheHandleLostItsPanel) {
  struct Case {
    size_t left;
    float handle_x;  // of the dragged boundary, with three panels of 133.3 px
  };
  for (const Case& c : {Case{2, 267}, Case{1, 267}, Case{1, 134}}) {
    SCOPED_TRACE(testing::Message() << c.left << " panels left, handle at " << c.handle_x);
    count = 3;
    if (!state) show();
    else fresh_state();
    down(c.handle_x, 150);
    drag(c.handle_x - 20, 150);
    drag(c.handle_x - 30, 150);
    ASSERT_TRUE(held().resizing);
    count = c.left;
    (void)redraw();
    drag(c.handle_x - 40, 150);
    up(c.handle_x - 40, 150);
    EXPECT_EQ(held().resizing, std::nullopt);
    EXPECT_EQ(events, 0) << "the drag ended without an event";
    EXPECT_EQ(resized, 0);
  }
}

}  // namespace
}  // namespace kit_resizable_panel_test
