// The element state store: lending and storing per (global id, type), carry-over only of what a
// frame accessed or replayed, keyed entities and the fatal texts.
#include "zoda/window/frame/element_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "zoda_test/element_conformance.h"

namespace zoda_element_state_test {
namespace {

using zoda::App;
using zoda::ElementId;
using zoda::Entity;
using zoda::EntityId;
using zoda::GlobalElementId;
using zoda::Window;
using zoda_test::ElementWindow;

// Each name becomes one ElementId, in the order given, so path({"view", "a"}) and path({"view",
// "b"}) share their first component and are still two different ids.
GlobalElementId path(std::initializer_list<const char*> names) {
  std::vector<ElementId> ids;
  for (const char* n : names) ids.emplace_back(n);
  return GlobalElementId(ids);
}

// Reads the stored int (none the first time) and stores `store`.
std::optional<int> access(Window& window, const GlobalElementId& id, int store) {
  // The callback's pair is split: the first half is handed back to the caller, the second becomes
  // the state. Two calls storing 10 and then 20 under one id thus return none and then 10. The
  // template argument int is part of the key, so a state of another type under the same id is not
  // touched.
  return window.with_element_state<int>(
      id, [&](std::optional<int> state, Window&) { return std::pair<std::optional<int>, int>(state, store); });
}

// Counts its live instances.
struct Tracked {
  // Copying and moving count up as well, because the source of a move is still destroyed later and
  // counts down then. As a move constructor is declared, assignment is deleted, so each instance
  // comes from one of these three constructors and *live is the exact number of objects.
  explicit Tracked(int* live, int value) : live(live), value(value) { ++*live; }
  Tracked(const Tracked& o) : live(o.live), value(o.value) { ++*live; }
  Tracked(Tracked&& o) noexcept : live(o.live), value(o.value) { ++*live; }
  ~Tracked() { --*live; }
  // Points to a counter owned by the test. The destructor writes through it, so the counter has to
  // outlive each instance, also those the store holds.
  int* live;
  int value;
};

// Frame 1 stores 10, frame 2 reads it and stores 20, frame 3 does not ask for the id, and frame 4
// finds nothing: the 20 was dropped for want of one access. Frame 3 pushes no result, which is why
// four frames give three entries.
TEST(ElementState, LivesWhileAccessedAndIsDroppedAfterAFrameWithout) {
  ElementWindow w;
  GlobalElementId id = path({"root", "a"});
  std::vector<std::optional<int>> seen;
  for (int frame = 1; frame <= 4; ++frame) {
    w.frame([&](Window& window, App&) {
      if (frame != 3) seen.push_back(access(window, id, frame * 10));
      // Closes the frame's records after its accesses. What was accessed up to here is what the
      // next frame is expected to find; several last frames omit the call because no later frame
      // reads their states.
      window.finish_frame_records();
    });
  }
  // The outer parentheses keep the preprocessor from taking the commas in the braced list for
  // separators of macro arguments.
  EXPECT_EQ(seen, (std::vector<std::optional<int>>{std::nullopt, 10, std::nullopt}));
}

// The int and the string lie under the same id, yet neither sees the other, since the type belongs
// to the key. Within a frame a second access reads what the first one stored: 1 is stored, then
// returned while 2 takes its place, and 2 is what the next frame gets.
TEST(ElementState, TypesAreIndependentAndASecondAccessSeesTheFirst) {
  ElementWindow w;
  GlobalElementId id = path({"a"});
  w.frame([&](Window& window, App&) {
    EXPECT_EQ(access(window, id, 1), std::nullopt);
    EXPECT_EQ(access(window, id, 2), 1);
    // value_or turns a missing state into the text "none", so the result tells whether one was
    // there, while "kept" is stored for the next frame.
    std::string text = window.with_element_state<std::string>(id, [](std::optional<std::string> s, Window&) {
      return std::pair<std::string, std::string>(s.value_or("none"), "kept");
    });
    EXPECT_EQ(text, "none");
    window.finish_frame_records();
  });
  w.frame([&](Window& window, App&) {
    EXPECT_EQ(access(window, id, 3), 2);
    // The optional is dereferenced without a test because frame one left a string under this key.
    EXPECT_EQ((window.with_element_state<std::string>(
                  id, [](std::optional<std::string> s, Window&) { return std::pair(*s, *s); })),
              "kept");
  });
}

// The outer access finds no state and is still running when the inner one asks for the same key,
// so the inner one finds none either and stores value 2. When the outer one returns, its value 1
// takes that place, and 1 is what the next frame reads.
TEST(ElementState, ANestedAccessCreatesItsOwnStateThatTheOuterOneReplaces) {
  ElementWindow w;
  GlobalElementId id = path({"a"});
  int live = 0;
  w.frame([&](Window& window, App&) {
    window.with_element_state<Tracked>(id, [&](std::optional<Tracked> outer, Window& inner_window) {
      EXPECT_FALSE(outer.has_value());
      inner_window.with_element_state<Tracked>(id, [&](std::optional<Tracked> inner, Window&) {
        EXPECT_FALSE(inner.has_value());  // the outer access holds the value
        return std::pair<int, Tracked>(0, Tracked(&live, 2));
      });
      // The inner callback's temporaries are gone by now, so the one instance left is the inner
      // state in the store.
      EXPECT_EQ(live, 1);
      return std::pair<int, Tracked>(0, Tracked(&live, 1));
    });
    EXPECT_EQ(live, 1);  // the inner state was dropped when the outer one was stored
    window.finish_frame_records();
  });
  w.frame([&](Window& window, App&) {
    window.with_element_state<Tracked>(id, [&](std::optional<Tracked> s, Window&) {
      EXPECT_EQ(s->value, 1);
      // Hands the lent instance back by moving it, which keeps value 1 as the state for the
      // following frame.
      return std::pair<int, Tracked>(0, std::move(*s));
    });
    window.finish_frame_records();
  });
  // Two frames without an access, with the count read after both, so the test does not fix in
  // which of them the state goes. They also release the last instance while live still exists:
  // live is declared after w and is destroyed before it.
  w.frame([&](Window& window, App&) { window.finish_frame_records(); });
  w.frame([&](Window& window, App&) { window.finish_frame_records(); });
  EXPECT_EQ(live, 0);
}

// The state arrives as a double optional. The outer one is empty when no id was passed; the inner
// one is empty when there is an id but nothing stored under it yet.
TEST(ElementState, OptionalStateWithoutAnIdKeepsNothing) {
  ElementWindow w;
  GlobalElementId id = path({"a"});
  int live = 0;
  w.frame([&](Window& window, App&) {
    bool had_id = window.with_optional_element_state<Tracked>(nullptr, [&](std::optional<std::optional<Tracked>> s, Window&) {
      return std::pair<bool, std::optional<Tracked>>(s.has_value(), Tracked(&live, 1));
    });
    EXPECT_FALSE(had_id);
    EXPECT_EQ(live, 0);  // dropped at once
    // An access without an id leaves no entry in the frame's list of accesses, so there is nothing
    // to carry over or replay.
    EXPECT_EQ(window.accessed_element_states_len(), 0u);
    bool stored_before = window.with_optional_element_state<int>(&id, [](std::optional<std::optional<int>> s, Window&) {
      return std::pair<bool, std::optional<int>>(s->has_value(), 5);
    });
    EXPECT_FALSE(stored_before);
    // The optional form and the plain form share one cell per id and type: the 5 stored through
    // the first is read back through the second.
    EXPECT_EQ(access(window, id, 0), 5);
    // With an id the callback has to return a state. An empty optional is accepted just for the
    // call without an id.
    EXPECT_FATAL((window.with_optional_element_state<int>(
                     &id, [](std::optional<std::optional<int>>, Window&) { return std::pair<int, std::optional<int>>(0, {}); })),
                 "you must return some state when you pass some element id");
  });
}

// The cells are put in by hand to reach two conditions the typed calls do not produce. A state of
// type T is boxed as std::optional<T>, so an int key holding a box of optional<float> fails the
// type check, and an empty optional<int> gives the reentrancy text.
TEST(ElementState, AWrongTypeOrAnEmptyCellIsFatal) {
  ElementWindow w;
  GlobalElementId id = path({"a"});
  w.frame([&](Window& window, App&) {
    (void)window.insert_element_state({id, zoda::type_id<int>()}, zoda::Box::make<std::optional<float>>(1.0f));
    // The fatal text is caught by the macro and the test goes on, so the next line can put another
    // box under the same key.
    EXPECT_FATAL((void)access(window, id, 0), "invalid element state type for id, requested \"int\"");
    (void)window.insert_element_state({id, zoda::type_id<int>()}, zoda::Box::make<std::optional<int>>());
    EXPECT_FATAL((void)access(window, id, 0),
                 "reentrant call to with_element_state for the same state type and element id");
  });
}

// An in-place access without a state starts from int's default 0, and state++ returns the old
// value while leaving the new one stored. Frame 1 sees 0 and 1, then the by-value access reads 2
// and stores 10; frame 2 sees 10 and 11, then reads 12.
TEST(ElementState, AnInPlaceLendStartsFromADefaultAndKeepsWhatItWrote) {
  ElementWindow w;
  GlobalElementId id = path({"a"});
  // One hint serves all four in-place calls, across the change of frame too. The expected values
  // therefore also show that a hint filled in an earlier frame does not lead to an outdated state.
  zoda::window::ElementStateHint hint;
  for (int frame = 1; frame <= 2; ++frame) {
    w.frame([&](Window& window, App&) {
      int start = frame == 1 ? 0 : 10;  // the first frame's by-value access stores 10
      // The loop variable hides the function access inside this loop; the call after the loop
      // reaches the function again.
      for (int access = 0; access < 2; ++access) {
        int seen = window.with_element_state_in_place<int>(id, [](int& state, Window&) { return state++; }, &hint);
        EXPECT_EQ(seen, start + access) << "frame " << frame << ", access " << access;
      }
      EXPECT_EQ(access(window, id, 10), start + 2) << "the lent value is the stored one";
      window.finish_frame_records();
    });
  }
}

// Asked for again while its value is lent (by value or in place), a state is not there: the
// nested access starts without state, and what it keeps is replaced when the lender gives back.
TEST(ElementState, AnAccessWhileTheStateIsLentFindsNoneAndTheLenderKeepsItsState) {
  struct Case {
    const char* where;
    bool same_frame;  // the state lies in the frame being built, else in the rendered one
    bool in_place;    // the outer access lends in place, else by value
  };
  const Case cases[] = {{"rendered frame, by value", false, false},
                        {"next frame, by value", true, false},
                        {"rendered frame, in place", false, true},
                        {"next frame, in place", true, true}};
  // Each case gets its own window, so no state of one combination reaches the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    ElementWindow w;
    GlobalElementId id = path({"a"});
    w.frame([&](Window& window, App&) {
      (void)access(window, id, 5);
      window.finish_frame_records();
    });
    w.frame([&](Window& window, App&) {
      // Accessing the state once in this frame brings it into the frame being built. It stores the
      // same 5, so the lender starts from 5 in all four cases.
      if (c.same_frame) EXPECT_EQ(access(window, id, 5), 5);
      // Run while the lender holds the value. The first access finds none and stores 9, yet the
      // in-place access right after it starts from 0 and not from 9: with a lent state
      // outstanding, what a nested access stores is not there for the next one.
      auto nested = [&](Window& inner) {
        EXPECT_EQ(access(inner, id, 9), std::nullopt);
        EXPECT_EQ(inner.with_element_state_in_place<int>(id, [](int& state, Window&) { return state++; }), 0);
        // The returned box is what did not stay in the store. Here the inserted 1 comes straight
        // back instead of filling the place of the lent value.
        std::optional<zoda::Box> refused =
            inner.insert_element_state({id, zoda::type_id<int>()}, zoda::Box::make<std::optional<int>>(1));
        EXPECT_TRUE(refused.has_value()) << "what is inserted meanwhile goes at once";
      };
      if (c.in_place) {
        window.with_element_state_in_place<int>(id, [&](int& state, Window& inner) {
          EXPECT_EQ(state, 5);
          nested(inner);
          state = 6;
        });
      } else {
        int seen = window.with_element_state<int>(id, [&](std::optional<int> state, Window& inner) {
          nested(inner);
          // The -1 would show up in seen if the lender had been called without its state; 6 is
          // what it gives back, the same value the in-place branch writes.
          return std::pair<int, int>(state.value_or(-1), 6);
        });
        EXPECT_EQ(seen, 5);
      }
      // Reads the lender's 6, neither the 9 nor the 1 of the nested calls, and stores 6 again so
      // that the next frame can look for it.
      EXPECT_EQ(access(window, id, 6), 6) << "the lender's state is the one kept";
      window.finish_frame_records();
    });
    w.frame([&](Window& window, App&) { EXPECT_EQ(access(window, id, 0), 6); });
  }
}

// While a callback runs, its state is out of the store, and an exception means nothing is given
// back. So the 5 stored first is gone after the throw, and so is the 0 that the access in between
// stored before the by-value lend.
TEST(ElementState, AnUnwoundLendDropsTheState) {
  ElementWindow w;
  GlobalElementId id = path({"a"});
  w.frame([&](Window& window, App&) {
    window.with_element_state_in_place<int>(id, [](int& state, Window&) { state = 5; });
    EXPECT_THROW(window.with_element_state_in_place<int>(id, [](int&, Window&) { throw std::runtime_error("unwound"); }),
                 std::runtime_error);
    EXPECT_EQ(access(window, id, 0), std::nullopt) << "the id starts afresh";
    // The return type has to be written out: the body just throws, so the lambda would otherwise
    // be deduced to return void and not the pair the call needs.
    EXPECT_THROW(window.with_element_state<int>(id, [](std::optional<int>, Window&) -> std::pair<int, int> {
      throw std::runtime_error("unwound");
    }),
                 std::runtime_error);
    EXPECT_EQ(access(window, id, 0), std::nullopt) << "also after a lend by value";
  });
}

// The list of accesses is in order of access, so outside lies before start and the range holds a
// and b alone. Replaying it in the next frame keeps 2 and 3 alive without a callback running,
// while outside, neither accessed nor replayed, is dropped.
TEST(ElementState, AReplayedRangeCarriesStatesOverWithoutTheirElements) {
  ElementWindow w;
  GlobalElementId a = path({"view", "a"}), b = path({"view", "b"}), outside = path({"other"});
  size_t start = 0, end = 0;
  w.frame([&](Window& window, App&) {
    (void)access(window, outside, 1);
    start = window.accessed_element_states_len();
    (void)access(window, a, 2);
    (void)access(window, b, 3);
    end = window.accessed_element_states_len();
    window.finish_frame_records();
  });
  w.frame([&](Window& window, App&) {  // the cached view is reused: no element code runs
    window.replay_accessed_element_states(start, end);
    window.finish_frame_records();
  });
  w.frame([&](Window& window, App&) {
    EXPECT_EQ(access(window, a, 0), 2);
    EXPECT_EQ(access(window, b, 0), 3);
    EXPECT_EQ(access(window, outside, 0), std::nullopt);
  });
}

// The accesses `record` makes, as a range of the frame's list.
struct AccessRange {
  // The positions refer to the frame in which they were recorded, so a range has to be renewed in
  // each frame through which it is carried.
  size_t start = 0, end = 0;
  template <class F>
  void record(Window& window, F&& accesses) {
    // Kept in a local until accesses() has run, because replay passes a callback that reads the
    // old start and end. Assigning start here would replay a range made of a new start and an old
    // end.
    const size_t at = window.accessed_element_states_len();
    accesses();
    start = at;
    end = window.accessed_element_states_len();
  }
  // Replays the range recorded in the last frame, recording where it lies in this one.
  void replay(Window& window) {
    record(window, [&] { window.replay_accessed_element_states(start, end); });
  }
};

// The replayed range lies between two direct accesses in the second frame's list, so its position
// can differ from the one it was recorded at. Replayed states keep their values, 3 and 4; the
// directly accessed one carries the newly stored 5.
TEST(ElementState, ReplayedAndDirectlyAccessedStatesLiveOnTogether) {
  ElementWindow w;
  GlobalElementId a = path({"view", "a"}), b = path({"view", "b"}), direct = path({"direct"}),
                  fresh = path({"fresh"}), left = path({"left"});
  AccessRange view;
  w.frame([&](Window& window, App&) {
    (void)access(window, left, 1);
    (void)access(window, direct, 2);
    view.record(window, [&] {
      (void)access(window, a, 3);
      (void)access(window, b, 4);
    });
    window.finish_frame_records();
  });
  w.frame([&](Window& window, App&) {
    EXPECT_EQ(access(window, direct, 5), 2);
    view.replay(window);
    (void)access(window, fresh, 6);
    window.finish_frame_records();
  });
  w.frame([&](Window& window, App&) {
    EXPECT_EQ(access(window, a, 0), 3);
    EXPECT_EQ(access(window, b, 0), 4);
    EXPECT_EQ(access(window, direct, 0), 5);
    EXPECT_EQ(access(window, fresh, 0), 6);
    EXPECT_EQ(access(window, left, 0), std::nullopt) << "neither accessed nor replayed";
  });
}

// The range recorded in the first frame still names a, although its state is lost before the
// replay. Replaying must cope with that entry and still carry b, whose 2 survives three replays in
// a row, while a reads as none at the end.
TEST(ElementState, AStateDroppedBeforeItsAccessIsReplayedStartsAfresh) {
  ElementWindow w;
  GlobalElementId a = path({"view", "a"}), b = path({"view", "b"});
  AccessRange view;
  w.frame([&](Window& window, App&) {
    view.record(window, [&] {
      (void)access(window, a, 1);
      (void)access(window, b, 2);
    });
    window.finish_frame_records();
  });
  w.frame([&](Window& window, App&) {
    // The lend unwinds: the cell the last frame's accesses point to is gone.
    EXPECT_THROW(window.with_element_state_in_place<int>(a, [](int&, Window&) { throw std::runtime_error("unwound"); }),
                 std::runtime_error);
    view.replay(window);
    window.finish_frame_records();
  });
  for (int i = 0; i < 2; ++i) {  // the replayed accesses again, now found by key
    w.frame([&](Window& window, App&) {
      view.replay(window);
      window.finish_frame_records();
    });
  }
  w.frame([&](Window& window, App&) {
    EXPECT_EQ(access(window, a, 0), std::nullopt);
    EXPECT_EQ(access(window, b, 0), 2);
  });
}

// The default 0 differs from the 7 and 5 the initialisers return, so a value read tells where it
// came from.
struct Counter {
  int value = 0;
};

// The members depend on each other in this order: view needs the app inside w, and watch needs
// both view and view_notified. The observer captures this, so the fixture has to stay where it was
// built.
struct KeyedFixture {
  ElementWindow w;
  Entity<Counter> view = w.test_app().update([](App& app) { return app.new_entity<Counter>([](auto&) { return Counter{}; }); });
  int view_notified = 0;
  zoda::Subscription watch = w.test_app().update([this](App& app) {
    return app.observe(view, [this](Entity<Counter>, App&) { ++view_notified; });
  });

  // Runs use_keyed_state with `under` as the current view, which that call requires. The
  // initialiser counts its runs in *inits, so an unchanged count means that an existing entity was
  // returned. K is a template parameter so that a plain name and a pair can both serve as key.
  template <class K>
  Entity<Counter> keyed(Window& window, App& app, K key, int* inits, EntityId under) {
    return window.with_rendered_view(under, [&](Window& inner) {
      return inner.use_keyed_state<Counter>(key, app, [inits](Window&, zoda::app::Context<Counter>&) {
        ++*inits;
        return Counter{7};
      });
    });
  }
};

// Two frames in a row use the key and get one entity from one run of the initialiser. A frame
// without it releases that entity, so the last frame runs the initialiser again and inits ends at
// 2.
TEST(KeyedState, OneEntityPerKeyWhileUsedAndANewOneAfterAFrameWithout) {
  KeyedFixture f;
  int inits = 0;
  std::optional<Entity<Counter>> first, second, third;
  zoda::WeakEntity<Counter> weak;
  // A null out makes a frame in which the key is not used at all.
  auto frame = [&](std::optional<Entity<Counter>>* out) {
    f.w.frame([&](Window& window, App& app) {
      if (out) *out = f.keyed(window, app, "counter", &inits, f.view.entity_id());
      window.finish_frame_records();
    });
  };
  frame(&first);
  frame(&second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(inits, 1);
  weak = first->downgrade();
  // The test's own handles have to go first. Either of them would keep the entity alive and the
  // weak handle could be upgraded whatever the store did.
  first.reset();
  second.reset();
  frame(nullptr);
  EXPECT_FALSE(weak.upgrade().has_value());  // the store's handle went with the state
  frame(&third);
  EXPECT_EQ(inits, 2);
}

// The name "k" alone and the pair of "parent" and "k" are two keys, hence two entities and two
// runs of the initialiser. The second frame then asks for "k" under another view: it gets the
// existing entity, and the notification still goes to the view under which it was created.
TEST(KeyedState, NotifiesTheViewThatCreatedItAndKeysOfTwoFormsDiffer) {
  KeyedFixture f;
  int inits = 0;
  Entity<Counter> other_view = f.w.test_app().update([](App& app) { return app.new_entity<Counter>([](auto&) { return Counter{}; }); });
  std::optional<Entity<Counter>> by_name, by_pair;
  f.w.frame([&](Window& window, App& app) {
    by_name = f.keyed(window, app, "k", &inits, f.view.entity_id());
    by_pair = f.keyed(window, app, std::pair<ElementId, zoda::SharedString>(ElementId("parent"), "k"), &inits,
                      other_view.entity_id());
    window.finish_frame_records();
  });
  EXPECT_NE(*by_name, *by_pair);
  EXPECT_EQ(inits, 2);
  // Drops whatever was counted while the entities were made, so that the 1 below belongs to the
  // notification alone.
  f.view_notified = 0;
  f.w.frame([&](Window& window, App& app) {
    (void)f.keyed(window, app, "k", &inits, other_view.entity_id());  // used under another view later
    by_name->update(app, [](Counter&, zoda::app::Context<Counter>& cx) { cx.notify(); });
  });
  EXPECT_EQ(f.view_notified, 1);  // the view current when it was created
  EXPECT_EQ(inits, 2);
}

// Reading in place reaches the entity `use_keyed_state` keeps under the same key, makes it when
// none is kept, and observes it for the view as the handle form does.
TEST(KeyedState, ReadInPlaceSharesTheEntityOfTheHandleForm) {
  KeyedFixture f;
  int inits = 0;
  std::optional<Entity<Counter>> kept;
  // Passes an initialiser and a reader; what the reader returns becomes the result. Its
  // initialiser gives 5 where the one in keyed gives 7, and both count into the same inits.
  auto read = [&](Window& window, App& app) {
    return window.with_rendered_view(f.view.entity_id(), [&](Window& inner) {
      return inner.read_keyed_state<Counter>(
          "k", app,
          [&inits](Window&, zoda::app::Context<Counter>&) {
            ++inits;
            return Counter{5};
          },
          [](const Counter& counter) { return counter.value; });
    });
  };
  f.w.frame([&](Window& window, App& app) {
    EXPECT_EQ(read(window, app), 5);  // made by the read
    window.finish_frame_records();
  });
  f.w.frame([&](Window& window, App& app) {
    // Were the entity not shared, this would run keyed's initialiser and inits would end at 2.
    kept = f.keyed(window, app, "k", &inits, f.view.entity_id());
    kept->update(app, [](Counter& counter, zoda::app::Context<Counter>&) { counter.value = 9; });
    EXPECT_EQ(read(window, app), 9);
    window.finish_frame_records();
  });
  EXPECT_EQ(inits, 1);
  // The entity has been used under the view three times by now. Exactly one notification
  // afterwards shows that repeated use does not add further observers.
  f.view_notified = 0;
  f.w.test_app().update([&](App& app) {
    kept->update(app, [](Counter&, zoda::app::Context<Counter>& cx) { cx.notify(); });
  });
  EXPECT_EQ(f.view_notified, 1);
}

// The first call creates the state under a view. The second uses the same key with no current view
// and is fatal all the same, so the need for a view does not depend on whether the entity has to
// be made.
TEST(KeyedState, OutsideAnyViewItIsFatalEvenWhenTheStateExists) {
  KeyedFixture f;
  int inits = 0;
  f.w.frame([&](Window& window, App& app) {
    (void)f.keyed(window, app, "k", &inits, f.view.entity_id());
    EXPECT_FATAL((void)window.use_keyed_state<Counter>("k", app, [](Window&, zoda::app::Context<Counter>&) { return Counter{}; }),
                 "current_view called outside of a view's layout, prepaint or paint");
  });
}

}  // namespace
}  // namespace zoda_element_state_test
