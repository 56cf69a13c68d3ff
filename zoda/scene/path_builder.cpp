#include "zoda/scene/path_builder.h"

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <numeric>
#include <string>
#include <utility>

#include "zoda/scene/stroke_pieces.h"

namespace zoda::scene::path_builder {

// ---- outline

void Outline::move_to(Point<float> p) {
  verbs_.push_back(Verb::Move);
  points_.push_back(p);
}

void Outline::line_to(Point<float> p) {
  verbs_.push_back(Verb::Line);
  points_.push_back(p);
}

void Outline::quad_to(Point<float> control, Point<float> to) {
  verbs_.push_back(Verb::Quad);
  points_.push_back(control);
  points_.push_back(to);
}

void Outline::cubic_to(Point<float> control_a, Point<float> control_b, Point<float> to) {
  verbs_.push_back(Verb::Cubic);
  points_.push_back(control_a);
  points_.push_back(control_b);
  points_.push_back(to);
}

void Outline::close() { verbs_.push_back(Verb::Close); }

void Outline::transform(const AffineTransform& transform) {
  for (Point<float>& p : points_) p = transform.apply(p);
}

namespace {

Point<float> pt(Point<Pixels> p) { return {p.x.value, p.y.value}; }

// Curves become at most this many segments, whatever their size: a bound on the work an absurd
// outline can cause, far above what any visible curve needs at the tolerances used here.
constexpr int kMaxSubdivisions = 4096;
// A dashed stroke walks at most this many pattern entries.
constexpr double kMaxDashSteps = double(1 << 22);

struct Polylines {
  struct Contour {
    uint32_t start = 0;
    uint32_t count = 0;
    bool closed = false;
  };
  std::vector<Point<float>> points;
  std::vector<Contour> contours;

  void begin(Point<float> p) {
    end();
    contours.push_back({uint32_t(points.size()), 0, false});
    push(p);
  }
  void push(Point<float> p) {
    points.push_back(p);
    ++contours.back().count;
  }
  // Drops a contour too short to have a segment.
  void end() {
    if (!contours.empty() && contours.back().count < 2) {
      points.resize(contours.back().start);
      contours.pop_back();
    }
  }
  std::span<const Point<float>> of(const Contour& c) const { return {points.data() + c.start, c.count}; }
};

int subdivisions(float deviation, float tolerance) {
  float n = std::ceil(std::sqrt(deviation / tolerance));
  if (!(n >= 1)) return 1;  // NaN included
  return n > kMaxSubdivisions ? kMaxSubdivisions : int(n);
}

float length_of(float x, float y) { return std::sqrt(x * x + y * y); }

// Uniform steps in the curve parameter: the chord of a step of h deviates from a curve whose
// second derivative is bounded by B'' at most |B''| h^2 / 8.
void flatten_quad(Point<float> p0, Point<float> p1, Point<float> p2, float tolerance, Polylines& out) {
  float dd = length_of(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);  // |B''| / 2
  int n = subdivisions(dd / 4, tolerance);
  for (int i = 1; i < n; ++i) {
    float t = float(i) / float(n), u = 1 - t;
    out.push({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
  }
  out.push(p2);
}

void flatten_cubic(Point<float> p0, Point<float> p1, Point<float> p2, Point<float> p3, float tolerance,
                   Polylines& out) {
  float dd = std::max(length_of(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                      length_of(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));  // |B''| / 6
  int n = subdivisions(dd * 3 / 4, tolerance);
  for (int i = 1; i < n; ++i) {
    float t = float(i) / float(n), u = 1 - t;
    float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
  out.push(p3);
}

void flatten_into(const Outline& outline, float tolerance, Polylines& out) {
  out.points.clear();
  out.contours.clear();
  out.points.reserve(outline.points().size() + 16);
  std::span<const Point<float>> points = outline.points();
  size_t next = 0;
  Point<float> current{}, start{};
  bool open = false;
  auto ensure_open = [&] {
    if (!open) out.begin(current);
    open = true;
  };
  for (Outline::Verb verb : outline.verbs()) {
    switch (verb) {
      case Outline::Verb::Move:
        current = start = points[next++];
        out.begin(current);
        open = true;
        break;
      case Outline::Verb::Line:
        ensure_open();
        current = points[next++];
        out.push(current);
        break;
      case Outline::Verb::Quad:
        ensure_open();
        flatten_quad(current, points[next], points[next + 1], tolerance, out);
        current = points[next + 1];
        next += 2;
        break;
      case Outline::Verb::Cubic:
        ensure_open();
        flatten_cubic(current, points[next], points[next + 1], points[next + 2], tolerance, out);
        current = points[next + 2];
        next += 3;
        break;
      case Outline::Verb::Close:
        if (open && !out.contours.empty()) out.contours.back().closed = true;
        current = start;
        open = false;
        break;
    }
  }
  out.end();
}

Polylines flatten(const Outline& outline, float tolerance) {
  Polylines out;
  flatten_into(outline, tolerance, out);
  return out;
}

Result<void> check_finite(const Outline& outline) {
  for (Point<float> p : outline.points())
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return err(Errc::path_tessellation, "non-finite coordinate");
  return {};
}

// Triangles as the tessellators emit them.
struct Mesh {
  std::vector<Point<float>> vertices;
  std::vector<uint32_t> indices;

  Mesh() {
    vertices.reserve(512);
    indices.reserve(1024);
  }
  uint32_t add(Point<float> p) {
    vertices.push_back(p);
    return uint32_t(vertices.size() - 1);
  }
};

// ---- the GLU tessellator: fills under the even-odd rule, a stroke's pieces as one region

struct GluTessDeleter {
  void operator()(GLUtesselator* tess) const { gluDeleteTess(tess); }
};

// What the tessellator's callbacks write into; handed to them as the polygon data.
struct FillSink {
  Mesh mesh;
  GLenum error = 0;
};

FillSink& sink_of(void* polygon_data) { return *static_cast<FillSink*>(polygon_data); }
uint32_t index_of(void* vertex_data) { return uint32_t(reinterpret_cast<uintptr_t>(vertex_data)); }
void* as_vertex_data(uint32_t index) { return reinterpret_cast<void*>(uintptr_t(index)); }

void GLAPIENTRY fill_begin(GLenum, void*) {}
// With an edge-flag callback the tessellator emits separate triangles only.
void GLAPIENTRY fill_edge_flag(GLboolean, void*) {}
void GLAPIENTRY fill_vertex(void* vertex, void* polygon) { sink_of(polygon).mesh.indices.push_back(index_of(vertex)); }
void GLAPIENTRY fill_end(void*) {}
void GLAPIENTRY fill_error(GLenum error, void* polygon) { sink_of(polygon).error = error; }
// Where edges cross (or vertices coincide) the tessellator asks for a vertex of its own.
// The new vertex is named by its index, as the outline's are: the vertex callback only ever sees
// indices.
void GLAPIENTRY fill_combine(GLdouble coords[3], void* /*vertices*/[4], GLfloat /*weights*/[4], void** out,
                             void* polygon) {
  *out = as_vertex_data(sink_of(polygon).mesh.add({float(coords[0]), float(coords[1])}));
}

template <class F>
_GLUfuncptr glu_callback(F* f) {
  return reinterpret_cast<_GLUfuncptr>(f);
}

using GluTess = std::unique_ptr<GLUtesselator, GluTessDeleter>;

GluTess new_fill_tessellator() {
  GluTess tess(gluNewTess());
  if (!tess) return tess;
  gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessNormal(tess.get(), 0, 0, 1);
  gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, glu_callback(&fill_begin));
  gluTessCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, glu_callback(&fill_edge_flag));
  gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, glu_callback(&fill_vertex));
  gluTessCallback(tess.get(), GLU_TESS_END_DATA, glu_callback(&fill_end));
  gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, glu_callback(&fill_error));
  gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, glu_callback(&fill_combine));
  return tess;
}

// What one thread's fills and strokes reuse from one build to the next: the tessellator and the buffers
// (paths are built every frame; making and freeing them each time costs more than the
// tessellation). Buffers grown by an unusually large outline are given back afterwards.
struct FillScratch {
  GluTess tess;
  Polylines lines;  // a fill's flattened outline, or a group of a stroke's pieces
  std::vector<std::array<GLdouble, 3>> coords;
  FillSink sink;

  static constexpr size_t kKeptPoints = 1 << 16;

  void trim() {
    if (lines.points.capacity() > kKeptPoints) lines = {};
    if (coords.capacity() > kKeptPoints) coords = {};
    if (sink.mesh.vertices.capacity() > kKeptPoints || sink.mesh.indices.capacity() > 3 * kKeptPoints)
      sink.mesh = {};
  }
};

FillScratch& fill_scratch() {
  thread_local FillScratch scratch;
  return scratch;
}

// The region of `scratch.lines`'s contours (each taken as closed) under the winding rule, as
// triangles that do not overlap, left in `scratch.sink.mesh`.
Result<void> run_tessellator(FillScratch& scratch, GLenum winding_rule) {
  const Polylines& lines = scratch.lines;
  if (!scratch.tess) scratch.tess = new_fill_tessellator();
  if (!scratch.tess) return err(Errc::path_tessellation, "out of memory");
  GLUtesselator* tess = scratch.tess.get();
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, winding_rule);

  FillSink& sink = scratch.sink;
  sink.error = 0;
  sink.mesh.indices.clear();
  sink.mesh.vertices.assign(lines.points.begin(), lines.points.end());
  std::vector<std::array<GLdouble, 3>>& coords = scratch.coords;
  coords.resize(lines.points.size());
  for (size_t i = 0; i < coords.size(); ++i) coords[i] = {lines.points[i].x, lines.points[i].y, 0};

  gluTessBeginPolygon(tess, &sink);
  for (const Polylines::Contour& contour : lines.contours) {
    gluTessBeginContour(tess);
    for (uint32_t i = contour.start; i < contour.start + contour.count; ++i)
      gluTessVertex(tess, coords[i].data(), as_vertex_data(i));
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  if (sink.error != 0) {
    scratch.tess.reset();  // a failed polygon may leave the tessellator in any state: start afresh
    const GLubyte* text = gluErrorString(sink.error);
    return err(Errc::path_tessellation, text ? std::string(reinterpret_cast<const char*>(text)) : "GLU error");
  }
  return {};
}

}  // namespace

// ---- builder

PathBuilder PathBuilder::stroke(Pixels line_width) {
  PathBuilder builder;
  builder.style_ = StrokeOptions{line_width.value, kTolerance, kMiterLimit};
  return builder;
}

void PathBuilder::ensure_open() {
  if (open_) return;
  outline_.move_to(current_);
  subpath_start_ = current_;
  open_ = true;
}

void PathBuilder::move_to(Point<Pixels> p) {
  current_ = subpath_start_ = pt(p);
  outline_.move_to(current_);
  open_ = true;
}

void PathBuilder::line_to(Point<Pixels> p) {
  ensure_open();
  current_ = pt(p);
  outline_.line_to(current_);
}

void PathBuilder::curve_to(Point<Pixels> to, Point<Pixels> control) {
  ensure_open();
  current_ = pt(to);
  outline_.quad_to(pt(control), current_);
}

void PathBuilder::cubic_bezier_to(Point<Pixels> to, Point<Pixels> control_a, Point<Pixels> control_b) {
  ensure_open();
  current_ = pt(to);
  outline_.cubic_to(pt(control_a), pt(control_b), current_);
}

void PathBuilder::arc_to(Point<Pixels> radii, Pixels x_rotation, bool large_arc, bool sweep, Point<Pixels> to) {
  ensure_open();
  const double phi = double(x_rotation.value * kDegreesToRadians);
  const double x1 = current_.x, y1 = current_.y, x2 = to.x.value, y2 = to.y.value;
  double rx = std::abs(double(radii.x.value)), ry = std::abs(double(radii.y.value));
  const Point<float> end = pt(to);
  if (x1 == x2 && y1 == y2) return;  // an arc to its own start draws nothing
  if (!(rx > 0) || !(ry > 0) || !std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(phi) ||
      !std::isfinite(x2) || !std::isfinite(y2)) {
    line_to(to);
    return;
  }

  // From end points to centre (SVG's implementation notes, F.6.5), radii scaled up when the end
  // points lie too far apart for them.
  const double c = std::cos(phi), s = std::sin(phi);
  const double hx = (x1 - x2) / 2, hy = (y1 - y2) / 2;
  const double xp = c * hx + s * hy, yp = -s * hx + c * hy;
  const double lambda = xp * xp / (rx * rx) + yp * yp / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * yp * yp - ry * ry * xp * xp;
  const double den = rx * rx * yp * yp + ry * ry * xp * xp;
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  if (large_arc == sweep) coef = -coef;
  const double cxp = coef * rx * yp / ry, cyp = -coef * ry * xp / rx;
  const double cx = c * cxp - s * cyp + (x1 + x2) / 2, cy = s * cxp + c * cyp + (y1 + y2) / 2;

  const double ux = (xp - cxp) / rx, uy = (yp - cyp) / ry, vx = (-xp - cxp) / rx, vy = (-yp - cyp) / ry;
  const double theta = std::atan2(uy, ux);
  double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  if (!std::isfinite(delta) || !std::isfinite(theta)) {
    line_to(to);
    return;
  }

  // Quarter turns at most per cubic.
  const int n = std::max(1, int(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
  const double step = delta / n, k = 4.0 / 3.0 * std::tan(step / 4);
  auto map = [&](double u, double v) {
    return Point<float>{float(cx + rx * u * c - ry * v * s), float(cy + rx * u * s + ry * v * c)};
  };
  for (int i = 0; i < n; ++i) {
    const double a0 = theta + step * i, a1 = a0 + step;
    const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    const Point<float> p3 = i + 1 == n ? end : map(c1, s1);
    outline_.cubic_to(map(c0 - k * s0, s0 + k * c0), map(c1 + k * s1, s1 - k * c1), p3);
  }
  current_ = end;
}

void PathBuilder::add_polygon(std::span<const Point<Pixels>> points, bool closed) {
  if (points.empty()) return;
  move_to(points.front());
  for (const Point<Pixels>& p : points.subspan(1)) line_to(p);
  if (closed) close();
}

void PathBuilder::close() {
  if (!open_) return;
  outline_.close();
  current_ = subpath_start_;
  open_ = false;
}

PathBuilder&& PathBuilder::dash_array(std::span<const Pixels> lengths) && {
  std::vector<float> pattern;
  pattern.reserve(lengths.size() * 2);
  for (Pixels length : lengths) pattern.push_back(length.value);
  if (pattern.size() % 2 == 1) pattern.insert(pattern.end(), pattern.begin(), pattern.end());
  dash_array_ = std::move(pattern);
  return std::move(*this);
}

PathBuilder&& PathBuilder::transform(const AffineTransform& transform) && {
  transform_ = transform;
  return std::move(*this);
}

Result<Path<Pixels>> PathBuilder::build() && {
  open_ = false;  // an open sub-path stays open
  if (transform_) outline_.transform(*transform_);
  if (const FillOptions* fill = std::get_if<FillOptions>(&style_)) return tessellate_fill(outline_, *fill);
  std::optional<std::span<const float>> dashes;
  if (dash_array_) dashes = std::span<const float>(*dash_array_);
  return tessellate_stroke(dashes, outline_, std::get<StrokeOptions>(style_));
}

Path<Pixels> PathBuilder::build_path(std::span<const Point<float>> vertices, std::span<const uint32_t> indices) {
  if (vertices.empty()) return Path<Pixels>{};
  const std::span<const uint32_t> used = indices.first(indices.size() - indices.size() % 3);
  // One pass checks the indices and finds the bounds (the first vertex and every corner), so the
  // copy below needs no checks of its own.
  Point<float> low = vertices[0], high = vertices[0];
  for (uint32_t index : used) {
    if (index >= vertices.size()) fatal("path tessellator produced an index past its vertices");
    const Point<float> v = vertices[index];
    low = {std::min(low.x, v.x), std::min(low.y, v.y)};
    high = {std::max(high.x, v.x), std::max(high.y, v.y)};
  }
  Path<Pixels> path = Path<Pixels>::starting_at({px(vertices[0].x), px(vertices[0].y)});
  if (used.empty()) return path;
  path.bounds = Bounds<Pixels>{{px(low.x), px(low.y)}, {px(high.x - low.x), px(high.y - low.y)}};
  path.vertices.resize(used.size());
  PathVertex<Pixels>* out = path.vertices.data();
  const Point<float> solid{0, 1};
  for (uint32_t index : used) *out++ = PathVertex<Pixels>{{px(vertices[index].x), px(vertices[index].y)}, solid, {}};
  return path;
}

Result<Path<Pixels>> PathBuilder::tessellate_fill(const Outline& outline, const FillOptions& options) {
  if (Result<void> finite = check_finite(outline); !finite) return std::unexpected(finite.error());
  FillScratch& scratch = fill_scratch();
  struct Trim {
    FillScratch& scratch;
    ~Trim() { scratch.trim(); }
  } trim_after{scratch};
  flatten_into(outline, options.tolerance > 0 ? options.tolerance : kTolerance, scratch.lines);
  if (scratch.lines.contours.empty()) return Path<Pixels>{};
  if (Result<void> run = run_tessellator(scratch, GLU_TESS_WINDING_ODD); !run) return std::unexpected(run.error());
  return build_path(scratch.sink.mesh.vertices, scratch.sink.mesh.indices);
}

namespace {

// ---- dashes

// The parts of the outline under the pattern's dashes, each an open polyline of its own.
Result<Polylines> dash(const Polylines& lines, std::span<const float> pattern) {
  double period = 0;
  for (float length : pattern) {
    if (!std::isfinite(length) || !(length > 0)) return err(Errc::invalid_dash_pattern);
    period += length;
  }
  if (pattern.empty()) return err(Errc::invalid_dash_pattern);

  // Segments in walking order, a closed contour's closing segment included.
  struct Segment {
    Point<float> from, to;
    double start, length;
    bool first_of_contour;
  };
  std::vector<Segment> segments;
  double total = 0;
  for (const Polylines::Contour& contour : lines.contours) {
    std::span<const Point<float>> pts = lines.of(contour);
    size_t count = contour.closed ? pts.size() : pts.size() - 1;
    bool first = true;
    for (size_t i = 0; i < count; ++i) {
      Point<float> a = pts[i], b = pts[(i + 1) % pts.size()];
      double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
      if (!(length > 0)) continue;
      segments.push_back({a, b, total, length, first});
      first = false;
      total += length;
    }
  }
  Polylines out;
  if (!(total > 0)) return out;
  if (total / period * double(pattern.size()) > kMaxDashSteps)
    return err(Errc::path_tessellation, "dash pattern too fine for the path's length");

  auto at = [](const Segment& s, double distance) {
    double t = std::clamp((distance - s.start) / s.length, 0.0, 1.0);
    return Point<float>{float(s.from.x + (s.to.x - s.from.x) * t), float(s.from.y + (s.to.y - s.from.y) * t)};
  };
  size_t seg = 0;  // the segment holding distance d; only moves forward
  double d = 0;
  for (size_t i = 0;; ++i) {
    const double e = std::min(d + pattern[i % pattern.size()], total);
    if (i % 2 == 0 && e > d) {
      while (seg + 1 < segments.size() && segments[seg].start + segments[seg].length <= d) ++seg;
      out.begin(at(segments[seg], d));
      size_t k = seg;
      while (segments[k].start + segments[k].length < e && k + 1 < segments.size()) {
        // A dash never jumps the gap between two sub-paths: it goes on as a new polyline.
        if (segments[k + 1].first_of_contour) {
          out.push(segments[k].to);
          out.begin(segments[k + 1].from);
        } else {
          out.push(segments[k].to);
        }
        ++k;
      }
      out.push(at(segments[k], e));
    }
    d = e;
    if (e >= total) break;
  }
  out.end();
  return out;
}

}  // namespace

Result<Path<Pixels>> PathBuilder::tessellate_stroke(std::optional<std::span<const float>> dash_array,
                                                    const Outline& outline, const StrokeOptions& options) {
  if (Result<void> finite = check_finite(outline); !finite) return std::unexpected(finite.error());
  if (!std::isfinite(options.line_width) || options.line_width < 0)
    return err(Errc::path_tessellation, "line width must be a finite, non-negative number");
  float tolerance = options.tolerance > 0 ? options.tolerance : kTolerance;
  Polylines lines;
  if (dash_array) {
    Result<Polylines> dashed = dash(flatten(outline, kMeasureTolerance), *dash_array);
    if (!dashed) return std::unexpected(dashed.error());
    lines = std::move(*dashed);
  } else {
    lines = flatten(outline, tolerance);
  }
  if (options.line_width == 0) return Path<Pixels>{};

  // Each point of the stroke is covered once, or a translucent stroke would be darker where
  // pieces overlap: pieces that tile go as they are, those that overlap are united.
  //
  // Uniting costs the tessellator some ten microseconds for each pair of overlapping pieces. Past
  // kMaxOverlaps pairs (a scribble of long strokes crossing each other, a line wider than its
  // hundreds of short segments) it would take much of a frame, every frame the path is built, so
  // such a stroke is drawn as its pieces, overlaps and all.
  constexpr size_t kMaxOverlaps = 1024;
  std::vector<stroke_pieces::Piece> pieces;
  std::vector<Point<float>> points;
  for (const Polylines::Contour& contour : lines.contours)
    stroke_pieces::add_polyline(lines.of(contour), contour.closed, options.line_width / 2, options.miter_limit, points, pieces);
  std::vector<uint32_t> group =
      stroke_pieces::overlap_groups(pieces, kMaxOverlaps).value_or(std::vector<uint32_t>{});
  if (group.empty()) {  // too many to unite: each piece its own group
    group.resize(pieces.size());
    std::iota(group.begin(), group.end(), 0u);
  }

  std::vector<uint32_t> group_size(pieces.size());
  for (uint32_t g : group) ++group_size[g];
  Mesh mesh;
  std::vector<uint32_t> grouped;  // pieces in groups of more than one, by group
  for (uint32_t i = 0; i < pieces.size(); ++i) {
    if (group_size[group[i]] > 1) {
      grouped.push_back(i);
      continue;
    }
    const std::span<const Point<float>> corners = pieces[i].points();
    const uint32_t first = mesh.add(corners[0]);
    for (size_t k = 1; k < corners.size(); ++k) mesh.add(corners[k]);
    for (uint32_t k = 1; k + 1 < corners.size(); ++k) mesh.indices.insert(mesh.indices.end(), {first, first + k, first + k + 1});
  }
  if (grouped.empty()) return build_path(mesh.vertices, mesh.indices);
  std::stable_sort(grouped.begin(), grouped.end(), [&](uint32_t a, uint32_t b) { return group[a] < group[b]; });

  // The tessellator unites a group's pieces: all turn the same way, so the positive winding rule
  // takes every point they cover once.
  FillScratch& scratch = fill_scratch();
  struct Trim {
    FillScratch& scratch;
    ~Trim() { scratch.trim(); }
  } trim_after{scratch};
  for (size_t begin = 0; begin < grouped.size();) {
    size_t end = begin + 1;
    while (end < grouped.size() && group[grouped[end]] == group[grouped[begin]]) ++end;
    Polylines& contours = scratch.lines;
    contours.points.clear();
    contours.contours.clear();
    for (size_t i = begin; i < end; ++i) {
      const std::span<const Point<float>> corners = pieces[grouped[i]].points();
      contours.begin(corners[0]);
      for (size_t k = 1; k < corners.size(); ++k) contours.push(corners[k]);
    }
    contours.end();
    if (Result<void> run = run_tessellator(scratch, GLU_TESS_WINDING_POSITIVE); !run) return std::unexpected(run.error());
    const uint32_t offset = uint32_t(mesh.vertices.size());
    mesh.vertices.insert(mesh.vertices.end(), scratch.sink.mesh.vertices.begin(), scratch.sink.mesh.vertices.end());
    for (uint32_t index : scratch.sink.mesh.indices) mesh.indices.push_back(offset + index);
    begin = end;
  }
  return build_path(mesh.vertices, mesh.indices);
}

}  // namespace zoda::scene::path_builder
