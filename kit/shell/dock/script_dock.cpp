/*
 * Turns dock contexts into calls of a script's chrome and saved panel states into live panels.
 * Drawing a dock, a tab bar or an empty group first records its context in the shared
 * DockContexts, then runs the chrome inside a layout-phase scope. The data functions turn those
 * contexts into the plain objects that script handlers read. A dock's content element travels
 * through a thread-local slot, which ContentSlot fills for the length of a handler call and
 * take_dock_content empties. Panels come from factories registered under prefixed names, and a
 * class that builds no view leaves a panel holding just its saved state.
 */
#include "kit/shell/dock/script_dock.h"

#include <string>
#include <utility>

#include "kit/base/dock/registry.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"

namespace rizi_vivuz::dock {

namespace {

using support::json::Value;
using zoda::Bounds;
using zoda::Pixels;

constexpr std::string_view kNamePrefix = "shell:";

Value rect(const Bounds<Pixels>& b) {
  Value::Object o;
  o.push_back({"x", Value::from_f32(b.origin.x.value)});
  o.push_back({"y", Value::from_f32(b.origin.y.value)});
  o.push_back({"width", Value::from_f32(b.size.width.value)});
  o.push_back({"height", Value::from_f32(b.size.height.value)});
  return Value(std::move(o));
}

const char* placement_name(DockPlacement p) {
  switch (p) {
    case DockPlacement::Center:
      return "center";
    case DockPlacement::Left:
      return "left";
    case DockPlacement::Bottom:
      return "bottom";
    case DockPlacement::Right:
      return "right";
  }
  // Reached only by a value outside the cases above, which then reads as the center.
  return "center";
}

// The chrome runs as a layout-phase call of the view being drawn.
template <class F>
AnyElement in_layout_frame(Window& window, App& app, F f) {
  // f must run while this guard is alive. The current view is read before the new frame is
  // entered, so the frame goes on naming the view already being drawn.
  scope::CallScopeGuard frame = scope::enter(window, app, scope::Phase::Layout, scope::current_view());
  return f();
}

AnyElement full_size(zoda::Div d) {
  d.style().size.width = zoda::Length(zoda::relative(1.0f));
  d.style().size.height = zoda::Length(zoda::relative(1.0f));
  return zoda::element::into_any_element(std::move(d));
}

// Holds an element only while some ContentSlot is alive and its content has not been taken;
// otherwise it is empty.
thread_local std::optional<AnyElement> t_content;

}  // namespace

// ---- contexts

void DockContexts::record_tab_group(const TabGroupContext& group) {
  (*tab_groups_.borrow_mut())[uint64_t(group.node)] = group;
}

// Keyed by placement, so a later draw of the same dock replaces the earlier record and at most one
// stands per placement.
void DockContexts::record_dock(const DockContext& dock) { (*docks_.borrow_mut())[uint8_t(dock.placement)] = dock; }

// Gives a copy, which the caller can keep after the borrow ends and after clear. A node with no
// record since the last clear gives nullopt.
std::optional<TabGroupContext> DockContexts::tab_group(uint64_t node) const {
  auto groups = tab_groups_.borrow();
  auto it = groups->find(node);
  if (it == groups->end()) return std::nullopt;
  return it->second;
}

std::optional<DockContext> DockContexts::dock(DockPlacement placement) const {
  auto docks = docks_.borrow();
  auto it = docks->find(uint8_t(placement));
  if (it == docks->end()) return std::nullopt;
  return it->second;
}

void DockContexts::clear() {
  tab_groups_.borrow_mut()->clear();
  docks_.borrow_mut()->clear();
}

// ---- the skin

ScriptDockSkin::ScriptDockSkin(std::shared_ptr<DockChrome> chrome)
    : chrome(std::move(chrome)), contexts(zoda::make_rc<DockContexts>()), slots(zoda::make_rc<zoda::RefCell<HandlerTable>>()) {}

AnyElement ScriptDockSkin::render_dock(const DockContext& context, AnyElement content, Window& window, App& app) {
  // Recorded before the chrome runs, so a lookup made while the script draws already finds this
  // dock in its present state.
  contexts->record_dock(context);
  // The lambda moves content out, which is sound because in_layout_frame calls it exactly once.
  return in_layout_frame(window, app, [&] { return chrome->dock(context, std::move(content), window, app); });
}

std::shared_ptr<dedo_rive::dock::tab_group::TabGroupRenderer> ScriptDockSkin::tab_group_renderer(Window&, App&) {
  // The copy shares chrome, contexts and slots with this skin through their counted handles, so a
  // group recorded by the copy is found through the original as well.
  return std::make_shared<ScriptDockSkin>(*this);
}

AnyElement ScriptDockSkin::render_tab_bar(const TabGroupContext& context, Window& window, App& app) {
  contexts->record_tab_group(context);
  return in_layout_frame(window, app, [&] { return chrome->tab_bar(context, window, app); });
}

AnyElement ScriptDockSkin::render_active_panel(zoda::AnyView view, const TabGroupContext& context, Window&, App&) {
  // A collapsed group draws an empty div, and the view handed in is dropped undrawn.
  if (context.collapsed) return zoda::element::into_any_element(zoda::div());
  return zoda::element::into_any_element(std::move(view).into_element());
}

std::optional<AnyElement> ScriptDockSkin::render_drop_indicator(const DropIndicator& indicator, Window& window, App& app) {
  return in_layout_frame(window, app, [&] { return chrome->drop_indicator(indicator, window, app); });
}

std::optional<AnyElement> ScriptDockSkin::render_empty(const TabGroupContext& context, Window& window, App& app) {
  // Records the group just as render_tab_bar does, so a group without panels can also be looked up
  // by its node.
  contexts->record_tab_group(context);
  return in_layout_frame(window, app, [&] { return chrome->empty_group(context, window, app); });
}

std::optional<PanelHandle> ScriptDockSkin::build_placeholder(const PanelState& state, Window&, App& app) {
  return retained_panel(intern(state.panel_name), state, app);
}

// ---- data objects

namespace {

struct TabFacts {
  std::string name;
  bool visible = true, closable = true, zoomable = true;
};

// A script's panel is read once; any other through its handle.
TabFacts tab_facts(const PanelHandle& p, const App& app) {
  if (std::optional<zoda::Entity<ScriptPanel>> panel = p->as_any().downcast<ScriptPanel>()) {
    const ScriptPanel& s = panel->read(app);
    return {std::string(std::string_view(s.name)), s.visible_flag, s.closable_flag, s.zoomable_flag};
  }
  return {p->panel_name(app), p->visible(app), p->closable(app), p->zoomable(app)};
}

}  // namespace

// Built for every draw of a group's chrome, to be compared with the cached one: sized up front.
Value tab_group_data(const TabGroupContext& group, const App& app) {
  std::optional<uint64_t> active;
  // Both tests are needed, as the optional may hold a null handle. In either case active stays
  // empty and no tab below is marked active.
  if (group.active_panel && *group.active_panel) active = uint64_t((*group.active_panel)->panel_id());
  Value::Array tabs;
  tabs.reserve(group.panels.size());
  for (size_t i = 0; i < group.panels.size(); ++i) {
    const PanelHandle& p = group.panels[i];
    const uint64_t id = uint64_t(p->panel_id());
    TabFacts facts = tab_facts(p, app);
    Value::Object tab;
    tab.reserve(7);
    tab.push_back({"index", Value(uint64_t(i))});
    tab.push_back({"name", Value(std::move(facts.name))});
    // Ids leave as doubles, which hold whole numbers exactly up to 2^53.
    tab.push_back({"id", Value(double(id))});
    tab.push_back({"active", Value(active.has_value() && *active == id)});
    tab.push_back({"visible", Value(facts.visible)});
    tab.push_back({"closable", Value(facts.closable)});
    tab.push_back({"zoomable", Value(facts.zoomable)});
    tabs.emplace_back(std::move(tab));
  }
  Value::Object o;
  o.reserve(9);
  o.push_back({"node", Value(double(uint64_t(group.node)))});
  o.push_back({"active_index", Value(uint64_t(group.active_index))});
  o.push_back({"zoomed", Value(group.zoomed)});
  o.push_back({"collapsed", Value(group.collapsed)});
  // A zoomed group reads as locked even when its own flag is off: locked = false with zoomed =
  // true gives true here, and the "zoomed" entry tells the script which case it has.
  o.push_back({"locked", Value(group.locked || group.zoomed)});
  o.push_back({"draggable", Value(group.draggable)});
  o.push_back({"droppable", Value(group.droppable)});
  o.push_back({"closable", Value(group.closable)});
  o.push_back({"tabs", Value(std::move(tabs))});
  return Value(std::move(o));
}

Value drop_indicator_data(const DropIndicator& indicator) {
  // Keeps its default value when there is no zone and also for the center zone, so a script sees
  // those two cases alike; only the four sides get a name.
  Value placement;
  if (indicator.zone) {
    switch (*indicator.zone) {
      case dedo_rive::dock::DropZone::Top:
        placement = Value("top");
        break;
      case dedo_rive::dock::DropZone::Bottom:
        placement = Value("bottom");
        break;
      case dedo_rive::dock::DropZone::Left:
        placement = Value("left");
        break;
      case dedo_rive::dock::DropZone::Right:
        placement = Value("right");
        break;
      case dedo_rive::dock::DropZone::Center:
        break;
    }
  }
  Value::Object o;
  o.push_back({"placement", std::move(placement)});
  o.push_back({"bounds", rect(indicator.bounds)});
  o.push_back({"from", rect(indicator.from)});
  o.push_back({"to", rect(indicator.to)});
  return Value(std::move(o));
}

Value dock_data(const DockContext& dock) {
  Value::Object o;
  o.push_back({"placement", Value(placement_name(dock.placement))});
  o.push_back({"size", Value::from_f32(dock.size)});
  o.push_back({"open", Value(dock.open)});
  o.push_back({"collapsible", Value(dock.collapsible)});
  return Value(std::move(o));
}

// ---- names and panels

zoda::SharedString intern(std::string_view text) { return zoda::SharedString(std::string(text)); }

zoda::SharedString panel_name(std::string_view application, std::string_view name) {
  // For example, panel_name("notes", "list") gives "shell:notes/list".
  std::string out(kNamePrefix);
  out.append(application).append("/").append(name);
  return intern(out);
}

zoda::SharedString register_panel(std::string_view application, std::string_view name,
                                  std::shared_ptr<PanelScript> panel_class, App& app) {
  zoda::SharedString registered = panel_name(application, name);
  // The factory captures the name and the class by value, so the class lives at least as long as
  // the registry keeps the factory.
  dedo_rive::dock::register_panel(
      app, std::string_view(registered),
      zoda::make_rc<dedo_rive::dock::PanelFactoryFn>(
          [registered, panel_class](dedo_rive::dock::PanelBuildArgs args, Window& window,
                                    App& inner) -> std::optional<PanelHandle> {
            return build_panel(registered, panel_class, args.state, window, inner);
          }));
  return registered;
}

PanelHandle retained_panel(zoda::SharedString name, const PanelState& state, App& app) {
  zoda::Entity<RetainedPanel> retained = app.new_entity<RetainedPanel>([&](zoda::Context<RetainedPanel>& cx) {
    // The values follow the member order of RetainedPanel: base, state, focus, name. The state is
    // copied, and dump hands that copy back at each save.
    return RetainedPanel{{}, state, cx.app().focus_handle(), std::move(name)};
  });
  return dedo_rive::dock::panel_handle(std::move(retained));
}

PanelHandle build_panel(zoda::SharedString name, const std::shared_ptr<PanelScript>& panel_class,
                        const PanelState& state, Window& window, App& app) {
  std::optional<zoda::Entity<view::ScriptView>> view = panel_class->build(window, app);
  // Returns before deserialize and the three flag calls, so none of them runs for a class that
  // built nothing.
  if (!view) return retained_panel(name, state, app);
  // Saved data is handed over only when there is panel info with a non-null value; otherwise the
  // view stays as build made it. This happens before the ScriptPanel entity exists.
  if (const auto* panel = state.info.panel(); panel && !panel->value.is_null())
    panel_class->deserialize(*view, panel->value, window, app);
  // The flags are asked once and stored, so a class that answers differently later does not change
  // this panel. Asking here also keeps the class from being called while the entity is under
  // construction.
  const bool closable = panel_class->closable();
  const bool zoomable = panel_class->zoomable();
  const bool visible = panel_class->visible();
  zoda::Entity<ScriptPanel> entity = app.new_entity<ScriptPanel>([&](zoda::Context<ScriptPanel>& cx) {
    ScriptPanel p = ScriptPanel::make(std::string_view(name), *view, cx.app());
    p.script = panel_class;
    p.closable_flag = closable;
    p.zoomable_flag = zoomable;
    p.visible_flag = visible;
    // Weak, because a strong handle stored inside the entity itself would keep it alive for good.
    p.self = cx.weak_entity();
    return p;
  });
  return dedo_rive::dock::panel_handle(std::move(entity));
}

ScriptPanel ScriptPanel::make(std::string_view name, zoda::Entity<view::ScriptView> view, App& app) {
  ScriptPanel p{{}, std::move(view), nullptr, {}, app.focus_handle()};
  // "shell:notes/list" from a saved layout stays as it is and "notes/list" becomes
  // "shell:notes/list", so the prefix is not doubled when a panel is rebuilt.
  p.name = name.starts_with(kNamePrefix) ? intern(name) : intern(std::string(kNamePrefix) + std::string(name));
  return p;
}

void ScriptPanel::set_active(bool active, Window& window, zoda::Context<ScriptPanel>& cx) {
  // Does nothing for a panel without a class, which is how make leaves it. The class gets the
  // panel's own entity here, whereas serialize and release get the script view.
  if (script) script->set_active(cx.entity().any(), active, window, cx.app());
}

void ScriptPanel::set_zoomed(bool zoomed, Window& window, zoda::Context<ScriptPanel>& cx) {
  if (script) script->set_zoomed(cx.entity().any(), zoomed, window, cx.app());
}

void ScriptPanel::on_removed(Window& window, zoda::Context<ScriptPanel>& cx) {
  // The exchange sets released and yields its old value, so a second removal stops here and the
  // class releases the view at most once. Without a class the first test ends it and released
  // stays false.
  if (!script || std::exchange(released, true)) return;
  script->release(view.any(), window, cx.app());
}

PanelState ScriptPanel::dump(const App& app) const {
  // The name is written whatever happens next, so a panel whose class is missing or serializes
  // nothing can still be found by name when the layout is loaded.
  PanelState state{std::string_view(name)};
  if (!script) return state;
  if (std::optional<dedo_rive::dock::state::PanelInfo> info = script->serialize(view.any(), const_cast<App&>(app)))
    state.info = std::move(*info);
  return state;
}

AnyElement ScriptPanel::render(Window&, zoda::Context<ScriptPanel>&) {
  auto d = zoda::div().track_focus(focus);
  // The script view sits inside a div that carries the panel's focus handle and fills the panel's
  // whole area.
  d.children_list().emplace_back(zoda::element::into_any_element(zoda::AnyView(view).into_element()));
  d.style().size.width = zoda::Length(zoda::relative(1.0f));
  d.style().size.height = zoda::Length(zoda::relative(1.0f));
  return zoda::element::into_any_element(std::move(d));
}

AnyElement RetainedPanel::render(Window&, zoda::Context<RetainedPanel>&) { return full_size(zoda::div()); }

// ---- the content slot

ContentSlot::ContentSlot(AnyElement content) : displaced_(std::exchange(t_content, std::move(content))) {}

// Content the handler never took is dropped here. With nested docks, where A is installed and then
// B, the end of B's guard puts A back, or an empty slot if A had already been taken.
ContentSlot::~ContentSlot() { t_content = std::move(displaced_); }

// Leaves the slot empty, so a second call during the same handler gets nullopt rather than a
// moved-from element.
std::optional<AnyElement> take_dock_content() { return std::exchange(t_content, std::nullopt); }

}  // namespace rizi_vivuz::dock
