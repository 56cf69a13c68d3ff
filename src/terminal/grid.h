// A terminal pane's grid: the emulator together with its geometry and its link to the core, the
// measures that turn the terminal font and a pane's area into cells, and the display facts that
// tell the core how the pane looks (default colours and cell size). UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/vt/image_cache.h"
#include "src/vt/vt.h"
#include "support/json.h"
#include "zoda/async/time.h"
#include "zoda/base/geometry.h"
#include "zoda/text_system/font.h"

namespace zoda::window {
class Window;
}

namespace mirvo_app::mrc {
class Core;
}

namespace mirvo_app::terminal {

struct RowOpsCache;

// A cell or grid size in cells.
struct GridSize {
  uint16_t cols = 0;
  uint16_t rows = 0;
  friend constexpr bool operator==(const GridSize&, const GridSize&) = default;
};

// A cell's width and height in logical pixels.
struct CellSize {
  float width = 0;
  float height = 0;
  friend constexpr bool operator==(const CellSize&, const CellSize&) = default;
};

// A cell's width and height in device pixels.
struct CellPx {
  uint32_t width = 0;
  uint32_t height = 0;
  friend constexpr bool operator==(const CellPx&, const CellPx&) = default;
};

// What was last told to the core on this connection, so that nothing goes twice.
struct DisplayFacts {
  bool sent = false;  // facts were produced on this connection
  uint32_t cell_width = 0;
  uint32_t cell_height = 0;
  vt::Rgb foreground;
  vt::Rgb background;
  vt::Rgb cursor;
};

// The cursor cell as last painted, for the input method's caret rectangle.
struct ImeCell {
  bool known = false;
  zoda::Point<zoda::Pixels> origin;
  zoda::Size<zoda::Pixels> size;
};

// The scrollbar as last painted, window coordinates.
struct Scrollbar {
  zoda::Bounds<zoda::Pixels> thumb;
  zoda::Bounds<zoda::Pixels> track;
};

// The cells of a hovered link on one viewport row, columns inclusive.
struct LinkSpan {
  uint16_t row = 0;
  uint16_t first = 0;
  uint16_t last = 0;
  friend constexpr bool operator==(const LinkSpan&, const LinkSpan&) = default;
};

// The cell size in device pixels: each side max(round(side x scale), 1), halves away from zero.
CellPx device_cell(CellSize cell, float scale);

struct Grid {
  // A grid around a fresh emulator of `cols` x `rows`, with 9 x 18 cells at scale 1 and no
  // channel yet.
  Grid(uint16_t cols, uint16_t rows, std::shared_ptr<mrc::Core> core);
  // Around an emulator made already (`vt` is not null).
  Grid(std::unique_ptr<vt::Vt> vt, std::shared_ptr<mrc::Core> core);
  ~Grid();
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;

  // Stores the cell size and scale, gives the emulator the theme in effect and, when the size
  // in cells or device pixels changed, resizes it and tells the core (kind 3, then the replies
  // the resize produced).
  void fit(uint16_t cols, uint16_t rows, float cell_width, float cell_height, float scale);
  // `fit` as a frame asks for it: a new size is taken at once unless the emulator took one less
  // than `refit_interval` before `now`, when it waits (rewrapping a long history at every size
  // of a drag or a storm of resizes would hold the UI thread) and the time it is due is returned:
  // the caller asks for a frame then. The grid keeps its last size meanwhile: painting clips or
  // pads it. The emulator's first size and a size that comes back before it was due wait for
  // nothing.
  std::optional<zoda::Instant> fit_paced(GridSize size, CellSize cell, float scale, zoda::Instant now);
  // The attach's answer: the next `bytes` of output replay the screen as the core wrote it for
  // `written_for` (the size the view attached with), line breaks and cursor moves counted for
  // that many rows. The emulator takes that size until they are in and then the size the pane
  // took meanwhile, as the core does when it is told that size after writing the replay.
  void take_replay(GridSize written_for, uint64_t bytes);
  // Feeds output to the emulator, giving it the pane's size where the replay ends.
  void feed(std::string_view bytes);
  // No more of a replay comes (the stream ended, or a new connection starts): the emulator takes
  // the pane's size now.
  void end_replay();
  // The size and device cell the pane last gave the grid: the emulator's, or the one waiting for
  // the replay to be in.
  GridSize size_taken() const { return held ? held->size : GridSize{vt->cols, vt->rows}; }
  CellPx cell_px_taken() const { return held ? held->cell_px : cell_px; }
  // Gives the emulator the theme; on a connection, sends the display facts (kind 5) when they
  // differ from what this connection was last told.
  void refresh_theme(const vt::TerminalTheme& theme, uint32_t cell_width, uint32_t cell_height);
  // The cell size in device pixels from the stored cell and scale.
  CellPx device_cell() const { return terminal::device_cell(cell, scale); }

  // The emulator of the current connection; never null.
  std::unique_ptr<vt::Vt> vt;
  // The last pointer position over the pane, window coordinates.
  std::optional<zoda::Point<zoda::Pixels>> pointer;
  // The cells of the hovered link, underlined by painting.
  std::vector<LinkSpan> link_spans;
  // Mouse buttons pressed over the pane and not yet released, each once.
  std::vector<uint8_t> pressed_buttons;
  // The top-left corner of cell (0, 0) as last painted, window coordinates.
  zoda::Point<zoda::Pixels> origin;
  ImeCell ime_cell;
  std::optional<Scrollbar> scrollbar;
  // The input method's composition text.
  std::optional<std::string> marked_text;
  // The stream channel of the current connection; none before attach succeeds and after the
  // stream ended or the core was lost.
  std::optional<uint32_t> channel;
  DisplayFacts facts;
  std::shared_ptr<mrc::Core> core;
  // Kitty images converted for drawing, kept between frames.
  vt::ImageCache images;
  // Each row's drawing operations, kept between frames by the grid painter; it owns the type.
  std::unique_ptr<RowOpsCache, void (*)(RowOpsCache*)> row_ops;
  CellSize cell{9, 18};
  CellPx cell_px{9, 18};
  float scale = 1;
  // When `fit_paced` last gave the emulator a new size (none before the first change after its
  // first size), and whether a frame is asked for when a waiting size is due.
  std::optional<zoda::Instant> refitted;
  bool fitted = false;
  bool refit_asked = false;
  // Bytes of the replay still to feed, and the size the pane took meanwhile (see `take_replay`).
  uint64_t replay_left = 0;
  struct HeldSize {
    GridSize size;
    CellPx cell_px;
  };
  std::optional<HeldSize> held;
};

// How long a new size waits after the emulator took one (see `Grid::fit_paced`).
inline constexpr zoda::Duration refit_interval = zoda::Duration::milliseconds(120);

// The terminal font: the configured family, "calt", "liga" and "dlig" off, weight 700 when bold
// else 500, the given style.
zoda::text_system::Font cell_font(bool bold, zoda::text_system::FontStyle style);
// The features painting may choose instead when ligatures are on: "calt" and "liga" on, "dlig"
// off. Built once per process, like the ones `cell_font` carries.
const zoda::text_system::FontFeatures& ligature_features();

// The cell of the terminal font at the configured size in the window: the advance of "M" wide
// (0.6 x the size when the font cannot tell) rounded to whole device pixels, the font's extent
// x 1.15 high rounded up to them.
CellSize cell_size(zoda::window::Window& window);
// The height of a cell whose font extends `extent` (ascent + |descent|) at `scale`.
float cell_height(float extent, float scale);

// The cells that fit `width` x `height` logical pixels inside the settings' padding (times the
// zoom): at least 2 x 1, at most 65,535 each.
GridSize grid_size(float width, float height, float cell_width, float cell_height);

// The facts document ("fg", "bg", "cursor", "cell") when the theme or the cell size differ from
// `facts`, which then remembers them; none when nothing changed since they were last produced.
std::optional<support::json::Value> display_update(DisplayFacts& facts, const vt::TerminalTheme& theme,
                                                   uint32_t cell_width, uint32_t cell_height);
// The facts of a terminal about to be started in the window, or with cells of this size.
support::json::Value initial_display(zoda::window::Window& window);
support::json::Value initial_display(CellSize cell, float scale);

}  // namespace mirvo_app::terminal
