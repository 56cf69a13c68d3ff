// Lengths and shapes: logical `Pixels`, `Rems`, device `ScaledPixels` and `DevicePixels`, the
// composite lengths of styles, and `Point`, `Size`, `Bounds`, `Edges` and `Corners` over any of
// them. Plain copyable values.
//
// Pixel values compare in the total order of 32-bit floats (-0 below +0, NaN ordered by its bits),
// so sorting, caching and layout never meet a value unequal to itself. The composite lengths of
// styles compare as plain floats (0 equals -0), as style equality asks.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>

namespace support::json {
class Value;
}

namespace zoda::geometry {

// The key under which floats sort in their total order: negative values flip their magnitude bits.
constexpr int32_t total_order_key(float v) {
  int32_t bits = std::bit_cast<int32_t>(v);
  return bits ^ static_cast<int32_t>(static_cast<uint32_t>(bits >> 31) >> 1);
}

// The float a total-order key stands for (the key transform is its own inverse).
constexpr float from_total_order_key(int32_t key) {
  return std::bit_cast<float>(key ^ static_cast<int32_t>(static_cast<uint32_t>(key >> 31) >> 1));
}

// A float length with total-order comparisons and component-wise arithmetic.
template <class Tag>
struct FloatUnit {
  float value = 0;

  constexpr FloatUnit() = default;
  constexpr explicit FloatUnit(float v) : value(v) {}

  friend constexpr bool operator==(FloatUnit a, FloatUnit b) { return total_order_key(a.value) == total_order_key(b.value); }
  friend constexpr auto operator<=>(FloatUnit a, FloatUnit b) { return total_order_key(a.value) <=> total_order_key(b.value); }
  friend constexpr FloatUnit operator+(FloatUnit a, FloatUnit b) { return FloatUnit(a.value + b.value); }
  friend constexpr FloatUnit operator-(FloatUnit a, FloatUnit b) { return FloatUnit(a.value - b.value); }
  friend constexpr FloatUnit operator-(FloatUnit a) { return FloatUnit(-a.value); }
  friend constexpr FloatUnit operator*(FloatUnit a, float f) { return FloatUnit(a.value * f); }
  friend constexpr FloatUnit operator/(FloatUnit a, float f) { return FloatUnit(a.value / f); }
  constexpr FloatUnit& operator+=(FloatUnit o) { value += o.value; return *this; }
  constexpr FloatUnit& operator-=(FloatUnit o) { value -= o.value; return *this; }
};

struct PixelsTag {};
struct RemsTag {};
struct ScaledPixelsTag {};

// Logical pixels: what elements, styles and text work in.
using Pixels = FloatUnit<PixelsTag>;
// Multiples of the window's rem size (16 px unless the window sets another).
using Rems = FloatUnit<RemsTag>;
// Device pixels as floats: logical pixels times the display's scale factor.
using ScaledPixels = FloatUnit<ScaledPixelsTag>;

constexpr Pixels px(float v) { return Pixels(v); }
constexpr Rems rems(float v) { return Rems(v); }

// Whole physical pixels.
struct DevicePixels {
  int32_t value = 0;
  friend constexpr bool operator==(DevicePixels, DevicePixels) = default;
  friend constexpr auto operator<=>(DevicePixels, DevicePixels) = default;
};

// "12.5px": the shortest text that reads back as the same float.
std::string to_string(Pixels v);
// "800 px (device)".
std::string to_string(DevicePixels v);
// A finite value as a JSON number in its shortest form; NaN and the infinities as null.
support::json::Value to_json(Pixels v);

// Pixels or rems. Lengths of styles compare by unit, then as floats.
struct AbsoluteLength {
  enum class Unit : uint8_t { Pixels, Rems };
  Unit unit = Unit::Pixels;
  float value = 0;

  constexpr AbsoluteLength() = default;
  constexpr AbsoluteLength(Pixels p) : unit(Unit::Pixels), value(p.value) {}
  constexpr AbsoluteLength(Rems r) : unit(Unit::Rems), value(r.value) {}

  constexpr Pixels to_pixels(Pixels rem_size) const { return unit == Unit::Pixels ? Pixels(value) : Pixels(value * rem_size.value); }
  friend constexpr bool operator==(AbsoluteLength, AbsoluteLength) = default;
};

// An absolute length or a fraction of a base length (1.0 is the whole base).
struct DefiniteLength {
  enum class Kind : uint8_t { Pixels, Rems, Fraction };
  Kind kind = Kind::Pixels;
  float value = 0;

  constexpr DefiniteLength() = default;
  constexpr DefiniteLength(Pixels p) : kind(Kind::Pixels), value(p.value) {}
  constexpr DefiniteLength(Rems r) : kind(Kind::Rems), value(r.value) {}
  constexpr DefiniteLength(AbsoluteLength a)
      : kind(a.unit == AbsoluteLength::Unit::Pixels ? Kind::Pixels : Kind::Rems), value(a.value) {}
  static constexpr DefiniteLength fraction(float f) {
    DefiniteLength d;
    d.kind = Kind::Fraction;
    d.value = f;
    return d;
  }

  // Resolved against a base length (for fractions) and the rem size.
  constexpr Pixels to_pixels(AbsoluteLength base, Pixels rem_size) const {
    switch (kind) {
      case Kind::Pixels: return Pixels(value);
      case Kind::Rems: return Pixels(value * rem_size.value);
      case Kind::Fraction: return Pixels(value * base.to_pixels(rem_size).value);
    }
    return Pixels(value);
  }
  friend constexpr bool operator==(DefiniteLength, DefiniteLength) = default;
};

// A definite length or auto (left to layout).
struct Length {
  enum class Kind : uint8_t { Pixels, Rems, Fraction, Auto };
  Kind kind = Kind::Auto;
  float value = 0;

  constexpr Length() = default;
  constexpr Length(Pixels p) : kind(Kind::Pixels), value(p.value) {}
  constexpr Length(Rems r) : kind(Kind::Rems), value(r.value) {}
  constexpr Length(AbsoluteLength a) : Length(DefiniteLength(a)) {}
  constexpr Length(DefiniteLength d) : kind(static_cast<Kind>(d.kind)), value(d.value) {}
  static constexpr Length auto_() { return Length(); }
  static constexpr Length fraction(float f) { return DefiniteLength::fraction(f); }

  constexpr bool is_auto() const { return kind == Kind::Auto; }
  friend constexpr bool operator==(Length, Length) = default;
};

constexpr DefiniteLength relative(float fraction) { return DefiniteLength::fraction(fraction); }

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

// "Size { 800 px (device) × 600 px (device) }".
std::string to_string(const Size<DevicePixels>& s);
std::string to_string(const Size<Pixels>& s);

template <class T>
constexpr T max_of(T a, T b) { return a < b ? b : a; }
template <class T>
constexpr T min_of(T a, T b) { return b < a ? b : a; }

// A rectangle: the top-left corner (y grows downwards) and the size.
template <class T>
struct Bounds {
  Point<T> origin{};
  Size<T> size{};

  constexpr T right() const { return origin.x + size.width; }
  constexpr T bottom() const { return origin.y + size.height; }

  // The top and left edges are inside, the bottom and right edges outside.
  constexpr bool contains(Point<T> p) const {
    return origin.x <= p.x && p.x < right() && origin.y <= p.y && p.y < bottom();
  }

  // The overlap; disjoint bounds give a zero extent, at the larger origin, along each axis on
  // which they do not overlap.
  constexpr Bounds intersect(const Bounds& other) const {
    T left = max_of(origin.x, other.origin.x);
    T top = max_of(origin.y, other.origin.y);
    T r = max_of(min_of(right(), other.right()), left);
    T b = max_of(min_of(bottom(), other.bottom()), top);
    return Bounds{{left, top}, {r - left, b - top}};
  }

  friend constexpr bool operator==(const Bounds&, const Bounds&) = default;
};

// Bounds of `size` centred on a display's visible area, the size clamped to that area per axis;
// without a display, at the origin with the size unchanged. The App's form, which picks the
// display by id or takes the primary one, asks the platform for the visible area and calls this.
Bounds<Pixels> centered_in(const std::optional<Bounds<Pixels>>& visible_area, Size<Pixels> size);

template <class T>
struct Edges {
  T top{};
  T right{};
  T bottom{};
  T left{};

  static constexpr Edges all(T v) { return Edges{v, v, v, v}; }
  friend constexpr bool operator==(const Edges&, const Edges&) = default;
};

// Definite edge lengths resolved to pixels: fractions of the parent's height for top and bottom,
// of its width for right and left; rems times the rem size.
Edges<Pixels> to_pixels(const Edges<DefiniteLength>& edges, const Size<AbsoluteLength>& parent, Pixels rem_size);

template <class T>
struct Corners {
  T top_left{};
  T top_right{};
  T bottom_right{};
  T bottom_left{};

  static constexpr Corners all(T v) { return Corners{v, v, v, v}; }
  friend constexpr bool operator==(const Corners&, const Corners&) = default;
};

}  // namespace zoda::geometry

namespace zoda {
using geometry::AbsoluteLength;
using geometry::Bounds;
using geometry::Corners;
using geometry::DefiniteLength;
using geometry::DevicePixels;
using geometry::Edges;
using geometry::Length;
using geometry::Pixels;
using geometry::Point;
using geometry::px;
using geometry::relative;
using geometry::Rems;
using geometry::rems;
using geometry::ScaledPixels;
using geometry::Size;
}  // namespace zoda
