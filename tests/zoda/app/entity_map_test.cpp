/*
 * Tests the entity store without an application around it: ids and versions of slots, strong and
 * weak handles, leases, and the record of accessed entities. Most checks are small cases in a
 * table, each run on a new store; the record is also tested with step scripts against a plain
 * model. Dropping the last handle only queues an entity, and take_dropped then frees the slot and
 * hands over the value. Test values count their destruction through a pointer to an int, so that
 * int must outlive the store. The last tests drop handles on other threads, also while the store
 * is being destroyed.
 */
#include "zoda/app/entity_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "zoda_test/expect_fatal.h"

namespace zoda_entity_map_test {

using zoda::Box;
using zoda::Entity;
using zoda::EntityId;
using zoda::EntityMap;

// Adds one to an outside counter when it is destroyed. The counter is reached through a raw
// pointer, which must stay valid for as long as the value or anything it was moved into exists.
struct Counter {
  explicit Counter(int* destroyed, int value = 0) : destroyed(destroyed), value(value) {}
  // A move takes the pointer away from the source, so the emptied objects left behind on the way
  // into the store count nothing and each value counts once.
  Counter(Counter&& other) noexcept : destroyed(std::exchange(other.destroyed, nullptr)), value(other.value) {}
  ~Counter() {
    if (destroyed) ++*destroyed;
  }
  int* destroyed;
  int value;
};

template <class T>
Entity<T> make(EntityMap& map, T value) {
  // Creation has two steps: the slot gives the id first, then the value is put in. A slot that is
  // dropped between the two has a case of its own below.
  auto slot = map.reserve<T>();
  return map.insert(std::move(slot), std::move(value));
}

// The update path as the application runs it: lease, call, end the lease.
template <class T, class F>
void update(EntityMap& map, const Entity<T>& entity, F f) {
  // The lease takes the value out of the store, which is why a second lease or a read of the same
  // entity fails until it is ended. The type name goes into the text of that failure.
  zoda::app::entity_map::LeaseInner lease = map.lease(entity.entity_id(), zoda::type_name_v<T>);
  f(lease.value().template downcast<T>());
  // Puts the value back. If f fails, this line is not reached and the value is destroyed together
  // with the lease.
  map.end_lease_inner(std::move(lease));
}

// Counters outlive the store, which destroys what it still holds.
struct Harness {
  // Has to stay declared before map: members are destroyed in reverse order, so the store can
  // still count its last values here.
  int destroyed = 0;
  EntityMap map;
};

// The run functions capture nothing, so they fit a plain function pointer; everything they share
// comes in through the harness.
struct Case {
  const char* name;
  void (*run)(Harness& h);
};

const Case kCases[] = {
    {"the first entity is index 1 version 1",
     [](Harness& h) {
       auto& [destroyed, map] = h;
       auto e = make(map, Counter(&destroyed));
       EXPECT_EQ(e.entity_id(), (EntityId{1, 1}));
       // The printed id is index and version packed into one 64-bit number: 1 * 4294967296 + 1 =
       // 4294967297.
       EXPECT_EQ(e.any().debug_string(), "AnyEntity { entity_id: 4294967297 }");
       EXPECT_EQ(e.any().entity_type(), zoda::type_id<Counter>());
     }},
    {"a released slot is reused with version 3 and old weak handles fail",
     [](Harness& h) {
       auto& [destroyed, map] = h;
       auto weak = make(map, Counter(&destroyed)).downgrade();  // the strong handle goes at once
       auto released = map.take_dropped();
       ASSERT_EQ(released.size(), 1u);
       // The slot is already free, but the values live in the returned list and are destroyed only
       // when it is cleared.
       released.clear();
       EXPECT_EQ(destroyed, 1);
       auto again = make(map, Counter(&destroyed));
       // Index 1 is used again, but its version went from 1 to 3. The old weak handle still
       // carries version 1, so it cannot reach the new occupant.
       EXPECT_EQ(again.entity_id(), (EntityId{1, 3}));
       EXPECT_FALSE(weak.upgrade());
       EXPECT_EQ(again.downgrade().upgrade()->entity_id(), (EntityId{1, 3}));
     }},
    {"a slot dropped before insertion is dropped without a value",
     [](Harness& h) {
       auto& [destroyed, map] = h;
       EntityId id;
       {
         // The reserved slot goes out of scope without a value, which has to free its index just
         // like a released entity.
         auto slot = map.reserve<Counter>();
         id = slot.entity_id();
       }
       // The list is empty because there is no value to hand over; the call still frees the slot,
       // as the next line shows.
       EXPECT_TRUE(map.take_dropped().empty());
       EXPECT_EQ(make(map, Counter(&destroyed)).entity_id(), (EntityId{id.index, 3}));  // the slot was freed
     }},
    {"take_dropped keeps the order counts reached zero and empties the list",
     [](Harness& h) {
       auto& [destroyed, map] = h;
       std::optional<Entity<Counter>> a = make(map, Counter(&destroyed, 1));
       std::optional<Entity<Counter>> b = make(map, Counter(&destroyed, 2));
       std::optional<Entity<Counter>> c = make(map, Counter(&destroyed, 3));
       // A second strong handle to b. Resetting b below takes the count only from two to one, so
       // the counts reach zero in the order c, a, b, which gives 3, 1, 2.
       std::optional<Entity<Counter>> b2 = b;
       b.reset();
       c.reset();
       a.reset();
       b2.reset();  // b's count reaches zero last
       auto released = map.take_dropped();
       std::vector<int> order;
       for (auto& [id, value] : released) order.push_back(value.downcast<Counter>().value);
       EXPECT_EQ(order, (std::vector<int>{3, 1, 2}));
       EXPECT_EQ(destroyed, 0);  // the values go with the released list
       released.clear();
       EXPECT_EQ(destroyed, 3);
       EXPECT_TRUE(map.take_dropped().empty());
     }},
    {"updating or reading an entity inside its own update is fatal",
     [](Harness& h) {
       auto& [destroyed, map] = h;
       auto e = make(map, Counter(&destroyed));
       update(map, e, [&](Counter&) {
         EXPECT_FATAL(update(map, e, [](Counter&) {}),
                      "cannot update zoda_entity_map_test::Counter while it is already being updated");
         EXPECT_FATAL((void)map.read(e), "cannot read zoda_entity_map_test::Counter while it is already being updated");
       });
       // The two failures inside the update did not disturb the outer lease: its value was neither
       // destroyed nor lost.
       EXPECT_EQ(destroyed, 0);
       EXPECT_EQ(map.read(e).destroyed, &destroyed);  // back in the store
     }},
    {"a dropped entity no longer upgrades although its value exists",
     [](Harness& h) {
       auto& [destroyed, map] = h;
       std::optional<Entity<Counter>> e = make(map, Counter(&destroyed, 7));
       auto weak = e->downgrade();
       EntityId id = e->entity_id();
       // Nobody calls take_dropped here, so the value stays in its slot although no handle is
       // left. read_inner finds it by id, while upgrading needs a count above zero.
       e.reset();
       EXPECT_FALSE(weak.upgrade());
       ASSERT_NE(map.read_inner(id), nullptr);
       EXPECT_EQ(map.read_inner(id)->downcast<Counter>().value, 7);
       EXPECT_EQ(destroyed, 0);
     }},
    {"reads, leases and insertions mark entities accessed",
     [](Harness& h) {
       auto& [destroyed, map] = h;
       auto a = make(map, Counter(&destroyed));
       auto b = make(map, Counter(&destroyed));
       // Inserting a and b has marked both, so the record is cleared to start from nothing.
       map.clear_accessed();
       (void)map.read(a);
       EXPECT_EQ(map.accessed(), (zoda::app::entity_map::AccessedSet{a.entity_id()}));
       update(map, b, [](Counter&) {});
       // Merges ids into the record without looking them up: no entity with index 9 exists here.
       map.extend_accessed({EntityId{9, 1}});
       EXPECT_EQ(map.accessed(), (zoda::app::entity_map::AccessedSet{a.entity_id(), b.entity_id(), EntityId{9, 1}}));
       // Taking the record hands the set over and starts a new one, marks included.
       EXPECT_EQ(map.take_accessed(), (zoda::app::entity_map::AccessedSet{a.entity_id(), b.entity_id(), EntityId{9, 1}}));
       EXPECT_TRUE(map.accessed().empty());
       EXPECT_EQ(map.accessed_mark(), 0u);
       (void)map.read(a);
       EXPECT_EQ(map.accessed(), (zoda::app::entity_map::AccessedSet{a.entity_id()}));
       // A mark of 0 stands for the start of the record, so this gives all of it.
       EXPECT_EQ(map.accessed_since(0), (zoda::app::entity_map::AccessedSet{a.entity_id()}));
       // A set given back is emptied and refilled, but never replaces a record in progress.
       map.return_accessed({b.entity_id()});
       EXPECT_EQ(map.accessed(), (zoda::app::entity_map::AccessedSet{a.entity_id()}));
       (void)map.take_accessed();
       // Now the record is empty, so the returned set may be used for it, but neither of its ids
       // may show up.
       map.return_accessed({b.entity_id(), EntityId{9, 1}});
       EXPECT_TRUE(map.accessed().empty());
       (void)map.read(b);
       EXPECT_EQ(map.accessed(), (zoda::app::entity_map::AccessedSet{b.entity_id()}));
     }},
    {"a returned set lends its nodes to later records but none of its ids",
     [](Harness& h) {
       auto& [destroyed, map] = h;
       auto a = make(map, Counter(&destroyed));
       auto b = make(map, Counter(&destroyed));
       auto c = make(map, Counter(&destroyed));
       map.clear_accessed();
       (void)map.take_accessed();
       // Neither id belongs to an entity of this store, so one that turned up in the record could
       // come only from the returned set.
       map.return_accessed({EntityId{7, 1}, EntityId{8, 1}});
       (void)map.read(a);
       (void)map.read(a);
       // a was read twice and is recorded once.
       EXPECT_EQ(map.accessed(), (zoda::app::entity_map::AccessedSet{a.entity_id()}));
       // More reads than the returned set had nodes.
       size_t mark = map.accessed_mark();
       (void)map.read(b);
       (void)map.read(c);
       EXPECT_EQ(map.accessed(), (zoda::app::entity_map::AccessedSet{a.entity_id(), b.entity_id(), c.entity_id()}));
       // The mark was taken after the reads of a, so only b and c count as new.
       EXPECT_EQ(map.accessed_since(mark), (zoda::app::entity_map::AccessedSet{b.entity_id(), c.entity_id()}));
       // Frame after frame: each record holds what its frame read.
       for (int frame = 0; frame < 3; ++frame) {
         zoda::app::entity_map::AccessedSet taken = map.take_accessed();
         map.return_accessed(std::move(taken));
         // Frames 0 and 2 read b, frame 1 reads nothing. Frame 1 must therefore come out empty
         // although the set it was given back had just held b.
         if (frame % 2 == 0) (void)map.read(b);
         EXPECT_EQ(map.accessed(), frame % 2 == 0 ? zoda::app::entity_map::AccessedSet{b.entity_id()}
                                                  : zoda::app::entity_map::AccessedSet{});
       }
     }},
    {"a failing update destroys the leased value without a second fatal",
     [](Harness& h) {
       auto& [destroyed, map] = h;
       auto e = make(map, Counter(&destroyed));
       // The lease is destroyed by the failure without having been ended. That is fatal in itself
       // otherwise, but here it must not hide the callback's own message.
       EXPECT_FATAL(update(map, e, [](Counter&) { zoda::fatal("the callback failed"); }), "the callback failed");
       EXPECT_EQ(destroyed, 1);
       // The handle still exists, but its slot is empty: the value was not put back.
       EXPECT_EQ(map.read_inner(e.entity_id()), nullptr);
     }},
};

TEST(EntityMap, Cases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new store for each case, so the expected ids can start at index 1.
    Harness h;
    c.run(h);
  }
}

// What a view records is what the record of accessed entities gained after a mark: checked against
// a copy of the whole record taken at the mark and compared afterwards. A script's steps: "rN"
// reads entity N, "uN" updates it, "xN" replays a recorded set holding it, "dN" drops it, "n" makes
// a new one, "c" clears the record, "(" takes a mark and ")" checks the latest one.
std::vector<std::string> entity_map_script_steps(std::string_view script) {
  std::vector<std::string> steps;
  for (size_t at = 0; at < script.size();) {
    size_t end = script.find(' ', at);
    if (end == std::string_view::npos) end = script.size();
    // Skips the empty pieces that a trailing or doubled space would give: "( r0 " becomes "(" and
    // "r0".
    if (end > at) steps.emplace_back(script.substr(at, end - at));
    at = end + 1;
  }
  return steps;
}

// A long script of nested marks over every kind of step, the same for every run.
std::string entity_map_long_script() {
  std::string script;
  uint32_t seed = 12345;
  auto next = [&](uint32_t bound) {
    // Unsigned 32-bit arithmetic wraps by definition, so the sequence is the same on every
    // platform.
    seed = seed * 1103515245u + 12345u;
    // Uses the upper bits, because the lowest bits of such a generator repeat after very few
    // steps.
    return (seed >> 16) % bound;
  };
  // Counts the marks still open, so that no ")" is written without its "(". The test takes the
  // last mark at each ")" and would otherwise read from an empty vector.
  int open = 0;
  for (int i = 0; i < 600; ++i) {
    const uint32_t pick = next(10);
    const std::string n = std::to_string(next(12));
    if (pick == 0) {
      script += "( ";
      ++open;
    } else if (pick == 1 && open > 0) {
      script += ") ";
      --open;
    } else {
      // Repeated entries set the weights: out of eight, three reads, two replays, and one each of
      // update, drop and new.
      static constexpr const char* kinds[] = {"r", "r", "r", "u", "x", "x", "d", "n"};
      const std::string kind = kinds[next(8)];
      script += kind == "n" ? "n " : kind + n + " ";
    }
  }
  // Closes what is still open, so every mark taken is also checked.
  for (; open > 0; --open) script += ") ";
  return script;
}

TEST(EntityMap, AccessedSinceAMarkIsWhatTheRecordGainedAfterIt) {
  // Held in a variable of its own, since the array below stores only views and a temporary string
  // would be gone before the loop.
  const std::string long_script = entity_map_long_script();
  const std::string_view scripts[] = {
      "( r0 r1 )",
      "r0 ( r0 r1 u1 )",
      "( r0 ( r1 r0 ) r2 )",
      "( x0 x1 r1 ( x1 x2 ) )",
      "r0 ( d0 r1 )",
      "( r0 d0 r1 )",
      "r0 ( d0 r0 )",
      "r0 d0 ( r0 )",
      "( r0 d0 r0 )",
      "( r0 ) c ( r1 r0 )",
      "u2 ( n r2 u3 )",
      long_script,
  };
  for (std::string_view script : scripts) {
    // Cut to 60 characters to keep the long script out of the failure message.
    SCOPED_TRACE(script.substr(0, 60));
    int destroyed = 0;
    EntityMap map;
    std::vector<std::optional<Entity<Counter>>> entities;
    std::vector<EntityId> ids;
    // The ids are kept apart from the handles, so a script can still read or replay an entity
    // after its handle was dropped.
    auto add = [&] {
      entities.emplace_back(make(map, Counter(&destroyed)));
      ids.push_back(entities.back()->entity_id());
    };
    for (int i = 0; i < 12; ++i) add();
    map.clear_accessed();
    // Pairs the mark under test with a full copy of the record at that moment, from which the
    // expected answer is worked out.
    struct Mark {
      size_t mark;
      zoda::app::entity_map::AccessedSet before;
    };
    std::vector<Mark> marks;
    size_t checked = 0;
    for (const std::string& step : entity_map_script_steps(script)) {
      // Steps without a number get 0 and do not use it. The modulo keeps a number within the
      // entities that exist, which are never fewer than the first twelve.
      const size_t n = step.size() > 1 ? std::stoul(step.substr(1)) % ids.size() : 0;
      switch (step[0]) {
        // Reads by id and ignores the result, which may be null for a dropped entity.
        case 'r': (void)map.read_inner(ids[n]); break;
        case 'u':
          // A dropped entity has no handle to lease through, so the step does nothing.
          if (entities[n]) update(map, *entities[n], [](Counter& c) { ++c.value; });
          break;
        case 'x': map.extend_accessed({ids[n]}); break;
        case 'd':
          // The entity is released right away and not at some later step. Dropping it a second
          // time changes nothing.
          entities[n].reset();
          (void)map.take_dropped();
          break;
        case 'n': add(); break;
        case 'c': map.clear_accessed(); break;
        case '(': marks.push_back({map.accessed_mark(), map.accessed()}); break;
        case ')': {
          // The model: what the record holds now, minus what it held at the mark. For "r0 ( r0 r1
          // u1 )" the copy holds entity 0 and the record 0 and 1, so 1 is expected, once, even
          // though it was both read and updated.
          zoda::app::entity_map::AccessedSet expected;
          for (EntityId id : map.accessed())
            if (!marks.back().before.contains(id)) expected.insert(id);
          EXPECT_EQ(map.accessed_since(marks.back().mark), expected) << "at check " << checked;
          // Marks nest, so each ")" belongs to the latest one still open.
          marks.pop_back();
          ++checked;
          break;
        }
      }
    }
    // Guards against a script that checks nothing and passes for that reason.
    EXPECT_GT(checked, 0u);
  }
}

TEST(EntityMap, HandlesOutliveTheStoreWithoutCounting) {
  int destroyed = 0;
  std::optional<EntityMap> map(std::in_place);
  Entity<Counter> e = make(*map, Counter(&destroyed));
  auto weak = e.downgrade();
  map.reset();
  EXPECT_EQ(destroyed, 1);  // the store destroys its values
  Entity<Counter> copy = e;  // counts nothing, fails nothing
  EXPECT_EQ(copy.entity_id(), e.entity_id());
  // A strong handle still exists, but without the store there is nothing to upgrade to.
  EXPECT_FALSE(weak.upgrade());
}

// EXPECT_DEATH runs the block in a child process, because here the lease goes out of scope
// normally, with no failure under way that would excuse it, and that ends the process.
TEST(EntityMapDeathTest, ALeaseThatIsNeverEndedIsFatal) {
  EXPECT_DEATH(
      {
        EntityMap map;
        int destroyed = 0;
        auto e = make(map, Counter(&destroyed));
        zoda::app::entity_map::LeaseInner lease = map.lease(e.entity_id(), "x");
      },
      "fatal: Leases must be ended with EntityMap::end_lease");
}

}  // namespace zoda_entity_map_test

namespace zoda_entity_map_test {

TEST(EntityMap, HandlesAreClonedDroppedAndUpgradedOnManyThreads) {
  Harness h;
  std::optional<Entity<Counter>> entity = make(h.map, Counter(&h.destroyed));
  auto weak = entity->downgrade();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        // Each round takes two extra handles and gives both back. The original handle keeps the
        // count above zero throughout, so the upgrade has to succeed every time.
        Entity<Counter> copy = *entity;
        std::optional<Entity<Counter>> upgraded = weak.upgrade();
        EXPECT_TRUE(upgraded);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(h.map.take_dropped().empty());  // every copy went, the original stays
  entity.reset();
  // The id is queued exactly once, after 4 * 2000 rounds of copying and upgrading.
  EXPECT_EQ(h.map.take_dropped().size(), 1u);
}

TEST(EntityMap, TheStoreMayGoWhileOtherThreadsStillHoldHandles) {
  int destroyed = 0;
  std::optional<EntityMap> map(std::in_place);
  Entity<Counter> entity = make(*map, Counter(&destroyed));
  // Holds the threads back until the store is about to go, so that their loops and its destruction
  // can overlap.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([entity, &go, weak = entity.downgrade()] {
      while (!go.load()) {
      }
      for (int i = 0; i < 1000; ++i) {
        // May run before, during or after the store's destruction. The upgrade that follows can go
        // either way, so its result is ignored.
        Entity<Counter> copy = entity;
        (void)weak.upgrade();
      }
    });
  go.store(true);
  map.reset();  // the handles keep the count table; they count nothing from now on
  for (auto& t : threads) t.join();
  EXPECT_EQ(destroyed, 1);
}

}  // namespace zoda_entity_map_test

namespace zoda_entity_map_test {

// The last handle of an entity goes on another thread just as the store goes: the thread stops
// right after the count reached zero (before it records the id) until the store is gone.
std::atomic<int> drop_stage{0};

// Stage 1 tells the test that the dropping thread has arrived; the thread then waits for stage 2.
// It yields while waiting so that the other thread can get on.
void pause_at_count_zero() {
  drop_stage.store(1);
  while (drop_stage.load() != 2) std::this_thread::yield();
}

TEST(EntityMap, ALastHandleDroppedOnAnotherThreadWhileTheStoreGoesTouchesNothingFreed) {
  // Removes the hook however the test ends. Left in place, it would hold up the next thread to
  // drop a last handle, with nobody there to set stage 2.
  struct HookReset {
    ~HookReset() { zoda::app::entity_map::detail::set_count_zero_hook(nullptr); }
  } reset;
  drop_stage.store(0);
  // Installed before the thread starts, so its drop is certain to stop in the hook.
  zoda::app::entity_map::detail::set_count_zero_hook(&pause_at_count_zero);
  int destroyed = 0;
  std::optional<EntityMap> map(std::in_place);
  std::optional<Entity<Counter>> last = make(*map, Counter(&destroyed));
  std::thread dropper([&last] { last.reset(); });
  while (drop_stage.load() != 1) std::this_thread::yield();
  map.reset();  // the store goes while the dropping thread is between its two locks
  // Lets the thread finish its drop, now against a store that no longer exists.
  drop_stage.store(2);
  dropper.join();
  EXPECT_EQ(destroyed, 1);  // the store destroyed the value; the late drop owed nothing
}

}  // namespace zoda_entity_map_test
