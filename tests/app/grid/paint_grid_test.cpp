// A whole pane painted from a live emulator into a headless window: where the grid sits, the
// pane background against cell backgrounds, the cursor shapes, search and link highlights, the
// input method's composition, the scrollbar, and what an unchanged frame costs.
#include "src/terminal/paint_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "scene_fixture.h"
#include "src/bench/bench.h"
#include "src/settings/effective.h"
#include "src/terminal/grid.h"
#include "src/vt/vt.h"

namespace grid_test {
namespace {

using mirvo_app::terminal::Grid;
namespace settings = mirvo_app::settings;

Hsla rgb_of(mirvo_app::vt::Rgb c) { return hex(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b); }

class GridPaint : public SceneFixture {
 protected:
  std::unique_ptr<Grid> grid;
  settings::Settings look;

  void TearDown() override { settings::install(settings::Settings{}); }

  // A grid of 10 x 20 px cells at scale 1, with the settings of `look`.
  Grid& make(uint16_t cols, uint16_t rows) {
    settings::install(look);
    grid = std::make_unique<Grid>(cols, rows, nullptr);
    grid->fit(cols, rows, 10, 20, 1);
    return *grid;
  }
  void show(std::string_view output) { grid->vt->write(output); }
  // Paints the grid into a pane filling a window of this size.
  void draw(bool focused = true, float width = 200, float height = 120) {
    paint(1, [this, focused](Bounds<Pixels> bounds, Window& window, App& app) {
      mirvo_app::terminal::paint_grid(bounds, *grid, focused, window, app);
    }, {px(width), px(height)});
  }
  Hsla background() const { return rgb_of(mirvo_app::vt::theme().background); }
  Hsla cursor_color() const { return rgb_of(mirvo_app::vt::theme().cursor); }
  std::vector<SeenQuad> quads_in(Hsla color) {
    std::vector<SeenQuad> found;
    for (const SeenQuad& q : quads())
      if (q.color == color) found.push_back(q);
    return found;
  }
  std::vector<Hsla> glyph_colors() {
    std::vector<Hsla> colors;
    in_window([&](Window& window, App&) {
      for (const auto& s : window.rendered_frame().scene.monochrome_sprites()) colors.push_back(s.color);
    });
    return colors;
  }
};

TEST_F(GridPaint, GridSitsAtThePaddingCentredVertically) {
  make(10, 4);
  // 121 - 2 x 6 padding - 4 x 20 rows leaves 29: 14 above, the odd pixel with the rest below.
  draw(true, 200, 121);
  EXPECT_EQ(grid->origin, (zoda::Point<Pixels>{px(10), px(20)}));
  std::vector<SeenQuad> pane = quads_in(background());
  ASSERT_FALSE(pane.empty());
  EXPECT_TRUE(pane[0].same_rect(0, 0, 200, 121)) << pane[0];
  // Shorter than the grid: the grid stays at the top padding.
  draw(true, 200, 50);
  EXPECT_EQ(grid->origin, (zoda::Point<Pixels>{px(10), px(6)}));
}

TEST_F(GridPaint, TranslucentPaneBackgroundUnderOpaqueCells) {
  look.terminal_opacity = 0.8f;
  make(10, 4);
  show("\x1b[48;2;255;0;0mAB\x1b[0m");
  draw();
  Hsla pane = background();
  pane.a = 0.8f;
  ASSERT_EQ(quads_in(pane).size(), 1u);
  std::vector<SeenQuad> cells = quads_in(hex(0xff0000));
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_TRUE(cells[0].same_rect(10, 20, 30, 40)) << cells[0];
}

TEST_F(GridPaint, NeighbouringCellsShareTheirSnappedEdges) {
  settings::install(look);
  grid = std::make_unique<Grid>(12, 2, nullptr);
  grid->fit(12, 2, 7.3f, 15.7f, 1.5f);
  // Every cell another background, so each is a fill of its own.
  std::string row;
  for (int i = 0; i < 12; ++i) row += "\x1b[48;5;" + std::to_string(16 + i) + "m ";
  show(row + "\x1b[0m\r\n" + row);
  paint(1.5f, [this](Bounds<Pixels> bounds, Window& window, App& app) {
    mirvo_app::terminal::paint_grid(bounds, *grid, true, window, app);
  }, {px(200), px(80)});
  // The cell fills, in painting order (the pane background is wider, the cursor in its colour).
  std::vector<SeenQuad> fills;
  for (const SeenQuad& q : quads())
    if (q.x1 - q.x0 < 20 && q.color != cursor_color() && q.border == 0) fills.push_back(q);
  ASSERT_EQ(fills.size(), 24u);
  for (size_t i = 0; i < fills.size(); ++i) {
    const SeenQuad& q = fills[i];
    EXPECT_EQ(q.x0, std::round(q.x0)) << "whole device pixels: " << q;
    EXPECT_EQ(q.y1, std::round(q.y1)) << q;
    if (i % 12 != 11) EXPECT_EQ(q.x1, fills[i + 1].x0) << "no gap, no overlap: " << q << " " << fills[i + 1];
    if (i < 12) EXPECT_EQ(q.y1, fills[i + 12].y0) << q << " " << fills[i + 12];
  }
}

TEST_F(GridPaint, CursorShapes) {
  make(10, 4);
  show("ab\x1b[D");  // on the b
  draw(false);
  // Unfocused: an outline whatever the program asked for, nothing filled in its colour.
  EXPECT_TRUE(quads_in(cursor_color()).empty());
  std::vector<SeenQuad> all = quads();
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const SeenQuad& q) {
    return q.border_color == cursor_color() && q.border == 1;
  }));

  // Focused block: filled, the letter under it drawn again in the background colour.
  draw(true);
  std::vector<SeenQuad> block = quads_in(cursor_color());
  ASSERT_EQ(block.size(), 1u);
  EXPECT_TRUE(block[0].same_rect(20, 20, 30, 40)) << block[0];
  std::vector<Hsla> glyphs = glyph_colors();
  EXPECT_EQ(std::count(glyphs.begin(), glyphs.end(), background()), 1);

  show("\x1b[6 q");  // bar
  draw(true);
  block = quads_in(cursor_color());
  ASSERT_EQ(block.size(), 1u);
  EXPECT_TRUE(block[0].same_rect(20, 20, 22, 40)) << block[0];
  show("\x1b[4 q");  // underline
  draw(true);
  block = quads_in(cursor_color());
  ASSERT_EQ(block.size(), 1u);
  EXPECT_TRUE(block[0].same_rect(20, 38, 30, 40)) << block[0];

  // On a wide character the cursor covers both cells.
  show("\x1b[2 q\r\xE6\xBC\xA2\r");
  draw(true);
  block = quads_in(cursor_color());
  ASSERT_EQ(block.size(), 1u);
  EXPECT_TRUE(block[0].same_rect(10, 20, 30, 40)) << block[0];
}

TEST_F(GridPaint, SearchMatchesClippedCurrentOnTopAndHoveredLinkUnderlined) {
  make(10, 4);
  show("hello");
  grid->vt->search_spans = {{0, 1, 40, true}, {0, 0, 1, false}, {9, 0, 1, false}};
  grid->link_spans = {{0, 0, 4}, {7, 0, 3}};
  draw();
  Hsla accent = grid_test::hex(0);
  {
    settings::Hsla a = settings::color("accent");
    accent = Hsla{a.h, a.s, a.l, a.a};
  }
  Hsla other = accent, current = accent;
  other.a *= 0.28f;
  current.a *= 0.55f;
  in_window([&](Window& window, App&) {
    // Quads are drawn in the order of the finished list: by draw order, then as painted.
    std::span<const zoda::scene::Quad> drawn = window.rendered_frame().scene.quads();
    std::optional<size_t> o, c;
    for (size_t i = 0; i < drawn.size(); ++i) {
      if (drawn[i].background.solid == other) o = i;
      if (drawn[i].background.solid == current) c = i;
    }
    ASSERT_TRUE(o && c) << "the span on row 9 is skipped, the others drawn";
    EXPECT_EQ(drawn[*o].bounds.origin.x.value, 10);
    EXPECT_EQ(drawn[*o].bounds.size.width.value, 20);
    EXPECT_EQ(drawn[*c].bounds.origin.x.value, 20);
    EXPECT_EQ(drawn[*c].bounds.right().value, 110) << "clipped to the row's ten cells";
    EXPECT_LT(*o, *c) << "the current match over the one it overlaps";
  });
  // The link's underline: 1 px, 2 px above the row's bottom, in the text's colour.
  std::vector<SeenQuad> lines;
  for (const SeenQuad& q : quads())
    if (q.y1 - q.y0 == 1) lines.push_back(q);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].same_rect(10, 38, 60, 39)) << lines[0];
  EXPECT_EQ(lines[0].color, rgb_of(mirvo_app::vt::theme().foreground));
}

TEST_F(GridPaint, MarkedTextAndTheImeCell) {
  make(10, 4);
  show("ab");
  grid->marked_text = "xyz";
  draw();
  EXPECT_TRUE(grid->ime_cell.known);
  EXPECT_EQ(grid->ime_cell.origin, (zoda::Point<Pixels>{px(30), px(20)}));
  EXPECT_EQ(grid->ime_cell.size, (zoda::Size<Pixels>{px(10), px(20)}));
  // The composition's backdrop in the background colour, as wide as the shaped text (three
  // half-em glyphs of the 14 px font), over the pane background.
  std::vector<SeenQuad> backdrop = quads_in(background());
  ASSERT_EQ(backdrop.size(), 2u);
  EXPECT_TRUE(backdrop[1].same_rect(30, 20, 51, 40)) << backdrop[1];
  in_window([&](Window& window, App&) {
    EXPECT_EQ(window.rendered_frame().scene.underlines().size(), 1u);
  });
}

TEST_F(GridPaint, Scrollbar) {
  auto thumb_and_track = [this] {
    return grid->scrollbar ? std::optional(std::pair(grid->scrollbar->thumb, grid->scrollbar->track)) : std::nullopt;
  };
  // No history yet: nothing to scroll.
  make(10, 4);
  draw();
  EXPECT_FALSE(grid->scrollbar);

  // Thirty lines in four rows: the thumb would be 80 x 4 / 33 px, but never less than a row.
  std::string lines;
  for (int i = 0; i < 30; ++i) lines += "line " + std::to_string(i) + "\r\n";
  show(lines);
  draw(true, 200, 92);
  auto bar = thumb_and_track();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->first.size.height, px(20));
  EXPECT_EQ(bar->first.origin.y, px(6 + 80 - 20)) << "scrolled to the bottom";
  EXPECT_EQ(bar->second, box(110, 6, 90, 80)) << "from the text's right edge to the pane's edge";
  draw(true, 112, 92);
  EXPECT_EQ(grid->scrollbar->track, box(104, 6, 8, 80)) << "at least the 8 px at the pane's edge";

  // The alternate screen has no history.
  show("\x1b[?1049h");
  draw(true, 200, 92);
  EXPECT_FALSE(grid->scrollbar);
  show("\x1b[?1049l");
  draw(true, 200, 92);
  EXPECT_TRUE(grid->scrollbar);

  // Four columns or fewer, or the setting off: none.
  make(4, 4);
  show(lines);
  draw();
  EXPECT_FALSE(grid->scrollbar);
  look.pane_scrollbars = false;
  make(10, 4);
  show(lines);
  draw();
  EXPECT_FALSE(grid->scrollbar);
}

TEST_F(GridPaint, AnUnchangedFrameRebuildsNoRow) {
  make(10, 4);
  show("one\r\ntwo");
  draw();
  uint64_t rows = mirvo_app::bench::ROWS.load(), grids = mirvo_app::bench::GRID.load();
  draw();
  EXPECT_EQ(mirvo_app::bench::ROWS.load(), rows);
  EXPECT_EQ(mirvo_app::bench::GRID.load(), grids + 1);
  show("\r\nthree");
  draw();
  EXPECT_GE(mirvo_app::bench::ROWS.load(), rows + 1);
  EXPECT_LE(mirvo_app::bench::ROWS.load(), rows + 2) << "only the rows that changed";
}

TEST_F(GridPaint, AnUnchangedFrameShowsWhatTheLastOneShowed) {
  make(10, 4);
  show("\x1b[41mred\x1b[0m one\r\n\x1b[32m\xe2\x94\x80\xe2\x94\xbc\x1b[0m two");
  draw();
  const size_t quad_count = quads().size(), glyph_count = glyph_colors().size();
  ASSERT_GT(glyph_count, 0u);
  for (int frame = 0; frame < 3; ++frame) {
    draw();
    EXPECT_EQ(quads().size(), quad_count);
    EXPECT_EQ(glyph_colors().size(), glyph_count);
  }
  // What the rows do not show changes the picture too: focus, hovered links, the composition.
  draw(false);
  EXPECT_TRUE(quads_in(cursor_color()).empty());
  draw(true);
  EXPECT_EQ(quads_in(cursor_color()).size(), 1u);
  grid->link_spans = {{0, 0, 2}};
  draw();
  EXPECT_EQ(quads().size(), quad_count + 1);
  grid->link_spans.clear();
  draw();
  EXPECT_EQ(quads().size(), quad_count);

  // A frame in which the pane was not painted: the next paint draws everything again.
  paint(1, nullptr, {px(200), px(120)});
  EXPECT_TRUE(quads().empty());
  draw();
  EXPECT_EQ(quads().size(), quad_count);
  EXPECT_EQ(glyph_colors().size(), glyph_count);
}

// A grid still waiting for the pane's new size is larger or smaller than the pane: what it
// shows stays inside the pane (cut at its edges, or padded by the pane's background).
TEST_F(GridPaint, AGridLargerThanItsPaneIsCutAtThePanesEdges) {
  make(30, 10);  // 300 x 200 px of cells
  show("\x1b[41m" + std::string(30, 'x') + "\r\n" + std::string(30, 'y') + "\x1b[0m");
  const Bounds<Pixels> pane = box(20, 10, 120, 80);
  for (const auto& [name, area] : {std::pair{"smaller pane", pane}, std::pair{"whole window", box(0, 0, 400, 300)}}) {
    SCOPED_TRACE(name);
    paint(1, [&, area](Bounds<Pixels>, Window& window, App& app) {
      mirvo_app::terminal::paint_grid(area, *grid, true, window, app);
    }, {px(400), px(300)});
    size_t seen = 0;
    in_window([&](Window& window, App&) {
      const auto inside = [&](zoda::Bounds<zoda::ScaledPixels> drawn, zoda::Bounds<zoda::ScaledPixels> mask) {
        const zoda::Bounds<zoda::ScaledPixels> shown = drawn.intersect(mask);
        if (shown.size.width.value <= 0 || shown.size.height.value <= 0) return true;
        return shown.origin.x.value >= area.origin.x.value && shown.origin.y.value >= area.origin.y.value &&
               shown.right().value <= area.right().value && shown.bottom().value <= area.bottom().value;
      };
      for (const zoda::scene::Quad& q : window.rendered_frame().scene.quads()) {
        ++seen;
        EXPECT_TRUE(inside(q.bounds, q.content_mask.bounds));
      }
      for (const auto& g : window.rendered_frame().scene.monochrome_sprites()) {
        ++seen;
        EXPECT_TRUE(inside(g.bounds, g.content_mask.bounds));
      }
    });
    EXPECT_GT(seen, 2u);
  }
}

}  // namespace
}  // namespace grid_test
