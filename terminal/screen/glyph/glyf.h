#pragma once
// Reads one simple glyph in the layout of a TrueType "glyf" record (big-endian): contour
// count, bounding box, contour end indices, instruction length and instructions, one flag per
// point (with repeats), then x and y deltas. Composite glyphs and hinted ones are refused.
// Every block the outline needs is asked for at once, and no request may exceed
// `max_block_bytes`: an outline that would is `PayloadTooLarge` (5,461 points at most).
#include <cstddef>
#include <cstdint>
#include <span>

#include "terminal/expected.h"
#include "terminal/lib/allocator.h"
#include "terminal/screen/glyph/glossary.h"

namespace terminal::glyph {

inline constexpr size_t max_block_bytes = 65'536;

enum class GlyfError : uint8_t {
  MalformedPayload,      // truncated, end indices not increasing, a repeat past the end, overflow
  PayloadTooLarge,       // a block over `max_block_bytes`
  CompositeUnsupported,  // a negative contour count
  HintingUnsupported,    // instructions present
  OutOfMemory,
};

Expected<Outline, GlyfError> read_glyf(std::span<const uint8_t> record, lib::Allocator alloc);

}  // namespace terminal::glyph
