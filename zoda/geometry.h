// Geometry of windows and displays: lengths in logical pixels, points, sizes and rectangles.
#pragma once

#include <compare>

namespace zoda::geometry {

// A length in logical pixels (device pixels divided by the scale factor).
struct Pixels {
  float value = 0.0f;
  friend constexpr auto operator<=>(Pixels, Pixels) = default;
};

constexpr Pixels px(float value) { return Pixels{value}; }

template <class T>
struct Point {
  T x{};
  T y{};
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

template <class T>
struct Size {
  T width{};
  T height{};
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// A rectangle: its top-left corner and its size (y grows downwards).
template <class T>
struct Bounds {
  Point<T> origin;
  Size<T> size;
  friend constexpr bool operator==(const Bounds&, const Bounds&) = default;
};

}  // namespace zoda::geometry

namespace zoda {
using geometry::Bounds;
using geometry::Pixels;
using geometry::Point;
using geometry::px;
using geometry::Size;
}  // namespace zoda
