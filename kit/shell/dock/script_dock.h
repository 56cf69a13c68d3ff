// Script dock skins and panels. `ScriptDockSkin` draws a kit dock area's chrome by calling the
// script's chrome (a tab bar, an empty group, a drop indicator, a dock) with plain data objects,
// and records, for every tab group and dock it draws, the context the chrome's elements act on
// later. `ScriptPanel` is a dock panel showing a script view, registered by name so a saved
// layout can rebuild it; `RetainedPanel` keeps the saved state of a panel whose class built
// nothing, so the next save writes it back unchanged. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "kit/base/dock/dock_area.h"
#include "kit/base/dock/panel.h"
#include "kit/base/dock/state.h"
#include "kit/base/dock/tab_group.h"
#include "support/json.h"
#include "zoda/base/rc.h"
#include "zoda/base/shared_string.h"
#include "zoda/view.h"
#include "zoda/window/input/focus.h"

namespace rizi_vivuz::view {
class ScriptView;
}

namespace rizi_vivuz::dock {

using dedo_rive::dock::DockContext;
using dedo_rive::dock::DockPlacement;
using dedo_rive::dock::PanelHandle;
using dedo_rive::dock::PanelState;
using dedo_rive::dock::tab_group::DropIndicator;
using dedo_rive::dock::tab_group::TabGroupContext;
using zoda::AnyElement;
using zoda::App;
using zoda::Window;

// The script's chrome, in the handler table's slot order.
class DockChrome {
 public:
  virtual ~DockChrome() = default;
  virtual AnyElement tab_bar(const TabGroupContext& group, Window& window, App& app) = 0;
  virtual AnyElement empty_group(const TabGroupContext& group, Window& window, App& app) = 0;
  virtual AnyElement drop_indicator(const DropIndicator& indicator, Window& window, App& app) = 0;
  virtual AnyElement dock(const DockContext& dock, AnyElement content, Window& window, App& app) = 0;
};

// The four script handlers the dock area element named at its latest render: tab bar, empty
// group, drop indicator, dock. The materializer and the script chrome decide what an entry names.
struct HandlerTable {
  std::array<std::optional<uint64_t>, 4> entries;
};
using SharedHandlers = zoda::Rc<zoda::RefCell<HandlerTable>>;

// The tab groups and docks drawn since the dock area element was last materialized.
class DockContexts {
 public:
  void record_tab_group(const TabGroupContext& group);
  void record_dock(const DockContext& dock);
  std::optional<TabGroupContext> tab_group(uint64_t node) const;
  std::optional<DockContext> dock(DockPlacement placement) const;
  // Emptied each time the dock area element is materialized.
  void clear();

 private:
  zoda::RefCell<std::unordered_map<uint64_t, TabGroupContext>> tab_groups_;
  zoda::RefCell<std::map<uint8_t, DockContext>> docks_;
};

class ScriptDockSkin final : public dedo_rive::dock::DockAreaRenderer, public dedo_rive::dock::tab_group::TabGroupRenderer {
 public:
  // Fresh contexts and an empty handler table.
  explicit ScriptDockSkin(std::shared_ptr<DockChrome> chrome);

  AnyElement render_dock(const DockContext& context, AnyElement content, Window& window, App& app) override;
  std::shared_ptr<dedo_rive::dock::tab_group::TabGroupRenderer> tab_group_renderer(Window& window, App& app) override;
  AnyElement render_tab_bar(const TabGroupContext& context, Window& window, App& app) override;
  AnyElement render_active_panel(zoda::AnyView view, const TabGroupContext& context, Window& window, App& app) override;
  std::optional<AnyElement> render_drop_indicator(const DropIndicator& indicator, Window& window, App& app) override;
  std::optional<AnyElement> render_empty(const TabGroupContext& context, Window& window, App& app) override;
  // A saved panel no registered class builds is kept as it was saved, name and data.
  std::optional<PanelHandle> build_placeholder(const PanelState& state, Window& window, App& app) override;

  std::shared_ptr<DockChrome> chrome;
  zoda::Rc<DockContexts> contexts;
  SharedHandlers slots;
};

// The data objects the chrome handlers get.
support::json::Value tab_group_data(const TabGroupContext& group, const App& app);
support::json::Value drop_indicator_data(const DropIndicator& indicator);
support::json::Value dock_data(const DockContext& dock);

// ---- panels

// A panel class of a script, in slot order.
class PanelScript {
 public:
  virtual ~PanelScript() = default;
  virtual bool closable() const { return true; }
  virtual bool zoomable() const { return true; }
  virtual bool visible() const { return true; }
  virtual std::optional<zoda::Entity<view::ScriptView>> build(Window& window, App& app) = 0;
  // `view` is the panel's script view.
  virtual std::optional<dedo_rive::dock::state::PanelInfo> serialize(const zoda::AnyEntity& view, App& app) = 0;
  virtual void deserialize(const zoda::Entity<view::ScriptView>& view, const support::json::Value& value,
                           Window& window, App& app) = 0;
  virtual void set_active(const zoda::AnyEntity&, bool, Window&, App&) {}
  virtual void set_zoomed(const zoda::AnyEntity&, bool, Window&, App&) {}
  virtual void release(const zoda::AnyEntity& view, Window& window, App& app) = 0;
};

// A name for the dock: a shared string, freed when no layout holds it any more.
zoda::SharedString intern(std::string_view text);
// "shell:" + application + "/" + name.
zoda::SharedString panel_name(std::string_view application, std::string_view name);
// Registers a builder under the panel name of `application` and `name`; gives that name.
zoda::SharedString register_panel(std::string_view application, std::string_view name,
                                  std::shared_ptr<PanelScript> panel_class, App& app);
// A saved panel carried forward unchanged.
PanelHandle retained_panel(zoda::SharedString name, const PanelState& state, App& app);
// The panel a saved layout names: the class's view as a ScriptPanel, or a RetainedPanel keeping
// the saved state when the class builds nothing.
PanelHandle build_panel(zoda::SharedString name, const std::shared_ptr<PanelScript>& panel_class,
                        const PanelState& state, Window& window, App& app);

class ScriptPanel : public dedo_rive::dock::Panel {
 public:
  // A name that already starts with "shell:" is kept; any other gets it in front.
  static ScriptPanel make(std::string_view name, zoda::Entity<view::ScriptView> view, App& app);

  std::string panel_name(const App&) const { return std::string(std::string_view(name)); }
  bool closable(const App&) const { return closable_flag; }
  bool zoomable(const App&) const { return zoomable_flag; }
  bool visible(const App&) const { return visible_flag; }
  void set_active(bool active, Window& window, zoda::Context<ScriptPanel>& cx);
  void set_zoomed(bool zoomed, Window& window, zoda::Context<ScriptPanel>& cx);
  void on_removed(Window& window, zoda::Context<ScriptPanel>& cx);
  zoda::FocusHandle focus_handle(const App&) const { return focus; }
  PanelState dump(const App& app) const;
  AnyElement render(Window& window, zoda::Context<ScriptPanel>& cx);

  zoda::Entity<view::ScriptView> view;
  std::shared_ptr<PanelScript> script;
  zoda::SharedString name;
  zoda::FocusHandle focus;
  bool closable_flag = true, zoomable_flag = true, visible_flag = true;
  // The entity's own handle, for the class's calls.
  std::optional<zoda::WeakEntity<ScriptPanel>> self;
  bool released = false;
};

class RetainedPanel : public dedo_rive::dock::Panel {
 public:
  std::string panel_name(const App&) const { return std::string(std::string_view(name)); }
  zoda::FocusHandle focus_handle(const App&) const { return focus; }
  PanelState dump(const App&) const { return state; }
  AnyElement render(Window& window, zoda::Context<RetainedPanel>& cx);

  PanelState state;
  zoda::FocusHandle focus;
  zoda::SharedString name;
};

// The content of the dock whose script handler runs: the chrome installs it around the handler,
// the script's `dock_content` takes it (once). Installing gives back what it displaced; the guard
// puts that back.
class ContentSlot {
 public:
  explicit ContentSlot(AnyElement content);
  ~ContentSlot();
  ContentSlot(const ContentSlot&) = delete;
  ContentSlot& operator=(const ContentSlot&) = delete;

 private:
  std::optional<AnyElement> displaced_;
};
std::optional<AnyElement> take_dock_content();

}  // namespace rizi_vivuz::dock
