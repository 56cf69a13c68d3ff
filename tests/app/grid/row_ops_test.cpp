// A row's drawing operations: fills, sprites, icons and runs from resolved cells, the ligature
// choice and the cursor split, icon placement, the reduced size of a too-wide glyph, and the
// per-row cache. The headless text system gives every glyph the id of its character, so a run's
// text can be read back from its layout.
#include "src/terminal/row_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "scene_fixture.h"
#include "src/settings/effective.h"
#include "src/terminal/grid.h"
#include "zoda/base/utf8.h"
#include "zoda/text_system/text_system.h"

namespace grid_test {
namespace {

using mirvo_app::terminal::FillOp;
using mirvo_app::terminal::GlyphOp;
using mirvo_app::terminal::RowOp;
using mirvo_app::terminal::RowOpsCache;
using mirvo_app::terminal::RowOpsKey;
using mirvo_app::terminal::SpriteOp;
using mirvo_app::terminal::TextOp;
using mirvo_app::vt::Cell;
using mirvo_app::vt::Rgb;

constexpr Rgb kWhite{0xee, 0xee, 0xee}, kRed{0xff, 0, 0}, kBlue{0, 0, 0xff};

// One cell per character of `text` (a blank is an empty cell), in `fg`.
std::vector<Cell> cells_of(std::string_view text, Rgb fg = kWhite) {
  std::vector<Cell> cells;
  for (size_t i = 0; i < text.size();) {
    zoda::utf8::Decoded d = zoda::utf8::decode(text, i);
    Cell cell;
    if (text[i] != ' ') cell.text = std::string(text.substr(i, d.len));
    cell.fg = fg;
    cells.push_back(cell);
    i += d.len;
  }
  return cells;
}

// A run as seen: its first column, its text read back from the glyphs, and its layout.
struct SeenRun {
  uint16_t column;
  std::string text;
  const TextOp* op;
};

class RowOps : public SceneFixture {
 protected:
  RowOpsKey key{"JetBrains Mono", 10, 20, 0, 14, false};

  void SetUp() override { paint(1, nullptr); }

  std::vector<RowOp> build(const std::vector<Cell>& cells, std::optional<uint16_t> split = std::nullopt) {
    std::vector<RowOp> ops;
    in_window([&](Window& window, App&) {
      ops = mirvo_app::terminal::build_row_ops(cells, split, key, window.text_system());
    });
    return ops;
  }
  // Points into `ops`, which must outlive what it returns.
  static std::vector<SeenRun> runs(const std::vector<RowOp>& ops) {
    std::vector<SeenRun> seen;
    for (const RowOp& op : ops) {
      const auto* text = std::get_if<TextOp>(&op);
      if (!text) continue;
      std::string s;
      for (const auto& run : text->layout->runs)
        for (const auto& glyph : run.glyphs) {
          char buf[4];
          s.append(buf, zoda::utf8::encode(char32_t(glyph.id.value), buf));
        }
      seen.push_back({text->column, s, text});
    }
    return seen;
  }
  static std::vector<std::string> run_texts(const std::vector<RowOp>& ops) {
    std::vector<std::string> texts;
    for (const SeenRun& run : runs(ops)) texts.push_back(run.text);
    return texts;
  }
  template <class T>
  static std::vector<T> all(const std::vector<RowOp>& ops) {
    std::vector<T> found;
    for (const RowOp& op : ops)
      if (const T* t = std::get_if<T>(&op)) found.push_back(*t);
    return found;
  }
};

TEST_F(RowOps, FillsCoverStretchesOfOneBackground) {
  std::vector<Cell> cells = cells_of("abcdefg");
  for (size_t i : {1, 2}) cells[i].bg = kRed;
  cells[3].bg = kBlue;
  cells[5].bg = kRed;
  std::vector<FillOp> fills = all<FillOp>(build(cells));
  ASSERT_EQ(fills.size(), 3u);
  auto span = [](const FillOp& f) { return std::to_string(f.start) + ".." + std::to_string(f.end); };
  EXPECT_EQ(span(fills[0]), "1..3");
  EXPECT_EQ(span(fills[1]), "3..4");
  EXPECT_EQ(span(fills[2]), "5..6");
  EXPECT_EQ(fills[0].color, hex(0xff0000));
  EXPECT_EQ(fills[0].color.a, 1);
}

TEST_F(RowOps, RunsFollowStyleAndStopAtSpritesWideCellsAndBlanks) {
  std::vector<Cell> cells = cells_of("ab cd─ef漢 gh");
  // 漢 is wide: its trailing half follows it.
  cells[8].wide = true;
  cells.insert(cells.begin() + 9, Cell{.fg = kWhite});
  cells[11].fg = kRed;  // g
  std::vector<RowOp> ops = build(cells);
  std::vector<SeenRun> seen = runs(ops);
  std::vector<std::pair<uint16_t, std::string>> got;
  for (const SeenRun& r : seen) got.emplace_back(r.column, r.text);
  EXPECT_EQ(got, (std::vector<std::pair<uint16_t, std::string>>{
                     {0, "ab"}, {3, "cd"}, {6, "ef"}, {8, "漢"}, {11, "g"}, {12, "h"}}));
  std::vector<SpriteOp> sprites = all<SpriteOp>(ops);
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_EQ(sprites[0].column, 5);
  EXPECT_EQ(sprites[0].text, "─");

  // Every character stands on its own cell; the wide cell's glyph (a whole em at 14 px) takes
  // its two.
  EXPECT_EQ(seen[2].op->places.cell_width, 10);
  EXPECT_EQ(seen[2].op->places.columns, 2);
  EXPECT_TRUE(seen[2].op->places.x.empty()) << "a glyph for each cell";
  EXPECT_EQ(seen[3].op->places.columns, 2);
  EXPECT_TRUE(seen[3].op->places.x.empty());
}

TEST_F(RowOps, FaintTextIsTranslucentAndBlanksDrawOnlyWhenDecorated) {
  std::vector<Cell> cells = cells_of("a    b");
  cells[0].faint = true;
  for (size_t i : {2, 3}) cells[i].underline = true;
  std::vector<RowOp> ops = build(cells);
  std::vector<SeenRun> seen = runs(ops);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FLOAT_EQ(seen[0].op->style.color.a, 0.6f);
  EXPECT_EQ(seen[1].column, 2);
  EXPECT_EQ(seen[1].text, "  ") << "underlined blanks make a run";
  EXPECT_TRUE(seen[1].op->style.underline);
  EXPECT_EQ(seen[2].text, "b") << "plain blanks make none";
  EXPECT_FLOAT_EQ(seen[2].op->style.color.a, 1);
}

TEST(RowOpsLigatures, FeatureChoice) {
  struct Case {
    std::string_view family, text;
    bool enabled, on;
  } cases[] = {
      {"JetBrains Mono", "a->b", true, true},       // an operator pair
      {"JetBrains Mono", "if x != y", true, true},  //
      {"JetBrains Mono", "hello world", true, false},
      {"JetBrains Mono", "a-b >c", true, false},  // operators, never two side by side
      {"JetBrains Mono", "naïve", true, true},    // not plain ASCII
      {"Fira Code", "hello world", true, true},   // any other family
      {"jetbrains mono", "hello", true, true},    // exactly that name only
      {"JetBrains Mono", "a->b", false, false},   // the setting off
      {"Fira Code", "a->b", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mirvo_app::terminal::run_ligatures(c.family, c.text, c.enabled), c.on) << c.family << " " << c.text;
}

TEST_F(RowOps, CursorSplitKeepsLigaturesFromFormingUnderIt) {
  key.ligatures = true;
  std::vector<Cell> cells = cells_of("a->b");
  EXPECT_EQ(run_texts(build(cells)), (std::vector<std::string>{"a->b"}));
  EXPECT_EQ(run_texts(build(cells, 1)), (std::vector<std::string>{"a", "-", ">b"}));
  EXPECT_EQ(run_texts(build(cells, 2)), (std::vector<std::string>{"a-", ">", "b"}));
  // With ligatures on, a change of background ends a run too; off, it does not.
  cells[2].bg = kBlue;
  EXPECT_EQ(run_texts(build(cells)), (std::vector<std::string>{"a-", ">", "b"}));
  key.ligatures = false;
  EXPECT_EQ(run_texts(build(cells, 1)), (std::vector<std::string>{"a->b"}));
}

TEST_F(RowOps, IconsScaleToOneAndAHalfCellsOrMostOfOne) {
  // A box twice as wide as it is high: 2000 x 1000 units from the baseline's 100 below.
  text_system->add_icon(0xE0A0, 0, -100, 2000, 900);
  std::vector<Cell> followed_by_blank = cells_of("\xEE\x82\xA0 x");
  std::vector<GlyphOp> icons = all<GlyphOp>(build(followed_by_blank));
  ASSERT_EQ(icons.size(), 1u);
  const float k = 10 * 2 * 0.75f / 2000;  // 1.5 cells wide
  EXPECT_FLOAT_EQ(icons[0].font_size, 1000 * k);
  EXPECT_FLOAT_EQ(2000 * icons[0].font_size / 1000, 15);
  EXPECT_FLOAT_EQ(icons[0].dx, 0) << "wider than the cell: starts at its left edge";
  EXPECT_FLOAT_EQ(icons[0].dy, 900 * k + (20 - 1000 * k) / 2);

  std::vector<Cell> followed_by_text = cells_of("\xEE\x82\xA0x");
  icons = all<GlyphOp>(build(followed_by_text));
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_FLOAT_EQ(2000 * icons[0].font_size / 1000, 9) << "0.9 of a cell";
  EXPECT_FLOAT_EQ(icons[0].dx, 0.5f);
  EXPECT_EQ(run_texts(build(followed_by_text)), (std::vector<std::string>{"x"}));

  // A tall icon is bounded by 0.72 of the cell height.
  text_system->add_icon(0xE0A1, 100, 0, 600, 1000);
  icons = all<GlyphOp>(build(cells_of("\xEE\x82\xA1")));
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_FLOAT_EQ(icons[0].font_size, 1000 * 0.72f * 20 / 1000);

  // Missing from the symbols font too: ordinary text, left to the text system's fallback.
  std::vector<RowOp> plain = build(cells_of("\xEE\x82\xA2"));
  EXPECT_TRUE(all<GlyphOp>(plain).empty());
  EXPECT_EQ(run_texts(plain).size(), 1u);
}

TEST_F(RowOps, ATooWideFallbackGlyphIsShapedSmallerAndAlone) {
  text_system->lack(U'Ω');
  key.cell_width = 5;  // the headless font's Ω is 7 px wide at 14 px
  std::vector<RowOp> ops = build(cells_of("aΩb"));
  std::vector<SeenRun> seen = runs(ops);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].text, "Ω");
  EXPECT_FLOAT_EQ(seen[1].op->layout->font_size.value, 14.0f * 5 / 7);
  EXPECT_FLOAT_EQ(seen[0].op->layout->font_size.value, 14);
  // A character the font has, or one that fits, keeps the size and joins its neighbours.
  key.cell_width = 10;
  EXPECT_EQ(run_texts(build(cells_of("aΩb"))), (std::vector<std::string>{"aΩb"}));
}

// Whatever the shaper gives (right-to-left order, marks with offsets, a mark drawn as a spacing
// box, a cluster merged over two cells, a glyph wider than its cells), each glyph lands in the
// cell its cluster starts in, and the next cell starts where the terminal put it.
TEST(LayOnCells, EachGlyphGoesToItsClustersCell) {
  struct Glyph {
    size_t index;
    float x, advance;
  };
  struct Case {
    const char* what;
    std::vector<Glyph> shaped;  // in the shaper's order, pens from 0
    std::vector<uint32_t> starts;
    uint16_t columns;
    std::vector<float> placed;  // x of each glyph, in the same order
  };
  const Case cases[] = {
      {"three letters a little wider than their cells", {{0, 0, 8.4f}, {1, 8.4f, 8.4f}, {2, 16.8f, 8.4f}}, {0, 1, 2}, 3,
       {0, 8, 16}},
      {"one byte a cell, the starts left out, a ligature over the last two", {{0, 0, 8}, {1, 8, 12}}, {}, 3, {0, 8}},
      {"right to left: the shaper's last glyph is the first cell's", {{4, 0, 7}, {2, 7, 7}, {0, 14, 7}}, {0, 2, 4}, 3,
       {16, 8, 0}},
      {"a mark pulled back over its base", {{0, 0, 8.4f}, {1, 2.4f, 0}, {3, 8.4f, 8.4f}}, {0, 3}, 2, {0, 2.4f, 8}},
      {"a mark as a box beside its base, then A", {{0, 0, 8}, {0, 8, 8}, {3, 16, 8}}, {0, 3}, 2, {0, 4, 8}},
      {"a ligature over two cells, then A", {{0, 0, 12}, {2, 12, 8}}, {0, 1, 2}, 3, {0, 16}},
      {"a wide cell's glyph wider than both its cells", {{0, 0, 20}}, {0}, 2, {0}},
      {"a wide cell's two glyphs wider than both its cells", {{0, 0, 10}, {0, 10, 10}}, {0}, 2, {0, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zoda::text_system::LineLayout shaped;
    shaped.runs.push_back({});
    for (const Glyph& g : c.shaped) {
      zoda::text_system::PositionedGlyph glyph;
      glyph.index = g.index;
      glyph.position = {px(g.x), px(0)};
      glyph.advance = px(g.advance);
      shaped.runs.back().glyphs.push_back(glyph);
    }
    const mirvo_app::terminal::GlyphPlaces places = mirvo_app::terminal::lay_on_cells(shaped, c.starts, c.columns, 8);
    EXPECT_EQ(places.cell_width, 8);
    EXPECT_EQ(places.columns, c.columns);
    // Without positions of its own, a glyph stands in the cell of its place in the run.
    std::vector<float> x = places.x;
    if (x.empty()) {
      float pen = 0;
      for (size_t i = 0; i < c.shaped.size(); ++i) {
        x.push_back(8.0f * float(i) + c.shaped[i].x - pen);
        pen += c.shaped[i].advance;
      }
    }
    ASSERT_EQ(x.size(), c.placed.size());
    for (size_t i = 0; i < c.placed.size(); ++i) EXPECT_FLOAT_EQ(x[i], c.placed[i]) << i;
  }
}

TEST_F(RowOps, CacheReusesRowsByIdentityAndSplit) {
  using mirvo_app::vt::Row;
  auto row = [](std::string_view text) { return Row::make(cells_of(text)); };
  mirvo_app::vt::Snapshot snapshot;
  snapshot.rows = {row("one"), row("two"), row("three")};
  RowOpsCache cache;
  auto update = [&] {
    size_t rebuilt = 0;
    in_window([&](Window& window, App&) {
      rebuilt = mirvo_app::terminal::update_row_ops(cache, snapshot, key, window.text_system());
    });
    return rebuilt;
  };
  EXPECT_EQ(update(), 3u);
  EXPECT_EQ(update(), 0u);
  snapshot.rows[1] = row("two");  // equal cells, another list
  EXPECT_EQ(update(), 1u);
  snapshot.rows.pop_back();
  EXPECT_EQ(update(), 0u);
  EXPECT_EQ(cache.rows.size(), 2u) << "one entry per row";
  snapshot.changed = true;
  EXPECT_EQ(update(), 2u);
  snapshot.changed = false;
  key.font_size = 16;  // a zoom step
  EXPECT_EQ(update(), 2u);

  // With ligatures on, the cursor's row is rebuilt when the cursor moves along it.
  key.ligatures = true;
  snapshot.cursor_at = {true, 1, 0};
  EXPECT_EQ(update(), 2u);
  snapshot.cursor_at = {true, 2, 0};
  EXPECT_EQ(update(), 1u);
  snapshot.cursor_at = {true, 2, 1};
  EXPECT_EQ(update(), 2u) << "both the row it left and the row it entered";
  snapshot.cursor_at = {false, 2, 1};
  EXPECT_EQ(update(), 1u);
}

}  // namespace
}  // namespace grid_test
