#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zoda/scene/scene.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_scene_test {

using namespace zoda;
using Rect = Bounds<ScaledPixels>;
using zoda::scene::PaintOperation;
using zoda::scene::PopLayer;
using zoda::scene::PushLayer;

Rect rect(float x, float y, float w, float h) {
  return Rect{{ScaledPixels(x), ScaledPixels(y)}, {ScaledPixels(w), ScaledPixels(h)}};
}
const Rect everywhere = rect(-1e6f, -1e6f, 2e6f, 2e6f);

Quad quad(Rect bounds, Rect mask = everywhere) {
  Quad q;
  q.bounds = bounds;
  q.content_mask.bounds = mask;
  q.background = Background::from(Hsla{0, 0, 0, 1});
  return q;
}

MonochromeSprite sprite(Rect bounds, uint32_t tile_id, uint32_t texture = 0) {
  MonochromeSprite s;
  s.bounds = bounds;
  s.content_mask.bounds = everywhere;
  s.tile.tile_id = tile_id;
  s.tile.texture_id.index = texture;
  return s;
}

Path<ScaledPixels> triangle(Rect area) {
  Path<Pixels> path = Path<Pixels>::starting_at({px(area.origin.x.value), px(area.origin.y.value)});
  path.push_triangle({px(area.origin.x.value), px(area.origin.y.value)},
                     {px(area.right().value), px(area.origin.y.value)},
                     {px(area.origin.x.value), px(area.bottom().value)}, {0, 1}, {0, 1}, {0, 1});
  path.content_mask.bounds = Bounds<Pixels>{{px(-1e6f), px(-1e6f)}, {px(2e6f), px(2e6f)}};
  return path.scale(1);
}

// "quad 3 (0,0 10x10)", "push (0,0 5x5)", "pop": enough to compare logs and orders.
std::string describe(const PaintOperation& op) {
  if (const PushLayer* push = std::get_if<PushLayer>(&op)) {
    return "push " + std::to_string(push->bounds.origin.x.value) + "," + std::to_string(push->bounds.origin.y.value);
  }
  if (std::holds_alternative<PopLayer>(op)) return "pop";
  const Primitive& primitive = std::get<Primitive>(op);
  const char* names[] = {"shadow", "quad", "path", "underline", "mono", "subpixel", "poly", "surface"};
  std::string name = names[primitive.index()];
  return std::visit(
      [&name](const auto& p) {
        return name + " " + std::to_string(p.order) + " (" + std::to_string(p.bounds.origin.x.value) + "," +
               std::to_string(p.bounds.origin.y.value) + " " + std::to_string(p.bounds.size.width.value) + "x" +
               std::to_string(p.bounds.size.height.value) + ")";
      },
      primitive);
}

std::vector<std::string> log_of(const Scene& scene) {
  std::vector<std::string> log;
  for (size_t i = 0; i < scene.paint_index(); ++i) log.push_back(describe(scene.operation(i)));
  return log;
}

// The quad and sprite lists as the renderer reads them, in their order.
std::vector<std::string> lists_of(const Scene& scene) {
  std::vector<std::string> lists;
  for (const Quad& q : scene.quads()) lists.push_back(describe(Primitive(q)));
  for (const MonochromeSprite& s : scene.monochrome_sprites())
    lists.push_back(describe(Primitive(s)) + " tile " + std::to_string(s.tile.tile_id));
  return lists;
}

TEST(Scene, PrimitivesClippedAwayAreDroppedWithoutTrace) {
  struct Case {
    const char* name;
    Rect bounds, mask;
    bool kept;
  };
  const Case cases[] = {
      {"mask elsewhere", rect(10, 10, 20, 20), rect(40, 40, 10, 10), false},
      {"touching the mask's edge", rect(0, 0, 10, 10), rect(10, 0, 10, 10), false},
      {"zero height", rect(0, 0, 10, 0), everywhere, false},
      {"partly inside", rect(0, 0, 10, 10), rect(5, 5, 10, 10), true},
  };
  for (const Case& c : cases) {
    Scene scene;
    scene.insert_primitive(quad(c.bounds, c.mask));
    EXPECT_EQ(scene.quads().size(), c.kept ? 1u : 0u) << c.name;
    EXPECT_EQ(scene.paint_index(), c.kept ? 1u : 0u) << c.name;
    // A dropped primitive taught the order tree nothing: a quad in the same place gets order 1.
    scene.insert_primitive(quad(rect(0, 0, 100, 100)));
    EXPECT_EQ(scene.quads().back().order, c.kept ? 2u : 1u) << c.name;
  }
}

TEST(Scene, OrdersComeFromOverlapOrFromTheOpenLayer) {
  Scene scene;
  scene.insert_primitive(quad(rect(0, 0, 10, 10)));
  scene.insert_primitive(quad(rect(0, 0, 10, 10)));
  scene.insert_primitive(quad(rect(50, 0, 10, 10)));
  EXPECT_EQ(scene.quads()[0].order, 1u);
  EXPECT_EQ(scene.quads()[1].order, 2u);
  EXPECT_EQ(scene.quads()[2].order, 1u);

  // Inside a layer a glyph painted before its background still draws after it: both share the
  // layer's order and quads rank before sprites.
  Scene layered;
  layered.push_layer(rect(0, 0, 100, 100));
  layered.insert_primitive(sprite(rect(10, 10, 8, 8), 1));
  layered.insert_primitive(quad(rect(0, 0, 100, 100)));
  layered.pop_layer();
  layered.finish();
  ASSERT_EQ(layered.quads().size(), 1u);
  EXPECT_EQ(layered.quads()[0].order, 1u);
  EXPECT_EQ(layered.monochrome_sprites()[0].order, 1u);
  auto batches = layered.batches();
  EXPECT_EQ(batches.next()->kind, PrimitiveKind::Quad);
  EXPECT_EQ(batches.next()->kind, PrimitiveKind::MonochromeSprite);
  EXPECT_FALSE(batches.next());

  // Nested layers take their own orders; primitives take the innermost one's. The tree does not
  // learn primitives painted in a layer.
  Scene nested;
  nested.push_layer(rect(0, 0, 100, 100));
  nested.push_layer(rect(0, 0, 50, 50));
  nested.insert_primitive(quad(rect(0, 0, 10, 10)));
  nested.pop_layer();
  nested.insert_primitive(quad(rect(0, 0, 10, 10)));
  nested.pop_layer();
  nested.insert_primitive(quad(rect(200, 200, 10, 10)));
  EXPECT_EQ(nested.quads()[0].order, 2u);
  EXPECT_EQ(nested.quads()[1].order, 1u);
  EXPECT_EQ(nested.quads()[2].order, 1u);
}

TEST(Scene, PoppingWithoutALayerIsLoggedAndHarmless) {
  Scene scene;
  scene.pop_layer();
  EXPECT_EQ(scene.layer_depth(), 0u);
  EXPECT_EQ(log_of(scene), std::vector<std::string>{"pop"});
}

TEST(Scene, ReplayPaintsARangeAgainWithOrdersOfTheNewFrame) {
  Scene previous;
  previous.insert_primitive(quad(rect(0, 0, 100, 100)));  // 0: a background
  previous.push_layer(rect(10, 10, 20, 20));              // 1..4: a cached view
  previous.insert_primitive(quad(rect(10, 10, 20, 20)));
  previous.insert_primitive(sprite(rect(12, 12, 8, 8), 7));
  previous.pop_layer();
  previous.finish();

  Scene empty_frame;
  empty_frame.replay(1, 5, previous);
  EXPECT_EQ(log_of(empty_frame),
            (std::vector<std::string>{"push 10.000000,10.000000", "quad 1 (10.000000,10.000000 20.000000x20.000000)",
                                      "mono 1 (12.000000,12.000000 8.000000x8.000000)", "pop"}));
  EXPECT_EQ(empty_frame.layer_depth(), 0u);

  Scene next;
  next.insert_primitive(quad(rect(0, 0, 100, 100)));
  next.insert_primitive(quad(rect(0, 0, 100, 100)));
  next.replay(1, 5, previous);
  EXPECT_EQ(next.quads()[2].order, 3u);
  EXPECT_EQ(next.monochrome_sprites()[0].order, 3u);
  next.replay(3, 3, previous);
  EXPECT_EQ(next.paint_index(), 6u);

  EXPECT_FATAL(next.replay(2, 1, previous), "slice index starts at 2 but ends at 1");
  EXPECT_FATAL(next.replay(0, 6, previous), "range end index 6 out of range for slice of length 5");
}

// A random frame of primitives and layers: replaying its whole log into an empty scene gives the
// same log and the same orders, and replaying it again from that scene gives them once more.
TEST(Scene, ReplayOfARandomFrameReproducesItsLogAndOrders) {
  std::mt19937 random(7);
  Scene original;
  int open = 0;
  for (int i = 0; i < 2000; ++i) {
    Rect r = rect(float(random() % 300), float(random() % 300), float(random() % 40), float(random() % 40));
    switch (random() % 8) {
      case 0: original.push_layer(r); ++open; break;
      case 1: if (open) { original.pop_layer(); --open; } break;
      case 2: original.insert_primitive(sprite(r, random() % 5, random() % 2)); break;
      case 3: original.insert_primitive(triangle(r)); break;
      default: original.insert_primitive(quad(r, rect(0, 0, 250, 250))); break;
    }
  }
  std::vector<std::string> before_finish = log_of(original);
  original.finish();
  EXPECT_EQ(log_of(original), before_finish);  // finishing reorders lists, not the log

  Scene copy;
  copy.replay(0, original.paint_index(), original);
  copy.finish();
  EXPECT_EQ(log_of(copy), before_finish);
  Scene again;
  again.replay(0, copy.paint_index(), copy);
  EXPECT_EQ(log_of(again), before_finish);
}

void paint_operation(Scene& scene, const PaintOperation& op) {
  if (const PushLayer* push = std::get_if<PushLayer>(&op)) return scene.push_layer(push->bounds);
  if (std::holds_alternative<PopLayer>(op)) return scene.pop_layer();
  scene.insert_primitive(std::get<Primitive>(op));
}

// Frames of side-by-side views, each painted or replayed from the frame before (two of them at
// times as one enclosing range), between primitives that change every frame: nothing, a
// rectangle under everything, rectangles under parts of the views, rectangles over them. Each
// frame's log and orders equal those of painting everything directly, whether a range was filed
// as a whole or primitive by primitive, and however later rectangles fall on replayed ones.
TEST(Scene, ReplayedRangesOrderAsPaintingEverythingDirectly) {
  std::mt19937 random(11);
  auto coin = [&](int percent) { return int(random() % 100) < percent; };
  constexpr int kViews = 5;
  auto view_area = [](int v) { return rect(float(50 * v), 20, 80, 80); };  // neighbours overlap
  auto fresh_view = [&](int v) {
    Rect area = view_area(v);
    std::vector<PaintOperation> ops;
    int count = 1 + int(random() % 12);
    for (int i = 0; i < count; ++i) {
      Rect r = rect(area.origin.x.value + float(random() % 70), area.origin.y.value + float(random() % 70),
                    float(1 + random() % 30), float(1 + random() % 30));
      if (coin(10)) {
        ops.push_back(PushLayer{r});
        for (int k = 0, n = 1 + int(random() % 4); k < n; ++k)
          ops.push_back(coin(50) ? Primitive(quad(r)) : Primitive(sprite(r, uint32_t(random() % 3))));
        ops.push_back(PopLayer{});
      } else if (coin(30)) {
        ops.push_back(Primitive(sprite(r, uint32_t(random() % 3))));
      } else {
        ops.push_back(Primitive(quad(r, coin(20) ? rect(0, 0, 400, 60) : everywhere)));
      }
    }
    return ops;
  };
  auto random_quad = [&] {
    return quad(rect(float(random() % 300), float(random() % 120), float(1 + random() % 80), float(1 + random() % 80)));
  };

  std::vector<std::vector<PaintOperation>> views(kViews);
  for (int v = 0; v < kViews; ++v) views[v] = fresh_view(v);
  std::vector<std::optional<std::pair<size_t, size_t>>> ranges(kViews);
  Scene previous, next;
  for (int frame = 0; frame < 300; ++frame) {
    Scene direct;
    auto both = [&](const Primitive& p) {
      next.insert_primitive(p);
      direct.insert_primitive(p);
    };
    switch (random() % 4) {
      case 0: break;
      case 1: both(quad(rect(0, 0, 400, 200))); break;
      case 2: for (int i = 0; i < 3; ++i) both(random_quad()); break;
      default: both(quad(rect(0, 0, 400, 200))); both(random_quad()); break;
    }
    std::vector<std::optional<std::pair<size_t, size_t>>> placed(kViews);
    bool enclose = coin(30) && ranges[1] && ranges[2] && ranges[1]->second == ranges[2]->first;
    for (int v = 0; v < kViews; ++v) {
      if (coin(15)) both(random_quad());
      size_t start = next.paint_index();
      if (enclose && v == 1) {  // views 1 and 2 as one cached range
        next.replay(ranges[1]->first, ranges[2]->second, previous);
        for (int w : {1, 2}) {
          for (const PaintOperation& op : views[w]) paint_operation(direct, op);
          size_t shift = start - ranges[1]->first;
          placed[w] = std::pair(ranges[w]->first + shift, ranges[w]->second + shift);
        }
        ++v;
        continue;
      }
      if (!ranges[v] || coin(20)) {
        views[v] = fresh_view(v);
        // Some views paint as one group, left open at times for the next replay to end.
        bool grouped = coin(40);
        if (grouped) next.begin_group();
        for (const PaintOperation& op : views[v]) paint_operation(next, op);
        if (grouped && coin(80)) next.end_group();
      } else {
        next.replay(ranges[v]->first, ranges[v]->second, previous);
      }
      for (const PaintOperation& op : views[v]) paint_operation(direct, op);
      placed[v] = std::pair(start, next.paint_index());
    }
    next.begin_group();
    for (int i = 0, above = int(random() % 4); i < above; ++i) both(random_quad());
    next.end_group();

    ASSERT_EQ(log_of(next), log_of(direct)) << "frame " << frame;
    next.finish();
    direct.finish();
    ASSERT_EQ(log_of(next), log_of(direct)) << "frame " << frame;
    ASSERT_EQ(lists_of(next), lists_of(direct)) << "frame " << frame;
    ranges = placed;
    std::swap(previous, next);
    next.clear();
  }
}

// A view drawn over content of several orders, its first rectangles lying on that content (a
// dialog: a backdrop over the whole window, then its card): replayed over content that changes
// from frame to frame, its orders and the finished lists equal painting everything directly,
// whether its floor is one backdrop, rectangles that lie on different orders, or more of them
// than are checked one by one.
TEST(Scene, ReplayedRangeOverContentOrdersAsPaintingDirectly) {
  struct Case {
    const char* name;
    std::vector<Rect> floor;
  };
  std::vector<Rect> many;
  for (int i = 0; i < 12; ++i) many.push_back(rect(float(30 * i), 0, 25, 25));
  const Case cases[] = {
      {"one backdrop", {rect(0, 0, 400, 300)}},
      {"two rectangles on different orders", {rect(0, 0, 60, 60), rect(200, 100, 60, 60)}},
      {"a floor of many rectangles", many},
  };
  for (const Case& c : cases) {
    std::mt19937 random(5);
    std::vector<PaintOperation> view;
    for (const Rect& r : c.floor) view.push_back(Primitive(quad(r)));
    for (const Rect& r : c.floor) {  // a card on each, with a glyph and a layer
      Rect card = rect(r.origin.x.value + 2, r.origin.y.value + 2, 20, 20);
      view.push_back(Primitive(quad(card)));
      view.push_back(Primitive(sprite(rect(card.origin.x.value + 1, card.origin.y.value + 1, 6, 8), 3)));
      view.push_back(PushLayer{card});
      view.push_back(Primitive(sprite(rect(card.origin.x.value + 8, card.origin.y.value + 1, 6, 8), 1)));
      view.push_back(PopLayer{});
    }
    Scene previous, next;
    std::pair<size_t, size_t> range;
    for (int frame = 0; frame < 6; ++frame) {
      Scene direct;
      // Content beneath: a pile of rectangles whose orders differ from place to place.
      for (int i = 0, n = 5 + frame * 7; i < n; ++i) {
        Quad q = quad(rect(float(random() % 380), float(random() % 280), float(1 + random() % 70),
                           float(1 + random() % 70)));
        next.insert_primitive(q);
        direct.insert_primitive(q);
      }
      const size_t start = next.paint_index();
      if (frame == 0) {
        for (const PaintOperation& op : view) paint_operation(next, op);
      } else {
        next.replay(range.first, range.second, previous);
      }
      for (const PaintOperation& op : view) paint_operation(direct, op);
      range = {start, next.paint_index()};
      // Something drawn above afterwards finds the view's orders.
      Quad above = quad(rect(10, 10, 300, 20));
      next.insert_primitive(above);
      direct.insert_primitive(above);
      next.finish();
      direct.finish();
      ASSERT_EQ(log_of(next), log_of(direct)) << c.name << ", frame " << frame;
      ASSERT_EQ(lists_of(next), lists_of(direct)) << c.name << ", frame " << frame;
      std::swap(previous, next);
      next.clear();
    }
  }
}

// Rows of views that do not overlap, all replayed for several frames: each view's sprites are
// sorted among themselves, and the frame's lists interleave them by tile (few views are merged,
// many sorted). The finished lists equal painting everything directly, and so do the next
// frame's, replayed from a scene whose lists were reordered.
TEST(Scene, ReplayedSideBySideViewsFinishAsPaintedDirectly) {
  for (int views : {2, 16, 90}) {
    std::mt19937 random(static_cast<uint32_t>(views));
    std::vector<std::vector<PaintOperation>> painted(static_cast<size_t>(views));
    for (int v = 0; v < views; ++v) {
      const float x = float(20 * v);
      painted[size_t(v)].push_back(Primitive(quad(rect(x, 0, 20, 40))));
      for (int cell = 0; cell < 12; ++cell) {
        Rect r = rect(x + float(cell % 4) * 5, float(cell / 4) * 10, 5, 10);
        painted[size_t(v)].push_back(Primitive(sprite(r, uint32_t(random() % 6))));
      }
    }
    Scene direct;
    for (const auto& ops : painted)
      for (const PaintOperation& op : ops) paint_operation(direct, op);
    direct.finish();

    Scene previous, next;
    std::vector<std::pair<size_t, size_t>> ranges;
    for (const auto& ops : painted) {
      size_t start = previous.paint_index();
      for (const PaintOperation& op : ops) paint_operation(previous, op);
      ranges.emplace_back(start, previous.paint_index());
    }
    previous.finish();
    for (int frame = 0; frame < 3; ++frame) {
      for (const auto& [start, end] : ranges) next.replay(start, end, previous);
      next.finish();
      ASSERT_EQ(log_of(next), log_of(direct)) << views << " views, frame " << frame;
      ASSERT_EQ(lists_of(next), lists_of(direct)) << views << " views, frame " << frame;
      std::swap(previous, next);
      next.clear();
    }
  }
}

// A page of many glyphs, then views over a backdrop that covers it (a dialog's card, toasts)
// whose glyphs tie on orders across views: only the frame's last records are out of order. Each
// frame is replayed from the one before, whose lists were partly reordered; a frame painted
// afresh, or finished again after more was painted, orders as painting everything at once.
TEST(Scene, ReplayedOverlaysOverAPageFinishAsPaintedDirectly) {
  std::vector<PaintOperation> page, backdrop, cards[3];
  for (int row = 0; row < 30; ++row) {
    for (int cell = 0; cell < 12; ++cell)
      page.push_back(Primitive(sprite(rect(float(8 * cell), float(10 * row), 8, 10), uint32_t((row * 7 + cell) % 9))));
  }
  backdrop.push_back(Primitive(quad(rect(0, 0, 400, 300))));
  for (int c = 0; c < 3; ++c) {
    const float x = float(20 + 120 * c);
    cards[c].push_back(Primitive(quad(rect(x, 40, 100, 40))));
    for (int cell = 0; cell < 6; ++cell)
      cards[c].push_back(Primitive(sprite(rect(x + float(8 * cell), 50, 8, 10), uint32_t((c * 5 + cell * 3) % 11))));
    if (c == 1) cards[c].push_back(Primitive(triangle(rect(x, 60, 30, 10))));
  }
  std::vector<const std::vector<PaintOperation>*> views = {&page, &backdrop, &cards[0], &cards[1], &cards[2]};

  Scene direct;
  for (const auto* ops : views)
    for (const PaintOperation& op : *ops) paint_operation(direct, op);
  direct.finish();
  const std::vector<std::string> expected_log = log_of(direct), expected_lists = lists_of(direct);

  Scene previous, next;
  std::vector<std::pair<size_t, size_t>> ranges;
  for (const auto* ops : views) {
    const size_t start = previous.paint_index();
    for (const PaintOperation& op : *ops) paint_operation(previous, op);
    ranges.emplace_back(start, previous.paint_index());
  }
  previous.finish();
  ASSERT_EQ(lists_of(previous), expected_lists);
  for (int frame = 0; frame < 4; ++frame) {
    // Frame 2 paints the second card afresh, between replayed views.
    for (size_t v = 0; v < ranges.size(); ++v) {
      if (frame == 2 && v == 3) {
        for (const PaintOperation& op : cards[1]) paint_operation(next, op);
      } else {
        next.replay(ranges[v].first, ranges[v].second, previous);
      }
    }
    next.finish();
    ASSERT_EQ(log_of(next), expected_log) << "frame " << frame;
    ASSERT_EQ(lists_of(next), expected_lists) << "frame " << frame;
    ASSERT_EQ(next.paths().size(), 1u);
    std::swap(previous, next);
    next.clear();
  }

  // More painted after a finish is put in order by the next finish, the records that moved the
  // first time included.
  Quad late = quad(rect(100, 45, 30, 30));
  MonochromeSprite late_glyph = sprite(rect(20, 200, 8, 10), 0);  // beneath the cards' glyphs
  previous.insert_primitive(late);
  previous.insert_primitive(late_glyph);
  previous.finish();
  direct.clear();
  for (const auto* ops : views)
    for (const PaintOperation& op : *ops) paint_operation(direct, op);
  direct.insert_primitive(late);
  direct.insert_primitive(late_glyph);
  direct.finish();
  EXPECT_EQ(log_of(previous), log_of(direct));
  EXPECT_EQ(lists_of(previous), lists_of(direct));
}

// Boxes painted as groups (shadows, a background, a border split into pieces, some clipped
// away, some inside layers, groups ended by a layer), and boxes whose shadows and background go
// in at once, take the orders of painting one by one.
TEST(Scene, GroupedPrimitivesTakeTheOrdersOfOneByOne) {
  std::mt19937 random(33);
  auto coin = [&](int percent) { return int(random() % 100) < percent; };
  Scene one_by_one, grouped, boxed;
  for (int box = 0; box < 3000; ++box) {
    if (box % 500 == 0) {  // a new frame
      ASSERT_EQ(log_of(grouped), log_of(one_by_one)) << "frame before box " << box;
      ASSERT_EQ(log_of(boxed), log_of(one_by_one)) << "frame before box " << box;
      one_by_one.clear();
      grouped.clear();
      boxed.clear();
    }
    Rect r = rect(float(random() % 400), float(random() % 300), float(1 + random() % 60), float(1 + random() % 40));
    Rect mask = coin(10) ? rect(1000, 1000, 5, 5) : coin(20) ? rect(0, 0, 200, 150) : everywhere;
    auto random_shadows = [&](int most) {
      std::vector<Shadow> shadows(random() % size_t(most + 1));
      for (Shadow& shadow : shadows) {
        shadow.bounds = rect(r.origin.x.value + float(random() % 5) - 2, r.origin.y.value + float(random() % 5),
                             r.size.width.value + float(random() % 4), r.size.height.value);
        shadow.content_mask.bounds = mask;
      }
      return shadows;
    };
    // Drop shadows, a background, inset shadows, in that order; now and then more than a box
    // takes at once.
    std::vector<Shadow> drops = random_shadows(coin(3) ? 9 : 2);
    std::optional<Quad> background;
    if (coin(70)) background = quad(r, mask);
    std::vector<Shadow> insets = random_shadows(coin(50) ? 2 : 0);
    bool layer = coin(5), sprite_after = coin(10), pop_after = coin(5);

    std::vector<PaintOperation> ops;
    if (layer) ops.push_back(PushLayer{r});
    for (const Shadow& shadow : drops) ops.push_back(Primitive(shadow));
    if (background) ops.push_back(Primitive(*background));
    for (const Shadow& shadow : insets) ops.push_back(Primitive(shadow));
    if (sprite_after) ops.push_back(Primitive(sprite(rect(r.origin.x.value + 1, r.origin.y.value + 1, 4, 4), 1)));
    if (pop_after) ops.push_back(PopLayer{});
    bool pieces = coin(60);
    if (pieces && coin(3)) ops.push_back(PushLayer{r});

    grouped.begin_group();
    if (coin(5)) grouped.begin_group();  // begun twice: the first group ends
    for (const PaintOperation& op : ops) {
      paint_operation(one_by_one, op);
      paint_operation(grouped, op);
    }
    // The same operations with the box's records at once.
    if (layer) boxed.push_layer(r);
    if (coin(5)) boxed.begin_group();  // left open: the box ends it
    // Half of the boxes are written straight into the lists, as the window writes them.
    size_t filed = 0;
    if (coin(50)) {
      boxed.insert_box(drops, background ? &*background : nullptr, insets);
    } else {
      Scene::BoxRoom room = boxed.box_room(drops.size() + insets.size(), background.has_value());
      std::copy(drops.begin(), drops.end(), room.shadows);
      std::copy(insets.begin(), insets.end(), room.shadows + drops.size());
      if (background) *room.background = *background;
      filed = boxed.file_box(drops.size(), insets.size(), background.has_value());
    }
    for (size_t i = (layer ? 1 : 0) + drops.size() + (background ? 1 : 0) + insets.size(); i < ops.size(); ++i) {
      paint_operation(boxed, ops[i]);
    }
    if (pieces) {
      // A border in four strips around its hole, sharing one order.
      const float x = r.origin.x.value, y = r.origin.y.value, w = r.size.width.value, h = r.size.height.value;
      const ContentMask<ScaledPixels> strips[4] = {
          {rect(x, y, w, 2)}, {rect(x, y + h - 2, w, 2)}, {rect(x, y + 2, 2, h - 4)}, {rect(x + w - 2, y + 2, 2, h - 4)}};
      size_t count = random() % 5;
      for (Scene* scene : {&one_by_one, &grouped}) scene->insert_quad_pieces(quad(r, mask), std::span(strips, count));
      // Right after its box, the border takes the room the box keeps for it.
      if (boxed.box_is_last(filed) && coin(80)) {
        std::optional<Scene::BorderRoom> room = boxed.border_room(filed, count);
        ASSERT_TRUE(room.has_value());
        for (size_t k = 0; k < count; ++k) {
          room->quads[k] = quad(r, strips[k].bounds);
          room->quads[k].order = room->order;
        }
      } else {
        boxed.insert_quad_pieces(quad(r, mask), std::span(strips, count));
      }
    }
    grouped.end_group();
    boxed.end_group();
    if (coin(20)) {  // a border after the box's content, alone
      for (Scene* scene : {&one_by_one, &grouped, &boxed}) scene->insert_primitive(quad(r, mask));
    }
    while (one_by_one.layer_depth() > 0) {
      for (Scene* scene : {&one_by_one, &grouped, &boxed}) scene->pop_layer();
    }
  }
  grouped.finish();
  one_by_one.finish();
  boxed.finish();
  EXPECT_EQ(log_of(grouped), log_of(one_by_one));
  EXPECT_EQ(log_of(boxed), log_of(one_by_one));
}

// Boxes of odd rectangles and masks (NaN of either sign, signed zeros, infinities, inverted
// and empty rectangles, masks that clip a part or all of them away), filed at once with a border
// in the room kept for it, and painted one by one as a group: the same lists and log, byte for
// byte, with the same orders.
TEST(Scene, BoxesOfOddRectanglesFileAsOneByOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const Rect odd[] = {rect(0, 0, 10, 10),    rect(-0.0f, -0.0f, 5, 5), rect(0, 0, -0.0f, 5),
                      rect(0, 0, 5, 0),      rect(5, 5, -3, 4),        rect(nan, 0, 5, 5),
                      rect(0, -nan, 5, 5),   rect(0, 0, nan, 5),       rect(-inf, 0, inf, 5),
                      rect(0, 0, inf, inf),  rect(-inf, -inf, 1, 1),   rect(1e30f, 0, 1e30f, 5),
                      rect(2.5f, 3.25f, 7, 1), rect(-4, -4, 6, 6),     rect(0.1f, 0.2f, 0.3f, 0.4f)};
  const Rect masks[] = {everywhere, rect(0, 0, 6, 6), rect(3, 3, 100, 100), rect(-0.0f, -0.0f, 4, 4),
                        rect(nan, 0, 10, 10), rect(0, 0, -1, 10), rect(20, 20, 5, 5), rect(-inf, -inf, inf, inf)};
  std::mt19937 random(7);
  auto pick = [&](size_t n) { return size_t(random() % n); };
  Scene one_by_one, boxed;
  for (int box = 0; box < 4000; ++box) {
    if (box % 400 == 0) {
      one_by_one.clear();
      boxed.clear();
    }
    const Rect mask = masks[pick(std::size(masks))];
    auto shadow = [&] {
      Shadow s;
      s.bounds = odd[pick(std::size(odd))];
      s.content_mask.bounds = pick(4) ? mask : masks[pick(std::size(masks))];
      s.blur_radius = ScaledPixels(float(pick(4)));
      return s;
    };
    std::vector<Shadow> drops(pick(4)), insets(pick(4));
    for (Shadow& s : drops) s = shadow();
    for (Shadow& s : insets) s = shadow();
    std::optional<Quad> background;
    if (pick(4)) background = quad(odd[pick(std::size(odd))], mask);

    one_by_one.begin_group();
    for (const Shadow& s : drops) one_by_one.insert_primitive(s);
    if (background) one_by_one.insert_primitive(*background);
    for (const Shadow& s : insets) one_by_one.insert_primitive(s);
    one_by_one.end_group();

    Scene::BoxRoom room = boxed.box_room(drops.size() + insets.size(), background.has_value());
    std::copy(drops.begin(), drops.end(), room.shadows);
    std::copy(insets.begin(), insets.end(), room.shadows + drops.size());
    if (background) *room.background = *background;
    const size_t filed = boxed.file_box(drops.size(), insets.size(), background.has_value());

    // A border over the background, in pieces told apart by their masks.
    if (background && pick(2)) {
      const ContentMask<ScaledPixels> pieces[2] = {{mask}, {masks[pick(std::size(masks))]}};
      const size_t count = 1 + pick(2);
      one_by_one.insert_quad_pieces(*background, std::span(pieces, count));
      std::optional<Scene::BorderRoom> border = boxed.border_room(filed, count);
      if (border) {
        for (size_t k = 0; k < count; ++k) {
          border->quads[k] = *background;
          border->quads[k].content_mask = pieces[k];
          border->quads[k].order = border->order;
        }
      } else {
        boxed.insert_quad_pieces(*background, std::span(pieces, count));
      }
    }

    ASSERT_EQ(boxed.paint_index(), one_by_one.paint_index()) << "box " << box;
    ASSERT_EQ(log_of(boxed), log_of(one_by_one)) << "box " << box;
    auto same_bytes = [](auto a, auto b) {
      // An empty list may have no storage at all: memcmp must not see its null pointer.
      return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
    };
    ASSERT_TRUE(same_bytes(boxed.shadows(), one_by_one.shadows())) << "box " << box;
    ASSERT_TRUE(same_bytes(boxed.quads(), one_by_one.quads())) << "box " << box;
  }
}

TEST(Scene, FinishSortsStablyAndSpritesByTile) {
  Scene scene;
  scene.insert_primitive(quad(rect(0, 0, 10, 10)));     // 1
  scene.insert_primitive(quad(rect(0, 0, 10, 10)));     // 2
  scene.insert_primitive(quad(rect(50, 0, 10, 10)));    // 1, painted third
  scene.insert_primitive(sprite(rect(100, 0, 8, 8), 9));
  scene.insert_primitive(sprite(rect(120, 0, 8, 8), 3));
  scene.insert_primitive(sprite(rect(140, 0, 8, 8), 5));
  scene.finish();
  auto q = scene.quads();
  EXPECT_EQ(q[0].bounds.origin.x.value, 0);
  EXPECT_EQ(q[1].bounds.origin.x.value, 50);
  EXPECT_EQ(q[2].order, 2u);
  std::vector<uint32_t> tiles;
  for (const auto& s : scene.monochrome_sprites()) tiles.push_back(s.tile.tile_id);
  EXPECT_EQ(tiles, (std::vector<uint32_t>{3, 5, 9}));
}

TEST(Scene, ClearingKeepsTheStorage) {
  Scene scene;
  for (int i = 0; i < 100; ++i) scene.insert_primitive(quad(rect(float(i), 0, 10, 10)));
  const Quad* storage = scene.quads().data();
  scene.clear();
  EXPECT_EQ(scene.paint_index(), 0u);
  EXPECT_EQ(scene.primitive_count(), 0u);
  for (int i = 0; i < 100; ++i) scene.insert_primitive(quad(rect(float(i), 0, 10, 10)));
  EXPECT_EQ(scene.quads().data(), storage);
  EXPECT_EQ(scene.quads()[0].order, 1u);
}

// The record lists append blocks of records without default-filling them first; blocks taken
// from the list itself must survive the list moving to larger storage.
TEST(RecordList, AppendsBlocksIncludingItsOwnRecordsAcrossGrowth) {
  zoda::scene::RecordList<Quad> list;
  for (int i = 0; i < 5; ++i) list.push_back(quad(rect(float(i), 0, 1, 1)));
  while (list.size() < 1000) {
    const size_t before = list.size();
    list.append(list.data(), before);  // doubles, often through a regrowth
    ASSERT_EQ(list.size(), 2 * before);
  }
  for (size_t i = 0; i < list.size(); ++i) ASSERT_EQ(list[i].bounds.origin.x.value, float(i % 5)) << i;
  list.push_back(list[3]);  // a record of the list itself, at full capacity or not
  EXPECT_EQ(list.back().bounds.origin.x.value, 3.f);
  list.resize(list.capacity() + 3, list[1]);
  EXPECT_EQ(list.back().bounds.origin.x.value, 1.f);

  // New slots are value-initialised as a vector's, with no undefined bytes for the GPU.
  zoda::scene::RecordList<MonochromeSprite> sprites;
  sprites.emplace_back().order = 7;
  sprites.resize(3);
  const MonochromeSprite blank{};
  for (size_t i = 1; i < 3; ++i) EXPECT_EQ(std::memcmp(&sprites[i], &blank, sizeof blank), 0) << i;
  EXPECT_EQ(sprites[0].transformation, TransformationMatrix::unit());

  // Copies own their storage; clearing keeps it.
  zoda::scene::RecordList<MonochromeSprite> copy = sprites;
  copy[0].order = 8;
  EXPECT_EQ(sprites[0].order, 7u);
  const MonochromeSprite* storage = sprites.data();
  sprites.clear();
  sprites.append(copy.data(), copy.size());
  EXPECT_EQ(sprites.data(), storage);
  EXPECT_EQ(sprites[0].order, 8u);
}

TEST(TransformationMatrix, ComposesWithIdentityShortcuts) {
  TransformationMatrix m = TransformationMatrix::unit().translate({ScaledPixels(5), ScaledPixels(7)});
  EXPECT_EQ(m.rotate(0), m);
  EXPECT_EQ(m.scale({1, 1}), m);
  EXPECT_EQ(m.translate({}), m);

  // Scale first, then rotate a quarter turn, then translate: the elementary matrices apply in
  // the sprite's own coordinates.
  TransformationMatrix r = m.rotate(std::numbers::pi_v<float> / 2).scale({2, 3});
  Point<ScaledPixels> p = r.apply({ScaledPixels(1), ScaledPixels(1)});
  EXPECT_NEAR(p.x.value, 5 - 3, 1e-5);  // (1, 1) scaled to (2, 3), rotated to (-3, 2), moved by (5, 7)
  EXPECT_NEAR(p.y.value, 7 + 2, 1e-5);
  TransformationMatrix t = TransformationMatrix::unit().scale({2, 2}).translate({ScaledPixels(1), ScaledPixels(1)});
  EXPECT_EQ(t.translation[0], 2);
  EXPECT_EQ(t.translation[1], 2);
}

TEST(Path, TrianglesWidenTheBoundsAndScale) {
  Path<Pixels> path = Path<Pixels>::starting_at({px(5), px(5)});
  path.push_triangle({px(0), px(10)}, {px(10), px(0)}, {px(10), px(10)}, {0, 0}, {0.5f, 0}, {1, 1});
  EXPECT_EQ(path.bounds, (Bounds<Pixels>{{px(0), px(0)}, {px(10), px(10)}}));
  ASSERT_EQ(path.vertices.size(), 3u);
  path.content_mask.bounds = Bounds<Pixels>{{px(1), px(1)}, {px(4), px(4)}};
  path.order = 9;
  Path<ScaledPixels> scaled = path.scale(2);
  EXPECT_EQ(scaled.bounds.size.width.value, 20);
  EXPECT_EQ(scaled.content_mask.bounds.origin.x.value, 2);
  EXPECT_EQ(scaled.vertices[1].xy_position.x.value, 20);
  EXPECT_EQ(scaled.vertices[1].st_position.x, 0.5f);
  EXPECT_EQ(scaled.order, 9u);
}

}  // namespace zoda_scene_test
