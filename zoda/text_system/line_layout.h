// Shaped lines and the two-frame cache that keeps them.
//
// A window redraws the same lines frame after frame. The cache keeps every shaped single line
// (`LineLayout`) and every wrapped line (`WrappedLineLayout`) of the frame being drawn and of the
// frame before it: a line is found in the current frame, taken over from the previous one, or
// shaped anew by the platform. `finish_frame` ends the frame, so a line no frame asked for during
// a whole frame is dropped. Marks record how far the current frame's lists of the lines it used
// have grown, so replayed views can carry their lines forward without looking them up
// (`reuse_layouts`) and rolled-back drawing can take its lines off the lists
// (`truncate_layouts`). A new font generation empties both frames.
//
// The cache may be used from any thread, behind one reader-writer lock with upgradable reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zoda/base/geometry.h"
#include "zoda/base/shared_string.h"
#include "zoda/base/small_vec.h"
#include "zoda/text_system/font.h"

namespace zoda::platform::text_system {
class PlatformTextSystem;
}

namespace zoda::text_system {
struct FontGeneration;  // zoda/text_system/font_generation.h
}

namespace zoda::text_system::line_layout {

struct PositionedGlyph {
  GlyphId id;
  Point<Pixels> position;  // x from the line's start; y the shaper's offset from the baseline
  size_t index = 0;        // byte offset of the first character the glyph draws
  bool is_emoji = false;
  // Cutting the text where this glyph's cluster starts may shape either side differently
  // (kerning, ligatures, contextual forms): a piece cut there must be shaped again.
  bool unsafe_to_break = false;
  Pixels advance;  // how far the pen moves after the glyph
};

// The glyphs of one font, in visual order.
struct GlyphRun {
  FontId font_id;
  std::vector<PositionedGlyph> glyphs;
};

// One line shaped by the platform. Immutable once made; shared.
struct LineLayout {
  Pixels font_size;
  Pixels width;
  Pixels ascent;
  Pixels descent;  // a positive distance below the baseline
  std::vector<GlyphRun> runs;
  size_t len = 0;  // bytes of the shaped text

  // The index of the last glyph at or before x (0 before the first); none at or beyond the width.
  std::optional<size_t> index_for_x(Pixels x) const;
  // The index of the glyph boundary nearest to x; ties go to the earlier one.
  size_t closest_index_for_x(Pixels x) const;
};

// The first glyph of the next row.
struct WrapPoint {
  size_t run_ix = 0;
  size_t glyph_ix = 0;
  friend constexpr bool operator==(WrapPoint, WrapPoint) = default;
};

struct WrappedLineLayout {
  std::shared_ptr<const LineLayout> unwrapped_layout;
  SmallVec<WrapPoint, 1> wrap_boundaries;
  std::optional<Pixels> wrap_width;

  // Where the index lies: x within its row, y the row's top. An index at a wrap point belongs
  // to the end of the earlier row. None past the end of the text.
  std::optional<Point<Pixels>> position_for_index(size_t index, Pixels line_height) const;
  // The index at a point, or, outside the text, the failure carries the nearest boundary: the
  // row's start or end, or 0 below the last row.
  std::expected<size_t, size_t> _index_for_position(Point<Pixels> position, Pixels line_height) const;
  // The unwrapped width (at most the wrap width) by the rows' height.
  Size<Pixels> size(Pixels line_height) const;
};

// How far the current frame's key lists had grown, under which font generation.
struct LineLayoutMark {
  uint64_t font_generation = 0;
  size_t lines = 0;
  size_t wrapped_lines = 0;
  friend constexpr bool operator==(LineLayoutMark, LineLayoutMark) = default;
};

// What a wrapped line may be broken at: characters of words, before which no break is placed.
bool is_wrap_word_char(char32_t c);

class LineLayoutCache {
 public:
  // The platform that shapes misses and the font generation counter of the text system.
  LineLayoutCache(std::shared_ptr<platform::text_system::PlatformTextSystem> platform,
                  std::shared_ptr<const FontGeneration> font_generation);
  ~LineLayoutCache();
  LineLayoutCache(const LineLayoutCache&) = delete;
  LineLayoutCache& operator=(const LineLayoutCache&) = delete;

  // The line snapped to a grid of `forced_width` when one is given. Copies the text only when a
  // new entry is stored.
  std::shared_ptr<const LineLayout> layout_line(std::string_view text, Pixels font_size, std::span<const FontRun> runs,
                                                std::optional<Pixels> forced_width = std::nullopt);
  // The same, keeping a cheap copy of the shared text when storing.
  std::shared_ptr<const LineLayout> layout_shared_line(const SharedString& text, Pixels font_size,
                                                std::span<const FontRun> runs,
                                                std::optional<Pixels> forced_width = std::nullopt);
  // The line broken at `wrap_width` into at most `line_limit` rows. The limit is part of the
  // key: a line laid out with a limit is never handed to a caller that asked for another.
  std::shared_ptr<const WrappedLineLayout> layout_wrapped_line(const SharedString& text, Pixels font_size,
                                                               std::span<const FontRun> runs,
                                                               std::optional<Pixels> wrap_width,
                                                               std::optional<size_t> line_limit);

  LineLayoutMark current_mark();
  // Carries the lines that entered the previous frame between the two marks into this frame.
  void reuse_layouts(LineLayoutMark start, LineLayoutMark end);
  // Cuts the current frame's key lists back to the mark (the maps keep their entries).
  void truncate_layouts(LineLayoutMark mark);
  void finish_frame();
  // Empties both frames when the font generation moved; returns the generation.
  uint64_t clear_if_font_generation_changed();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zoda::text_system::line_layout

namespace zoda::text_system {
using line_layout::GlyphRun;
using line_layout::LineLayout;
using line_layout::LineLayoutCache;
using line_layout::LineLayoutMark;
using line_layout::PositionedGlyph;
using line_layout::WrappedLineLayout;
using line_layout::WrapPoint;
}  // namespace zoda::text_system
