// Tab groups: the active panel and what panels are told, selection, zoom, closing and dragging
// rules, the drop zones and their indicator, and what each kind of drop asks the dock area for.
#include "dock_area_fixture.h"

namespace kit_dock_area_test {
namespace {

using dedo_rive::dock::AnyDrag;
using dedo_rive::dock::DragPanel;
using dedo_rive::dock::DropZone;
using dedo_rive::dock::InsertTarget;
using dedo_rive::dock::TabGroupContext;
using dedo_rive::dock::TabGroupEvent;
using Rect = zoda::Bounds<zoda::Pixels>;

// Takes an origin and a size, not two corners: rect(100, 0, 100, 100) is the right half of a box
// 200 wide.
Rect rect(float x, float y, float w, float h) { return Rect{{zoda::px(x), zoda::px(y)}, {zoda::px(w), zoda::px(h)}}; }
zoda::Point<zoda::Pixels> at(float x, float y) { return {zoda::px(x), zoda::px(y)}; }

// A group of its own (no dock area), synchronised as the dock area would.
struct TabGroupTest : DockFixture {
  // Optional because the entity can be made only inside the window callback of make_group; the
  // helpers below dereference it, so make_group has to come first in a test.
  std::optional<zoda::Entity<TabGroup>> group;
  // Events in the order they arrive. make_group runs with the recording already on, so tests that
  // count events clear this first.
  std::vector<TabGroupEvent> emitted;
  std::optional<zoda::Subscription> on_group;
  // The probe at index i is named "p" followed by i and is also tab i of the group, so tab indexes
  // and probe indexes are the same.
  std::vector<zoda::Entity<Probe>> p;

  // Subscribes before setting flags and panels, so whatever those steps emit is recorded too. The
  // active index is that of the first synchronisation, and the panels are told about it before
  // this returns.
  void make_group(size_t count, TabGroup::Flags flags, size_t active = 0) {
    in_window([&](Window& w, App& app) {
      for (size_t i = 0; i < count; ++i) p.push_back(probe(app, "p" + std::to_string(i)));
      // DropsAskForMovesSplitsAndPayloads uses this same id as the group's own when it builds its
      // drags; the two have to change together.
      group = app.new_entity<TabGroup>([&](Context<TabGroup>& cx) { return TabGroup::make(NodeId{4242}, w, cx); });
      on_group = app.subscribe<TabGroupEvent>(*group, [this](zoda::Entity<TabGroup>, const TabGroupEvent& e, App&) {
        emitted.push_back(e);
      });
      std::vector<PanelHandle> handles;
      for (auto& e : p) handles.push_back(dedo_rive::dock::panel_handle(e));
      group->update(app, [&](TabGroup& g, Context<TabGroup>& cx) {
        g.set_flags(flags, w, cx);
        g.sync_from_tree(std::move(handles), active, w, cx);
      });
    });
    // Lets deferred work finish. Panels are told of becoming active in a later pass, so without
    // this told(0) could still be empty when a test starts.
    t.run_until_parked();
  }
  void TearDown() override {
    // The subscription goes first, then the group it listens to, and both are gone before the base
    // fixture tears down its own state. The callback writes into this fixture, so it must not
    // outlive it.
    on_group.reset();
    group.reset();
    DockFixture::TearDown();
  }
  template <class F>
  void with_group(F&& f) {
    // Runs the change and then all work it deferred, so the caller sees the settled result. A test
    // that must look at the state before that work has run has to use in_window instead.
    in_window([&](Window& w, App& app) { group->update(app, [&](TabGroup& g, Context<TabGroup>& cx) { f(g, w, cx); }); });
    t.run_until_parked();
  }
  TabGroupContext context() {
    // The context is a value made from the group as it is now; its closable, draggable and
    // droppable do not follow later changes, so tests ask for a new one after changing flags or
    // zoom.
    return read_app([&](App& app) { return group->read(app).context(app); });
  }
  // The calls a panel has received since it was made: true for each time it became active, false
  // for each time it stopped. An empty list means that it was told nothing.
  std::vector<bool> told(size_t i) {
    return read_app([&](App& app) { return p[i].read(app).active_calls; });
  }
};

// The flags in order, as the cases in this file use them: sole group, locked, collapsed,
// synchronised. The last one is true here because a group that was never synchronised refuses to
// close panels.
constexpr TabGroup::Flags kFree{false, false, false, true};
constexpr TabGroup::Flags kSole{true, false, false, true};

TEST_F(TabGroupTest, PanelsAreToldOnceWhenTheyBecomeOrStopBeingActive) {
  make_group(3, kFree, 0);
  EXPECT_EQ(told(0), std::vector<bool>{true});
  EXPECT_TRUE(told(1).empty()) << "first seen inactive: nothing";
  // Being added is separate from being active: the two inactive panels hear of it as well, once
  // each.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(read_app([&](App& app) { return p[i].read(app).added; }), 1);

  emitted.clear();
  const TabGroupContext c = context();
  // One context is used for both rounds. It works on the group it came from, so selecting through
  // it still takes effect after the selection has moved on.
  in_window([&](Window& w, App& app) {
    c.select_tab(0, w, app);  // already active: nothing
  });
  t.run_until_parked();
  EXPECT_TRUE(emitted.empty());
  in_window([&](Window& w, App& app) {
    c.select_tab(1, w, app);
    c.select_tab(2, w, app);
    c.select_tab(9, w, app);  // out of range
  });
  t.run_until_parked();
  // Two events for three calls: selecting 1 and 2 each changes the active tab, and 9 is past the
  // last of the three tabs. Events are thus not merged, unlike the calls to the panels.
  EXPECT_EQ(emitted.size(), 2u);
  EXPECT_EQ(told(0), (std::vector<bool>{true, false}));
  EXPECT_TRUE(told(1).empty()) << "one pass for both selections: 1 was never active when it ran";
  EXPECT_EQ(told(2), std::vector<bool>{true});
  // The pass has to take its pending mark down again; left up, it would look as if a pass were
  // still to come.
  EXPECT_FALSE(read_app([&](App& app) { return group->read(app).active_sync_pending; }));

  // A collapsed group deactivates its active panel.
  with_group([&](TabGroup& g, Window& w, Context<TabGroup>& cx) { g.set_flags({false, false, true, true}, w, cx); });
  // Tab 2 is still the selected one, but a collapsed group shows no content, so its panel is told
  // false.
  EXPECT_EQ(told(2), (std::vector<bool>{true, false}));
}

TEST_F(TabGroupTest, ASoleGroupKeepsItsLastVisiblePanel) {
  make_group(2, kSole, 0);
  struct Case {
    bool second_shown;
    TabGroup::Flags flags;
    // What the context must report for the flags and visibility on the left; closable also decides
    // whether the close call below emits anything.
    bool closable, draggable, droppable;
  };
  // In the second case the other panel is hidden, so p0 is the last visible one in a sole group
  // and may neither be closed nor dragged away, while drops are still welcome. The third case
  // hides it as well, but the group is not the only one, so all is allowed.
  const Case cases[] = {
      {true, kSole, true, true, true},
      {false, kSole, false, false, true},
      {false, kFree, true, true, true},
      {true, {false, true, false, true}, false, false, false},   // locked
      {true, {false, false, false, false}, false, true, true},   // never synchronised
  };
  for (const Case& c : cases) {
    in_window([&](Window& w, App& app) {
      p[1].update(app, [&](Probe& probe, Context<Probe>&) { probe.shown = c.second_shown; });
      group->update(app, [&](TabGroup& g, Context<TabGroup>& cx) { g.set_flags(c.flags, w, cx); });
    });
    const TabGroupContext ctx = context();
    EXPECT_EQ(ctx.closable, c.closable);
    EXPECT_EQ(ctx.draggable, c.draggable);
    EXPECT_EQ(ctx.droppable, c.droppable);
    emitted.clear();
    // Close is called even where closable is false, because the call itself has to refuse; hiding
    // a button would not be enough. Where it is allowed it comes out as an event, and p[0] can be
    // closed again in a later case.
    in_window([&](Window& w, App& app) { ctx.close(id_of(p[0]), w, app); });
    t.run_until_parked();
    EXPECT_EQ(emitted.size(), c.closable ? 1u : 0u);
  }
}

TEST_F(TabGroupTest, ZonesSplitTheContentAtThirtyFiveAndSixtyFivePercent) {
  make_group(2, kFree);
  // Starts at 100,100 and not at the origin, so the cases can show that the pointer is in window
  // coordinates while the indicator's rectangle is relative to the content.
  const Rect content = rect(100, 100, 200, 100);
  struct Case {
    float x, y;
    std::optional<DropZone> zone;
    Rect to;
  };
  // The 35 % line across is at 100 + 0.35 * 200 = 170, and a point on it counts as the centre.
  // Near a corner both a side and the top or bottom would fit, and left or right wins: 101,101 is
  // Left and 299,199 is Right. The right edge is at 100 + 200 = 300 and is already outside.
  const Case cases[] = {
      {170, 150, DropZone::Center, rect(0, 0, 200, 100)},  // exactly on the 35 % line
      {101, 101, DropZone::Left, rect(0, 0, 100, 100)},     // a corner belongs to the side
      {299, 199, DropZone::Right, rect(100, 0, 100, 100)},
      {200, 110, DropZone::Top, rect(0, 0, 200, 50)},
      {200, 190, DropZone::Bottom, rect(0, 50, 200, 50)},
      {300, 150, std::nullopt, {}},  // the box is half-open
  };
  for (const Case& c : cases) {
    with_group([&](TabGroup& g, Window&, Context<TabGroup>& cx) { g.drag_over(content, at(c.x, c.y), 0, std::nullopt, cx); });
    const dedo_rive::dock::DropIndicator ind = read_app([&](App& app) { return group->read(app).indicator; });
    EXPECT_EQ(ind.zone, c.zone) << c.x << "," << c.y;
    // Without a zone the rectangle has no meaning, so it is compared only where a zone is
    // expected.
    if (c.zone) {
      EXPECT_EQ(ind.to, c.to) << c.x << "," << c.y;
    }
  }

  // On the lines exactly, at widths where 0.35 and 0.65 times the width in 32-bit floats land on
  // either side of the line: the middle band, across and down.
  for (float w : {180.0f, 340.0f, 740.0f}) {
    const Rect square = rect(0, 0, w, w);
    // Multiplying before dividing keeps these exact: for 180 it gives 1260 / 20 = 63 and 2340 / 20
    // = 117, and the other widths give whole numbers too. Multiplying by 0.35f or 0.65f could miss
    // the line by a rounding step.
    const float line35 = w * 7 / 20, line65 = w * 13 / 20, middle = w / 2;
    // Each line is tested with the other coordinate in the middle, so the result depends on that
    // one line.
    for (auto [x, y] : {std::pair{line35, middle}, {line65, middle}, {middle, line35}, {middle, line65}}) {
      with_group([&](TabGroup& g, Window&, Context<TabGroup>& cx) { g.drag_over(square, at(x, y), 0, std::nullopt, cx); });
      EXPECT_EQ(read_app([&](App& app) { return group->read(app).indicator.zone; }), DropZone::Center)
          << "width " << w << " at " << x << "," << y;
    }
  }
}

TEST_F(TabGroupTest, TheIndicatorRestartsWithANewZoneOrDrag) {
  make_group(2, kFree);
  const Rect content = rect(0, 0, 200, 100);
  // Where the dragged tab's picture is. It differs from all zone rectangles, so the checks can
  // tell whether the indicator set off from here or from its previous place.
  const Rect ghost = rect(10, 20, 50, 10);
  // The third argument is the drag's number, which is how the group tells a new drag from more
  // movement of the same one.
  auto move = [&](float x, float y, uint64_t drag) {
    with_group([&](TabGroup& g, Window&, Context<TabGroup>& cx) { g.drag_over(content, at(x, y), drag, ghost, cx); });
    return read_app([&](App& app) { return group->read(app).indicator; });
  };
  dedo_rive::dock::DropIndicator first = move(10, 50, 7);
  EXPECT_EQ(first.zone, DropZone::Left);
  EXPECT_EQ(first.generation, 0u);
  EXPECT_EQ(first.from, ghost);
  // Still in the left band (20 of 200), so neither the start nor the generation changes; a restart
  // on each pointer move would keep the indicator from ever arriving.
  dedo_rive::dock::DropIndicator same = move(20, 60, 7);
  EXPECT_EQ(same.from, first.from);
  EXPECT_EQ(same.generation, 0u);
  dedo_rive::dock::DropIndicator top = move(100, 10, 7);
  EXPECT_EQ(top.zone, DropZone::Top);
  EXPECT_EQ(top.from, first.to) << "from the old left half";
  EXPECT_EQ(top.generation, 1u);
  // The same point and zone as before, but drag 8 in place of 7. That alone raises the generation,
  // and the start is the ghost again, not the rectangle left by the other drag.
  dedo_rive::dock::DropIndicator other = move(100, 10, 8);
  EXPECT_EQ(other.generation, 2u);
  EXPECT_EQ(other.from, ghost);
  EXPECT_EQ(move(500, 10, 8).zone, std::nullopt);
}

TEST_F(TabGroupTest, DropsAskForMovesSplitsAndPayloads) {
  make_group(2, kFree);
  const NodeId self{4242}, elsewhere{99};
  struct Case {
    const char* name;
    // The group is cut down to this many panels before the drop, because a group with one tab
    // treats its own panel differently.
    size_t panels;  // the group's panel count
    NodeId from;
    // Written into the indicator before the drop, in place of the pointer moves that would
    // normally set it.
    std::optional<DropZone> zone;
    // The tab the panel was dropped on, if any. It takes precedence over the zone: the last case
    // has zone Left and index 0 and expects a tab move, not a split.
    std::optional<size_t> index;
    std::optional<InsertTarget> expected;
  };
  // Dropping a group's only tab on its own edge asks for nothing, since the split would leave the
  // old group empty and the panel where it was. The same drop from another group does split,
  // because this group keeps its tab.
  const Case cases[] = {
      {"own centre", 2, self, DropZone::Center, std::nullopt, std::nullopt},
      {"own, no zone", 2, self, std::nullopt, std::nullopt, std::nullopt},
      {"other centre", 2, elsewhere, DropZone::Center, std::nullopt, InsertTarget::tabs(self, std::nullopt, true)},
      {"own edge", 2, self, DropZone::Right, std::nullopt, InsertTarget::split(self, DropZone::Right)},
      {"own edge, only tab", 1, self, DropZone::Top, std::nullopt, std::nullopt},
      {"other edge into one tab", 1, elsewhere, DropZone::Top, std::nullopt, InsertTarget::split(self, DropZone::Top)},
      {"onto a tab of its own group", 2, self, DropZone::Left, 0, InsertTarget::tabs(self, 0, true)},
  };
  // The full list is kept aside because the loop shortens the group's own list; a case with two
  // panels could otherwise not follow a case with one.
  std::vector<PanelHandle> all = read_app([&](App& app) { return group->read(app).panels; });
  for (const Case& c : cases) {
    emitted.clear();
    with_group([&](TabGroup& g, Window&, Context<TabGroup>& cx) {
      g.panels.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.panels));
      g.indicator.zone = c.zone;
      DragPanel drag = DragPanel::make(PanelId{5}, c.from);
      g.drop_panel(drag, c.index, true, cx);
    });
    // The zone is cleared whatever the drop led to, also when nothing was asked for, so no
    // indicator stays behind.
    EXPECT_FALSE(read_app([&](App& app) { return group->read(app).indicator.zone; })) << c.name;
    if (!c.expected) {
      EXPECT_TRUE(emitted.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(emitted.size(), 1u) << c.name;
    const auto* move = std::get_if<TabGroupEvent::MovePanel>(&emitted[0].kind);
    ASSERT_TRUE(move) << c.name;
    EXPECT_EQ(move->panel, PanelId{5});
    EXPECT_EQ(move->from, c.from);
    // Compares which kind of target it is before the branch below reads the expected one as the
    // same kind.
    EXPECT_EQ(move->target.where.index(), c.expected->where.index()) << c.name;
    if (const auto* tabs = std::get_if<InsertTarget::Tabs>(&move->target.where)) {
      const auto& want = std::get<InsertTarget::Tabs>(c.expected->where);
      EXPECT_EQ(tabs->group, want.group);
      EXPECT_EQ(tabs->index, want.index) << c.name;
      EXPECT_TRUE(tabs->activate);
    } else {
      const auto& got = std::get<InsertTarget::Split>(move->target.where);
      EXPECT_EQ(got.zone, std::get<InsertTarget::Split>(c.expected->where).zone) << c.name;
      // A split caused by a drop carries no size; the choice is left to whoever handles the event.
      EXPECT_FALSE(got.size);
    }
  }

  // Generic payloads: the centre when no move came first, else the zone given or stored.
  emitted.clear();
  // No zone is given, and the last drop in the loop has cleared the stored one, so the centre is
  // used.
  with_group([&](TabGroup& g, Window&, Context<TabGroup>& cx) { g.drop_payload(AnyDrag::of(7), std::nullopt, cx); });
  const TabGroupContext ctx = context();
  // The second payload goes through the context, the way a caller outside the group would send it,
  // and names its zone itself.
  in_window([&](Window& w, App& app) { ctx.drop_payload(AnyDrag::of(8), DropZone::Bottom, w, app); });
  t.run_until_parked();
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(std::get<TabGroupEvent::DropPayload>(emitted[0].kind).zone, DropZone::Center);
  EXPECT_EQ(std::get<TabGroupEvent::DropPayload>(emitted[1].kind).zone, DropZone::Bottom);
  EXPECT_EQ(std::get<TabGroupEvent::DropPayload>(emitted[1].kind).node, self);
  EXPECT_EQ(std::get<TabGroupEvent::DropPayload>(emitted[1].kind).payload.payload->downcast<int>(), 8);
}

TEST_F(TabGroupTest, DragSessionsAreNumberedAndShareTheirCells) {
  make_group(2, kFree);
  const TabGroupContext ctx = context();
  // The two are made one after the other, a first, which is what the check on consecutive numbers
  // relies on.
  std::optional<DragPanel> a = ctx.drag_panel(0), b = ctx.drag_panel(1);
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(ctx.drag_panel(2));
  // Numbers start at 1 or later; the exact first one is left open, and only the step between two
  // sessions is fixed.
  EXPECT_GE(a->drag_id, 1u);
  EXPECT_EQ(b->drag_id, a->drag_id + 1);
  EXPECT_EQ(a->from, NodeId{4242});
  // Copying a drag copies the handle to its offset, not the offset itself. Whatever is written
  // through one copy during the drag is therefore seen by the others.
  DragPanel copy = *a;
  *copy.grab_offset = at(3, 4);
  EXPECT_EQ(*a->grab_offset, at(3, 4));
}

TEST_F(TabGroupTest, ZoomNeedsAZoomableVisiblePanelAndTellsItLater) {
  make_group(1, kFree);
  emitted.clear();
  // Uses in_window and not with_group, which would run the deferred call before the check could
  // see that it had not happened yet.
  in_window([&](Window& w, App& app) {
    group->update(app, [&](TabGroup& g, Context<TabGroup>& cx) { g.toggle_zoom(w, cx); });
    EXPECT_TRUE(p[0].read(app).zoom_calls.empty()) << "told in a later turn";
  });
  t.run_until_parked();
  EXPECT_EQ(read_app([&](App& app) { return p[0].read(app).zoom_calls; }), std::vector<bool>{true});
  EXPECT_FALSE(context().closable) << "a zoomed group closes nothing";
  with_group([&](TabGroup& g, Window& w, Context<TabGroup>& cx) { g.set_zoomed(false, w, cx); });
  // One event for each change of state: the toggle zoomed in, and set_zoomed(false) zoomed out
  // again.
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<TabGroupEvent::ZoomIn>(emitted[0].kind));
  EXPECT_TRUE(std::holds_alternative<TabGroupEvent::ZoomOut>(emitted[1].kind));
}

}  // namespace
}  // namespace kit_dock_area_test
