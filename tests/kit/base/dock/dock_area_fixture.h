// A dock area in a headless window, with panels that count what the dock tells them and a log of
// the area's events. Shared by the dock area and tab group tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../motion/motion_window.h"
#include "kit/base/dock/dock_area.h"
#include "kit/base/dock/tab_group.h"
#include "kit/base/element_ext.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"

namespace kit_dock_area_test {

using dedo_rive::dock::DockArea;
using dedo_rive::dock::DockEvent;
using dedo_rive::dock::DockPlacement;
using dedo_rive::dock::NodeId;
using dedo_rive::dock::PaneNode;
using dedo_rive::dock::PanelHandle;
using dedo_rive::dock::PanelId;
using dedo_rive::dock::PanelState;
using dedo_rive::dock::TabGroup;
using zoda::App;
using zoda::Context;
using zoda::Window;

// A panel that records what it was told.
struct Probe : dedo_rive::dock::Panel {
  std::string name;
  zoda::FocusHandle focus;
  bool shown = true;
  bool can_close = true;
  std::vector<bool> active_calls;
  std::vector<bool> zoom_calls;
  int added = 0;
  int removed = 0;
  // Where each probe was last drawn, by name (shared by the fixture's probes).
  std::shared_ptr<std::map<std::string, zoda::Bounds<zoda::Pixels>>> drawn;
  // The ids of the elements around it when it was last drawn, outermost first, by name.
  std::shared_ptr<std::map<std::string, std::vector<zoda::ElementId>>> paths;

  std::string panel_name(const App&) const { return name; }
  PanelState dump(const App&) const { return PanelState(name); }
  zoda::FocusHandle focus_handle(const App&) const { return focus; }
  bool visible(const App&) const { return shown; }
  bool closable(const App&) const { return can_close; }
  void set_active(bool a, Window&, Context<Probe>&) { active_calls.push_back(a); }
  void set_zoomed(bool z, Window&, Context<Probe>&) { zoom_calls.push_back(z); }
  void on_added_to(const zoda::WeakEntity<TabGroup>&, Window&, Context<Probe>&) { ++added; }
  void on_removed(Window&, Context<Probe>&) { ++removed; }
  zoda::AnyElement render(Window&, Context<Probe>&) {
    zoda::Div d = zoda::div();
    d.style().size.width = zoda::Length::fraction(1.0f);
    d.style().size.height = zoda::Length::fraction(1.0f);
    d = dedo_rive::on_prepaint(std::move(d), [map = drawn, ids = paths, key = name](zoda::Bounds<zoda::Pixels> b,
                                                                                     Window& window, App&) {
      if (map) (*map)[key] = b;
      if (ids) (*ids)[key] = window.element_id_path().ids();
    });
    return zoda::element::into_any_element(std::move(d).id(zoda::ElementId(name)));
  }
};

struct DockFixture : testing::Test, kit_motion_test::MotionWindow {
  std::optional<zoda::Entity<DockArea>> area;
  std::vector<std::string> events;  // "layout" or "drop"
  std::optional<zoda::Subscription> listening;
  std::shared_ptr<std::map<std::string, zoda::Bounds<zoda::Pixels>>> drawn =
      std::make_shared<std::map<std::string, zoda::Bounds<zoda::Pixels>>>();
  std::shared_ptr<std::map<std::string, std::vector<zoda::ElementId>>> paths =
      std::make_shared<std::map<std::string, std::vector<zoda::ElementId>>>();

  void SetUp() override {
    open([this](Window&, App&) -> zoda::AnyElement {
      if (!area) return zoda::element::into_any_element(zoda::div());
      return zoda::element::into_any_element(zoda::AnyView(*area));
    });
    in_window([&](Window& window, App& app) {
      area = app.new_entity<DockArea>([&](Context<DockArea>& cx) { return DockArea::make("dock", std::nullopt, window, cx); });
      listening = app.subscribe<DockEvent>(*area, [this](zoda::Entity<DockArea>, const DockEvent& e, App&) {
        events.push_back(std::holds_alternative<DockEvent::LayoutChanged>(e.kind) ? "layout" : "drop");
      });
    });
  }
  void TearDown() override {
    listening.reset();
    area.reset();
  }

  zoda::Entity<Probe> probe(App& app, std::string name) {
    return app.new_entity<Probe>([&](Context<Probe>& cx) {
      Probe made{{}, std::move(name), cx.app().focus_handle()};
      made.drawn = drawn;
      made.paths = paths;
      return made;
    });
  }
  // Runs `f(area, window, cx)` inside an update of the area, then lets effects and tasks run.
  template <class F>
  void with_area(F&& f) {
    in_window([&](Window& window, App& app) {
      area->update(app, [&](DockArea& a, Context<DockArea>& cx) { f(a, window, cx); });
    });
    t.run_until_parked();
  }
  const DockArea& read() {
    const DockArea* out = nullptr;
    t.update([&](App& app) { out = &area->read(app); });
    return *out;
  }
  template <class F>
  auto read_app(F&& f) {
    std::optional<std::invoke_result_t<F&, App&>> out;
    t.update([&](App& app) { out.emplace(f(app)); });
    return std::move(*out);
  }
  size_t layout_events() const { return static_cast<size_t>(std::count(events.begin(), events.end(), "layout")); }
};

// The ids of a tree's groups in pre-order.
inline std::vector<NodeId> groups_of(const PaneNode& root) {
  std::vector<NodeId> out;
  root.walk([&](const PaneNode& n) {
    if (n.as_tabs()) out.push_back(n.id);
  });
  return out;
}

inline PanelId id_of(const zoda::Entity<Probe>& p) { return dedo_rive::dock::panel::panel_id(p.entity_id()); }

}  // namespace kit_dock_area_test
