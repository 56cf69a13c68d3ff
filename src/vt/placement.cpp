// Kitty image placements: ordinary ones from the library's placement list, placeholder ones
// found on screen, and image pixels converted to BGRA.
#include <algorithm>
#include <cmath>
#include <utility>

#include "src/vt/vt.h"

namespace mirvo_app::vt {

// The combining characters of class "above" in Unicode 6.0 that never compose with a base
// character, in code point order.
const std::array<char32_t, kitty_placeholder_diacritic_count> KITTY_PLACEHOLDER_DIACRITICS{
    0x0305, 0x030D, 0x030E, 0x0310, 0x0312, 0x033D, 0x033E, 0x033F, 0x0346, 0x034A,
    0x034B, 0x034C, 0x0350, 0x0351, 0x0352, 0x0357, 0x035B, 0x0363, 0x0364, 0x0365,
    0x0366, 0x0367, 0x0368, 0x0369, 0x036A, 0x036B, 0x036C, 0x036D, 0x036E, 0x036F,
    0x0483, 0x0484, 0x0485, 0x0486, 0x0487, 0x0592, 0x0593, 0x0594, 0x0595, 0x0597,
    0x0598, 0x0599, 0x059C, 0x059D, 0x059E, 0x059F, 0x05A0, 0x05A1, 0x05A8, 0x05A9,
    0x05AB, 0x05AC, 0x05AF, 0x05C4, 0x0610, 0x0611, 0x0612, 0x0613, 0x0614, 0x0615,
    0x0616, 0x0617, 0x0657, 0x0658, 0x0659, 0x065A, 0x065B, 0x065D, 0x065E, 0x06D6,
    0x06D7, 0x06D8, 0x06D9, 0x06DA, 0x06DB, 0x06DC, 0x06DF, 0x06E0, 0x06E1, 0x06E2,
    0x06E4, 0x06E7, 0x06E8, 0x06EB, 0x06EC, 0x0730, 0x0732, 0x0733, 0x0735, 0x0736,
    0x073A, 0x073D, 0x073F, 0x0740, 0x0741, 0x0743, 0x0745, 0x0747, 0x0749, 0x074A,
    0x07EB, 0x07EC, 0x07ED, 0x07EE, 0x07EF, 0x07F0, 0x07F1, 0x07F3, 0x0816, 0x0817,
    0x0818, 0x0819, 0x081B, 0x081C, 0x081D, 0x081E, 0x081F, 0x0820, 0x0821, 0x0822,
    0x0823, 0x0825, 0x0826, 0x0827, 0x0829, 0x082A, 0x082B, 0x082C, 0x082D, 0x0951,
    0x0953, 0x0954, 0x0F82, 0x0F83, 0x0F86, 0x0F87, 0x135D, 0x135E, 0x135F, 0x17DD,
    0x193A, 0x1A17, 0x1A75, 0x1A76, 0x1A77, 0x1A78, 0x1A79, 0x1A7A, 0x1A7B, 0x1A7C,
    0x1B6B, 0x1B6D, 0x1B6E, 0x1B6F, 0x1B70, 0x1B71, 0x1B72, 0x1B73, 0x1CD0, 0x1CD1,
    0x1CD2, 0x1CDA, 0x1CDB, 0x1CE0, 0x1DC0, 0x1DC1, 0x1DC3, 0x1DC4, 0x1DC5, 0x1DC6,
    0x1DC7, 0x1DC8, 0x1DC9, 0x1DCB, 0x1DCC, 0x1DD1, 0x1DD2, 0x1DD3, 0x1DD4, 0x1DD5,
    0x1DD6, 0x1DD7, 0x1DD8, 0x1DD9, 0x1DDA, 0x1DDB, 0x1DDC, 0x1DDD, 0x1DDE, 0x1DDF,
    0x1DE0, 0x1DE1, 0x1DE2, 0x1DE3, 0x1DE4, 0x1DE5, 0x1DE6, 0x1DFE, 0x20D0, 0x20D1,
    0x20D4, 0x20D5, 0x20D6, 0x20D7, 0x20DB, 0x20DC, 0x20E1, 0x20E7, 0x20E9, 0x20F0,
    0x2CEF, 0x2CF0, 0x2CF1, 0x2DE0, 0x2DE1, 0x2DE2, 0x2DE3, 0x2DE4, 0x2DE5, 0x2DE6,
    0x2DE7, 0x2DE8, 0x2DE9, 0x2DEA, 0x2DEB, 0x2DEC, 0x2DED, 0x2DEE, 0x2DEF, 0x2DF0,
    0x2DF1, 0x2DF2, 0x2DF3, 0x2DF4, 0x2DF5, 0x2DF6, 0x2DF7, 0x2DF8, 0x2DF9, 0x2DFA,
    0x2DFB, 0x2DFC, 0x2DFD, 0x2DFE, 0x2DFF, 0xA66F, 0xA67C, 0xA67D, 0xA6F0, 0xA6F1,
    0xA8E0, 0xA8E1, 0xA8E2, 0xA8E3, 0xA8E4, 0xA8E5, 0xA8E6, 0xA8E7, 0xA8E8, 0xA8E9,
    0xA8EA, 0xA8EB, 0xA8EC, 0xA8ED, 0xA8EE, 0xA8EF, 0xA8F0, 0xA8F1, 0xAAB0, 0xAAB2,
    0xAAB3, 0xAAB7, 0xAAB8, 0xAABE, 0xAABF, 0xAAC1, 0xFE20, 0xFE21, 0xFE22, 0xFE23,
    0xFE24, 0xFE25, 0xFE26, 0x10A0F, 0x10A38, 0x1D185, 0x1D186, 0x1D187, 0x1D188, 0x1D189,
    0x1D1AA, 0x1D1AB, 0x1D1AC, 0x1D1AD, 0x1D242, 0x1D243, 0x1D244,
};

// Finds the first entry not below the code point and takes its position as the encoded number.
// U+0305 gives 0 and U+030D gives 1; U+030F is absent, so the search stops at U+0310 and the
// comparison on the next line rejects it.
std::optional<uint32_t> kitty_placeholder_diacritic_index(char32_t code_point) {
  // The list is in ascending order, so a binary search is the lookup table.
  auto it = std::lower_bound(KITTY_PLACEHOLDER_DIACRITICS.begin(), KITTY_PLACEHOLDER_DIACRITICS.end(), code_point);
  if (it == KITTY_PLACEHOLDER_DIACRITICS.end() || *it != code_point) return std::nullopt;
  return uint32_t(it - KITTY_PLACEHOLDER_DIACRITICS.begin());
}

namespace {

// What one placeholder cell says.
struct PlacementCell {
  uint32_t image = 0;
  uint32_t placement = 0;
  std::optional<uint32_t> row;
  std::optional<uint32_t> column;
  std::optional<uint8_t> high;
};

// Programs pass ids through colours, so the colour is read back as a number. A palette colour
// gives its index; RGB packs red highest, so (1, 2, 3) becomes 0x010203, or 66051. A cell without
// such a colour gives 0, which as a placement id matches any placement of the image in
// Vt::placements.
uint32_t placement_colour_number(const dededoz_style_color& colour) {
  switch (colour.tag) {
    case DEDEDOZ_STYLE_COLOR_PALETTE: return colour.value.palette;
    case DEDEDOZ_STYLE_COLOR_RGB:
      return uint32_t(colour.value.rgb.r) << 16 | uint32_t(colour.value.rgb.g) << 8 | colour.value.rgb.b;
    default: return 0;
  }
}

template <class T>
T placement_image_value(dededoz_kitty_image image, dededoz_kitty_graphics_image_data key) {
  // Starts as zero because the result of the call is ignored: a read that fails without writing
  // gives 0. T has to be the type the library writes for `key`, as nothing here checks it.
  T value{};
  (void)dededoz_kitty_graphics_image_get(image, key, &value);
  return value;
}

// The placeholder cell at (x, y) of the viewport; none for any other cell.
std::optional<PlacementCell> placement_read_cell(dededoz_terminal terminal, uint16_t x, uint32_t y,
                                                 std::vector<uint32_t>& points) {
  dededoz_point point{DEDEDOZ_POINT_TAG_VIEWPORT, 0, x, 0, y};
  dededoz_grid_ref ref{};
  if (dededoz_terminal_grid_ref(terminal, &point, &ref) != DEDEDOZ_OK) return std::nullopt;
  size_t count = 0;
  // Four code points hold the placeholder and its row, column and high byte diacritics. The caller
  // lends one vector for the whole screen, so its capacity is reused from cell to cell. A longer
  // cluster is read again at its reported size, though code points after the fourth are ignored.
  points.resize(4);
  dededoz_result got = dededoz_grid_ref_graphemes(&ref, points.data(), points.size(), &count);
  if (got == DEDEDOZ_OUT_OF_SPACE && count > points.size()) {
    points.resize(count);
    got = dededoz_grid_ref_graphemes(&ref, points.data(), points.size(), &count);
  }
  // A cluster that is empty or begins with another character is ordinary text, which ends the
  // current run in placeholder_runs.
  if (got != DEDEDOZ_OK || count == 0 || points[0] != kitty_placeholder) return std::nullopt;
  dededoz_style style{};
  style.size = sizeof style;
  if (dededoz_grid_ref_style(&ref, &style) != DEDEDOZ_OK) return std::nullopt;
  PlacementCell cell;
  cell.image = placement_colour_number(style.fg_color);
  cell.placement = placement_colour_number(style.underline_color);
  // Position decides the meaning: the first diacritic is the row, the second the column and the
  // third the high byte. A column can therefore not be given without some character in the row's
  // place.
  if (count > 1) cell.row = kitty_placeholder_diacritic_index(points[1]);
  if (count > 2) cell.column = kitty_placeholder_diacritic_index(points[2]);
  if (count > 3) {
    std::optional<uint32_t> high = kitty_placeholder_diacritic_index(points[3]);
    // Diacritics number up to 296, but the high byte of an id ends at 255. A larger number leaves
    // the field empty rather than being cut down to another id.
    if (high && *high < 256) cell.high = uint8_t(*high);
  }
  return cell;
}

// A value the cell leaves out counts as a match; a value it states has to agree. With start_column
// 2 and length 3 the next column is 5, so a stated 5 or no column extends the run and a stated 6
// ends it. A stated high byte also ends a run that has none, since the run's image id would
// otherwise be wrong for the new cell.
bool placement_continues(const PlaceholderRun& run, const PlacementCell& cell) {
  if (cell.image != run.image || cell.placement != run.placement) return false;
  if (cell.row && *cell.row != run.row) return false;
  if (cell.column && *cell.column != run.start_column + run.length) return false;
  return !cell.high || (run.high && *run.high == *cell.high);
}

}  // namespace

// Walks the viewport row by row and gathers neighbouring placeholder cells into runs, so that
// place_run can draw several cells as one piece. Runs come out top to bottom and left to right,
// and none crosses a row.
std::vector<PlaceholderRun> placeholder_runs(dededoz_terminal terminal) {
  uint16_t columns = 0, rows = 0;
  (void)dededoz_terminal_get(terminal, DEDEDOZ_TERMINAL_DATA_COLUMNS, &columns);
  (void)dededoz_terminal_get(terminal, DEDEDOZ_TERMINAL_DATA_ROWS, &rows);
  std::vector<PlaceholderRun> runs;
  std::vector<uint32_t> points;
  for (uint32_t y = 0; y < rows; ++y) {
    dededoz_point start{DEDEDOZ_POINT_TAG_VIEWPORT, 0, 0, 0, y};
    dededoz_grid_ref ref{};
    uint64_t raw_row = 0;
    bool has_placeholders = false;
    // The row's own flag is asked first, so rows without placeholders cost no cell reads. A row
    // that can't be read is skipped and the others still count.
    if (dededoz_terminal_grid_ref(terminal, &start, &ref) != DEDEDOZ_OK ||
        dededoz_grid_ref_row(&ref, &raw_row) != DEDEDOZ_OK ||
        dededoz_row_get(raw_row, DEDEDOZ_ROW_DATA_KITTY_VIRTUAL_PLACEHOLDER, &has_placeholders) != DEDEDOZ_OK ||
        !has_placeholders)
      continue;
    std::optional<PlaceholderRun> run;
    for (uint16_t x = 0; x < columns; ++x) {
      std::optional<PlacementCell> cell = placement_read_cell(terminal, x, y, points);
      if (!cell) {
        // Taking the run out leaves `run` empty. Otherwise it would be pushed again at the end of
        // the row, or a placeholder after the gap could extend it.
        if (run) runs.push_back(*std::exchange(run, std::nullopt));
        continue;
      }
      if (run && placement_continues(*run, *cell)) {
        ++run->length;
        continue;
      }
      if (run) runs.push_back(*run);
      // There is nothing to inherit at the start of a run, so a missing row or column becomes 0. A
      // cell that states row 1 and no column, for example, starts at column 0 of image row 1.
      run = PlaceholderRun{cell->image, cell->placement, cell->row.value_or(0), cell->column.value_or(0), 1,
                           cell->high,  {int32_t(x), int32_t(y)}};
    }
    // A run that reaches the last column meets no other cell to close it, so it is stored here.
    if (run) runs.push_back(*run);
  }
  return runs;
}

std::optional<PlacedImage> place_run(const PlaceholderRun& run, const VirtualPlacement& placement,
                                     const ImageFacts& image, PixelSize cell) {
  // Zero sizes are refused first because the code below divides by them and source_span subtracts
  // 1 from the image's size.
  if (image.width == 0 || image.height == 0 || cell.width == 0 || cell.height == 0) return std::nullopt;
  // A count of 0 is replaced by the cells needed at natural size, rounded up: an image 100 pixels
  // wide in cells of 8 takes (100 + 7) / 8 = 13 columns. The 64-bit sum can't wrap for a very wide
  // image.
  uint64_t columns = placement.columns ? placement.columns : (uint64_t(image.width) + cell.width - 1) / cell.width;
  uint64_t rows = placement.rows ? placement.rows : (uint64_t(image.height) + cell.height - 1) / cell.height;
  if (run.start_column >= columns || run.row >= rows) return std::nullopt;

  double cw = cell.width, ch = cell.height, iw = image.width, ih = image.height;
  double box_width = cw * double(columns), box_height = ch * double(rows);
  // The smaller ratio keeps the whole image inside the box with its proportions, and the margins
  // split the rest evenly. A 100 x 50 image in 10 x 10 cells of 10 x 20 pixels has a 100 x 200
  // box, so the scale is min(1, 4) = 1 and the top margin is (200 - 50) / 2 = 75.
  double scale = std::min(box_width / iw, box_height / ih);
  double margin_x = (box_width - scale * iw) / 2, margin_y = (box_height - scale * ih) / 2;
  double left = cw * run.start_column;
  // A run longer than the box is cut at the box's right edge.
  double right = cw * double(std::min<uint64_t>(columns, uint64_t(run.start_column) + run.length));
  double top = ch * run.row, bottom = top + ch;
  // Cuts the run's cells to the scaled image. With a top margin of 75 and cells 20 high, row 3
  // spans 60 to 80 and shows 75 to 80: 5 pixels high, offset 15 from the cell's top. Row 0 spans 0
  // to 20, lies wholly in the margin and yields nothing.
  double shown_left = std::max(left, margin_x), shown_right = std::min(right, margin_x + scale * iw);
  double shown_top = std::max(top, margin_y), shown_bottom = std::min(bottom, margin_y + scale * ih);
  if (!(shown_right > shown_left) || !(shown_bottom > shown_top)) return std::nullopt;
  // The edges are rounded, not the length. Two runs that meet share an edge that rounds the same
  // way for both, so neither a gap nor an overlap appears between them.
  double width = std::round(shown_right) - std::round(shown_left);
  double height = std::round(shown_bottom) - std::round(shown_top);
  // A sliver can round away to no pixels at all.
  if (width == 0 || height == 0) return std::nullopt;

  // Maps a shown span back to image pixels by undoing the margin and the scale. At least one pixel
  // is kept: a 2-pixel image drawn 200 wide has scale 100, so a 10-pixel cell maps to 0 to 0.1,
  // which rounds to 0 to 0 and is widened to 0 to 1. Capping `first` at extent - 1 keeps that
  // widened pixel inside the image.
  auto source_span = [scale](double from, double to, double margin, uint32_t extent) {
    double first = std::min(double(extent - 1), std::round((from - margin) / scale));
    double last = std::min(std::round((to - margin) / scale), double(extent));
    if (last <= first) last = first + 1;
    return std::pair<uint32_t, uint32_t>(uint32_t(first), uint32_t(last));
  };
  auto [x0, x1] = source_span(shown_left, shown_right, margin_x, image.width);
  auto [y0, y1] = source_span(shown_top, shown_bottom, margin_y, image.height);

  PlacedImage placed;
  placed.source = {x0, y0, x1 - x0, y1 - y0};
  placed.stamp = image.stamp;
  // `left` and `top` are whole numbers and the shown edges never lie before them, so the
  // differences are whole and not negative when converted to unsigned.
  placed.offset = {uint32_t(std::round(shown_left) - left), uint32_t(std::round(shown_top) - top)};
  placed.image = run.image_id();
  placed.cell = run.screen;
  placed.size = {uint32_t(width), uint32_t(height)};
  // Sorts the piece before ordinary placements at 0 and above. It still counts as over the text,
  // because below_text() is false once virtual_cell is set.
  placed.z = -1;
  placed.virtual_cell = cell;
  return placed;
}

// Ordinary placements get their geometry from the library, while virtual ones are only collected
// in the first pass and then matched with the placeholder runs on screen. The result is cached and
// handed out as a copy; an early return for missing storage is not cached, so the next call asks
// again.
std::vector<PlacedImage> Vt::placements() {
  if (placements_cache) return *placements_cache;
  void* storage_pointer = nullptr;
  if (dededoz_terminal_get(terminal, DEDEDOZ_TERMINAL_DATA_KITTY_IMAGE_STORAGE, &storage_pointer) != DEDEDOZ_OK ||
      !storage_pointer)
    return {};
  auto storage = static_cast<dededoz_kitty_graphics>(storage_pointer);

  std::vector<PlacedImage> placed;
  std::vector<VirtualPlacement> virtuals;
  dededoz_kitty_graphics_placement_iterator iterator = nullptr;
  if (dededoz_kitty_graphics_placement_iterator_new(nullptr, &iterator) == DEDEDOZ_OK &&
      dededoz_kitty_graphics_get(storage, DEDEDOZ_KITTY_GRAPHICS_DATA_PLACEMENT_ITERATOR, &iterator) == DEDEDOZ_OK) {
    while (dededoz_kitty_graphics_placement_next(iterator)) {
      uint32_t image_id = 0;
      int32_t z = 0;
      bool is_virtual = false;
      if (dededoz_kitty_graphics_placement_get(iterator, DEDEDOZ_KITTY_PLACEMENT_DATA_IMAGE_ID, &image_id) !=
          DEDEDOZ_OK)
        continue;
      (void)dededoz_kitty_graphics_placement_get(iterator, DEDEDOZ_KITTY_PLACEMENT_DATA_Z, &z);
      (void)dededoz_kitty_graphics_placement_get(iterator, DEDEDOZ_KITTY_PLACEMENT_DATA_VIRTUAL, &is_virtual);
      // A virtual placement has no position of its own; it supplies the box for place_run. All of
      // them must be known before runs are matched, hence the separate list.
      if (is_virtual) {
        VirtualPlacement v{image_id, 0, 0, 0};
        (void)dededoz_kitty_graphics_placement_get(iterator, DEDEDOZ_KITTY_PLACEMENT_DATA_PLACEMENT_ID, &v.placement);
        (void)dededoz_kitty_graphics_placement_get(iterator, DEDEDOZ_KITTY_PLACEMENT_DATA_COLUMNS, &v.columns);
        (void)dededoz_kitty_graphics_placement_get(iterator, DEDEDOZ_KITTY_PLACEMENT_DATA_ROWS, &v.rows);
        virtuals.push_back(v);
        continue;
      }
      dededoz_kitty_image image = dededoz_kitty_graphics_image(storage, image_id);
      if (!image) continue;
      dededoz_kitty_graphics_render_info info{};
      info.size = sizeof info;
      // Placements the library reports as not visible are left out, as are those whose geometry it
      // can't give.
      if (dededoz_kitty_graphics_placement_render_info(iterator, image, terminal, &info) != DEDEDOZ_OK || !info.visible)
        continue;
      PlacedImage p;
      p.source = {info.source_x, info.source_y, info.source_width, info.source_height};
      p.stamp = placement_image_value<uint64_t>(image, DEDEDOZ_KITTY_IMAGE_DATA_GENERATION);
      p.image = image_id;
      p.cell = {info.viewport_col, info.viewport_row};
      p.size = {info.pixel_width, info.pixel_height};
      p.z = z;
      placed.push_back(p);
    }
  }
  // Stands outside the condition so that an iterator that was created but could not be filled is
  // released too.
  dededoz_kitty_graphics_placement_iterator_free(iterator);

  if (!virtuals.empty()) {
    uint32_t width_px = 0, height_px = 0;
    (void)dededoz_terminal_get(terminal, DEDEDOZ_TERMINAL_DATA_WIDTH_PX, &width_px);
    (void)dededoz_terminal_get(terminal, DEDEDOZ_TERMINAL_DATA_HEIGHT_PX, &height_px);
    // Whole pixels per cell, with the remainder dropped: 805 pixels over 80 columns give 10. The
    // inner limits prevent division by zero and the outer ones keep the size at 1 or more, since
    // place_run refuses a zero cell.
    PixelSize cell{std::max<uint32_t>(width_px / std::max<uint32_t>(cols, 1), 1),
                   std::max<uint32_t>(height_px / std::max<uint32_t>(rows, 1), 1)};
    for (const PlaceholderRun& run : placeholder_runs(terminal)) {
      // Joins the high byte to the colour's number: image 5 with high byte 1 is id 16777221.
      uint32_t image_id = run.image_id();
      // A run without a placement id takes the image's first virtual placement in iterator order;
      // any other id has to match exactly.
      auto found = std::find_if(virtuals.begin(), virtuals.end(), [&](const VirtualPlacement& v) {
        return v.image == image_id && (run.placement == 0 || v.placement == run.placement);
      });
      if (found == virtuals.end()) continue;
      dededoz_kitty_image image = dededoz_kitty_graphics_image(storage, image_id);
      if (!image) continue;
      ImageFacts facts{placement_image_value<uint32_t>(image, DEDEDOZ_KITTY_IMAGE_DATA_WIDTH),
                       placement_image_value<uint32_t>(image, DEDEDOZ_KITTY_IMAGE_DATA_HEIGHT),
                       placement_image_value<uint64_t>(image, DEDEDOZ_KITTY_IMAGE_DATA_GENERATION)};
      if (std::optional<PlacedImage> p = place_run(run, *found, facts, cell)) placed.push_back(*p);
    }
  }

  // Equal z values keep the order they were collected in, so an ordinary placement at -1 comes
  // before placeholder pieces, and those stay in screen order.
  std::stable_sort(placed.begin(), placed.end(), [](const PlacedImage& a, const PlacedImage& b) { return a.z < b.z; });
  // Valid for the present viewport and contents. Code that changes either has to reset it, as
  // select_match does after scrolling.
  placements_cache = placed;
  return placed;
}

std::optional<BgraPixels> bgra_pixels(const ImagePixels& image, ImageRect source) {
  if (!image.data) return std::nullopt;
  // Formats not named in the switch are read as four bytes in RGBA order.
  uint64_t bytes_per_pixel = 4;
  switch (image.format) {
    case DEDEDOZ_KITTY_IMAGE_FORMAT_RGB: bytes_per_pixel = 3; break;
    case DEDEDOZ_KITTY_IMAGE_FORMAT_GRAY_ALPHA: bytes_per_pixel = 2; break;
    case DEDEDOZ_KITTY_IMAGE_FORMAT_GRAY: bytes_per_pixel = 1; break;
    default: break;
  }
  uint64_t image_width = image.width;
  // The subtraction is made only when the start lies inside the image, as it would wrap otherwise.
  // A 100-pixel-wide image with x 90 and width 20 leaves 10 columns.
  uint64_t width = image.width > source.x ? std::min<uint64_t>(image.width - source.x, source.width) : 0;
  uint64_t height = image.height > source.y ? std::min<uint64_t>(image.height - source.y, source.height) : 0;
  if (width == 0 || height == 0) return std::nullopt;
  // Offsets grow along rows and down the image, so the last pixel read ends furthest.
  uint64_t last = (source.x + width - 1) + (source.y + height - 1) * image_width;
  // Bytes needed up to and including that last pixel. For a 10 x 10 RGB image and a 4 x 5
  // rectangle at (2, 3), `last` is 5 + 7 * 10 = 75 and `end` is 76 * 3 = 228. Checking this once,
  // overflow included, covers every read in the loops below.
  uint64_t end = 0;
  if (__builtin_mul_overflow(last + 1, bytes_per_pixel, &end) || end > image.len) return std::nullopt;

  BgraPixels out{uint32_t(width), uint32_t(height), std::vector<uint8_t>(width * height * 4)};
  uint8_t* o = out.pixels.data();
  for (uint64_t row = source.y; row < source.y + height; ++row) {
    // Input rows are a full image width apart, while output rows are packed to the clipped width,
    // so `in` is set anew for each row and `o` just runs on.
    const uint8_t* in = image.data + bytes_per_pixel * (source.x + row * image_width);
    for (uint64_t column = 0; column < width; ++column, in += bytes_per_pixel, o += 4) {
      // Red and blue change places, grey fills all three colours, and formats without alpha become
      // opaque. Colours are not multiplied by alpha.
      switch (bytes_per_pixel) {
        case 4: o[0] = in[2], o[1] = in[1], o[2] = in[0], o[3] = in[3]; break;
        case 3: o[0] = in[2], o[1] = in[1], o[2] = in[0], o[3] = 255; break;
        case 2: o[0] = o[1] = o[2] = in[0], o[3] = in[1]; break;
        default: o[0] = o[1] = o[2] = in[0], o[3] = 255; break;
      }
    }
  }
  return out;
}

// Looks the image up by id, describes the library's own pixels without copying them and lets
// bgra_pixels make the converted copy. The borrowed pointer does not outlive the call.
std::optional<Vt::Bgra> Vt::image_bgra(uint32_t image_id, ImageRect source) const {
  void* storage = nullptr;
  if (dededoz_terminal_get(terminal, DEDEDOZ_TERMINAL_DATA_KITTY_IMAGE_STORAGE, &storage) != DEDEDOZ_OK || !storage)
    return std::nullopt;
  dededoz_kitty_image image = dededoz_kitty_graphics_image(static_cast<dededoz_kitty_graphics>(storage), image_id);
  if (!image) return std::nullopt;
  ImagePixels pixels;
  if (dededoz_kitty_graphics_image_get(image, DEDEDOZ_KITTY_IMAGE_DATA_DATA, &pixels.data) != DEDEDOZ_OK)
    return std::nullopt;
  // A length, width or height that reads as 0 makes bgra_pixels return nothing, so these reads
  // need no checks of their own.
  pixels.len = placement_image_value<uint64_t>(image, DEDEDOZ_KITTY_IMAGE_DATA_DATA_LEN);
  pixels.format = placement_image_value<uint32_t>(image, DEDEDOZ_KITTY_IMAGE_DATA_FORMAT);
  pixels.width = placement_image_value<uint32_t>(image, DEDEDOZ_KITTY_IMAGE_DATA_WIDTH);
  pixels.height = placement_image_value<uint32_t>(image, DEDEDOZ_KITTY_IMAGE_DATA_HEIGHT);
  return bgra_pixels(pixels, source);
}

}  // namespace mirvo_app::vt
