/*
 * Parses one record in a single forward pass, with one `Reader` carrying the position through
 * every step. The data fixes the order: the last contour end gives the point count, which sizes
 * the point block, and the flags decide how many bytes each later delta takes. The flags are
 * parked in the points themselves, so they need no scratch buffer.
 */
#include "terminal/screen/glyph/glyf.h"

#include <limits>

#include "terminal/lib/limited_allocator.h"

namespace terminal::glyph {
namespace {

// Point flag bits.
constexpr uint8_t on_curve_bit = 0x01;
constexpr uint8_t x_short = 0x02;
constexpr uint8_t y_short = 0x04;
constexpr uint8_t repeat = 0x08;
constexpr uint8_t x_same_or_positive = 0x10;
constexpr uint8_t y_same_or_positive = 0x20;

// Big-endian reads that fail past the end.
struct Reader {
  std::span<const uint8_t> bytes;
  // Never passes `bytes.size()`, so the subtractions below cannot wrap; the jump to 10 in
  // `read_glyf` relies on its size check for this.
  size_t at = 0;

  bool u8(uint8_t& out) {
    if (bytes.size() - at < 1) return false;
    out = bytes[at++];
    return true;
  }
  bool u16(uint16_t& out) {
    if (bytes.size() - at < 2) return false;
    out = static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
    at += 2;
    return true;
  }
};

// One axis of deltas, summed into `coord` of each point. The flag byte is still in `on_curve`.
template <int32_t Point::*coord>
bool read_axis(Reader& r, std::span<Point> points, uint8_t short_bit, uint8_t same_bit) {
  int64_t sum = 0;
  for (Point& p : points) {
    const uint8_t flags = p.on_curve;
    if (flags & short_bit) {
      uint8_t d = 0;
      if (!r.u8(d)) return false;
      // A short delta is a magnitude whose sign sits in `same_bit`: byte 5 adds 5 with the bit set
      // and subtracts 5 without it.
      sum += (flags & same_bit) ? d : -int64_t{d};
    } else if (!(flags & same_bit)) {
      // A signed 16-bit delta, so 0xFFFE adds -2. With `same_bit` alone set no bytes are read and
      // the point keeps the previous coordinate.
      uint16_t d = 0;
      if (!r.u16(d)) return false;
      sum += static_cast<int16_t>(d);
    }
    if (sum < std::numeric_limits<int32_t>::min() || sum > std::numeric_limits<int32_t>::max()) return false;
    p.*coord = static_cast<int32_t>(sum);
  }
  return true;
}

// A block of `n` (at most 65,536) values through the limited allocator; null with an error when
// refused.
template <class T>
T* take(lib::LimitedAllocator& limited, size_t n, uint8_t align_log2, GlyfError& error) {
  if (n == 0) return nullptr;
  auto* block = static_cast<T*>(limited.allocator().alloc(n * sizeof(T), align_log2));
  if (!block) error = limited.exceeded ? GlyfError::PayloadTooLarge : GlyfError::OutOfMemory;
  return block;
}

}  // namespace

Expected<Outline, GlyfError> read_glyf(std::span<const uint8_t> record, lib::Allocator alloc) {
  using Fail = Unexpected<GlyfError>;
  Reader r{record};
  uint16_t raw_contours = 0;
  if (record.size() < 10 || !r.u16(raw_contours)) return Fail(GlyfError::MalformedPayload);
  const int16_t contours = static_cast<int16_t>(raw_contours);
  if (contours < 0) return Fail(GlyfError::CompositeUnsupported);
  r.at = 10;  // past the bounding box
  if (contours == 0) {
    uint16_t instructions = 0;
    // A failed read is no error here: a record that stops after the bounding box is an empty
    // outline.
    if (r.u16(instructions) && instructions != 0) return Fail(GlyfError::HintingUnsupported);
    return Outline();
  }

  lib::LimitedAllocator limited(alloc, max_block_bytes);
  GlyfError error = GlyfError::MalformedPayload;
  // Owned by `outline` as soon as they exist, so every failure below frees them.
  uint16_t* ends = take<uint16_t>(limited, static_cast<size_t>(contours), 1, error);
  if (!ends) return Fail(error);
  Outline outline(alloc, ends, static_cast<size_t>(contours));
  for (int i = 0; i < contours; ++i) {
    if (!r.u16(ends[i])) return Fail(GlyfError::MalformedPayload);
    // Strictly rising ends make the last one the largest, so it alone gives the point count: ends
    // 3 and 7 mean 8 points.
    if (i > 0 && ends[i] <= ends[i - 1]) return Fail(GlyfError::MalformedPayload);
  }
  uint16_t instructions = 0;
  if (!r.u16(instructions)) return Fail(GlyfError::MalformedPayload);
  if (instructions != 0) return Fail(GlyfError::HintingUnsupported);

  const size_t count = size_t{ends[contours - 1]} + 1;
  Point* points = take<Point>(limited, count, 2, error);
  if (!points) return Fail(error);
  for (size_t i = 0; i < count; ++i) points[i] = Point{};
  outline.adopt_points(points, count);

  // Flags first, kept whole in `on_curve` until the coordinates are read.
  for (size_t i = 0; i < count;) {
    uint8_t flags = 0;
    if (!r.u8(flags)) return Fail(GlyfError::MalformedPayload);
    points[i++].on_curve = flags;
    if (flags & repeat) {
      uint8_t times = 0;
      // `i` is already past the flag's own point: with 8 points, a first flag may repeat 7 times
      // but not 8.
      if (!r.u8(times) || times > count - i) return Fail(GlyfError::MalformedPayload);
      for (; times > 0; --times) points[i++].on_curve = flags;
    }
  }
  const std::span<Point> all(points, count);
  if (!read_axis<&Point::x>(r, all, x_short, x_same_or_positive) ||
      !read_axis<&Point::y>(r, all, y_short, y_same_or_positive)) {
    return Fail(GlyfError::MalformedPayload);
  }
  // Must wait for both axes, as the y pass still needs the other flag bits.
  for (Point& p : all) p.on_curve &= on_curve_bit;
  return outline;
}

}  // namespace terminal::glyph
