// A headless dock area driven by any sequence of operations a script could ask for: adding
// panels (ids given twice included), removing them, moving them to groups and to edges of
// groups (missing nodes included), toggling and removing docks, sizes of any value, edge drags
// to any point, tab selection, zoom, lock, and saving then loading the layout. After each step
// every panel id sits in one tree at most, the registered panels are exactly those the trees
// hold, and saving, loading and saving again gives the same text.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kit/base/dock/dock_area.h"
#include "kit/base/dock/state.h"
#include "tests/fuzz/fuzz_check.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace {

using dedo_rive::dock::DockArea;
using dedo_rive::dock::DockPlacement;
using dedo_rive::dock::DropZone;
using dedo_rive::dock::InsertTarget;
using dedo_rive::dock::NodeId;
using dedo_rive::dock::PaneNode;
using dedo_rive::dock::PanelId;
using dedo_rive::dock::PanelState;
using dedo_rive::dock::TabGroup;
using zoda::App;
using zoda::Context;
using zoda::Window;

using fuzz::check;

// Reads past the end give zeros and leave the pointer alone, so an operation may ask for more
// arguments than the input still holds.
struct Bytes {
  const uint8_t* data;
  size_t size;
  uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  float number() {
    float v = 0;
    // The braces matter: their initialisers run left to right, so the four reads take the bytes in
    // input order. The bits are used as they come, so not-a-number, infinities and negative values
    // all reach the dock sizes.
    uint8_t raw[4] = {byte(), byte(), byte(), byte()};
    std::memcpy(&v, raw, sizeof v);
    return v;
  }
};

struct Named : dedo_rive::dock::Panel {
  std::string name;
  zoda::FocusHandle focus;
  std::string panel_name(const App&) const { return name; }
  PanelState dump(const App&) const { return PanelState(name); }
  zoda::FocusHandle focus_handle(const App&) const { return focus; }
  zoda::AnyElement render(Window&, Context<Named>&) { return zoda::element::into_any_element(zoda::div()); }
};

// Draws an empty div until a drawing step hands it the dock area. From then on it holds a handle
// of its own, which has to be dropped at the end as well.
struct Root {
  std::optional<zoda::Entity<DockArea>> area;
  zoda::AnyElement render(Window&, Context<Root>&) {
    if (!area) return zoda::element::into_any_element(zoda::div());
    return zoda::element::into_any_element(zoda::AnyView(*area));
  }
};

constexpr DockPlacement kPlacements[] = {DockPlacement::Center, DockPlacement::Left, DockPlacement::Bottom,
                                         DockPlacement::Right};

// Collects node ids from the centre tree first, then from each dock's tree. With groups_only set,
// splits are left out and only nodes that hold tabs remain.
std::vector<NodeId> all_nodes(const DockArea& a, bool groups_only) {
  std::vector<NodeId> out;
  auto visit = [&](const PaneNode& n) {
    if (!groups_only || n.as_tabs()) out.push_back(n.id);
  };
  a.center.root.walk(visit);
  for (const auto& [placement, region] : a.docks) region.tree.root.walk(visit);
  return out;
}

// One set of seen ids is shared by the centre and the docks, so an id fails the insert whether it
// is repeated in one group, in two groups of a tree, or in two trees.
void check_consistent(const DockArea& a) {
  std::unordered_set<PanelId> seen;
  auto visit = [&](const PaneNode& n) {
    if (const auto* tabs = n.as_tabs())
      for (PanelId id : tabs->panels) check(seen.insert(id).second);
  };
  a.center.root.walk(visit);
  for (const auto& [placement, region] : a.docks) {
    check(placement != DockPlacement::Center);
    region.tree.root.walk(visit);
  }
  // Equal counts alone would let one stray id hide one missing id. Together with the lookup of
  // each seen id below, they prove that the two sets are the same.
  check(seen.size() == a.panels.size());
  for (PanelId id : seen) check(a.panels.contains(id));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  // The fixed seed keeps the order of ready tasks the same, so an input that fails will fail again
  // when replayed.
  zoda_test::TestApp t(uint64_t{1});
  std::optional<zoda::Entity<Root>> root;
  zoda::WindowHandle<Root> handle = t.open_window<Root>([&](Window&, App& app) {
    root = app.new_entity<Root>([](Context<Root>&) { return Root{}; });
    return *root;
  });
  std::vector<zoda::Entity<Named>> made;
  // Runs f with the window and the app, then lets the tasks it left behind finish. Each call
  // therefore starts from a settled app, and what one call defers is done before the next one
  // looks.
  auto in_window = [&](auto&& f) {
    t.update([&](App& app) {
      (void)app.update_window(handle, [&](zoda::AnyView, Window& w, App& inner) { f(w, inner); });
    });
    t.run_until_parked();
  };
  std::optional<zoda::Entity<DockArea>> area;
  in_window([&](Window& w, App& app) {
    area = app.new_entity<DockArea>([&](Context<DockArea>& cx) { return DockArea::make("fuzz", 3, w, cx); });
    // The area gets its bounds by hand, since it is not drawn until a step asks for it and edge
    // drags may come earlier.
    area->update(app, [&](DockArea& a, Context<DockArea>&) {
      a.bounds = {{zoda::px(0), zoda::px(0)}, {zoda::px(1200), zoda::px(800)}};
    });
  });

  // The cap bounds the time spent on long inputs, as each step also saves, loads and saves the
  // whole layout.
  for (int step = 0; step < 64 && in.size > 0; ++step) {
    const uint8_t op = in.byte() % 12;
    // Both arguments are reused by several choices at once. With a1 = 0x21 the placement is Left
    // (0x21 % 4 = 1), the low flag is set, and the 0x20 bit has the area drawn after the
    // operation.
    const uint8_t a1 = in.byte(), a2 = in.byte();
    const DockPlacement placement = kPlacements[a1 % 4];
    in_window([&](Window& w, App& app) {
      // Panels are never taken out of made, so the id may belong to one that the area has already
      // removed.
      auto pick_panel = [&]() -> std::optional<PanelId> {
        if (made.empty()) return std::nullopt;
        return dedo_rive::dock::panel::panel_id(made[a2 % made.size()].entity_id());
      };
      // The same a2 picks the panel and the node. With 4 panels and 3 nodes, a2 = 9 gives panel 1
      // and node 0, while a2 = 15 gives the missing node, as 15 % 8 = 7.
      auto pick_node = [&](const DockArea& a, bool groups) {
        std::vector<NodeId> nodes = all_nodes(a, groups);
        if (nodes.empty() || a2 % 8 == 7) return NodeId{~uint64_t{0}};  // sometimes a node nobody has
        return nodes[a2 % nodes.size()];
      };
      area->update(app, [&](DockArea& a, Context<DockArea>& cx) {
        switch (op) {
          case 0: {
            // Two values of a2 in three make a new panel; the rest add an old one again. With 4
            // panels made, a2 = 6 adds panel 2 a second time. The first addition has to make one,
            // whatever a2 is.
            if (made.empty() || a2 % 3 != 0) {
              made.push_back(app.new_entity<Named>([&](Context<Named>& ncx) {
                return Named{{}, "p" + std::to_string(made.size()), ncx.app().focus_handle()};
              }));
            }
            // Taken only after the push above, which may move the vector's elements and would
            // leave an earlier reference dangling.
            const zoda::Entity<Named>& p = made[a2 % 3 == 0 ? a2 % made.size() : made.size() - 1];
            std::optional<float> size;
            if (a2 & 0x10) size = in.number();
            a.add_panel(p, placement, size, w, cx);
            break;
          }
          case 1:
            if (auto id = pick_panel()) a.remove_panel_id(*id, w, cx);
            break;
          case 2:
            // The tab index runs from 0 to 3 whatever the group holds, so it can lie past the last
            // tab.
            if (auto id = pick_panel()) a.move_panel(*id, InsertTarget::tabs(pick_node(a, true), in.byte() % 4, a1 & 1), w, cx);
            break;
          case 3:
            if (auto id = pick_panel())
              a.move_panel(*id, InsertTarget::split(pick_node(a, false), static_cast<DropZone>(a1 % 4)), w, cx);
            break;
          case 4: a.toggle_dock(placement, w, cx); break;
          case 5: a.set_dock_size(placement, w, cx, in.number()); break;
          // Inside braces the two reads are ordered, x before y. As plain function arguments their
          // order would be up to the compiler, and one input could mean different drags.
          case 6: a.resize_dock(placement, {zoda::px(in.number()), zoda::px(in.number())}, w, cx); break;
          case 7: a.finish_dock_resize(placement, w, cx); break;
          case 8: {
            const NodeId node = pick_node(a, true);
            // The lookup can fail, because pick_node sometimes returns an id that no node has; the
            // step then changes nothing.
            if (auto found = a.tab_groups.find(node); found != a.tab_groups.end()) {
              // The handle is copied out of the map, so the update does not lean on the iterator
              // if the map changes meanwhile.
              zoda::Entity<TabGroup> group = found->second.entity;
              const size_t index = a1 % 4;
              const bool zoom = a1 & 0x10;
              group.update(app, [&](TabGroup& g, Context<TabGroup>& gcx) {
                if (zoom) g.toggle_zoom(w, gcx);
                else g.select_tab(index, w, gcx);
              });
            }
            break;
          }
          case 9: a.set_locked(a1 & 1, w, cx); break;
          case 10: a.remove_dock(placement, w, cx); break;
          case 11: a.set_dock_collapsible(placement, a1 & 1, w, cx); break;
        }
      });
    });
    // Every few steps the area is drawn, so that splits have measured sizes.
    if (a1 & 0x20) {
      in_window([&](Window& w, App& app) {
        // The root takes the area before the draw and keeps it, so later draws include it too.
        root->update(app, [&](Root& r, Context<Root>& rcx) {
          r.area = area;
          rcx.notify();
        });
        w.draw(app).clear(app);
      });
    }
    std::string first, second;
    in_window([&](Window& w, App& app) {
      area->update(app, [&](DockArea& a, Context<DockArea>& cx) {
        check_consistent(a);
        first = dedo_rive::dock::state::to_json(a.dump(app));
        auto parsed = dedo_rive::dock::state::parse_dock_area_state(first);
        check(parsed.has_value());
        // The saved text is loaded into the same area, so the next step carries on from the
        // reloaded layout and any damage done by loading can surface in later operations.
        check(a.load(std::move(*parsed), w, cx).has_value());
        check_consistent(a);
      });
    });
    // Saved in a call of its own, after the tasks started by the load have run, so that what they
    // change is compared as well.
    in_window([&](Window&, App& app) { second = dedo_rive::dock::state::to_json(area->read(app).dump(app)); });
    if (first != second) std::fprintf(stderr, "%s\n%s\n", first.c_str(), second.c_str());
    check(first == second);
  }
  // The root's handle goes first, then the local one, so neither outlives the test app.
  in_window([&](Window&, App& app) {
    root->update(app, [&](Root& r, Context<Root>&) { r.area.reset(); });
  });
  area.reset();
  return 0;
}
