/*
 * Checks a set of callbacks grouped by key, whose subscribers may come and go even while an
 * emission runs. An insertion returns a subscription, which removes the callback when destroyed,
 * and an activation; until that is called the callback is skipped. An emission goes through
 * retain, which calls the active subscribers of one key in insertion order and drops those that
 * answer false. Hand-written cases share a harness that logs calls by name, and a random test
 * compares the set with a plain list.
 */
#include "zoda/async/subscription.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "zoda_test/expect_fatal.h"

namespace zoda_subscription_test {

using zoda::Callback;
using zoda::EntityId;
using zoda::Subscription;
using Set = zoda::SubscriberSet<EntityId, Callback<bool()>>;

constexpr EntityId kA{1, 1};
constexpr EntityId kB{2, 1};

// The callbacks made by add capture this, so a harness must not be copied or moved once it has
// subscribers. Members are destroyed in reverse order: the subscriptions go first, while the set
// still exists.
struct Harness {
  Set set;
  std::vector<std::string> log;
  std::map<std::string, std::optional<Subscription>> subs;

  // Registers `name` under `key`; it logs its name when called and answers `stay`.
  void add(EntityId key, const std::string& name, bool activate = true, bool stay = true) {
    add_with(key, name, activate, [this, name, stay] {
      log.push_back(name);
      return stay;
    });
  }
  void add_with(EntityId key, const std::string& name, bool activate, Callback<bool()> callback) {
    auto [subscription, activation] = set.insert(key, std::move(callback));
    // The subscription has to be kept, since dropping it would unsubscribe at once. Reusing a name
    // destroys the subscription stored under it, and so removes the earlier subscriber.
    subs[name].emplace(std::move(subscription));
    if (activate) activation();
  }
  void emit(EntityId key) {
    // The callback's answer goes straight to retain: true keeps the subscriber, false removes it.
    set.retain(key, [](Callback<bool()>& cb) { return cb(); });
  }
  // Empties the log while reading it, so a check sees just the calls made since the one before.
  std::vector<std::string> take_log() { return std::exchange(log, {}); }
  using Names = std::vector<std::string>;
};
using Names = Harness::Names;

struct Case {
  const char* name;
  // A plain function pointer, so the case lambdas cannot capture anything and get their state
  // through the harness.
  void (*run)(Harness& h);
};

const Case kCases[] = {
    {"inactive subscribers are skipped but kept",
     [](Harness& h) {
       // Outlives the block below, so that the activation can run after a later subscriber is in
       // place.
       Callback<void()> activate;
       {
         auto [subscription, activation] = h.set.insert(kA, [&h] {
           h.log.push_back("late");
           return true;
         });
         h.subs["late"].emplace(std::move(subscription));
         activate = std::move(activation);
       }
       h.add(kA, "on");
       h.emit(kA);
       EXPECT_EQ(h.take_log(), (Names{"on"}));
       activate();
       h.emit(kA);
       EXPECT_EQ(h.take_log(), (Names{"late", "on"}));  // registration order, not activation order
     }},
    {"a subscriber inserted during an emission is not called by it and comes after",
     [](Harness& h) {
       h.add_with(kA, "first", true, [&h] {
         h.log.push_back("first");
         // Inserts just once. A second insertion would replace the stored subscription, and the
         // subscriber called new would then be missing from the second emission.
         if (!h.subs.contains("new")) h.add(kA, "new");
         return true;
       });
       h.add(kA, "second");
       h.emit(kA);
       EXPECT_EQ(h.take_log(), (Names{"first", "second"}));
       h.emit(kA);
       EXPECT_EQ(h.take_log(), (Names{"first", "second", "new"}));
     }},
    {"dropping a later subscriber in a callback prevents its call; an earlier one goes next time",
     [](Harness& h) {
       h.add(kA, "early");
       h.add_with(kA, "middle", true, [&h] {
         h.log.push_back("middle");
         // early has already had its turn in this emission, so its removal shows in the next one;
         // late is still waiting and must not be called.
         h.subs["early"].reset();
         h.subs["late"].reset();
         return true;
       });
       h.add(kA, "late");
       h.emit(kA);
       EXPECT_EQ(h.take_log(), (Names{"early", "middle"}));
       h.emit(kA);
       EXPECT_EQ(h.take_log(), (Names{"middle"}));
     }},
    {"a callback answering false is removed",
     [](Harness& h) {
       h.add(kA, "once", true, false);
       h.add(kA, "always");
       h.emit(kA);
       h.emit(kA);
       EXPECT_EQ(h.take_log(), (Names{"once", "always", "always"}));
     }},
    {"a nested emission to the same key reaches only subscribers inserted since",
     [](Harness& h) {
       h.add_with(kA, "outer", true, [&h] {
         h.log.push_back("outer");
         // The nested emission passes over outer and other, which belong to the one under way, and
         // reaches inner alone. That puts inner between them in the first log, while the second
         // log is back in insertion order.
         if (!h.subs.contains("inner")) {
           h.add(kA, "inner");
           h.emit(kA);
         }
         return true;
       });
       h.add(kA, "other");
       h.emit(kA);
       EXPECT_EQ(h.take_log(), (Names{"outer", "inner", "other"}));
       h.emit(kA);
       EXPECT_EQ(h.take_log(), (Names{"outer", "other", "inner"}));
     }},
    {"a nested emission with nobody new reaches nobody",
     [](Harness& h) {
       int depth = 0;
       h.add_with(kA, "recursive", true, [&h, &depth] {
         h.log.push_back("recursive");
         // The counter stops the recursion after one level. Should the nested emission reach this
         // callback after all, the log would hold two entries instead of running without end.
         if (depth++ == 0) h.emit(kA);
         return true;
       });
       h.emit(kA);
       EXPECT_EQ(h.take_log(), (Names{"recursive"}));
     }},
    {"a key is absent after its last subscriber and comes back with the next",
     [](Harness& h) {
       h.add(kA, "a");
       h.add(kB, "b", true, false);
       // The two keys lose their last subscriber in different ways: kA by dropping the
       // subscription, kB by an answer of false while its subscription is still held.
       h.subs["a"].reset();
       EXPECT_FALSE(h.set.contains(kA));
       h.emit(kB);
       EXPECT_FALSE(h.set.contains(kB));
       EXPECT_TRUE(h.set.is_empty());
       h.add(kA, "again");
       EXPECT_TRUE(h.set.contains(kA));
     }},
    {"remove yields the active subscribers only, in order",
     [](Harness& h) {
       h.add(kA, "one");
       h.add(kA, "inactive", false);
       h.add(kB, "elsewhere");
       h.add(kA, "two");
       // The whole key goes, the inactive subscriber included, but only the active callbacks are
       // handed over, and they can still be called.
       std::vector<Callback<bool()>> removed = h.set.remove(kA);
       ASSERT_EQ(removed.size(), 2u);
       for (auto& cb : removed) cb();
       EXPECT_EQ(h.take_log(), (Names{"one", "two"}));
       EXPECT_FALSE(h.set.contains(kA));
       // Clearing also drops elsewhere, the last subscriber on kB, which is why the set ends up
       // empty.
       h.subs.clear();  // unsubscribing a removed key does nothing
       EXPECT_TRUE(h.set.is_empty());
     }},
    {"detach keeps the subscriber until it answers false",
     [](Harness& h) {
       int calls = 0;
       // Answers true on the first call and false on the second, so the third emission finds
       // nobody and the count stays at 2.
       h.add_with(kA, "detached", true, [&calls] { return ++calls < 2; });
       // detach uses the subscription up, hence the move; the clear that follows then no longer
       // unsubscribes.
       std::move(*h.subs["detached"]).detach();
       h.subs.clear();
       h.emit(kA);
       h.emit(kA);
       h.emit(kA);
       EXPECT_EQ(calls, 2);
       EXPECT_FALSE(h.set.contains(kA));
     }},
    {"ids keep growing across keys",
     [](Harness& h) {
       h.add(kA, "a1");
       h.add(kB, "b1");
       h.add(kA, "a2");
       // Makes room before a3 arrives. a3 must still come after a2 and not take over the place
       // that a1 left.
       h.subs["a1"].reset();
       h.add(kA, "a3");
       h.emit(kA);
       h.emit(kB);
       EXPECT_EQ(h.take_log(), (Names{"a2", "a3", "b1"}));
     }},
};

TEST(SubscriberSet, Cases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Harness h;
    c.run(h);
  }
}

TEST(SubscriberSet, UnsubscribingFromInsideAnUnsubscribedCallbackIsNotABorrowError) {
  // A callback that owns another subscription of the same set: destroying it unsubscribes that
  // one, which must not find the set still borrowed.
  Harness h;
  h.add(kB, "inner");
  auto inner = std::make_shared<std::optional<Subscription>>(std::move(h.subs["inner"]));
  // Drops the moved-from entry, leaving the shared pointer as the sole owner of the inner
  // subscription.
  h.subs.erase("inner");
  h.add_with(kA, "owner", true, [inner] { return true; });
  // From here the callback holds the last reference, so destroying the callback ends the inner
  // subscription too.
  inner.reset();
  // Starts the chain: removing owner destroys its callback, which unsubscribes inner from the same
  // set while this call is still running.
  h.subs["owner"].reset();
  EXPECT_TRUE(h.set.is_empty());
}

// A small model of the set, checked against the real one over random operation sequences.
TEST(SubscriberSet, AgreesWithAModelOverRandomOperations) {
  for (uint32_t seed = 0; seed < 200; ++seed) {
    SCOPED_TRACE(seed);
    // Raw generator values are used below instead of a library distribution. The standard fixes
    // the output of mt19937, so a failing seed repeats everywhere.
    std::mt19937 rng(seed);
    Set set;
    // Entries are marked and never erased, so an id is also the index into subs and activations.
    // dropped means that the subscription was destroyed, removed that the callback answered false.
    struct Entry {
      size_t id;
      EntityId key;
      bool active = false, dropped = false, removed = false, answers = true;
    };
    std::vector<Entry> model;
    std::vector<std::optional<Subscription>> subs;
    std::vector<Callback<void()>> activations;
    std::vector<size_t> calls;
    const EntityId keys[] = {kA, kB, {3, 1}};
    for (int step = 0; step < 60; ++step) {
      EntityId key = keys[rng() % 3];
      switch (rng() % 5) {
        case 0:
        case 1: {  // insert
          size_t id = model.size();
          model.push_back({id, key});
          model.back().answers = rng() % 4 != 0;
          bool answers = model.back().answers;
          auto [subscription, activation] = set.insert(key, [&calls, id, answers] {
            calls.push_back(id);
            return answers;
          });
          subs.emplace_back(std::move(subscription));
          activations.push_back(std::move(activation));
          break;
        }
        case 2:  // activate
          if (!model.empty()) {
            size_t i = rng() % model.size();
            // May pick an entry that is already active, dropped or removed; activating it again
            // must not bring it back.
            activations[i]();
            model[i].active = true;
          }
          break;
        case 3:  // unsubscribe
          if (!model.empty()) {
            size_t i = rng() % model.size();
            subs[i].reset();
            model[i].dropped = true;
          }
          break;
        case 4: {  // emit
          calls.clear();
          set.retain(key, [](Callback<bool()>& cb) { return cb(); });
          std::vector<size_t> expected;
          // Walking the model in insertion order gives the expected call order. An entry that
          // answers false is still called this time and left out from the next emission on.
          for (Entry& e : model)
            if (e.key == key && e.active && !e.dropped && !e.removed) {
              expected.push_back(e.id);
              if (!e.answers) e.removed = true;
            }
          ASSERT_EQ(calls, expected);
          break;
        }
      }
    }
    for (const EntityId& key : keys) {
      bool any = false;
      // active is not tested here: a subscriber that was never activated still keeps its key
      // present.
      for (const Entry& e : model) any |= e.key == key && !e.dropped && !e.removed;
      EXPECT_EQ(set.contains(key), any);
    }
  }
}

TEST(SubscriberSet, BorrowingABorrowedCellIsFatal) {
  zoda::RefCell<int> cell(1);
  // The guard holds the mutable borrow over both checks below. A second mutable borrow and a
  // shared one are each fatal, with different messages.
  auto guard = cell.borrow_mut();
  EXPECT_FATAL((void)cell.borrow_mut(), "already borrowed");
  EXPECT_FATAL((void)cell.borrow(), "already mutably borrowed");
}

}  // namespace zoda_subscription_test
