// The effect queue and its flush: order, de-duplication, releases, frame requests.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app_test_support.h"

namespace zoda_app_test {
namespace {

// Checks what happens between the moment an App update queues effects and the moment its flush has
// drained them. A typical case builds entities and observers in one update, causes effects in
// later ones, and then looks at what the callbacks counted or logged. Results of queued work are
// checked after the outermost update has returned, because the flush runs at its end. The window
// cases add record_entities_accessed, which ties an entity to the windows that read it, so a
// notify can be followed to a dirty flag and a scheduled frame. Subscriptions are held in locals
// because dropping one ends its observer.
struct Leaf {};
// The handle is optional so that the release listener can drop it by hand and cause a second
// release inside the first.
struct Holder {
  std::optional<Entity<Leaf>> leaf;
};

// run is a plain function pointer, so the lambdas in the table cannot capture anything: what a
// case needs comes through t or is made inside it.
struct Case {
  const char* name;
  void (*run)(TestApp& t);
};

const Case kFlushCases[] = {
    {"two notifies run an observer once; a third from inside it runs it again in the same flush",
     [](TestApp& t) {
       Entity<Counter> e = make<Counter>(t);
       int runs = 0;
       Subscription s = t.update([&](App& app) {
         return app.observe(e, [&](Entity<Counter> c, App& inner) {
           // The guard ends the chain, since an unconditional notify would requeue the observer
           // for ever. Trace: the two queued notifies merge into run 1, run 1 queues one more, run
           // 2 queues nothing, so runs ends at 2.
           if (++runs == 1) inner.notify(c.entity_id());
         });
       });
       t.update([&](App& app) {
         app.notify(e.entity_id());
         app.notify(e.entity_id());
         EXPECT_EQ(runs, 0);  // nothing runs before the outermost update ends
       });
       EXPECT_EQ(runs, 2);
     }},
    {"an observer answering false runs once",
     [](TestApp& t) {
       Entity<Counter> e = make<Counter>(t);
       int runs = 0;
       Subscription s = t.update([&](App& app) {
         // This form takes a bare entity id and a callback whose answer decides its future. After
         // the false of the first update the observer is removed, so the second notify finds
         // nobody and runs stays at 1.
         return app.new_observer(e.entity_id(), [&](App&) {
           ++runs;
           return false;
         });
       });
       t.update([&](App& app) { app.notify(e.entity_id()); });
       t.update([&](App& app) { app.notify(e.entity_id()); });
       EXPECT_EQ(runs, 1);
     }},
    {"an observer added during a flush misses the effect being handled",
     [](TestApp& t) {
       Entity<Counter> e = make<Counter>(t);
       int late_runs = 0;
       // Lives outside the callback, because a Subscription local to it would end the late
       // observer as soon as the callback returned.
       std::optional<Subscription> late;
       Subscription first = t.update([&](App& app) {
         return app.observe(e, [&](Entity<Counter> c, App& inner) {
           // The first notify registers the late observer here. The second finds late set and
           // registers no other, so late_runs counts a single observer.
           if (!late) late = inner.observe(c, [&](Entity<Counter>, App&) { ++late_runs; });
         });
       });
       t.update([&](App& app) { app.notify(e.entity_id()); });
       EXPECT_EQ(late_runs, 0);
       t.update([&](App& app) { app.notify(e.entity_id()); });
       EXPECT_EQ(late_runs, 1);
     }},
    {"a release inside a release listener is handled before the next effect",
     [](TestApp& t) {
       Log log;
       Entity<Leaf> leaf = t.update([&](App& app) {
         // The closure gets the Context before the Leaf exists, so the release listener is in
         // place by the time the value is returned. detach lets the listener stay without a
         // Subscription to hold.
         return app.new_entity<Leaf>([&](Context<Leaf>& cx) {
           cx.on_release([&](Leaf&, App&) { log.push_back("leaf released"); }).detach();
           return Leaf{};
         });
       });
       std::optional<Entity<Holder>> holder = t.update([&](App& app) {
         return app.new_entity<Holder>([&](Context<Holder>& cx) {
           cx.on_release([&](Holder& h, App&) {
               log.push_back("holder released");
               h.leaf.reset();  // the leaf's last handle
             }).detach();
           // Copies the handle, so the leaf now has two: the local one and the holder's. The local
           // one has to go before the test, or the reset in the listener would not be the last.
           return Holder{leaf};
         });
       });
       { Entity<Leaf> gone = std::move(leaf); }  // only the holder's handle is left
       // Dropping the holder and queueing the Defer happen in one update. The leaf's release
       // becomes due only while the holder's listener runs, after the Defer was queued, and still
       // comes ahead of it in the log.
       t.update([&](App& app) {
         holder.reset();
         app.defer([&](App&) { log.push_back("deferred"); });
       });
       EXPECT_EQ(log, (Log{"holder released", "leaf released", "deferred"}));
     }},
    {"an Emit of one type skips a subscriber of another type, which stays",
     [](TestApp& t) {
       Entity<Counter> e = make<Counter>(t);
       int others = 0;
       Subscription s =
           t.update([&](App& app) { return app.subscribe<Other>(e, [&](Entity<Counter>, const Other&, App&) { ++others; }); });
       // The subscriber watches the right entity but another event type, so Changed passes it by.
       // The Other emitted next does reach it, which shows that the mismatch skipped the
       // subscriber without removing it.
       t.update([&](App& app) { e.update(app, [](Counter&, Context<Counter>& cx) { cx.emit(Changed{1}); }); });
       EXPECT_EQ(others, 0);
       t.update([&](App& app) { e.update(app, [](Counter&, Context<Counter>& cx) { cx.emit(Other{}); }); });
       EXPECT_EQ(others, 1);
     }},
    {"EntityCreated without a window runs observers without one and leaves entity_window alone",
     [](TestApp& t) {
       int created = 0;
       // Null from the start, so the check on seen means something only together with created
       // being 1, which proves that the observer ran.
       Window* seen = nullptr;
       Subscription s = t.update([&](App& app) {
         return app.observe_new<Counter>([&](Counter&, Window* window, Context<Counter>&) {
           ++created;
           seen = window;
         });
       });
       // This case opens no window; the id is just a value to be found again later.
       WindowId elsewhere{7, 1};
       Entity<Counter> e = t.update([&](App& app) {
         Entity<Counter> made = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
         // Set before the flush handles the creation. If handling a creation without a window
         // wrote that absence over the entry, the last check would not find elsewhere.
         app.ensure_window(made.entity_id(), elsewhere);
         return made;
       });
       EXPECT_EQ(created, 1);
       EXPECT_EQ(seen, nullptr);
       t.read([&](const App& app) { EXPECT_EQ(app.window_for_entity(e.entity_id()), elsewhere); });
     }},
    {"a Defer that queues a Defer sees it run in the same flush after earlier effects",
     [](TestApp& t) {
       Log log;
       t.update([&](App& app) {
         app.defer([&](App& inner) {
           log.push_back("first");
           // Queued while "second" is already waiting, so it goes behind it. The flush keeps
           // taking effects until none is left, hence no further update is needed to see it run.
           inner.defer([&](App&) { log.push_back("queued by first"); });
         });
         app.defer([&](App&) { log.push_back("second"); });
       });
       EXPECT_EQ(log, (Log{"first", "second", "queued by first"}));
     }},
    {"without windows nothing asks for a frame and the event arena is still cleared",
     [](TestApp& t) {
       Entity<Counter> e = make<Counter>(t);
       size_t during = 0;
       Subscription s = t.update([&](App& app) {
         // Measured during delivery, when the one emitted event is still held in the arena, so the
         // length is 1. The zero found afterwards is therefore a real clearing and not an arena
         // that was never used.
         return app.subscribe<Changed>(e, [&](Entity<Counter>, const Changed&, App& inner) { during = inner.event_arena().len(); });
       });
       t.update([&](App& app) { e.update(app, [](Counter&, Context<Counter>& cx) { cx.emit(Changed{3}); }); });
       EXPECT_EQ(during, 1u);
       t.read([&](const App& app) { EXPECT_TRUE(app.windows().empty()); });
       t.with_app([&](App& app) { EXPECT_EQ(app.event_arena().len(), 0u); });
     }},
    {"ensure_window keeps the first window; a frame that reads the entity moves it",
     [](TestApp& t) {
       Entity<Counter> e = make<Counter>(t);
       WindowHandle<Root> window = open_root_window(t);
       t.update([&](App& app) {
         app.ensure_window(e.entity_id(), WindowId{5, 1});
         // Ignored although this window exists and the one stored before does not: the first entry
         // for an entity stays.
         app.ensure_window(e.entity_id(), window.window_id());
         EXPECT_EQ(app.window_for_entity(e.entity_id()), (WindowId{5, 1}));
         (void)app.update_window(window, [&](AnyView, Window& w, App& inner) {
           // Unlike ensure_window, recording a read overwrites the stored window. The change is
           // visible straight away, before the update ends.
           inner.record_entities_accessed(w.window_id(), w.invalidator(), {e.entity_id()});
         });
         EXPECT_EQ(app.window_for_entity(e.entity_id()), window.window_id());
       });
     }},
    {"an entity two windows read by turns goes to the last that read it, and notifying it dirties both",
     [](TestApp& t) {
       Entity<Counter> e = make<Counter>(t);
       WindowHandle<Root> first = open_root_window(t);
       WindowHandle<Root> second = open_root_window(t);
       // Stands in for one frame of the window, handing over the set of entities that the frame
       // read.
       auto record = [&](WindowHandle<Root> window) {
         t.update([&](App& app) {
           (void)app.update_window(window, [&](AnyView, Window& w, App& inner) {
             inner.record_entities_accessed(w.window_id(), w.invalidator(), {e.entity_id()});
           });
         });
       };
       auto owner = [&] {
         std::optional<WindowId> found;
         t.read([&](const App& app) { found = app.window_for_entity(e.entity_id()); });
         return found;
       };
       record(first);
       record(first);
       record(second);
       EXPECT_EQ(owner(), second.window_id());
       record(first);  // what it read the last time, after the other window's record
       // The set that first recorded here equals its previous one. Skipping the work for an
       // unchanged set would leave second as the owner, so the claim has to be renewed even then.
       EXPECT_EQ(owner(), first.window_id());
       record(first);
       EXPECT_EQ(owner(), first.window_id());
       bool dirty[2] = {false, false};
       t.update([&](App& app) {
         // Both flags are cleared first, so that a true read below comes from the notify and not
         // from an earlier event.
         for (WindowHandle<Root> w : {first, second})
           (void)app.update_window(w, [](AnyView, Window& window, App&) { window.invalidator().set_dirty(false); });
         app.notify(e.entity_id());
         int i = 0;
         // Read in the same update as the notify, so the windows are marked by the call itself and
         // not by the flush. The counter i follows the list: dirty[0] belongs to first, dirty[1]
         // to second.
         for (WindowHandle<Root> w : {first, second})
           (void)app.update_window(w, [&](AnyView, Window& window, App&) { dirty[i++] = window.invalidator().is_dirty(); });
       });
       EXPECT_TRUE(dirty[0]);
       EXPECT_TRUE(dirty[1]);
     }},
    {"an entity the next frame no longer reads stops dirtying the window; one read by both still does",
     [](TestApp& t) {
       Entity<Counter> dropped = make<Counter>(t);
       Entity<Counter> kept = make<Counter>(t);
       WindowHandle<Root> window = open_root_window(t);
       t.platform_window(window).simulate_frame_request();
       auto record = [&](std::vector<EntityId> ids) {
         t.update([&](App& app) {
           (void)app.update_window(window, [&](AnyView, Window& w, App& inner) {
             zoda::app::AccessedSet accessed(ids.begin(), ids.end());
             // The new set replaces the window's previous one as a whole; an id left out of it
             // loses its tie to the window.
             inner.record_entities_accessed(w.window_id(), w.invalidator(), accessed);
           });
         });
       };
       // Clears the flag, notifies and reads the flag within one update, so the answer reflects
       // this notify alone and repeated calls do not affect one another.
       auto dirty_after_notify = [&](const Entity<Counter>& e) {
         bool dirty = false;
         t.update([&](App& app) {
           (void)app.update_window(window, [](AnyView, Window& w, App&) { w.invalidator().set_dirty(false); });
           app.notify(e.entity_id());
           (void)app.update_window(window, [&](AnyView, Window& w, App&) { dirty = w.invalidator().is_dirty(); });
         });
         return dirty;
       };
       // Trace: after {dropped, kept} and then {kept}, only kept still marks the window. The third
       // set brings dropped back, which shows that a removed tie can be made again.
       record({dropped.entity_id(), kept.entity_id()});
       record({kept.entity_id()});
       EXPECT_FALSE(dirty_after_notify(dropped));
       EXPECT_TRUE(dirty_after_notify(kept));
       record({kept.entity_id(), dropped.entity_id()});
       EXPECT_TRUE(dirty_after_notify(dropped)) << "read again";
     }},
    {"notifying an entity a window drew marks the window dirty, asks for a frame and runs observers",
     [](TestApp& t) {
       Entity<Counter> e = make<Counter>(t);
       WindowHandle<Root> window = open_root_window(t);
       t.platform_window(window).simulate_frame_request();  // the first frame reaches the screen
       int runs = 0;
       Subscription s = t.update([&](App& app) { return app.observe(e, [&](Entity<Counter>, App&) { ++runs; }); });
       // A baseline, since opening the window and its first frame may have scheduled frames
       // already.
       size_t frames = t.platform_window(window).scheduled_frames();
       t.update([&](App& app) {
         (void)app.update_window(window, [&](AnyView, Window& w, App& inner) {
           inner.record_entities_accessed(w.window_id(), w.invalidator(), {e.entity_id()});
           // The phase is set by hand to imitate a notify from within painting. It must return to
           // None, or the later notify would count as part of drawing too.
           w.invalidator().set_draw_phase(zoda::window::DrawPhase::Paint);
           inner.notify(e.entity_id());  // while drawing: only the view is marked
           w.invalidator().set_draw_phase(zoda::window::DrawPhase::None);
           EXPECT_TRUE(w.invalidator().is_view_dirty(e.entity_id()));
           EXPECT_FALSE(w.invalidator().is_dirty());
         });
       });
       // The notify made while painting left nothing for the flush: no observer ran and no frame
       // was asked for.
       EXPECT_EQ(runs, 0);
       EXPECT_EQ(t.platform_window(window).scheduled_frames(), frames);
       // The same call outside drawing has all three effects: runs goes from 0 to 1, one frame is
       // scheduled, and the window is dirty.
       t.update([&](App& app) { app.notify(e.entity_id()); });
       EXPECT_EQ(runs, 1);
       EXPECT_EQ(t.platform_window(window).scheduled_frames(), frames + 1);
       (void)t.update([&](App& app) {
         return app.update_window(window, [](AnyView, Window& w, App&) { EXPECT_TRUE(w.invalidator().is_dirty()); });
       });
     }},
    {"refresh_windows marks every window refreshing and dirty",
     [](TestApp& t) {
       WindowHandle<Root> a = open_root_window(t);
       WindowHandle<Root> b = open_root_window(t);
       // Once their first frames reached the screen, neither needs a frame.
       t.platform_window(a).simulate_frame_request();
       t.platform_window(b).simulate_frame_request();
       // Each window has its own baseline, so a single window asking twice cannot pass for two
       // windows asking once.
       size_t frames_a = t.platform_window(a).scheduled_frames();
       size_t frames_b = t.platform_window(b).scheduled_frames();
       t.update([](App& app) { app.refresh_windows(); });
       EXPECT_EQ(t.platform_window(a).scheduled_frames(), frames_a + 1);
       EXPECT_EQ(t.platform_window(b).scheduled_frames(), frames_b + 1);
       for (const auto& handle : {a, b}) {
         (void)t.update([&](App& app) {
           // Checked in a later update, so the mark has to outlast the flush that scheduled the
           // frame.
           return app.update_window(handle, [](AnyView, Window& w, App&) { EXPECT_TRUE(w.is_refreshing()); });
         });
       }
     }},
};

// Each case gets a new TestApp, so no entity or observer carries over, and the handles and
// subscriptions local to a case are gone before its app is. The trace puts the case name into a
// failure, as all cases share one test.
TEST(Flush, Cases) {
  for (const Case& c : kFlushCases) {
    SCOPED_TRACE(c.name);
    TestApp t;
    c.run(t);
  }
}

TEST(Flush, AReleasedFocusHandleBlursTheWindowFocusedOnIt) {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  // Held in an optional so that the last handle can be dropped at a chosen point.
  std::optional<zoda::FocusHandle> focus = t.update([](App& app) { return app.focus_handle(); });
  auto focused = [&] {
    return *t.update([&](App& app) {
      return app.update_window(window, [](AnyView, Window& w, App&) { return w.focused_id(); });
    });
  };
  (void)t.update([&](App& app) { return app.update_window(window, [&](AnyView, Window& w, App&) { w.focus(*focus); }); });
  // Saved while the handle exists, because it is gone after the reset.
  zoda::FocusId id = focus->id();
  EXPECT_EQ(focused(), id);
  focus.reset();  // the last handle: the next flush blurs the window
  // An empty update, made for its flush alone: the reset above happened outside any update and so
  // had no flush of its own.
  t.update([](App&) {});
  EXPECT_EQ(focused(), std::nullopt);
}

}  // namespace
}  // namespace zoda_app_test
