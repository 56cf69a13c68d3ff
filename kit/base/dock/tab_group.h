// `TabGroup`: the entity behind one tab group of a dock area. It shows the group's panels through
// an exchangeable skin (`TabGroupRenderer`), keeps which panel is active and tells panels when
// that changes, zooms its active panel, asks for panels to be closed and takes tabs and other
// payloads dropped on it. It never edits the layout: every wish (move, split, close, select,
// zoom) leaves as a `TabGroupEvent`, the dock area applies it to its tree and synchronises the
// group again.
//
// A new group offers no dragging, dropping or closing until its first synchronisation. Skins
// get a `TabGroupContext` per render; its callbacks hold the group weakly and do nothing once the
// group is gone. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "kit/base/dock/active.h"
#include "kit/base/dock/drag.h"
#include "kit/base/dock/drop_zone.h"
#include "kit/base/dock/layout/pane_tree.h"
#include "kit/base/dock/panel.h"
#include "zoda/base/callback.h"
#include "zoda/base/geometry.h"
#include "zoda/base/rc.h"

namespace zoda::element::div_element {
class Div;
}
namespace zoda::element::interactive_element {
template <class E>
class Stateful;
}
namespace zoda::element::interactivity {
template <class T>
struct DragMoveEvent;
}

namespace dedo_rive::dock::tab_group {

using layout::InsertTarget;
using layout::NodeId;
using layout::PanelId;
using panel::PanelHandle;
using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::Context;
using zoda::Pixels;
using zoda::Window;
// A div with an element id, as skins hand back containers.
using StatefulDiv = zoda::element::interactive_element::Stateful<zoda::element::div_element::Div>;

// The drag-over state of a group. Rectangles are relative to the origin of `bounds`; only `zone`
// means anything while no drag is over the group.
struct DropIndicator {
  Bounds<Pixels> bounds;  // the content area at the last drag move, in window coordinates
  Bounds<Pixels> from;    // where a drawn indicator starts its motion
  Bounds<Pixels> to;      // the area the zone covers
  uint64_t drag_id = 0;   // the tab drag's id; 0 for a generic payload
  uint64_t generation = 0;  // changes with the zone or the drag, so that a skin restarts its motion
  std::optional<DropZone> zone;
  friend bool operator==(const DropIndicator&, const DropIndicator&) = default;
};

struct TabGroupEvent {
  // A tab was dropped on the group.
  struct MovePanel {
    InsertTarget target;
    PanelId panel{};
    NodeId from{};
  };
  // A generic payload was dropped on the group.
  struct DropPayload {
    AnyDrag payload;
    NodeId node{};
    DropZone zone = DropZone::Center;
  };
  struct ClosePanel {
    PanelId panel{};
  };
  struct SelectTab {
    size_t index = 0;
  };
  struct ZoomIn {};
  struct ZoomOut {};
  std::variant<MovePanel, DropPayload, ClosePanel, SelectTab, ZoomIn, ZoomOut> kind;
};

// What a skin gets for one render of a group.
struct TabGroupContext {
  template <class Sig>
  using Shared = zoda::Rc<zoda::Callback<Sig>>;
  struct Callbacks {
    Shared<void(size_t index, Window&, App&)> select_tab;
    Shared<void(PanelId panel, Window&, App&)> close;
    Shared<void(Window&, App&)> toggle_zoom;
    Shared<void(const DragPanel& drag, std::optional<size_t> index, bool activate, Window&, App&)> drop_panel;
    Shared<void(AnyDrag payload, DropZone zone, Window&, App&)> drop_payload;
  };

  std::vector<PanelHandle> panels;
  DropIndicator indicator;  // zone none unless the application has an active drag
  Callbacks callbacks;
  NodeId node{};
  std::optional<PanelHandle> active_panel;  // the visible active panel
  size_t active_index = 0;
  bool sole = false, locked = false, collapsed = false, synced = false, zoomed = false;
  bool draggable = false;  // tabs may be dragged out
  bool droppable = false;  // the group takes drops
  bool closable = false;

  // The payload for dragging the tab at `index`; none past the end.
  std::optional<DragPanel> drag_panel(size_t index) const;
  void drop_panel(const DragPanel& drag, std::optional<size_t> index, bool activate, Window& window, App& app) const {
    (*callbacks.drop_panel)(drag, index, activate, window, app);
  }
  void select_tab(size_t index, Window& window, App& app) const { (*callbacks.select_tab)(index, window, app); }
  void toggle_zoom(Window& window, App& app) const { (*callbacks.toggle_zoom)(window, app); }
  void close(PanelId panel, Window& window, App& app) const { (*callbacks.close)(panel, window, app); }
  void drop_payload(AnyDrag payload, DropZone zone, Window& window, App& app) const {
    (*callbacks.drop_payload)(std::move(payload), zone, window, app);
  }
};

// The skin of tab groups. Containers come back as bare divs with ids; the group adds its layout.
class TabGroupRenderer {
 public:
  virtual ~TabGroupRenderer() = default;
  // A div with id "tab-group".
  virtual StatefulDiv frame(const TabGroupContext& context, Window& window, App& app);
  // A div with id "tab-group-content".
  virtual StatefulDiv content_frame(const TabGroupContext& context, Window& window, App& app);
  virtual AnyElement render_tab_bar(const TabGroupContext& context, Window& window, App& app) = 0;
  // The view itself.
  virtual AnyElement render_active_panel(zoda::AnyView view, const TabGroupContext& context, Window& window, App& app);
  // Nothing.
  virtual std::optional<AnyElement> render_drop_indicator(const DropIndicator& indicator, Window& window, App& app);
  // Nothing.
  virtual std::optional<AnyElement> render_empty(const TabGroupContext& context, Window& window, App& app);
};

// The default skin: no tab bar, only the active panel.
class BareTabGroup final : public TabGroupRenderer {
 public:
  AnyElement render_tab_bar(const TabGroupContext& context, Window& window, App& app) override;
};

class TabGroup : public zoda::EventEmitter<TabGroupEvent> {
 public:
  // The layout flags the dock area hands over on every synchronisation.
  struct Flags {
    bool sole = true;       // the root of its region, or the only child of its split
    bool locked = true;     // the dock area is locked
    bool collapsed = false;  // in a closed dock
    bool synced = false;    // synchronised from the tree at least once
    friend bool operator==(const Flags&, const Flags&) = default;
  };

  std::vector<PanelHandle> panels;
  zoda::FocusHandle focus;
  ActiveTracker tracker;
  bool active_sync_pending = false;
  DropIndicator indicator;
  zoda::WeakEntity<TabGroup> weak_self;
  std::shared_ptr<TabGroupRenderer> renderer;
  NodeId node{};
  size_t active_index = 0;
  bool sole = true;
  bool locked = true;
  bool collapsed = false;
  bool synced = false;
  bool zoomed = false;

  TabGroup(NodeId node, zoda::FocusHandle focus, zoda::WeakEntity<TabGroup> self);
  static TabGroup make(NodeId node, Window& window, Context<TabGroup>& cx);

  Flags flags() const { return {sole, locked, collapsed, synced}; }
  // Stores the flags when any differs, scheduling an active sync when `collapsed` changed.
  void set_flags(Flags flags, Window& window, Context<TabGroup>& cx);
  // Adopts the tree node's panels (`on_added_to` for newcomers) and its active index (clamped).
  void sync_from_tree(std::vector<PanelHandle> list, size_t index, Window& window, Context<TabGroup>& cx);

  void select_tab(size_t index, Window& window, Context<TabGroup>& cx);
  void set_zoomed(bool zoom, Window& window, Context<TabGroup>& cx);
  void toggle_zoom(Window& window, Context<TabGroup>& cx) { set_zoomed(!zoomed, window, cx); }
  bool is_closable(const App& app) const;
  void close_panel(PanelId panel, Window& window, Context<TabGroup>& cx);

  // The panel the group treats as its current one: the active panel when it is visible, else
  // the first visible panel.
  std::optional<PanelHandle> visible_active_panel(const App& app) const;
  zoda::FocusHandle focus_handle(const App& app) const;
  TabGroupContext context(const App& app) const;

  // One pass of active-state updates in a later turn, however often this is called before it.
  void schedule_active_sync(Window& window, Context<TabGroup>& cx);
  // The pass itself: the panels to tell and what, in order.
  std::vector<std::pair<PanelHandle, bool>> reconcile_active();

  // Drag-over handlers of the content area for tab drags and generic drags.
  void on_panel_drag_move(const zoda::element::interactivity::DragMoveEvent<DragPanel>& event, Window& window,
                          Context<TabGroup>& cx);
  void on_item_drag_move(const zoda::element::interactivity::DragMoveEvent<AnyDrag>& event, Window& window,
                         Context<TabGroup>& cx);
  // What both handlers do: `pointer` over the content `bounds`; `ghost` is a tab drag's start
  // rectangle in window coordinates (none for a generic drag).
  void drag_over(Bounds<Pixels> bounds, zoda::Point<Pixels> pointer, uint64_t drag_id,
                 std::optional<Bounds<Pixels>> ghost, Context<TabGroup>& cx);

  // A tab dropped on the content (`index` none, activation on), or on a skin's tab bar.
  void drop_panel(const DragPanel& drag, std::optional<size_t> index, bool activate, Context<TabGroup>& cx);
  // A generic payload dropped; `zone` none takes the stored zone, or the centre.
  void drop_payload(AnyDrag payload, std::optional<DropZone> zone, Context<TabGroup>& cx);

  AnyElement render(Window& window, Context<TabGroup>& cx);

 private:
  bool allows_closing(const App& app) const;
  size_t visible_count(const App& app) const;
};

}  // namespace dedo_rive::dock::tab_group

namespace dedo_rive::dock {
using tab_group::BareTabGroup;
using tab_group::DropIndicator;
using tab_group::TabGroup;
using tab_group::TabGroupContext;
using tab_group::TabGroupEvent;
using tab_group::TabGroupRenderer;
}  // namespace dedo_rive::dock
