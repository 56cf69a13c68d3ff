// The dock area with 100 panels in 40 groups (centre splits both ways, and a left and a bottom
// dock): an idle reconciliation, a whole headless frame beside the same nesting drawn as plain
// flex divs around the same panel views, and saving the layout to text and loading it back.
//
// Targets: kit_dock_reconcile_idle <= 50 us with entities_created = 0; kit_dock_frame <= 1.5 x
// kit_dock_frame_plain, measured in the same run; kit_dock_dump_load <= 2 ms.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/kit/scene_window.h"
#include "kit/base/dock/dock_area.h"
#include "kit/base/dock/state.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"

namespace kit_dock_area_bench {
namespace {

using dedo_rive::dock::DockArea;
using dedo_rive::dock::DockPlacement;
using dedo_rive::dock::DropZone;
using dedo_rive::dock::InsertTarget;
using dedo_rive::dock::NodeId;
using dedo_rive::dock::PaneNode;
using dedo_rive::dock::PanelHandle;
using dedo_rive::dock::PanelId;
using dedo_rive::dock::PanelState;
using zoda::App;
using zoda::Context;
using zoda::Window;

// The content panel the dock holds 100 of. It draws one empty div that fills its parent, so a
// frame's time goes to the groups, splits and views around the panels and hardly to the panels
// themselves.
struct BenchPanel : dedo_rive::dock::Panel {
  std::string name;
  // Made once, when the panel is created in `fill`, and handed out unchanged by `focus_handle`, so
  // asking for it makes no new handle.
  zoda::FocusHandle focus;
  std::string panel_name(const App&) const { return name; }
  // Only the name goes into the saved state, which keeps each panel's share of the text in
  // `kit_dock_dump_load` small.
  PanelState dump(const App&) const { return PanelState(name); }
  zoda::FocusHandle focus_handle(const App&) const { return focus; }
  zoda::AnyElement render(Window&, Context<BenchPanel>&) {
    zoda::Div d = zoda::div();
    d.style().size.width = zoda::Length::fraction(1.0f);
    d.style().size.height = zoda::Length::fraction(1.0f);
    return zoda::element::into_any_element(std::move(d));
  }
};

// Finds the group by visiting the centre and then each dock, with no early stop. A panel that is
// in none of them gives a default `NodeId`. The id is looked up afresh for each move in `fill`
// instead of being remembered, since earlier moves reshape the tree.
NodeId group_of(const DockArea& area, PanelId panel) {
  NodeId found{};
  auto visit = [&](const PaneNode& n) {
    if (const auto* tabs = n.as_tabs())
      for (PanelId p : tabs->panels)
        if (p == panel) found = n.id;
  };
  area.center.root.walk(visit);
  for (const auto& [placement, region] : area.docks) region.tree.root.walk(visit);
  return found;
}

// 40 groups: 34 in the centre, 3 in the left dock, 3 in the bottom dock; 100 panels.
void fill(DockArea& area, Window& window, Context<DockArea>& cx) {
  // `ids[i]` is the panel numbered i. The first 40 panels open one group each, so `ids[g]` for g
  // below 40 also serves as the way to find group g.
  std::vector<PanelId> ids;
  for (int i = 0; i < 100; ++i) {
    zoda::Entity<BenchPanel> panel = cx.app().new_entity<BenchPanel>([&](Context<BenchPanel>& pcx) {
      // The empty braces initialise the `Panel` base; the name and the focus handle follow in the
      // order of the fields.
      return BenchPanel{{}, "p" + std::to_string(i), pcx.app().focus_handle()};
    });
    ids.push_back(dedo_rive::dock::panel::panel_id(panel.entity_id()));
    // Panels 0 to 33 go to the centre, 34 to 36 left and 37 to 39 to the bottom. From 40 on they
    // enter through the centre and are moved at once to their real group.
    const DockPlacement placement = i < 34 || i >= 40 ? DockPlacement::Center : i < 37 ? DockPlacement::Left : DockPlacement::Bottom;
    area.add_panel(panel, placement, std::nullopt, window, cx);
    if (i >= 40) {
      // The remaining 60 panels are dealt round the 40 groups: 40 joins the group of panel 0, 79
      // that of panel 39, and 80 starts again at panel 0. Groups 0 to 19 end with three panels and
      // 20 to 39 with two, 100 in all.
      area.move_panel(ids.back(), InsertTarget::tabs(group_of(area, ids[static_cast<size_t>(i % 40)])), window, cx);
    } else if (i > 0 && i != 34 && i != 37) {
      // Each panel splits off the group of the one before it, odd numbers to the right and even
      // ones below, so the centre nests in both directions. Panels 0, 34 and 37 are left where
      // they were added, being the first of their region with no neighbour there to split from.
      const DropZone zone = i % 2 ? DropZone::Right : DropZone::Bottom;
      area.move_panel(ids.back(), InsertTarget::split(group_of(area, ids[static_cast<size_t>(i - 1)]), zone), window, cx);
    }
  }
}

zoda::Entity<DockArea> make_area(App& app, Window& window) {
  return app.new_entity<DockArea>([&](Context<DockArea>& cx) {
    DockArea area = DockArea::make("bench", 1, window, cx);
    return area;
  });
}

// The area's own view, filled on its first frame.
struct AreaScene {
  std::optional<zoda::Entity<DockArea>> area;
  zoda::AnyElement render(Window& window, Context<AreaScene>& cx) {
    // Building the area needs a `Window`, which is at hand only while rendering. Later frames find
    // the area set and reuse it.
    if (!area) {
      area = make_area(cx.app(), window);
      area->update(cx.app(), [&](DockArea& a, Context<DockArea>& acx) { fill(a, window, acx); });
    }
    return zoda::element::into_any_element(zoda::AnyView(*area));
  }
};

// The same nesting as plain flex divs around the same panel views.
struct PlainScene {
  // Filled just as in `AreaScene` but never drawn itself: it supplies the tree to copy and the
  // panel views to show.
  std::optional<zoda::Entity<DockArea>> area;
  zoda::AnyElement node(const PaneNode& n, const DockArea& a) {
    zoda::Div d = zoda::div();
    d.style().display = zoda::style::Display::Flex;
    d.style().flex_grow = 1.0f;
    if (const auto* tabs = n.as_tabs()) {
      d.style().flex_direction = zoda::style::FlexDirection::Column;
      if (!tabs->panels.empty()) {
        // The index is clamped to the last panel, so an `active_ix` of 3 in a group of two shows
        // panel 1. The check for an empty group has to come first, as `size() - 1` would wrap
        // round at zero.
        const PanelId active = tabs->panels[std::min(tabs->active_ix, tabs->panels.size() - 1)];
        d.children_list().push_back(zoda::element::into_any_element(a.panels.at(active)->view()));
      }
    } else {
      // A node that is not a group is a split. Its children are drawn by recursion and all grow
      // alike; saved split sizes are not applied.
      const auto& split = *n.as_split();
      d.style().flex_direction = split.axis == dedo_rive::dock::layout::Axis::Horizontal
                                     ? zoda::style::FlexDirection::Row
                                     : zoda::style::FlexDirection::Column;
      for (const PaneNode& child : split.children) d.children_list().push_back(node(child, a));
    }
    return zoda::element::into_any_element(std::move(d));
  }
  zoda::AnyElement render(Window& window, Context<PlainScene>& cx) {
    if (!area) {
      area = make_area(cx.app(), window);
      area->update(cx.app(), [&](DockArea& a, Context<DockArea>& acx) { fill(a, window, acx); });
    }
    const DockArea& a = area->read(cx.app());
    zoda::Div root = zoda::div();
    root.style().display = zoda::style::Display::Flex;
    root.style().size.width = zoda::Length::fraction(1.0f);
    root.style().size.height = zoda::Length::fraction(1.0f);
    // The left dock stands beside a column with the centre above the bottom dock. Both docks exist
    // because `fill` puts panels 34 to 39 in them.
    root.children_list().push_back(node(a.docks.at(DockPlacement::Left).tree.root, a));
    zoda::Div column = zoda::div();
    column.style().display = zoda::style::Display::Flex;
    column.style().flex_direction = zoda::style::FlexDirection::Column;
    column.style().flex_grow = 1.0f;
    column.children_list().push_back(node(a.center.root, a));
    column.children_list().push_back(node(a.docks.at(DockPlacement::Bottom).tree.root, a));
    root.children_list().push_back(zoda::element::into_any_element(std::move(column)));
    return zoda::element::into_any_element(std::move(root));
  }
};

template <class Scene>
struct Bench {
  // Declared before `window`, whose callback assigns it. Members are initialised in order, so
  // placed after it, `scene` could be reset to empty once the callback had run.
  std::optional<zoda::Entity<Scene>> scene;
  kit_bench::SceneWindow<Scene> window{zoda::Size<zoda::Pixels>{zoda::px(1600), zoda::px(1000)}, [this](App& app) {
                                         scene = app.new_entity<Scene>([](Context<Scene>&) { return Scene{}; });
                                         return *scene;
                                       }};
  // The first frame runs the scene's `render`, which creates the area. `area()` dereferences the
  // result and so depends on it.
  Bench() { window.frame(); }
  zoda::Entity<DockArea> area() {
    std::optional<zoda::Entity<DockArea>> out;
    window.app().update([&](App& app) { out = scene->read(app).area; });
    return *out;
  }
  template <class F>
  void in_area(F&& f) {
    // Fetched before the update below is opened, because `area()` opens an update of its own.
    zoda::Entity<DockArea> a = area();
    window.app().update([&](App& app) {
      (void)app.update_window(window.handle(), [&](zoda::AnyView, Window& w, App& inner) {
        a.update(inner, [&](DockArea& d, Context<DockArea>& cx) { f(d, w, cx); });
      });
    });
  }
};

void kit_dock_reconcile_idle(benchmark::State& state) {
  Bench<AreaScene> bench;
  size_t created = 0;
  bench.in_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    // One pass before timing takes up whatever the first frame left to do, so the loop meets a
    // settled layout. The loop runs inside a single `in_area` call, which keeps the cost of
    // entering the window and entity updates out of the figure.
    a.reconcile(w, cx);
    for (auto _ : state) {
      a.reconcile(w, cx);
      // Added up over all passes, not averaged, so that even one group or split created in a
      // single pass shows in the counter.
      created += a.last_reconcile.groups_created + a.last_reconcile.splits_created;
    }
  });
  state.counters["entities_created"] = static_cast<double>(created);
}
BENCHMARK(kit_dock_reconcile_idle);

// The dock area (or the plain scene) draws afresh in each frame; panel views, and the dock's tab
// groups, are cached views in both, as nothing notifies them.
template <class Scene>
void frame_of(benchmark::State& state) {
  Bench<Scene> bench;
  zoda::Entity<DockArea> area = bench.area();
  // Read after the frame drawn by `Bench`'s constructor, so only the loop's frames are counted. A
  // `frames_per_iteration` of 1 confirms that the timing is of frames really drawn; a lower figure
  // means some iterations drew nothing.
  const size_t before = bench.window.app().platform_window(bench.window.handle()).drawn_frames();
  for (auto _ : state) {
    bench.window.app().update([&](App& app) { app.notify(area.entity_id()); });
    bench.window.frame();
  }
  const size_t drawn = bench.window.app().platform_window(bench.window.handle()).drawn_frames() - before;
  state.counters["frames_per_iteration"] = static_cast<double>(drawn) / static_cast<double>(state.iterations());
}
void kit_dock_frame(benchmark::State& state) { frame_of<AreaScene>(state); }
void kit_dock_frame_plain(benchmark::State& state) { frame_of<PlainScene>(state); }
BENCHMARK(kit_dock_frame);
BENCHMARK(kit_dock_frame_plain);

void kit_dock_dump_load(benchmark::State& state) {
  Bench<AreaScene> bench;
  for (auto _ : state) {
    // Here `in_area` is inside the loop, so its updates are part of the time. Each load goes back
    // into the same area, and the next iteration saves what this one loaded.
    bench.in_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
      std::string text = dedo_rive::dock::state::to_json(a.dump(cx.app()));
      auto parsed = dedo_rive::dock::state::parse_dock_area_state(text);
      (void)a.load(std::move(*parsed), w, cx);
    });
  }
}
BENCHMARK(kit_dock_dump_load);

}  // namespace
}  // namespace kit_dock_area_bench
