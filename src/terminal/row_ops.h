// What the grid painter draws for each row of a terminal, built once per row and reused while
// the row's cells stay the same shared list: background fills, sprite characters, icon glyphs
// from the symbols font and shaped text runs. A run joins neighbouring cells of one style into
// one shaped line laid on the cell grid, so that font fallback and, when enabled, programming
// ligatures work on whole words while every cell's cluster is drawn in its own cells, whatever
// the shaper made of it. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/vt/snapshot.h"
#include "zoda/base/color.h"
#include "zoda/base/geometry.h"
#include "zoda/fwd.h"
#include "zoda/text_system/font.h"
#include "zoda/text_system/line.h"

namespace zoda::text_system {
class TextSystem;
class WindowTextSystem;
}  // namespace zoda::text_system

namespace mirvo_app::terminal {

// Columns [start, end) in an opaque background colour.
struct FillOp {
  uint16_t start = 0;
  uint16_t end = 0;
  zoda::Hsla color;
};

// A cell drawn as geometry (box drawing, blocks, braille, Powerline).
struct SpriteOp {
  std::string text;
  uint16_t column = 0;
  zoda::Hsla color;
};

// An icon from the symbols font, placed in its cell: offsets from the cell's top-left corner to
// the glyph's baseline origin.
struct GlyphOp {
  uint16_t column = 0;
  float dx = 0;
  float dy = 0;
  zoda::text_system::FontId font;
  zoda::text_system::GlyphId glyph;
  float font_size = 0;
  zoda::Hsla color;
};

// Where a shaped run's glyphs stand when painted.
struct GlyphPlaces {
  // 0: as the shaper laid them. Else on cells of this width: the k-th glyph k cells from the
  // run's start plus the offset the shaper gave it from its pen, or at `x` when that is given.
  float cell_width = 0;
  uint16_t columns = 0;  // the cells the run covers
  std::vector<float> x;  // each glyph's x from the run's start, in the shaper's order
};

// A shaped run starting at `column`, painted with its one style on its cells.
struct TextOp {
  std::shared_ptr<const zoda::text_system::LineLayout> layout;
  zoda::text_system::PaintRun style;
  uint16_t column = 0;
  GlyphPlaces places;
};

using RowOp = std::variant<FillOp, SpriteOp, GlyphOp, TextOp>;

// What the cached operations were built for: any change rebuilds every row.
struct RowOpsKey {
  std::string family;
  float cell_width = 0;
  float cell_height = 0;
  uint64_t fonts_added = 0;
  float font_size = 0;
  bool ligatures = false;
  friend bool operator==(const RowOpsKey&, const RowOpsKey&) = default;
};

struct RowOpsEntry {
  vt::Row cells;  // the snapshot's shared list the operations were built from
  std::vector<RowOp> ops;
  std::optional<uint16_t> split;  // the cursor column the row was split at (ligatures on)
};

struct PaintedGrid;  // paint_grid.cpp

// One entry per snapshot row, top to bottom, valid for `key`.
struct RowOpsCache {
  std::vector<RowOpsEntry> rows;
  std::optional<RowOpsKey> key;
  // What the grid's last paint drew and from what, so that a frame that would draw the same
  // replays it instead.
  std::shared_ptr<PaintedGrid> painted;
};

// The key of the settings in effect, for cells of this size.
RowOpsKey current_row_ops_key(zoda::Size<zoda::Pixels> cell);

// Brings the cache up to the snapshot: drops everything when the key changed or every row was
// rebuilt, then rebuilds the rows whose cell list (by identity) or cursor split changed.
// Returns how many rows were rebuilt.
size_t update_row_ops(RowOpsCache& cache, const vt::Snapshot& snapshot, const RowOpsKey& key,
                      zoda::text_system::WindowTextSystem& text_system);

// One row's operations.
std::vector<RowOp> build_row_ops(const std::vector<vt::Cell>& cells, std::optional<uint16_t> split,
                                 const RowOpsKey& key, zoda::text_system::WindowTextSystem& text_system);

// Paints a row's sprites, icons and text runs (fills are painted before, for all rows at once)
// with `origin` the top-left corner of the row's first cell.
void paint_row_ops(std::span<const RowOp> ops, zoda::Point<zoda::Pixels> origin, zoda::Size<zoda::Pixels> cell,
                   zoda::Window& window, zoda::App& app);

// Paints one shaped run of one style with its top-left corner at `origin`, centred in a line of
// `line_height`, its glyphs where `places` says: its glyphs, then its underline and
// strikethrough. Unlike a shaped line's own painting it opens no layer, so that a frame
// replaying it copies its primitives whole.
void paint_text_run(const zoda::text_system::LineLayout& layout, const zoda::text_system::PaintRun& style,
                    zoda::Point<zoda::Pixels> origin, zoda::Pixels line_height, zoda::Window& window,
                    const GlyphPlaces& places = {});

// The symbols font's glyph for a private-use character that `font` lacks: the glyph and its box
// in font units (y up), and the font's units per em.
struct IconGlyph {
  zoda::text_system::FontId font;
  zoda::text_system::GlyphId glyph;
  float x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  uint32_t units_per_em = 0;
};
std::optional<IconGlyph> fallback_icon(std::string_view text, const zoda::text_system::Font& font,
                                       zoda::text_system::TextSystem& text_system);

// The font size at which a cell's cluster fits its cells (two for a wide one) of `cell_width`,
// when at `font_size` it is wider: for any non-ASCII text but a single character `font` has (a
// fallback glyph, a base with marks, an emoji sequence).
std::optional<float> fallback_size(const vt::Cell& cell, const zoda::text_system::Font& font,
                                   zoda::text_system::WindowTextSystem& text_system, float cell_width,
                                   float font_size);

// A shaped run's places on its cells, `columns` of `cell_width` from its start: `starts` are the
// byte offsets where the run's cells begin in its text (rising, the first 0; none when each cell
// is one byte), the k-th cell at the run's column k and the last reaching to `columns` (a wide
// cell). Each glyph goes to the
// cell its cluster starts in, in the order of the cells whatever the shaper's order, at that
// cell's left edge plus its offset among the cell's glyphs; glyphs that would reach past their
// cells (up to the next cell that draws anything, or the run's end) by more than a pixel are
// pressed together so that they do not. A run of a glyph for each cell in their order needs no
// positions of its own (`x` stays empty).
GlyphPlaces lay_on_cells(const zoda::text_system::LineLayout& shaped, std::span<const uint32_t> starts,
                         uint16_t columns, float cell_width);

// Whether a run of `text` is shaped with the ligature features: always when `enabled`, except
// that in "JetBrains Mono" a plain ASCII run without two operator characters side by side has
// nothing to join and keeps them off.
bool run_ligatures(std::string_view family, std::string_view text, bool enabled);

// The family of the private-use icons.
inline constexpr std::string_view symbols_family = "Symbols Nerd Font";

}  // namespace mirvo_app::terminal
