/*
 * Turns recorded path commands into a paintable outline and a background. The constructor scales
 * the stroke width and dashes once; after that `prepaint` calls `outline` with the current bounds
 * and scale factor, builds the path and hands it to `paint` as the prepaint state. Coordinates
 * pass through `command_point` to be resolved against a box, then through `snap_to_device`. A
 * value that cannot be read travels up as an empty optional, so a partly readable path is dropped
 * whole and not drawn in pieces.
 */
#include "kit/shell/path.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "zoda/window/window.h"

namespace rizi_vivuz::path {

namespace {

using value::Bridged;
using zoda::Pixels;
using zoda::px;

// A coordinate along one axis: pixels from the origin, or a share of `extent`.
std::optional<float> path_coordinate(const Bridged& v, float origin, float extent) {
  if (const double* n = v.if_number()) {
    float f = static_cast<float>(*n);
    // Checked after narrowing, so a double too large for a float, such as 1e39, is refused as
    // well. With origin 10 and a pixel scale of 2, the number 5 gives 20.
    if (!std::isfinite(f)) return std::nullopt;
    return origin + f * value::pixel_scale();
  }
  const std::string* s = v.if_string();
  if (!s || s->empty() || s->back() != '%') return std::nullopt;
  std::string_view digits(s->data(), s->size() - 1);
  // The number reader accepts one leading "+", as script number texts allow.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // Catches "%" and "+%", which leave no digits to parse.
  if (digits.empty()) return std::nullopt;
  float percent = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), percent);
  // The parse must use up all the digits, so "50 %" is refused for its space. `from_chars` also
  // accepts "inf" and "nan", hence the finite test. With origin 10 and extent 200, "50%" gives
  // 110.
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(percent)) return std::nullopt;
  return origin + percent / 100.0f * extent;
}

// nil false, booleans themselves, numbers when non-zero and not NaN, texts when non-empty.
bool path_truthy(const Bridged& v) {
  if (const bool* b = std::get_if<bool>(&v.value)) return *b;
  if (const double* n = v.if_number()) return *n != 0 && !std::isnan(*n);
  if (const std::string* s = v.if_string()) return !s->empty();
  return false;
}

const spec::BehaviorCall* path_behavior(const spec::SpecOp& op) { return std::get_if<spec::BehaviorCall>(&op.op); }

std::optional<zoda::Hsla> path_color(const std::string& text) {
  auto color = Bridged::string(text).as_color();
  if (!color) return std::nullopt;
  return *color;
}

// The renderer's slash pattern packs the stripe width and the gap, each in 1/255 pixel steps,
// into one number: width × 65,535 + gap.
float pack_slash_pattern(float line_width, float interval) {
  float width = std::round(std::max(line_width, 0.0f) * 255.0f);
  // The clamp keeps the gap at or below 65,534, less than one width step, so it cannot spill into
  // the width. A width of 2 and an interval of 4 become 510 and 1,020, packed as 510 × 65,535 +
  // 1,020 = 33,423,870.
  float gap = std::round(std::clamp(interval, 0.0f, 65534.0f / 255.0f) * 255.0f);
  return width * 65535.0f + gap;
}

}  // namespace

std::optional<zoda::Point<Pixels>> command_point(std::span<const Bridged> values, size_t index,
                                                 const ReferenceBox& box) {
  // Written as an addition because `size() - 1` would wrap on an empty list.
  if (index + 1 >= values.size()) return std::nullopt;
  auto x = path_coordinate(values[index], box.origin.x.value, box.size.width.value);
  auto y = path_coordinate(values[index + 1], box.origin.y.value, box.size.height.value);
  if (!x || !y) return std::nullopt;
  return zoda::Point<Pixels>{px(*x), px(*y)};
}

float snap_to_device(float coordinate, float scale_factor) {
  float scaled = coordinate * scale_factor;
  // Subtracting a half before rounding up sends ties toward zero: 1.25 at scale 2 is 2.5 device
  // pixels, which becomes 2 and returns 1.0, while 1.3 is 2.6, becomes 3 and returns 1.5. Working
  // on the magnitude and restoring the sign afterwards treats negative coordinates as a mirror
  // image. The scale factor must not be zero.
  float magnitude = std::ceil(std::fabs(scaled) - 0.5f);
  return std::copysign(magnitude, scaled) / scale_factor;
}

NativePath::NativePath(bool fill, spec::BackgroundSpec background, std::vector<spec::SpecOp> operations,
                       zoda::style::StyleRefinement style, float stroke_width)
    : fill_(fill),
      background_(std::move(background)),
      operations_(std::move(operations)),
      style_(std::move(style)),
      stroke_width_(px(stroke_width * value::pixel_scale())) {
  // Reads the member, since the `operations` parameter has already been moved from.
  for (const spec::SpecOp& op : operations_) {
    const spec::BehaviorCall* call = path_behavior(op);
    if (!call || call->name != "dash_array") continue;
    dash_array_ = value::pixel_lengths(std::span(call->args.data(), call->args.size()));
    break;  // only the first one counts
  }
}

std::pair<LayoutId, NativePath::RequestLayoutState> NativePath::request_layout(const zoda::GlobalElementId*,
                                                                               const InspectorElementId*,
                                                                               zoda::Window& window, zoda::App& app) {
  // The recorded style holds only overrides, so it is laid over the full default style. The empty
  // list means no children.
  zoda::style::Style style = zoda::style::Style::default_style();
  style.refine(style_);
  return {window.request_layout(style, {}, app), {}};
}

std::optional<zoda::PathBuilder> NativePath::outline(zoda::Bounds<Pixels> bounds, float scale_factor) const {
  zoda::PathBuilder builder = fill_ ? zoda::PathBuilder::fill() : zoda::PathBuilder::stroke(stroke_width_);
  if (!dash_array_.empty()) builder = std::move(builder).dash_array(dash_array_);
  const ReferenceBox box{bounds.origin, bounds.size};
  // Radii are lengths, not positions, so their box has a zero origin. In a box at x 100 with width
  // 80, a radius of "50%" is 40, where `box` would give 140.
  const ReferenceBox radii_box{{}, bounds.size};
  auto snapped = [scale_factor](zoda::Point<Pixels> p) {
    return zoda::Point<Pixels>{px(snap_to_device(p.x.value, scale_factor)),
                               px(snap_to_device(p.y.value, scale_factor))};
  };

  // Commands run in recorded order, as each segment starts where the previous one ended.
  // Operations that are not behaviour calls, and names not matched below such as "dash_array", add
  // nothing to the outline.
  for (const spec::SpecOp& op : operations_) {
    const spec::BehaviorCall* call = path_behavior(op);
    if (!call) continue;
    std::span<const Bridged> v(call->args.data(), call->args.size());
    auto point = [&](size_t index, const ReferenceBox& over) -> std::optional<zoda::Point<Pixels>> {
      auto p = command_point(v, index, over);
      if (!p) return std::nullopt;
      return snapped(*p);
    };
    std::string_view name = call->name;
    if (name == "move_to") {
      auto to = point(0, box);
      if (!to) return std::nullopt;
      builder.move_to(*to);
    } else if (name == "line_to") {
      auto to = point(0, box);
      if (!to) return std::nullopt;
      builder.line_to(*to);
    } else if (name == "curve_to") {
      // The end point comes first in the arguments and the control points follow, two values per
      // point, which is why the indices step by 2.
      auto to = point(0, box);
      auto control = point(2, box);
      if (!to || !control) return std::nullopt;
      builder.curve_to(*to, *control);
    } else if (name == "cubic_bezier_to") {
      auto to = point(0, box);
      auto control_a = point(2, box);
      auto control_b = point(4, box);
      if (!to || !control_a || !control_b) return std::nullopt;
      builder.cubic_bezier_to(*to, *control_a, *control_b);
    } else if (name == "arc_to") {
      // The arguments are x and y radius, rotation, two flags, then the end point at 5 and 6. The
      // size is tested up front because `v[2]` to `v[4]` are indexed directly, without the bounds
      // check in `command_point`.
      if (v.size() < 7) return std::nullopt;
      auto radii = point(0, radii_box);
      auto rotation = v[2].as_pixels();
      auto to = point(5, box);
      if (!radii || !rotation || !to) return std::nullopt;
      builder.arc_to(*radii, *rotation, path_truthy(v[3]), path_truthy(v[4]), *to);
    } else if (name == "close") {
      builder.close();
    }
  }
  return builder;
}

NativePath::PrepaintState NativePath::prepaint(const zoda::GlobalElementId*, const InspectorElementId*,
                                               zoda::Bounds<Pixels> bounds, RequestLayoutState&, zoda::Window& window,
                                               zoda::App&) {
  auto builder = outline(bounds, window.scale_factor());
  // An empty state is how `paint` learns to skip this frame; an outline that fails to build ends
  // the same way.
  if (!builder) return std::nullopt;
  auto path = std::move(*builder).build();
  if (!path) return std::nullopt;
  return std::move(*path);
}

std::optional<zoda::Background> NativePath::background() const {
  zoda::Background out;
  // One overload per background kind, each writing through the reference into the local `out`. A
  // false result means a colour did not resolve, and `out` is then discarded.
  struct Resolve {
    zoda::Background& out;
    bool operator()(const spec::BackgroundKind::Solid& solid) const {
      auto color = path_color(solid.color);
      if (!color) return false;
      out = zoda::Background::from(*color);
      return true;
    }
    bool operator()(const spec::BackgroundKind::LinearGradient& gradient) const {
      auto from = path_color(gradient.from.color);
      auto to = path_color(gradient.to.color);
      if (!from || !to) return false;
      out.tag = zoda::color::BackgroundTag::LinearGradient;
      out.gradient_angle_or_pattern_height = gradient.angle;
      out.colors[0] = {*from, gradient.from.percentage};
      out.colors[1] = {*to, gradient.to.percentage};
      return true;
    }
    bool operator()(const spec::BackgroundKind::Slash& slash) const {
      auto color = path_color(slash.color);
      if (!color) return false;
      // `from` replaces the whole background, so the tag and the packed pattern must be set after
      // it or they would be lost.
      out = zoda::Background::from(*color);
      out.tag = zoda::color::BackgroundTag::PatternSlash;
      out.gradient_angle_or_pattern_height = pack_slash_pattern(slash.line_width, slash.interval);
      return true;
    }
    bool operator()(const spec::BackgroundKind::Checkerboard& checkerboard) const {
      auto color = path_color(checkerboard.color);
      if (!color) return false;
      out = zoda::Background::from(*color);
      out.tag = zoda::color::BackgroundTag::Checkerboard;
      out.gradient_angle_or_pattern_height = checkerboard.cell_size;
      return true;
    }
  };
  if (!std::visit(Resolve{out}, background_.kind.value)) return std::nullopt;
  // Only the exact lower-case name picks Oklab; the prelude lower-cases what scripts pass.
  out.color_space = background_.color_space == "oklab" ? zoda::color::ColorSpace::Oklab : zoda::color::ColorSpace::Srgb;
  // Opacity goes on last, so it covers whichever kind was resolved, both gradient colours
  // included.
  return out.opacity(background_.opacity);
}

void NativePath::paint(const zoda::GlobalElementId*, const InspectorElementId*, zoda::Bounds<Pixels>,
                       RequestLayoutState&, PrepaintState& path, zoda::Window& window, zoda::App&) {
  if (!path) return;
  auto fill = background();
  if (!fill) return;
  window.paint_path(std::move(*path), *fill);
  // Moving out of an optional leaves it engaged, so the reset is what marks the path as spent; a
  // second `paint` with the same state would then draw nothing.
  path.reset();
}

}  // namespace rizi_vivuz::path
