// The system window tab controller: groups, selection, merging, moving, and the platform
// window's events that feed it (fed by tests: X11 reports no native tab groups).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "zoda/app/window_tabs.h"

namespace zoda_app_test {
namespace {

using zoda::AnyWindowHandle;
using zoda::Duration;
using zoda::SystemWindowTab;
using zoda::SystemWindowTabController;

using Groups = std::vector<std::pair<size_t, std::vector<WindowId>>>;

// Stamps the tab with the test dispatcher's clock, which moves when a test advances it. Stamps can
// therefore be compared for equality with now().
SystemWindowTab tab(TestApp& t, const AnyWindowHandle& window, std::string title = "") {
  return SystemWindowTab::make(std::move(title), window, t.dispatcher().now());
}

// No window is open behind this handle. The grouping tests need just ids, and the id built here
// equals id(index) because both use the same second field.
SystemWindowTab fake(TestApp& t, uint32_t index) {
  return tab(t, AnyWindowHandle(WindowId{index, 1}, zoda::type_id<Root>()));
}
WindowId id(uint32_t index) { return WindowId{index, 1}; }

// Copies the groups into plain keys and ids, in the controller's iteration order and with the tabs
// in their order within the group. The expected values below depend on both orders.
Groups groups(TestApp& t) {
  return t.read([](const App& app) {
    Groups out;
    for (const auto& [key, tabs] : app.global<SystemWindowTabController>().tab_groups()) {
      std::vector<WindowId> ids;
      for (const SystemWindowTab& entry : tabs) ids.push_back(entry.id);
      out.emplace_back(key, std::move(ids));
    }
    return out;
  });
}

// `window` is the tab to add and `listed` is the group as the platform would report it, normally
// including that window.
void add(TestApp& t, uint32_t window, std::vector<uint32_t> listed) {
  std::vector<SystemWindowTab> group;
  for (uint32_t index : listed) group.push_back(fake(t, index));
  t.update([&](App& app) { SystemWindowTabController::add_tab(app, id(window), std::move(group)); });
}

TEST(WindowTabs, AddJoinsTheGroupWhoseWindowsMatchExactlyElseFoundsOne) {
  TestApp t;
  add(t, 1, {1});                 // alone: founds group 0
  add(t, 2, {1, 2});              // the others are {1}: joins group 0
  add(t, 4, {4, 2, 1});           // listed first, still joins at the end
  add(t, 5, {5, 1});              // {1} matches nothing now: a group of its own, in the platform's order
  add(t, 6, {1, 6, 9});           // nothing matches {1, 9}
  add(t, 7, {1, 2});              // a list without the window is discarded
  // Window 1 ends up in three groups. Joining or founding a group does not take a tab out of the
  // groups that hold it already.
  EXPECT_EQ(groups(t), (Groups{{0, {id(1), id(2), id(4)}}, {1, {id(5), id(1)}}, {2, {id(1), id(6), id(9)}}}));
}

TEST(WindowTabs, KeysGrowFromTheLargestInUse) {
  TestApp t;
  add(t, 1, {1});
  add(t, 2, {2});
  add(t, 3, {3});
  std::optional<SystemWindowTab> removed =
      t.update([](App& app) { return SystemWindowTabController::remove_tab(app, id(2)); });
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->id, id(2));
  // Removing window 2 emptied group 1, so that group is gone and keys 0 and 2 remain. The new key
  // is the largest plus one, 3, and the gap at 1 is not filled.
  add(t, 4, {4});
  EXPECT_EQ(groups(t), (Groups{{0, {id(1)}}, {2, {id(3)}}, {3, {id(4)}}}));
  // Removing an id that is in no group gives back nothing.
  EXPECT_FALSE(t.update([](App& app) { return SystemWindowTabController::remove_tab(app, id(9)); }));
}

TEST(WindowTabs, MergeAndMove) {
  TestApp t;
  add(t, 1, {1});
  add(t, 2, {2});
  // The other listed window is 2, which matches group 1 exactly, so 3 joins it. Before the merge
  // the groups are {1}, {2, 3} and {4}.
  add(t, 3, {2, 3});
  add(t, 4, {4});
  // The group that holds the given window comes first with its order kept, then the other groups
  // follow in key order: 2, 3, then 1, then 4. The merged group has key 0.
  t.update([](App& app) { SystemWindowTabController::merge_all_windows(app, id(3)); });
  EXPECT_EQ(groups(t), (Groups{{0, {id(2), id(3), id(1), id(4)}}}));
  // Window 1 leaves the merged group and founds one under the next key, 1. The tabs left behind
  // keep their order.
  t.update([](App& app) { SystemWindowTabController::move_tab_to_new_window(app, id(1)); });
  EXPECT_EQ(groups(t), (Groups{{0, {id(2), id(3), id(4)}}, {1, {id(1)}}}));
  // Window 8 is in no group, so neither moving nor merging it changes the groups.
  t.update([](App& app) { SystemWindowTabController::move_tab_to_new_window(app, id(8)); });
  t.update([](App& app) { SystemWindowTabController::merge_all_windows(app, id(8)); });
  EXPECT_EQ(groups(t), (Groups{{0, {id(2), id(3), id(4)}}, {1, {id(1)}}}));
}

TEST(WindowTabs, AnIdInTwoGroupsIsUpdatedAndRemovedInBoth) {
  TestApp t;
  add(t, 1, {1});
  add(t, 2, {2});
  // Without window 1 the list is {2}, which matches group 1, so the tab is appended there while
  // its entry in group 0 stays.
  add(t, 1, {2, 1});  // window 1 joins window 2's group as well
  add(t, 3, {3});
  ASSERT_EQ(groups(t), (Groups{{0, {id(1)}}, {1, {id(2), id(1)}}, {2, {id(3)}}}));
  // Moves the clock on, so that a new stamp differs from those given when the tabs were made.
  t.advance_clock(Duration::milliseconds(5));
  zoda::Instant now = t.dispatcher().now();
  t.update([](App& app) { SystemWindowTabController::update_last_active(app, id(1)); });
  t.read([&](const App& app) {
    // Compares two conditions in one check: a tab carries the new stamp exactly when it belongs to
    // window 1. This covers both of its entries and also proves that the others were left alone.
    for (const auto& [key, tabs] : app.global<SystemWindowTabController>().tab_groups())
      for (const SystemWindowTab& entry : tabs) EXPECT_EQ(entry.last_active == now, entry.id == id(1)) << key;
  });
  std::optional<SystemWindowTab> removed = t.update([](App& app) { return SystemWindowTabController::remove_tab(app, id(1)); });
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->id, id(1));
  // Group 0 held nothing but window 1 and disappears, while group 1 keeps window 2. One tab is
  // returned although two entries were removed.
  EXPECT_EQ(groups(t), (Groups{{1, {id(2)}}, {2, {id(3)}}}));
}

TEST(WindowTabs, EveryOperationNotifiesTheObserversAndVisibilityKeepsTheFirstReport) {
  TestApp t;
  int notified = 0;
  zoda::Subscription s = t.update([&](App& app) {
    return app.observe_global<SystemWindowTabController>([&notified](App&) { ++notified; });
  });
  t.update([](App& app) { SystemWindowTabController::init_visible(app, true); });
  t.update([](App& app) { SystemWindowTabController::init_visible(app, false); });
  // Window 7 has no tab and the second init_visible changed nothing, yet both calls count as
  // notifications. Observers must not take a notification as proof of a change.
  t.update([](App& app) { SystemWindowTabController::update_last_active(app, id(7)); });
  EXPECT_EQ(notified, 3);
  EXPECT_EQ(t.read([](const App& app) { return app.global<SystemWindowTabController>().visible(); }), true);
  // Unlike init_visible, set_visible replaces a value that was reported before.
  t.update([](App& app) { SystemWindowTabController::set_visible(app, false); });
  EXPECT_EQ(t.read([](const App& app) { return app.global<SystemWindowTabController>().visible(); }), false);
}

// ---- with real windows

struct Three {
  TestApp t;
  std::vector<WindowHandle<Root>> windows;
  // Puts three real windows into one group in the order they were opened. No group exists yet for
  // the other two to match, so the list founds group 0. Deactivating the windows and running the
  // queued work afterwards means that a true in active() comes from the step under test.
  Three() {
    for (int i = 0; i < 3; ++i) windows.push_back(open_root_window(t));
    std::vector<SystemWindowTab> group;
    for (const auto& w : windows) group.push_back(tab(t, w, "tab"));
    t.update([&](App& app) { SystemWindowTabController::add_tab(app, windows[0].window_id(), group); });
    for (const auto& w : windows) t.platform_window(w).simulate_activation(false);
    t.run_until_parked();
  }
  // The result is in opening order, the same as the tab order in the group.
  std::vector<bool> active() {
    std::vector<bool> out;
    for (const auto& w : windows) out.push_back(t.platform_window(w).is_active());
    return out;
  }
};

TEST(WindowTabs, NextAndPreviousWrapAround) {
  Three f;
  // Window 2 is the last tab, so the next one wraps round to window 0.
  f.t.platform_window(f.windows[2]).simulate_select_next_tab();
  f.t.run_until_parked();
  EXPECT_EQ(f.active(), (std::vector<bool>{true, false, false}));
  // Clears the result of the first step, so that the window activated by the second one stands
  // alone. The tab before the first is the last, window 2.
  f.t.platform_window(f.windows[0]).simulate_activation(false);
  f.t.platform_window(f.windows[0]).simulate_select_previous_tab();
  f.t.run_until_parked();
  EXPECT_EQ(f.active(), (std::vector<bool>{false, false, true}));
  // The activation reached the window and stamped its tab.
  zoda::Instant stamped = f.t.read([&](const App& app) {
    // Window 2 is the last tab of its group, so back() is its entry.
    return app.global<SystemWindowTabController>().tabs(f.windows[2].window_id())->back().last_active;
  });
  EXPECT_EQ(stamped, f.t.dispatcher().now());
}

TEST(WindowTabs, OneTabSelectsItself) {
  TestApp t;
  WindowHandle<Root> w = open_root_window(t);
  t.update([&](App& app) { SystemWindowTabController::add_tab(app, w.window_id(), {tab(t, w)}); });
  t.platform_window(w).simulate_activation(false);
  // With one tab, the previous tab wraps round to the same window, which is activated again even
  // though it was inactive.
  t.update([&](App& app) { SystemWindowTabController::select_previous_tab(app, w.window_id()); });
  EXPECT_TRUE(t.platform_window(w).is_active());
}

TEST(WindowTabs, APlatformCloseRemovesTheWindowThenItsTabOnce) {
  Three f;
  int notified = 0;
  zoda::Subscription s = f.t.update([&](App& app) {
    return app.observe_global<SystemWindowTabController>([&notified](App&) { ++notified; });
  });
  // No update is running here, so the window and its tab are both gone when simulate_close
  // returns, without running the dispatcher. The count of 1 shows that the tab was removed by one
  // operation and not by each step.
  EXPECT_TRUE(f.t.platform_window(f.windows[1]).simulate_close());
  EXPECT_EQ(f.t.read([](const App& app) { return app.windows().size(); }), 2u);
  EXPECT_EQ(groups(f.t), (Groups{{0, {f.windows[0].window_id(), f.windows[2].window_id()}}}));
  EXPECT_EQ(notified, 1);

  // Closed while an update holds the App: both steps run once that update has ended.
  f.t.update([&](App& app) {
    EXPECT_TRUE(f.t.platform_window(f.windows[0]).simulate_close());
    // The App is in use, so the close cannot change it yet. Two tabs and two windows are what the
    // first close left, and they stay until the queued work runs after this update.
    EXPECT_EQ(app.global<SystemWindowTabController>().tab_groups().begin()->second.size(), 2u);
    EXPECT_EQ(app.windows().size(), 2u);
  });
  f.t.run_until_parked();
  EXPECT_EQ(f.t.read([](const App& app) { return app.windows().size(); }), 1u);
  EXPECT_EQ(groups(f.t), (Groups{{0, {f.windows[2].window_id()}}}));
  EXPECT_EQ(notified, 2);
}

TEST(WindowTabs, TabBarToggleAndWindowEventsReachTheController) {
  Three f;
  f.t.platform_window(f.windows[0]).simulate_toggle_tab_bar();
  f.t.run_until_parked();
  EXPECT_EQ(f.t.read([](const App& app) { return app.global<SystemWindowTabController>().visible(); }), true);
  // The middle window leaves group 0 and founds group 1. It is also the one that asks for the
  // merge below, so its group leads there and the order becomes 1, 0, 2 and not the original one.
  f.t.platform_window(f.windows[1]).simulate_move_tab_to_new_window();
  EXPECT_EQ(groups(f.t), (Groups{{0, {f.windows[0].window_id(), f.windows[2].window_id()}}, {1, {f.windows[1].window_id()}}}));
  f.t.platform_window(f.windows[1]).simulate_merge_all_windows();
  EXPECT_EQ(groups(f.t), (Groups{{0, {f.windows[1].window_id(), f.windows[0].window_id(), f.windows[2].window_id()}}}));
}

}  // namespace
}  // namespace zoda_app_test
