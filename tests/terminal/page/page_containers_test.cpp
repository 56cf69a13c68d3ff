// The containers inside a page: reference-counted sets, chunk allocators, offset maps.
#include <map>
#include <random>
#include <vector>

#include "terminal/page/wyhash.h"
#include "tests/terminal/page_fixture.h"

namespace terminal_test {
namespace {

using terminal::Error;
using terminal::style::Style;

Style containers_style(uint16_t n) { return Style{.fg_color = terminal::style::Color::palette(n & 0xFF), .flags = static_cast<uint16_t>(n >> 8)}; }

// A page whose style set has 13 items (ids 1 to 12).
Capacity containers_small_sets() {
  Capacity cap = *terminal::page::std_capacity.adjust(80);
  cap.styles = 16;
  return cap;
}

TEST(RefCountedSet, AddInternsEqualValuesAndCountsReferences) {
  OwnedPage p(containers_small_sets());
  Page& pg = p.page;
  auto a = pg.styles.add(pg.memory, containers_style(1), {});
  auto b = pg.styles.add(pg.memory, containers_style(2), {});
  auto a2 = pg.styles.add(pg.memory, containers_style(1), {});
  ASSERT_TRUE(a && b && a2);
  EXPECT_EQ(*a, 1);
  EXPECT_EQ(*b, 2);
  EXPECT_EQ(*a2, *a);
  EXPECT_EQ(pg.styles.ref_count(pg.memory, *a), 2);
  EXPECT_EQ(pg.styles.count(), 2u);
  // Colours are compared by what they mean: a palette colour by its index only.
  Style with_noise = containers_style(1);
  with_noise.fg_color.value |= 0xABCD00;
  with_noise.bg_color.value = 77;  // tag none: value ignored
  EXPECT_EQ(pg.styles.lookup(pg.memory, with_noise, {}), *a);

  // A value whose last reference goes is dead: not found, but still in the table.
  pg.styles.release(pg.memory, *b);
  EXPECT_FALSE(pg.styles.lookup(pg.memory, containers_style(2), {}).has_value());
  EXPECT_EQ(pg.styles.count(), 1u);
  uint16_t held[] = {*a, *a};
  EXPECT_TRUE(terminal::integrity::verify_page(pg, {.styles = held}).has_value());
}

TEST(RefCountedSet, TheHighestReleasedIdIsHandedOutAgain) {
  OwnedPage p(containers_small_sets());
  Page& pg = p.page;
  for (uint16_t i = 1; i <= 5; ++i) ASSERT_EQ(*pg.styles.add(pg.memory, containers_style(i), {}), i);
  pg.styles.release(pg.memory, 5);
  EXPECT_EQ(*pg.styles.add(pg.memory, containers_style(100), {}), 5);
  // A dead id below the top is not reused by plain adds.
  pg.styles.release(pg.memory, 2);
  EXPECT_EQ(*pg.styles.add(pg.memory, containers_style(101), {}), 6);
  uint16_t held[] = {1, 3, 4, 5, 6};
  EXPECT_TRUE(terminal::integrity::verify_page(pg, {.styles = held}).has_value());
}

TEST(RefCountedSet, FullSetAsksForRehashOnlyWhenDeadItemsHoldEnoughIds) {
  struct Case {
    int released;
    Error want;
  } cases[] = {{1, Error::OutOfMemory}, {2, Error::NeedsRehash}, {5, Error::NeedsRehash}};
  for (const Case& c : cases) {
    OwnedPage p(containers_small_sets());
    Page& pg = p.page;
    for (uint16_t i = 1; i <= 12; ++i) ASSERT_EQ(*pg.styles.add(pg.memory, containers_style(i), {}), i);
    // Release from the bottom so no dead id sits at the top of the range.
    for (uint16_t i = 1; i <= c.released; ++i) pg.styles.release(pg.memory, i);
    auto r = pg.styles.add(pg.memory, containers_style(200), {});
    ASSERT_FALSE(r.has_value()) << c.released;
    EXPECT_EQ(r.error(), c.want) << c.released;
    // An equal live value is still found.
    EXPECT_EQ(*pg.styles.add(pg.memory, containers_style(12), {}), 12);
    pg.styles.release(pg.memory, 12);
  }
}

TEST(RefCountedSet, AddWithIdPrefersTheGivenId) {
  OwnedPage p(containers_small_sets());
  Page& pg = p.page;
  for (uint16_t i = 1; i <= 4; ++i) ASSERT_EQ(*pg.styles.add(pg.memory, containers_style(i), {}), i);
  pg.styles.release(pg.memory, 2);
  // A dead id is taken over by a new value.
  EXPECT_EQ(*pg.styles.add_with_id(pg.memory, containers_style(50), 2, {}), 2);
  // A live id holding the same value gains a reference.
  EXPECT_EQ(*pg.styles.add_with_id(pg.memory, containers_style(3), 3, {}), 3);
  EXPECT_EQ(pg.styles.ref_count(pg.memory, 3), 2);
  // A live id holding another value: the value gets an id of its own.
  EXPECT_EQ(*pg.styles.add_with_id(pg.memory, containers_style(60), 3, {}), 5);
  // An id beyond the range in use falls back to a plain add.
  EXPECT_EQ(*pg.styles.add_with_id(pg.memory, containers_style(61), 11, {}), 6);
  uint16_t held[] = {1, 2, 3, 3, 4, 5, 6};
  EXPECT_TRUE(terminal::integrity::verify_page(pg, {.styles = held}).has_value());
}

TEST(RefCountedSet, RandomAddsAndReleasesKeepTheTableSound) {
  Capacity cap = containers_small_sets();
  cap.styles = 512;
  for (unsigned seed : {7u, 8u, 9u}) {
    OwnedPage p(cap);
    Page& pg = p.page;
    std::mt19937 rng(seed);
    std::vector<uint16_t> held;
    for (int step = 0; step < 4000; ++step) {
      if (held.empty() || rng() % 3 != 0) {
        auto id = pg.styles.add(pg.memory, containers_style(static_cast<uint16_t>(rng() % 600)), {});
        if (id) {
          held.push_back(*id);
        } else {
          ASSERT_TRUE(id.error() == Error::OutOfMemory || id.error() == Error::NeedsRehash);
        }
      } else {
        size_t i = rng() % held.size();
        pg.styles.release(pg.memory, held[i]);
        held[i] = held.back();
        held.pop_back();
      }
      if (step % 97 == 0) {
        auto ok = terminal::integrity::verify_page(pg, {.styles = held});
        ASSERT_TRUE(ok.has_value()) << "seed " << seed << " step " << step << ": " << ok.error();
      }
    }
  }
}

TEST(BitmapAllocator, RunsStayInOneWordUpTo64AndSpanWordsBeyond) {
  using terminal::bitmap_allocator::find_free_chunks;
  struct Case {
    const char* name;
    uint64_t words[3];
    uint32_t word_count;
    uint32_t n;
    std::optional<uint32_t> want;
  } cases[] = {
      {"one free bit", {~uint64_t{0} ^ (uint64_t{1} << 9), ~uint64_t{0}, 0}, 2, 1, 9},
      {"3 across a word boundary", {~uint64_t{0} >> 1, ~uint64_t{0} << 2, 0}, 2, 3, std::nullopt},
      {"3 in the next word", {~uint64_t{0} >> 1, ~uint64_t{0} << 3, 0}, 2, 3, 64},
      {"64 in an empty word", {1, 0, 0}, 2, 64, 64},
      {"65 from free high bits", {~uint64_t{0} >> 10, 0, ~uint64_t{0}}, 3, 65, 54},
      {"74 exactly to the end of word 1", {~uint64_t{0} >> 10, 0, ~uint64_t{0}}, 3, 74, 54},
      {"75 needs a third word", {~uint64_t{0} >> 10, 0, ~uint64_t{0}}, 3, 75, std::nullopt},
      {"75 ending in low bits", {~uint64_t{0} >> 10, 0, ~uint64_t{0} << 1}, 3, 75, 54},
      {"past the bitmap's end", {~uint64_t{0} >> 10, 0, 0}, 2, 75, std::nullopt},
  };
  for (Case& c : cases) {
    uint64_t before[3];
    std::memcpy(before, c.words, sizeof before);
    std::optional<uint32_t> got = find_free_chunks(c.words, c.word_count, c.n);
    EXPECT_EQ(got, c.want) << c.name;
    if (got) {
      // Exactly the run's bits were set.
      for (uint32_t i = 0; i < c.word_count * 64; ++i) {
        bool was = (before[i / 64] >> (i % 64)) & 1, now = (c.words[i / 64] >> (i % 64)) & 1;
        bool in_run = i >= *got && i < *got + c.n;
        EXPECT_EQ(now, was || in_run) << c.name << " bit " << i;
      }
    }
  }
}

TEST(BitmapAllocator, HintSkipsFullWordsAndDropsOnFree) {
  OwnedPage p;
  Page& pg = p.page;
  auto& alloc = pg.grapheme_alloc;
  std::vector<uint32_t> offs;
  for (int i = 0; i < 64 + 3; ++i) offs.push_back(*alloc.alloc(pg.memory, 1));
  EXPECT_EQ(offs[0], alloc.chunks);
  EXPECT_EQ(offs[64], alloc.chunks + 64 * 16);
  EXPECT_EQ(alloc.hint, 1u);
  alloc.free(pg.memory, offs[5], 16);
  EXPECT_EQ(alloc.hint, 0u);
  EXPECT_EQ(*alloc.alloc(pg.memory, 1), offs[5]);
  // Running out is an error, not a crash.
  while (alloc.alloc(pg.memory, 1)) {
  }
  EXPECT_EQ(alloc.alloc(pg.memory, 1).error(), Error::OutOfMemory);
}

// Mixed sizes and frees: a single chunk is always the lowest free one, longer runs land where
// the general search puts them, and the hint never passes a free chunk.
TEST(BitmapAllocator, SingleChunksTakeTheLowestFreeChunk) {
  OwnedPage p;
  Page& pg = p.page;
  auto& alloc = pg.grapheme_alloc;
  std::vector<std::pair<uint32_t, uint32_t>> live;  // offset, chunks
  std::mt19937 rng(5);
  auto lowest_free = [&]() -> std::optional<uint32_t> {
    for (uint32_t i = 0; i < alloc.chunk_count(); ++i) {
      if (!alloc.is_allocated(pg.memory, i)) return i;
    }
    return std::nullopt;
  };
  for (int step = 0; step < 4000; ++step) {
    if (!live.empty() && rng() % 3 == 0) {
      const size_t k = rng() % live.size();
      alloc.free(pg.memory, live[k].first, uint64_t{live[k].second} * 16);
      live.erase(live.begin() + static_cast<ptrdiff_t>(k));
      continue;
    }
    const uint32_t n = rng() % 4 == 0 ? 1 + rng() % 5 : 1;
    const std::optional<uint32_t> expected = n == 1 ? lowest_free() : std::nullopt;
    auto off = alloc.alloc(pg.memory, n);
    if (!off) continue;
    if (expected) {
      ASSERT_EQ(*off, alloc.chunks + *expected * 16) << step;
    }
    live.emplace_back(*off, n);
    ASSERT_LE(alloc.hint * 64, lowest_free().value_or(alloc.chunk_count())) << step;
  }
  for (auto [offset, n] : live) alloc.free(pg.memory, offset, uint64_t{n} * 16);
  EXPECT_PAGE_OK(pg);
}

TEST(OffsetMap, HyperlinkMapStopsAt80PercentGraphemeMapWhenFull) {
  Capacity cap = *terminal::page::std_capacity.adjust(80);
  cap.hyperlink_bytes = 48;   // one link: a map of 32 slots
  cap.grapheme_bytes = 128;   // a map of 8 slots
  OwnedPage p(cap);
  Page& pg = p.page;
  ASSERT_EQ(pg.hyperlink_map.capacity, 32u);
  ASSERT_EQ(pg.grapheme_map.capacity, 8u);
  for (uint32_t k = 0; k < 25; ++k) ASSERT_TRUE(pg.hyperlink_map.get_or_put(pg.memory, 1000 + 8 * k)) << k;
  EXPECT_EQ(pg.hyperlink_map.get_or_put(pg.memory, 5000).error(), Error::OutOfMemory);
  EXPECT_TRUE(pg.hyperlink_map.get_or_put(pg.memory, 1000)->found);
  for (uint32_t k = 0; k < 8; ++k) ASSERT_TRUE(pg.grapheme_map.get_or_put(pg.memory, 1000 + 8 * k)) << k;
  EXPECT_EQ(pg.grapheme_map.get_or_put(pg.memory, 5000).error(), Error::OutOfMemory);
  // A full map still answers lookups of absent keys.
  EXPECT_EQ(pg.grapheme_map.get(pg.memory, 5000), nullptr);
}

TEST(OffsetMap, RemovalKeepsEveryOtherKeyReachable) {
  OwnedPage p;
  Page& pg = p.page;
  auto& map = pg.grapheme_map;
  std::map<uint32_t, uint32_t> model;
  std::mt19937 rng(11);
  for (int step = 0; step < 6000; ++step) {
    uint32_t key = (rng() % 700) * 8;
    if (rng() % 2) {
      auto slot = map.get_or_put(pg.memory, key);
      if (!slot) {
        ASSERT_EQ(model.size(), map.capacity);
        continue;
      }
      slot->value->offset = key + 1;
      model[key] = key + 1;
    } else {
      EXPECT_EQ(map.remove(pg.memory, key), model.erase(key) == 1);
    }
    ASSERT_EQ(map.count(pg.memory), model.size());
    if (step % 50 == 0) {
      for (auto [k, v] : model) {
        const auto* got = map.get(pg.memory, k);
        ASSERT_NE(got, nullptr) << k;
        ASSERT_EQ(got->offset, v);
      }
      // Absent keys are not found, however long their probe paths have grown.
      for (uint32_t k = 4; k < 700 * 8; k += 8) ASSERT_EQ(map.get(pg.memory, k), nullptr) << k;
    }
  }
}

TEST(Wyhash, StreamingEqualsOneShotForAnySplit) {
  std::string data;
  std::mt19937 rng(3);
  for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>(rng()));
  for (size_t len : {0, 1, 3, 4, 8, 15, 16, 17, 31, 47, 48, 49, 50, 63, 64, 65, 96, 97, 150, 300}) {
    uint64_t want = terminal::wyhash::hash(0, data.data(), len);
    for (size_t split : {size_t{0}, size_t{1}, len / 3, len / 2, len}) {
      if (split > len) continue;
      terminal::wyhash::Hasher h(0);
      h.update(data.data(), split);
      for (size_t i = split; i < len; i += 7) h.update(data.data() + i, std::min<size_t>(7, len - i));
      EXPECT_EQ(h.final(), want) << "len " << len << " split " << split;
    }
  }
  EXPECT_NE(terminal::wyhash::hash(0, "a", 1), terminal::wyhash::hash(0, "b", 1));
}

}  // namespace
}  // namespace terminal_test
