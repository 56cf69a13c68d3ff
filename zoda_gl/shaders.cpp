/*
 * Holds the GLSL text of all the drawing programs as one string and hands it out whole; the
 * preprocessor picks the program and its stage. In most programs the vertex stage unpacks a record
 * from the texture buffer, converts its colours to RGBA, places a unit corner in the viewport and
 * sets clip distances. The fragment stage then turns signed distances into coverage and scales
 * alpha by it. Paths take two programs: one rasterises them into an intermediate texture, the
 * other copies that to the frame. Texel counts and field offsets are written out by hand, so a
 * changed record layout needs the same change here.
 */
#include "zoda_gl/shaders.h"

namespace zoda_gl::shaders {

// GLSL 330. Each program is this text compiled twice, once with VERTEX_SHADER and once with
// FRAGMENT_SHADER defined, and with the pipeline's own name defined (QUADS, SHADOWS, ...).
//
// Instance records are the scene's records byte for byte, read from a texture buffer of RGBA32UI
// texels (16 bytes each) at u_first_texel + record index * the record's texels; monochrome
// sprites alone come as instanced vertex attributes. Pixel positions
// grow downwards from the top-left corner, as in the scene; fragments see them through an
// upper-left gl_FragCoord. Colours leave the shaders unpremultiplied, except those of paths.
static constexpr std::string_view source = R"glsl(
const float M_PI_F = 3.14159265358979;

uniform vec2 u_viewport;

#ifdef VERTEX_SHADER
#define VARYING out
#else
#define VARYING in
#endif

// ---------------------------------------------------------------------------------------------
// Colours and distances

vec4 hsla_to_rgba(vec4 hsla) {
  float h = hsla.x * 6.0;
  float s = hsla.y;
  float l = hsla.z;
  float a = hsla.w;
  float c = (1.0 - abs(2.0 * l - 1.0)) * s;
  float x = c * (1.0 - abs(mod(h, 2.0) - 1.0));
  float m = l - c / 2.0;
  vec3 rgb;
  if (h >= 0.0 && h < 1.0) {
    rgb = vec3(c, x, 0.0);
  } else if (h >= 1.0 && h < 2.0) {
    rgb = vec3(x, c, 0.0);
  } else if (h >= 2.0 && h < 3.0) {
    rgb = vec3(0.0, c, x);
  } else if (h >= 3.0 && h < 4.0) {
    rgb = vec3(0.0, x, c);
  } else if (h >= 4.0 && h < 5.0) {
    rgb = vec3(x, 0.0, c);
  } else {
    rgb = vec3(c, 0.0, x);
  }
  return vec4(rgb + m, a);
}

float saturate(float v) { return clamp(v, 0.0, 1.0); }

// Radii are (top_left, top_right, bottom_right, bottom_left).
float pick_corner_radius(vec2 center_to_point, vec4 radii) {
  if (center_to_point.x < 0.0) {
    return center_to_point.y < 0.0 ? radii.x : radii.w;
  }
  return center_to_point.y < 0.0 ? radii.y : radii.z;
}

float quad_sdf_impl(vec2 corner_center_to_point, float corner_radius) {
  if (corner_radius == 0.0) {
    return max(corner_center_to_point.x, corner_center_to_point.y);
  }
  float signed_distance_to_inset_quad =
      length(max(vec2(0.0), corner_center_to_point)) + min(0.0, max(corner_center_to_point.x, corner_center_to_point.y));
  return signed_distance_to_inset_quad - corner_radius;
}

// Negative inside the rounded rectangle `bounds` (origin, size).
float quad_sdf(vec2 point, vec4 bounds, vec4 corner_radii) {
  vec2 half_size = bounds.zw / 2.0;
  vec2 center = bounds.xy + half_size;
  vec2 center_to_point = point - center;
  float corner_radius = pick_corner_radius(center_to_point, corner_radii);
  vec2 corner_center_to_point = abs(center_to_point) - half_size + corner_radius;
  return quad_sdf_impl(corner_center_to_point, corner_radius);
}

vec4 over(vec4 below, vec4 above) {
  float alpha = above.a + below.a * (1.0 - above.a);
  if (alpha <= 0.0) return vec4(0.0);
  vec3 rgb = (above.rgb * above.a + below.rgb * below.a * (1.0 - above.a)) / alpha;
  return vec4(rgb, alpha);
}

vec3 srgb_to_linear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 linear_to_srgb(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }

float cube_root(float v) { return sign(v) * pow(abs(v), 1.0 / 3.0); }

vec3 linear_srgb_to_oklab(vec3 c) {
  float l = 0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b;
  float m = 0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b;
  float s = 0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b;
  float l_ = cube_root(l);
  float m_ = cube_root(m);
  float s_ = cube_root(s);
  return vec3(0.2104542553 * l_ + 0.7936177850 * m_ - 0.0040720468 * s_,
              1.9779984951 * l_ - 2.4285922050 * m_ + 0.4505937099 * s_,
              0.0259040371 * l_ + 0.7827717662 * m_ - 0.8086757660 * s_);
}

vec3 oklab_to_linear_srgb(vec3 c) {
  float l_ = c.x + 0.3963377774 * c.y + 0.2158037573 * c.z;
  float m_ = c.x - 0.1055613458 * c.y - 0.0638541728 * c.z;
  float s_ = c.x - 0.0894841775 * c.y - 1.2914855480 * c.z;
  float l = l_ * l_ * l_;
  float m = m_ * m_ * m_;
  float s = s_ * s_ * s_;
  return vec3(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
              -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
              -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s);
}

vec4 srgb_to_oklab(vec4 c) { return vec4(linear_srgb_to_oklab(srgb_to_linear(c.rgb)), c.a); }
vec4 oklab_to_srgb(vec4 c) { return vec4(linear_to_srgb(oklab_to_linear_srgb(c.rgb)), c.a); }

// ---------------------------------------------------------------------------------------------
// Fills: solid colours, two-stop linear gradients, slash patterns and checkerboards

struct Background {
  uint tag;  // 0 solid, 1 linear gradient, 2 slash pattern, 3 checkerboard
  uint color_space;  // 0 sRGB, 1 Oklab
  vec4 solid;
  float gradient_angle_or_pattern_height;
  vec4 color0;
  float percentage0;
  vec4 color1;
  float percentage1;
};

#if defined(QUADS) || defined(PATH_RASTERIZATION)
// The fill as it travels to the fragments: the tag and colour space, the prepared colours and
// the angle (or pattern size) with both stop percentages.
flat VARYING uvec2 v_fill_kind;
#ifdef QUADS_OPAQUE
// The only input of opaque plain quads, the same at every corner: not flat, so that a software
// rasteriser draws each quad's two triangles as one rectangle.
VARYING vec4 v_fill_solid;
#else
flat VARYING vec4 v_fill_solid;
#endif
flat VARYING vec4 v_fill_color0;
flat VARYING vec4 v_fill_color1;
flat VARYING vec3 v_fill_params;

#ifdef VERTEX_SHADER
// Colours are converted once per vertex: to RGBA, and for Oklab gradients on to Oklab.
void prepare_fill_color(Background b) {
  v_fill_kind = uvec2(b.tag, b.color_space);
  v_fill_params = vec3(b.gradient_angle_or_pattern_height, b.percentage0, b.percentage1);
  v_fill_solid = hsla_to_rgba(b.solid);
#ifdef QUADS_OPAQUE
  // The 8-bit colour the frame stores, exactly: where a software rasteriser shades an opaque
  // plain quad in 8 bits it truncates its input, which keeps only a value on an 8-bit step as the
  // rounding of its general shading does. (Its 8-bit blending differs from the general one too:
  // quads that blend keep their flat colour, which it never shades in 8 bits.)
  v_fill_solid = roundEven(clamp(v_fill_solid, 0.0, 1.0) * 255.0) / 255.0;
#endif
  v_fill_color0 = vec4(0.0);
  v_fill_color1 = vec4(0.0);
  if (b.tag == 1u) {
    v_fill_color0 = hsla_to_rgba(b.color0);
    v_fill_color1 = hsla_to_rgba(b.color1);
    if (b.color_space == 1u) {
      v_fill_color0 = srgb_to_oklab(v_fill_color0);
      v_fill_color1 = srgb_to_oklab(v_fill_color1);
    }
  }
}
#else
// QUADS_SOLID: every quad of the draw has a solid fill and a solid border, so the other fills
// and the dashes are left out: a software rasteriser runs both sides of a branch whenever the
// pixels it shades together disagree, and pays for code no pixel needs.
vec4 fill_color(vec2 position, vec4 bounds) {
#ifdef QUADS_SOLID
  return v_fill_solid;
#else
  uint tag = v_fill_kind.x;
  if (tag == 1u) {
    vec2 origin = bounds.xy;
    vec2 size = bounds.zw;
    float radians = (mod(v_fill_params.x, 360.0) - 90.0) * (M_PI_F / 180.0);
    vec2 direction = vec2(cos(radians), sin(radians));
    if (size.x > size.y) {
      direction.y *= size.y / size.x;
    } else {
      direction.x *= size.x / size.y;
    }
    vec2 half_size = size / 2.0;
    vec2 center_to_point = position - (origin + half_size);
    float t = dot(center_to_point, direction) / length(direction);
    if (abs(direction.x) > abs(direction.y)) {
      t = (t + half_size.x) / size.x;
    } else {
      t = (t + half_size.y) / size.y;
    }
    t = clamp((t - v_fill_params.y) / (v_fill_params.z - v_fill_params.y), 0.0, 1.0);
    vec4 color = mix(v_fill_color0, v_fill_color1, t);
    if (v_fill_kind.y == 1u) color = oklab_to_srgb(color);
    // Triangular noise of two uniform samples in -1..1 hides banding.
    vec2 seed = position * 0.6180339887;
    float r1 = fract(sin(dot(seed, vec2(12.9898, 78.233))) * 43758.5453);
    float r2 = fract(sin(dot(seed, vec2(39.3460, 11.135))) * 24634.6345);
    float noise = r1 + r2 - 1.0;
    color.rgb += noise * (2.0 / 255.0);
    color.a += noise * (3.0 / 255.0);
    return color;
  }
  vec4 color = v_fill_solid;
  if (tag == 2u) {
    float pattern = v_fill_params.x;
    float stripe_width = (pattern / 65535.0) / 255.0;
    float gap = mod(pattern, 65535.0) / 255.0;
    float pattern_height = stripe_width + gap;
    float period = pattern_height * sin(M_PI_F / 4.0);
    vec2 relative = position - bounds.xy;
    float rotated_x = (relative.x + relative.y) * cos(M_PI_F / 4.0);
    float k = mod(rotated_x, period);
    float distance = min(k, period - k) - period * (stripe_width / pattern_height) / 2.0;
    color.a *= saturate(0.5 - distance);
  } else if (tag == 3u) {
    float size = v_fill_params.x;
    vec2 relative = position - bounds.xy;
    float i = floor(relative.x / size);
    float j = floor(relative.y / size);
    color.a *= saturate(mod(i + j, 2.0));
  }
  return color;
#endif
}
#endif
#endif

// ---------------------------------------------------------------------------------------------
// Instances, unit vertices and clipping

#ifdef VERTEX_SHADER
uniform usamplerBuffer u_instances;
uniform int u_first_texel;

const vec2 UNIT_VERTICES[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0),
                                      vec2(0.0, 1.0), vec2(1.0, 0.0), vec2(1.0, 1.0));

uvec4 instance_texel(int texels_per_record, int i) {
  return texelFetch(u_instances, u_first_texel + gl_InstanceID * texels_per_record + i);
}

vec4 f4(uvec4 t) { return uintBitsToFloat(t); }

vec4 to_device_position(vec2 pixel) {
  return vec4(pixel / u_viewport * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0);
}

vec4 distance_from_clip_rect(vec2 pixel, vec4 clip) {
  return vec4(pixel.x - clip.x, clip.x + clip.z - pixel.x, pixel.y - clip.y, clip.y + clip.w - pixel.y);
}

void clip_to(vec2 pixel, vec4 clip) {
  vec4 d = distance_from_clip_rect(pixel, clip);
  gl_ClipDistance[0] = d.x;
  gl_ClipDistance[1] = d.y;
  gl_ClipDistance[2] = d.z;
  gl_ClipDistance[3] = d.w;
}

void no_clip() {
  gl_ClipDistance[0] = 1.0;
  gl_ClipDistance[1] = 1.0;
  gl_ClipDistance[2] = 1.0;
  gl_ClipDistance[3] = 1.0;
}
#else
layout(origin_upper_left) in vec4 gl_FragCoord;
out vec4 frag_color;
#endif

// ---------------------------------------------------------------------------------------------
// Quads: 160-byte records, 10 texels

#ifdef QUADS
flat VARYING vec4 v_bounds;
flat VARYING vec4 v_border_color;
flat VARYING vec4 v_corner_radii;
flat VARYING vec4 v_border_widths;  // top, right, bottom, left
flat VARYING uint v_border_style;

#ifdef VERTEX_SHADER
// 0 draws the whole quad (6 vertices); 1 only its interior, the whole-pixel rectangle whose
// pixels are plain background, away from the border, the anti-aliased edge and the rounded
// corners (6 vertices); 2 the frame around that interior, as four strips (24 vertices). The
// interior's edges lie on whole pixels, so interior and frame share no pixel and leave none out.
uniform int u_quad_part;

// The interior as (left, top, right, bottom); an empty one lies on the bottom-left corner,
// which leaves the whole quad to the frame's top strip.
vec4 quad_interior(vec4 bounds, vec4 corner_radii, vec4 border_widths) {
  vec4 r = corner_radii;  // top left, top right, bottom right, bottom left
  vec4 w = border_widths;  // top, right, bottom, left
  vec2 near = ceil(bounds.xy + vec2(max(w.w + 0.5, max(r.x, r.w)), max(w.x + 0.5, max(r.x, r.y))));
  vec2 far = floor(bounds.xy + bounds.zw - vec2(max(w.y + 0.5, max(r.y, r.z)), max(w.z + 0.5, max(r.z, r.w))));
  if (far.x <= near.x || far.y <= near.y) return vec4(bounds.x, bounds.y + bounds.w, bounds.x, bounds.y + bounds.w);
  return vec4(near, far);
}

// The vertex's pixel for the part drawn. The quad's own edges are computed as for the whole
// quad, so the parts' outer edges rasterise exactly as the whole quad's.
vec2 quad_part_pixel(vec4 bounds, vec4 corner_radii, vec4 border_widths) {
  vec2 unit = UNIT_VERTICES[gl_VertexID % 6];
  if (u_quad_part == 0) return bounds.xy + unit * bounds.zw;
  vec4 outer = vec4(bounds.xy, bounds.xy + bounds.zw);
  vec4 inner = quad_interior(bounds, corner_radii, border_widths);
  vec4 piece = inner;
  if (u_quad_part == 2) {
    int strip = gl_VertexID / 6;
    if (strip == 0) {
      piece = vec4(outer.xy, outer.z, inner.y);
    } else if (strip == 1) {
      piece = vec4(outer.x, inner.w, outer.zw);
    } else if (strip == 2) {
      piece = vec4(outer.x, inner.y, inner.x, inner.w);
    } else {
      piece = vec4(inner.z, inner.y, outer.z, inner.w);
    }
  }
  return vec2(unit.x == 0.0 ? piece.x : piece.z, unit.y == 0.0 ? piece.y : piece.w);
}

void main() {
  uvec4 t[10];
  for (int i = 0; i < 10; ++i) t[i] = instance_texel(10, i);
  vec4 bounds = f4(uvec4(t[0].zw, t[1].xy));
  vec4 mask = f4(uvec4(t[1].zw, t[2].xy));
  Background b;
  b.tag = t[2].z;
  b.color_space = t[2].w;
  b.solid = f4(t[3]);
  b.gradient_angle_or_pattern_height = uintBitsToFloat(t[4].x);
  b.color0 = f4(uvec4(t[4].yzw, t[5].x));
  b.percentage0 = uintBitsToFloat(t[5].y);
  b.color1 = f4(uvec4(t[5].zw, t[6].xy));
  b.percentage1 = uintBitsToFloat(t[6].z);

  vec4 corner_radii = f4(t[8]);
  vec4 border_widths = f4(t[9]);
  vec2 pixel = quad_part_pixel(bounds, corner_radii, border_widths);
  gl_Position = to_device_position(pixel);
  clip_to(pixel, mask);
  v_bounds = bounds;
  v_border_style = t[0].y;
  v_border_color = hsla_to_rgba(f4(t[7]));
  v_corner_radii = corner_radii;
  v_border_widths = border_widths;
  prepare_fill_color(b);
}
#else
float quarter_ellipse_sdf(vec2 point, vec2 radii) {
  vec2 circle_vec = point / radii;
  float unit_circle_sdf = length(circle_vec) - 1.0;
  return unit_circle_sdf * (radii.x + radii.y) * -0.5;
}

float dash_alpha(float t, float period, float dash_length, float dash_velocity) {
  float half_period = period / 2.0;
  float half_length = dash_length / 2.0;
  float centered = mod(t + half_period - half_length, period) - half_period;
  float distance = abs(centered) - half_length;
  return saturate(0.5 - distance / dash_velocity);
}

float corner_dash_velocity(float a, float b) {
  if (a == 0.0) return b;
  if (b == 0.0) return a;
  return min(a, b);
}

// Dashes 2 border widths long with gaps of 1, laid along each side of an unrounded quad, or
// clockwise around the whole outline of a rounded one. 1 where the border is not dashed.
float dash_coverage(vec2 point, vec2 size, vec2 center_to_point, vec2 corner_center_to_point,
                    bool near_rounded_corner, float corner_radius, bool unrounded) {
  vec4 w = v_border_widths;
  vec4 r = v_corner_radii;
  float dash_length = 2.0 / 3.0;
  float t;
  float velocity;
  float total;
  if (unrounded) {
    bool horizontal = corner_center_to_point.x < corner_center_to_point.y;
    float border_width = horizontal ? max(w.x, w.z) : max(w.w, w.y);
    velocity = (1.0 / 3.0) / border_width;
    t = (horizontal ? point.x : point.y) * velocity;
    total = (horizontal ? size.x : size.y) * velocity;
  } else {
    float v_top = w.x > 0.0 ? (1.0 / 3.0) / w.x : 0.0;
    float v_right = w.y > 0.0 ? (1.0 / 3.0) / w.y : 0.0;
    float v_bottom = w.z > 0.0 ? (1.0 / 3.0) / w.z : 0.0;
    float v_left = w.w > 0.0 ? (1.0 / 3.0) / w.w : 0.0;
    float v_tr = corner_dash_velocity(v_top, v_right);
    float v_br = corner_dash_velocity(v_right, v_bottom);
    float v_bl = corner_dash_velocity(v_bottom, v_left);
    float v_tl = corner_dash_velocity(v_left, v_top);
    float top_length = (size.x - r.x - r.y) * v_top;
    float right_length = (size.y - r.y - r.z) * v_right;
    float bottom_length = (size.x - r.z - r.w) * v_bottom;
    float left_length = (size.y - r.w - r.x) * v_left;
    float quarter = M_PI_F / 2.0;
    float top_right_start = top_length;
    float right_start = top_right_start + r.y * quarter * v_tr;
    float bottom_right_start = right_start + right_length;
    float bottom_start = bottom_right_start + r.z * quarter * v_br;
    float bottom_left_start = bottom_start + bottom_length;
    float left_start = bottom_left_start + r.w * quarter * v_bl;
    float top_left_start = left_start + left_length;
    total = top_left_start + r.x * quarter * v_tl;
    if (near_rounded_corner) {
      float corner_t = atan(corner_center_to_point.y, corner_center_to_point.x) * corner_radius;
      if (center_to_point.x >= 0.0 && center_to_point.y < 0.0) {
        velocity = v_tr;
        t = right_start - corner_t * velocity;
      } else if (center_to_point.x >= 0.0) {
        velocity = v_br;
        t = bottom_right_start + corner_t * velocity;
      } else if (center_to_point.y >= 0.0) {
        velocity = v_bl;
        t = left_start - corner_t * velocity;
      } else {
        velocity = v_tl;
        t = top_left_start + corner_t * velocity;
      }
    } else if (corner_center_to_point.x < corner_center_to_point.y) {
      if (center_to_point.y < 0.0) {
        velocity = v_top;
        t = (point.x - r.x) * velocity;
      } else {
        velocity = v_bottom;
        t = bottom_left_start - (point.x - r.w) * velocity;
      }
    } else {
      if (center_to_point.x < 0.0) {
        velocity = v_left;
        t = top_left_start - (point.y - r.x) * velocity;
      } else {
        velocity = v_right;
        t = right_start + (point.y - r.y) * velocity;
      }
    }
  }
  // A side of an unrounded quad starts and ends with a dash.
  if (unrounded) total -= dash_length;
  float period;
  if (total >= 1.0) {
    period = total / floor(total);
  } else if (unrounded && total - dash_length > 0.0) {
    period = dash_length + (total - dash_length);
  } else {
    return 1.0;
  }
  return dash_alpha(t, period, dash_length, velocity);
}

void main() {
  vec2 pixel = gl_FragCoord.xy;
  vec4 background = fill_color(pixel, v_bounds);
#ifdef QUADS_PLAIN
  // Unrounded and without a border.
  frag_color = background;
  return;
#endif
  bool unrounded = v_corner_radii == vec4(0.0);
  if (v_border_widths == vec4(0.0) && unrounded) {
    frag_color = background;
    return;
  }
  vec2 size = v_bounds.zw;
  vec2 half_size = size / 2.0;
  vec2 point = pixel - v_bounds.xy;
  vec2 center_to_point = point - half_size;
  float corner_radius = pick_corner_radius(center_to_point, v_corner_radii);
  vec2 border = vec2(center_to_point.x < 0.0 ? v_border_widths.w : v_border_widths.y,
                     center_to_point.y < 0.0 ? v_border_widths.x : v_border_widths.z);
  // A side without a border still gets half a pixel of anti-aliasing.
  vec2 reduced_border = vec2(border.x == 0.0 ? -0.5 : border.x, border.y == 0.0 ? -0.5 : border.y);
  vec2 corner_to_point = abs(center_to_point) - half_size;
  vec2 corner_center_to_point = corner_to_point + corner_radius;
  bool near_rounded_corner = corner_center_to_point.x >= 0.0 && corner_center_to_point.y >= 0.0;
  vec2 straight_border_inner_corner_to_point = corner_to_point + reduced_border;
  if (straight_border_inner_corner_to_point.x < -0.5 && straight_border_inner_corner_to_point.y < -0.5 &&
      !near_rounded_corner) {
    frag_color = background;
    return;
  }

  float outer_sdf = quad_sdf_impl(corner_center_to_point, corner_radius);
  float inner_sdf;
  if (corner_center_to_point.x <= 0.0 || corner_center_to_point.y <= 0.0) {
    inner_sdf = -max(straight_border_inner_corner_to_point.x, straight_border_inner_corner_to_point.y);
  } else if (straight_border_inner_corner_to_point.x > 0.0 || straight_border_inner_corner_to_point.y > 0.0) {
    inner_sdf = -1.0;
  } else if (reduced_border.x == reduced_border.y) {
    inner_sdf = -(outer_sdf + reduced_border.x);
  } else {
    vec2 ellipse_radii = max(vec2(0.0), vec2(corner_radius) - reduced_border);
    inner_sdf = quarter_ellipse_sdf(corner_center_to_point, ellipse_radii);
  }

  vec4 color = background;
  if (max(inner_sdf, outer_sdf) < 0.5) {
    vec4 border_color = v_border_color;
#ifndef QUADS_SOLID
    if (v_border_style == 1u) {
      border_color.a *= dash_coverage(point, size, center_to_point, corner_center_to_point, near_rounded_corner,
                                      corner_radius, unrounded);
    }
#endif
    color = mix(background, over(background, border_color), saturate(0.5 - inner_sdf));
  }
  frag_color = vec4(color.rgb, color.a * saturate(0.5 - outer_sdf));
}
#endif
#endif

// ---------------------------------------------------------------------------------------------
// Shadows: 112-byte records, 7 texels

#ifdef SHADOWS
flat VARYING vec4 v_bounds;
flat VARYING vec4 v_corner_radii;
flat VARYING vec4 v_element_bounds;
flat VARYING vec4 v_element_corner_radii;
flat VARYING vec4 v_color;
flat VARYING float v_blur_radius;
flat VARYING uint v_inset;

#ifdef VERTEX_SHADER
void main() {
  uvec4 t[7];
  for (int i = 0; i < 7; ++i) t[i] = instance_texel(7, i);
  float blur_radius = uintBitsToFloat(t[0].y);
  vec4 bounds = f4(uvec4(t[0].zw, t[1].xy));
  vec4 mask = f4(uvec4(t[2].zw, t[3].xy));
  vec4 element_bounds = f4(uvec4(t[4].zw, t[5].xy));
  uint inset = t[6].z;
  // An inset shadow covers its element; a drop shadow reaches three blur radii around itself.
  vec4 covered = inset == 1u ? element_bounds
                             : vec4(bounds.xy - 3.0 * blur_radius, bounds.zw + 6.0 * blur_radius);
  vec2 pixel = covered.xy + UNIT_VERTICES[gl_VertexID] * covered.zw;
  gl_Position = to_device_position(pixel);
  clip_to(pixel, mask);
  v_bounds = bounds;
  v_corner_radii = f4(uvec4(t[1].zw, t[2].xy));
  v_color = hsla_to_rgba(f4(uvec4(t[3].zw, t[4].xy)));
  v_element_bounds = element_bounds;
  v_element_corner_radii = f4(uvec4(t[5].zw, t[6].xy));
  v_blur_radius = blur_radius;
  v_inset = inset;
}
#else
float gaussian(float x, float sigma) { return exp(-(x * x) / (2.0 * sigma * sigma)) / (sqrt(2.0 * M_PI_F) * sigma); }

float erf_approx(float x) {
  float s = sign(x);
  float a = abs(x);
  float r1 = 1.0 + (0.278393 + (0.230389 + (0.000972 + 0.078108 * a) * a) * a) * a;
  float r2 = r1 * r1;
  return s - s / (r2 * r2);
}

float blur_along_x(float x, float y, float sigma, float corner, vec2 half_size) {
  float delta = min(half_size.y - corner - abs(y), 0.0);
  float curved = half_size.x - corner + sqrt(max(0.0, corner * corner - delta * delta));
  vec2 integral = 0.5 + 0.5 * vec2(erf_approx((x - curved) * (sqrt(0.5) / sigma)),
                                   erf_approx((x + curved) * (sqrt(0.5) / sigma)));
  return integral.y - integral.x;
}

void main() {
  vec2 pixel = gl_FragCoord.xy;
  vec2 half_size = v_bounds.zw / 2.0;
  vec2 center = v_bounds.xy + half_size;
  vec2 center_to_point = pixel - center;
  float corner_radius = pick_corner_radius(center_to_point, v_corner_radii);
  float alpha;
  if (v_blur_radius == 0.0) {
    alpha = saturate(0.5 - quad_sdf(pixel, v_bounds, v_corner_radii));
  } else {
    // Four samples of the Gaussian across y, each integrated exactly across x.
    float sigma = v_blur_radius;
    float low = center_to_point.y - half_size.y;
    float high = center_to_point.y + half_size.y;
    float start = clamp(-3.0 * sigma, low, high);
    float end = clamp(3.0 * sigma, low, high);
    float step = (end - start) / 4.0;
    float y = start + step * 0.5;
    alpha = 0.0;
    for (int i = 0; i < 4; ++i) {
      alpha += blur_along_x(center_to_point.x, center_to_point.y - y, sigma, corner_radius, half_size) *
               gaussian(y, sigma) * step;
      y += step;
    }
  }
  if (v_inset == 1u) {
    alpha = (1.0 - alpha) * saturate(0.5 - quad_sdf(pixel, v_element_bounds, v_element_corner_radii));
  }
  frag_color = vec4(v_color.rgb, v_color.a * alpha);
}
#endif
#endif

// ---------------------------------------------------------------------------------------------
// Underlines: 64-byte records, 4 texels

#ifdef UNDERLINES
flat VARYING vec4 v_bounds;
flat VARYING vec4 v_color;
flat VARYING float v_thickness;
flat VARYING uint v_wavy;

#ifdef VERTEX_SHADER
void main() {
  uvec4 t[4];
  for (int i = 0; i < 4; ++i) t[i] = instance_texel(4, i);
  vec4 bounds = f4(uvec4(t[0].zw, t[1].xy));
  vec4 mask = f4(uvec4(t[1].zw, t[2].xy));
  vec2 pixel = bounds.xy + UNIT_VERTICES[gl_VertexID] * bounds.zw;
  gl_Position = to_device_position(pixel);
  clip_to(pixel, mask);
  v_bounds = bounds;
  v_color = hsla_to_rgba(f4(uvec4(t[2].zw, t[3].xy)));
  v_thickness = uintBitsToFloat(t[3].z);
  v_wavy = t[3].w;
}
#else
const float WAVE_FREQUENCY = 2.0;
const float WAVE_HEIGHT_RATIO = 0.8;

void main() {
  vec4 color = v_color;
  if (v_wavy != 0u) {
    float half_thickness = v_thickness * 0.5;
    float height = v_bounds.w;
    vec2 st = (gl_FragCoord.xy - v_bounds.xy) / height - vec2(0.0, 0.5);
    float frequency = (M_PI_F * WAVE_FREQUENCY * v_thickness) / height;
    float amplitude = (v_thickness * WAVE_HEIGHT_RATIO) / height;
    float sine = sin(st.x * frequency) * amplitude;
    float d_sine = cos(st.x * frequency) * amplitude * frequency;
    float distance = (st.y - sine) / sqrt(1.0 + d_sine * d_sine);
    float distance_in_pixels = distance * height;
    float distance_from_top_border = distance_in_pixels - half_thickness;
    float distance_from_bottom_border = distance_in_pixels + half_thickness;
    color.a *= saturate(0.5 - max(-distance_from_bottom_border, distance_from_top_border));
  }
  frag_color = color;
}
#endif
#endif

// ---------------------------------------------------------------------------------------------
// Monochrome sprites: vertex attributes, colours already in RGBA.
// Transformed before projection and clipped per pixel against the content mask in window space.

#ifdef MONOCHROME_SPRITES
uniform sampler2D u_atlas;
uniform vec2 u_atlas_size;
#ifdef SPRITES_ALIGNED
// SPRITES_ALIGNED: the sprites are untransformed, at whole pixels and as large as their tiles, so
// a pixel's texel is read directly, the same texel filtering at its centre gives back. They come
// as plain vertices, six a sprite, cut to the pixels their masks show, so nothing is tested per
// pixel. Nothing is flat: a software rasteriser draws two triangles that make an upright
// rectangle as one rectangle, far more cheaply, but only when every input is interpolated. The
// colour is the same at every corner, so it interpolates to itself.
//
// SPRITES_OPAQUE_INK: every colour is opaque and on an 8-bit step. The texel is sampled unfiltered
// at the pixel's centre, straight from an interpolated input, which lets a software rasteriser
// shade the glyphs in 8 bits where a tile holds only rectangles; with such colours that stores
// what its general shading stores. Otherwise the texel is fetched at the interpolated texel
// coordinate, which keeps the general shading.
VARYING vec4 v_texel_color;
VARYING vec2 v_atlas_position;

#ifdef VERTEX_SHADER
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_texel;

void main() {
  gl_Position = to_device_position(a_position);
  v_texel_color = a_color;
#ifdef SPRITES_OPAQUE_INK
  v_atlas_position = a_texel / u_atlas_size;
#else
  v_atlas_position = a_texel;
#endif
}
#else
void main() {
#ifdef SPRITES_OPAQUE_INK
  vec4 sample_color = texture(u_atlas, v_atlas_position);
#else
  vec4 sample_color = texelFetch(u_atlas, ivec2(v_atlas_position), 0);
#endif
  frag_color = vec4(v_texel_color.rgb, v_texel_color.a * sample_color.a);
}
#endif
#else
flat VARYING vec4 v_color;
VARYING vec2 v_tile_position;
VARYING vec4 v_clip_distance;

#ifdef VERTEX_SHADER
layout(location = 0) in vec4 a_bounds;
layout(location = 1) in vec4 a_mask;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_tile;
layout(location = 4) in vec2 a_m0;
layout(location = 5) in vec2 a_m1;
layout(location = 6) in vec2 a_translation;

void main() {
  vec2 unit = UNIT_VERTICES[gl_VertexID];
  vec2 pixel = a_bounds.xy + unit * a_bounds.zw;
  vec2 transformed = vec2(dot(pixel, a_m0), dot(pixel, a_m1)) + a_translation;
  gl_Position = to_device_position(transformed);
  no_clip();
  v_clip_distance = distance_from_clip_rect(transformed, a_mask);
  v_tile_position = (a_tile.xy + unit * a_tile.zw) / u_atlas_size;
  v_color = a_color;
}
#else
void main() {
  if (any(lessThan(v_clip_distance, vec4(0.0)))) {
    frag_color = vec4(0.0);
    return;
  }
  vec4 sample_color = texture(u_atlas, v_tile_position);
  frag_color = vec4(v_color.rgb, v_color.a * sample_color.a);
}
#endif
#endif
#endif

// ---------------------------------------------------------------------------------------------
// Polychrome sprites: 96-byte records, 6 texels

#ifdef POLYCHROME_SPRITES
uniform sampler2D u_atlas;
uniform vec2 u_atlas_size;
// In texels. Filtering reads the texels around the sampled point, and the tile's neighbours in
// the atlas are other pictures: samples stay at least half a texel inside the tile, whose edge
// texels then reach out to the sprite's edges. Inside that margin nothing changes.
VARYING vec2 v_tile_position;
flat VARYING vec4 v_tile_texels;  // the first and the last texel centre
flat VARYING vec4 v_bounds;
flat VARYING vec4 v_corner_radii;
flat VARYING float v_opacity;
flat VARYING uint v_grayscale;

#ifdef VERTEX_SHADER
void main() {
  uvec4 t[6];
  for (int i = 0; i < 6; ++i) t[i] = instance_texel(6, i);
  vec4 bounds = f4(t[1]);
  vec4 tile = vec4(ivec4(t[5]));
  vec2 unit = UNIT_VERTICES[gl_VertexID];
  vec2 pixel = bounds.xy + unit * bounds.zw;
  gl_Position = to_device_position(pixel);
  clip_to(pixel, f4(t[2]));
  v_tile_position = tile.xy + unit * tile.zw;
  v_tile_texels = vec4(tile.xy + 0.5, tile.xy + max(tile.zw, vec2(1.0)) - 0.5);
  v_bounds = bounds;
  v_corner_radii = f4(t[3]);
  v_opacity = uintBitsToFloat(t[0].w);
  v_grayscale = t[0].z;
}
#else
void main() {
  vec4 color = texture(u_atlas, clamp(v_tile_position, v_tile_texels.xy, v_tile_texels.zw) / u_atlas_size);
  if (v_grayscale != 0u) {
    float luminance = dot(color.rgb, vec3(0.2126, 0.7152, 0.0722));
    color.rgb = vec3(luminance);
  }
  float distance = quad_sdf(gl_FragCoord.xy, v_bounds, v_corner_radii);
  frag_color = vec4(color.rgb, color.a * v_opacity * saturate(0.5 - distance));
}
#endif
#endif

// ---------------------------------------------------------------------------------------------
// Path rasterisation: 112-byte vertices (7 texels), one per vertex, into the intermediate texture
// with 4 samples a pixel. Coverage of quadratic-curve triangles comes from the curve
// coordinates; the output is premultiplied.

#ifdef PATH_RASTERIZATION
VARYING vec2 v_st_position;
flat VARYING vec4 v_bounds;

#ifdef VERTEX_SHADER
void main() {
  uvec4 t[7];
  for (int i = 0; i < 7; ++i) t[i] = texelFetch(u_instances, u_first_texel + gl_VertexID * 7 + i);
  vec2 xy = uintBitsToFloat(t[0].xy);
  Background b;
  b.tag = t[1].x;
  b.color_space = t[1].y;
  b.solid = f4(uvec4(t[1].zw, t[2].xy));
  b.gradient_angle_or_pattern_height = uintBitsToFloat(t[2].z);
  b.color0 = f4(uvec4(t[2].w, t[3].xyz));
  b.percentage0 = uintBitsToFloat(t[3].w);
  b.color1 = f4(t[4]);
  b.percentage1 = uintBitsToFloat(t[5].x);
  vec4 bounds = f4(uvec4(t[5].zw, t[6].xy));
  gl_Position = to_device_position(xy);
  clip_to(xy, bounds);
  v_st_position = uintBitsToFloat(t[0].zw);
  v_bounds = bounds;
  prepare_fill_color(b);
}
#else
void main() {
  vec2 dx = dFdx(v_st_position);
  vec2 dy = dFdy(v_st_position);
  float alpha;
  if (length(vec2(dx.x, dy.x)) < 0.001) {
    alpha = 1.0;  // a solid triangle
  } else {
    vec2 gradient = vec2(2.0 * v_st_position.x * dx.x - dx.y, 2.0 * v_st_position.x * dy.x - dy.y);
    float f = v_st_position.x * v_st_position.x - v_st_position.y;
    alpha = saturate(0.5 - f / length(gradient));
  }
  vec4 color = fill_color(gl_FragCoord.xy, v_bounds);
  frag_color = vec4(color.rgb * color.a * alpha, color.a * alpha);
}
#endif
#endif

// ---------------------------------------------------------------------------------------------
// Path sprites: 16-byte records, 1 texel. Copy the rasterised paths from the intermediate
// texture, whose rows run bottom to top.

#ifdef PATH_SPRITES
uniform sampler2D u_path_texture;
VARYING vec2 v_texture_position;

#ifdef VERTEX_SHADER
void main() {
  vec4 bounds = f4(instance_texel(1, 0));
  vec2 pixel = bounds.xy + UNIT_VERTICES[gl_VertexID] * bounds.zw;
  gl_Position = to_device_position(pixel);
  no_clip();
  vec2 position = pixel / u_viewport;
  v_texture_position = vec2(position.x, 1.0 - position.y);
}
#else
void main() { frag_color = texture(u_path_texture, v_texture_position); }
#endif
#endif

// ---------------------------------------------------------------------------------------------
// Surfaces: 32-byte records (bounds, content mask), 2 texels; a full-range BT.601 frame in a
// luma plane and an interleaved chroma plane.

#ifdef SURFACES
uniform sampler2D u_y_texture;
uniform sampler2D u_cb_cr_texture;
VARYING vec2 v_texture_position;

#ifdef VERTEX_SHADER
void main() {
  vec4 bounds = f4(instance_texel(2, 0));
  vec4 mask = f4(instance_texel(2, 1));
  vec2 unit = UNIT_VERTICES[gl_VertexID];
  vec2 pixel = bounds.xy + unit * bounds.zw;
  gl_Position = to_device_position(pixel);
  clip_to(pixel, mask);
  v_texture_position = unit;
}
#else
void main() {
  float y = texture(u_y_texture, v_texture_position).r;
  vec2 cb_cr = texture(u_cb_cr_texture, v_texture_position).rg;
  frag_color = vec4(y + 1.402 * cb_cr.y - 0.701,
                    y - 0.3441 * cb_cr.x - 0.7141 * cb_cr.y + 0.5291,
                    y + 1.772 * cb_cr.x - 0.886,
                    1.0);
}
#endif
#endif
)glsl";

// The view points into a string literal, so it stays valid for the whole run and needs no copy.
// The text has no #version line and defines no pipeline, so both must come ahead of it. One
// pipeline at a time: each brings its own `main`, and two would clash. Only VERTEX_SHADER is
// tested; without it the text becomes the fragment stage. Programs that call `clip_to` rely on
// OpenGL's four clip distances being enabled. With 10 texels a quad and u_first_texel at 20, quad
// 3 is read from texel 20 + 3 * 10 = 50.
std::string_view shader_source() { return source; }

}  // namespace zoda_gl::shaders
