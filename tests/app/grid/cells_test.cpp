// A pane painted with the terminal's own fonts (JetBrains Mono compiled in; DejaVu Sans, DejaVu
// Sans Mono and Noto Color Emoji the only other fonts): each cluster is drawn inside the cells the
// terminal gave it, the text after it where the terminal's cursor report says, the cell size
// programs are told is the pitch cells are drawn at, and a kitty picture of N reported cells
// covers N drawn cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "scene_fixture.h"
#include "src/settings/effective.h"
#include "src/terminal/fonts.h"
#include "src/terminal/grid.h"
#include "src/terminal/paint_grid.h"
#include "src/vt/vt.h"
#include "support/json.h"
#include "zoda/text_system/text_system.h"
#include "zoda_linux/text/text_system.h"

namespace grid_test {
namespace {

using mirvo_app::terminal::CellSize;
using mirvo_app::terminal::Grid;
namespace settings = mirvo_app::settings;

const std::string kFonts = "/usr/share/fonts/truetype/";
const std::string kRedInk = "\x1b[38;2;255;0;0m";
const std::string kRedBg = "\x1b[48;2;255;0;0m ", kBlueBg = "\x1b[48;2;0;0;255m ";

// One glyph or picture drawn, device pixels.
struct Ink {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint32_t tile = 0;
  bool red = false;
  friend bool operator==(const Ink&, const Ink&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Ink& i) {
    return out << "[" << i.x0 << "," << i.y0 << " .. " << i.x1 << "," << i.y1 << " #" << i.tile << "]";
  }
};

class RealFontCells : public SceneFixture {
 protected:
  RealFontCells()
      : SceneFixture(std::make_shared<zoda_linux::text::LinuxTextSystem>(std::vector<std::string>{
            kFonts + "dejavu/DejaVuSans.ttf", kFonts + "dejavu/DejaVuSansMono.ttf",
            kFonts + "noto/NotoColorEmoji.ttf"})) {}

  void SetUp() override {
    settings::install(settings::Settings{});
    paint(1, nullptr);
    in_window([](Window& window, App&) {
      ASSERT_TRUE(mirvo_app::terminal::add_embedded_fonts(window.text_system().text_system()));
    });
  }
  void TearDown() override { settings::install(settings::Settings{}); }

  // A grid of the window's own cells at `s`, with a hidden cursor.
  void make(float s, uint16_t cols = 40, uint16_t rows = 5) {
    scale = s;
    paint(s, nullptr);
    in_window([&](Window& window, App&) { cell = mirvo_app::terminal::cell_size(window); });
    grid = std::make_unique<Grid>(cols, rows, nullptr);
    grid->fit(cols, rows, cell.width, cell.height, s);
    grid->vt->write("\x1b[?25l");
  }
  void draw() {
    paint(scale, [this](Bounds<Pixels> bounds, Window& window, App& app) {
      mirvo_app::terminal::paint_grid(bounds, *grid, false, window, app);
    }, {px(420), px(200)});
  }
  std::string ask(std::string_view query) {
    grid->vt->write(query);
    return std::exchange(grid->vt->shared->replies, {});
  }
  // The cursor's column (from 0) as the terminal reports it.
  int reported_column() {
    int row = 0, column = 0;
    const std::string reply = ask("\x1b[6n");
    EXPECT_EQ(std::sscanf(reply.c_str(), "\x1b[%d;%dR", &row, &column), 2) << reply;
    return column - 1;
  }
  // Cells are whole device pixels: their size there.
  float cell_px() const { return cell.width * scale; }
  float row_px() const { return cell.height * scale; }
  float origin_x() const { return grid->origin.x.value * scale; }
  float row_top(int row) const { return grid->origin.y.value * scale + row_px() * float(row); }

  // Everything drawn on `row`, moved up to the first row, left to right.
  std::vector<Ink> ink(int row) {
    std::vector<Ink> out;
    const Hsla red = hex(0xff0000);
    in_window([&](Window& window, App&) {
      const auto& scene = window.rendered_frame().scene;
      auto add = [&](const zoda::Bounds<zoda::ScaledPixels>& b, uint32_t tile, bool is_red) {
        const float middle = b.origin.y.value + b.size.height.value / 2;
        if (middle < row_top(row) || middle >= row_top(row + 1)) return;
        const float up = row_px() * float(row);
        out.push_back({b.origin.x.value, b.origin.y.value - up, b.origin.x.value + b.size.width.value,
                       b.origin.y.value + b.size.height.value - up, tile, is_red});
      };
      for (const auto& s : scene.monochrome_sprites()) add(s.bounds, s.tile.tile_id, s.color == red);
      for (const auto& s : scene.polychrome_sprites()) add(s.bounds, s.tile.tile_id, false);
    });
    std::sort(out.begin(), out.end(), [](const Ink& a, const Ink& b) { return a.x0 < b.x0; });
    return out;
  }
  static std::vector<Ink> only(const std::vector<Ink>& all, bool red) {
    std::vector<Ink> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const Ink& i) { return i.red == red; });
    return out;
  }

  std::unique_ptr<Grid> grid;
  CellSize cell;
  float scale = 1;
};

// Each cluster at column 12 with a red "AB" after it, on the first row; on the second a red "AB"
// put by CUP at the column the cursor report gave; on the third each of the cluster's cells
// written alone at its column. The "AB"s are drawn alike, and so is the cluster, inside its
// cells: whatever the shaper made of it, the text after it is where the terminal put it.
TEST_F(RealFontCells, EachClusterInItsCellsAndTheTextAfterItWhereTheCursorSays) {
  struct Case {
    const char* what;
    const char* text;
    int width;  // cells, as the terminal gives them
  };
  const Case cases[] = {
      {"o, low line, acute (JetBrains Mono lacks the low line)", "o\u0332\u0301", 1},
      {"Arabic lam, alef", "\u0644\u0627", 2},
      {"Thai ko, sara am (no Thai font)", "\u0e01\u0e33", 2},
      {"Devanagari ksha (no Devanagari font)", "\u0915\u094d\u0937", 2},
      {"Hebrew shalom", "\u05e9\u05dc\u05d5\u05dd", 4},
      {"ASCII", "x", 1},
      {"e, acute", "e\u0301", 1},
      {"Z with stroke", "\u01b5", 1},
      {"a, ring, dot below", "a\u030a\u0323", 1},
      {"CJK (no CJK font)", "\u6f22", 2},
      {"Hangul (no Hangul font)", "\ud55c", 2},
      {"Thai ko, mai ek", "\u0e01\u0e48", 1},
      {"emoji face", "\U0001F600", 2},
      {"thumbs up, skin tone", "\U0001F44D\U0001F3FD", 2},
      {"flag", "\U0001F1E9\U0001F1EA", 2},
      {"family", "\U0001F468\u200d\U0001F469\u200d\U0001F467", 2},
      {"keycap", "1\ufe0f\u20e3", 2},
      {"private use", "\ue0a0", 1},
  };
  for (float s : {1.0f, 1.5f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at scale " + std::to_string(s));
      make(s);
      grid->vt->write(std::string("\x1b[1;13H") + c.text);
      const int after = reported_column();
      EXPECT_EQ(after, 12 + c.width);
      grid->vt->write(kRedInk + "AB\x1b[0m\x1b[2;" + std::to_string(after + 1) + "H" + kRedInk + "AB\x1b[0m");
      const mirvo_app::vt::Row row = grid->vt->frame().rows[0];
      for (int column = 12; column < after; ++column)
        if (!(*row)[size_t(column)].text.empty())
          grid->vt->write("\x1b[3;" + std::to_string(column + 1) + "H" + (*row)[size_t(column)].text);
      draw();

      const std::vector<Ink> first = ink(0);
      const std::vector<Ink> text_after = only(first, true);
      ASSERT_EQ(text_after.size(), 2u);
      EXPECT_EQ(text_after, only(ink(1), true)) << "AB where the cursor report says";
      const std::vector<Ink> cluster = only(first, false);
      EXPECT_EQ(cluster, ink(2)) << "each cell's cluster as if drawn alone";
      const float left = origin_x() + cell_px() * 12, right = origin_x() + cell_px() * float(after);
      for (const Ink& i : cluster) {
        // A glyph's raster bounds reach up to two pixels past its ink: a pixel of padding and
        // the rounding out to whole pixels.
        EXPECT_GE(i.x0, left - 2) << i;
        EXPECT_LE(i.x1, right + 2) << i;
      }
    }
  }
}

// What programs are told of the cell (CSI 16 t, CSI 14 t, the display facts that size the
// terminal's TIOCGWINSZ) is the pitch cells are drawn at, in whole device pixels, with a font
// whose advance is not a whole number of them; a kitty picture of N reported cells covers N
// drawn cells and the text after it follows it at once.
TEST_F(RealFontCells, TheReportedCellIsTheDrawnPitchAndPicturesCoverTheirCells) {
  for (float s : {1.0f, 1.25f, 2.0f}) {
    SCOPED_TRACE(s);
    make(s, 40, 6);
    int height = 0, width = 0, text_height = 0, text_width = 0;
    ASSERT_EQ(std::sscanf(ask("\x1b[16t").c_str(), "\x1b[6;%d;%dt", &height, &width), 2);
    ASSERT_EQ(std::sscanf(ask("\x1b[14t").c_str(), "\x1b[4;%d;%dt", &text_height, &text_width), 2);
    EXPECT_EQ(float(width), cell_px());
    EXPECT_EQ(float(height), row_px());
    EXPECT_EQ(text_width, width * 40);
    EXPECT_EQ(text_height, height * 6);
    in_window([&](Window& window, App&) {
      const support::json::Value facts = mirvo_app::terminal::initial_display(window);
      EXPECT_EQ(support::json::to_string(*facts.find("cell")),
                "[" + std::to_string(width) + "," + std::to_string(height) + "]");
    });

    // Four cells in turn red and blue: each fill one reported cell wide.
    grid->vt->write(kRedBg + kBlueBg + kRedBg + kBlueBg + "\x1b[0m\r\n");
    // A picture of 21 x 2 reported cells, then X.
    const int cells = 21;
    const std::string pixels((size_t(cells) * width * 2 * height * 3 + 2) / 3 * 4, 'A');
    grid->vt->write("\x1b_Ga=T,q=2,f=24,s=" + std::to_string(cells * width) + ",v=" + std::to_string(2 * height) +
                    ";" + pixels + "\x1b\\");
    EXPECT_EQ(reported_column(), cells) << "the cursor follows the picture";
    grid->vt->write("X");
    draw();

    std::vector<SeenQuad> fills;
    for (const SeenQuad& q : quads())
      if (q.color == hex(0xff0000) || q.color == hex(0x0000ff)) fills.push_back(q);
    ASSERT_EQ(fills.size(), 4u);
    for (size_t i = 0; i < fills.size(); ++i) {
      EXPECT_EQ(fills[i].x0, origin_x() + float(i) * float(width)) << fills[i];
      EXPECT_EQ(fills[i].x1 - fills[i].x0, float(width)) << fills[i];
    }
    std::vector<zoda::Bounds<zoda::ScaledPixels>> pictures;
    in_window([&](Window& window, App&) {
      for (const auto& p : window.rendered_frame().scene.polychrome_sprites()) pictures.push_back(p.bounds);
    });
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].origin.x.value, origin_x());
    EXPECT_EQ(pictures[0].size.width.value, float(cells * width)) << cells << " drawn cells";
    EXPECT_EQ(pictures[0].size.height.value, float(2 * height));
    std::vector<Ink> x = ink(2);
    std::erase_if(x, [&](const Ink& i) { return i.x1 - i.x0 > float(2 * width); });  // the picture
    ASSERT_EQ(x.size(), 1u);
    EXPECT_GE(x[0].x0, origin_x() + float(cells * width) - 1) << "X right after the picture";
    EXPECT_LE(x[0].x1, origin_x() + float((cells + 1) * width) + 1);
  }
}

}  // namespace
}  // namespace grid_test
