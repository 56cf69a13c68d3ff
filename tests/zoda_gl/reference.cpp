/*
 * Works out on the CPU, with plain float arithmetic and no shared state, what colour a primitive
 * gives at one point, as a yardstick for rendered pixels. Shapes are reduced to a signed distance
 * in pixels, negative inside, and an edge's coverage is 0.5 minus that distance, clamped to 0..1,
 * so a point on the edge is half covered. The colour functions convert HSLA first, then scale
 * alpha by coverage; they keep straight (not premultiplied) alpha. A caller clips with inside,
 * layers the results in drawing order with blend_over and rounds last with to_pixel. Coordinates
 * are device pixels with y pointing down.
 */
#include "tests/zoda_gl/reference.h"

#include <algorithm>
#include <cmath>

namespace zoda_gl_reference {

namespace {

constexpr float pi = 3.14159265358979f;

struct V2 {
  float x, y;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator+(V2 a, float b) { return {a.x + b, a.y + b}; }
float length(V2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
float saturate(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Rounds the quotient down, where std::fmod truncates, so the result takes the sign of y:
// glsl_mod(-90, 360) is 270, not -90. Angles and patterns left of or above an origin rely on this.
float glsl_mod(float x, float y) { return x - y * std::floor(x / y); }

struct Box {
  V2 origin, size;
};
Box box(const zoda::Bounds<zoda::ScaledPixels>& b) {
  return {{b.origin.x.value, b.origin.y.value}, {b.size.width.value, b.size.height.value}};
}
// (top_left, top_right, bottom_right, bottom_left)
struct Four {
  float a, b, c, d;
};
Four corners(const zoda::Corners<zoda::ScaledPixels>& r) {
  return {r.top_left.value, r.top_right.value, r.bottom_right.value, r.bottom_left.value};
}

// Takes the offset from the box's centre. A point exactly on a centre line counts as right or
// bottom.
float pick_corner_radius(V2 center_to_point, Four r) {
  if (center_to_point.x < 0) return center_to_point.y < 0 ? r.a : r.d;
  return center_to_point.y < 0 ? r.b : r.c;
}

// q is the offset from the corner's arc centre, with both axes folded into one quadrant. A square
// corner takes the larger axis instead of the true distance, so its outline stays square: a point
// 3 right of and 4 below the corner is at 4, not 5.
float quad_sdf_impl(V2 q, float r) {
  if (r == 0) return std::max(q.x, q.y);
  return length({std::max(0.0f, q.x), std::max(0.0f, q.y)}) + std::min(0.0f, std::max(q.x, q.y)) - r;
}

float quad_sdf_at(V2 p, Box b, Four radii) {
  V2 half{b.size.x / 2, b.size.y / 2};
  V2 ctp = p - (b.origin + half);
  float r = pick_corner_radius(ctp, radii);
  V2 q = V2{std::fabs(ctp.x), std::fabs(ctp.y)} - half + r;
  return quad_sdf_impl(q, r);
}

// Composites straight-alpha colours, dividing by the resulting alpha to keep the result straight.
// Two transparent inputs return early, since that division would be by zero.
Color over(Color below, Color above) {
  float a = above.a + below.a * (1 - above.a);
  if (a <= 0) return {};
  auto mixc = [&](float b, float t) { return (t * above.a + b * below.a * (1 - above.a)) / a; };
  return {mixc(below.r, above.r), mixc(below.g, above.g), mixc(below.b, above.b), a};
}

Color mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A plain 2.2 power, not the piecewise sRGB curve. Negative input is cut to 0 because a fractional
// power of it would be NaN, and oklab_to_srgb can produce slightly negative channels.
float to_linear(float c) { return std::pow(std::max(c, 0.0f), 2.2f); }
float to_srgb(float c) { return std::pow(std::max(c, 0.0f), 1 / 2.2f); }

// The result reuses Color's fields: r holds lightness, g and b the two colour axes. Only mix and
// oklab_to_srgb may take it.
Color srgb_to_oklab(Color c) {
  float r = to_linear(c.r), g = to_linear(c.g), b = to_linear(c.b);
  float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s, 1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s, c.a};
}

Color oklab_to_srgb(Color c) {
  float l = c.r + 0.3963377774f * c.g + 0.2158037573f * c.b;
  float m = c.r - 0.1055613458f * c.g - 0.0638541728f * c.b;
  float s = c.r - 0.0894841775f * c.g - 1.2914855480f * c.b;
  l = l * l * l, m = m * m * m, s = s * s * s;
  return {to_srgb(4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s),
          to_srgb(-1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s),
          to_srgb(-0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s), c.a};
}

// c is the signed distance from the nearest dash's centre, the first dash running from t = 0 to
// dash_length. t counts in dash units, so dividing by velocity (units per pixel) gives a distance
// in pixels and a one-pixel soft edge. At t = 0 the coverage is 0.5.
float dash_alpha(float t, float period, float dash_length, float velocity) {
  float c = glsl_mod(t + period / 2 - dash_length / 2, period) - period / 2;
  return saturate(0.5f - (std::fabs(c) - dash_length / 2) / velocity);
}

// A corner between two borders takes the slower rate, which is the wider border's; a side without
// a border (rate 0) leaves the choice to the other.
float corner_velocity(float a, float b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); }

// Dashes along the border: 2 widths of dash, 1 of gap.
float dash_coverage(const zoda::Quad& quad, V2 point, V2 size, V2 ctp, V2 q, bool near_corner, float corner_radius,
                    bool unrounded) {
  Four w{quad.border_widths.top.value, quad.border_widths.right.value, quad.border_widths.bottom.value,
         quad.border_widths.left.value};
  Four r = corners(quad.corner_radii);
  // One unit of t is three border widths, so a dash of two widths is 2/3 and the rate is (1/3) /
  // width per pixel.
  const float dash = 2.0f / 3;
  float t, velocity, total;
  // With square corners each side is dashed on its own from its left or top end. With rounded
  // corners t runs clockwise round the whole outline, starting where the top side's straight part
  // begins.
  if (unrounded) {
    bool horizontal = q.x < q.y;
    float width = horizontal ? std::max(w.a, w.c) : std::max(w.d, w.b);
    velocity = (1.0f / 3) / width;
    t = (horizontal ? point.x : point.y) * velocity;
    total = (horizontal ? size.x : size.y) * velocity;
  } else {
    auto v_of = [](float width) { return width > 0 ? (1.0f / 3) / width : 0.0f; };
    float vt = v_of(w.a), vr = v_of(w.b), vb = v_of(w.c), vl = v_of(w.d);
    float vtr = corner_velocity(vt, vr), vbr = corner_velocity(vr, vb), vbl = corner_velocity(vb, vl),
          vtl = corner_velocity(vl, vt);
    float quarter = pi / 2;
    // Each running total is the t at which a straight side or an arc ends, named for where it
    // ends: top_right closes the top side, right closes the arc after it. An arc adds a quarter
    // circle of its outer radius at its corner's rate.
    float top_right = (size.x - r.a - r.b) * vt;
    float right = top_right + r.b * quarter * vtr;
    float bottom_right = right + (size.y - r.b - r.c) * vr;
    float bottom = bottom_right + r.c * quarter * vbr;
    float bottom_left = bottom + (size.x - r.c - r.d) * vb;
    float left = bottom_left + r.d * quarter * vbl;
    float top_left = left + (size.y - r.d - r.a) * vl;
    total = top_left + r.a * quarter * vtl;
    if (near_corner) {
      // The angle is measured from the horizontal axis in the folded quadrant. Clockwise travel
      // goes down to 0 in the top right and bottom left corners, hence the subtraction from the
      // arc's end, and up from 0 in the other two, hence the addition to its start.
      float corner_t = std::atan2(q.y, q.x) * corner_radius;
      if (ctp.x >= 0 && ctp.y < 0) velocity = vtr, t = right - corner_t * velocity;
      else if (ctp.x >= 0) velocity = vbr, t = bottom_right + corner_t * velocity;
      else if (ctp.y >= 0) velocity = vbl, t = left - corner_t * velocity;
      else velocity = vtl, t = top_left + corner_t * velocity;
    } else if (q.x < q.y) {
      // The bottom and left sides are travelled right to left and upwards, so their t falls as x
      // or y grows.
      if (ctp.y < 0) velocity = vt, t = (point.x - r.a) * velocity;
      else velocity = vb, t = bottom_left - (point.x - r.d) * velocity;
    } else {
      if (ctp.x < 0) velocity = vl, t = top_left - (point.y - r.a) * velocity;
      else velocity = vr, t = right + (point.y - r.b) * velocity;
    }
  }
  // Leaves out the last dash so that a side both starts and ends with one. A 32 pixel side with a
  // border of 2 has total 32/6 = 5.33, less 0.67 is 4.67; the period becomes 4.67 / 4 = 1.17, and
  // the fifth dash starts at 4.67 and ends at 5.33.
  if (unrounded) total -= dash;
  float period;
  // Stretches the period so a whole number fits, which also closes a rounded outline without a cut
  // dash. A short square side keeps one dash at each end if a gap remains between them; anything
  // shorter is solid.
  if (total >= 1) period = total / std::floor(total);
  else if (unrounded && total - dash > 0) period = total;
  else return 1;
  return dash_alpha(t, period, dash, velocity);
}

// A rational approximation of the error function, worked out for |x| and given the sign of x; 0
// gives 0.
float erf_approx(float x) {
  float s = x < 0 ? -1.0f : (x > 0 ? 1.0f : 0.0f), a = std::fabs(x);
  float r1 = 1 + (0.278393f + (0.230389f + (0.000972f + 0.078108f * a) * a) * a) * a;
  float r2 = r1 * r1;
  return s - s / (r2 * r2);
}

float gaussian(float x, float sigma) { return std::exp(-(x * x) / (2 * sigma * sigma)) / (std::sqrt(2 * pi) * sigma); }

// Integrates the Gaussian across one row of the rounded box. delta is 0 on rows beside the
// straight sides and negative within the corners, where the row's half width, curved, shrinks.
// Rows beyond the box are not rejected, so the caller must sample only within it.
float blur_along_x(float x, float y, float sigma, float corner, V2 half) {
  float delta = std::min(half.y - corner - std::fabs(y), 0.0f);
  float curved = half.x - corner + std::sqrt(std::max(0.0f, corner * corner - delta * delta));
  float lo = 0.5f + 0.5f * erf_approx((x - curved) * (std::sqrt(0.5f) / sigma));
  float hi = 0.5f + 0.5f * erf_approx((x + curved) * (std::sqrt(0.5f) / sigma));
  return hi - lo;
}

}  // namespace

// Hue runs from 0 to 1. A hue of 1 gives h = 6, which falls to the last branch with x = 0 and so
// is red again, like 0.
Color hsla_to_rgba(zoda::Hsla hsla) {
  float h = hsla.h * 6, s = hsla.s, l = hsla.l;
  float c = (1 - std::fabs(2 * l - 1)) * s;
  float x = c * (1 - std::fabs(glsl_mod(h, 2) - 1));
  float m = l - c / 2;
  float r, g, b;
  if (h >= 0 && h < 1) r = c, g = x, b = 0;
  else if (h >= 1 && h < 2) r = x, g = c, b = 0;
  else if (h >= 2 && h < 3) r = 0, g = c, b = x;
  else if (h >= 3 && h < 4) r = 0, g = x, b = c;
  else if (h >= 4 && h < 5) r = x, g = 0, b = c;
  else r = c, g = 0, b = x;
  return {r + m, g + m, b + m, hsla.a};
}

float quad_sdf(float x, float y, const zoda::Bounds<zoda::ScaledPixels>& bounds, const zoda::Corners<zoda::ScaledPixels>& radii) {
  return quad_sdf_at({x, y}, box(bounds), corners(radii));
}

Color fill_color(const zoda::Background& bg, float x, float y, const zoda::Bounds<zoda::ScaledPixels>& bounds) {
  Box b = box(bounds);
  V2 p{x, y};
  if (bg.tag == zoda::color::BackgroundTag::LinearGradient) {
    Color c0 = hsla_to_rgba(bg.colors[0].color), c1 = hsla_to_rgba(bg.colors[1].color);
    bool oklab = bg.color_space == zoda::color::ColorSpace::Oklab;
    if (oklab) c0 = srgb_to_oklab(c0), c1 = srgb_to_oklab(c1);
    // Angle 0 points up and 90 right, hence the quarter turn back with y pointing down.
    float radians = (glsl_mod(bg.gradient_angle_or_pattern_height, 360) - 90) * (pi / 180);
    V2 d{std::cos(radians), std::sin(radians)};
    // Scales the direction's component along the shorter side by the box's aspect ratio, so a
    // diagonal gradient follows the box's shape.
    if (b.size.x > b.size.y) d.y *= b.size.y / b.size.x;
    else d.x *= b.size.x / b.size.y;
    V2 half{b.size.x / 2, b.size.y / 2};
    V2 ctp = p - (b.origin + half);
    float t = (ctp.x * d.x + ctp.y * d.y) / length(d);
    // Turns the projection into 0..1 along the dominant axis. In a box 100 wide and 50 high at
    // angle 90, a point 25 right of the centre gives (25 + 50) / 100 = 0.75, which is then placed
    // between the two stops.
    t = std::fabs(d.x) > std::fabs(d.y) ? (t + half.x) / b.size.x : (t + half.y) / b.size.y;
    t = std::clamp((t - bg.colors[0].percentage) / (bg.colors[1].percentage - bg.colors[0].percentage), 0.0f, 1.0f);
    Color c = mix(c0, c1, t);
    return oklab ? oklab_to_srgb(c) : c;
  }
  Color c = hsla_to_rgba(bg.solid);
  V2 rel = p - b.origin;
  if (bg.tag == zoda::color::BackgroundTag::PatternSlash) {
    float v = bg.gradient_angle_or_pattern_height;
    // One float carries both lengths: the stripe from the quotient by 65535, the gap from the
    // remainder, each divided by 255.
    float stripe = (v / 65535) / 255, gap = glsl_mod(v, 65535) / 255, height = stripe + gap;
    float period = height * std::sin(pi / 4);
    // k measures across the stripes, which lie along lines of constant x + y and are centred on
    // multiples of the period. The smaller of k and period - k is the distance to the nearest
    // centre.
    float k = glsl_mod((rel.x + rel.y) * std::cos(pi / 4), period);
    c.a *= saturate(0.5f - (std::min(k, period - k) - period * (stripe / height) / 2));
  } else if (bg.tag == zoda::color::BackgroundTag::Checkerboard) {
    float size = bg.gradient_angle_or_pattern_height;
    // The sum's parity is 0 or 1, so the cell at the origin is empty and its neighbours are
    // filled.
    c.a *= saturate(glsl_mod(std::floor(rel.x / size) + std::floor(rel.y / size), 2));
  }
  return c;
}

Color quad_color(const zoda::Quad& quad, float x, float y) {
  Box b = box(quad.bounds);
  Color background = fill_color(quad.background, x, y, quad.bounds);
  Four radii = corners(quad.corner_radii);
  Four w{quad.border_widths.top.value, quad.border_widths.right.value, quad.border_widths.bottom.value,
         quad.border_widths.left.value};
  bool unrounded = radii.a == 0 && radii.b == 0 && radii.c == 0 && radii.d == 0;
  // A plain rectangle gets its fill with no edge coverage, even for a point outside its bounds, so
  // the caller has to limit the area.
  if (w.a == 0 && w.b == 0 && w.c == 0 && w.d == 0 && unrounded) return background;
  V2 half{b.size.x / 2, b.size.y / 2};
  V2 point = V2{x, y} - b.origin;
  V2 ctp = point - half;
  float r = pick_corner_radius(ctp, radii);
  V2 border{ctp.x < 0 ? w.d : w.b, ctp.y < 0 ? w.a : w.c};
  // A missing border puts its inner edge half a pixel outside the box, so no pixel inside takes
  // border colour. With 0 there instead, the outermost pixels could be partly blended.
  V2 reduced{border.x == 0 ? -0.5f : border.x, border.y == 0 ? -0.5f : border.y};
  V2 corner_to_point = V2{std::fabs(ctp.x), std::fabs(ctp.y)} - half;
  V2 q = corner_to_point + r;
  bool near_corner = q.x >= 0 && q.y >= 0;
  V2 s = corner_to_point + reduced;
  // More than half a pixel inside both inner edges and away from the corner arc, no border or
  // outline can reach the point.
  if (s.x < -0.5f && s.y < -0.5f && !near_corner) return background;
  float outer = quad_sdf_impl(q, r);
  float inner;
  // inner is positive on the fill's side and negative within the border. Beside a straight part it
  // is the distance to the nearer inner edge; past the inner edge near a corner, -1 is enough for
  // full border. Equal widths make the inner arc concentric with the outer one, so outer gives it
  // directly.
  if (q.x <= 0 || q.y <= 0) inner = -std::max(s.x, s.y);
  else if (s.x > 0 || s.y > 0) inner = -1;
  else if (reduced.x == reduced.y) inner = -(outer + reduced.x);
  else {
    // Unequal widths make the inner corner an ellipse, whose distance is approximated by scaling
    // with the mean radius. The branches above leave q above 0 and at most r - reduced on both
    // axes, so neither radius is zero.
    V2 radii2{std::max(0.0f, r - reduced.x), std::max(0.0f, r - reduced.y)};
    inner = (length({q.x / radii2.x, q.y / radii2.y}) - 1) * (radii2.x + radii2.y) * -0.5f;
  }
  Color color = background;
  if (std::max(inner, outer) < 0.5f) {
    Color border_color = hsla_to_rgba(quad.border_color);
    if (quad.border_style == zoda::scene::BorderStyle::Dashed) {
      border_color.a *= dash_coverage(quad, point, b.size, ctp, q, near_corner, r, unrounded);
    }
    // The border is laid over the fill before mixing, so a translucent border, or the gap between
    // dashes, shows the fill.
    color = mix(background, over(background, border_color), saturate(0.5f - inner));
  }
  color.a *= saturate(0.5f - outer);
  return color;
}

Color shadow_color(const zoda::scene::Shadow& shadow, float x, float y) {
  Box b = box(shadow.bounds);
  Four radii = corners(shadow.corner_radii);
  V2 half{b.size.x / 2, b.size.y / 2};
  V2 ctp = V2{x, y} - (b.origin + half);
  float r = pick_corner_radius(ctp, radii);
  float alpha;
  float sigma = shadow.blur_radius.value;
  if (sigma == 0) {
    alpha = saturate(0.5f - quad_sdf_at({x, y}, b, radii));
  } else {
    // sample_y is an offset from the point, kept within three sigma and to rows inside the box.
    // With half.y = 20, sigma = 4 and ctp.y = 15 the range is -5 to 12, in four steps of 4.25. Far
    // from the box both ends meet, the step is 0 and so is alpha.
    float start = std::clamp(-3 * sigma, ctp.y - half.y, ctp.y + half.y);
    float end = std::clamp(3 * sigma, ctp.y - half.y, ctp.y + half.y);
    float step = (end - start) / 4, sample_y = start + step / 2;
    alpha = 0;
    for (int i = 0; i < 4; ++i, sample_y += step) {
      alpha += blur_along_x(ctp.x, ctp.y - sample_y, sigma, r, half) * gaussian(sample_y, sigma) * step;
    }
  }
  if (shadow.inset) {
    // An inset shadow is what the blurred box leaves uncovered, cut to the element's own rounded
    // outline.
    alpha = (1 - alpha) * saturate(0.5f - quad_sdf_at({x, y}, box(shadow.element_bounds), corners(shadow.element_corner_radii)));
  }
  Color c = hsla_to_rgba(shadow.color);
  c.a *= alpha;
  return c;
}

Color underline_color(const zoda::Underline& underline, float x, float y) {
  Color c = hsla_to_rgba(underline.color);
  // A straight underline gets its full colour everywhere; its bounds are left to the caller.
  if (!underline.wavy) return c;
  Box b = box(underline.bounds);
  float thickness = underline.thickness.value, height = b.size.y;
  // Positions are in units of the height, with y measured from the middle. Thickness 1 and height
  // 3 give a wave 9 pixels long that swings 0.8 pixels each way.
  V2 st{(x - b.origin.x) / height, (y - b.origin.y) / height - 0.5f};
  float frequency = pi * 2 * thickness / height, amplitude = thickness * 0.8f / height;
  float sine = std::sin(st.x * frequency) * amplitude;
  float d_sine = std::cos(st.x * frequency) * amplitude * frequency;
  // Dividing the vertical gap by the slope's length approximates the distance at right angles to
  // the wave, keeping the line equally thick on its steep parts.
  float distance = (st.y - sine) / std::sqrt(1 + d_sine * d_sine) * height;
  c.a *= saturate(0.5f - std::max(-(distance + thickness / 2), distance - thickness / 2));
  return c;
}

// Coverage of the region s * s < t, the curve being s * s = t. The triangle must have some area,
// as the gradients divide by det.
float curve_coverage(const zoda::PathVertex<zoda::ScaledPixels> (&tri)[3], float x, float y) {
  // st as an affine function of the position: solve for its gradients over the triangle.
  float x0 = tri[0].xy_position.x.value, y0 = tri[0].xy_position.y.value;
  float x1 = tri[1].xy_position.x.value - x0, y1 = tri[1].xy_position.y.value - y0;
  float x2 = tri[2].xy_position.x.value - x0, y2 = tri[2].xy_position.y.value - y0;
  float det = x1 * y2 - x2 * y1;
  auto gradient = [&](float v0, float v1, float v2) {
    float d1 = v1 - v0, d2 = v2 - v0;
    return V2{(d1 * y2 - d2 * y1) / det, (x1 * d2 - x2 * d1) / det};
  };
  V2 gs = gradient(tri[0].st_position.x, tri[1].st_position.x, tri[2].st_position.x);
  V2 gt = gradient(tri[0].st_position.y, tri[1].st_position.y, tri[2].st_position.y);
  float s = tri[0].st_position.x + gs.x * (x - x0) + gs.y * (y - y0);
  float t = tri[0].st_position.y + gt.x * (x - x0) + gt.y * (y - y0);
  // When s hardly varies over the triangle, it is a solid one with no curve to cut it.
  if (length({gs.x, gs.y}) < 0.001f) return 1;
  // The gradient of s * s - t by the chain rule. Dividing by its length turns the value into
  // pixels: s = 0.5, t = 0.25 lies on the curve and gives 0.5.
  V2 g{2 * s * gs.x - gt.x, 2 * s * gs.y - gt.y};
  return saturate(0.5f - (s * s - t) / length(g));
}

// All four edges are included, so a point on an edge shared by two clips is inside both.
bool inside(const zoda::Bounds<zoda::ScaledPixels>& clip, float x, float y) {
  return x >= clip.origin.x.value && x <= clip.right().value && y >= clip.origin.y.value && y <= clip.bottom().value;
}

// Unlike over, the colour below is used as stored, without weighting by its alpha or dividing by
// the result's, and the alphas add up to at most 1. Half-transparent white on opaque black gives
// 0.5 grey with alpha 1.
Color blend_over(Color below, Color above) {
  float a = std::clamp(above.a, 0.0f, 1.0f);
  return {above.r * a + below.r * (1 - a), above.g * a + below.g * (1 - a), above.b * a + below.b * (1 - a),
          std::min(1.0f, a + below.a)};
}

Pixel to_pixel(Color c) {
  // Rounds to nearest, halves upwards: 0.5 is 127.5 and becomes 128.
  auto q = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

}  // namespace zoda_gl_reference
