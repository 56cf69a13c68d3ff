/*
 * Sizes a pane's cell grid and keeps three parties in step about it: the emulator, the core and
 * the pane itself. Window measurements become whole device-pixel cells, then columns and rows,
 * which fit applies to the emulator and, while a channel is open, to the core. While a replay is
 * being fed, the emulator keeps the size the replay was written for, and a newer size waits in
 * held until end_replay applies it. Theme colours and cell pixels travel separately as a display
 * document, sent when one of them differs from what was last recorded.
 */
#include "src/terminal/grid.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "src/mrc/core.h"
#include "src/settings/color.h"
#include "src/settings/effective.h"
#include "src/settings/fonts.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"

namespace mirvo_app::terminal {

namespace {

namespace json = support::json;
using zoda::text_system::FontFeature;
using zoda::text_system::FontFeatures;

// A device-pixel measure of a logical one: halves away from zero, at least 1.
uint32_t device_side(float logical, float scale) {
  // For example, 8.4 logical pixels at scale 2 are 16.8, which gives 17.
  const float scaled = logical * scale;
  if (!(scaled >= 1)) return 1;  // NaN included
  return static_cast<uint32_t>(std::min(std::lround(scaled), long{UINT32_MAX}));
}

// Cells along one side: floor(available / cell), at least `minimum`, at most 65,535; a quotient
// that is not a number counts as below the minimum.
uint16_t cells_along(float available, float cell, uint16_t minimum) {
  const float count = std::floor(available / cell);
  // Written as a negated comparison so that NaN, as from 0 / 0, lands here too, along with
  // negative space. For example, 805 / 8.4 is 95.8 and gives 95 cells.
  if (!(count >= minimum)) return minimum;
  if (count >= 65535) return 65535;
  return static_cast<uint16_t>(count);
}

std::string hex(vt::Rgb c) {
  return settings::hex_text((settings::Rgb{c.r} << 16) | (settings::Rgb{c.g} << 8) | settings::Rgb{c.b});
}

// The flag switches calt and liga; dlig stays off either way.
FontFeatures feature_set(bool ligatures) {
  const uint32_t on = ligatures ? 1 : 0;
  return FontFeatures(std::vector<FontFeature>{{zoda::SharedString("calt"), on},
                                               {zoda::SharedString("liga"), on},
                                               {zoda::SharedString("dlig"), 0}});
}

const FontFeatures& plain_features() {
  static const FontFeatures features = feature_set(false);
  return features;
}

}  // namespace

CellPx device_cell(CellSize cell, float scale) { return {device_side(cell.width, scale), device_side(cell.height, scale)}; }

Grid::Grid(uint16_t cols, uint16_t rows, std::shared_ptr<mrc::Core> core)
    : Grid(std::make_unique<vt::Vt>(cols, rows), std::move(core)) {}

// row_ops starts empty, with a deleter that does nothing.
Grid::Grid(std::unique_ptr<vt::Vt> made, std::shared_ptr<mrc::Core> core)
    : vt(std::move(made)), core(std::move(core)), row_ops(nullptr, [](RowOpsCache*) {}) {}

Grid::~Grid() = default;

// The theme is refreshed before the size check, so a colour change gets through even when the size
// stays the same.
void Grid::fit(uint16_t cols, uint16_t rows, float cell_width, float cell_height, float scale_factor) {
  cell = {cell_width, cell_height};
  scale = scale_factor;
  const CellPx px = device_cell();
  refresh_theme(vt::theme(), px.width, px.height);
  const GridSize size{cols, rows};
  const GridSize taken = size_taken();
  if (size == taken && px == cell_px_taken()) return;
  if (replay_left > 0) {
    // The replay keeps the emulator's size; the core, which wrote it already, takes this one now.
    held = HeldSize{size, px};
    if (channel && size != taken) core->resize(*channel, cols, rows);
    return;
  }
  vt->resize(cols, rows, px.width, px.height);
  cell_px = px;
  if (!channel) return;
  core->resize(*channel, cols, rows);
  // Replies the emulator has gathered go out after the core has the new size, and are taken out so
  // that they are sent once.
  core->automatic_input(*channel, std::exchange(vt->shared->replies, {}));
}

// Limits how often the size changes. Nothing means the fit was made; an instant means the size was
// put off and not stored, so the caller must come back then with the size it wants. A change
// arriving a quarter of refit_interval after the last one gets the instant three quarters of the
// interval later.
std::optional<zoda::Instant> Grid::fit_paced(GridSize size, CellSize new_cell, float scale_factor, zoda::Instant now) {
  const bool resizes = size != size_taken() || terminal::device_cell(new_cell, scale_factor) != cell_px_taken();
  if (resizes && refitted && now - *refitted < refit_interval) {
    // Only the theme goes on: the size waits with the cell it was measured with.
    refresh_theme(vt::theme(), cell_px.width, cell_px.height);
    return *refitted + refit_interval;
  }
  fit(size.cols, size.rows, new_cell.width, new_cell.height, scale_factor);
  // The very first fit does not start the interval, so the first real change after it is applied
  // without waiting.
  if (resizes && fitted) refitted = now;
  fitted = true;
  return std::nullopt;
}

// Readies the emulator for `bytes` of replay written for another size. If 80 x 24 was asked and
// the pane is now 100 x 30, the emulator goes to 80 x 24 and 100 x 30 is held for end_replay.
void Grid::take_replay(GridSize written_for, uint64_t bytes) {
  const GridSize shown = size_taken();
  const CellPx shown_px = cell_px_taken();
  held.reset();
  if (shown != written_for) {
    // Nothing was fed yet: the fresh emulator only changes size.
    held = HeldSize{shown, shown_px};
    vt->resize(written_for.cols, written_for.rows, shown_px.width, shown_px.height);
  }
  replay_left = bytes;
  // With no replay bytes, feed would never reach the end of the replay, so the held size is
  // applied here.
  if (bytes == 0) end_replay();
}

// Splits output at the end of the replay, which may fall inside a chunk. With 100 bytes left and a
// chunk of 150, the first 100 are written at the replay's size, end_replay resizes, and the other
// 50 are written at the pane's size.
void Grid::feed(std::string_view bytes) {
  if (replay_left > 0) {
    const size_t part = static_cast<size_t>(std::min<uint64_t>(replay_left, bytes.size()));
    vt->write(bytes.substr(0, part));
    replay_left -= part;
    if (replay_left > 0) return;
    end_replay();
    bytes.remove_prefix(part);
    if (bytes.empty()) return;
  }
  vt->write(bytes);
}

// May be called at any time: without a held size it only clears the count. The core is not told
// here, because fit and TerminalView::attached send it the size themselves.
void Grid::end_replay() {
  replay_left = 0;
  const std::optional<HeldSize> waiting = std::exchange(held, std::nullopt);
  if (!waiting || (waiting->size == GridSize{vt->cols, vt->rows} && waiting->cell_px == cell_px)) return;
  vt->resize(waiting->size.cols, waiting->size.rows, waiting->cell_px.width, waiting->cell_px.height);
  cell_px = waiting->cell_px;
}

void Grid::refresh_theme(const vt::TerminalTheme& theme, uint32_t cell_width, uint32_t cell_height) {
  vt->set_theme(theme);
  // Returning before display_update leaves facts untouched, so a change made without a channel is
  // still seen as new once there is one.
  if (!channel) return;
  if (std::optional<json::Value> document = display_update(facts, theme, cell_width, cell_height))
    core->facts(*channel, *document);
}

zoda::text_system::Font cell_font(bool bold, zoda::text_system::FontStyle style) {
  zoda::text_system::Font font = zoda::text_system::font(zoda::SharedString(settings::terminal_font()));
  font.features = plain_features();
  font.weight = zoda::text_system::FontWeight{bold ? 700.0f : 500.0f};
  font.style = style;
  return font;
}

const FontFeatures& ligature_features() {
  static const FontFeatures features = feature_set(true);
  return features;
}

float cell_height(float extent, float scale) { return std::ceil(extent * 1.15f * scale) / scale; }

CellSize cell_size(zoda::window::Window& window) {
  zoda::TextSystem& text = window.text_system().text_system();
  const zoda::Pixels size = zoda::px(settings::font_size());
  const zoda::text_system::FontId font = text.resolve_font(cell_font(false, zoda::text_system::FontStyle::Normal));
  auto advance = text.advance(font, size, U'M');
  const float scale = window.scale_factor();
  // Snapped to whole device pixels, as the height is: cells are drawn at the pitch programs are
  // told (the pixel sizes of TIOCGWINSZ and CSI 14/16 t, kitty placements), never a fraction
  // apart from it.
  const float width = float(device_side(advance ? advance->width.value : size.value * 0.6f, scale)) / scale;
  const float extent = text.ascent(font, size).value + std::fabs(text.descent(font, size).value);
  return {width, cell_height(extent, scale)};
}

// Padding is taken off both sides and grows with the zoom: a width of 800 with padding 10 at zoom
// 1.5 leaves 770, so 90 columns of 8.5.
GridSize grid_size(float width, float height, float cell_width, float cell_height) {
  const std::shared_ptr<const settings::Settings> current = settings::get();
  const settings::TerminalPadding padding = current->terminal_padding;
  const float zoom = current->zoom;
  return {cells_along(width - 2 * padding.horizontal * zoom, cell_width, 2),
          cells_along(height - 2 * padding.vertical * zoom, cell_height, 1)};
}

// Records the new values in `facts` as it returns the document, so the caller must pass the
// document on: the same values give nothing next time.
std::optional<json::Value> display_update(DisplayFacts& facts, const vt::TerminalTheme& theme, uint32_t cell_width,
                                          uint32_t cell_height) {
  if (facts.sent && facts.foreground == theme.foreground && facts.background == theme.background &&
      facts.cursor == theme.cursor && facts.cell_width == cell_width && facts.cell_height == cell_height)
    return std::nullopt;
  facts = {true, cell_width, cell_height, theme.foreground, theme.background, theme.cursor};
  json::Value cell = json::Value::array();
  cell.push_back(cell_width);
  cell.push_back(cell_height);
  json::Value document = json::Value::object();
  document.set("fg", hex(theme.foreground));
  document.set("bg", hex(theme.background));
  document.set("cursor", hex(theme.cursor));
  document.set("cell", std::move(cell));
  return document;
}

json::Value initial_display(zoda::window::Window& window) {
  return initial_display(cell_size(window), window.scale_factor());
}

json::Value initial_display(CellSize cell, float scale) {
  const CellPx px = device_cell(cell, scale);
  DisplayFacts fresh;
  // Fresh facts count as never sent, so there is a document to dereference.
  return *display_update(fresh, vt::theme(), px.width, px.height);
}

}  // namespace mirvo_app::terminal
