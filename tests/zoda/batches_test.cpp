/*
 * Hands lists of primitives with chosen orders to a BatchIterator and checks the batches that come
 * out. One test turns the batches into text and compares them with a table, which fixes how long
 * the runs must be. The other fills the lists at random and checks rules that hold for any correct
 * merge, reading each entry back through the same view the iterator was given.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "zoda/scene/scene.h"

namespace zoda_batches_test {

using namespace zoda;
using K = PrimitiveKind;

// Lists with chosen orders, as a finished scene would hold them.
struct Lists {
  std::vector<scene::Shadow> shadows;
  std::vector<Quad> quads;
  std::vector<Path<ScaledPixels>> paths;
  std::vector<Underline> underlines;
  std::vector<MonochromeSprite> mono;
  std::vector<PolychromeSprite> poly;

  // The values are positional. The two empty ones are the subpixel sprites and the surfaces, so
  // neither test expects a batch of those kinds.
  SceneLists view() const { return SceneLists{shadows, quads, paths, underlines, mono, {}, poly, {}}; }
};

// Keeps the orders as given and does not sort them. The case "only quads" passes 1 4 2 9 and still
// expects the single batch 0..4, since no other list has an entry to interrupt the run.
template <class R>
std::vector<R> with_orders(std::initializer_list<DrawOrder> orders) {
  std::vector<R> list;
  for (DrawOrder o : orders) {
    R r;
    r.order = o;
    list.push_back(r);
  }
  return list;
}

std::vector<MonochromeSprite> sprites(std::initializer_list<std::pair<DrawOrder, uint32_t>> order_and_texture) {
  std::vector<MonochromeSprite> list;
  for (auto [o, texture] : order_and_texture) {
    MonochromeSprite s;
    s.order = o;
    s.tile.texture_id.index = texture;
    list.push_back(s);
  }
  return list;
}

std::string describe(const SceneBatch& b) {
  // Indexed by the numeric value of the kind, so the names must stand in the enum's own order.
  const char* names[] = {"shadows", "quads", "paths", "underlines", "mono", "subpixel", "poly", "surfaces"};
  std::string text = std::string(names[size_t(b.kind)]) + " " + std::to_string(b.start) + ".." + std::to_string(b.end);
  // Only the two sprite kinds filled here are split by texture, so only their texture is part of
  // the text: two sprites of texture 0 read "mono 0..2 in 0".
  if (b.kind == K::MonochromeSprite || b.kind == K::PolychromeSprite) text += " in " + std::to_string(b.texture_id.index);
  return text;
}

std::vector<std::string> batches_of(const Lists& lists) {
  std::vector<std::string> out;
  BatchIterator it(lists.view());
  while (auto b = it.next()) out.push_back(describe(*b));
  EXPECT_FALSE(it.next());  // and it stays done
  return out;
}

// At equal orders the kind's rank decides, and a run goes on until another list's head comes
// first. With quads 1 1 3 and sprites 2 2, the quads stop at index 2 because order 2 precedes 3.
// With quads 1 2 and a path at 2, the quad at 2 still ranks before the path, so the run is 0..2.
TEST(Batches, MergeByOrderAndRankIntoTheLongestRuns) {
  struct Case {
    const char* name;
    Lists lists;
    std::vector<std::string> batches;
  };
  // "textures A A B A" shows that only neighbours join: the last A gets its own batch, as moving
  // it ahead of B would change the drawing order. "largest order" would lose its quad if
  // UINT32_MAX were taken to mean an exhausted list.
  Case cases[] = {
      {"empty scene", {}, {}},
      {"only quads", {.quads = with_orders<Quad>({1, 4, 2, 9})}, {"quads 0..4"}},
      {"quads 1 1 3, sprites 2 2",
       {.quads = with_orders<Quad>({1, 1, 3}), .mono = sprites({{2, 0}, {2, 0}})},
       {"quads 0..2", "mono 0..2 in 0", "quads 2..3"}},
      {"one layer", {.quads = with_orders<Quad>({5, 5}), .mono = sprites({{5, 0}, {5, 0}})}, {"quads 0..2", "mono 0..2 in 0"}},
      {"shadow before quad", {.shadows = with_orders<scene::Shadow>({3}), .quads = with_orders<Quad>({3})},
       {"shadows 0..1", "quads 0..1"}},
      {"textures A A B A", {.mono = sprites({{1, 0}, {1, 0}, {1, 1}, {1, 0}})}, {"mono 0..2 in 0", "mono 2..3 in 1", "mono 3..4 in 0"}},
      {"path before underline", {.paths = with_orders<Path<ScaledPixels>>({4}), .underlines = with_orders<Underline>({4})},
       {"paths 0..1", "underlines 0..1"}},
      {"quads 1 2, path 2", {.quads = with_orders<Quad>({1, 2}), .paths = with_orders<Path<ScaledPixels>>({2})},
       {"quads 0..2", "paths 0..1"}},
      {"largest order", {.quads = with_orders<Quad>({UINT32_MAX}), .underlines = with_orders<Underline>({1})},
       {"underlines 0..1", "quads 0..1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(batches_of(c.lists), c.batches) << c.name;
}

// Random lists: the merged sequence never goes back in (order, rank), each entry is drawn once,
// and a sprite batch holds one texture.
TEST(Batches, RandomListsKeepTheOrderAndDrawEveryEntryOnce) {
  std::mt19937 random(99);
  for (int round = 0; round < 200; ++round) {
    Lists lists;
    auto sorted_orders = [&](size_t n) {
      std::vector<DrawOrder> orders;
      // Only twenty values, so ties within a list and between lists are common. Starting at 1
      // keeps each entry above the initial value of last.
      for (size_t i = 0; i < n; ++i) orders.push_back(1 + random() % 20);
      std::sort(orders.begin(), orders.end());
      return orders;
    };
    for (DrawOrder o : sorted_orders(random() % 30)) lists.quads.push_back(Quad{.order = o});
    for (DrawOrder o : sorted_orders(random() % 10)) lists.shadows.push_back(scene::Shadow{.order = o});
    for (DrawOrder o : sorted_orders(random() % 10)) {
      Path<ScaledPixels> p;
      p.order = o;
      lists.paths.push_back(p);
    }
    for (DrawOrder o : sorted_orders(random() % 10)) lists.underlines.push_back(Underline{.order = o});
    for (DrawOrder o : sorted_orders(random() % 40)) {
      MonochromeSprite s;
      s.order = o;
      // Drawn after the orders are sorted, so sprites of equal order can alternate between
      // textures and must then be split.
      s.tile.texture_id.index = random() % 3;
      lists.mono.push_back(s);
    }
    for (DrawOrder o : sorted_orders(random() % 10)) {
      PolychromeSprite s;
      s.order = o;
      s.tile.texture_id = {uint32_t(random() % 2), AtlasTextureKind::Polychrome};
      lists.poly.push_back(s);
    }

    SceneLists view = lists.view();
    auto order_of = [&](K kind, uint32_t i) -> DrawOrder {
      switch (kind) {
        case K::Shadow: return view.shadows[i].order;
        case K::Quad: return view.quads[i].order;
        case K::Path: return view.paths[i].order;
        case K::Underline: return view.underlines[i].order;
        case K::MonochromeSprite: return view.monochrome_sprites[i].order;
        case K::PolychromeSprite: return view.polychrome_sprites[i].order;
        // A batch of a kind left empty here would still fail the final count, where its size is 0.
        default: return 0;
      }
    };
    size_t sizes[8] = {lists.shadows.size(), lists.quads.size(), lists.paths.size(), lists.underlines.size(),
                       lists.mono.size(), 0, lists.poly.size(), 0};
    size_t next_index[8] = {};
    // Pairs compare by order first and by rank second, so {2, 1} may be followed by {2, 2} but not
    // by {2, 0}.
    std::pair<DrawOrder, int> last{0, 0};
    BatchIterator it(view);
    while (auto b = it.next()) {
      size_t k = size_t(b->kind);
      // An empty batch would pass the index check below without advancing anything, and the loop
      // might never end.
      ASSERT_LT(b->start, b->end);
      ASSERT_EQ(b->start, next_index[k]);  // nothing skipped, nothing twice
      next_index[k] = b->end;
      for (uint32_t i = b->start; i < b->end; ++i) {
        std::pair<DrawOrder, int> here{order_of(b->kind, i), int(k)};
        // Equality is allowed because neighbours in one list may share an order.
        ASSERT_LE(last, here) << "round " << round;
        last = here;
        if (b->kind == K::MonochromeSprite) {
          ASSERT_EQ(view.monochrome_sprites[i].tile.texture_id, b->texture_id);
        }
        if (b->kind == K::PolychromeSprite) {
          ASSERT_EQ(view.polychrome_sprites[i].tile.texture_id, b->texture_id);
        }
      }
    }
    // The checks in the loop find gaps and repeats; this one finds entries left over when the
    // iterator stops early.
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(next_index[k], sizes[k]) << "round " << round << " kind " << k;
  }
}

}  // namespace zoda_batches_test
