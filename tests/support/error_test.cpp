/*
 * Checks that an error keeps its causes and typed details reachable however often it is wrapped or
 * copied.
 */
#include "support/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

struct CoreObject {
  int code;
};

TEST(Error, DetailedFormFollowsTheWholeChainOfCauses) {
  EXPECT_EQ(support::Error("alone").detailed(), "alone");
  const support::Error chain =
      support::Error("no such file").context("cannot run `mrc connect`").context("mirvo-core is there but didn't start");
  // `message()` gives the outermost text alone, while `detailed()` joins it and each cause with a
  // colon and a space, outermost first.
  EXPECT_EQ(chain.message(), "mirvo-core is there but didn't start");
  EXPECT_EQ(chain.detailed(), "mirvo-core is there but didn't start: cannot run `mrc connect`: no such file");
  ASSERT_NE(chain.cause(), nullptr);
  EXPECT_EQ(chain.cause()->detailed(), "cannot run `mrc connect`: no such file");
  EXPECT_EQ(support::Error::os(ENOENT).message(), "No such file or directory");
  // The code stays readable through the errors wrapped around it.
  const support::Error wrapped = support::Error::os(ENOENT).context("cannot open x");
  ASSERT_NE(wrapped.find<support::OsErrorCode>(), nullptr);
  EXPECT_EQ(wrapped.find<support::OsErrorCode>()->code, ENOENT);
}

TEST(Error, DetailsAreFoundThroughWrappingErrorsByTheirType) {
  const support::Error inner = support::Error::with("not found", CoreObject{7});
  // The detail sits two levels down: "checking terminals" wraps "terminal.get", which wraps
  // `inner` with its `CoreObject{7}`.
  const support::Error outer = support::Error("terminal.get", inner).context("checking terminals");
  ASSERT_NE(outer.find<CoreObject>(), nullptr);
  EXPECT_EQ(outer.find<CoreObject>()->code, 7);
  // The lookup goes by the detail's own type, so the int inside `CoreObject` doesn't count.
  EXPECT_EQ(outer.find<int>(), nullptr);
  EXPECT_EQ(support::Error("plain").find<CoreObject>(), nullptr);
  // Copies share the detail.
  const support::Error copy = outer;
  EXPECT_EQ(copy.find<CoreObject>(), outer.find<CoreObject>());
}

}  // namespace
