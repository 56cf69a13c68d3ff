/*
 * Checks that fresh ids are a prefix and 32 lowercase hex digits, led by the machine and a slash
 * when one is given, and that they do not repeat.
 */
#include "src/model/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

using mirvo_app::model::Model;

namespace {

// True for an empty string too, so callers check the length first.
bool is_lower_hex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

TEST(FreshId, PrefixAndThirtyTwoHexDigits) {
  for (std::string_view prefix : {"sp", "tb", "p", "s", "n"}) {
    std::string id = Model::fresh_id(prefix);
    ASSERT_EQ(id.size(), prefix.size() + 32) << id;
    EXPECT_TRUE(id.starts_with(prefix));
    EXPECT_TRUE(is_lower_hex(std::string_view(id).substr(prefix.size()))) << id;
  }
}

TEST(FreshId, QualifiedByMachine) {
  std::string id = Model::fresh_id_on("p", "studio");
  ASSERT_EQ(id.size(), std::string("studio/p").size() + 32);
  EXPECT_TRUE(id.starts_with("studio/p"));
  // Skips the 8 bytes of "studio/p".
  EXPECT_TRUE(is_lower_hex(std::string_view(id).substr(8)));
  std::string local = Model::fresh_id_on("p", std::nullopt);
  EXPECT_EQ(local.size(), 33u);
  EXPECT_EQ(local[0], 'p');
}

TEST(FreshId, DrawsDoNotRepeatWithinOrAcrossThreads) {
  std::set<std::string> seen;
  for (int i = 0; i < 10000; ++i) seen.insert(Model::fresh_id("n"));
  std::vector<std::string> other;
  // Joined at once, so other is complete and needs no lock when read below.
  std::thread([&] {
    for (int i = 0; i < 1000; ++i) other.push_back(Model::fresh_id("n"));
  }).join();
  seen.insert(other.begin(), other.end());
  // The set drops repeats, so 10000 + 1000 is reached only if all ids differ.
  EXPECT_EQ(seen.size(), 11000u);
}

}  // namespace
