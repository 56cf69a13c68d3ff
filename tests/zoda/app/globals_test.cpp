// Globals: one value per type; every mutable access announces a change.
#include <gtest/gtest.h>

#include <string>

#include "app_test_support.h"

namespace zoda_app_test {

// Checks which accesses to a global queue a change notification and how these merge in a flush.
// The fixture registers one observer for each of three types before a test starts; the test then
// works on the globals inside updates and compares the counters after them, because observers run
// in the flush. The types are declared outside the unnamed namespace, so that the failure text can
// name one as zoda_app_test::Missing.
struct Theme {
  std::string name = "light";
};
struct Missing {};
struct Marker {};

namespace {

struct GlobalRuns {
  int theme = 0;
  int missing = 0;
  int marker = 0;
};

// Members are destroyed in reverse order, so the subscriptions go before the counters their
// callbacks write to, and t goes last.
struct Globals : ::testing::Test {
  void SetUp() override {
    t.update([&](App& app) {
      subscriptions.push_back(app.observe_global<Theme>([&](App&) { ++runs.theme; }));
      subscriptions.push_back(app.observe_global<Missing>([&](App&) { ++runs.missing; }));
      subscriptions.push_back(app.observe_global<Marker>([&](App&) { ++runs.marker; }));
    });
  }
  TestApp t;
  GlobalRuns runs;
  std::vector<Subscription> subscriptions;
};

TEST_F(Globals, MutableAccessToAMissingTypeNotifiesAndThenFailsNamingIt) {
  t.update([&](App& app) {
    // The change is queued before the lookup fails, so the observer runs once although there is no
    // value.
    EXPECT_FATAL(app.global_mut<Missing>(), "no state of type zoda_app_test::Missing exists");
    EXPECT_FATAL((void)app.global<Missing>(), "no state of type zoda_app_test::Missing exists");
  });
  EXPECT_EQ(runs.missing, 1);
}

TEST_F(Globals, NotificationsAreMergedPerType) {
  t.update([&](App& app) {
    // This and the two mutable accesses below announce Theme three times, yet its observer runs
    // once in the flush. Marker is counted apart.
    app.set_global(Theme{"dark"});
    app.global_mut<Theme>().name = "solar";
    (void)app.global_mut<Theme>();
    app.set_global(Marker{});
  });
  EXPECT_EQ(runs.theme, 1);
  EXPECT_EQ(runs.marker, 1);
  t.read([](const App& app) { EXPECT_EQ(app.global<Theme>().name, "solar"); });
}

TEST_F(Globals, DefaultGlobalKeepsAPresentValueAndStillNotifies) {
  // No Theme is set yet, so this creates one and announces it. Each step has its own update
  // because changes within one would merge; with three updates the count reaches 3.
  t.update([](App& app) { EXPECT_EQ(app.default_global<Theme>().name, "light"); });
  EXPECT_EQ(runs.theme, 1);
  t.update([](App& app) { app.global_mut<Theme>().name = "dark"; });
  t.update([](App& app) { EXPECT_EQ(app.default_global<Theme>().name, "dark"); });
  EXPECT_EQ(runs.theme, 3);
}

TEST_F(Globals, ReadingNeverNotifies) {
  // The single run expected below comes from this set; the reads add none.
  t.update([](App& app) { app.set_global(Theme{}); });
  t.update([](App& app) {
    EXPECT_EQ(app.global<Theme>().name, "light");
    ASSERT_NE(app.try_global<Theme>(), nullptr);
    EXPECT_EQ(app.try_global<Missing>(), nullptr);
    EXPECT_TRUE(app.has_global<Theme>());
  });
  EXPECT_EQ(runs.theme, 1);
  EXPECT_EQ(runs.missing, 0);
}

TEST_F(Globals, ADataLessGlobalCanBeSetAndTested) {
  t.update([](App& app) {
    EXPECT_FALSE(app.has_global<Marker>());
    app.set_global(Marker{});
    EXPECT_TRUE(app.has_global<Marker>());
  });
}

TEST_F(Globals, SetGlobalReplacesTheOldValue) {
  struct Probe {
    std::shared_ptr<int> alive;
  };
  auto first = std::make_shared<int>(1);
  std::weak_ptr<int> watch = first;
  // Moving the pointer in leaves the global as its sole owner, so watch expires exactly when the
  // old Probe is destroyed.
  t.update([&](App& app) { app.set_global(Probe{std::move(first)}); });
  t.update([&](App& app) { app.set_global(Probe{}); });
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace zoda_app_test
