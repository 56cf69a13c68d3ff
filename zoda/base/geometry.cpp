/*
 * Formats lengths as text and JSON, centres bounds in an area and resolves edge lengths to pixels,
 * keeping no state between calls.
 */
#include "zoda/base/geometry.h"

#include <charconv>

#include "support/json.h"

namespace zoda::geometry {

namespace {
std::string shortest_float(float v) {
  char buffer[32];
  // to_chars writes no terminator, so the string is cut at the end it returns.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}
}  // namespace

std::string to_string(Pixels v) { return shortest_float(v.value) + "px"; }

std::string to_string(DevicePixels v) { return std::to_string(v.value) + " px (device)"; }

support::json::Value to_json(Pixels v) {
  // NaN is unequal to itself, and infinity minus infinity is NaN, hence not 0; a finite value
  // gives exactly 0.
  if (v.value != v.value || v.value - v.value != 0) return support::json::Value();  // NaN, infinities
  return support::json::Value::from_f32(v.value);
}

std::string to_string(const Size<DevicePixels>& s) {
  return "Size { " + to_string(s.width) + " \u00d7 " + to_string(s.height) + " }";
}

std::string to_string(const Size<Pixels>& s) {
  return "Size { " + to_string(s.width) + " \u00d7 " + to_string(s.height) + " }";
}

Bounds<Pixels> centered_in(const std::optional<Bounds<Pixels>>& visible_area, Size<Pixels> size) {
  if (!visible_area) return Bounds<Pixels>{{}, size};
  const Bounds<Pixels>& area = *visible_area;
  // Clamping comes before centring, so an oversized box starts at the area's edge: with x 100 and
  // width 800, a width of 1000 becomes 800 and x = 100 + 400 - 400 = 100, while 600 gives x = 200.
  Size<Pixels> clamped{min_of(size.width, area.size.width), min_of(size.height, area.size.height)};
  Point<Pixels> origin{area.origin.x + area.size.width / 2 - clamped.width / 2,
                       area.origin.y + area.size.height / 2 - clamped.height / 2};
  return Bounds<Pixels>{origin, clamped};
}

Edges<Pixels> to_pixels(const Edges<DefiniteLength>& edges, const Size<AbsoluteLength>& parent, Pixels rem_size) {
  return Edges<Pixels>{edges.top.to_pixels(parent.height, rem_size), edges.right.to_pixels(parent.width, rem_size),
                       edges.bottom.to_pixels(parent.height, rem_size), edges.left.to_pixels(parent.width, rem_size)};
}

}  // namespace zoda::geometry
