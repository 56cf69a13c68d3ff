#include "zoda/window/frame/element_arena.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "zoda/app/app.h"
#include "zoda_test/app.h"

namespace zoda_element_arena_test {

using zoda::App;
using zoda::Arena;
using zoda::ArenaClearNeeded;
using zoda::ArenaRef;
using zoda::RefCell;
using zoda::window::ElementArenaScope;
using zoda::window::element_arena::current_element_arena;
using zoda::window::element_arena::with_element_arena;
using zoda_element_test::LogCapture;

struct Tracked {
  std::vector<int>* destroyed;
  int id;
  ~Tracked() { destroyed->push_back(id); }
};

ArenaRef<Tracked> make(std::vector<int>& destroyed, int id) {
  return with_element_arena([&](Arena& arena) { return arena.alloc<Tracked>(&destroyed, id); });
}

// Values left in the test thread's default arena are destroyed when the thread ends, after the
// tests: they report here, where the report stays valid until then.
std::vector<int> g_default_arena_drops;

size_t depth(const App& app) { return app.element_arena().borrow()->scope_depth(); }

const char* const kDropped =
    "zoda::window: ElementArenaScope dropped without calling exit(); the arena clear for this draw was never requested";

TEST(ElementArenaScope, OutsideADrawElementsGoToTheThreadsDefaultArena) {
  zoda_test::TestApp t;
  t.with_app([&](App& app) {
    EXPECT_EQ(current_element_arena(), nullptr);
    ArenaRef<Tracked> kept = make(g_default_arena_drops, 1);
    EXPECT_EQ(app.element_arena().borrow()->len(), 0u);
    // A draw's clear does not reach it.
    ElementArenaScope scope = ElementArenaScope::enter(app);
    std::move(scope).exit(app).clear(app);
    EXPECT_TRUE(kept.is_valid());
    EXPECT_EQ(kept->id, 1);
  });
}

TEST(ElementArenaScope, ADrawsElementsLiveUntilItsClear) {
  zoda_test::TestApp t;
  std::vector<int> destroyed;
  t.with_app([&](App& app) {
    ElementArenaScope scope = ElementArenaScope::enter(app);
    EXPECT_EQ(current_element_arena(), &app.element_arena());
    ArenaRef<Tracked> element = make(destroyed, 1);
    EXPECT_EQ(app.element_arena().borrow()->len(), 1u);
    ArenaClearNeeded token = std::move(scope).exit(app);
    EXPECT_EQ(current_element_arena(), nullptr);
    EXPECT_TRUE(element.is_valid());  // presenting comes between exit and clear
    token.clear(app);
    EXPECT_EQ(destroyed, std::vector<int>{1});
    EXPECT_FATAL((void)element.get(), "attempted to dereference an ArenaRef after its Arena was cleared");
  });
}

TEST(ElementArenaScope, NestedDrawsClearOnlyAtTheOutermost) {
  zoda_test::TestApp t;
  std::vector<int> destroyed;
  t.with_app([&](App& app) {
    LogCapture log("zoda=debug");
    ElementArenaScope outer = ElementArenaScope::enter(app);
    make(destroyed, 1);
    {
      ElementArenaScope inner = ElementArenaScope::enter(app);
      EXPECT_EQ(depth(app), 2u);
      make(destroyed, 2);
      std::move(inner).exit(app).clear(app);
    }
    EXPECT_EQ(log.lines, std::vector<std::string>{"zoda::arena: deferring arena clear; 1 enclosing scope(s) still active"});
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(current_element_arena(), &app.element_arena());
    std::move(outer).exit(app).clear(app);
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
    EXPECT_EQ(current_element_arena(), nullptr);
    EXPECT_EQ(depth(app), 0u);
  });
}

TEST(ElementArenaScope, ADrawThatUnwindsRestoresSlotAndDepthWithoutLogging) {
  zoda_test::TestApp t;
  std::vector<int> destroyed;
  t.with_app([&](App& app) {
    LogCapture log;
    EXPECT_FATAL(
        {
          ElementArenaScope scope = ElementArenaScope::enter(app);
          make(destroyed, 1);
          zoda::fatal("the draw failed");
        },
        "the draw failed");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(current_element_arena(), nullptr);
    EXPECT_EQ(depth(app), 0u);
    EXPECT_TRUE(destroyed.empty());
    // The next effective clear takes the failed draw's elements.
    ElementArenaScope next = ElementArenaScope::enter(app);
    std::move(next).exit(app).clear(app);
    EXPECT_EQ(destroyed, std::vector<int>{1});
  });
}

TEST(ElementArenaScope, AScopeDroppedWithoutExitLogsOnceAndClearsNothing) {
  zoda_test::TestApp t;
  std::vector<int> destroyed;
  t.with_app([&](App& app) {
    LogCapture log;
    {
      ElementArenaScope scope = ElementArenaScope::enter(app);
      make(destroyed, 1);
    }
    EXPECT_EQ(log.lines, std::vector<std::string>{kDropped});
    EXPECT_EQ(current_element_arena(), nullptr);
    EXPECT_EQ(depth(app), 0u);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(app.element_arena().borrow()->len(), 1u);
    app.element_arena().borrow_mut()->clear();
  });
}

TEST(ElementArenaScope, ForeignTokensAndExitsAreFatal) {
  zoda_test::TestApp t;
  t.with_app([&](App& app) {
    RefCell<Arena> other(size_t{1024});
    EXPECT_FATAL(ArenaClearNeeded{&other}.clear(app),
                 "ArenaClearNeeded::clear called with a different App than the draw ran against");
    EXPECT_FATAL(ArenaClearNeeded{}.clear(app),
                 "ArenaClearNeeded::clear called with a different App than the draw ran against");
  });
  zoda_test::TestApp second;
  t.with_app([&](App& app) {
    second.with_app([&](App& other_app) {
      LogCapture log;
      {
        ElementArenaScope scope = ElementArenaScope::enter(app);
        EXPECT_FATAL((void)std::move(scope).exit(other_app),
                     "ElementArenaScope::exit called with a different arena than was entered");
        EXPECT_EQ(current_element_arena(), &app.element_arena());
      }  // never exited: the drop is reported
      EXPECT_EQ(log.lines, std::vector<std::string>{kDropped});
      EXPECT_EQ(current_element_arena(), nullptr);
    });
  });
}

TEST(ElementArenaScope, TheCurrentArenaIsBorrowedForOneCallbackAtATime) {
  EXPECT_FATAL(with_element_arena([&](Arena&) { return make(g_default_arena_drops, 1); }), "already borrowed");
  ArenaRef<Tracked> after = make(g_default_arena_drops, 2);  // the borrow ended with the failure
  EXPECT_EQ(after->id, 2);
}

// Reached while the thread's thread-local values are destroyed, after its default arena.
struct LateMaker {
  std::string* failure;
  ~LateMaker() {
    try {
      (void)with_element_arena([](Arena& arena) { return arena.alloc<int>(1); });
    } catch (const zoda::FatalError& error) {
      *failure = error.message;
    }
  }
};

TEST(ElementArenaScope, AfterTheThreadsDefaultArenaIsDestroyedAllocationFails) {
  std::string failure;
  std::vector<int> destroyed;
  std::thread([&] {
    thread_local LateMaker late{&failure};  // made before the default arena, destroyed after it
    (void)late;
    make(destroyed, 1);
  }).join();
  EXPECT_EQ(failure, "cannot access a Thread Local Storage value during or after destruction");
  EXPECT_EQ(destroyed, std::vector<int>{1});  // the thread's end destroyed what its arena held
}

}  // namespace zoda_element_arena_test
