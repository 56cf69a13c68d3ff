// A small reader of plain icon documents and a coverage rasteriser. Fills accumulate signed
// areas cell by cell (exact anti-aliasing for the nonzero rule where outlines do not overlap);
// strokes with round caps and joins are the points within half the stroke width of the outline,
// so each pixel takes its distance to the nearest flattened segment. Anything the reader does not
// know (an element, an attribute, a value) makes it give up, and the full renderer draws the
// document instead.
#include "zoda/image/svg_icon.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <initializer_list>
#include <system_error>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace zoda::svg_icon {

namespace {

// Documents from mods are anyone's: past these bounds (an icon is a few dozen pixels and a few
// hundred points) the full renderer, with its own limits, draws them.
constexpr int kMaxSide = 512;
constexpr size_t kMaxPoints = 50'000;
constexpr double kMaxCoordinate = 1e5;  // in device pixels
constexpr double kStrokeBudget = 2e7;   // pixels visited for strokes, over every segment
constexpr double kPi = 3.14159265358979323846;

struct Point {
  double x = 0, y = 0;
};

// One outline: points joined by lines; closed outlines join the last point to the first.
struct Contour {
  std::vector<Point> points;
  bool closed = false;
};

// The paint an element and its children inherit.
struct Style {
  bool fill = true;
  bool stroke = false;
  double stroke_width = 1;
  bool round_caps = false;
  bool round_joins = false;
};

struct Attribute {
  std::string_view name, value;
};

struct Tag {
  std::string_view name;
  std::vector<Attribute> attributes;
  bool closing = false;       // </name>
  bool self_closing = false;  // <name/>
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Reads the document's tags in order; false for anything that is not a tag, a comment, the XML
// declaration or blank text between tags.
bool read_tags(std::string_view text, std::vector<Tag>& tags) {
  size_t at = 0;
  while (at < text.size()) {
    if (is_space(text[at])) {
      ++at;
      continue;
    }
    if (text[at] != '<') return false;
    if (text.substr(at, 4) == "<!--") {
      size_t end = text.find("-->", at + 4);
      if (end == std::string_view::npos) return false;
      at = end + 3;
      continue;
    }
    if (text.substr(at, 5) == "<?xml") {
      size_t end = text.find("?>", at);
      if (end == std::string_view::npos) return false;
      at = end + 2;
      continue;
    }
    size_t end = text.find('>', at);
    if (end == std::string_view::npos) return false;
    std::string_view inner = text.substr(at + 1, end - at - 1);
    at = end + 1;
    Tag tag;
    if (!inner.empty() && inner.front() == '/') {
      tag.closing = true;
      inner.remove_prefix(1);
    }
    if (!inner.empty() && inner.back() == '/') {
      tag.self_closing = true;
      inner.remove_suffix(1);
    }
    size_t name_end = 0;
    while (name_end < inner.size() && !is_space(inner[name_end])) ++name_end;
    tag.name = inner.substr(0, name_end);
    std::string_view rest = inner.substr(name_end);
    for (;;) {
      rest = trim(rest);
      if (rest.empty()) break;
      size_t eq = rest.find('=');
      if (eq == std::string_view::npos) return false;
      std::string_view name = trim(rest.substr(0, eq));
      rest = trim(rest.substr(eq + 1));
      if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return false;
      size_t close = rest.find(rest.front(), 1);
      if (close == std::string_view::npos) return false;
      std::string_view value = rest.substr(1, close - 1);
      // Entities and markup in values are left to the full renderer.
      if (value.find_first_of("&<") != std::string_view::npos) return false;
      tag.attributes.push_back({name, value});
      rest = rest.substr(close + 1);
    }
    if (tag.name.empty() || (tag.closing && (tag.self_closing || !tag.attributes.empty()))) return false;
    tags.push_back(std::move(tag));
  }
  return true;
}

// A number at the front of `s`, consumed; false when there is none. Read without the locale,
// and without the hexadecimal, infinite and NaN forms the format does not have.
bool read_number(std::string_view& s, double& out) {
  while (!s.empty() && (is_space(s.front()) || s.front() == ',')) s.remove_prefix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '.' || s.front() == '-')) return false;
  size_t length = s.find_first_not_of("0123456789.-+eE", 1);
  if (length == std::string_view::npos) length = s.size();
  // A sign after the first place starts the next number unless it follows an exponent mark.
  for (size_t i = 1; i < length; ++i)
    if ((s[i] == '-' || s[i] == '+') && s[i - 1] != 'e' && s[i - 1] != 'E') length = i;
  auto [end, error] = std::from_chars(s.data(), s.data() + length, out);
  if (error != std::errc() || end == s.data() || !std::isfinite(out)) return false;
  s.remove_prefix(size_t(end - s.data()));
  return true;
}

// A whole attribute value that is one plain number (a "px" suffix allowed).
bool parse_length(std::string_view value, double& out) {
  value = trim(value);
  if (value.ends_with("px")) value.remove_suffix(2);
  if (!read_number(value, out)) return false;
  return trim(value).empty();
}

// A single arc flag: one character, "0" or "1", possibly with no separator after it.
bool read_flag(std::string_view& s, bool& out) {
  while (!s.empty() && (is_space(s.front()) || s.front() == ',')) s.remove_prefix(1);
  if (s.empty() || (s.front() != '0' && s.front() != '1')) return false;
  out = s.front() == '1';
  s.remove_prefix(1);
  return true;
}

// Straight steps for a curve, about 1.5 pixels each, from `fewest` to 256 (clamped before the
// conversion, as the length may be huge or not a number).
int step_count(double steps, int fewest) {
  if (!(steps > fewest)) return fewest;
  return int(std::ceil(std::min(steps, 256.0)));
}

// Turns shapes in document units into contours in device pixels.
class Builder {
 public:
  Builder(double scale_x, double scale_y, double offset_x, double offset_y)
      : sx_(scale_x), sy_(scale_y), ox_(offset_x), oy_(offset_y) {}

  std::vector<Contour> take() {
    finish();
    return std::move(contours_);
  }
  // Whether a point fell outside the bounds or there were too many.
  bool overflowed() const { return overflowed_; }

  void move_to(Point p) {
    finish();
    current_.points.push_back(map(p));
    drawn_ = false;
  }
  void line_to(Point p) {
    if (overflowed_) return;
    if (current_.points.empty()) current_.points.push_back(map(last_));
    current_.points.push_back(map(p));
    drawn_ = true;
  }
  void close() {
    if (current_.points.empty()) return;
    current_.closed = true;
    drawn_ = true;
    Point start = current_.points.front();
    finish();
    // A path goes on from the closed outline's start.
    current_.points.push_back(start);
  }
  void cubic_to(Point from, Point c1, Point c2, Point to) {
    int n = steps(from, c1, c2, to);
    for (int i = 1; i <= n && !overflowed_; ++i) {
      double t = double(i) / n, u = 1 - t;
      line_to({u * u * u * from.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * to.x,
               u * u * u * from.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * to.y});
    }
  }
  void quad_to(Point from, Point c, Point to) {
    int n = steps(from, c, c, to);
    for (int i = 1; i <= n && !overflowed_; ++i) {
      double t = double(i) / n, u = 1 - t;
      line_to({u * u * from.x + 2 * u * t * c.x + t * t * to.x, u * u * from.y + 2 * u * t * c.y + t * t * to.y});
    }
  }
  // The ellipse around `centre` from angle `start` turning by `sweep` (radians), with the
  // ellipse's axes turned by `phi`.
  void arc_around(Point centre, double rx, double ry, double phi, double start, double sweep) {
    double radius_px = std::max(rx * std::abs(sx_), ry * std::abs(sy_));
    int n = step_count(std::abs(sweep) * radius_px / 1.5, 4);
    double c = std::cos(phi), s = std::sin(phi);
    for (int i = 1; i <= n && !overflowed_; ++i) {
      double a = start + sweep * i / n;
      double x = rx * std::cos(a), y = ry * std::sin(a);
      line_to({centre.x + c * x - s * y, centre.y + s * x + c * y});
    }
  }
  // The path data's elliptical arc from `from` to `to`.
  void arc_to(Point from, double rx, double ry, double angle, bool large, bool sweep, Point to) {
    if (from.x == to.x && from.y == to.y) return;
    rx = std::abs(rx), ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
      line_to(to);
      return;
    }
    double phi = angle * kPi / 180, c = std::cos(phi), s = std::sin(phi);
    double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
    double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
    double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
      double k = std::sqrt(lambda);
      rx *= k, ry *= k;
    }
    double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    if (large == sweep) coef = -coef;
    double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
    Point centre{c * cx1 - s * cy1 + (from.x + to.x) / 2, s * cx1 + c * cy1 + (from.y + to.y) / 2};
    double start = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
    double end = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx);
    double delta = end - start;
    if (sweep && delta < 0) delta += 2 * kPi;
    if (!sweep && delta > 0) delta -= 2 * kPi;
    arc_around(centre, rx, ry, phi, start, delta);
    last_ = to;  // the end point exactly, whatever the rounding of the steps
  }

  void set_last(Point p) { last_ = p; }

 private:
  Point map(Point p) {
    Point mapped{p.x * sx_ + ox_, p.y * sy_ + oy_};
    if (!(std::abs(mapped.x) <= kMaxCoordinate) || !(std::abs(mapped.y) <= kMaxCoordinate) || ++points_ > kMaxPoints) {
      overflowed_ = true;
      return {};
    }
    return mapped;
  }
  int steps(Point a, Point b, Point c, Point d) const {
    auto length = [&](Point p, Point q) { return std::hypot((q.x - p.x) * sx_, (q.y - p.y) * sy_); };
    double around = length(a, b) + length(b, c) + length(c, d);
    return step_count(around / 1.5, 2);
  }
  void finish() {
    if (drawn_ && !current_.points.empty()) contours_.push_back(std::move(current_));
    current_ = {};
    drawn_ = false;
  }

  double sx_, sy_, ox_, oy_;
  std::vector<Contour> contours_;
  Contour current_;
  bool drawn_ = false;
  bool overflowed_ = false;
  size_t points_ = 0;
  Point last_;
};

bool parse_path(std::string_view d, Builder& b) {
  Point current, start, last_control;
  char command = 0, previous = 0;
  for (;;) {
    while (!d.empty() && (is_space(d.front()) || d.front() == ',')) d.remove_prefix(1);
    if (d.empty()) return true;
    if (std::isalpha(static_cast<unsigned char>(d.front()))) {
      command = d.front();
      d.remove_prefix(1);
    } else if (command == 0 || command == 'z' || command == 'Z') {
      return false;
    }
    const bool relative = std::islower(static_cast<unsigned char>(command));
    const Point base = relative ? current : Point{};
    auto point = [&](Point& p) {
      if (!read_number(d, p.x) || !read_number(d, p.y)) return false;
      p.x += base.x, p.y += base.y;
      return true;
    };
    b.set_last(current);
    switch (std::toupper(static_cast<unsigned char>(command))) {
      case 'M': {
        Point p;
        if (!point(p)) return false;
        b.move_to(p);
        b.set_last(p);
        current = start = p;
        // Further pairs after a move are lines.
        command = relative ? 'l' : 'L';
        break;
      }
      case 'L': {
        Point p;
        if (!point(p)) return false;
        b.line_to(p);
        current = p;
        break;
      }
      case 'H': {
        double x;
        if (!read_number(d, x)) return false;
        current.x = x + base.x;
        b.line_to(current);
        break;
      }
      case 'V': {
        double y;
        if (!read_number(d, y)) return false;
        current.y = y + base.y;
        b.line_to(current);
        break;
      }
      case 'C': case 'S': {
        Point c1, c2, to;
        const bool smooth = std::toupper(static_cast<unsigned char>(command)) == 'S';
        if (smooth) {
          c1 = (previous == 'C' || previous == 'S') ? Point{2 * current.x - last_control.x, 2 * current.y - last_control.y} : current;
        } else if (!point(c1)) {
          return false;
        }
        if (!point(c2) || !point(to)) return false;
        b.cubic_to(current, c1, c2, to);
        last_control = c2;
        current = to;
        break;
      }
      case 'Q': case 'T': {
        Point c, to;
        const bool smooth = std::toupper(static_cast<unsigned char>(command)) == 'T';
        if (smooth) {
          c = (previous == 'Q' || previous == 'T') ? Point{2 * current.x - last_control.x, 2 * current.y - last_control.y} : current;
        } else if (!point(c)) {
          return false;
        }
        if (!point(to)) return false;
        b.quad_to(current, c, to);
        last_control = c;
        current = to;
        break;
      }
      case 'A': {
        double rx, ry, angle;
        bool large, sweep;
        Point to;
        if (!read_number(d, rx) || !read_number(d, ry) || !read_number(d, angle) || !read_flag(d, large) ||
            !read_flag(d, sweep) || !point(to))
          return false;
        b.arc_to(current, rx, ry, angle, large, sweep, to);
        b.line_to(to);
        current = to;
        break;
      }
      case 'Z':
        b.close();
        current = start;
        break;
      default:
        return false;
    }
    previous = char(std::toupper(static_cast<unsigned char>(command)));
    if (previous == 'M') previous = 'L';
  }
}

bool parse_points(std::string_view text, Builder& b, bool closed) {
  Point p;
  bool first = true;
  for (;;) {
    std::string_view rest = trim(text);
    if (rest.empty()) break;
    if (!read_number(text, p.x) || !read_number(text, p.y)) return false;
    if (first) b.move_to(p);
    else b.line_to(p);
    b.set_last(p);
    first = false;
  }
  if (closed) b.close();
  return true;
}

void add_round_rect(Builder& b, double x, double y, double w, double h, double rx, double ry) {
  if (rx <= 0 || ry <= 0) {
    b.move_to({x, y});
    b.line_to({x + w, y});
    b.line_to({x + w, y + h});
    b.line_to({x, y + h});
    b.close();
    return;
  }
  b.move_to({x + rx, y});
  b.line_to({x + w - rx, y});
  b.arc_around({x + w - rx, y + ry}, rx, ry, 0, -kPi / 2, kPi / 2);
  b.line_to({x + w, y + h - ry});
  b.arc_around({x + w - rx, y + h - ry}, rx, ry, 0, 0, kPi / 2);
  b.line_to({x + rx, y + h});
  b.arc_around({x + rx, y + h - ry}, rx, ry, 0, kPi / 2, kPi / 2);
  b.line_to({x, y + ry});
  b.arc_around({x + rx, y + ry}, rx, ry, 0, kPi, kPi / 2);
  b.close();
}

void add_ellipse(Builder& b, double cx, double cy, double rx, double ry) {
  b.move_to({cx + rx, cy});
  b.arc_around({cx, cy}, rx, ry, 0, 0, 2 * kPi);
  b.close();
}

// A paint value: none, or a single colour (every colour is full coverage in a mask).
bool parse_paint(std::string_view value, bool& on) {
  value = trim(value);
  if (value == "none") {
    on = false;
    return true;
  }
  if (value == "currentColor" || value == "black" || value == "white") {
    on = true;
    return true;
  }
  if (value.size() == 4 || value.size() == 7) {
    if (value.front() != '#') return false;
    for (char c : value.substr(1))
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    on = true;
    return true;
  }
  return false;
}

// Applies a presentation attribute to `style`; false for one that changes the drawing in a way
// this reader does not follow.
bool apply_style(const Attribute& a, Style& style) {
  if (a.name == "fill") return parse_paint(a.value, style.fill);
  if (a.name == "stroke") return parse_paint(a.value, style.stroke);
  if (a.name == "stroke-width") return parse_length(a.value, style.stroke_width) && style.stroke_width >= 0;
  if (a.name == "stroke-linecap") {
    style.round_caps = trim(a.value) == "round";
    return style.round_caps || trim(a.value) == "butt" || trim(a.value) == "square";
  }
  if (a.name == "stroke-linejoin") {
    style.round_joins = trim(a.value) == "round";
    return style.round_joins || trim(a.value) == "miter" || trim(a.value) == "bevel";
  }
  if (a.name == "fill-rule" || a.name == "clip-rule") return trim(a.value) == "nonzero";
  return false;
}

// Attributes that carry no drawing.
bool is_inert(std::string_view name) { return name == "class" || name == "id" || name == "xmlns" || name == "version"; }

// The nonzero fill of the contours, accumulated as signed areas per cell (rows `stride` wide).
void fill(const std::vector<Contour>& contours, int width, int height, std::vector<float>& out) {
  const int stride = width + 2;
  std::vector<float> area(size_t(stride) * height, 0.f);
  auto line = [&](Point p0, Point p1) {
    if (p0.y == p1.y) return;
    double dir = 1;
    if (p0.y > p1.y) {
      std::swap(p0, p1);
      dir = -1;
    }
    const double dxdy = (p1.x - p0.x) / (p1.y - p0.y);
    double x = p0.y < 0 ? p0.x - p0.y * dxdy : p0.x;
    const int y_from = std::max(0, int(std::floor(p0.y))), y_to = std::min(height, int(std::ceil(p1.y)));
    for (int y = y_from; y < y_to; ++y) {
      float* row = &area[size_t(y) * stride];
      const double dy = std::min(double(y + 1), p1.y) - std::max(double(y), p0.y);
      const double x_next = x + dxdy * dy;
      const double d = dy * dir;
      double x0 = std::clamp(std::min(x, x_next), 0.0, double(width));
      double x1 = std::clamp(std::max(x, x_next), 0.0, double(width));
      const double x0_floor = std::floor(x0);
      const int x0i = int(x0_floor);
      const double x1_ceil = std::ceil(x1);
      const int x1i = int(x1_ceil);
      if (x1i <= x0i + 1) {
        const double mid = 0.5 * (x0 + x1) - x0_floor;
        row[x0i] += float(d - d * mid);
        row[x0i + 1] += float(d * mid);
      } else {
        const double s = 1 / (x1 - x0);
        const double x0f = x0 - x0_floor;
        const double a0 = 0.5 * s * (1 - x0f) * (1 - x0f);
        const double x1f = x1 - x1_ceil + 1;
        const double am = 0.5 * s * x1f * x1f;
        row[x0i] += float(d * a0);
        if (x1i == x0i + 2) {
          row[x0i + 1] += float(d * (1 - a0 - am));
        } else {
          const double a1 = s * (1.5 - x0f);
          row[x0i + 1] += float(d * (a1 - a0));
          for (int xi = x0i + 2; xi < x1i - 1; ++xi) row[xi] += float(d * s);
          const double a2 = a1 + (x1i - x0i - 3) * s;
          row[x1i - 1] += float(d * (1 - a2 - am));
        }
        row[x1i] += float(d * am);
      }
      x = x_next;
    }
  };
  for (const Contour& c : contours) {
    // A fill closes every outline.
    for (size_t i = 0; i < c.points.size(); ++i) line(c.points[i], c.points[(i + 1) % c.points.size()]);
  }
  for (int y = 0; y < height; ++y) {
    float sum = 0;
    const float* row = &area[size_t(y) * stride];
    float* target = &out[size_t(y) * width];
    for (int x = 0; x < width; ++x) {
      sum += row[x];
      target[x] = std::min(1.f, std::abs(sum));
    }
  }
}

// The round-capped, round-joined stroke of the contours, `half` pixels either side.
bool stroke(const std::vector<Contour>& contours, double half, int width, int height, std::vector<float>& out) {
  if (!(half <= kMaxCoordinate)) return false;
  double visited = 0;
  // Four samples a pixel, each with a soft edge half a pixel wide: close to the area a pixel has
  // inside the stroke where both of a thin stroke's edges cross it.
  constexpr int kSamples = 4;
  constexpr double kSampleAt[2] = {0.25, 0.75};
  std::vector<float> nearest(size_t(width) * height * kSamples, 1e9f);
  auto segment = [&](Point a, Point b) {
    // Points and the half width are bounded, so these fit an int.
    const int x_from = std::max(0, int(std::floor(std::min(a.x, b.x) - half - 1)));
    const int x_to = std::min(width - 1, int(std::ceil(std::max(a.x, b.x) + half + 1)));
    const int y_from = std::max(0, int(std::floor(std::min(a.y, b.y) - half - 1)));
    const int y_to = std::min(height - 1, int(std::ceil(std::max(a.y, b.y) + half + 1)));
    if (x_from > x_to || y_from > y_to) return true;
    visited += double(x_to - x_from + 1) * double(y_to - y_from + 1);
    if (visited > kStrokeBudget) return false;
    const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    for (int y = y_from; y <= y_to; ++y) {
      for (int x = x_from; x <= x_to; ++x) {
        for (int sample = 0; sample < kSamples; ++sample) {
          const double px = x + kSampleAt[sample % 2] - a.x, py = y + kSampleAt[sample / 2] - a.y;
          const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
          const float distance = float(std::hypot(px - t * dx, py - t * dy));
          float& slot = nearest[(size_t(y) * width + x) * kSamples + sample];
          slot = std::min(slot, distance);
        }
      }
    }
    return true;
  };
  for (const Contour& c : contours) {
    if (c.points.size() == 1 && !segment(c.points[0], c.points[0])) return false;
    for (size_t i = 0; i + 1 < c.points.size(); ++i)
      if (!segment(c.points[i], c.points[i + 1])) return false;
    if (c.closed && c.points.size() > 1 && !segment(c.points.back(), c.points.front())) return false;
  }
  for (size_t i = 0; i < out.size(); ++i) {
    float sum = 0;
    for (int sample = 0; sample < kSamples; ++sample)
      sum += std::clamp((float(half) - nearest[i * kSamples + sample]) * 2 + 0.5f, 0.f, 1.f);
    out[i] = sum / kSamples;
  }
  return true;
}

// Lays `layer` over `mask`: coverage adds as alpha does.
void composite(std::vector<float>& mask, const std::vector<float>& layer) {
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = mask[i] + layer[i] - mask[i] * layer[i];
}

}  // namespace

std::optional<platform::atlas::AtlasPixels> rasterize_alpha(std::span<const uint8_t> bytes, int target_width) {
  if (target_width <= 0) return std::nullopt;
  std::vector<Tag> tags;
  if (!read_tags(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), tags)) return std::nullopt;
  if (tags.empty() || tags.front().name != "svg" || tags.front().closing || tags.front().self_closing) return std::nullopt;

  // The root: its size, its view box and the paint it hands down.
  Style root_style;
  double doc_width = -1, doc_height = -1;
  double box[4] = {0, 0, -1, -1};
  bool has_box = false;
  for (const Attribute& a : tags.front().attributes) {
    if (a.name == "width") {
      if (!parse_length(a.value, doc_width)) return std::nullopt;
    } else if (a.name == "height") {
      if (!parse_length(a.value, doc_height)) return std::nullopt;
    } else if (a.name == "viewBox") {
      std::string_view v = a.value;
      for (double& n : box)
        if (!read_number(v, n)) return std::nullopt;
      if (!trim(v).empty() || !(box[2] > 0) || !(box[3] > 0)) return std::nullopt;
      has_box = true;
    } else if (a.name == "xmlns:xlink" || is_inert(a.name)) {
    } else if (!apply_style(a, root_style)) {
      return std::nullopt;
    }
  }
  if (!has_box && (doc_width < 0 || doc_height < 0)) return std::nullopt;
  if (doc_width < 0) doc_width = doc_height < 0 ? box[2] : doc_height * box[2] / box[3];
  if (doc_height < 0) doc_height = doc_width * box[3] / box[2];
  if (!has_box) box[2] = doc_width, box[3] = doc_height;
  if (!(doc_width > 0) || !(doc_height > 0)) return std::nullopt;
  // A view box stretched to another aspect ratio is placed by rules left to the full renderer.
  if (std::abs(doc_width / doc_height - box[2] / box[3]) > 1e-6 * (doc_width / doc_height)) return std::nullopt;

  const double scale = double(target_width) / doc_width;
  const double pixel_width = doc_width * scale, pixel_height = doc_height * scale;
  if (pixel_width > kMaxSide || pixel_height > kMaxSide) return std::nullopt;
  const int width = int(pixel_width), height = int(pixel_height);
  if (width < 1 || height < 1) return std::nullopt;
  const double unit_x = double(width) / box[2], unit_y = double(height) / box[3];

  std::vector<float> mask(size_t(width) * height, 0.f), layer(mask.size());
  std::vector<Style> styles{root_style};
  bool closed_root = false;
  for (size_t i = 1; i < tags.size(); ++i) {
    const Tag& tag = tags[i];
    if (closed_root) return std::nullopt;
    if (tag.closing) {
      if (tag.name == "svg") {
        if (styles.size() != 1) return std::nullopt;
        closed_root = true;
      } else if (tag.name == "g") {
        if (styles.size() < 2) return std::nullopt;
        styles.pop_back();
      } else {
        return std::nullopt;  // shapes here hold no children
      }
      continue;
    }
    Style style = styles.back();
    std::vector<Attribute> geometry;
    for (const Attribute& a : tag.attributes) {
      if (is_inert(a.name)) continue;
      if (a.name == "fill" || a.name == "stroke" || a.name.starts_with("stroke-") || a.name.ends_with("-rule")) {
        if (!apply_style(a, style)) return std::nullopt;
      } else {
        geometry.push_back(a);
      }
    }
    if (tag.name == "g") {
      if (!geometry.empty()) return std::nullopt;
      if (!tag.self_closing) styles.push_back(style);
      continue;
    }
    if (!tag.self_closing) return std::nullopt;
    auto number = [&](std::string_view name, double fallback, double& out) {
      out = fallback;
      for (const Attribute& a : geometry)
        if (a.name == name) return parse_length(a.value, out);
      return true;
    };
    auto only = [&](std::initializer_list<std::string_view> names) {
      return std::ranges::all_of(geometry, [&](const Attribute& a) { return std::ranges::find(names, a.name) != names.end(); });
    };
    Builder b(unit_x, unit_y, -box[0] * unit_x, -box[1] * unit_y);
    if (tag.name == "path") {
      if (!only({"d"})) return std::nullopt;
      for (const Attribute& a : geometry)
        if (!parse_path(a.value, b)) return std::nullopt;
    } else if (tag.name == "rect") {
      double x, y, w, h, rx, ry;
      if (!only({"x", "y", "width", "height", "rx", "ry"}) || !number("x", 0, x) || !number("y", 0, y) ||
          !number("width", 0, w) || !number("height", 0, h) || !number("rx", -1, rx) || !number("ry", -1, ry))
        return std::nullopt;
      if (w < 0 || h < 0) return std::nullopt;
      if (rx < 0) rx = ry;
      if (ry < 0) ry = rx;
      if (w > 0 && h > 0) add_round_rect(b, x, y, w, h, std::min(std::max(rx, 0.0), w / 2), std::min(std::max(ry, 0.0), h / 2));
    } else if (tag.name == "circle" || tag.name == "ellipse") {
      double cx, cy, rx, ry;
      const bool circle = tag.name == "circle";
      if (circle ? !only({"cx", "cy", "r"}) : !only({"cx", "cy", "rx", "ry"})) return std::nullopt;
      if (!number("cx", 0, cx) || !number("cy", 0, cy) || !number(circle ? "r" : "rx", 0, rx) ||
          !number(circle ? "r" : "ry", 0, ry))
        return std::nullopt;
      if (rx < 0 || ry < 0) return std::nullopt;
      if (rx > 0 && ry > 0) add_ellipse(b, cx, cy, rx, ry);
    } else if (tag.name == "line") {
      double x1, y1, x2, y2;
      if (!only({"x1", "y1", "x2", "y2"}) || !number("x1", 0, x1) || !number("y1", 0, y1) || !number("x2", 0, x2) ||
          !number("y2", 0, y2))
        return std::nullopt;
      b.move_to({x1, y1});
      b.line_to({x2, y2});
      style.fill = false;  // a line has no inside
    } else if (tag.name == "polyline" || tag.name == "polygon") {
      if (!only({"points"})) return std::nullopt;
      for (const Attribute& a : geometry)
        if (!parse_points(a.value, b, tag.name == "polygon")) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (b.overflowed()) return std::nullopt;
    std::vector<Contour> contours = b.take();
    if (style.fill) {
      fill(contours, width, height, layer);
      composite(mask, layer);
    }
    if (style.stroke && style.stroke_width > 0) {
      // Butt and square ends and mitred or bevelled corners are drawn by the full renderer.
      if (!style.round_caps || !style.round_joins) return std::nullopt;
      if (!stroke(contours, style.stroke_width * unit_x / 2, width, height, layer)) return std::nullopt;
      composite(mask, layer);
    }
  }
  if (!closed_root) return std::nullopt;

  platform::atlas::AtlasPixels pixels{{DevicePixels{width}, DevicePixels{height}}, {}};
  pixels.bytes.resize(mask.size());
  for (size_t i = 0; i < mask.size(); ++i) pixels.bytes[i] = uint8_t(std::lround(std::clamp(mask[i], 0.f, 1.f) * 255));
  return pixels;
}

}  // namespace zoda::svg_icon
