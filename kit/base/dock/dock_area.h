// `DockArea`: the entity behind one dockable layout: a centre region and up to three docks
// (left, bottom, right), each a `PaneTree` whose leaves are tab groups of panels. It holds the
// live panels by id, each dock's size and open state, the zoom (one tab group shown alone), the
// lock and the skin it is drawn with (`DockAreaRenderer`).
//
//   zoda::Entity<DockArea> area = app.new_entity<DockArea>([&](Context<DockArea>& cx) {
//     return DockArea::make("workspace", std::nullopt, window, cx).with_renderer(skin);
//   });
//   area.update(app, [&](DockArea& a, Context<DockArea>& cx) { a.add_panel(files, DockPlacement::Left, 240.0f, window, cx); });
//
// Every structural change ends in `reconcile`, which brings the live tab-group entities and split
// states in line with the trees, unregisters panels that left every tree and calls their
// `on_removed`. Changes users would persist are reported as `DockEvent::LayoutChanged`. Every id
// lives in one tree at most. UI thread only, inside updates of the area's entity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "kit/base/dock/drag.h"
#include "kit/base/dock/layout/pane_tree.h"
#include "kit/base/dock/panel.h"
#include "kit/base/dock/state.h"
#include "kit/base/dock/state_convert.h"
#include "kit/base/dock/tab_group.h"
#include "kit/base/resizable/resizable_state.h"
#include "kit/base/resizable/resize_handle.h"
#include "zoda/async/subscription.h"
#include "zoda/base/shared_string.h"

namespace dedo_rive::dock::dock_area {

using layout::NodeId;
using layout::PaneNode;
using layout::PanelId;
using layout::PaneTree;
using panel::PanelHandle;
using state::DockAreaState;
using state::DockPlacement;
using state::DockState;
using state::PanelInfo;
using state::PanelState;
using tab_group::StatefulDiv;
using tab_group::TabGroup;
using tab_group::TabGroupEvent;
using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::Context;
using zoda::Pixels;
using zoda::Window;

// Below this a dock is never sized, and a split child never shrinks.
inline constexpr float kMinDockSize = 100.0f;
// The strip a closed bottom dock keeps.
inline constexpr float kClosedBottomDockSize = 29.0f;
// A size new docks get when none is given.
inline constexpr float kDefaultDockSize = 200.0f;

// One existing dock.
struct DockRegion {
  PaneTree tree = PaneTree::empty(true);
  std::optional<float> drag_size;  // the bottom dock's preview while dragged below its minimum
  float size = kDefaultDockSize;   // width for left and right, height for bottom
  bool open = true;
  bool collapsible = true;
};

struct DockEvent {
  // Something users would persist changed.
  struct LayoutChanged {};
  // A generic payload was dropped on a tab group; the area does nothing else with it.
  struct DropPayload {
    AnyDrag payload;
    NodeId node{};
    DropZone zone = DropZone::Center;
  };
  std::variant<LayoutChanged, DropPayload> kind;
};

// What a skin gets to draw one dock. The callbacks hold the area weakly.
struct DockContext {
  template <class Sig>
  using Shared = zoda::Rc<zoda::Callback<Sig>>;
  struct Callbacks {
    Shared<void(Window&, App&)> toggle;
    Shared<void(zoda::Point<Pixels> pointer, Window&, App&)> resize;  // window coordinates
    Shared<void(Window&, App&)> finish_resize;                       // once when a drag ends
  };
  Callbacks callbacks;
  float size = 0;  // the displayed size
  DockPlacement placement = DockPlacement::Left;
  bool open = false;
  bool collapsible = false;

  void toggle(Window& window, App& app) const { (*callbacks.toggle)(window, app); }
  void resize_to(zoda::Point<Pixels> pointer, Window& window, App& app) const {
    (*callbacks.resize)(pointer, window, app);
  }
  void finish_resize(Window& window, App& app) const { (*callbacks.finish_resize)(window, app); }
};

// The skin of a dock area. Containers come back as bare divs with ids; the area adds its layout.
class DockAreaRenderer {
 public:
  virtual ~DockAreaRenderer() = default;
  // A div with id "dock-area".
  virtual StatefulDiv frame(Window& window, App& app);
  // A div with id ("dock-split-frame", node).
  virtual StatefulDiv split_frame(NodeId node, layout::Axis axis, Window& window, App& app);
  // A div with id "dock-area-center".
  virtual StatefulDiv center_frame(Window& window, App& app);
  // None: the handle draws its own line.
  virtual std::optional<AnyElement> render_split_handle(resizable::Axis axis, resizable::HandlePlacement placement,
                                                        resizable::HandleState state, Window& window, App& app);
  // The content unchanged.
  virtual AnyElement render_dock(const DockContext& context, AnyElement content, Window& window, App& app);
  // None: the loader makes a `PlaceholderPanel`.
  virtual std::optional<PanelHandle> build_placeholder(const PanelState& state, Window& window, App& app);
  virtual std::shared_ptr<tab_group::TabGroupRenderer> tab_group_renderer(Window& window, App& app) = 0;
};

// The skin every area starts with: the defaults and bare tab groups.
class BareDockArea final : public DockAreaRenderer {
 public:
  std::shared_ptr<tab_group::TabGroupRenderer> tab_group_renderer(Window& window, App& app) override;
};

class DockArea : public zoda::EventEmitter<DockEvent> {
 public:
  struct Cached {
    zoda::Entity<TabGroup> entity;
    zoda::Subscription subscription;
  };
  struct CachedSplit {
    std::vector<NodeId> children;                 // last pushed to the state
    std::vector<std::optional<float>> sizes;      // last pushed, or last written back
    zoda::Entity<resizable::ResizableState> state;
    zoda::Subscription subscription;
  };
  // What the last `reconcile` did to live entities (for tests and benchmarks).
  struct ReconcileCounts {
    size_t groups_created = 0;
    size_t splits_created = 0;
    size_t splits_pushed = 0;
    size_t dropped = 0;
  };

  std::optional<uint64_t> version;
  std::optional<NodeId> zoomed;
  PaneTree center = PaneTree::empty(false);
  zoda::FocusHandle focus_handle;
  zoda::SharedString id;
  zoda::WeakEntity<DockArea> weak_this;
  std::map<DockPlacement, DockRegion> docks;
  std::unordered_map<NodeId, Cached> tab_groups;
  std::unordered_map<NodeId, CachedSplit> splits;
  std::unordered_map<PanelId, PanelHandle> panels;
  std::shared_ptr<DockAreaRenderer> renderer;
  Bounds<Pixels> bounds;  // as last laid out; zero before the first frame
  bool locked = false;
  ReconcileCounts last_reconcile;

  DockArea(zoda::FocusHandle focus, zoda::WeakEntity<DockArea> self)
      : focus_handle(std::move(focus)), weak_this(std::move(self)) {}
  // An empty centre, no docks, the bare skin; installs the panel registry when needed.
  static DockArea make(std::string_view id, std::optional<uint64_t> version, Window& window, Context<DockArea>& cx);
  DockArea&& with_renderer(std::shared_ptr<DockAreaRenderer> skin) && {
    renderer = std::move(skin);
    return std::move(*this);
  }

  // ---- panels and docks

  template <class T>
  void add_panel(const zoda::Entity<T>& panel, DockPlacement placement, std::optional<float> size, Window& window,
                 Context<DockArea>& cx) {
    add_panel_inner(panel::panel_id(panel.entity_id()), panel::panel_handle(panel), placement, size, window, cx);
  }
  // Into the region's root group, else its first group in pre-order, else a new group beside the
  // root. A dock is created on its first panel. A panel already in a tree is taken out first.
  void add_panel_inner(PanelId id, PanelHandle panel, DockPlacement placement, std::optional<float> size,
                       Window& window, Context<DockArea>& cx);
  template <class T>
  void remove_panel(const zoda::Entity<T>& panel, Window& window, Context<DockArea>& cx) {
    remove_panel_id(panel::panel_id(panel.entity_id()), window, cx);
  }
  // Takes the panel out of its tree; when it held the focus and nothing else took it meanwhile,
  // focus goes to the nearest group that can take it.
  void remove_panel_id(PanelId id, Window& window, Context<DockArea>& cx);
  void toggle_dock(DockPlacement placement, Window& window, Context<DockArea>& cx);
  // At least 100; a size that is not finite is ignored.
  void set_dock_size(DockPlacement placement, Window& window, Context<DockArea>& cx, float size);
  void set_dock_collapsible(DockPlacement placement, bool collapsible, Window& window, Context<DockArea>& cx);
  void remove_dock(DockPlacement placement, Window& window, Context<DockArea>& cx);
  void set_locked(bool lock, Window& window, Context<DockArea>& cx);
  void set_zoomed_out(Window& window, Context<DockArea>& cx);
  // A drag of the dock's edge to `pointer` (window coordinates), and its end.
  void resize_dock(DockPlacement placement, zoda::Point<Pixels> pointer, Window& window, Context<DockArea>& cx);
  void finish_dock_resize(DockPlacement placement, Window& window, Context<DockArea>& cx);

  // ---- queries

  bool is_dock_open(DockPlacement placement) const;
  bool has_dock(DockPlacement placement) const { return docks.contains(placement); }
  std::optional<float> dock_size(DockPlacement placement) const;
  const PanelHandle* panel(PanelId id) const;
  // The centre's tree, a dock's, or none for a dock that does not exist.
  const PaneTree* layout(DockPlacement placement) const;
  bool is_node_visible(const PaneNode& node, const App& app) const;
  std::optional<PanelHandle> focus_target_in_group(NodeId group, const App& app) const;
  std::optional<PanelHandle> focus_target_in_node(const PaneNode& node, const App& app) const;
  // The region whose tree holds the panel, or the node: the centre first.
  std::optional<DockPlacement> region_of_panel(PanelId id) const;
  std::optional<DockPlacement> region_of_node(NodeId node) const;

  // ---- moves and reconciliation

  void reconcile(Window& window, Context<DockArea>& cx);
  void on_tab_group_event(const zoda::Entity<TabGroup>& group, const TabGroupEvent& event, Window& window,
                          Context<DockArea>& cx);
  void move_panel(PanelId panel, const layout::InsertTarget& target, Window& window, Context<DockArea>& cx);
  // Asks the group's tab group to zoom or unzoom; whether its zoom now is what was asked.
  bool drive_zoom(NodeId node, bool zoom, Window& window, App& app);
  void adopt_measured_sizes(DockPlacement placement, const App& app);
  void resolve_sizes(PaneNode& node, const App& app) const;
  PaneTree resolved_tree(const PaneTree& tree, const App& app) const;
  // The user resized the split `node` by a handle: its sizes go into the tree.
  void on_split_resized(NodeId node, const zoda::Entity<resizable::ResizableState>& state, Context<DockArea>& cx);

  // ---- saving and loading

  DockAreaState dump(const App& app) const;
  std::optional<DockState> dump_dock(DockPlacement placement, const state_convert::PanelSource& source,
                                     const App& app) const;
  // Rebuilds every region from `state`; never fails on content.
  zoda::Result<void> load(DockAreaState state, Window& window, Context<DockArea>& cx);

  // ---- rendering

  AnyElement render(Window& window, Context<DockArea>& cx);
  std::optional<AnyElement> render_dock(DockPlacement placement, Window& window, App& app);
  AnyElement render_node(const PaneNode& node, Window& window, App& app);

 private:
  PaneTree* tree_mut(DockPlacement placement);
  void emit_layout_changed(Context<DockArea>& cx);
  void focus_after_removal(DockPlacement region, const std::vector<NodeId>& candidates, Window& window,
                           const App& app);
  const resizable::HandleRenderer& split_handle_renderer();
  // The callbacks of a dock's context, made once per placement: they hold only the area and the
  // placement.
  const DockContext::Callbacks& dock_callbacks(DockPlacement placement);
  // `render_node` that also answers `is_node_visible` of the node, found on the way down: a split
  // asks it of every child, and asking apart walks each subtree once more per split above it.
  std::pair<AnyElement, bool> render_visible_node(const PaneNode& node, Window& window, App& app);

  // The split handles' renderer, made once per skin instead of once per split in every frame.
  std::optional<resizable::HandleRenderer> split_handles_;
  const DockAreaRenderer* split_handles_skin_ = nullptr;
  std::optional<DockContext::Callbacks> dock_callbacks_[4];  // by placement
};

// The saver's view of the area's panels.
class LivePanels final : public state_convert::PanelSource {
 public:
  LivePanels(const std::unordered_map<PanelId, PanelHandle>& panels, const App& app) : panels_(panels), app_(app) {}
  std::string panel_name(PanelId panel) const override;
  bool is_visible(PanelId panel) const override;
  PanelState dump(PanelId panel) const override;

 private:
  const std::unordered_map<PanelId, PanelHandle>& panels_;
  const App& app_;
};

// The loader's builder: the registry, then the skin's placeholder, then a `PlaceholderPanel`.
class RegistryPanelBuilder final : public state_convert::PanelBuilder {
 public:
  RegistryPanelBuilder(zoda::WeakEntity<DockArea> area, std::shared_ptr<DockAreaRenderer> skin,
                       std::vector<std::pair<PanelId, PanelHandle>>& collected, Window& window, App& app)
      : area_(std::move(area)), skin_(std::move(skin)), collected_(collected), window_(window), app_(app) {}
  PanelId build(const PanelState& state, const PanelInfo& info) override;

 private:
  zoda::WeakEntity<DockArea> area_;
  std::shared_ptr<DockAreaRenderer> skin_;
  std::vector<std::pair<PanelId, PanelHandle>>& collected_;
  Window& window_;
  App& app_;
};

}  // namespace dedo_rive::dock::dock_area

namespace dedo_rive::dock {
using dock_area::BareDockArea;
using dock_area::DockArea;
using dock_area::DockAreaRenderer;
using dock_area::DockContext;
using dock_area::DockEvent;
using dock_area::DockRegion;
}  // namespace dedo_rive::dock
