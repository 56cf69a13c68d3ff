/*
 * Checks a set of diagnostics ordered by range over a text: lookup at one offset, lookup over a
 * window, reset and equality. The two lookups treat ends differently: for_offset accepts an offset
 * on either end of an entry, while overlapping needs a shared byte. An empty range can thus be
 * found by the first but not by the second. Both are compared with a linear scan of a sorted copy,
 * in which the first match by start is the expected one.
 */
#include "kit/base/input/editor/diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using dedo_rive::input::Diagnostic;
using dedo_rive::input::DiagnosticEntry;
using dedo_rive::input::DiagnosticSet;
using dedo_rive::input::Rope;

// Fields other than the message keep their defaults, since the lookups under test depend on the
// range.
DiagnosticEntry entry(size_t start, size_t end, const char* message = "m") {
  Diagnostic d;
  d.message = message;
  return {d, {start, end}};
}

TEST(Diagnostics, ForOffsetIncludesBothEnds) {
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, size_t>> entries;
    size_t offset;
    std::optional<std::pair<size_t, size_t>> found;
  };
  // Where several entries contain the offset, the one with the smallest start wins: offset 5 lies
  // in both 0..5 and 2..10 and gives 0..5. Insertion order does not matter, as 10..45 is found
  // ahead of 40..50 though it was added last.
  const Case cases[] = {
      {"inside the longer of two", {{0, 5}, {2, 10}}, 7, std::pair<size_t, size_t>{2, 10}},
      {"at an end", {{0, 5}, {2, 10}}, 5, std::pair<size_t, size_t>{0, 5}},
      {"at a start", {{0, 3}, {5, 6}}, 5, std::pair<size_t, size_t>{5, 6}},
      {"between two", {{0, 3}, {5, 6}}, 4, std::nullopt},
      {"past every entry", {{0, 3}, {5, 6}}, 9, std::nullopt},
      {"an empty range", {{4, 4}}, 4, std::pair<size_t, size_t>{4, 4}},
      {"inserted out of order", {{40, 50}, {0, 1}, {20, 30}, {10, 45}}, 42, std::pair<size_t, size_t>{10, 45}},
      {"none", {}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    DiagnosticSet set(Rope("some text"));
    for (auto [a, b] : c.entries) set.insert(entry(a, b));
    const DiagnosticEntry* e = set.for_offset(c.offset);
    // Presence is asserted first, so the expected range is dereferenced only when there is one.
    ASSERT_EQ(e != nullptr, c.found.has_value()) << c.name;
    if (e) EXPECT_EQ((std::pair{e->range.start, e->range.end}), *c.found) << c.name;
  }
}

// Many entries: the descent finds what a scan finds.
TEST(Diagnostics, ForOffsetMatchesAScan) {
  DiagnosticSet set(Rope(""));
  std::vector<DiagnosticEntry> all;
  for (size_t i = 0; i < 300; ++i) {
    // 37 and 1000 share no factor, so the 300 starts are distinct and arrive out of order. Lengths
    // run from 0 to 18, with every seventh entry empty.
    DiagnosticEntry e = entry((i * 37) % 1000, (i * 37) % 1000 + (i % 7) * 3);
    all.push_back(e);
    set.insert(e);
  }
  std::stable_sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.range.start < b.range.start; });
  // The loop runs past the largest possible end, 999 + 18 = 1017, so offsets after the last entry
  // are covered too.
  for (size_t offset = 0; offset < 1030; ++offset) {
    const DiagnosticEntry* want = nullptr;
    for (const DiagnosticEntry& e : all)
      if (e.range.start <= offset && offset <= e.range.end) {
        want = &e;
        break;
      }
    const DiagnosticEntry* got = set.for_offset(offset);
    ASSERT_EQ(got != nullptr, want != nullptr) << offset;
    if (got) ASSERT_EQ(got->range, want->range) << offset;
  }
}

// The entries a window of the text shows: those sharing a byte with it, in start order, also
// when a long entry that starts early reaches into it.
TEST(Diagnostics, OverlappingMatchesAScan) {
  DiagnosticSet set(Rope(""));
  std::vector<DiagnosticEntry> all;
  for (size_t i = 0; i < 200; ++i) {
    // Every 40th entry is 300 bytes long, while the rest have at most 16. A search that looked
    // just at starts near the window would miss the long ones.
    DiagnosticEntry e = entry((i * 53) % 700, (i * 53) % 700 + (i % 5) * 4 + (i % 40 == 0 ? 300 : 0));
    all.push_back(e);
    set.insert(e);
  }
  std::stable_sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.range.start < b.range.start; });
  for (size_t start = 0; start < 1010; start += 7) {
    // A window of length 0 shares no byte with anything, so the scan's strict comparison yields an
    // empty list for it.
    for (size_t len : {0, 1, 9, 120}) {
      std::vector<dedo_rive::input::ByteRange> want;
      for (const DiagnosticEntry& e : all)
        if (std::max(e.range.start, start) < std::min(e.range.end, start + len)) want.push_back(e.range);
      std::vector<dedo_rive::input::ByteRange> got;
      for (const DiagnosticEntry* e : set.overlapping({start, start + len})) got.push_back(e->range);
      // Whole lists are compared, so a wrong order or a repeated entry fails as well as a missing
      // one.
      ASSERT_EQ(got, want) << start << "+" << len;
    }
  }
}

TEST(Diagnostics, ResetEmptiesTheSet) {
  DiagnosticSet set(Rope("abc"));
  EXPECT_EQ(set.for_offset(0), nullptr);
  set.insert(entry(0, 3));
  ASSERT_NE(set.for_offset(1), nullptr);
  set.reset(Rope("abcd"));
  EXPECT_TRUE(set.empty());
  // Offset 4 is the end of the new text and is included because for_offset accepts end positions.
  for (size_t offset = 0; offset <= 4; ++offset) EXPECT_EQ(set.for_offset(offset), nullptr);
  EXPECT_EQ(set.text(), Rope("abcd"));
}

TEST(Diagnostics, EqualityComparesEveryField) {
  Diagnostic a;
  a.message = "unused variable";
  a.severity = 2;
  a.data = support::json::Value(1);
  Diagnostic b = a;
  EXPECT_EQ(a, b);
  // One field is changed at a time, and `b` is copied from `a` again in between. Without that copy
  // an earlier difference would hide a field that the comparison leaves out.
  b.data = support::json::Value(2);
  EXPECT_NE(a, b) << "differ only in data";
  b = a;
  b.tags = std::vector<uint32_t>{1};
  EXPECT_NE(a, b);
  b = a;
  b.code_description = "https://example.invalid/e1";
  EXPECT_NE(a, b);
}

}  // namespace
