#pragma once
// The glyphs a program registered for Private Use code points, per terminal (both screens
// share them): each an outline in font units with how it is fitted into its cells. The table
// keeps insertion order and at most `max_entries` glyphs; a newer one pushes out the oldest.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "terminal/lib/allocator.h"

namespace terminal::glyph {

struct Point {
  int32_t x = 0;  // font units
  int32_t y = 0;
  uint8_t on_curve = 0;  // 1 on the curve, 0 a control point
};

// Contour end indices and points, in two blocks from one allocator, freed with the outline.
class Outline {
 public:
  Outline() = default;
  Outline(const Outline&) = delete;
  Outline& operator=(const Outline&) = delete;
  Outline(Outline&& o) noexcept { swap(o); }
  Outline& operator=(Outline&& o) noexcept {
    Outline dead;
    swap(o);
    o.swap(dead);
    return *this;
  }
  ~Outline() { release(); }

  // Takes ownership of a block of contour ends allocated with `owner`, then of its points.
  Outline(lib::Allocator owner, uint16_t* ends, size_t contours) : alloc_(owner), ends_(ends), contours_(contours) {}
  void adopt_points(Point* points, size_t count) {
    points_ = points;
    count_ = count;
  }

  std::span<const uint16_t> contour_ends() const { return {ends_, contours_}; }
  std::span<const Point> points() const { return {points_, count_}; }
  // The bytes of both blocks.
  size_t bytes() const { return contours_ * sizeof(uint16_t) + count_ * sizeof(Point); }
  void release();

 private:
  void swap(Outline& o) noexcept;

  lib::Allocator alloc_{};
  uint16_t* ends_ = nullptr;
  size_t contours_ = 0;
  Point* points_ = nullptr;
  size_t count_ = 0;
};

// How the outline is scaled into its cells.
enum class SizeMode : uint8_t { height, advance, contain, cover, stretch };
enum class HAlign : uint8_t { start, center, end };
enum class VAlign : uint8_t { start, center, end, baseline };

// How a glyph sits in its cells, as the program asked.
struct Placement {
  // Fractions of the cells' box left empty: the first and third on opposite sides, as are the
  // second and fourth.
  std::array<double, 4> pad{};
  SizeMode size = SizeMode::height;
  HAlign h_align = HAlign::center;
  VAlign v_align = VAlign::center;
  uint32_t units_per_em = 1000;
  uint32_t advance_width = 1000;
  uint32_t line_height = 1000;
  uint8_t width = 1;  // cells
};

struct Entry {
  Outline outline;
  Placement placement;
};

class Glossary {
 public:
  static constexpr size_t max_entries = 1024;

  const Entry* find(uint32_t cp) const;
  // Registers `entry` for `cp` as the newest glyph, replacing an older registration of it; over
  // `max_entries` the oldest goes. False when memory ran out (nothing changes then).
  bool insert(uint32_t cp, Entry&& entry);
  // Forgets `cp`, keeping the order of the others.
  void remove(uint32_t cp);
  // Frees every glyph and the table.
  void clear_and_free();

  size_t size() const { return cps_.size(); }
  // Registered code points, oldest first.
  std::span<const uint32_t> code_points() const { return cps_; }
  // Memory held: the table and every outline.
  size_t bytes() const;

 private:
  size_t index_of(uint32_t cp) const;
  void erase_at(size_t i);

  // Parallel, in insertion order; a scan of at most 1,024 code points finds one.
  std::vector<uint32_t> cps_;
  std::vector<Entry> entries_;
};

}  // namespace terminal::glyph
