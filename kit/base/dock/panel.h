// Panels: the views that live in a dock area's tabs. A panel type is a view (it renders and has a
// focus handle) that also answers the dock's questions; it derives from `Panel`, which supplies
// what a panel may leave out, and defines at least
//
//   std::string panel_name(const App&) const;
//   PanelState dump(const App&) const;
//   zoda::FocusHandle focus_handle(const App&) const;
//   AnyElement render(Window&, Context<T>&);
//
// and may define `closable`, `zoomable`, `visible` (const App&, true by default) and the hooks
// `set_active(bool, Window&, Context<T>&)`, `set_zoomed(bool, ...)`, `on_added_to(weak tab group,
// ...)` and `on_removed(Window&, Context<T>&)` (nothing by default).
//
// The dock never sees the type: it holds a `PanelHandle`, a shared pointer to `PanelView`, which
// `panel_handle(entity)` makes for any panel entity. A panel must not call its own handle while
// it is being updated (that is a second lease of the entity, which is fatal). UI thread only.
#pragma once

#include <memory>
#include <string>

#include "kit/base/dock/layout/node.h"
#include "kit/base/dock/state.h"
#include "zoda/app/context.h"
#include "zoda/app/entity_map.h"
#include "zoda/view.h"
#include "zoda/window/input/focus.h"

namespace dedo_rive::dock::tab_group {
class TabGroup;
}

namespace dedo_rive::dock::panel {

using layout::PanelId;
using state::PanelState;
using zoda::App;
using zoda::Context;
using zoda::Window;

// A panel's id: the first half of its entity's id in the high 32 bits, the second in the low.
constexpr PanelId panel_id(zoda::EntityId entity) {
  return PanelId{(uint64_t{entity.index} << 32) | entity.version};
}

// What a panel type gets for the operations it does not define.
struct Panel {
  bool closable(const App&) const { return true; }
  bool zoomable(const App&) const { return true; }
  bool visible(const App&) const { return true; }
  template <class T>
  void set_active(bool, Window&, Context<T>&) {}
  template <class T>
  void set_zoomed(bool, Window&, Context<T>&) {}
  template <class T>
  void on_added_to(const zoda::WeakEntity<tab_group::TabGroup>&, Window&, Context<T>&) {}
  template <class T>
  void on_removed(Window&, Context<T>&) {}
};

// A panel without its type, in the dock's order of operations. Reads lease the entity for
// reading, hooks update it; `panel_id`, `view` and `as_any` use only the handle.
class PanelView {
 public:
  virtual ~PanelView() = default;
  virtual std::string panel_name(const App& app) const = 0;
  virtual PanelId panel_id() const = 0;
  virtual bool closable(const App& app) const = 0;
  virtual bool zoomable(const App& app) const = 0;
  virtual bool visible(const App& app) const = 0;
  virtual void set_active(bool active, Window& window, App& app) const = 0;
  virtual void set_zoomed(bool zoomed, Window& window, App& app) const = 0;
  virtual void on_added_to(const zoda::WeakEntity<tab_group::TabGroup>& group, Window& window, App& app) const = 0;
  virtual void on_removed(Window& window, App& app) const = 0;
  // A new strong handle to the entity with its type's render function.
  virtual zoda::AnyView view() const = 0;
  virtual zoda::FocusHandle focus_handle(const App& app) const = 0;
  virtual PanelState dump(const App& app) const = 0;
  // The entity handle itself, for callers that know the type (`downcast<T>()`).
  virtual const zoda::AnyEntity& as_any() const = 0;
};

using PanelHandle = std::shared_ptr<PanelView>;

// `PanelView` over an entity handle of a panel type.
template <class T>
class EntityPanel final : public PanelView {
 public:
  explicit EntityPanel(zoda::Entity<T> entity) : entity_(std::move(entity)) {}

  const zoda::Entity<T>& entity() const { return entity_; }

  std::string panel_name(const App& app) const override { return std::string(entity_.read(app).panel_name(app)); }
  PanelId panel_id() const override { return panel::panel_id(entity_.entity_id()); }
  bool closable(const App& app) const override { return entity_.read(app).closable(app); }
  bool zoomable(const App& app) const override { return entity_.read(app).zoomable(app); }
  bool visible(const App& app) const override { return entity_.read(app).visible(app); }
  void set_active(bool active, Window& window, App& app) const override {
    entity_.update(app, [&](T& panel, Context<T>& cx) { panel.set_active(active, window, cx); });
  }
  void set_zoomed(bool zoomed, Window& window, App& app) const override {
    entity_.update(app, [&](T& panel, Context<T>& cx) { panel.set_zoomed(zoomed, window, cx); });
  }
  void on_added_to(const zoda::WeakEntity<tab_group::TabGroup>& group, Window& window, App& app) const override {
    entity_.update(app, [&](T& panel, Context<T>& cx) { panel.on_added_to(group, window, cx); });
  }
  void on_removed(Window& window, App& app) const override {
    entity_.update(app, [&](T& panel, Context<T>& cx) { panel.on_removed(window, cx); });
  }
  zoda::AnyView view() const override { return zoda::AnyView(entity_); }
  zoda::FocusHandle focus_handle(const App& app) const override { return entity_.read(app).focus_handle(app); }
  PanelState dump(const App& app) const override { return entity_.read(app).dump(app); }
  const zoda::AnyEntity& as_any() const override { return entity_.any(); }

 private:
  zoda::Entity<T> entity_;
};

template <class T>
PanelHandle panel_handle(zoda::Entity<T> entity) {
  return std::make_shared<EntityPanel<T>>(std::move(entity));
}

}  // namespace dedo_rive::dock::panel

namespace dedo_rive::dock {
using panel::Panel;
using panel::panel_handle;
using panel::PanelHandle;
using panel::PanelView;
}  // namespace dedo_rive::dock
