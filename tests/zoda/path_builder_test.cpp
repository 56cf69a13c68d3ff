#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "zoda/scene/path_builder.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_path_builder_test {

using namespace zoda;
using zoda::scene::AffineTransform;
using Verb = zoda::scene::path_builder::Outline::Verb;
using P = Point<Pixels>;

P at(float x, float y) { return {px(x), px(y)}; }

struct Tri {
  Point<float> a, b, c;
};

std::vector<Tri> triangles(const Path<Pixels>& path) {
  std::vector<Tri> out;
  for (size_t i = 0; i + 3 <= path.vertices.size(); i += 3) {
    auto v = [&](size_t k) { return Point<float>{path.vertices[k].xy_position.x.value, path.vertices[k].xy_position.y.value}; };
    out.push_back({v(i), v(i + 1), v(i + 2)});
  }
  return out;
}

float edge_side(Point<float> a, Point<float> b, Point<float> p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

bool in_triangle(const Tri& t, Point<float> p) {
  float d1 = edge_side(t.a, t.b, p), d2 = edge_side(t.b, t.c, p), d3 = edge_side(t.c, t.a, p);
  bool has_neg = d1 < 0 || d2 < 0 || d3 < 0, has_pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(has_neg && has_pos) && std::abs(edge_side(t.a, t.b, t.c)) > 0;
}

// How many triangles cover the point.
int coverage(const std::vector<Tri>& tris, float x, float y) {
  int n = 0;
  for (const Tri& t : tris) n += in_triangle(t, {x, y});
  return n;
}

float area(const std::vector<Tri>& tris) {
  float sum = 0;
  for (const Tri& t : tris) sum += std::abs(edge_side(t.a, t.b, t.c)) / 2;
  return sum;
}

Path<Pixels> built(PathBuilder builder) {
  Result<Path<Pixels>> path = std::move(builder).build();
  EXPECT_TRUE(path.has_value()) << (path ? "" : path.error().to_string());
  return path ? std::move(*path) : Path<Pixels>{};
}

PathBuilder square_fill(float x, float y, float side, PathBuilder builder = PathBuilder::fill()) {
  std::vector<P> points{at(x, y), at(x + side, y), at(x + side, y + side), at(x, y + side)};
  builder.add_polygon(points, true);
  return builder;
}

TEST(PathBuilder, FilledSquareCoversExactlyTheSquare) {
  Path<Pixels> path = built(square_fill(0, 0, 10));
  EXPECT_EQ(path.vertices.size() % 3, 0u);
  EXPECT_GE(path.vertices.size(), 6u);
  EXPECT_EQ(path.bounds, (Bounds<Pixels>{at(0, 0), {px(10), px(10)}}));
  std::vector<Tri> tris = triangles(path);
  EXPECT_NEAR(area(tris), 100, 1e-3);
  for (const PathVertex<Pixels>& v : path.vertices) EXPECT_EQ(v.st_position, (Point<float>{0, 1}));
  for (float y = 0.25f; y < 10; y += 1.5f)
    for (float x = 0.25f; x < 10; x += 1.5f) EXPECT_EQ(coverage(tris, x, y), 1) << x << "," << y;
  EXPECT_EQ(coverage(tris, 10.5f, 5), 0);
}

TEST(PathBuilder, OverlapOfTwoSquaresIsEmptyUnderEvenOdd) {
  PathBuilder builder = square_fill(0, 0, 10);
  builder = square_fill(5, 5, 10, std::move(builder));
  std::vector<Tri> tris = triangles(built(std::move(builder)));
  // Off the diagonals, where two triangles share an edge.
  EXPECT_EQ(coverage(tris, 7.1f, 7.6f), 0);
  EXPECT_EQ(coverage(tris, 2.3f, 1.7f), 1);
  EXPECT_EQ(coverage(tris, 12.3f, 12.9f), 1);
  EXPECT_NEAR(area(tris), 150, 1e-2);
}

TEST(PathBuilder, SelfIntersectingStarLeavesItsCentreEmpty) {
  // A pentagram: the crossings need vertices of their own, the inner pentagon is crossed twice.
  PathBuilder builder;
  std::vector<P> points;
  for (int i = 0; i < 5; ++i) {
    double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    points.push_back(at(float(50 + 40 * std::cos(a)), float(50 + 40 * std::sin(a))));
  }
  builder.add_polygon(points, true);
  std::vector<Tri> tris = triangles(built(std::move(builder)));
  EXPECT_EQ(coverage(tris, 50, 50), 0);
  EXPECT_EQ(coverage(tris, 50, 15), 1);  // inside the top point
}

// The even-odd rule by ray casting: the reference the tessellated fills are held to.
bool even_odd_inside(const std::vector<std::vector<Point<float>>>& contours, Point<float> p) {
  bool inside = false;
  for (const auto& c : contours)
    for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
      if ((c[i].y > p.y) != (c[j].y > p.y) &&
          p.x < (c[j].x - c[i].x) * (p.y - c[i].y) / (c[j].y - c[i].y) + c[i].x)
        inside = !inside;
    }
  return inside;
}

float distance_to_segment(Point<float> a, Point<float> b, Point<float> p) {
  float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  float t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0f, 1.0f) : 0;
  return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

TEST(PathBuilder, RandomFillsMatchTheEvenOddReferenceOnAGrid) {
  std::mt19937 rng(38);
  std::uniform_real_distribution<float> coord(0, 40);
  std::uniform_int_distribution<int> vertex_count(3, 9), contour_count(1, 3);
  for (int round = 0; round < 40; ++round) {
    std::vector<std::vector<Point<float>>> contours(contour_count(rng));
    PathBuilder builder;
    for (auto& contour : contours) {
      contour.resize(vertex_count(rng));
      std::vector<P> points;
      for (Point<float>& p : contour) {
        p = {std::round(coord(rng) * 4) / 4, std::round(coord(rng) * 4) / 4};
        points.push_back(at(p.x, p.y));
      }
      builder.add_polygon(points, round % 2 == 0);  // open sub-paths fill as if closed
    }
    std::vector<Tri> tris = triangles(built(std::move(builder)));
    for (float y = 0.13f; y < 40; y += 0.7f)
      for (float x = 0.29f; x < 40; x += 0.7f) {
        bool near_edge = false;
        for (const auto& c : contours)
          for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++)
            near_edge = near_edge || distance_to_segment(c[j], c[i], {x, y}) < 0.02f;
        if (near_edge) continue;
        ASSERT_EQ(coverage(tris, x, y), even_odd_inside(contours, {x, y}) ? 1 : 0)
            << "round " << round << " at " << x << "," << y;
      }
  }
}

TEST(PathBuilder, CurvesStayWithinTheTolerance) {
  // A circle of radius 50 from four cubic quarter arcs and from two SVG arcs.
  const float r = 50;
  PathBuilder arcs;
  arcs.move_to(at(r, 0));
  arcs.arc_to(at(r, r), px(0), false, true, at(-r, 0));
  arcs.arc_to(at(r, r), px(0), false, true, at(r, 0));
  arcs.close();
  std::vector<Tri> tris = triangles(built(std::move(arcs)));
  const float exact = std::numbers::pi_v<float> * r * r;
  EXPECT_LE(area(tris), exact + 1);
  EXPECT_GE(area(tris), exact - 2 * std::numbers::pi_v<float> * r * 0.1f);
  EXPECT_EQ(coverage(tris, 0, 49.85f), 1);
  EXPECT_EQ(coverage(tris, 0, 50.2f), 0);

  PathBuilder quad;
  quad.move_to(at(0, 0));
  quad.curve_to(at(100, 0), at(50, 100));  // the peak of the parabola is at y = 50
  quad.close();
  Path<Pixels> path = built(std::move(quad));
  EXPECT_NEAR(path.bounds.size.height.value, 50, 0.1);
  // Chords cut inside the curve by at most the tolerance along its 100 px base.
  EXPECT_LE(area(triangles(path)), 2.0f / 3 * 100 * 50);
  EXPECT_GE(area(triangles(path)), 2.0f / 3 * 100 * 50 - 100 * 0.1f);
}

TEST(PathBuilder, ArcRotationIsTakenInDegrees) {
  // A half ellipse between (0, 0) and (0, 40): with its 20 px radius turned upright it is
  // exactly as tall as the chord and 10 px wide; unturned, both radii double to reach and it bulges
  // 40 px.
  for (auto [rotation, width] : {std::pair{90.0f, 10.0f}, std::pair{0.0f, 40.0f}}) {
    PathBuilder builder;
    builder.move_to(at(0, 0));
    builder.arc_to(at(20, 10), px(rotation), false, true, at(0, 40));
    builder.close();
    Path<Pixels> path = built(std::move(builder));
    EXPECT_NEAR(path.bounds.size.width.value, width, 0.1) << rotation;
    EXPECT_NEAR(path.bounds.size.height.value, 40, 0.1) << rotation;
  }
  EXPECT_FLOAT_EQ(90 * zoda::scene::path_builder::kDegreesToRadians, std::numbers::pi_v<float> / 2);
}

TEST(PathBuilder, StrokeHasButtCapsAndMiterJoins) {
  PathBuilder line = PathBuilder::stroke(px(2));
  line.move_to(at(0, 0));
  line.line_to(at(10, 0));
  Path<Pixels> path = built(std::move(line));
  EXPECT_EQ(path.bounds, (Bounds<Pixels>{at(0, -1), {px(10), px(2)}}));
  std::vector<Tri> tris = triangles(path);
  EXPECT_GE(coverage(tris, 5, 0.9f), 1);
  EXPECT_EQ(coverage(tris, -0.1f, 0), 0);
  EXPECT_EQ(coverage(tris, 10.1f, 0), 0);

  // A closed square: every corner gets a miter, so the outer corners are covered.
  PathBuilder square = square_fill(0, 0, 10, PathBuilder::stroke(px(2)));
  tris = triangles(built(std::move(square)));
  for (auto [x, y] : {std::pair{-0.9f, -0.9f}, {10.9f, -0.9f}, {10.9f, 10.9f}, {-0.9f, 10.9f}})
    EXPECT_GE(coverage(tris, x, y), 1) << x << "," << y;
  EXPECT_EQ(coverage(tris, 5, 5), 0);

  // A turn sharper than the limit of 4 is bevelled: its miter tip stays uncovered.
  PathBuilder sharp = PathBuilder::stroke(px(2));
  sharp.add_polygon(std::vector{at(0, 0), at(20, 1), at(0, 2)}, false);
  tris = triangles(built(std::move(sharp)));
  EXPECT_GE(coverage(tris, 20.02f, 1), 1);
  EXPECT_EQ(coverage(tris, 22, 1), 0);
  EXPECT_EQ(coverage(tris, -0.1f, 0), 0);  // butt ends
}

// How far a point lies across the nearest segment of a polyline that it lies beside (butt ends
// reach no further than their segments); infinite beside none.
float distance_beside(const std::vector<Point<float>>& points, Point<float> p) {
  float d = INFINITY;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const Point<float> a = points[i], b = points[i + 1];
    const float dx = b.x - a.x, dy = b.y - a.y, t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    if (t > 0 && t < 1) d = std::min(d, distance_to_segment(a, b, p));
  }
  return d;
}

PathBuilder stroked(float width, const std::vector<Point<float>>& points, bool closed = false) {
  PathBuilder builder = PathBuilder::stroke(px(width));
  std::vector<P> at_points;
  for (Point<float> p : points) at_points.push_back(at(p.x, p.y));
  builder.add_polygon(at_points, closed);
  return builder;
}

// Samples over [-3, 44)²: how many lie under more than one triangle, and how many of those well
// inside the stroke (by `distance` from its centre line) lie under none.
struct Coverage {
  int twice = 0, missed = 0;
};
Coverage sample(const std::vector<Tri>& tris, float half_width, const std::function<float(Point<float>)>& distance,
                float step) {
  Coverage out;
  for (float y = -3.0373f; y < 44; y += step)
    for (float x = -3.0131f; x < 44; x += step) {
      const int n = coverage(tris, x, y);
      out.twice += n > 1;
      out.missed += distance && distance({x, y}) < half_width - 0.05f && n != 1;
    }
  return out;
}

// A translucent stroke is drawn once wherever it reaches: where its pieces meet (the inside of a
// turn, the short segments of a curve), where it crosses itself and where its dashes cross, no
// triangle may lie over another. Samples well inside the stroke are covered exactly once; the
// shapes with a simple region cover exactly its area.
TEST(PathBuilder, StrokesCoverEveryPointOnce) {
  using Distance = std::function<float(Point<float>)>;
  auto beside = [](std::vector<Point<float>> points) -> Distance {
    return [points](Point<float> p) { return distance_beside(points, p); };
  };
  auto circle = [](float radius, float width) {
    PathBuilder builder = PathBuilder::stroke(px(width));
    builder.move_to(at(20 + radius, 20));
    builder.arc_to(at(radius, radius), px(0), false, true, at(20 - radius, 20));
    builder.arc_to(at(radius, radius), px(0), false, true, at(20 + radius, 20));
    builder.close();
    return builder;
  };
  auto around = [](float radius) -> Distance {
    return [radius](Point<float> p) { return std::abs(std::hypot(p.x - 20, p.y - 20) - radius) + 0.1f; };
  };
  PathBuilder crossing_dashes = PathBuilder::stroke(px(2));
  crossing_dashes.move_to(at(0, 10));
  crossing_dashes.line_to(at(20, 10));
  crossing_dashes.move_to(at(10, 0));
  crossing_dashes.line_to(at(10, 20));
  const std::vector<Pixels> dash_pattern{px(6), px(2)};  // both dashes reach over the crossing at 10

  struct Case {
    const char* name;
    PathBuilder builder;
    float half_width;
    Distance distance;  // from the centre line; none for dashes
    float exact_area;   // 0: not checked
  };
  Case cases[] = {
      {"a right-angle turn", stroked(2, {{0, 0}, {10, 0}, {10, 10}}), 1, beside({{0, 0}, {10, 0}, {10, 10}}),
       20 + 20 - 1 + 1},  // two arms less their overlap, plus the miter's corner
      {"a closed square", stroked(2, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true), 1,
       beside({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}), 12 * 12 - 8 * 8},
      {"a turn beyond the miter limit", stroked(2, {{0, 0}, {20, 1}, {0, 2}}), 1, beside({{0, 0}, {20, 1}, {0, 2}}), 0},
      {"a circle of short segments", circle(20, 4), 2, around(20), 0},
      {"a curve tighter than the stroke is wide", circle(3, 8), 4, around(3), 0},
      {"a path crossing itself", stroked(3, {{0, 0}, {20, 20}, {20, 0}, {0, 20}}), 1.5f,
       beside({{0, 0}, {20, 20}, {20, 0}, {0, 20}}), 0},
      {"crossing dashes", std::move(crossing_dashes).dash_array(dash_pattern), 1, nullptr, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Tri> tris = triangles(built(std::move(c.builder)));
    ASSERT_FALSE(tris.empty());
    if (c.exact_area > 0) EXPECT_NEAR(area(tris), c.exact_area, 1e-3);
    Coverage found = sample(tris, c.half_width, c.distance, 0.37f);
    EXPECT_EQ(found.twice, 0);
    EXPECT_EQ(found.missed, 0);
  }
}

TEST(PathBuilder, RandomStrokesCoverEveryPointOnce) {
  std::mt19937 rng(104);
  std::uniform_real_distribution<float> coord(2, 38), width(0.5f, 7);
  std::uniform_int_distribution<int> point_count(2, 7);
  for (int round = 0; round < 24; ++round) {
    std::vector<Point<float>> points(point_count(rng));
    for (Point<float>& p : points) p = {std::round(coord(rng) * 8) / 8, std::round(coord(rng) * 8) / 8};
    const bool closed = round % 3 == 0 && points.size() > 2;
    const float w = width(rng);
    std::vector<Tri> tris = triangles(built(stroked(w, points, closed)));
    if (closed) points.push_back(points.front());
    Coverage found = sample(tris, w / 2, [&](Point<float> p) { return distance_beside(points, p); }, 0.47f);
    EXPECT_EQ(found.twice, 0) << "round " << round;
    EXPECT_EQ(found.missed, 0) << "round " << round;
  }
}

// A stroke that overlaps itself in more places than are united in reasonable time (a line wider
// than its many short segments) is still built whole: every point well inside it is covered.
TEST(PathBuilder, StrokesOverlappingInVeryManyPlacesStillCoverTheirLine) {
  std::vector<Point<float>> points;
  for (int i = 0; i <= 600; ++i) points.push_back({float(i) / 15, float(i % 2) / 15 + 20});
  std::vector<Tri> tris = triangles(built(stroked(3, points)));
  int missed = 0;
  for (float x = 0.1f; x < 40; x += 0.37f)
    for (float y = 18.8f; y < 21.2f; y += 0.19f) missed += distance_beside(points, {x, y}) < 1.45f && coverage(tris, x, y) == 0;
  EXPECT_EQ(missed, 0);
}

// Which of the samples along y = 0 a stroke of width 2 covers, as [start, end] runs.
std::vector<std::pair<float, float>> covered_runs(const std::vector<Tri>& tris, float length) {
  std::vector<std::pair<float, float>> runs;
  bool in = false;
  for (float x = 0.05f; x < length; x += 0.1f) {
    bool covered = coverage(tris, x, 0) > 0;
    if (covered && !in) runs.push_back({x, x});
    if (covered) runs.back().second = x;
    in = covered;
  }
  return runs;
}

TEST(PathBuilder, DashesFollowThePatternByDistance) {
  struct Case {
    std::vector<float> pattern;
    float length;
    std::vector<std::pair<float, float>> dashes;
  };
  const Case cases[] = {
      {{4}, 10, {{0, 4}, {8, 10}}},
      {{5, 2, 3}, 20, {{0, 5}, {7, 10}, {15, 17}}},
      {{1, 1}, 3, {{0, 1}, {2, 3}}},
      {{20}, 10, {{0, 10}}},
  };
  for (const Case& c : cases) {
    std::vector<Pixels> pattern;
    for (float v : c.pattern) pattern.push_back(px(v));
    PathBuilder builder = PathBuilder::stroke(px(2));
    builder.move_to(at(0, 0));
    builder.line_to(at(c.length / 2, 0));  // two segments: dashes follow across them
    builder.line_to(at(c.length, 0));
    std::vector<Tri> tris = triangles(built(std::move(builder).dash_array(pattern)));
    std::vector<std::pair<float, float>> runs = covered_runs(tris, c.length);
    ASSERT_EQ(runs.size(), c.dashes.size()) << c.pattern.size();
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_NEAR(runs[i].first, c.dashes[i].first, 0.06);
      EXPECT_NEAR(runs[i].second, c.dashes[i].second, 0.06);
    }
  }
}

TEST(PathBuilder, DashesRunAlongCurvesAndAcrossSubPaths) {
  // A quarter circle of radius 20 is 10π long; dashes of 5 every 10 give four of them.
  PathBuilder arc = PathBuilder::stroke(px(1));
  arc.move_to(at(20, 0));
  arc.arc_to(at(20, 20), px(0), false, true, at(0, 20));
  std::vector<Pixels> pattern{px(5), px(5)};
  std::vector<Tri> tris = triangles(built(std::move(arc).dash_array(pattern)));
  int dashes = 0;
  bool in = false;
  for (double a = 0.001; a < std::numbers::pi / 2; a += 0.002) {
    bool covered = coverage(tris, float(20 * std::cos(a)), float(20 * std::sin(a))) > 0;
    dashes += covered && !in;
    in = covered;
  }
  EXPECT_EQ(dashes, 4);

  // A dash that reaches the end of one sub-path does not bridge to the next one.
  PathBuilder two = PathBuilder::stroke(px(1));
  two.move_to(at(0, 0));
  two.line_to(at(3, 0));
  two.move_to(at(0, 10));
  two.line_to(at(3, 10));
  std::vector<Pixels> long_dash{px(5), px(1)};
  tris = triangles(built(std::move(two).dash_array(long_dash)));
  EXPECT_GE(coverage(tris, 1.5f, 10), 1);  // 3 px of the first sub-path, then 2 px of the second
  EXPECT_EQ(coverage(tris, 2.5f, 10), 0);
  EXPECT_EQ(coverage(tris, 1.5f, 5), 0);
}

TEST(PathBuilder, BadDashPatternsAndInputsAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const std::vector<std::vector<float>> bad = {{}, {0}, {4, 0}, {-1}, {nan}, {inf, 2}};
  for (const std::vector<float>& values : bad) {
    std::vector<Pixels> pattern;
    for (float v : values) pattern.push_back(px(v));
    PathBuilder builder = PathBuilder::stroke(px(1));
    builder.move_to(at(0, 0));
    builder.line_to(at(10, 0));
    Result<Path<Pixels>> path = std::move(builder).dash_array(pattern).build();
    ASSERT_FALSE(path.has_value()) << values.size();
    EXPECT_EQ(path.error().code(), Errc::invalid_dash_pattern);
  }

  // A pattern far finer than the path is long is refused rather than walked for ever.
  PathBuilder fine = PathBuilder::stroke(px(1));
  fine.move_to(at(0, 0));
  fine.line_to(at(1e30f, 0));
  std::vector<Pixels> tiny{px(1e-30f)};
  EXPECT_EQ(std::move(fine).dash_array(tiny).build().error().code(), Errc::path_tessellation);

  // Fills drop the pattern.
  std::vector<Pixels> empty;
  EXPECT_TRUE(std::move(square_fill(0, 0, 1)).dash_array(empty).build().has_value());

  PathBuilder not_finite;
  not_finite.add_polygon(std::vector{at(0, 0), at(nan, 1), at(1, 1)}, true);
  EXPECT_EQ(std::move(not_finite).build().error().code(), Errc::path_tessellation);
  PathBuilder bad_width = PathBuilder::stroke(px(-1));
  bad_width.line_to(at(1, 1));
  EXPECT_EQ(std::move(bad_width).build().error().code(), Errc::path_tessellation);
}

TEST(PathBuilder, EmptyOutlinesAndPolygons) {
  for (PathBuilder builder : {PathBuilder::fill(), PathBuilder::stroke(px(3))}) {
    builder.add_polygon({}, true);
    EXPECT_TRUE(builder.outline().empty());
    Path<Pixels> path = built(std::move(builder));
    EXPECT_TRUE(path.vertices.empty());
    EXPECT_EQ(path.bounds, Bounds<Pixels>{});
  }
  // A zero-length dashed stroke is empty, as is a lone move.
  PathBuilder dot = PathBuilder::stroke(px(2));
  dot.move_to(at(5, 5));
  dot.line_to(at(5, 5));
  std::vector<Pixels> pattern{px(1)};
  EXPECT_TRUE(built(std::move(dot).dash_array(pattern)).vertices.empty());

  PathBuilder open;
  open.add_polygon(std::vector{at(0, 0), at(1, 0), at(1, 1)}, false);
  const auto verbs = open.outline().verbs();
  EXPECT_EQ(std::vector<Verb>(verbs.begin(), verbs.end()), (std::vector{Verb::Move, Verb::Line, Verb::Line}));
}

TEST(PathBuilder, OutlineOperationsTrackTheSubPath) {
  PathBuilder builder;
  builder.line_to(at(1, 0));  // no sub-path open: one starts at the current point, the origin
  builder.close();
  builder.line_to(at(0, 1));  // after close a new sub-path starts where the last one began
  builder.move_to(at(5, 5));
  builder.move_to(at(6, 6));  // the previous sub-path ends without closing
  const auto verbs = builder.outline().verbs();
  EXPECT_EQ(std::vector<Verb>(verbs.begin(), verbs.end()),
            (std::vector{Verb::Move, Verb::Line, Verb::Close, Verb::Move, Verb::Line, Verb::Move, Verb::Move}));
  EXPECT_EQ(builder.outline().points()[2], (Point<float>{0, 0}));
}

TEST(PathBuilder, TransformMapsTheOutline) {
  AffineTransform shift_and_double{2, 0, 0, 2, 100, 50};
  Path<Pixels> path = built(std::move(square_fill(0, 0, 10)).transform(shift_and_double));
  EXPECT_EQ(path.bounds, (Bounds<Pixels>{at(100, 50), {px(20), px(20)}}));
}

TEST(PathBuilder, IndicesReachPast16Bits) {
  // 20,000 segments stroke into 80,000 vertices; the last triangles must still lie at the end.
  PathBuilder builder = PathBuilder::stroke(px(1));
  builder.move_to(at(0, 0));
  for (int i = 1; i <= 20000; ++i) builder.line_to(at(float(i), float(i % 2)));
  Path<Pixels> path = built(std::move(builder));
  ASSERT_GT(path.vertices.size(), 65536u * 3);
  EXPECT_NEAR(path.vertices.back().xy_position.x.value, 20000, 1);
  EXPECT_NEAR(path.bounds.right().value, 20000.5, 1);
}

TEST(PathBuilder, BuildPathCopiesWholeTriangles) {
  std::vector<Point<float>> vertices{{0, 0}, {4, 0}, {0, 4}, {9, 9}};
  std::vector<uint32_t> indices{0, 1, 2, 3};  // the leftover index is ignored
  Path<Pixels> path = PathBuilder::build_path(vertices, indices);
  EXPECT_EQ(path.vertices.size(), 3u);
  EXPECT_EQ(path.bounds, (Bounds<Pixels>{at(0, 0), {px(4), px(4)}}));
  std::vector<uint32_t> past{0, 1, 4};
  EXPECT_FATAL(PathBuilder::build_path(vertices, past), "path tessellator produced an index past its vertices");
}

}  // namespace zoda_path_builder_test
