// Random writes, screen switches and resizes: after every step both screens pass the
// integrity check, and no rewrapping resize changes the primary screen's text.
#include <gtest/gtest.h>

#include <random>

#include "tests/terminal/resize_driver.h"

namespace {

TEST(ResizeRandom, TextAndIntegritySurviveAnySequence) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(2500);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    terminal_test::ResizeDriver driver(bytes);
    while (!driver.done()) {
      std::string problem = driver.step();
      ASSERT_TRUE(problem.empty()) << problem;
    }
    EXPECT_GT(driver.resizes(), 10u);
  }
}

}  // namespace
