// The kitty image storage of a screen: byte limit and eviction order, animation bytes, orphans,
// the clear of the display, placement geometry, and placements around scrolled regions.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "terminal/screen/kitty/storage.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

using terminal::kitty::GridGeometry;
using terminal::kitty::Image;
using terminal::kitty::ImageStorage;
using terminal::kitty::Placement;
using terminal::kitty::PlacementKey;
using Location = terminal::kitty::Placement::Location;

// A 10 × 10 terminal of 10 × 20 pixel cells.
struct KsTerminal {
  std::unique_ptr<terminal::Terminal> t = terminal_test::make_terminal(10, 10);
  KsTerminal() { EXPECT_TRUE(t->resize(terminal::Terminal::Size{10, 20, true, 10, 10}).has_value()); }

  terminal::Screen& screen() const { return t->screen(); }
  ImageStorage& store() const { return screen().image_storage; }
  terminal::PageList& pages() const { return screen().pages; }
  GridGeometry grid() const { return GridGeometry::of(*t); }

  // An rgba image of `bytes` bytes (its width; height 1), or of w × h pixels.
  Image* image(uint32_t id, uint32_t w, uint32_t h = 1, bool evict_first = false) {
    Image img;
    img.id = id;
    img.width = w;
    img.height = h;
    img.set_flag(Image::flag_evict_first, evict_first);
    EXPECT_TRUE(img.data.resize(size_t{w} * h * 4));
    auto stored = store().put_image(pages(), std::move(img));
    EXPECT_TRUE(stored.has_value());
    return stored ? *stored : nullptr;
  }
  // A placement of image `id` at an active cell.
  void place(uint32_t id, uint32_t placement_id, uint16_t x, uint32_t y, Placement p = {}) {
    p.location = Location::pin;
    auto pin = pages().pin(terminal::point::Point::active(x, y));
    ASSERT_TRUE(pin.has_value());
    auto tracked = pages().track_pin(*pin);
    ASSERT_TRUE(tracked.has_value());
    p.pin = *tracked;
    ASSERT_TRUE(store().put_placement(pages(), {id, placement_id, false}, std::move(p)).has_value());
  }
  void place_relative(uint32_t id, uint32_t placement_id, PlacementKey parent) {
    Placement p;
    p.location = Location::relative;
    p.parent = parent;
    ASSERT_TRUE(store().put_placement(pages(), {id, placement_id, false}, std::move(p)).has_value());
  }
  // The active cell of a placement's pin; none when gone or out of the active area.
  std::optional<std::pair<uint32_t, uint32_t>> cell(uint32_t id, uint32_t placement_id) const {
    const Placement* p = store().placements.find({id, placement_id, false});
    if (!p || !p->pin) return std::nullopt;
    auto at = pages().point_from_pin(terminal::point::Tag::active, *p->pin);
    if (!at) return std::nullopt;
    return std::pair<uint32_t, uint32_t>{at->x, at->y};
  }
  const Placement* placement(uint32_t id, uint32_t placement_id) const {
    return store().placements.find({id, placement_id, false});
  }
};

std::vector<uint32_t> ks_ids(const ImageStorage& s) {
  std::vector<uint32_t> ids;
  for (size_t slot = 0; slot < s.images.capacity(); ++slot) {
    if (s.images.occupied(slot)) ids.push_back(s.images.key_at(slot));
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(KittyStorage, LoweringTheLimitEvictsTheUndisplayedImageWhateverItsAge) {
  for (bool displayed_first : {true, false}) {
    KsTerminal k;
    k.store().set_limit(k.pages(), 20'000'000);
    const uint32_t shown = displayed_first ? 1 : 2;
    k.image(1, 1'500'000);  // 6,000,000 bytes each
    k.image(2, 1'500'000);
    k.place(shown, 1, 0, 0);
    k.store().set_limit(k.pages(), 8'000'000);
    EXPECT_EQ(ks_ids(k.store()), std::vector<uint32_t>{shown}) << displayed_first;
    EXPECT_EQ(k.store().total_bytes, 6'000'000u);
    EXPECT_EQ(k.store().limit, 8'000'000u);
  }
}

TEST(KittyStorage, EvictionOrder) {
  struct Case {
    const char* name;
    bool evict_first_3;
    bool same_time;   // 1 and 2 stored with one transmit time
    bool place_1;     // image 1 has a placement
    std::vector<uint32_t> left;  // after freeing one image's bytes
  } cases[] = {
      {"older transmit time first", false, false, false, {2, 3}},
      {"equal times: lower id first", false, true, false, {2, 3}},
      {"evict-first before the others", true, false, false, {1, 2}},
      {"placed images last", false, false, true, {1, 3}},
  };
  for (const Case& c : cases) {
    KsTerminal k;
    k.image(1, 10);
    Image* two = k.image(2, 10);
    k.image(3, 10, 1, c.evict_first_3);
    if (c.same_time) two->transmit_time = k.store().image(1)->transmit_time;
    if (c.place_1) k.place(1, 1, 0, 0);
    EXPECT_TRUE(k.store().evict_image_except(k.pages(), 40, std::nullopt));
    EXPECT_EQ(ks_ids(k.store()), c.left) << c.name;
    EXPECT_EQ(k.store().total_bytes, 80u) << c.name;
  }

  // The spared image is never a victim; not enough bytes anywhere frees all it can.
  KsTerminal k;
  k.image(1, 10);
  k.image(2, 10);
  k.place(2, 1, 0, 0);
  EXPECT_FALSE(k.store().evict_image_except(k.pages(), 80, 1u));
  EXPECT_EQ(ks_ids(k.store()), std::vector<uint32_t>{1});
  EXPECT_EQ(k.store().placements.size(), 0u);
  EXPECT_TRUE(k.store().evict_image_except(k.pages(), 0, std::nullopt));
}

TEST(KittyStorage, AnimationFrameBytes) {
  KsTerminal k;
  k.store().set_limit(k.pages(), 100);
  k.image(1, 10);  // 40 bytes
  k.image(2, 10);
  // Larger than the whole limit: refused without evicting anything.
  EXPECT_FALSE(k.store().reserve_animation_bytes(k.pages(), 1, 101).has_value());
  EXPECT_EQ(ks_ids(k.store()), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(k.store().total_bytes, 80u);
  // Fits: counted.
  EXPECT_TRUE(k.store().reserve_animation_bytes(k.pages(), 1, 20).has_value());
  EXPECT_EQ(k.store().total_bytes, 100u);
  // Needs room: the other image goes, the animated one is spared.
  EXPECT_TRUE(k.store().reserve_animation_bytes(k.pages(), 1, 30).has_value());
  EXPECT_EQ(ks_ids(k.store()), std::vector<uint32_t>{1});
  EXPECT_EQ(k.store().total_bytes, 90u);
  // Nothing else to evict.
  EXPECT_FALSE(k.store().reserve_animation_bytes(k.pages(), 1, 20).has_value());
  EXPECT_EQ(k.store().total_bytes, 90u);
}

TEST(KittyStorage, ChainsOfRelativePlacementsGoWithTheirRoot) {
  for (bool free_images : {false, true}) {
    KsTerminal k;
    for (uint32_t id = 1; id <= 5; ++id) k.image(id, 2);
    k.place(1, 1, 0, 0);
    k.place_relative(2, 1, {1, 1, false});
    k.place_relative(3, 1, {2, 1, false});
    k.place_relative(4, 1, {3, 1, false});
    k.place_relative(4, 2, {2, 1, false});  // a second branch
    // A cycle with no missing parent is no orphan.
    k.place_relative(5, 1, {5, 2, false});
    k.place_relative(5, 2, {5, 1, false});
    EXPECT_EQ(k.store().image(4)->placement_count(), 2u);

    k.store().remove_placement(k.pages(), {1, 1, false});
    k.store().remove_orphans(free_images);
    EXPECT_EQ(k.store().placements.size(), 2u);
    EXPECT_NE(k.placement(5, 1), nullptr);
    EXPECT_EQ(ks_ids(k.store()), (free_images ? std::vector<uint32_t>{1, 5} : std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(k.store().image(1)->placement_count(), 0u);
  }
}

TEST(KittyStorage, ClearOfTheDisplay) {
  KsTerminal k;
  k.image(1, 2);  // shown on screen
  k.image(2, 2);  // never placed
  k.image(3, 2);  // placed on a row that scrolls into history
  k.image(4, 2);  // relative to the shown one
  k.image(5, 10, 60);  // three rows tall: its top in the history, its bottom on screen
  k.place(3, 1, 0, 0);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(k.t->index().has_value());
  k.place(5, 1, 0, 1);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(k.t->index().has_value());
  ASSERT_EQ(k.cell(5, 1), std::nullopt);
  k.place(1, 1, 0, 5);
  k.place_relative(4, 1, {1, 1, false});
  const uint64_t stamp = k.store().stamp;
  k.t->erase_display(terminal::Terminal::EraseDisplay::complete, false);
  EXPECT_EQ(ks_ids(k.store()), std::vector<uint32_t>{3});
  EXPECT_EQ(k.store().placements.size(), 1u);
  EXPECT_GT(k.store().stamp, stamp);
  EXPECT_TRUE(k.store().dirty);
}

TEST(KittyStorage, LimitZeroFreesEverythingAndStartsOver) {
  KsTerminal k;
  k.image(1, 2);
  k.place(1, 1, 0, 0);
  k.store().next_image_id = 5;
  k.store().next_placement_id = 9;
  k.store().media.file_allowed = true;
  k.store().set_limit(k.pages(), 0);
  EXPECT_EQ(k.store().images.size(), 0u);
  EXPECT_EQ(k.store().placements.size(), 0u);
  EXPECT_EQ(k.store().total_bytes, 0u);
  EXPECT_EQ(k.store().limit, 0u);
  EXPECT_EQ(k.store().next_image_id, ImageStorage::first_implicit_id);
  EXPECT_EQ(k.store().next_placement_id, 0u);
  EXPECT_TRUE(k.store().media.file_allowed);
}

TEST(KittyStorage, ReplacingAnImageDropsItsPlacementsAndBytes) {
  KsTerminal k;
  k.image(1, 10);
  k.place(1, 1, 0, 0);
  k.place(1, 2, 3, 3);
  Image* again = k.image(1, 5);
  EXPECT_EQ(again->placement_count(), 0u);
  EXPECT_EQ(k.store().placements.size(), 0u);
  EXPECT_EQ(k.store().total_bytes, 20u);
  EXPECT_EQ(again->transmit_time, k.store().stamp);
}

TEST(KittyStorage, ConvertingToRgbaCountsTheNewBytes) {
  KsTerminal k;
  Image img;
  img.id = 1;
  img.width = 2;
  img.height = 1;
  img.format = terminal::kitty::Format::rgb;
  const uint8_t px[] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(img.data.append(px));
  Image* stored = *k.store().put_image(k.pages(), std::move(img));
  ASSERT_TRUE(k.store().convert_image_to_rgba(*stored).has_value());
  const uint8_t want[] = {1, 2, 3, 255, 4, 5, 6, 255};
  EXPECT_TRUE(std::equal(stored->data.bytes().begin(), stored->data.bytes().end(), want, want + 8));
  EXPECT_EQ(stored->format, terminal::kitty::Format::rgba);
  EXPECT_EQ(k.store().total_bytes, 8u);
  EXPECT_EQ(stored->transmit_time, k.store().stamp);
}

TEST(KittyPlacementGeometry, PixelAndGridSizes) {
  // 80 columns of 8 × 16 pixel cells.
  const GridGeometry grid{80, 24, 640, 384};
  Placement p;
  p.columns = 10;
  p.x_offset = 3;
  EXPECT_EQ(p.pixel_size(100, 50, grid), (terminal::kitty::PixelSize{77, 39}));

  Placement q;
  q.x_offset = 5;
  EXPECT_EQ(q.grid_size(20, 16, grid), (terminal::kitty::GridSize{4, 1}));
  q.columns = 7;
  q.rows = 2;
  EXPECT_EQ(q.grid_size(20, 16, grid), (terminal::kitty::GridSize{7, 2}));
  // No usable pixel size: no cells.
  EXPECT_EQ(Placement{}.grid_size(20, 16, GridGeometry{80, 24, 10, 10}), (terminal::kitty::GridSize{0, 0}));
}

// Rows cut off the bottom or the top of a 10 × 60 pixel image on 10 × 20 pixel cells: the
// source rectangle shrinks by those rows scaled back to image pixels (and a cut top leaves the
// rest starting at its cell's top), so the placement covers the rows that remain.
TEST(KittyPlacementGeometry, ClipBottomAndTop) {
  const GridGeometry grid{10, 10, 100, 200};
  struct Case {
    const char* name;
    bool top;
    uint32_t columns, rows, y_offset;
    uint32_t removed, total;
    bool remains;
    uint32_t source_y, source_height, rows_after;
  } cases[] = {
      {"bottom, explicit rows", false, 0, 3, 0, 2, 3, true, 0, 20, 1},
      {"bottom, explicit rows, all cut", false, 0, 3, 0, 3, 3, false, 0, 0, 0},
      {"bottom, derived rows", false, 0, 0, 0, 2, 3, true, 0, 20, 0},
      {"bottom, derived rows, offset within what is left", false, 0, 0, 19, 3, 4, true, 0, 1, 0},
      {"bottom, derived rows, nothing left", false, 0, 0, 0, 3, 3, false, 0, 0, 0},
      {"top, explicit rows", true, 0, 3, 0, 2, 3, true, 40, 20, 1},
      {"top, explicit rows, all cut", true, 0, 3, 0, 3, 3, false, 0, 0, 0},
      {"top, derived rows", true, 0, 0, 0, 1, 3, true, 20, 40, 0},
      {"top, derived rows, the first one mostly offset", true, 0, 0, 15, 1, 4, true, 5, 55, 0},
      {"top, scaled to two columns", true, 2, 0, 0, 3, 6, true, 30, 30, 0},
      {"top, derived rows, nothing left", true, 0, 0, 0, 3, 3, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Placement p;
    p.columns = c.columns;
    p.rows = c.rows;
    p.y_offset = c.y_offset;
    const bool remains =
        c.top ? p.clip_top(10, 60, grid, c.removed, c.total) : p.clip_bottom(10, 60, grid, c.removed, c.total);
    EXPECT_EQ(remains, c.remains);
    if (!c.remains) continue;
    EXPECT_EQ(p.source_y, c.source_y);
    EXPECT_EQ(p.source_height, c.source_height);
    EXPECT_EQ(p.source_width, 10u);
    EXPECT_EQ(p.rows, c.rows_after);
    if (c.top) EXPECT_EQ(p.y_offset, 0u);
    EXPECT_EQ(p.grid_size(10, 60, grid).rows, c.total - c.removed);
  }
}

// Scrolling: image 1 is 10 × 60 pixels (1 × 3 cells), image 2 is 10 × 20 (one cell).
struct KsScroll : KsTerminal {
  KsScroll() {
    image(1, 10, 60);
    image(2, 10, 20);
  }
  void region(uint16_t top, uint16_t bottom) {
    t->region.top = top;
    t->region.bottom = bottom;
  }
};

TEST(KittyScroll, RegionScrollsKeepOrMovePlacements) {
  struct Case {
    const char* name;
    uint16_t top, bottom;
    bool index;  // IND on the bottom margin, else SU 1
  } cases[] = {
      {"SU in a middle region", 3, 7, false},
      {"IND in a middle region", 3, 7, true},
      {"IND in a region at the top", 0, 7, true},
      {"SU in a region at the top", 0, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KsScroll k;
    k.region(c.top, c.bottom);
    k.place(2, 1, 1, c.top == 0 ? 0 : 1);  // above the region, or on its top row at the top
    k.place(2, 2, 2, 5);                   // inside
    k.place(2, 3, 3, 9);                   // below
    k.t->set_cursor_pos(c.bottom + 1, 1);
    ASSERT_TRUE((c.index ? k.t->index() : k.t->scroll_up(1)).has_value());
    if (c.top == 0) {
      // Its row went into the history, and the placement with it.
      ASSERT_NE(k.placement(2, 1), nullptr);
      EXPECT_EQ(k.cell(2, 1), std::nullopt);
    } else {
      EXPECT_EQ(k.cell(2, 1), (std::pair<uint32_t, uint32_t>{1, 1}));
    }
    EXPECT_EQ(k.cell(2, 2), (std::pair<uint32_t, uint32_t>{2, 4}));  // moves with the text
    EXPECT_EQ(k.cell(2, 3), (std::pair<uint32_t, uint32_t>{3, 9}));  // keeps its cell
  }
}

TEST(KittyScroll, PlacementsCutByARegionEdge) {
  KsScroll k;
  k.region(3, 7);
  Placement explicit_rows;
  explicit_rows.rows = 3;
  explicit_rows.columns = 1;
  k.place(1, 1, 0, 2, explicit_rows);  // rows 2 to 4: cut by the top margin
  k.place(1, 2, 1, 2);                 // the same with derived rows
  k.place(1, 3, 2, 6);                 // rows 6 to 8: cut by the bottom margin
  k.place(1, 4, 3, 3);                 // on the top row: scrolled out
  k.t->set_cursor_pos(8, 1);
  ASSERT_TRUE(k.t->index().has_value());

  const Placement* a = k.placement(1, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->rows, 1u);
  EXPECT_EQ(a->source_height, 20u);
  EXPECT_EQ(k.cell(1, 1), (std::pair<uint32_t, uint32_t>{0, 2}));
  const Placement* b = k.placement(1, 2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->rows, 0u);
  EXPECT_EQ(b->source_height, 20u);
  const Placement* c = k.placement(1, 3);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->source_height, 40u);  // rows 6 and 7 stay, moved up one
  EXPECT_EQ(k.cell(1, 3), (std::pair<uint32_t, uint32_t>{2, 5}));
  EXPECT_EQ(k.placement(1, 4), nullptr);
  EXPECT_EQ(k.store().image(1)->placement_count(), 3u);
}

TEST(KittyScroll, WholeScreenScrollMovesPlacementsWithTheText) {
  KsScroll k;
  k.place(2, 1, 0, 4);
  k.t->set_cursor_pos(10, 1);
  ASSERT_TRUE(k.t->index().has_value());
  EXPECT_EQ(k.cell(2, 1), (std::pair<uint32_t, uint32_t>{0, 3}));
}

}  // namespace
