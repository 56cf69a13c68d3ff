// Focus handles over the application's focus map, and a window's focus.
#include <gtest/gtest.h>

#include <thread>

#include "window_test_support.h"
#include "zoda_test/focus_root.h"
#include "zoda/platform/keystroke.h"

namespace zoda_window_test {
namespace {

using zoda::FocusHandle;
using zoda::FocusId;
using zoda::WeakFocusHandle;
using zoda::window::FocusMap;

// The index comes first and the version second, separated by "v".
TEST(FocusId, DebugText) { EXPECT_EQ((FocusId{3, 1}).debug_string(), "FocusId(3v1)"); }

// An id is an index plus a version. Once the last handle goes, the slot stays in the map until
// free_unused is called, but the id can no longer be revived. The next handle takes the same index
// under a different version, so the old id does not resolve to the new handle.
TEST(FocusMap, ReleasedIdsComeBackUnderNewVersions) {
  auto map = std::make_shared<FocusMap>();
  FocusId old_id;
  {
    FocusHandle handle = FocusHandle::make(map);
    old_id = handle.id();
    WeakFocusHandle weak = handle.downgrade();
    EXPECT_TRUE(weak.upgrade().has_value());
    FocusHandle copy = handle;
    EXPECT_EQ(copy.id(), old_id);
  }
  EXPECT_TRUE(map->has_released());
  // Not freed yet, but no longer counted: neither a weak handle nor for_id revives it.
  EXPECT_FALSE(WeakFocusHandle(old_id, map).upgrade().has_value());
  EXPECT_FALSE(FocusHandle::for_id(old_id, map).has_value());
  // Finding the unused ids and freeing them are two steps, so an id may be counted again in
  // between; free_unused has to cope with that.
  std::vector<FocusId> unused = map->unused_ids();
  ASSERT_EQ(unused, std::vector<FocusId>{old_id});
  map->free_unused(unused);
  EXPECT_EQ(map->len(), 0u);
  FocusHandle reused = FocusHandle::make(map);
  EXPECT_EQ(reused.id().index, old_id.index);
  EXPECT_NE(reused.id(), old_id);
  EXPECT_FALSE(FocusHandle::for_id(old_id, map).has_value());
  EXPECT_TRUE(FocusHandle::for_id(reused.id(), map).has_value());
}

// Two ids are in the map and just the dropped one is listed as unused. The still counted id is
// then passed to free_unused directly, and it must stay alive: being in the list is not enough to
// be freed.
TEST(FocusMap, AnIdCountedAgainBeforeTheFlushIsNotFreed) {
  auto map = std::make_shared<FocusMap>();
  FocusHandle keep = FocusHandle::make(map);
  FocusId id = keep.id();
  std::optional<FocusHandle> dropped = FocusHandle::make(map);
  std::vector<FocusId> unused;
  dropped.reset();
  unused = map->unused_ids();
  EXPECT_EQ(unused.size(), 1u);
  map->free_unused({id});  // still counted: stays
  EXPECT_TRUE(map->is_alive(id));
}

// A handle carries its own copy of the tab settings. The copy made before the change still says
// false, whereas one made afterwards has the new values. The map is updated too, since for_id
// builds a handle with index -2 from nothing but the id.
TEST(FocusHandle, TabSettingsReachLaterCopiesOnly) {
  auto map = std::make_shared<FocusMap>();
  FocusHandle first = FocusHandle::make(map);
  FocusHandle before = first;
  FocusHandle stop = std::move(first).tab_stop(true).tab_index(-2);
  FocusHandle after = stop;
  EXPECT_TRUE(stop.get_tab_stop());
  EXPECT_FALSE(before.get_tab_stop());
  EXPECT_TRUE(after.get_tab_stop());
  EXPECT_EQ(after.get_tab_index(), -2);
  EXPECT_EQ(FocusHandle::for_id(stop.id(), map)->get_tab_index(), -2);
}

// The reset releases the test's one reference to the map. The living handle does not keep the map
// alive, as the failing upgrade shows, so copying and destroying handles has to work without it.
TEST(FocusHandle, HandlesOutliveTheMapQuietly) {
  auto map = std::make_shared<FocusMap>();
  FocusHandle handle = FocusHandle::make(map);
  WeakFocusHandle weak = handle.downgrade();
  map.reset();
  FocusHandle copy = handle;  // counts nothing
  EXPECT_FALSE(weak.upgrade().has_value());
}

// Four threads make 2000 copies and weak upgrades each while the original handle holds its count.
// Afterwards the id must be alive and nothing may be listed as unused.
TEST(FocusHandle, CopiesAndDropsOnManyThreads) {
  auto map = std::make_shared<FocusMap>();
  FocusHandle handle = FocusHandle::make(map);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int n = 0; n < 2000; ++n) {
        FocusHandle copy = handle;
        (void)copy.downgrade().upgrade();
      }
    });
  // All threads are joined before the map is read, so the two expectations see the final counts.
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(map->is_alive(handle.id()));
  EXPECT_TRUE(map->unused_ids().empty());
}

std::vector<zoda::Keystroke> one_keystroke() { return {*zoda::Keystroke::parse("ctrl-k")}; }

TEST(WindowFocus, FocusAndBlurCountChangesAndClearKeystrokes) {
  TestApp t;
  in_window(t, [](Window& w, App& app) {
    FocusHandle handle = app.focus_handle();
    w.set_pending_keystrokes(one_keystroke());
    // Later values are compared with this reading, so the test does not depend on what was counted
    // while the window was opened.
    uint64_t counter = w.focus_counter();
    w.focus(handle);
    EXPECT_EQ(w.focus_counter(), counter + 1);
    EXPECT_TRUE(w.pending_keystrokes().empty());
    ASSERT_TRUE(w.focused(app).has_value());
    EXPECT_EQ(w.focused(app)->id(), handle.id());

    // The focused handle again: nothing happens, pending keystrokes stay.
    w.set_pending_keystrokes(one_keystroke());
    handle.focus(w, app);
    EXPECT_EQ(w.focus_counter(), counter + 1);
    EXPECT_EQ(w.pending_keystrokes().size(), 1u);

    w.blur();
    EXPECT_EQ(w.focus_counter(), counter + 2);
    EXPECT_FALSE(w.focused_id().has_value());

    // Blurring with nothing focused clears the keystrokes and refreshes, but counts nothing.
    w.set_pending_keystrokes(one_keystroke());
    (void)w.draw(app);
    // Drawn before the blur so that the refreshing flag read below is the work of the blur and not
    // left over from earlier calls.
    w.blur();
    EXPECT_EQ(w.focus_counter(), counter + 2);
    EXPECT_TRUE(w.pending_keystrokes().empty());
    EXPECT_TRUE(w.is_refreshing());
  });
}

// Takes three updates: the focused handle dies inside the first, the second finds no focus, and
// the third gets a handle with the same index but a new version.
TEST(WindowFocus, DroppingTheLastHandleBlursAtTheFlushAndTheSlotIsReused) {
  TestApp t;
  zoda::WindowHandle<Root> window = open_root_window(t);
  FocusId old_id;
  t.update([&](App& app) {
    (void)app.update_window(window, [&](zoda::AnyView, Window& w, App& app) {
      // Local to this callback, so the last handle is gone before the update ends and the flush
      // runs.
      FocusHandle handle = app.focus_handle();
      old_id = handle.id();
      w.focus(handle);
      // The blur runs inside the flush while the table is unlocked: handles may be made,
      // copied and dropped by what it runs.
      (void)w.new_focus_lost_listener([](Window&, App& app) {
        FocusHandle made = app.focus_handle();
        FocusHandle copy = made;
        return true;
      });
    });
  });
  std::optional<FocusId> focused;
  t.update([&](App& app) {
    (void)app.update_window(window, [&](zoda::AnyView, Window& w, App&) { focused = w.focused_id(); });
  });
  EXPECT_FALSE(focused.has_value());
  t.update([&](App& app) {
    FocusHandle fresh = app.focus_handle();
    EXPECT_EQ(fresh.id().index, old_id.index);
    EXPECT_NE(fresh.id(), old_id);
  });
}

// Both questions are answered from the drawn frame, so inner is declared and focused and the
// window drawn before they are asked. With inner alone on the path, it contains the focus and lies
// within it, while outer, which no element declared, does not contain it.
TEST(WindowFocus, ContainsAndWithinFocusedFollowTheRenderedFocusPath) {
  TestApp t;
  in_window(t, [](Window& w, App& app) {
    FocusHandle outer = app.focus_handle();
    FocusHandle inner = app.focus_handle();
    EXPECT_FALSE(inner.contains_focused(w, app));  // nothing focused
    zoda_test::declare_focus(w, app, {inner});
    w.focus(inner);
    w.draw(app).clear(app);  // the rendered path is the focused element alone
    EXPECT_TRUE(inner.contains_focused(w, app));
    EXPECT_TRUE(inner.within_focused(w, app));
    EXPECT_FALSE(outer.contains_focused(w, app));
  });
}

}  // namespace
}  // namespace zoda_window_test
