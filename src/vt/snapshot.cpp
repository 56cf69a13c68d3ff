// The render snapshot: rows of resolved cells (reused by row identity while unchanged), the
// cursor, and the condensed drawn state.
#include <cmath>

#include "src/vt/vt.h"
#include "support/siphash.h"
#include "zoda/base/utf8.h"

namespace mirvo_app::vt {

namespace {

constexpr zoda::Duration snapshot_hold_limit = zoda::Duration::seconds(1);

Rgb snapshot_rgb(dededoz_rgb c) { return {c.r, c.g, c.b}; }

// What a raw cell holds (DEDEDOZ_CELL_DATA_CONTENT_TAG): text, or a background colour alone.
constexpr uint32_t snapshot_tag_code_point = 0, snapshot_tag_grapheme = 1, snapshot_tag_rgb_background = 3;

dededoz_render_state_colors snapshot_colors(dededoz_render_state state) {
  dededoz_render_state_colors colors{};
  colors.size = sizeof colors;
  (void)dededoz_render_state_get(state, DEDEDOZ_RENDER_STATE_DATA_COLORS, &colors);
  return colors;
}

dededoz_render_state_cursor snapshot_cursor(dededoz_render_state state) {
  dededoz_render_state_cursor cursor{};
  cursor.size = sizeof cursor;
  (void)dededoz_render_state_get(state, DEDEDOZ_RENDER_STATE_DATA_CURSOR, &cursor);
  return cursor;
}

DrawnState snapshot_drawn(dededoz_terminal terminal, const dededoz_render_state_colors& colors,
                          const dededoz_render_state_cursor& cursor) {
  DrawnState d;
  void* storage = nullptr;
  if (dededoz_terminal_get(terminal, DEDEDOZ_TERMINAL_DATA_KITTY_IMAGE_STORAGE, &storage) == DEDEDOZ_OK && storage)
    (void)dededoz_kitty_graphics_get(static_cast<dededoz_kitty_graphics>(storage),
                                     DEDEDOZ_KITTY_GRAPHICS_DATA_GENERATION, &d.images);
  d.cursor_x = cursor.viewport_x;
  d.cursor_y = cursor.viewport_y;
  d.cursor_in_view = cursor.in_viewport;
  d.cursor_visible = cursor.visible;
  d.cursor_style = cursor.visual_style;
  support::siphash::SipHasher13 hasher;
  hasher.write(&colors.background, sizeof colors.background);
  hasher.write(&colors.foreground, sizeof colors.foreground);
  hasher.write(colors.palette, sizeof colors.palette);
  if (colors.cursor_has_value) hasher.write(&colors.cursor, sizeof colors.cursor);
  d.colors = hasher.finish();
  return d;
}

CursorShape snapshot_cursor_shape(uint32_t style) {
  switch (style) {
    case DEDEDOZ_CURSOR_VISUAL_STYLE_BAR: return CursorShape::Bar;
    case DEDEDOZ_CURSOR_VISUAL_STYLE_BLOCK: return CursorShape::Block;
    case DEDEDOZ_CURSOR_VISUAL_STYLE_UNDERLINE: return CursorShape::Underline;
    case DEDEDOZ_CURSOR_VISUAL_STYLE_BLOCK_HOLLOW: return CursorShape::HollowBlock;
    default: return CursorShape::Block;
  }
}

// Relative luminance of an sRGB colour.
double snapshot_luminance(Rgb c) {
  auto linear = [](uint8_t v) {
    double x = v / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double snapshot_contrast(double a, double b) {
  return a > b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05);
}

constexpr Rgb snapshot_light_text{0xf2, 0xf2, 0xf4};
constexpr Rgb snapshot_dark_text{0x1b, 0x1b, 0x1e};
constexpr double snapshot_light_luminance = 0.8891316;
constexpr double snapshot_dark_luminance = 0.0111062;

// Text too faint against its background becomes near-white or near-black, whichever stands out
// more.
Rgb snapshot_lift_contrast(Rgb fg, Rgb bg, float minimum) {
  double background = snapshot_luminance(bg);
  if (snapshot_contrast(snapshot_luminance(fg), background) >= minimum) return fg;
  double light = snapshot_contrast(snapshot_light_luminance, background);
  double dark = snapshot_contrast(snapshot_dark_luminance, background);
  return light >= dark ? snapshot_light_text : snapshot_dark_text;
}

// Characters drawn as shapes that must keep their colours: box drawing, blocks, Powerline,
// legacy computing symbols and braille.
bool snapshot_keeps_colour(const uint32_t* code_points, size_t count) {
  uint32_t c = code_points[0];
  if ((c >= 0x2500 && c <= 0x259F) || (c >= 0xE0B0 && c <= 0xE0D7) || (c >= 0x1CC00 && c <= 0x1CEBF) ||
      (c >= 0x1FB00 && c <= 0x1FBFF))
    return true;
  return count == 1 && ((c >= 0x2800 && c <= 0x28FF) || c == 0x23FA);
}

}  // namespace

bool Vt::held() {
  if (shared->hold_since && shared->now() - *shared->hold_since > snapshot_hold_limit) {
    dededoz_mode_value off{2026, false};
    (void)dededoz_terminal_set(terminal, DEDEDOZ_TERMINAL_OPT_MODE, &off);
    shared->hold_since.reset();
  }
  return shared->hold_since.has_value();
}

Row Vt::build_row(const std::optional<RowSelection>& selection, Rgb default_fg) {
  std::vector<Cell> cells;
  cells.reserve(cols ? cols : 1);
  if (dededoz_render_state_row_get(row_iterator, DEDEDOZ_RENDER_STATE_ROW_DATA_CELLS, &row_cells) != DEDEDOZ_OK)
    return zoda::make_rc<const std::vector<Cell>>(std::move(cells));
  // The raw cell records of the whole row in one read.
  dededoz_render_state_row_raw_cells raw_cells{};
  if (dededoz_render_state_row_get(row_iterator, DEDEDOZ_RENDER_STATE_ROW_DATA_RAW_CELLS, &raw_cells) != DEDEDOZ_OK)
    raw_cells.len = 0;
  uint32_t points_inline[8];
  std::vector<uint32_t> points_heap;
  uint16_t run_style_id = 0;
  dededoz_style run_style{};
  Rgb run_fg = default_fg;
  // A text cell's background is its style's: read once per run, at the run's first text cell.
  // Cells that hold a colour instead of text carry their own.
  bool run_bg_read = false;
  std::optional<Rgb> run_bg;
  auto selected = [&](uint16_t column) {
    return selection && selection->start <= column && column <= selection->end;
  };
  // The raw record and content of the cell before, for a cell that repeats it.
  uint64_t previous_raw = 0;
  uint32_t previous_tag = snapshot_tag_grapheme;
  for (uint16_t column = 0; dededoz_render_state_row_cells_next(row_cells); ++column) {
    uint64_t raw = 0;
    if (column < raw_cells.len)
      raw = raw_cells.ptr[column];
    else
      (void)dededoz_render_state_row_cells_get(row_cells, DEDEDOZ_RENDER_STATE_CELL_DATA_RAW, &raw);
    // Blanks and rules of one character repeat their neighbour's record, and so its style run
    // and everything read from it: the cell is a copy. A grapheme's further code points are not
    // in the record, and a selection may cover one cell and not the other.
    if (column > 0 && raw == previous_raw && previous_tag != snapshot_tag_grapheme && !selected(column) &&
        !selected(column - 1)) {
      cells.push_back(cells.back());
      continue;
    }
    previous_raw = raw;
    previous_tag = snapshot_tag_grapheme;
    Cell& cell = cells.emplace_back();
    uint32_t width = 0;
    (void)dededoz_cell_get(raw, DEDEDOZ_CELL_DATA_WIDE, &width);
    cell.wide = width == 1;

    // Neighbouring cells mostly share a style: its record and foreground are read once per run.
    uint16_t style_id = 0;
    if (dededoz_cell_get(raw, DEDEDOZ_CELL_DATA_STYLE_ID, &style_id) != DEDEDOZ_OK || style_id != run_style_id ||
        column == 0) {
      run_style_id = style_id;
      run_style = dededoz_style{};
      run_fg = default_fg;
      run_bg_read = false;
      if (style_id != 0) {
        run_style.size = sizeof run_style;
        (void)dededoz_render_state_row_cells_get(row_cells, DEDEDOZ_RENDER_STATE_CELL_DATA_STYLE, &run_style);
        dededoz_rgb fg{};
        if (dededoz_render_state_row_cells_get(row_cells, DEDEDOZ_RENDER_STATE_CELL_DATA_FOREGROUND, &fg) == DEDEDOZ_OK)
          run_fg = snapshot_rgb(fg);
      }
    }
    const dededoz_style& style = run_style;
    cell.bold = style.bold;
    cell.italic = style.italic;
    cell.faint = style.faint;
    cell.underline = style.underline != 0;
    cell.strikethrough = style.strikethrough;
    cell.fg = run_fg;

    uint32_t tag = snapshot_tag_rgb_background;
    (void)dededoz_cell_get(raw, DEDEDOZ_CELL_DATA_CONTENT_TAG, &tag);
    previous_tag = tag;
    const bool text_tag = tag == snapshot_tag_code_point || tag == snapshot_tag_grapheme;
    if (!text_tag || !run_bg_read) {
      std::optional<Rgb> bg;
      dededoz_rgb color{};
      if (dededoz_render_state_row_cells_get(row_cells, DEDEDOZ_RENDER_STATE_CELL_DATA_BACKGROUND, &color) ==
          DEDEDOZ_OK)
        bg = snapshot_rgb(color);
      if (text_tag) {
        run_bg = bg;
        run_bg_read = true;
      }
      cell.bg = bg;
    } else {
      cell.bg = run_bg;
    }
    if (style.inverse) {
      Rgb fg = cell.fg;
      cell.fg = cell.bg.value_or(theme.background);
      cell.bg = fg;
    }
    if (selected(column)) cell.bg = theme.selection;

    // A lone code point is in the raw cell (zero in a blank one); a grapheme's further ones only
    // in the render state.
    uint32_t lone = 0;
    const bool lone_read = tag == snapshot_tag_code_point &&
                           dededoz_cell_get(raw, DEDEDOZ_CELL_DATA_CODEPOINT, &lone) == DEDEDOZ_OK;
    bool has_text = true;
    if (lone_read)
      has_text = lone != 0;
    else
      (void)dededoz_cell_get(raw, DEDEDOZ_CELL_DATA_HAS_TEXT, &has_text);
    if (!has_text || width == 2 || width == 3 || style.invisible) continue;
    dededoz_render_state_cell_codepoints buffer{points_inline, std::size(points_inline), 0};
    constexpr auto points_key = DEDEDOZ_RENDER_STATE_CELL_DATA_CODEPOINTS;
    dededoz_result read = DEDEDOZ_OK;
    if (lone_read) {
      points_inline[0] = lone;
      buffer.len = 1;
    } else {
      read = dededoz_render_state_row_cells_get(row_cells, points_key, &buffer);
    }
    if (read == DEDEDOZ_OUT_OF_SPACE && buffer.len > buffer.cap) {
      points_heap.resize(buffer.len);
      buffer = {points_heap.data(), points_heap.size(), 0};
      read = dededoz_render_state_row_cells_get(row_cells, points_key, &buffer);
    }
    if (read != DEDEDOZ_OK || buffer.len == 0) continue;
    const uint32_t* points = buffer.ptr;
    size_t length = std::min(buffer.len, buffer.cap);
    if (points[0] == kitty_placeholder) {
      // The image is drawn over the cell instead.
      cell.underline = false;
      cell.strikethrough = false;
      continue;
    }
    if (length == 1 && points[0] < 0x80) {
      cell.text.push_back(char(points[0]));
    } else {
      char encoded[4];
      for (size_t i = 0; i < length; ++i) cell.text.append(encoded, zoda::utf8::encode(char32_t(points[i]), encoded));
    }
    if (theme.minimum_contrast > 1 && !snapshot_keeps_colour(points, length))
      cell.fg = snapshot_lift_contrast(cell.fg, cell.bg.value_or(theme.background), theme.minimum_contrast);
  }
  return zoda::make_rc<const std::vector<Cell>>(std::move(cells));
}

Snapshot Vt::frame() {
  dededoz_render_state state = shared->render_state;
  if (!held()) (void)dededoz_render_state_update(state, terminal);
  dededoz_render_state_colors colors = snapshot_colors(state);
  dededoz_render_state_cursor cursor = snapshot_cursor(state);
  DrawnState now = snapshot_drawn(terminal, colors, cursor);

  uint32_t dirty = DEDEDOZ_RENDER_STATE_DIRTY_FULL;
  (void)dededoz_render_state_get(state, DEDEDOZ_RENDER_STATE_DATA_DIRTY, &dirty);
  Snapshot snapshot;
  snapshot.changed = dirty == DEDEDOZ_RENDER_STATE_DIRTY_FULL || cols != frame_cols || now.colors != frame_colors;
  Rgb default_fg = snapshot_rgb(colors.foreground);

  // The cache is updated in place, so a row shown again costs no allocation; rows this frame
  // does not show are dropped at the end.
  const uint64_t shown = ++frames;
  snapshot.rows.reserve(rows);
  if (dededoz_render_state_get(state, DEDEDOZ_RENDER_STATE_DATA_ROW_ITERATOR, &row_iterator) == DEDEDOZ_OK) {
    while (dededoz_render_state_row_iterator_next(row_iterator)) {
      std::optional<RowSelection> selection;
      dededoz_render_state_row_selection picked{};
      picked.size = sizeof picked;
      if (dededoz_render_state_row_get(row_iterator, DEDEDOZ_RENDER_STATE_ROW_DATA_SELECTION, &picked) == DEDEDOZ_OK)
        selection = RowSelection{picked.start, picked.end};
      dededoz_render_state_row_identity raw_identity{};
      bool identified =
          dededoz_render_state_row_get(row_iterator, DEDEDOZ_RENDER_STATE_ROW_DATA_IDENTITY, &raw_identity) ==
          DEDEDOZ_OK;
      RowIdentity identity{raw_identity.serial, raw_identity.row};

      Row row;
      if (!snapshot.changed && identified) {
        bool row_dirty = true;
        (void)dededoz_render_state_row_get(row_iterator, DEDEDOZ_RENDER_STATE_ROW_DATA_DIRTY, &row_dirty);
        auto cached = rows_cache.find(identity);
        if (!row_dirty && cached != rows_cache.end() && cached->second.selection == selection)
          row = cached->second.cells;
      }
      if (!row) row = build_row(selection, default_fg);
      if (identified) rows_cache.insert_or_assign(identity, CachedRow{row, selection, shown});
      snapshot.rows.push_back(std::move(row));
    }
  }
  std::erase_if(rows_cache, [shown](const auto& entry) { return entry.second.shown != shown; });
  frame_cols = cols;
  frame_colors = now.colors;

  snapshot.cursor_at = {cursor.in_viewport, cursor.viewport_x, cursor.viewport_y};
  if (cursor.visible && cursor.in_viewport) {
    uint16_t x = cursor.viewport_x;
    if (cursor.on_wide_tail && x > 0) --x;
    Rgb color = colors.cursor_has_value ? snapshot_rgb(colors.cursor) : default_fg;
    snapshot.cursor = {x, cursor.viewport_y, color, snapshot_cursor_shape(cursor.visual_style)};
  }

  drawn = now;
  (void)dededoz_render_state_clean(state);
  snapshot.search_spans = search_spans;
  snapshot.background = snapshot_rgb(colors.background);
  return snapshot;
}

void Vt::forget_frame() {
  if (shared->hold_since) return;
  dededoz_render_state fresh = nullptr;
  if (dededoz_render_state_new(nullptr, &fresh) != DEDEDOZ_OK) return;  // the old one stays in use
  dededoz_render_state_free(shared->render_state);
  shared->render_state = fresh;
  std::unordered_map<RowIdentity, CachedRow, RowIdentityHash>().swap(rows_cache);
  placements_cache.reset();
  // The next frame counts as changed throughout.
  frame_cols = 0;
  drawn = {};
}

DrawnState Vt::drawable() const {
  return snapshot_drawn(terminal, snapshot_colors(shared->render_state), snapshot_cursor(shared->render_state));
}

}  // namespace mirvo_app::vt
