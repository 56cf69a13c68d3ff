/*
 * Checks that an escape sequence splits printable text into separate, ordered records.
 */
#include <gtest/gtest.h>

#include "tests/terminal/recorder.h"

namespace {

using terminal_test::run;
using Lines = std::vector<std::string>;

TEST(Stream, Smoke) {
  EXPECT_EQ(run("abc\x1b[1;2Hdef"), (Lines{"text abc", "cursor_pos 1 2", "text def"}));
}

}  // namespace
