// `PathBuilder`: a vector outline (lines, quadratic and cubic Bézier curves, elliptical arcs,
// polygons) turned into a `Path` of solid triangles the window can paint, either filled by the
// even-odd rule or stroked with a width, butt caps and miter joins, optionally dashed.
//
//   PathBuilder builder = PathBuilder::stroke(px(2));
//   builder.move_to({px(0), px(0)});
//   builder.line_to({px(10), px(0)});
//   Result<Path<Pixels>> path = std::move(builder).dash_array(std::vector{px(4)}).build();
//
// A plain value for one thread at a time; building runs on the caller's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "zoda/base/error.h"
#include "zoda/base/geometry.h"
#include "zoda/scene/scene.h"

namespace zoda::scene::path_builder {

// Degrees to radians as arcs take their x-axis rotation.
inline constexpr float kDegreesToRadians = 0.017453292f;

// Largest distance between a curve and the straight segments that replace it, for fills and
// strokes, and for measuring lengths when dashing.
inline constexpr float kTolerance = 0.1f;
inline constexpr float kMeasureTolerance = 0.01f;
inline constexpr float kMiterLimit = 4.0f;

// (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
struct AffineTransform {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  Point<float> apply(Point<float> p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

// A finished outline: sub-paths of line, quadratic and cubic segments, each open or closed.
class Outline {
 public:
  enum class Verb : uint8_t { Move, Line, Quad, Cubic, Close };

  // Starts a sub-path; the one before it stays as it was.
  void move_to(Point<float> p);
  void line_to(Point<float> p);
  void quad_to(Point<float> control, Point<float> to);
  void cubic_to(Point<float> control_a, Point<float> control_b, Point<float> to);
  // Closes the last sub-path with a line back to its start.
  void close();
  // Maps every point, control points included.
  void transform(const AffineTransform& transform);

  bool empty() const { return verbs_.empty(); }
  std::span<const Verb> verbs() const { return verbs_; }
  // The points of the verbs in order: one for Move and Line, two for Quad, three for Cubic.
  std::span<const Point<float>> points() const { return points_; }

 private:
  std::vector<Verb> verbs_;
  std::vector<Point<float>> points_;
};

struct FillOptions {
  float tolerance = kTolerance;  // the rule is even-odd; self-intersections are handled
};

struct StrokeOptions {
  float line_width = 1;
  float tolerance = kTolerance;
  float miter_limit = kMiterLimit;  // butt caps, miter joins; beyond the limit a bevel
};

class PathBuilder {
 public:
  // An empty fill, as `fill()`.
  PathBuilder() = default;
  static PathBuilder fill() { return PathBuilder(); }
  static PathBuilder stroke(Pixels line_width);

  // Ends the open sub-path, if any, without closing it, and starts one at `p`.
  void move_to(Point<Pixels> p);
  // Segments from the current point; a sub-path is started there first when none is open.
  void line_to(Point<Pixels> p);
  void curve_to(Point<Pixels> to, Point<Pixels> control);
  void cubic_bezier_to(Point<Pixels> to, Point<Pixels> control_a, Point<Pixels> control_b);
  // An elliptical arc as SVG path data defines it; the rotation is in degrees.
  void arc_to(Point<Pixels> radii, Pixels x_rotation, bool large_arc, bool sweep, Point<Pixels> to);
  // A sub-path through the points in turn, closed when asked; an empty list adds nothing.
  void add_polygon(std::span<const Point<Pixels>> points, bool closed);
  // Closes the current sub-path with a line back to its start.
  void close();

  // Dash, gap, dash, gap … in pixels, replacing any earlier pattern; an odd list is repeated
  // once. Used by strokes only. A pattern that is empty or holds a length that is not a positive
  // finite number makes `build` fail.
  PathBuilder&& dash_array(std::span<const Pixels> lengths) &&;
  // Maps the whole outline (control points included) when it is built.
  PathBuilder&& transform(const AffineTransform& transform) &&;

  // Finishes the outline (an open sub-path stays open) and tessellates it. An empty outline
  // gives an empty path.
  Result<Path<Pixels>> build() &&;

  static Result<Path<Pixels>> tessellate_fill(const Outline& outline, const FillOptions& options);
  static Result<Path<Pixels>> tessellate_stroke(std::optional<std::span<const float>> dash_array,
                                                const Outline& outline, const StrokeOptions& options);
  // Triangles from three indices each (leftover indices are ignored), solid, bounds from the
  // first vertex; an empty path at the origin without vertices. An index past the vertices is
  // fatal.
  static Path<Pixels> build_path(std::span<const Point<float>> vertices, std::span<const uint32_t> indices);

  const Outline& outline() const { return outline_; }

 private:
  Point<float> current() const { return current_; }
  void ensure_open();

  Outline outline_;
  std::variant<FillOptions, StrokeOptions> style_;
  std::optional<AffineTransform> transform_;
  std::optional<std::vector<float>> dash_array_;
  Point<float> current_{};
  Point<float> subpath_start_{};
  bool open_ = false;
};

}  // namespace zoda::scene::path_builder

namespace zoda::scene {
using path_builder::AffineTransform;
using path_builder::PathBuilder;
}  // namespace zoda::scene

namespace zoda {
using scene::path_builder::PathBuilder;
}  // namespace zoda
