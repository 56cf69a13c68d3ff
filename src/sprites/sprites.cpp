/*
 * Draws line, block, braille and separator characters, plus U+23FA, as quads and paths computed
 * from the cell's size. `paint` decodes the first character, bundles cell, scale and colour into a
 * `Cell`, and hands it to the first painter whose range matches. Line characters go through a
 * weight table built at compile time, block characters through rectangles given as fractions of
 * the cell; `lines` and `blocks` expose the same data to callers without painting. Coordinates are
 * logical pixels, and most edges are rounded to device pixels so that strokes stay crisp and
 * neighbouring cells meet.
 */
#include "src/sprites/sprites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "zoda/base/utf8.h"
#include "zoda/scene/path_builder.h"
#include "zoda/window/window.h"

namespace mirvo_app::sprites {

namespace {

using zoda::Point;
using zoda::px;

// ---- the line-weight table

// Four digits per character (up, right, down, left), groups separated by one blank; the n-th
// group belongs to the range's first character plus n.
constexpr std::string_view kLinesFrom2500 =
    "0101 0202 1010 2020 0101 0202 1010 2020 0101 0202 1010 2020 0110 0210 0120 0220 "
    "0011 0012 0021 0022 1100 1200 2100 2200 1001 1002 2001 2002 1110 1210 2110 1120 "
    "2120 2210 1220 2220 1011 1012 2011 1021 2021 2012 1022 2022 0111 0112 0211 0212 "
    "0121 0122 0221 0222 1101 1102 1201 1202 2101 2102 2201 2202 1111 1112 1211 1212 "
    "2111 1121 2121 2112 2211 1122 1221 2212 1222 2122 2221 2222 0101 0202 1010 2020";
// The 33 groups run from U+2550 to U+2570. U+2571 to U+2573 have no group, which is why the next
// string starts at U+2574 and why those three entries stay absent.
constexpr std::string_view kLinesFrom2550 =
    "0303 3030 0310 0130 0330 0013 0031 0033 1300 3100 3300 1003 3001 3003 1310 3130 "
    "3330 1013 3031 3033 0313 0131 0333 1303 3101 3303 1313 3131 3333 0110 0011 1001 "
    "1100";
constexpr std::string_view kLinesFrom2574 = "0001 1000 0100 0010 0002 2000 0200 0020 0201 1020 0102 2010";

// `present` tells a character without a group apart from one whose weights were filled in; a
// default entry is absent.
struct LineEntry {
  Weights weights;
  bool present = false;
};
using LineTable = std::array<LineEntry, 0x80>;  // U+2500 to U+257F

// Each group takes five characters, four digits and a blank, so `i` moves by 5 while `n` counts
// characters. The condition asks for only four remaining characters because the last group has no
// blank after it. For U+2554 the group is "0330" at offset 20, so n is 4 and entry 0x54 gets right
// 3 and down 3.
constexpr void fill_lines(LineTable& table, char32_t first, std::string_view groups) {
  for (size_t i = 0, n = 0; i + 4 <= groups.size(); i += 5, ++n) {
    auto digit = [&](size_t k) { return static_cast<uint8_t>(groups[i + k] - '0'); };
    table[first - 0x2500 + n] = {{digit(0), digit(1), digit(2), digit(3)}, true};
  }
}

constexpr LineTable make_line_table() {
  LineTable table{};
  fill_lines(table, 0x2500, kLinesFrom2500);
  fill_lines(table, 0x2550, kLinesFrom2550);
  fill_lines(table, 0x2574, kLinesFrom2574);
  return table;
}

constexpr LineTable kLineTable = make_line_table();
// Checks the last entry of each string and the gap between the second and third, so a group lost
// or added while editing a string stops the build instead of shifting the characters after it.
static_assert(kLineTable[0x4F].present && kLineTable[0x70].present && !kLineTable[0x71].present &&
              !kLineTable[0x73].present && kLineTable[0x7F].present);
static_assert(kLineTable[0x54].weights == Weights{0, 3, 3, 0}, "U+2554 is right and down double");

const LineEntry* line_entry(char32_t c) {
  // The range check must come before the subtraction is used as an index, since the table has just
  // 0x80 entries.
  if (c < 0x2500 || c > 0x257F) return nullptr;
  const LineEntry& entry = kLineTable[c - 0x2500];
  return entry.present ? &entry : nullptr;
}

// ---- the block table

struct BlockShape {
  // Edges are fractions of the cell, measured from its top left corner; only the first `count`
  // entries are meaningful.
  std::array<BlockRect, 3> rects{};
  uint8_t count = 0;
  float opacity = 1;
};

constexpr BlockRect kUpperLeft{0, 0, 0.5f, 0.5f}, kUpperRight{0.5f, 0, 1, 0.5f}, kLowerLeft{0, 0.5f, 0.5f, 1},
    kLowerRight{0.5f, 0.5f, 1, 1};

std::optional<BlockShape> block_shape(char32_t c) {
  auto one = [](BlockRect r, float opacity = 1) { return BlockShape{{r}, 1, opacity}; };
  // `rects` has three slots and nothing here checks the limit, so a list must not hold more than
  // three rectangles.
  auto quads = [](std::initializer_list<BlockRect> rs) {
    BlockShape shape;
    for (BlockRect r : rs) shape.rects[shape.count++] = r;
    return shape;
  };
  if (c == 0x2580) return one({0, 0, 1, 0.5f});
  // Lower blocks grow upward by eighths: U+2583 gives 1 - 3/8, so it covers the cell from 0.625
  // down to 1, and U+2588 fills it.
  if (c >= 0x2581 && c <= 0x2588) return one({0, 1 - float(c - 0x2580) / 8, 1, 1});
  // Left blocks shrink as the code point rises: U+2589 is 7/8 of the width, U+258F is 1/8.
  if (c >= 0x2589 && c <= 0x258F) return one({0, 0, float(0x2590 - c) / 8, 1});
  switch (c) {
    case 0x2590: return one({0.5f, 0, 1, 1});
    case 0x2591: return one({0, 0, 1, 1}, 0.25f);
    case 0x2592: return one({0, 0, 1, 1}, 0.5f);
    case 0x2593: return one({0, 0, 1, 1}, 0.75f);
    case 0x2594: return one({0, 0, 1, 0.125f});
    case 0x2595: return one({0.875f, 0, 1, 1});
    case 0x2596: return one(kLowerLeft);
    case 0x2597: return one(kLowerRight);
    case 0x2598: return one(kUpperLeft);
    case 0x2599: return quads({kUpperLeft, kLowerLeft, kLowerRight});
    case 0x259A: return quads({kUpperLeft, kLowerRight});
    case 0x259B: return quads({kUpperLeft, kUpperRight, kLowerLeft});
    case 0x259C: return quads({kUpperLeft, kUpperRight, kLowerRight});
    case 0x259D: return one(kUpperRight);
    case 0x259E: return quads({kUpperRight, kLowerLeft});
    case 0x259F: return quads({kUpperRight, kLowerLeft, kLowerRight});
    default: return std::nullopt;
  }
}

bool is_braille(char32_t c) { return c >= 0x2800 && c <= 0x28FF; }
bool is_powerline(char32_t c) { return c >= 0xE0B0 && c <= 0xE0BF; }
constexpr char32_t kRecordDot = 0x23FA;

// ---- painting

// Everything one character is painted with: the cell, the scale and the colour.
struct Cell {
  zoda::Window& window;
  float x, y, w, h, s;
  Hsla color;

  // Rounds a logical coordinate to the nearest device pixel: at scale 2, 3.3 becomes 6.6, then 7,
  // then 3.5.
  float snap(float v) const { return std::round(v * s) / s; }
  float right() const { return x + w; }
  float bottom() const { return y + h; }
  // Light lines are an eighth of the cell wide in whole logical pixels, never below one device
  // pixel.
  float thickness() const { return std::max(std::round(w / 8), 1 / s); }

  // A solid quad between snapped edges; nothing when it has no area.
  void fill(float x0, float y0, float x1, float y1, float radius = 0) const {
    // Written as negated comparisons so that a NaN edge is rejected too, along with empty and
    // reversed quads.
    if (!(x1 > x0) || !(y1 > y0)) return;
    window.paint_quad(zoda::QuadParams{{{px(x0), px(y0)}, {px(x1 - x0), px(y1 - y0)}},
                                       zoda::Corners<Pixels>::all(px(radius)),
                                       zoda::Background::from(color),
                                       {},
                                       Hsla{}});
  }
  // A path that fails to tessellate is dropped.
  void paint(zoda::PathBuilder&& builder) const {
    zoda::Result<zoda::Path<Pixels>> path = std::move(builder).build();
    if (path) window.paint_path(std::move(*path), color);
  }
};

Point<Pixels> pt(float x, float y) { return {px(x), px(y)}; }

// Braille dots laid out in whole device pixels, so that all eight dots of a cell are equal
// squares whatever the cell's size.
void paint_braille(const Cell& cell, char32_t c) {
  const float s = cell.s;
  const long x0 = std::lround(cell.x * s), y0 = std::lround(cell.y * s);
  // Width and height are differences of rounded edges, not rounded sizes, so adjacent cells share
  // the same device pixel boundary.
  const long W = std::lround(cell.right() * s) - x0, H = std::lround(cell.bottom() * s) - y0;
  // Integer division sets a first layout, and `wleft` and `hleft` hold the pixels it leaves over
  // for the steps below. With W = 8 and H = 16 the dot is 2, the side gap 1, the step between
  // columns 2, and nothing is left: the columns start at 1 and 5, the rows at 1, 5, 9 and 13.
  long dot = std::min(H / 8, W / 4), xgap = W / 8, xstep = W / 4;
  long wleft = W - xstep - 2 * dot - 2 * xgap;
  long hleft = H - 3 * (H / 8) - 2 * (H / 16) - 4 * dot;
  // Keeps dots visible in tiny cells, where the divisions give 0. With W = 3 and H = 7 the dot
  // becomes 1, the spare width later widens the step to 1, and the dots land in columns 0 and 2
  // and rows 0, 2, 4 and 6.
  if (wleft > 1 && hleft > 3 && dot == 0) {
    dot = 1;
    wleft -= 2;
    hleft -= 4;
  }
  // Spare width goes to the side gaps first, then to the step between the columns. With W = 7 and
  // a dot of 1, four pixels are spare: the gap becomes 1, the step 2, and the columns start at 1
  // and 4.
  if (xgap == 0 && wleft > 1) {
    xgap = 1;
    wleft -= 2;
  }
  if (H / 16 == 0 && hleft > 1) hleft -= 2;
  if (wleft > 0) {
    xstep += 1;
    wleft -= 1;
  }
  if (wleft > 1) xgap += 1;
  if (wleft > 3 && hleft > 8) dot += 1;
  // A cell too small for even one-pixel dots shows nothing.
  if (dot <= 0) return;

  const long columns[2] = {xgap, xgap + xstep + dot};
  long rows[4];
  // Centres each dot in its quarter of the height: the centre is (2k + 1) * H / 8, half a dot is
  // taken off, and the + 4 rounds the division by 8 to nearest.
  for (int k = 0; k < 4; ++k) rows[k] = ((2 * k + 1) * H - 4 * dot + 4) / 8;
  // Bit n of the pattern: the standard braille order (three rows per column, then row four).
  static constexpr uint8_t kColumn[8] = {0, 0, 0, 1, 1, 1, 0, 1};
  static constexpr uint8_t kRow[8] = {0, 1, 2, 0, 1, 2, 3, 3};
  const uint32_t bits = c - 0x2800;
  for (int bit = 0; bit < 8; ++bit) {
    // U+2847 has the pattern 0x47, bits 0, 1, 2 and 6, which is the whole left column. U+2800 has
    // no bits and paints nothing.
    if (!(bits >> bit & 1)) continue;
    float left = float(x0 + columns[kColumn[bit]]) / s, top = float(y0 + rows[kRow[bit]]) / s;
    cell.fill(left, top, left + float(dot) / s, top + float(dot) / s);
  }
}

void paint_record_dot(const Cell& cell) {
  // The smaller of the two limits keeps the dot inside narrow and flat cells alike. A 10 by 20
  // cell at scale 1 gives min(6.2, 10), rounded to 6; a corner radius of half that turns the
  // square into a circle.
  float d = cell.snap(std::min(0.62f * cell.w, 0.5f * cell.h));
  float left = cell.snap(cell.x + (cell.w - d) / 2), top = cell.snap(cell.y + (cell.h - d) / 2);
  cell.fill(left, top, left + d, top + d, d / 2);
}

// Filled separators reach one device pixel past the cell's sides, so that no seam shows between
// them and the coloured cells they join; outlines stay inside the cell.
void paint_powerline(const Cell& cell, char32_t c) {
  // Even code points are the filled forms and odd ones the outlines; the cases below share points
  // between both because `F` is 0 for an outline.
  const bool filled = c % 2 == 0;
  const float F = filled ? 1 / cell.s : 0;
  const float x = cell.x, y = cell.y, w = cell.w, h = cell.h, R = cell.right(), B = cell.bottom();
  zoda::PathBuilder builder = filled ? zoda::PathBuilder::fill() : zoda::PathBuilder::stroke(px(cell.thickness()));
  auto polygon = [&](std::initializer_list<Point<Pixels>> points) {
    builder.add_polygon(std::span(points.begin(), points.size()), filled);
  };
  switch (c) {
    case 0xE0B0:
    case 0xE0B1: polygon({pt(x - F, y), pt(R + F, y + h / 2), pt(x - F, B)}); break;
    case 0xE0B2:
    case 0xE0B3: polygon({pt(R + F, y), pt(x - F, y + h / 2), pt(R + F, B)}); break;
    case 0xE0B4:
    case 0xE0B5: {
      // Control points for two quarter ellipses, using the usual 0.5522848 factor. The horizontal
      // one is x - F + 0.5522848 * (w + 2F), multiplied out, so the curve keeps its shape when the
      // overshoot widens it; 0.22385761 is (1 - 0.5522848) / 2 of the height.
      float cx = x + 0.5522848f * w + 0.10456955f * F;
      builder.move_to(pt(x - F, y));
      builder.cubic_bezier_to(pt(R + F, y + h / 2), pt(cx, y), pt(R + F, y + 0.22385761f * h));
      builder.cubic_bezier_to(pt(x - F, B), pt(R + F, y + 0.7761424f * h), pt(cx, B));
      if (filled) builder.close();
      break;
    }
    case 0xE0B6:
    case 0xE0B7: {
      // The mirror image: the same distance measured leftward from R + F.
      float cx = x + 0.44771522f * w - 0.10456955f * F;
      builder.move_to(pt(R + F, y));
      builder.cubic_bezier_to(pt(x - F, y + h / 2), pt(cx, y), pt(x - F, y + 0.22385761f * h));
      builder.cubic_bezier_to(pt(R + F, B), pt(x - F, y + 0.7761424f * h), pt(cx, B));
      if (filled) builder.close();
      break;
    }
    case 0xE0B8: polygon({pt(x - F, y), pt(R + F, B), pt(x - F, B)}); break;
    case 0xE0BA: polygon({pt(R + F, y), pt(R + F, B), pt(x - F, B)}); break;
    case 0xE0BC: polygon({pt(x - F, y), pt(R + F, y), pt(x - F, B)}); break;
    case 0xE0BE: polygon({pt(x - F, y), pt(R + F, y), pt(R + F, B)}); break;
    case 0xE0B9:
    case 0xE0BF: polygon({pt(x, y), pt(R, B)}); break;
    case 0xE0BB:
    case 0xE0BD: polygon({pt(x, B), pt(R, y)}); break;
    default: return;
  }
  cell.paint(std::move(builder));
}

// Takes the cell by value because it changes the colour. The shade multiplies the alpha already
// there, so a translucent colour stays translucent.
void paint_block(Cell cell, const BlockShape& shape) {
  cell.color.a *= shape.opacity;
  for (uint8_t i = 0; i < shape.count; ++i) {
    const BlockRect& r = shape.rects[i];
    // Each edge is rounded by itself rather than a size being added to an origin, so shapes that
    // share a fraction share a pixel edge. In a 17 pixel cell at 0, the upper half ends at 9 and
    // the lower half starts at 9.
    cell.fill(cell.snap(cell.x + r.x0 * cell.w), cell.snap(cell.y + r.y0 * cell.h), cell.snap(cell.x + r.x1 * cell.w),
              cell.snap(cell.y + r.y1 * cell.h));
  }
}

struct Dashes {
  bool horizontal;
  int count;
};

std::optional<Dashes> dashes(char32_t c) {
  // Clearing the lowest bit maps U+2505 to U+2504; it works because each light form has an even
  // code point with its heavy form right after it.
  switch (c & ~char32_t{1}) {  // the light and heavy forms share a shape
    case 0x2504: return Dashes{true, 3};
    case 0x2506: return Dashes{false, 3};
    case 0x2508: return Dashes{true, 4};
    case 0x250A: return Dashes{false, 4};
    case 0x254C: return Dashes{true, 2};
    case 0x254E: return Dashes{false, 2};
    default: return std::nullopt;
  }
}

void paint_dashes(const Cell& cell, char32_t c, Dashes dashes) {
  const float t = cell.thickness(), th = c % 2 == 0 ? t : 2 * t, n = float(dashes.count);
  const float length = dashes.horizontal ? cell.w : cell.h;
  // The gap is never more than half of one period, so a dash is never shorter than its gap. For a
  // 12 pixel cell at scale 1 with three dashes, both are 2 and the dashes cover 1 to 3, 5 to 7 and
  // 9 to 11; the half gaps at the ends join the neighbour's into a full one.
  const float gap = std::min(length / (2 * n), std::max(t, 4 / cell.s));
  const float dash = (length - n * gap) / n;
  const float centre = dashes.horizontal ? cell.snap(cell.y + cell.h / 2) : cell.snap(cell.x + cell.w / 2);
  const float across0 = cell.snap(centre - th / 2), across1 = cell.snap(centre + th / 2);
  if (!(across1 > across0)) return;
  // Horizontal dashes keep half a gap at each end; vertical ones leave the whole gap below each.
  const float start = dashes.horizontal ? cell.x + gap / 2 : cell.y;
  for (int i = 0; i < dashes.count; ++i) {
    // Each position is computed from `start`, so rounding one dash does not shift the next.
    float a = cell.snap(start + float(i) * (dash + gap)), b = cell.snap(start + float(i) * (dash + gap) + dash);
    if (dashes.horizontal)
      cell.fill(a, across0, b, across1);
    else
      cell.fill(across0, a, across1, b);
  }
}

// ╭ ╮ ╯ ╰: a quarter circle joining two light arms, stroked along the centre of where the
// straight arms would run.
void paint_rounded_corner(const Cell& cell, char32_t c) {
  const float t = cell.thickness();
  const float hs = (c == 0x256D || c == 0x2570) ? 1 : -1;  // horizontal arm goes right
  const float vs = (c == 0x256D || c == 0x256E) ? 1 : -1;  // vertical arm goes down
  const float cx = cell.snap(cell.x + cell.w / 2), cy = cell.snap(cell.y + cell.h / 2);
  const float a = cell.snap(cx - t / 2), b = cell.snap(cx + t / 2);
  // The middle of the stroke after its edges were rounded, not `cx` itself, so the curve lines up
  // with the straight arms of neighbouring cells.
  const float px_ = (a + b) / 2, py = (cell.snap(cy - t / 2) + cell.snap(cy + t / 2)) / 2;
  const float ex = hs > 0 ? cell.snap(cell.right()) : cell.snap(cell.x);
  const float ey = vs > 0 ? cell.snap(cell.bottom()) : cell.snap(cell.y);
  // The radius is the shorter way to an edge, so the arc fits both directions and a straight piece
  // covers the rest of the longer one. An 8 by 16 cell at scale 1 has its middle at 4.5, 8.5, so r
  // is 3.5 and the vertical arm runs straight from 16 to 12.
  const float r = std::min(std::abs(ex - px_), std::abs(ey - py));
  zoda::PathBuilder builder = zoda::PathBuilder::stroke(px(b - a));
  builder.move_to(pt(px_, ey));
  builder.line_to(pt(px_, py + vs * r));
  builder.cubic_bezier_to(pt(px_ + hs * r, py), pt(px_, py + vs * r / 4), pt(px_ + hs * r / 4, py));
  builder.line_to(pt(ex, py));
  cell.paint(std::move(builder));
}

// Straight arms from the centre to the cell's edges. Where arms meet, each one's near end is
// moved so that the strokes of the crossing arms neither leave a notch nor poke through: past
// the centre by half the crossing stroke, or, for a double arm meeting a double line, stopped at
// that line's inner edge.
void paint_arms(const Cell& cell, Weights weights) {
  const float t = cell.thickness();
  const float cx = cell.snap(cell.x + cell.w / 2), cy = cell.snap(cell.y + cell.h / 2);
  // Distance from the centre line to the outer edge. A double line is two strokes of width t
  // centred at -t and t, hence 1.5t.
  auto half_width = [t](uint8_t w) {
    switch (w) {
      case Light: return t / 2;
      case Heavy: return t;
      case Double: return 1.5f * t;
      default: return 0.0f;
    }
  };
  enum class Side : uint8_t { Up, Right, Down, Left };
  auto segment = [&](Side side, uint8_t weight, float offset, float thick, uint8_t p, uint8_t q) {
    // `e` is how far from the centre the near end lies: positive stops short, negative runs past.
    // `p` is the crossing arm looked at first and `q` the one used when `p` is none; with neither,
    // opposite arms meet exactly at the centre.
    float e = (p == Double && weight == Double) ? t / 2 : p != None ? -half_width(p) : -half_width(q);
    bool vertical = side == Side::Up || side == Side::Down;
    float centre = vertical ? cx : cy;
    float across0 = cell.snap(centre + offset - thick / 2), across1 = cell.snap(centre + offset + thick / 2);
    float along0 = 0, along1 = 0;
    switch (side) {
      case Side::Up: along0 = cell.snap(cell.y), along1 = cell.snap(cy - e); break;
      case Side::Down: along0 = cell.snap(cy + e), along1 = cell.snap(cell.bottom()); break;
      case Side::Left: along0 = cell.snap(cell.x), along1 = cell.snap(cx - e); break;
      case Side::Right: along0 = cell.snap(cx + e), along1 = cell.snap(cell.right()); break;
    }
    if (vertical)
      cell.fill(across0, along0, across1, along1);
    else
      cell.fill(along0, across0, along1, across1);
  };
  auto arm = [&](Side side, uint8_t weight, uint8_t negative, uint8_t positive) {
    if (weight == None) return;
    if (weight == Double) {
      segment(side, weight, -t, t, negative, positive);
      // The second stroke swaps the two crossing weights so that `p` is the arm on its own side.
      // In U+2554 the right arm's upper stroke has nothing above and starts 1.5t left of the
      // centre, forming the outer corner, while its lower stroke faces the down arm and starts t/2
      // right of it, forming the inner corner.
      segment(side, weight, t, t, positive, negative);
    } else {
      // A single stroke lies on the centre line and touches both crossing arms, so the wider one
      // decides how far it reaches; this relies on larger weights being wider.
      segment(side, weight, 0, weight == Heavy ? 2 * t : t, std::max(negative, positive), std::min(negative, positive));
    }
  };
  // The perpendicular arms of a vertical arm are left (negative side) and right; of a horizontal
  // arm, up and down.
  arm(Side::Up, weights.up, weights.left, weights.right);
  arm(Side::Right, weights.right, weights.up, weights.down);
  arm(Side::Down, weights.down, weights.left, weights.right);
  arm(Side::Left, weights.left, weights.up, weights.down);
}

}  // namespace

// Dashed and rounded characters report the same weights as their plain counterparts: U+2504 gives
// the weights of U+2500.
std::optional<Weights> lines(char32_t c) {
  const LineEntry* entry = line_entry(c);
  if (!entry) return std::nullopt;
  return entry->weights;
}

std::optional<Block> blocks(char32_t c) {
  std::optional<BlockShape> shape = block_shape(c);
  if (!shape) return std::nullopt;
  // Copies only the rectangles in use, leaving out the empty slots of the fixed array.
  return Block{std::vector<BlockRect>(shape->rects.begin(), shape->rects.begin() + shape->count), shape->opacity};
}

bool is_sprite_char(char32_t c) {
  return line_entry(c) || (c >= 0x2580 && c <= 0x259F) || is_braille(c) || c == kRecordDot || is_powerline(c);
}

bool is_sprite(std::string_view text) {
  if (text.empty()) return false;
  zoda::utf8::Decoded first = zoda::utf8::decode(text, 0);
  // The decoded character must span the whole text, so a character followed by a combining mark or
  // a second character is not a sprite.
  return first.len == text.size() && is_sprite_char(first.ch);
}

void paint(std::string_view text, const Bounds<Pixels>& bounds, Hsla color, zoda::Window& window) {
  if (text.empty()) return;
  const float w = bounds.size.width.value, h = bounds.size.height.value;
  // Rejects NaN sizes as well as empty ones before any painter divides up the cell.
  if (!(w > 0) || !(h > 0)) return;
  const char32_t c = zoda::utf8::decode(text, 0).ch;
  const Cell cell{window, bounds.origin.x.value, bounds.origin.y.value, w, h, window.scale_factor(), color};
  if (is_braille(c)) return paint_braille(cell, c);
  if (c == kRecordDot) return paint_record_dot(cell);
  if (is_powerline(c)) return paint_powerline(cell, c);
  if (std::optional<BlockShape> shape = block_shape(c)) return paint_block(cell, *shape);
  const LineEntry* entry = line_entry(c);
  if (!entry) return;
  // Dashes and rounded corners also have entries in the weight table, so they must be picked out
  // before `paint_arms`, which would draw them as solid lines and square corners.
  if (std::optional<Dashes> d = dashes(c)) return paint_dashes(cell, c, *d);
  if (c >= 0x256D && c <= 0x2570) return paint_rounded_corner(cell, c);
  paint_arms(cell, entry->weights);
}

}  // namespace mirvo_app::sprites
