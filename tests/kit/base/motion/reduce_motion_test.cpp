// Adopting the system's reduce-motion value: the four cases of who set the application's flag
// last, and no system value at all.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/base/motion/reduce_motion.h"
#include "zoda/app/app.h"
#include "zoda_test/app.h"

namespace kit_motion_reduce_motion_test {
namespace {

using dedo_rive::SystemReduceMotion;
using zoda::App;

TEST(MotionReduceMotion, AdoptsOnlyWhereNobodyElseDecided) {
  struct Case {
    std::string name;
    std::optional<bool> applied;  // what the kit adopted before (none: never)
    bool flag;                    // the application's flag now
    std::optional<bool> system;
    bool flag_after;
    std::optional<bool> applied_after;
  };
  const std::vector<Case> cases = {
      {"first time, flag off: adopted", std::nullopt, false, true, true, true},
      {"first time, flag off, system off: adopted", std::nullopt, false, false, false, false},
      {"first time, flag already on: kept", std::nullopt, true, false, true, std::nullopt},
      {"flag still as adopted: adopted again", true, true, false, false, false},
      {"flag changed since: kept", true, false, true, false, true},
      {"no system value: nothing changes", std::nullopt, false, std::nullopt, false, std::nullopt},
      {"no system value after an adoption", true, true, std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    zoda_test::TestApp t;
    t.update([&](App& app) {
      if (c.applied) app.set_global(SystemReduceMotion{c.applied});
      app.set_reduce_motion(c.flag);
      dedo_rive::apply_system_reduce_motion(app, c.system);
      EXPECT_EQ(app.reduce_motion(), c.flag_after) << c.name;
      const SystemReduceMotion* adopted = app.try_global<SystemReduceMotion>();
      EXPECT_EQ(adopted ? adopted->applied_value : std::nullopt, c.applied_after) << c.name;
    });
  }
}

}  // namespace
}  // namespace kit_motion_reduce_motion_test
