// What a text field's element keeps of its last frame: the laid-out visible lines with their
// start offsets and the metrics they were laid out with. The next frame, hit testing, caret
// movement by rows and the platform's text input read only this record between frames.
//
// Offsets are byte offsets into the display text (the text, the placeholder, or a masked field's
// bullets). A copy shares the line layouts and copies the rest.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "zoda/base/color.h"
#include "zoda/base/small_vec.h"

#include "kit/base/input/base/movement.h"
#include "kit/base/input/editor/display_map/line_layout.h"
#include "zoda/base/geometry.h"
#include "zoda/text_system/font.h"

namespace dedo_rive::input {

class HighlightStyleResolver;

// What a laid-out line was built from, so that a later frame showing the same takes the line as
// it stands instead of styling and shaping it again. A highlighted line is known by the
// highlighter's version of it (its text and runs, wherever the line has moved); a plain line by
// the text's version and its line number.
struct LineLayoutKey {
  size_t line = 0;
  uint64_t text_version = 0;
  uint64_t highlight_version = 0;  // 0: none (plain, or not known)
  bool highlighted = false;
  size_t len = 0;
  zoda::SmallVec<ByteRange, 1> rows;  // the wrap rows within the line
  uint32_t indent = 0;

  // Whether a line laid out under `old` shows what this key asks for.
  bool reuses(const LineLayoutKey& old) const;
};

// What every line of a frame was styled and shaped with.
struct LineLayoutLook {
  zoda::Font font;
  zoda::Pixels font_size;
  uint64_t font_generation = 0;  // fonts loaded since may draw what was missing
  zoda::Hsla color;
  std::shared_ptr<const HighlightStyleResolver> resolver;  // kept alive: its address names it
  std::optional<zoda::Hsla> marker_color;                   // whitespace markers shown

  friend bool operator==(const LineLayoutLook& a, const LineLayoutLook& b);
};

struct LastLayout final : LaidOutLines {
  std::vector<size_t> visible_lines;       // buffer lines laid out, ascending; folded-away lines absent
  std::vector<size_t> line_start_offsets;  // of each entry of `visible_lines`
  std::optional<zoda::Pixels> wrap_width;  // none: soft wrap off
  std::shared_ptr<const std::vector<LineLayout>> lines;
  size_t start_line = 0;
  size_t end_line = 0;  // exclusive, overscan included
  ByteRange visible_range;
  std::optional<zoda::Bounds<zoda::Pixels>> cursor_bounds;  // horizontal scroll included, vertical not
  zoda::Pixels visible_top;  // of the first laid-out row, from the content's top
  zoda::Pixels line_height;
  zoda::Pixels gutter_width;
  zoda::Pixels space_width;
  zoda::Pixels bounds_width;
  bool wrapping_indent = true;
  TextAlign alignment{};
  // The keys of `lines`, one each, and what they were all made with; none when the lines may
  // not be reused (their styles had sources beside the text and its highlighter).
  std::vector<LineLayoutKey> line_keys;
  std::optional<LineLayoutLook> look;

  LastLayout() = default;
  LastLayout(const LastLayout&) = default;
  LastLayout(LastLayout&&) noexcept = default;
  LastLayout& operator=(const LastLayout&) = default;
  LastLayout& operator=(LastLayout&&) noexcept = default;
  ~LastLayout() = default;

  // The layout of a buffer line, when it was laid out.
  const LineLayout* line(size_t buffer_line) const;
  LayoutParams params() const { return {line_height, space_width, bounds_width, alignment}; }
  // The lines shapes are built against.
  size_t laid_out_count() const;

  // LaidOutLines
  size_t line_count() const override { return laid_out_count(); }
  size_t buffer_row(size_t i) const override { return visible_lines[i]; }
  size_t line_start(size_t i) const override { return line_start_offsets[i]; }
  size_t display_rows(size_t i) const override;
  std::optional<size_t> line_for_row(size_t buffer_row) const override;
  std::optional<PixelPoint> position_for_index(size_t i, size_t index, bool affinity) const override;
  std::optional<IndexWithAffinity> closest_index_for_position(size_t i, PixelPoint point) const override;
  float row_height() const override { return line_height.value; }
  // From the text origin, which the scroll offset has already moved.
  float first_line_top() const override { return visible_top.value; }
  float text_x() const override { return gutter_width.value; }
  // The exact hit within the i-th line (relative to its block); none off its text.
  std::optional<size_t> index_for_position(size_t i, PixelPoint point) const;
};

// The key the width of the longest line is cached under (measured only with soft wrap off).
struct LongestLineKey {
  uint64_t revision = 0;
  size_t line = 0;
  size_t len = 0;
  zoda::Font font;
  zoda::Pixels font_size;
  std::optional<zoda::Pixels> wrap_width;

  friend bool operator==(const LongestLineKey& a, const LongestLineKey& b);
};

struct LongestLine {
  LongestLineKey key;
  zoda::Pixels width;
};

}  // namespace dedo_rive::input
