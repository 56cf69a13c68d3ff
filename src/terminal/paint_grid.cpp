#include "src/terminal/paint_grid.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "src/bench/bench.h"
#include "src/settings/effective.h"
#include "src/terminal/grid.h"
#include "src/terminal/row_ops.h"
#include "src/vt/vt.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/frame/frame_position.h"
#include "zoda/window/window.h"

namespace mirvo_app::terminal {

// Everything a paint drew from besides the rows, which the row cache compares by identity. Two
// frames with equal records and unchanged rows draw the same primitives.
struct PaintInputs {
  zoda::Bounds<zoda::Pixels> bounds;
  zoda::Point<zoda::Pixels> origin;  // of cell (0, 0)
  size_t rows = 0;
  zoda::scene::ContentMask<zoda::Pixels> mask;
  float scale = 1;
  float element_opacity = 1;
  bool focused = false;
  vt::Cursor cursor;
  vt::CursorAt cursor_at;
  vt::Rgb background;
  std::vector<vt::SearchSpan> search_spans;
  std::vector<LinkSpan> link_spans;
  std::optional<std::string> marked_text;
  float opacity = 1;
  bool scrollbars = true;
  zoda::Hsla accent, muted;
  vt::Rgb foreground;
  uint64_t scroll_total = 0, scroll_offset = 0, scroll_len = 0;
  uint32_t screen = 0;
  bool images = false;  // a frame with images is never replayed, nor the one after it
  friend bool operator==(const PaintInputs&, const PaintInputs&) = default;
};

struct PaintedGrid {
  zoda::WindowId window;
  uint64_t draw = 0;  // the window's draw count while it painted
  zoda::window::PaintRange range;
  PaintInputs inputs;
};

namespace {

using zoda::Bounds;
using zoda::Hsla;
using zoda::Pixels;
using zoda::Point;
using zoda::px;

Hsla grid_color(vt::Rgb c) { return zoda::color::rgb(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b).to_hsla(); }
Hsla grid_color(settings::Hsla c) { return Hsla{c.h, c.s, c.l, c.a}; }
Hsla with_opacity(Hsla c, float factor) {
  c.a *= factor;
  return c;
}

// Everything one frame of one pane paints with.
struct GridPainter {
  zoda::Window& window;
  zoda::App& app;
  const Bounds<Pixels>& bounds;
  float s;   // device pixels per logical pixel
  float cw;  // cell width and height, logical pixels
  float ch;
  Point<Pixels> o;  // the top-left corner of cell (0, 0)

  float snap(float v) const { return std::round(v * s) / s; }

  // Neighbouring cells share their snapped edges: each edge is snapped on its own.
  Bounds<Pixels> cells(size_t row, size_t first, size_t end) const {
    float x0 = snap(o.x.value + cw * float(first)), x1 = snap(o.x.value + cw * float(first) + cw * float(end - first));
    float y0 = snap(o.y.value + ch * float(row)), y1 = snap(o.y.value + ch * float(row) + ch);
    return {{px(x0), px(y0)}, {px(x1 - x0), px(y1 - y0)}};
  }
  Bounds<Pixels> snapped(float x, float y, float w, float h) const {
    float x0 = snap(x), y0 = snap(y);
    return {{px(x0), px(y0)}, {px(snap(x + w) - x0), px(snap(y + h) - y0)}};
  }
  Point<Pixels> cell_origin(uint16_t x, uint16_t y) const {
    return {o.x + px(cw * float(x)), o.y + px(ch * float(y))};
  }

  void fill(const Bounds<Pixels>& rect, Hsla color, float radius = 0) const {
    window.paint_quad(zoda::QuadParams{rect, zoda::Corners<Pixels>::all(px(radius)), zoda::Background::from(color), {},
                                       Hsla{}});
  }
  void outline(const Bounds<Pixels>& rect, Hsla color) const {
    window.paint_quad(zoda::QuadParams{rect, {}, zoda::Background::from(zoda::color::transparent_black()),
                                       zoda::Edges<Pixels>::all(px(1)), color});
  }

  // `text` shaped in one style at the terminal font size with no forced advance.
  struct Shaped {
    std::shared_ptr<const zoda::text_system::LineLayout> layout;
    zoda::text_system::PaintRun style;
  };
  Shaped shape(std::string_view text, const zoda::text_system::Font& font, Hsla color, bool underline,
               float size = settings::font_size()) const {
    zoda::text_system::TextRun run{text.size(), font, color, std::nullopt, std::nullopt, std::nullopt};
    if (underline) run.underline = zoda::text_system::UnderlineStyle{px(1), color, false};
    return {window.text_system().layout_line(text, px(size), std::span(&run, 1)),
            zoda::text_system::PaintRun::of(run, uint32_t(text.size()))};
  }
  // Painted with its top-left corner at `at` in a line of the cell's height.
  void paint_line(const Shaped& line, Point<Pixels> at, const GlyphPlaces& places = {}) const {
    paint_text_run(*line.layout, line.style, at, px(ch), window, places);
  }

  void images(const std::vector<vt::PlacedImage>& placed, Grid& grid, bool below) const {
    for (const vt::PlacedImage& p : placed) {
      if (p.below_text() != below) continue;
      std::shared_ptr<const zoda::RenderImage> image = grid.images.use(*grid.vt, p);
      if (!image) continue;  // pixels not there yet: asked again next frame
      Bounds<Pixels> where = vt::placed_bounds(p, o, {px(cw), px(ch)}, s);
      (void)window.paint_image(where, where, {}, std::move(image), 0, false);
    }
  }

  void cursor(const vt::Snapshot& snapshot, bool focused) const {
    const vt::Cursor& c = snapshot.cursor;
    if (c.shape == vt::CursorShape::None) return;
    const vt::Cell* cell = nullptr;
    if (c.y < snapshot.rows.size() && c.x < snapshot.rows[c.y]->size()) cell = &(*snapshot.rows[c.y])[c.x];
    const float width = cell && cell->wide ? 2 * cw : cw;
    const Point<Pixels> at = cell_origin(c.x, c.y);
    const float x = at.x.value, y = at.y.value;
    const Hsla color = grid_color(c.color);
    // Drawn steadily: the program's blinking flag is not followed.
    if (!focused || c.shape == vt::CursorShape::HollowBlock) return outline(snapped(x, y, width, ch), color);
    switch (c.shape) {
      case vt::CursorShape::Block:
        fill(snapped(x, y, width, ch), color);
        if (cell && !cell->text.empty()) {
          // In its cells, as the row draws it.
          auto style = cell->italic ? zoda::text_system::FontStyle::Italic : zoda::text_system::FontStyle::Normal;
          const zoda::text_system::Font font = cell_font(cell->bold, style);
          const float size = fallback_size(*cell, font, window.text_system(), cw, settings::font_size())
                                 .value_or(settings::font_size());
          const Shaped line = shape(cell->text, font, grid_color(snapshot.background), false, size);
          const uint32_t start = 0;
          paint_line(line, at, lay_on_cells(*line.layout, std::span(&start, 1), cell->wide ? 2 : 1, cw));
        }
        break;
      case vt::CursorShape::Bar: fill(snapped(x, y, 2, ch), color); break;
      case vt::CursorShape::Underline: fill(snapped(x, y + ch - 2, width, 2), color); break;
      default: break;
    }
  }

  void marked_text(const std::string& marked, const vt::Snapshot& snapshot) const {
    const Point<Pixels> at = cell_origin(snapshot.cursor_at.x, snapshot.cursor_at.y);
    const Hsla foreground = grid_color(vt::theme().foreground);
    const Shaped line = shape(marked, cell_font(false, zoda::text_system::FontStyle::Normal), foreground, true);
    // The backdrop hides the cells under the composition, as wide as the shaped text.
    fill(snapped(at.x.value, at.y.value, line.layout->width.value, ch), grid_color(snapshot.background));
    paint_line(line, at);
  }

  // A thin track and a rounded thumb at the pane's right edge, where the whole history does not
  // fit; recorded with hit areas reaching from the text's right edge to the pane's edge.
  void scrollbar(Grid& grid, const PaintInputs& in) const {
    const vt::Vt& vt = *grid.vt;
    if (!in.scrollbars || in.screen == 1 || vt.cols <= 4) return;
    if (!(in.scroll_len > 0 && in.scroll_len < in.scroll_total)) return;
    const float Z = ch * float(vt.rows);
    if (!(Z > 0)) return;
    const float R = bounds.right().value;
    const float total = float(in.scroll_total), visible = float(in.scroll_len);
    const float h = std::clamp(Z * visible / total, std::min(ch, Z), Z);
    const uint64_t hidden = in.scroll_total - in.scroll_len;
    const float top = o.y.value + (Z - h <= 0 ? 0 : float(std::min(hidden, in.scroll_offset)) / float(hidden) * (Z - h));
    fill(snapped(R - 4.5f, o.y.value, 1, Z), with_opacity(in.muted, 0.35f));
    fill(snapped(R - 6, top, 4, h), in.muted, 2);
    const float x0 = std::max(bounds.origin.x.value, std::min(R - 8, o.x.value + cw * float(vt.cols)));
    grid.scrollbar = Scrollbar{{{px(x0), px(top)}, {px(R - x0), px(h)}}, {{px(x0), o.y}, {px(R - x0), px(Z)}}};
  }
};

PaintInputs paint_inputs(const Bounds<Pixels>& bounds, const Grid& grid, bool focused, const vt::Snapshot& snapshot,
                         const settings::Settings& set, zoda::Window& window) {
  PaintInputs in{bounds,
                 grid.origin,
                 snapshot.rows.size(),
                 window.content_mask(),
                 window.scale_factor(),
                 window.element_opacity(),
                 focused,
                 snapshot.cursor,
                 snapshot.cursor_at,
                 snapshot.background,
                 snapshot.search_spans,
                 grid.link_spans,
                 grid.marked_text,
                 set.terminal_opacity,
                 set.pane_scrollbars,
                 grid_color(settings::color("accent")),
                 grid_color(settings::color("muted")),
                 {},
                 0,
                 0,
                 0,
                 0};
  if (grid.marked_text) in.foreground = vt::theme().foreground;
  if (set.pane_scrollbars) {
    (void)dededoz_terminal_get(grid.vt->terminal, DEDEDOZ_TERMINAL_DATA_ACTIVE_SCREEN, &in.screen);
    dededoz_terminal_scrollbar record{};
    if (dededoz_terminal_get(grid.vt->terminal, DEDEDOZ_TERMINAL_DATA_SCROLLBAR, &record) == DEDEDOZ_OK) {
      in.scroll_total = record.total;
      in.scroll_offset = record.offset;
      in.scroll_len = record.len;
    }
  }
  return in;
}

void paint_grid_cells(GridPainter& p, Grid& grid, bool focused, const settings::Settings& set, zoda::Window& window,
                      zoda::App& app) {
  const Bounds<Pixels>& bounds = p.bounds;
  const float cw = p.cw, ch = p.ch;
  vt::Vt& vt = *grid.vt;
  const vt::Snapshot snapshot = vt.frame();
  const std::vector<vt::PlacedImage> placed = vt.placements();

  if (!grid.row_ops) grid.row_ops = {new RowOpsCache, [](RowOpsCache* cache) { delete cache; }};
  RowOpsCache& cache = *grid.row_ops;
  const size_t rebuilt = update_row_ops(cache, snapshot, current_row_ops_key({px(cw), px(ch)}), window.text_system());
  bench::ROWS.fetch_add(rebuilt, std::memory_order_relaxed);

  // A frame that would draw what the window's last frame drew from this grid replays it. Images
  // are always painted anew: their pixels may still be arriving.
  PaintInputs inputs = paint_inputs(bounds, grid, focused, snapshot, set, window);
  inputs.images = !placed.empty();
  const uint64_t draw = window.draw_count();
  std::shared_ptr<PaintedGrid>& last = cache.painted;
  const zoda::window::PaintPosition start = window.paint_index();
  if (rebuilt == 0 && !inputs.images && last && last->window == window.window_id() && last->draw + 1 == draw &&
      last->inputs == inputs) {
    window.reuse_paint(last->range);
    last->range = {start, window.paint_index()};
    last->draw = draw;
    return;
  }

  p.fill(bounds, with_opacity(grid_color(snapshot.background), inputs.opacity));
  p.images(placed, grid, true);

  // The cells' backgrounds, the search matches, the text and the link underline in one layer of
  // the pane: they stack in this order by kind (quads, paths, lines, glyphs), and thousands of
  // primitives share one draw order, which spares the scene ordering each of them.
  window.paint_layer(bounds, [&](zoda::Window&) {
    for (size_t r = 0; r < cache.rows.size(); ++r)
      for (const RowOp& op : cache.rows[r].ops)
        if (const auto* f = std::get_if<FillOp>(&op)) p.fill(p.cells(r, f->start, f->end), f->color);

    const size_t shown_rows = snapshot.rows.size();
    for (bool current : {false, true}) {
      for (const vt::SearchSpan& span : snapshot.search_spans) {
        if (span.current != current || span.row >= shown_rows) continue;
        size_t end = std::min<size_t>(size_t(span.last) + 1, snapshot.rows[span.row]->size());
        if (span.first >= end) continue;
        p.fill(p.cells(span.row, span.first, end), with_opacity(inputs.accent, current ? 0.55f : 0.28f));
      }
    }

    for (size_t r = 0; r < cache.rows.size(); ++r)
      paint_row_ops(cache.rows[r].ops, {p.o.x, p.o.y + px(ch * float(r))}, {px(cw), px(ch)}, window, app);

    for (const LinkSpan& span : grid.link_spans) {
      if (span.row >= shown_rows) continue;
      const std::vector<vt::Cell>& cells = *snapshot.rows[span.row];
      size_t end = std::min<size_t>(size_t(span.last) + 1, cells.size());
      if (span.first >= end) continue;
      float x = p.o.x.value + cw * float(span.first);
      p.fill(p.snapped(x, p.o.y.value + ch * float(span.row) + ch - 2, cw * float(end - span.first), 1),
             grid_color(cells[span.first].fg));
    }
  });

  p.images(placed, grid, false);
  grid.images.end_frame();
  p.cursor(snapshot, focused);
  if (grid.marked_text && !grid.marked_text->empty() && snapshot.cursor_at.in_viewport)
    p.marked_text(*grid.marked_text, snapshot);

  const vt::CursorAt& at = snapshot.cursor_at;
  grid.ime_cell = ImeCell{at.in_viewport, p.cell_origin(at.x, at.y), {px(cw), px(ch)}};
  grid.scrollbar.reset();
  p.scrollbar(grid, inputs);

  if (!last) last = std::make_shared<PaintedGrid>();
  *last = PaintedGrid{window.window_id(), draw, {start, window.paint_index()}, std::move(inputs)};
}

}  // namespace

void paint_grid(const Bounds<Pixels>& bounds, Grid& grid, bool focused, zoda::Window& window, zoda::App& app) {
  const std::shared_ptr<const settings::Settings> set = settings::get();
  const float zoom = set->zoom;
  const float pad_x = set->terminal_padding.horizontal * zoom, pad_y = set->terminal_padding.vertical * zoom;
  const float cw = grid.cell.width, ch = grid.cell.height, s = window.scale_factor();
  vt::Vt& vt = *grid.vt;
  bench::GRID.fetch_add(1, std::memory_order_relaxed);

  GridPainter p{window, app, bounds, s, cw, ch, {}};
  // At the left padding, centred vertically in what the padding leaves; an odd pixel goes below.
  const float spare = std::max(bounds.size.height.value - 2 * pad_y - ch * float(vt.rows), 0.0f);
  p.o = {px(p.snap(bounds.origin.x.value + pad_x)), px(p.snap(bounds.origin.y.value + pad_y + std::floor(spare / 2)))};
  grid.origin = p.o;

  // A grid still waiting for its new size (see Grid::fit_paced) may reach past the pane: it is
  // cut at the pane's edges.
  const bool overflows = p.o.x.value + cw * float(vt.cols) > bounds.right().value ||
                         p.o.y.value + ch * float(vt.rows) > bounds.bottom().value;
  window.with_content_mask(overflows ? std::optional(zoda::scene::ContentMask<Pixels>{bounds}) : std::nullopt,
                           [&](zoda::Window&) { paint_grid_cells(p, grid, focused, *set, window, app); });
}

}  // namespace mirvo_app::terminal
