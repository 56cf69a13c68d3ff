/*
 * Checks that an optional whose value lives in an object of its own still acts as a plain value:
 * copies are independent, moving empties the source, and equality compares what is held.
 */
#include "zoda/base/indirect_optional.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zoda::IndirectOptional;
using Words = IndirectOptional<std::vector<std::string>>;

TEST(IndirectOptional, CopiesAreDeepAndMovesLeaveTheSourceEmpty) {
  Words a = std::vector<std::string>{"one"};
  Words b = a;
  b->push_back("two");
  EXPECT_EQ(a->size(), 1u);
  EXPECT_EQ(b->size(), 2u);

  a = b;
  EXPECT_EQ(*a, *b);
  // Equal content at two addresses. A shared object would pass the line above, yet a change
  // through one would show in the other.
  EXPECT_NE(&*a, &*b);
  a = a;  // self-assignment keeps the value
  EXPECT_EQ(a->size(), 2u);

  Words moved = std::move(a);
  EXPECT_FALSE(a.has_value());  // NOLINT(bugprone-use-after-move): a moved-from value is empty
  EXPECT_EQ(moved->size(), 2u);
}

TEST(IndirectOptional, EmptyEmplaceAssignAndReset) {
  Words w;
  EXPECT_FALSE(w);
  EXPECT_TRUE(w == std::nullopt);
  EXPECT_EQ(w.emplace(2, "x").size(), 2u);
  EXPECT_TRUE(w.has_value());
  const std::vector<std::string>* held = &*w;
  w = std::vector<std::string>{"y"};  // assigning a value keeps the held object
  EXPECT_EQ(&*w, held);
  EXPECT_EQ(*w, std::vector<std::string>{"y"});
  w = std::nullopt;
  EXPECT_FALSE(w);
  w.emplace();
  w.reset();
  EXPECT_FALSE(w.has_value());
}

TEST(IndirectOptional, EqualityComparesContent) {
  struct Case {
    Words a, b;
    bool equal;
  };
  // An empty vector is still a held value, so it differs from no value at all, whichever side it
  // is on.
  const std::vector<Case> cases = {
      {{}, {}, true},
      {std::vector<std::string>{}, {}, false},
      {{}, std::vector<std::string>{}, false},
      {std::vector<std::string>{"a"}, std::vector<std::string>{"a"}, true},
      {std::vector<std::string>{"a"}, std::vector<std::string>{"b"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal);
}

}  // namespace
