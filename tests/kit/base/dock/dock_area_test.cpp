// The dock area: adding and removing panels, docks that open, close and resize (by size and by
// dragging their edge), reconciliation of live tab groups and split states with the trees, moves
// between groups and regions, zoom, and the saved form going out and coming back.
#include <algorithm>
#include <cmath>
#include <limits>

#include "dock_area_fixture.h"
#include "kit/base/dock/state.h"
#include "worked_example.h"

namespace kit_dock_area_test {
namespace {

using dedo_rive::dock::DockAreaState;
using dedo_rive::dock::DropZone;
using dedo_rive::dock::InsertTarget;
namespace dock_state = dedo_rive::dock::state;

using DockAreaTest = DockFixture;

// Covers what add_panel does when no size is given, when the dock already exists and when the
// region already has a group. The calls share one area update, so each works on the trees left by
// the call before it.
TEST_F(DockAreaTest, AddingPanelsCreatesDocksAndFillsTheFirstGroup) {
  std::vector<zoda::Entity<Probe>> p;
  in_window([&](Window&, App& app) {
    for (const char* name : {"a", "b", "c", "d", "e"}) p.push_back(probe(app, name));
  });
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    a.add_panel(p[0], DockPlacement::Left, std::nullopt, w, cx);
    a.add_panel(p[1], DockPlacement::Left, 500.0f, w, cx);  // the dock exists: its size stays
    a.add_panel(p[2], DockPlacement::Center, std::nullopt, w, cx);
    // c is the only panel of the only centre group here, so splitting it off beside that group
    // empties the group it came from. The centre must end with one group again, and d, added next,
    // has to land in that one rather than in the group that is gone.
    a.move_panel(id_of(p[2]), InsertTarget::split(groups_of(a.center.root)[0], DropZone::Left), w, cx);
    a.add_panel(p[3], DockPlacement::Center, std::nullopt, w, cx);
  });
  const DockArea& a = read();
  ASSERT_TRUE(a.has_dock(DockPlacement::Left));
  const auto& left = a.docks.at(DockPlacement::Left);
  // 200 is what a new dock gets when the caller passes no size. The 500 passed with b would show
  // up here if a later add could resize a dock that exists.
  EXPECT_EQ(left.size, 200.0f);
  EXPECT_TRUE(left.open);
  EXPECT_TRUE(left.collapsible);
  ASSERT_TRUE(left.tree.root.as_tabs()) << "the dock's root is the new group";
  EXPECT_EQ(left.tree.root.as_tabs()->panels, (std::vector<PanelId>{id_of(p[0]), id_of(p[1])}));
  // The panel added last becomes the active tab: b sits at index 1 after a.
  EXPECT_EQ(left.tree.root.as_tabs()->active_ix, 1u);
  // The centre: one group holding c then d, whatever was used last.
  std::vector<NodeId> groups = groups_of(a.center.root);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(a.center.find_node(groups[0])->as_tabs()->panels, (std::vector<PanelId>{id_of(p[2]), id_of(p[3])}));
  EXPECT_EQ(a.panels.size(), 4u);
  // Four adds and one move give one layout event each, 4 + 1 = 5.
  EXPECT_EQ(layout_events(), 5u);
}

// A panel has one place in the area. A second add of a known panel has to take it out of its old
// place first, even when the new place is in another region, otherwise two groups would hold the
// same id.
TEST_F(DockAreaTest, AddingAPanelTwiceMovesItInsteadOfHoldingItTwice) {
  std::optional<zoda::Entity<Probe>> p;
  in_window([&](Window&, App& app) { p = probe(app, "a"); });
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    a.add_panel(*p, DockPlacement::Center, std::nullopt, w, cx);
    a.add_panel(*p, DockPlacement::Center, std::nullopt, w, cx);
    a.add_panel(*p, DockPlacement::Right, std::nullopt, w, cx);
  });
  const DockArea& a = read();
  // An empty centre is a split without children and not an empty tab group, so as_split() is
  // expected to be non-null here. A dock's root, in contrast, is a tab group.
  EXPECT_FALSE(a.center.root.as_split()->children.size()) << "the centre is empty again";
  EXPECT_EQ(a.docks.at(DockPlacement::Right).tree.root.as_tabs()->panels, std::vector<PanelId>{id_of(*p)});
  EXPECT_EQ(a.panels.size(), 1u);
  // Moving between regions must not run the panel's removal hook. A panel that was told it had
  // been removed could give up state it still needs in its new dock.
  EXPECT_EQ(read_app([&](App& app) { return p->read(app).removed; }), 0) << "it never left the area";
}

// A finite size below 100 is raised to 100, while infinities and NaN are refused and leave the
// stored size alone. An event is sent only when the stored value really changes.
TEST_F(DockAreaTest, DockSizesHaveAFloorAndIgnoreValuesThatCannotBeSaved) {
  std::optional<zoda::Entity<Probe>> p;
  in_window([&](Window&, App& app) { p = probe(app, "a"); });
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.add_panel(*p, DockPlacement::Left, 300.0f, w, cx); });
  events.clear();
  struct Case {
    float requested;
    float stored;
    size_t events;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The order of the cases matters, since each starts from the size the previous one left. 50
  // turns 300 into 100 and sends an event, the second 100.5 changes nothing and is silent, and -7
  // sends one only because 100.5 was stored before it. From there inf, NaN and -inf must all leave
  // 100 in place.
  for (Case c : {Case{50, 100, 1}, Case{100.5f, 100.5f, 1}, Case{100.5f, 100.5f, 0}, Case{-7, 100, 1}, Case{inf, 100, 0},
                 Case{std::nanf(""), 100, 0}, Case{-inf, 100, 0}}) {
    events.clear();
    with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.set_dock_size(DockPlacement::Left, w, cx, c.requested); });
    EXPECT_EQ(read().dock_size(DockPlacement::Left), c.stored) << c.requested;
    EXPECT_EQ(layout_events(), c.events) << c.requested;
  }
  // Sizing a dock that does not exist must not create one as a side effect.
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.set_dock_size(DockPlacement::Right, w, cx, 300); });
  EXPECT_FALSE(read().has_dock(DockPlacement::Right));
}

// The collapsible flag limits toggling in one direction only: a closed dock can still be opened,
// but an open one cannot be closed.
TEST_F(DockAreaTest, ANonCollapsibleDockOnlyOpensByToggle) {
  std::optional<zoda::Entity<Probe>> p;
  in_window([&](Window&, App& app) { p = probe(app, "a"); });
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    a.add_panel(*p, DockPlacement::Left, std::nullopt, w, cx);
    a.toggle_dock(DockPlacement::Left, w, cx);  // collapsible: closes
  });
  EXPECT_FALSE(read().is_dock_open(DockPlacement::Left));
  events.clear();
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    // The flag is cleared while the dock is closed. That is the case that matters, because a
    // toggle that simply refused to act on such a dock would leave its panels out of reach.
    a.set_dock_collapsible(DockPlacement::Left, false, w, cx);
    a.toggle_dock(DockPlacement::Left, w, cx);  // opens
    a.toggle_dock(DockPlacement::Left, w, cx);  // stays open, says nothing
  });
  EXPECT_TRUE(read().is_dock_open(DockPlacement::Left));
  // Three calls, one event: a toggle that is refused must not look like a layout change to
  // listeners.
  EXPECT_EQ(layout_events(), 1u);
}

// During a drag a dock has two sizes: drag_size, the preview that follows the pointer, and size,
// the one that is kept. A drag below the minimum must leave size alone so that a dock closed this
// way reopens at its old height.
TEST_F(DockAreaTest, DraggingDockEdgesPreviewsSnapsAndStopsShortOfTheCentre) {
  std::vector<zoda::Entity<Probe>> p;
  in_window([&](Window&, App& app) {
    for (const char* name : {"a", "b", "c"}) p.push_back(probe(app, name));
  });
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    a.add_panel(p[0], DockPlacement::Bottom, 150.0f, w, cx);
    a.add_panel(p[1], DockPlacement::Left, 200.0f, w, cx);
    a.add_panel(p[2], DockPlacement::Right, 250.0f, w, cx);
    // Nothing is drawn in this test, so the bounds that drawing would record are set by hand. The
    // drags work out sizes from the pointer position relative to these 1000 by 600 bounds.
    a.bounds = zoda::Bounds<zoda::Pixels>{{zoda::px(0), zoda::px(0)}, {zoda::px(1000), zoda::px(600)}};
  });
  events.clear();
  // The bottom dock grows upwards from y = 600, so a wanted height of 40 means a pointer at y =
  // 560. The lambda returns the region by value, so r is a snapshot that later drags do not
  // change.
  auto bottom_to = [&](float height) {
    with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
      a.resize_dock(DockPlacement::Bottom, {zoda::px(500), zoda::px(600 - height)}, w, cx);
    });
    return read().docks.at(DockPlacement::Bottom);
  };
  // Releasing the pointer ends the preview: drag_size is cleared and the dock settles as open or
  // closed.
  auto release = [&] {
    with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.finish_dock_resize(DockPlacement::Bottom, w, cx); });
    return read().docks.at(DockPlacement::Bottom);
  };
  dedo_rive::dock::DockRegion r = bottom_to(40);
  // At 40 the dock is under its minimum of 100 but still counts as open. Only the preview moves,
  // and the stored 150 is untouched.
  EXPECT_TRUE(r.open);
  EXPECT_EQ(r.drag_size, 40.0f);
  EXPECT_EQ(r.size, 150.0f);
  r = bottom_to(20);
  // At 20 the pointer is below the 29 px strip of a closed dock, so the dock shows as closed and
  // the preview stops at 29 instead of shrinking further.
  EXPECT_FALSE(r.open);
  EXPECT_EQ(r.drag_size, 29.0f);
  // Going back up to 40 before the release shows that the outcome depends on the height at the
  // release. 40 is still below 64.5, so the dock closes and keeps 150 for the next time it opens.
  r = bottom_to(40);
  r = release();
  EXPECT_FALSE(r.open) << "released below 64.5";
  EXPECT_FALSE(r.drag_size);
  EXPECT_EQ(r.size, 150.0f);
  // 70 is above 64.5 but under the minimum, so the release opens the dock and raises its size to
  // 100.
  bottom_to(70);
  r = release();
  EXPECT_TRUE(r.open);
  EXPECT_EQ(r.size, 100.0f);
  // A height of 5000 puts the pointer at y = -4400, far outside the area. The size is held at 600
  // - 100 = 500, so 100 px always remain for the centre.
  r = bottom_to(5000);
  EXPECT_EQ(r.size, 500.0f) << "height - 100";
  EXPECT_EQ(layout_events(), 0u) << "drags say nothing";

  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    a.resize_dock(DockPlacement::Left, {zoda::px(990), zoda::px(10)}, w, cx);
    // The centre is not a dock and has no edge to drag, so this call must pass without effect.
    a.resize_dock(DockPlacement::Center, {zoda::px(990), zoda::px(10)}, w, cx);
  });
  // A side dock must leave room for the centre and for the dock across from it: 1000 wide, less
  // 100 for the centre, less the right dock's 250, gives 650, although the pointer asked for 990.
  EXPECT_EQ(read().dock_size(DockPlacement::Left), 1000.0f - 100.0f - 250.0f);
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    // A right dock is measured from the right edge, so x = 990 asks for 1000 - 990 = 10, which the
    // floor raises to 100.
    a.resize_dock(DockPlacement::Right, {zoda::px(990), zoda::px(10)}, w, cx);
  });
  EXPECT_EQ(read().dock_size(DockPlacement::Right), 100.0f) << "a right drag keeps the floor";
}

// Removal must reach three places: the tree, the panel registry and the panel itself. Repeating a
// removal has to be harmless, because a second call finds nothing left to remove.
TEST_F(DockAreaTest, RemovingPanelsAndDocksUnregistersThemAndTellsThem) {
  std::vector<zoda::Entity<Probe>> p;
  in_window([&](Window&, App& app) {
    for (const char* name : {"a", "b", "c"}) p.push_back(probe(app, name));
  });
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    a.add_panel(p[0], DockPlacement::Left, std::nullopt, w, cx);
    a.add_panel(p[1], DockPlacement::Left, std::nullopt, w, cx);
    a.add_panel(p[2], DockPlacement::Center, std::nullopt, w, cx);
  });
  events.clear();
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    a.remove_panel(p[2], w, cx);
    a.remove_panel(p[2], w, cx);  // in no tree: nothing
    a.remove_dock(DockPlacement::Left, w, cx);
    a.remove_dock(DockPlacement::Left, w, cx);
  });
  EXPECT_TRUE(read().panels.empty());
  EXPECT_TRUE(read().tab_groups.size() == 0u);
  // One event for the panel and one for the whole dock, however many panels the dock held. The two
  // repeated calls send none.
  EXPECT_EQ(layout_events(), 2u);
  // Exactly one notice per panel: a and b go along with their dock, and the second remove_panel of
  // c must not tell it again.
  for (auto& probe_entity : p) EXPECT_EQ(read_app([&](App& app) { return probe_entity.read(app).removed; }), 1);
}

// Focus must not be lost with the panel that held it. It goes first to a tab of the same group,
// then to another group of the same region, and then to a dock.
TEST_F(DockAreaTest, RemovingTheFocusedPanelHandsFocusOn) {
  std::vector<zoda::Entity<Probe>> p;
  in_window([&](Window&, App& app) {
    for (const char* name : {"a", "b", "c", "d"}) p.push_back(probe(app, name));
  });
  // Centre: [a b] beside [c]; left dock: [d].
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    a.add_panel(p[0], DockPlacement::Center, std::nullopt, w, cx);
    a.add_panel(p[1], DockPlacement::Center, std::nullopt, w, cx);
    a.add_panel(p[2], DockPlacement::Center, std::nullopt, w, cx);
    a.move_panel(id_of(p[2]), InsertTarget::split(groups_of(a.center.root)[0], DropZone::Right), w, cx);
    a.add_panel(p[3], DockPlacement::Left, std::nullopt, w, cx);
  });
  (void)redraw();
  // Each step focuses its panel explicitly, so a removal is tested on a panel that really holds
  // the focus, even if the hand-over before it went wrong.
  auto focus_on = [&](const zoda::Entity<Probe>& e) {
    in_window([&](Window& w, App& app) { w.focus(e.read(app).focus); });
    (void)redraw();
  };
  auto focused = [&](const zoda::Entity<Probe>& e) {
    bool out = false;
    in_window([&](Window& w, App& app) { out = e.read(app).focus.contains_focused(w, app); });
    return out;
  };
  focus_on(p[1]);
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.remove_panel(p[1], w, cx); });
  (void)redraw();
  EXPECT_TRUE(focused(p[0])) << "the group's new active tab";
  focus_on(p[0]);
  // a was the last tab of its group, so the group goes too and there is no sibling tab to take the
  // focus. It moves on to c, in the other half of the split.
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.remove_panel(p[0], w, cx); });
  (void)redraw();
  EXPECT_TRUE(focused(p[2])) << "the next group";
  focus_on(p[2]);
  // With c gone the centre holds no panel at all, so the search has to leave the region.
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.remove_panel(p[2], w, cx); });
  (void)redraw();
  EXPECT_TRUE(focused(p[3])) << "then the left dock";
}

// Reconciling brings the live tab groups and split states in line with the trees. Run again on
// unchanged trees, it must do no work, because each creation or push would replace or overwrite
// live state.
TEST_F(DockAreaTest, ASecondReconcileCreatesDropsAndPushesNothing) {
  std::vector<zoda::Entity<Probe>> p;
  in_window([&](Window&, App& app) {
    for (const char* name : {"a", "b", "c", "d"}) p.push_back(probe(app, name));
  });
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    // All four panels start in one group. d is then split off below, and the add of a to the
    // bottom moves it out of the centre, so groups, splits and a dock have all changed before the
    // counts are taken.
    for (auto& e : p) a.add_panel(e, DockPlacement::Center, std::nullopt, w, cx);
    a.move_panel(id_of(p[3]), InsertTarget::split(groups_of(a.center.root)[0], DropZone::Bottom), w, cx);
    a.add_panel(p[0], DockPlacement::Bottom, std::nullopt, w, cx);
  });
  const DockArea::ReconcileCounts after_move = read().last_reconcile;
  // This check keeps the zeros below meaningful: it shows that the counters do move when the trees
  // change.
  EXPECT_GT(after_move.groups_created + after_move.splits_pushed, 0u);
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.reconcile(w, cx); });
  const DockArea::ReconcileCounts idle = read().last_reconcile;
  EXPECT_EQ(idle.groups_created, 0u);
  EXPECT_EQ(idle.splits_created, 0u);
  EXPECT_EQ(idle.splits_pushed, 0u);
  EXPECT_EQ(idle.dropped, 0u);
}

// Follows one group id through several moves. A group keeps its id while it lives, which is why
// `group` can still be used as a target after panels have left it.
TEST_F(DockAreaTest, MovesReconcileAndDropWhatEmptied) {
  std::vector<zoda::Entity<Probe>> p;
  in_window([&](Window&, App& app) {
    for (const char* name : {"a", "b", "files"}) p.push_back(probe(app, name));
  });
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    a.add_panel(p[0], DockPlacement::Center, std::nullopt, w, cx);
    a.add_panel(p[1], DockPlacement::Center, std::nullopt, w, cx);
    a.add_panel(p[2], DockPlacement::Left, std::nullopt, w, cx);
  });
  events.clear();
  const NodeId group = groups_of(read().center.root)[0];
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.move_panel(id_of(p[0]), InsertTarget::tabs(group), w, cx); });
  EXPECT_EQ(layout_events(), 1u) << "a move to the end of its own group still counts";
  // Moving a to the end of its own group turns [a b] into [b a]. The panel must be taken out
  // before it is put back, or the group would list it twice.
  EXPECT_EQ(read().center.find_node(group)->as_tabs()->panels, (std::vector<PanelId>{id_of(p[1]), id_of(p[0])}));

  // The only panel of a group split beside that group: a new group, the old one's entity gone.
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    a.move_panel(id_of(p[0]), InsertTarget::split(group, DropZone::Right), w, cx);
  });
  // The split to the right left b in `group` and put a in a new group, which comes second in tree
  // order.
  const NodeId single = groups_of(read().center.root)[1];
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.move_panel(id_of(p[0]), InsertTarget::split(single, DropZone::Left), w, cx); });
  EXPECT_FALSE(read().tab_groups.contains(single));
  // Still two groups: the emptied one was dropped and the new one took its place, so only the id
  // differs.
  EXPECT_EQ(groups_of(read().center.root).size(), 2u);

  // The left dock's only panel to the centre: the dock stays with an empty root group.
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.move_panel(id_of(p[2]), InsertTarget::tabs(group), w, cx); });
  const auto& left = read().docks.at(DockPlacement::Left);
  ASSERT_TRUE(left.tree.root.as_tabs());
  EXPECT_TRUE(left.tree.root.as_tabs()->panels.empty());
  // The empty root is still a live group with its own entity, so the dock can be drawn and can
  // take panels again.
  EXPECT_TRUE(read().tab_groups.contains(left.tree.root.id));

  // Moves to a node no tree has, or of a panel nobody registered, do nothing.
  events.clear();
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    // The first move names a panel that exists and a target that does not. It must fail before the
    // panel is taken from its group, or the panel would be lost.
    a.move_panel(id_of(p[2]), InsertTarget::tabs(NodeId{~uint64_t{0}}), w, cx);
    a.move_panel(PanelId{77}, InsertTarget::tabs(group), w, cx);
  });
  EXPECT_EQ(layout_events(), 0u);
}

// Opening and closing a dock has to reach its tab groups, and through them the active panel, which
// can then stop and resume work while it is out of sight.
TEST_F(DockAreaTest, ClosingADockCollapsesItsGroupsAndTellsTheActivePanel) {
  std::optional<zoda::Entity<Probe>> p;
  in_window([&](Window&, App& app) { p = probe(app, "a"); });
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.add_panel(*p, DockPlacement::Left, std::nullopt, w, cx); });
  auto group_collapsed = [&] {
    return read_app([&](App& app) {
      const DockArea& a = area->read(app);
      return a.tab_groups.at(a.docks.at(DockPlacement::Left).tree.root.id).entity.read(app).collapsed;
    });
  };
  EXPECT_FALSE(group_collapsed());
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.toggle_dock(DockPlacement::Left, w, cx); });
  EXPECT_TRUE(group_collapsed());
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.toggle_dock(DockPlacement::Left, w, cx); });
  EXPECT_FALSE(group_collapsed());
  // One call for each change: true when added, false when the dock closes, true when it opens
  // again.
  EXPECT_EQ(read_app([&](App& app) { return p->read(app).active_calls; }), (std::vector<bool>{true, false, true}));
}

// A zoom names a group by node id, so it may last only as long as that node is in a tree. An
// emptied group in the centre is removed, while a dock's root group stays when it is empty, and
// the zoom follows that difference.
TEST_F(DockAreaTest, AZoomEndsWhenItsGroupLeavesTheTreeButNotWhenARootEmpties) {
  std::vector<zoda::Entity<Probe>> p;
  in_window([&](Window&, App& app) {
    for (const char* name : {"a", "b", "c"}) p.push_back(probe(app, name));
  });
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    a.add_panel(p[0], DockPlacement::Center, std::nullopt, w, cx);
    a.add_panel(p[1], DockPlacement::Center, std::nullopt, w, cx);
    a.move_panel(id_of(p[1]), InsertTarget::split(groups_of(a.center.root)[0], DropZone::Right), w, cx);
    a.add_panel(p[2], DockPlacement::Left, std::nullopt, w, cx);
  });
  // The zoom is started on the group and not on the area. The area learns of it through queued
  // work, so that work has to run before `zoomed` is read.
  auto zoom = [&](NodeId node) {
    zoda::Entity<TabGroup> group = read().tab_groups.at(node).entity;
    in_window([&](Window& w, App& app) {
      group.update(app, [&](TabGroup& g, Context<TabGroup>& cx) { g.set_zoomed(true, w, cx); });
    });
    t.run_until_parked();
  };
  const NodeId second = groups_of(read().center.root)[1];
  zoom(second);
  EXPECT_EQ(read().zoomed, second);
  EXPECT_EQ(read_app([&](App& app) { return p[1].read(app).zoom_calls; }), std::vector<bool>{true});
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.remove_panel(p[1], w, cx); });
  EXPECT_FALSE(read().zoomed) << "the group left its tree";

  const NodeId dock_root = read().docks.at(DockPlacement::Left).tree.root.id;
  zoom(dock_root);
  EXPECT_EQ(read().zoomed, dock_root);
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.remove_panel(p[2], w, cx); });
  EXPECT_EQ(read().zoomed, dock_root) << "an emptied root stays";
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.set_zoomed_out(w, cx); });
  EXPECT_FALSE(read().zoomed);
}

TEST_F(DockAreaTest, SavedSizesAreNumbersAndAHandleDragWritesBackWithoutPushing) {
  std::vector<zoda::Entity<Probe>> p;
  in_window([&](Window&, App& app) {
    for (const char* name : {"a", "b"}) p.push_back(probe(app, name));
  });
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    a.add_panel(p[0], DockPlacement::Center, std::nullopt, w, cx);
    a.add_panel(p[1], DockPlacement::Center, std::nullopt, w, cx);
    a.move_panel(id_of(p[1]), InsertTarget::split(groups_of(a.center.root)[0], DropZone::Right), w, cx);
  });
  // The tree keeps a size as an optional that stays empty until the first layout. The saved form
  // holds plain numbers, so each empty size is written as 100.
  DockAreaState saved = read_app([&](App& app) { return area->read(app).dump(app); });
  EXPECT_EQ(std::get<dedo_rive::dock::PanelInfo::Stack>(saved.center.info.variant).sizes,
            (std::vector<float>{100.0f, 100.0f}))
      << "never laid out";

  const NodeId root = read().center.root.id;
  events.clear();
  zoda::Entity<dedo_rive::ResizableState> split_state = read().splits.at(root).state;
  in_window([&](Window&, App& app) {
    // Stands in for dragging a split handle: the new sizes are put into the live split state and
    // its event is sent, as the area would see it.
    split_state.update(app, [&](dedo_rive::ResizableState& st, Context<dedo_rive::ResizableState>& cx) {
      st.sizes = {300.0f, 500.0f};
      cx.emit(dedo_rive::ResizablePanelEvent{});
    });
  });
  t.run_until_parked();
  EXPECT_EQ(layout_events(), 1u);
  // The sizes travel from the live state back into the tree, so a later save or reconcile works
  // with what the user dragged and not with the old values.
  EXPECT_EQ(read().center.root.as_split()->sizes, (std::vector<std::optional<float>>{300.0f, 500.0f}));
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { a.reconcile(w, cx); });
  EXPECT_EQ(read().last_reconcile.splits_pushed, 0u) << "the written-back sizes are not pushed again";
}

TEST_F(DockAreaTest, AnAreaWithoutDocksSavesOnlyItsVersionAndCentre) {
  const std::string text = read_app([&](App& app) { return dock_state::to_json(area->read(app).dump(app)); });
  EXPECT_EQ(text, R"({"version":null,"center":{"panel_name":"StackPanel","children":[],"info":{"stack":{"sizes":[],"axis":0}}}})");
}

// A load replaces the whole area. Where a dock goes is decided by its placement field, and the key
// it was saved under does not matter.
TEST_F(DockAreaTest, LoadingBuildsFreshRegionsUnderTheirOwnPlacement) {
  // The ASSERTs leave only the lambda they stand in, so a failed parse is reported but does not
  // end the test.
  auto load = [&](std::string_view text) {
    auto state = dock_state::parse_dock_area_state(text);
    ASSERT_TRUE(state) << state.error().to_string();
    with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { ASSERT_TRUE(a.load(std::move(*state), w, cx)); });
  };
  load(dock_example::kSpaced);
  const auto old_groups = read().tab_groups.size();
  EXPECT_EQ(old_groups, 3u);
  std::vector<NodeId> before;
  for (const auto& [node, cached] : read().tab_groups) before.push_back(node);
  // The search finds "0.0]" and only its first three characters are replaced, so the closing
  // bracket stays in the expected text.
  EXPECT_EQ(read_app([&](App& app) { return dock_state::to_json(area->read(app).dump(app)); }),
            std::string(dock_example::kCompact).replace(std::string(dock_example::kCompact).find("0.0]"), 3, "100.0"))
      << "placeholders write their payloads back; a size never laid out is saved as 100";

  // A "left_dock" placed right makes a right dock; a later dock of one placement replaces the
  // earlier, whose panels leave.
  std::vector<PanelHandle> earlier;
  load(R"({"version":1,"center":{"panel_name":"StackPanel","children":[],"info":{"stack":{"sizes":[],"axis":0}}},
    "left_dock":{"panel":{"panel_name":"one","children":[],"info":{"panel":null}},"placement":"right","size":150,"open":true},
    "right_dock":{"panel":{"panel_name":"two","children":[],"info":{"panel":null}},"placement":"right","size":0,"open":true}})");
  const DockArea& a = read();
  EXPECT_FALSE(a.has_dock(DockPlacement::Left));
  ASSERT_TRUE(a.has_dock(DockPlacement::Right));
  // A load does not apply the floor of 100 that set_dock_size does.
  EXPECT_EQ(a.dock_size(DockPlacement::Right), 0.0f) << "taken as stored";
  // "one" was placed right first and then pushed out by "two", so it must leave the registry as
  // well as the tree.
  EXPECT_EQ(a.panels.size(), 1u);
  EXPECT_EQ(read_app([&](App& app) { return a.panels.begin()->second->dump(app).panel_name; }), "two");
  for (NodeId node : before) EXPECT_FALSE(a.tab_groups.contains(node)) << "no tab group survives a load";
  EXPECT_EQ(a.version, 1u);
}

// 100 panels in 40 groups (centre splits both ways, a left and a bottom dock), drawn so that the
// splits hold measured sizes: loading the saved text gives it back as it was, and no tab group or
// split state of before survives the load.
TEST_F(DockAreaTest, ALoadOfItsOwnDumpOf100PanelsSavesTheSameText) {
  t.platform_window(*handle).simulate_resize({zoda::px(1600), zoda::px(1000)}, 1.0f);
  std::vector<zoda::Entity<Probe>> p;
  in_window([&](Window&, App& app) {
    for (int i = 0; i < 100; ++i) p.push_back(probe(app, "p" + std::to_string(i)));
  });
  // Finds the group by searching the centre and every dock. A panel sits in one group at most, so
  // there is one match, and a panel that is in no tree gives the default id.
  auto group_holding = [](const DockArea& a, PanelId panel) {
    NodeId found{};
    auto visit = [&](const PaneNode& n) {
      if (const auto* tabs = n.as_tabs())
        if (std::find(tabs->panels.begin(), tabs->panels.end(), panel) != tabs->panels.end()) found = n.id;
    };
    a.center.root.walk(visit);
    for (const auto& [placement, region] : a.docks) region.tree.root.walk(visit);
    return found;
  };
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    for (int i = 0; i < 100; ++i) {
      // Panels 0 to 33 build the centre, 34 to 36 the left dock and 37 to 39 the bottom dock. From
      // 40 on they are added to the centre and then moved to their real group.
      const DockPlacement placement = i < 34 || i >= 40 ? DockPlacement::Center
                                      : i < 37          ? DockPlacement::Left
                                                        : DockPlacement::Bottom;
      a.add_panel(p[i], placement, std::nullopt, w, cx);
      if (i >= 40) {
        // i % 40 spreads the other 60 panels over the 40 groups: 40 goes to panel 0's group, 79 to
        // panel 39's, and 80 to 99 start again at 0. Groups 0 to 19 end with three panels and the
        // rest with two, 60 + 40 = 100.
        a.move_panel(id_of(p[i]), InsertTarget::tabs(group_holding(a, id_of(p[i % 40]))), w, cx);
      } else if (i > 0 && i != 34 && i != 37) {
        // Panels 0, 34 and 37 are the first of their region and have no neighbour to split from.
        // The others alternate between right and bottom, so splits along one axis nest inside
        // splits along the other.
        const DropZone zone = i % 2 ? DropZone::Right : DropZone::Bottom;
        a.move_panel(id_of(p[i]), InsertTarget::split(group_holding(a, id_of(p[i - 1])), zone), w, cx);
      }
    }
  });
  (void)redraw();
  ASSERT_EQ(read().tab_groups.size(), 40u);
  auto saved = [&] { return read_app([&](App& app) { return dock_state::to_json(area->read(app).dump(app)); }); };
  const std::string text = saved();
  std::vector<NodeId> groups_before, splits_before;
  for (const auto& [node, cached] : read().tab_groups) groups_before.push_back(node);
  for (const auto& [node, cached] : read().splits) splits_before.push_back(node);
  // Without this check the last loop could pass by having nothing to look at.
  ASSERT_FALSE(splits_before.empty());

  auto state = dock_state::parse_dock_area_state(text);
  ASSERT_TRUE(state) << state.error().to_string();
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { ASSERT_TRUE(a.load(std::move(*state), w, cx)); });
  (void)redraw();
  // The window keeps its size between the two saves, so drawing the loaded tree must measure the
  // same sizes again. Any drift in the sizes would show up as a difference in the text.
  EXPECT_EQ(saved(), text);
  EXPECT_EQ(read().panels.size(), 100u);
  for (NodeId node : groups_before) EXPECT_FALSE(read().tab_groups.contains(node));
  for (NodeId node : splits_before) EXPECT_FALSE(read().splits.contains(node));
}

// A saved dock may name the centre as its placement, but no dock can live there. The load still
// succeeds and skips that dock along with its panel, so nothing is registered that no tree holds.
TEST_F(DockAreaTest, ADockAtTheCentreIsLeftOutOfALoad) {
  DockAreaState state;
  state.center = PanelState("StackPanel", {}, dedo_rive::dock::PanelInfo{dedo_rive::dock::PanelInfo::Stack{{}, 0}});
  dedo_rive::dock::DockState dock;
  dock.panel = PanelState("files");
  dock.placement = DockPlacement::Center;
  dock.size = 200;
  dock.open = true;
  state.left_dock = dock;
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) { ASSERT_TRUE(a.load(std::move(state), w, cx)); });
  EXPECT_TRUE(read().docks.empty());
  EXPECT_TRUE(read().panels.empty());
}

TEST_F(DockAreaTest, RenderingDrawsDocksByTheirState) {
  t.platform_window(*handle).simulate_resize({zoda::px(1000), zoda::px(600)}, 1.0f);
  std::vector<zoda::Entity<Probe>> p;
  in_window([&](Window&, App& app) {
    for (const char* name : {"centre", "left", "bottom", "right"}) p.push_back(probe(app, name));
  });
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    a.add_panel(p[0], DockPlacement::Center, std::nullopt, w, cx);
    a.add_panel(p[1], DockPlacement::Left, 220.0f, w, cx);
    a.add_panel(p[2], DockPlacement::Bottom, 150.0f, w, cx);
  });
  // The map is cleared before the redraw, so it holds only what this frame drew, and it is
  // returned by value so that later frames do not change it.
  auto frame_drawn = [&] {
    drawn->clear();
    (void)redraw();
    return *drawn;
  };
  auto width = [](const zoda::Bounds<zoda::Pixels>& b) { return b.size.width.value; };
  auto height = [](const zoda::Bounds<zoda::Pixels>& b) { return b.size.height.value; };

  std::map<std::string, zoda::Bounds<zoda::Pixels>> seen = frame_drawn();
  std::string names;
  for (const auto& [name, b] : seen) names += name + " ";
  // "right" was created but never added, so three panels are drawn. The count is checked first
  // because seen[...] would quietly insert empty bounds for a missing name.
  ASSERT_EQ(seen.size(), 3u) << names;
  EXPECT_EQ(width(seen["left"]), 220.0f);
  EXPECT_EQ(height(seen["left"]), 600.0f) << "side docks span the whole height";
  EXPECT_EQ(height(seen["bottom"]), 150.0f);
  // The left dock takes 220 of the 1000 px over the full height, which leaves 780 for the centre
  // column. The bottom dock takes its 150 from that column, so the centre panel gets 600 - 150 =
  // 450.
  EXPECT_EQ(width(seen["bottom"]), 780.0f) << "the bottom dock spans the centre column only";
  EXPECT_EQ(seen["bottom"].origin.x.value, 220.0f);
  EXPECT_EQ(height(seen["centre"]), 450.0f);
  EXPECT_EQ(read().bounds.size.width.value, 1000.0f) << "the area records its bounds while drawn";

  // Dragged below its minimum, the bottom dock shows its preview; closed, a 29 px strip.
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    // y = 560 in a 600 px area asks for a height of 40. Releasing at that height, further down,
    // closes the dock.
    a.resize_dock(DockPlacement::Bottom, {zoda::px(500), zoda::px(560)}, w, cx);
  });
  EXPECT_EQ(height(frame_drawn()["bottom"]), 40.0f);
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    a.finish_dock_resize(DockPlacement::Bottom, w, cx);
    a.toggle_dock(DockPlacement::Left, w, cx);
  });
  EXPECT_FALSE(read().is_dock_open(DockPlacement::Bottom));
  seen = frame_drawn();
  // A closed bottom dock keeps its 29 px strip; its collapsed group's content does not grow.
  ASSERT_TRUE(seen.contains("bottom"));
  EXPECT_EQ(seen["bottom"].origin.y.value, 600.0f - 29.0f);
  EXPECT_EQ(height(seen["centre"]), 600.0f - 29.0f);
  EXPECT_FALSE(seen.contains("left")) << "a closed side dock draws nothing";
  EXPECT_EQ(width(seen["centre"]), 1000.0f);
  EXPECT_EQ(seen["centre"].origin.x.value, 0.0f);

  // An open dock of no size draws nothing.
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    a.toggle_dock(DockPlacement::Left, w, cx);
    // The size is written directly because set_dock_size would raise 0 to 100. A load can store
    // such a size, so drawing has to cope with it.
    a.docks.at(DockPlacement::Left).size = 0;
  });
  EXPECT_FALSE(frame_drawn().contains("left"));

  // A zoom shows its group alone; a zoom without a live group draws the normal layout.
  const NodeId centre_group = groups_of(read().center.root)[0];
  // Setting the field directly tests the drawing alone, without a group's own zoom state.
  with_area([&](DockArea& a, Window&, Context<DockArea>&) { a.zoomed = centre_group; });
  seen = frame_drawn();
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(width(seen["centre"]), 1000.0f);
  EXPECT_EQ(height(seen["centre"]), 600.0f);
  with_area([&](DockArea& a, Window&, Context<DockArea>&) { a.zoomed = NodeId{~uint64_t{0}}; });
  // The centre and the bottom strip are drawn. The left dock is open but still has size 0.
  EXPECT_EQ(frame_drawn().size(), 2u);
}

// The bare skin's containers carry their ids: a centre panel lies in "dock-area",
// "dock-area-center" and, for each split above it, its frame ("dock-split-frame", id) around its
// group ("dock-split", id); a dock's panel lies in no centre column.
TEST_F(DockAreaTest, TheBareSkinsContainersCarryTheirIds) {
  t.platform_window(*handle).simulate_resize({zoda::px(1000), zoda::px(600)}, 1.0f);
  std::vector<zoda::Entity<Probe>> p;
  in_window([&](Window&, App& app) {
    for (const char* name : {"a", "b", "c", "side"}) p.push_back(probe(app, name));
  });
  NodeId outer{}, inner{};
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    for (int i = 0; i < 3; ++i) a.add_panel(p[i], DockPlacement::Center, std::nullopt, w, cx);
    a.add_panel(p[3], DockPlacement::Left, std::nullopt, w, cx);
    // From one group holding a, b and c, b is split off to the right and then c below b. The root
    // split holds a and an inner split, and the inner one holds b and c.
    a.move_panel(id_of(p[1]), InsertTarget::split(groups_of(a.center.root)[0], DropZone::Right), w, cx);
    a.move_panel(id_of(p[2]), InsertTarget::split(groups_of(a.center.root)[1], DropZone::Bottom), w, cx);
    // The ids are read after the last move, because the inner split exists only from then on.
    outer = a.center.root.id;
    inner = a.center.root.as_split()->children[1].id;
  });
  (void)redraw();
  auto frame_id = [](NodeId n) { return zoda::ElementId::named_integer("dock-split-frame", static_cast<uint64_t>(n)); };
  auto group_id = [](NodeId n) { return zoda::ElementId::named_integer("dock-split", static_cast<uint64_t>(n)); };
  // The ids of `path` that the dock gave, in order: the area's, the centre's and the splits'.
  auto dock_ids = [&](const std::vector<zoda::ElementId>& path) {
    std::vector<zoda::ElementId> out;
    for (const zoda::ElementId& id : path)
      if (id == zoda::ElementId("dock-area") || id == zoda::ElementId("dock-area-center") || id == frame_id(outer) ||
          id == group_id(outer) || id == frame_id(inner) || id == group_id(inner))
        out.push_back(id);
    return out;
  };
  ASSERT_EQ(paths->size(), 4u);
  const std::vector<zoda::ElementId> to_outer = {zoda::ElementId("dock-area"), zoda::ElementId("dock-area-center"),
                                                 frame_id(outer), group_id(outer)};
  std::vector<zoda::ElementId> to_inner = to_outer;
  to_inner.insert(to_inner.end(), {frame_id(inner), group_id(inner)});
  EXPECT_EQ(dock_ids((*paths)["a"]), to_outer);
  EXPECT_EQ(dock_ids((*paths)["b"]), to_inner);
  EXPECT_EQ(dock_ids((*paths)["c"]), to_inner);
  EXPECT_EQ(dock_ids((*paths)["side"]), std::vector<zoda::ElementId>{zoda::ElementId("dock-area")});
}

// A child with a fixed size keeps it, but some child has to take up the spare width or the split
// would leave a gap. That role falls to the last child that is visible, not simply to the last
// one.
TEST_F(DockAreaTest, SplitChildrenWithFixedSizesAreRigidExceptTheLastVisibleOne) {
  t.platform_window(*handle).simulate_resize({zoda::px(1000), zoda::px(600)}, 1.0f);
  std::vector<zoda::Entity<Probe>> p;
  in_window([&](Window&, App& app) {
    for (const char* name : {"a", "b", "c"}) p.push_back(probe(app, name));
  });
  with_area([&](DockArea& a, Window& w, Context<DockArea>& cx) {
    a.add_panel(p[0], DockPlacement::Center, std::nullopt, w, cx);
    a.add_panel(p[1], DockPlacement::Center, std::nullopt, w, cx);
    a.add_panel(p[2], DockPlacement::Center, std::nullopt, w, cx);
    const NodeId first = groups_of(a.center.root)[0];
    a.move_panel(id_of(p[1]), InsertTarget::split(first, DropZone::Right, 200.0f), w, cx);
    a.move_panel(id_of(p[2]), InsertTarget::split(groups_of(a.center.root)[1], DropZone::Right, 200.0f), w, cx);
    // The sizes add up to 700 in a window 1000 wide, so there are 300 px to give away. They are
    // written straight into the tree, so the reconcile below is needed to carry them to the live
    // split state.
    a.center.root.as_split()->sizes = {300.0f, 200.0f, 200.0f};
    a.reconcile(w, cx);
  });
  // The last child hidden: the second is the last visible one and takes the rest.
  in_window([&](Window&, App& app) { p[2].update(app, [](Probe& probe, Context<Probe>&) { probe.shown = false; }); });
  // Cleared once for both redraws, so c must be missing from each of them.
  drawn->clear();
  (void)redraw();
  (void)redraw();
  ASSERT_TRUE(drawn->contains("a") && drawn->contains("b"));
  EXPECT_FALSE(drawn->contains("c"));
  EXPECT_GT((*drawn)["b"].size.width.value, 200.0f) << "the last visible one grows";
  // With a held at 300, b gets 1000 - 300 = 700. The checks ask only that b grew and that the two
  // fill the width together.
  EXPECT_EQ((*drawn)["a"].size.width.value + (*drawn)["b"].size.width.value, 1000.0f);
}

}  // namespace
}  // namespace kit_dock_area_test
