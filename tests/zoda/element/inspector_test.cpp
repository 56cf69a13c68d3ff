// The element inspector over real frames of divs on the headless platform: instance numbers per
// frame, picking with the pointer and the wheel, the elements' blindness to the mouse while it
// picks, the highlight, the panel column, the active element's state and its edited style; and
// the panel and depth arithmetic, and calls by reflection.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "div_fixture.h"
#include "zoda/inspector/inspector.h"
#include "zoda/inspector/inspector_state.h"
#include "zoda/inspector/picking.h"
#include "zoda/style/styled_reflection.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_inspector_test {
namespace {

using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::Box;
using zoda::Entity;
using zoda::Pixels;
using zoda::px;
using zoda::ScrollDelta;
using zoda::Window;
using zoda::element::div;
using zoda::element::DivInspectorState;
using zoda::inspector::Inspector;
using zoda::inspector::InspectorElementId;
using zoda::inspector::InspectorElementPath;
using zoda_div_test::at;
using zoda_div_test::box;
using zoda_div_test::kBlue;
using zoda_div_test::kGray;
using zoda_div_test::kRed;
using zoda_div_test::placed;
namespace picking = zoda::inspector::picking;

TEST(InspectorPanel, TakesThirtyRemsAtTheRightEdge) {
  struct Case {
    float viewport, rem, root, panel_x, panel_width;
  } cases[] = {
      {500, 16, 20, 20, 480},
      {400, 16, 0, -80, 480},
      {480, 16, 0, 0, 480},
      {1280, 10, 980, 980, 300},
  };
  for (const Case& c : cases) {
    picking::PanelLayout layout = picking::panel_layout(px(c.viewport), px(c.rem));
    EXPECT_EQ(layout.root_width, px(c.root)) << c.viewport;
    EXPECT_EQ(layout.panel_x, px(c.panel_x)) << c.viewport;
    EXPECT_EQ(layout.panel_width, px(c.panel_width)) << c.viewport;
  }
}

TEST(InspectorPicking, TheWheelWalksTheDepthAndTheDepthPicksTheStart) {
  struct Wheel {
    float depth;
    ScrollDelta delta;
    size_t count;
    float expected;
  } wheels[] = {
      {0, ScrollDelta::pixels(0, 36), 4, 1},      // one step of 36 px
      {0, ScrollDelta::lines(0, 3), 4, 1},        // three lines of 12 px
      {0, ScrollDelta::pixels(9, 18), 4, 0.5f},   // only the vertical delta counts
      {3, ScrollDelta::pixels(0, 360), 4, 3.5f},  // never past the last hitbox
      {1, ScrollDelta::pixels(0, -360), 4, 0},    // never in front of the first
      {0, ScrollDelta::pixels(0, 72), 0, 0},      // nothing under the pointer
  };
  for (const Wheel& w : wheels)
    EXPECT_EQ(picking::scrolled_depth(w.depth, w.delta, w.count), w.expected) << w.depth << " +" << w.delta.y;

  struct Start {
    float depth;
    size_t count;
    std::optional<size_t> expected;
  } starts[] = {
      {0, 4, 0}, {1.9f, 4, 1}, {3.5f, 4, 3}, {9, 4, 3}, {0, 0, std::nullopt}, {5e9f, 4, 0}, {NAN, 4, 0},
  };
  for (const Start& s : starts) EXPECT_EQ(picking::pick_start_index(s.depth, s.count), s.expected) << s.depth;
}

TEST(InspectorReflection, InvokesThroughTheBoxAndRefusesAnotherResultType) {
  struct Width {
    float value = 0;
  };
  auto doubled = [](Box boxed) {
    Width width = boxed.downcast<Width>();
    width.value *= 2;
    return Box::make<Width>(width);
  };
  EXPECT_EQ(zoda::styled_reflection::invoke_reflected<Width>(doubled, Width{3}).value, 6);
  EXPECT_FATAL((void)zoda::styled_reflection::invoke_reflected<Width>([](Box) { return Box::make<int>(1); }, Width{1}),
               "Type mismatch in reflection invoke");

  // The styling table's entries applied to a refinement as the inspector applies them.
  for (const zoda::FunctionReflection& entry : zoda::styled_reflection::methods()) {
    if (entry.name != "flex_col") continue;
    zoda::StyleRefinement styled = entry.invoke(zoda::StyleRefinement{});
    EXPECT_EQ(styled.flex_direction, zoda::style::FlexDirection::Column);
  }
}

// A window of divs with room for the panel, an inspector entity at hand, and what it shows.
struct InspectorFixture : zoda_div_test::DivFixture {
  std::optional<Entity<Inspector>> inspector;

  template <class F>
  void open_wide(F build, float width = 1000, float height = 600) {
    zoda::WindowOptions options;
    options.window_bounds = zoda::platform::WindowBounds::windowed({{}, {px(width), px(height)}});
    open(std::move(build), std::move(options));
  }
  void start_picking() {
    in_update([&](Window& window, App& app) { inspector = zoda::inspector::open_inspector(window, app); });
    draw();
  }
  template <class F>
  auto with_inspector(F f) {
    return t.update([&](App& app) { return app.update_entity(*inspector, [&](Inspector& i, auto&) { return f(i); }); });
  }
  bool picking() {
    return with_inspector([](Inspector& i) { return i.is_picking(); });
  }
  std::optional<float> depth() {
    return with_inspector([](Inspector& i) { return i.pick_depth; });
  }
  std::optional<InspectorElementId> active() {
    return with_inspector([](Inspector& i) { return i.active_element_id; });
  }
  // The box state the active element handed over.
  std::optional<Bounds<Pixels>> active_bounds() {
    std::optional<Bounds<Pixels>> bounds;
    in_update([&](Window& window, App& app) {
      app.update_entity(*inspector, [&](Inspector& i, auto&) {
        i.with_active_element_state<DivInspectorState>(window, [&](std::optional<DivInspectorState>& state, Window&) {
          if (state) bounds = state->bounds;
        });
      });
    });
    return bounds;
  }
  void wheel(ScrollDelta delta, float x, float y) { send(zoda::ScrollWheelEvent{at(x, y), delta, {}}); }
};

// Nested boxes, each 20 px inside the one before: four hitboxes under (70, 70) while picking.
AnyElement nested_boxes() {
  return zoda::element::into_any(placed(div().id("a"), 0, 0, 400, 300, kGray)
                                     .child(placed(div().id("b"), 20, 20, 300, 200)
                                                .child(placed(div().id("c"), 20, 20, 200, 150)
                                                           .child(placed(div().id("d"), 20, 20, 100, 100)))));
}

std::string last_id(const InspectorElementId& id) {
  return id.path->global_id.empty() ? "" : id.path->global_id.back().to_string();
}

TEST_F(InspectorFixture, ThreeElementsBuiltAtOnePlaceKeepTheirInstanceIdsAcrossFrames) {
  std::optional<std::source_location> site;
  open_wide([&site](Window&, App&) {
    auto row = placed(div().id("row"), 0, 0, 400, 100);
    for (int i = 0; i < 3; ++i) {
      auto cell = div(); site = std::source_location::current();
      (void)std::move(row).child(placed(std::move(cell), 100.0f * i, 0, 80, 80));
    }
    return zoda::element::into_any(std::move(row));
  });
  start_picking();
  for (int frame = 0; frame < 2; ++frame) {
    for (int i = 0; i < 3; ++i) {
      send(zoda::MouseMoveEvent{at(100.0f * i + 10, 10), std::nullopt, {}});
      std::optional<InspectorElementId> id = active();
      ASSERT_TRUE(id) << "cell " << i;
      EXPECT_EQ(id->instance_id, uint64_t(i)) << "frame " << frame;
      EXPECT_EQ(id->path->source_location.line, site->line());
      EXPECT_EQ(last_id(*id), "row") << "numbered under the id path around it";
      EXPECT_EQ(active_bounds(), box(100.0f * i, 0, 80, 80)) << "its prepaint reported its bounds";
    }
  }
}

TEST_F(InspectorFixture, TheWheelWalksFromTheFrontMostElementTowardTheOnesBehind) {
  open_wide([](Window&, App&) { return nested_boxes(); });
  EXPECT_EQ(hitbox_count(), 0u) << "plain boxes have no hitbox";
  start_picking();
  EXPECT_EQ(hitbox_count(), 4u) << "every box has one while the inspector picks";

  move(70, 70);
  EXPECT_EQ(last_id(*active()), "d");
  struct Step {
    ScrollDelta delta;
    float depth;
    const char* active;
  } steps[] = {
      {ScrollDelta::pixels(0, 36), 1, "c"}, {ScrollDelta::lines(0, 3), 2, "b"}, {ScrollDelta::pixels(0, 360), 3.5f, "a"},
      {ScrollDelta::pixels(0, -18), 3, "a"}, {ScrollDelta::pixels(0, -1000), 0, "d"},
  };
  for (const Step& step : steps) {
    wheel(step.delta, 70, 70);
    EXPECT_EQ(depth(), step.depth) << step.active;
    EXPECT_EQ(last_id(*active()), step.active);
  }
  wheel(ScrollDelta::pixels(0, 72), 70, 70);
  move(71, 71);
  EXPECT_EQ(depth(), 2) << "a move that keeps the active element keeps the depth";
  move(30, 30);
  EXPECT_EQ(last_id(*active()), "a") << "depth 2 is past the two boxes under (30, 30): the last of them";
  EXPECT_EQ(depth(), 0) << "a move that changes the active element starts again at the front";
}

TEST_F(InspectorFixture, APressPicksAnElementAndAPressOverNothingKeepsPicking) {
  open_wide([](Window&, App&) { return nested_boxes(); });
  start_picking();
  press(600, 500);
  EXPECT_TRUE(picking()) << "nothing the inspector knows lies under the pointer";
  EXPECT_FALSE(active());
  press(70, 70);
  EXPECT_FALSE(picking());
  EXPECT_EQ(last_id(*active()), "d");
  EXPECT_EQ(hitbox_count(), 1u) << "the boxes lose their hitboxes with the picking; the panel's button has one";
  // The panel's button (below its 18 px title, inside its 12 px padding) starts picking again.
  press(540, 45);
  release(540, 45);
  EXPECT_TRUE(picking());
}

TEST_F(InspectorFixture, WhilePickingNoElementHearsTheMouse) {
  std::vector<std::string> log;
  open_wide([&log](Window&, App&) {
    auto note = [&log](std::string what) { return [&log, what](const auto&, Window&, App&) { log.push_back(what); }; };
    return zoda::element::into_any(placed(div().id("target"), 20, 20, 200, 100, kGray)
                                       .on_any_mouse_down(note("down"))
                                       .on_mouse_up(zoda::MouseButton::Left, note("up"))
                                       .on_mouse_move(note("move"))
                                       .on_scroll_wheel(note("wheel"))
                                       .on_click([&log](const zoda::ClickEvent&, Window&, App&) { log.push_back("click"); }));
  });
  start_picking();
  move(50, 50);
  release(50, 50);
  wheel(ScrollDelta::lines(0, 1), 50, 50);
  press(50, 50);  // picks the target and ends the picking
  EXPECT_EQ(log, std::vector<std::string>{});
  release(50, 50);
  move(60, 60);
  EXPECT_EQ(log, (std::vector<std::string>{"up", "move"})) << "after the pick the elements hear the mouse again";
}

TEST_F(InspectorFixture, TheHighlightCoversTheElementThatWouldBePicked) {
  open_wide([](Window&, App&) { return nested_boxes(); });
  start_picking();
  move(70, 70);
  std::optional<zoda::Hsla> shown = color_at(box(60, 60, 100, 100));
  ASSERT_TRUE(shown);
  EXPECT_EQ(*shown, picking::HIGHLIGHT_COLOR);
  wheel(ScrollDelta::pixels(0, 36), 70, 70);
  EXPECT_EQ(color_at(box(40, 40, 200, 150)), picking::HIGHLIGHT_COLOR);
  press(70, 70);
  EXPECT_EQ(color_at(box(40, 40, 200, 150)), std::nullopt) << "no highlight once picked";
}

TEST_F(InspectorFixture, ThePanelTakesItsColumnAndTheRootTheRest) {
  open_wide([](Window&, App&) { return zoda::element::into_any(div().id("root").size_full()); }, 500, 300);
  start_picking();
  auto panel_bounds = [&] {
    std::optional<Bounds<Pixels>> panel;
    in_update([&](Window& window, App&) {
      for (const zoda::scene::Quad& quad : window.rendered_frame().scene.quads())
        if (quad.background.solid == zoda::color::rgb(0x1e1e1e).to_hsla())
          panel = box(quad.bounds.origin.x.value, quad.bounds.origin.y.value, quad.bounds.size.width.value,
                      quad.bounds.size.height.value);
    });
    return panel;
  };
  EXPECT_EQ(panel_bounds(), box(20, 0, 480, 300));
  press(5, 5);  // the root box, which reports its bounds as the inspected element
  EXPECT_EQ(active_bounds(), box(0, 0, 20, 300));

  t.platform_window(*handle).simulate_resize({px(400), px(300)}, 1.0f);
  t.run_until_parked();
  draw();
  EXPECT_EQ(panel_bounds(), box(-80, 0, 480, 300));
  EXPECT_EQ(active_bounds(), box(0, 0, 0, 300)) << "the root gets nothing";
}

TEST_F(InspectorFixture, OnlyTheActiveElementHandsOverItsStateAndItsEditedStyleShows) {
  open_wide([](Window&, App&) {
    return zoda::element::into_any(placed(div(), 0, 0, 400, 300)
                                       .child(placed(div().id("one"), 20, 20, 100, 40, kGray))
                                       .child(placed(div().id("two"), 20, 80, 100, 40, kGray)));
  });
  start_picking();
  press(30, 30);
  ASSERT_EQ(last_id(*active()), "one");

  // Another element's id: the callback never runs.
  InspectorElementId other = *active();
  other.instance_id = 7;
  in_update([&](Window& window, App& app) {
    bool ran = window.with_inspector_state<DivInspectorState>(&other, app,
                                                              [](std::optional<DivInspectorState>&, Window&) {});
    EXPECT_FALSE(ran);
    EXPECT_FALSE(window.with_inspector_state<DivInspectorState>(nullptr, app, [](auto&, Window&) {}));
  });

  // The panel edits the kept style: the element lays out and paints with it from the next frame.
  in_update([&](Window& window, App& app) {
    app.update_entity(*inspector, [&](Inspector& i, auto&) {
      i.with_active_element_state<DivInspectorState>(window, [](std::optional<DivInspectorState>& state, Window&) {
        ASSERT_TRUE(state && state->base_style);
        state->base_style->background = zoda::style::Fill{zoda::Background::from(kRed)};
        state->base_style->size.width = px(150);
      });
    });
    window.refresh();
  });
  draw();
  EXPECT_EQ(color_at(box(20, 20, 150, 40)), kRed);
  EXPECT_EQ(color_at(box(20, 80, 100, 40)), kGray) << "the other element keeps its own style";
  EXPECT_EQ(active_bounds(), box(20, 20, 150, 40));
}

TEST_F(InspectorFixture, MakingTheActiveElementActiveAgainChangesNothing) {
  open_wide([](Window&, App&) { return nested_boxes(); });
  start_picking();
  press(70, 70);
  InspectorElementId picked = *active();
  in_update([&](Window& window, App& app) {
    app.update_entity(*inspector, [&](Inspector& i, auto&) {
      i.active_element_states.push_back(Box::make<int>(5));
      size_t kept = i.active_element_states.size();
      EXPECT_FALSE(i.set_active_element_id(picked, window));
      EXPECT_EQ(i.active_element_states.size(), kept) << "its states stay";
    });
    EXPECT_FALSE(window.invalidator().is_dirty()) << "and the window is not refreshed";
  });
  // A different instance is another element: states dropped, window refreshed.
  in_update([&](Window& window, App& app) {
    InspectorElementId next = picked;
    next.instance_id = 1;
    app.update_entity(*inspector, [&](Inspector& i, auto&) {
      EXPECT_TRUE(i.set_active_element_id(next, window));
      EXPECT_TRUE(i.active_element_states.empty());
    });
    EXPECT_TRUE(window.invalidator().is_dirty());
  });
}

TEST_F(InspectorFixture, ReadingTheInspectorDuringItsOwnUpdateIsFatal) {
  open_wide([](Window&, App&) { return nested_boxes(); });
  start_picking();
  move(70, 70);
  InspectorElementId id = *active();
  in_update([&](Window& window, App& app) {
    app.update_entity(*inspector, [&](Inspector&, auto&) {
      EXPECT_FATAL((void)window.with_inspector_state<DivInspectorState>(&id, app, [](auto&, Window&) {}),
                   "cannot read zoda::inspector::conditional::Inspector while it is already being updated");
    });
  });
}

TEST_F(InspectorFixture, ThePanelCallbackRendersAndAnInstalledOneWaits) {
  open_wide([](Window&, App&) { return nested_boxes(); });
  int rendered_first = 0, rendered_second = 0;
  in_update([&](Window& window, App& app) {
    auto first = [&](Inspector& i, Window&, zoda::Context<Inspector>&) {
      ++rendered_first;
      i.render_callback = std::make_unique<Inspector::RenderCallback>([&](Inspector&, Window&, zoda::Context<Inspector>&) {
        ++rendered_second;
        return zoda::element::into_any(div());
      });
      return zoda::element::into_any(div());
    };
    inspector = zoda::inspector::open_inspector(window, app, std::make_unique<Inspector::RenderCallback>(first));
  });
  draw();
  draw();
  EXPECT_EQ(rendered_first, 2) << "the panel renders with every frame";
  EXPECT_EQ(rendered_second, 0) << "a callback installed while the panel renders gives way to the one that ran";
}

}  // namespace
}  // namespace zoda_inspector_test
