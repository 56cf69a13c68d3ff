// Kitty images through the real terminal library: the PNG decoder, ordinary and placeholder
// placements, BGRA conversion and the converted-image cache.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "src/vt/image_cache.h"
#include "src/vt/vt.h"
#include "zoda/base/utf8.h"

namespace mirvo_app::vt {
namespace {

// A PNG written by libpng's simplified interface; `colormap` for palette formats.
std::string kitty_png(uint32_t width, uint32_t height, uint32_t format, const void* pixels,
                      const void* colormap = nullptr, uint32_t colormap_entries = 0) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  image.colormap_entries = colormap_entries;
  // The first call has no buffer and only stores the size needed; the second writes the file and
  // sets the size really used. Row stride 0 means tightly packed rows, and the 0 after `&size`
  // keeps linear samples at 16 bits.
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, colormap));
  out.resize(size);
  return out;
}

struct KittyDecoded {
  bool ok = false;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Decodes through decode_png() and copies the result into a vector, so that no test has to release
// the decoder's memory.
KittyDecoded kitty_decode(const std::string& bytes) {
  // The sevens are marks: a failed decode must leave the output as it was, which the checks below
  // rely on.
  dededoz_sys_image out{7, 7, nullptr, 0};
  KittyDecoded d;
  d.ok = decode_png(nullptr, nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &out);
  if (!d.ok) {
    EXPECT_EQ(out.width, 7u);  // untouched
    EXPECT_EQ(out.data, nullptr);
    return d;
  }
  d.width = out.width;
  d.height = out.height;
  d.rgba.assign(out.data, out.data + out.data_len);
  // The buffer is the caller's to release, with the same null allocator and the exact length it
  // came with.
  dededoz_free(nullptr, out.data, out.data_len);
  return d;
}

TEST(VtPng, PaletteGreyAndSixteenBitImagesBecomeEightBitRgba) {
  {
    SCOPED_TRACE("palette with transparency");
    // Entry 0 is opaque red and entry 1 half transparent blue, so the indices 0, 1, 1, 0 must give
    // red, blue, blue, red.
    uint8_t colormap[] = {255, 0, 0, 255, 0, 0, 255, 128};  // RGBA entries
    uint8_t indices[] = {0, 1, 1, 0};
    KittyDecoded d = kitty_decode(kitty_png(2, 2, PNG_FORMAT_RGBA_COLORMAP, indices, colormap, 2));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 2u);
    EXPECT_EQ(d.rgba, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 128, 0, 0, 255, 128, 255, 0, 0, 255}));
  }
  {
    SCOPED_TRACE("16-bit samples");
    // Only the ends of the range are compared: 65535 and 0 become 255 and 0 under any gamma, while
    // the green value in the middle depends on it.
    uint16_t pixels[] = {65535, 32768, 0, 65535};  // one linear RGBA pixel
    KittyDecoded d = kitty_decode(kitty_png(1, 1, PNG_FORMAT_LINEAR_RGB_ALPHA, pixels));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rgba.size(), 4u);
    EXPECT_EQ(d.rgba[0], 255);
    EXPECT_EQ(d.rgba[2], 0);
    EXPECT_EQ(d.rgba[3], 255);
  }
  {
    SCOPED_TRACE("grey and grey with alpha");
    // One grey sample is repeated for red, green and blue; without an alpha channel the alpha is
    // 255.
    uint8_t grey[] = {10, 200};
    EXPECT_EQ(kitty_decode(kitty_png(2, 1, PNG_FORMAT_GRAY, grey)).rgba,
              (std::vector<uint8_t>{10, 10, 10, 255, 200, 200, 200, 255}));
    uint8_t grey_alpha[] = {10, 20};
    EXPECT_EQ(kitty_decode(kitty_png(1, 1, PNG_FORMAT_GA, grey_alpha)).rgba, (std::vector<uint8_t>{10, 10, 10, 20}));
  }
  {
    SCOPED_TRACE("RGB");
    uint8_t rgb[] = {1, 2, 3};
    EXPECT_EQ(kitty_decode(kitty_png(1, 1, PNG_FORMAT_RGB, rgb)).rgba, (std::vector<uint8_t>{1, 2, 3, 255}));
  }
}

TEST(VtPng, CorruptTruncatedOrOversizedDataFails) {
  uint8_t rgb[3 * 16] = {};
  std::string good = kitty_png(4, 4, PNG_FORMAT_RGB, rgb);
  EXPECT_TRUE(kitty_decode(good).ok);
  EXPECT_FALSE(kitty_decode("").ok);
  EXPECT_FALSE(kitty_decode("not a png at all").ok);
  EXPECT_FALSE(kitty_decode(good.substr(0, good.size() / 2)).ok);
  std::string flipped = good;
  // The chunk's data starts 4 bytes after its name and opens with the two-byte zlib header, so + 6
  // hits the first compressed byte. The chunk's checksum no longer matches either.
  flipped[good.find("IDAT") + 6] ^= 0x5a;  // inside the image data
  EXPECT_FALSE(kitty_decode(flipped).ok);

  // A header claiming 20,000 x 20,000 pixels needs more than the decoder may take.
  std::string huge = good;
  auto put_be32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) huge[at + i] = char(v >> (24 - 8 * i));
  };
  // Width and height lie at 16 and 20, after the 8-byte signature and the header chunk's length
  // and name. As RGBA this size would take 1.6 billion bytes.
  put_be32(16, 20000);
  put_be32(20, 20000);
  // The checksum is made anew so that the header is valid and the claimed size is what fails. It
  // covers the chunk's name and its 13 data bytes, 12 to 28, and is stored at 29.
  uint32_t crc = 0xffffffff;
  for (size_t i = 12; i < 29; ++i) {
    crc ^= uint8_t(huge[i]);
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only for a set bit.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
  }
  crc ^= 0xffffffff;
  put_be32(29, crc);
  EXPECT_FALSE(kitty_decode(huge).ok);
}

// A terminal whose cells measure 36 x 80 terminal pixels.
struct KittyTerminal {
  // The constructor takes no cell size; resize() supplies it, and the pixel sizes in the tests
  // depend on it.
  KittyTerminal(uint16_t cols = 20, uint16_t rows = 6) : vt(cols, rows) { vt.resize(cols, rows, 36, 80); }
  Vt vt;
};

std::string kitty_utf8(char32_t c) {
  char out[4];
  return std::string(out, zoda::utf8::encode(c, out));
}

// A placeholder cell with the given diacritic numbers (row, column, high byte), any of them left out.
std::string kitty_cell(std::optional<uint32_t> row, std::optional<uint32_t> column = {},
                       std::optional<uint32_t> high = {}) {
  // Only their order tells the marks apart. A high byte given without a column would be read as
  // the column, so leave values out from the end only.
  std::string out = kitty_utf8(kitty_placeholder);
  if (row) out += kitty_utf8(KITTY_PLACEHOLDER_DIACRITICS[*row]);
  if (column) out += kitty_utf8(KITTY_PLACEHOLDER_DIACRITICS[*column]);
  if (high) out += kitty_utf8(KITTY_PLACEHOLDER_DIACRITICS[*high]);
  return out;
}

TEST(VtKitty, DiacriticTable) {
  EXPECT_EQ(KITTY_PLACEHOLDER_DIACRITICS.front(), U'\u0305');
  EXPECT_EQ(KITTY_PLACEHOLDER_DIACRITICS.back(), U'\U0001D244');
  EXPECT_EQ(kitty_placeholder_diacritic_index(U'\u0305'), 0u);
  EXPECT_EQ(kitty_placeholder_diacritic_index(U'\u030D'), 1u);
  // The last of 297 marks. The loop below checks that lookup undoes the table for every entry,
  // which also rules out duplicates.
  EXPECT_EQ(kitty_placeholder_diacritic_index(U'\U0001D244'), 296u);
  EXPECT_EQ(kitty_placeholder_diacritic_index(U'\u0300'), std::nullopt);  // composes with letters
  EXPECT_EQ(kitty_placeholder_diacritic_index(U'a'), std::nullopt);
  for (size_t i = 0; i < KITTY_PLACEHOLDER_DIACRITICS.size(); ++i)
    ASSERT_EQ(kitty_placeholder_diacritic_index(KITTY_PLACEHOLDER_DIACRITICS[i]), i);
}

TEST(VtKitty, NoImagesNoPlacements) {
  KittyTerminal t;
  t.vt.write("plain text " + kitty_cell(0, 0));
  EXPECT_TRUE(t.vt.placements().empty());
  // An empty answer is cached as well, and the next write drops it.
  EXPECT_TRUE(t.vt.placements_cache);
  t.vt.write(" ");
  EXPECT_FALSE(t.vt.placements_cache);
}

struct RunCase {
  const char* name;
  std::string output;
  // In order: low part of the image id, placement id, row and column within the picture, length in
  // cells, high byte of the id, and the screen cell where the run starts.
  std::vector<PlaceholderRun> runs;
};

TEST(VtKitty, PlaceholderCellsFormRuns) {
  // The foreground colour carries the image id, so palette colour 7 means image 7. In the case
  // interrupted by text, two cells fill screen columns 0 and 1 and "ABC" fills 2 to 4, so the
  // second run starts at cell 5 but still shows picture column 2.
  const std::string fg7 = "\x1b[38;5;7m";
  const RunCase cases[] = {
      {"row and column diacritics", fg7 + kitty_cell(0, 0) + kitty_cell(0, 1) + kitty_cell(0, 2),
       {{7, 0, 0, 0, 3, {}, {0, 0}}}},
      {"row diacritics only", fg7 + kitty_cell(0) + kitty_cell(0) + kitty_cell(0), {{7, 0, 0, 0, 3, {}, {0, 0}}}},
      {"no diacritics", fg7 + kitty_cell({}) + kitty_cell({}), {{7, 0, 0, 0, 2, {}, {0, 0}}}},
      {"interrupted by text", fg7 + kitty_cell(0, 0) + kitty_cell(0, 1) + "ABC" + kitty_cell(0, 2),
       {{7, 0, 0, 0, 2, {}, {0, 0}}, {7, 0, 0, 2, 1, {}, {5, 0}}}},
      {"column jump", fg7 + kitty_cell(1, 0) + kitty_cell(1, 2),
       {{7, 0, 1, 0, 1, {}, {0, 0}}, {7, 0, 1, 2, 1, {}, {1, 0}}}},
      {"row change", fg7 + kitty_cell(0, 0) + kitty_cell(1, 1),
       {{7, 0, 0, 0, 1, {}, {0, 0}}, {7, 0, 1, 1, 1, {}, {1, 0}}}},
      {"other image", fg7 + kitty_cell(0, 0) + "\x1b[38;5;8m" + kitty_cell(0, 1),
       {{7, 0, 0, 0, 1, {}, {0, 0}}, {8, 0, 0, 1, 1, {}, {1, 0}}}},
      {"truecolour id and placement from the underline colour",
       "\x1b[38;2;1;2;3m\x1b[58;5;9m" + kitty_cell(0, 0) + kitty_cell(0, 1), {{0x010203, 9, 0, 0, 2, {}, {0, 0}}}},
      {"high byte", "\x1b[38;5;42m" + kitty_cell(0, 0, 2) + kitty_cell(0, 1) + kitty_cell(0, 2, 2),
       {{42, 0, 0, 0, 3, uint8_t(2), {0, 0}}}},
      {"high byte appearing mid-run starts a new run", fg7 + kitty_cell(0, 0) + kitty_cell(0, 1, 3),
       {{7, 0, 0, 0, 1, {}, {0, 0}}, {7, 0, 0, 1, 1, uint8_t(3), {1, 0}}}},
      {"second row of the screen", "\r\n  " + fg7 + kitty_cell(0, 0), {{7, 0, 0, 0, 1, {}, {2, 1}}}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    KittyTerminal t;
    t.vt.write(c.output);
    EXPECT_EQ(placeholder_runs(t.vt.terminal), c.runs);
  }
}

TEST(VtKitty, HighByteCompletesTheImageId) {
  PlaceholderRun run{42, 0, 0, 0, 1, uint8_t(2), {0, 0}};
  // The high byte sits above the low 24 bits: 2 x 16,777,216 + 42 = 33,554,474.
  EXPECT_EQ(run.image_id(), 33'554'474u);
  run.high.reset();
  EXPECT_EQ(run.image_id(), 42u);
}

struct PlaceCase {
  const char* name;
  PlaceholderRun run;
  VirtualPlacement placement;
  std::optional<PlacedImage> placed;  // source, offset, size and cell only
};

PlacedImage kitty_expected(ImageRect source, PixelOffset offset, PixelSize size, CellPosition cell) {
  PlacedImage p;
  p.source = source;
  p.offset = offset;
  p.size = size;
  p.cell = cell;
  return p;
}

// The picture is fitted into the box with its proportions kept, then centred. A 4 x 2 box is 144 x
// 160 pixels, so 500 x 306 shrinks to 144 x 88 with 36 pixels free above and below. The first row
// of 80 pixels thus has a gap of 36 and then 44 pixels of picture, the upper 153 source rows; the
// second row starts with the other 44.
TEST(VtKitty, RunsShowTheirPartOfTheFittedImage) {
  const ImageFacts image{500, 306, 77};
  const PixelSize cell{36, 80};
  // In the 2 x 2 box the picture is 72 x 44, so the gap is 58 and 22 pixels fall in the first row;
  // the run's two extra cells show nothing. A box given as 0 x 0 takes the cells the picture
  // needs, 14 x 4, or 504 x 320 pixels. There it is 308 high with a gap of 6, so row 3 shows its
  // last 74 pixels, from source row 232.
  const PlaceCase cases[] = {
      {"4 x 2 box, first row", {7, 0, 0, 0, 4, {}, {3, 1}}, {7, 0, 4, 2},
       kitty_expected({0, 0, 500, 153}, {0, 36}, {144, 44}, {3, 1})},
      {"4 x 2 box, second row", {7, 0, 1, 0, 4, {}, {3, 2}}, {7, 0, 4, 2},
       kitty_expected({0, 153, 500, 153}, {0, 0}, {144, 44}, {3, 2})},
      {"2 x 2 box drawn by a run of 4 cells", {7, 0, 0, 0, 4, {}, {0, 0}}, {7, 0, 2, 2},
       kitty_expected({0, 0, 500, 153}, {0, 58}, {72, 22}, {0, 0})},
      {"second column alone", {7, 0, 0, 1, 1, {}, {5, 0}}, {7, 0, 4, 2},
       kitty_expected({125, 0, 125, 153}, {0, 36}, {36, 44}, {5, 0})},
      {"run starting beyond the box", {7, 0, 0, 2, 2, {}, {0, 0}}, {7, 0, 2, 2}, std::nullopt},
      {"row beyond the box", {7, 0, 2, 0, 2, {}, {0, 0}}, {7, 0, 2, 2}, std::nullopt},
      {"box sized by the image", {7, 0, 3, 0, 14, {}, {0, 0}}, {7, 0, 0, 0},
       kitty_expected({0, 232, 500, 74}, {0, 0}, {504, 74}, {0, 0})},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<PlacedImage> placed = place_run(c.run, c.placement, image, cell);
    ASSERT_EQ(placed.has_value(), c.placed.has_value());
    // Both are empty here, so there is no position to compare.
    if (!placed) continue;
    EXPECT_EQ(placed->source, c.placed->source);
    EXPECT_EQ(placed->offset, c.placed->offset);
    EXPECT_EQ(placed->size, c.placed->size);
    EXPECT_EQ(placed->cell, c.placed->cell);
    EXPECT_EQ(placed->stamp, 77u);
    EXPECT_EQ(placed->image, 7u);
    // Despite the negative z the picture is not below the text, because `virtual_cell` is set.
    EXPECT_EQ(placed->z, -1);
    EXPECT_EQ(placed->virtual_cell, cell);
    EXPECT_FALSE(placed->below_text());
  }
  // A picture without width cannot be scaled to a box, so it gives no placement.
  EXPECT_FALSE(place_run({7, 0, 0, 0, 1, {}, {0, 0}}, {7, 0, 1, 1}, ImageFacts{0, 10, 1}, cell));
}

TEST(VtKitty, OnlyOrdinaryPlacementsBelowZeroGoUnderTheText) {
  PlacedImage p;
  p.z = -5;
  EXPECT_TRUE(p.below_text());
  p.z = 0;
  EXPECT_FALSE(p.below_text());
  p.z = -5;
  // A cell size marks the placement as made from placeholders, which overrides the negative z.
  p.virtual_cell = PixelSize{9, 18};
  EXPECT_FALSE(p.below_text());
}

TEST(VtKitty, PixelsToBgraByFormatClippedAndCheckedAgainstTheirLength) {
  const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2
  const uint8_t rgba[] = {1, 2, 3, 4};
  const uint8_t grey_alpha[] = {9, 8};
  const uint8_t grey[] = {7};
  struct {
    const char* name;
    // The fields are the bytes, their count, the format number, and the declared width and height.
    // The source rectangle is clipped to that size, so 9 x 9 over a 2 x 2 picture gives all four
    // pixels. The length is checked only for the part asked for: with 11 of 12 bytes the first
    // row, bytes 0 to 5, still converts, but the whole picture does not. In the huge case the byte
    // count exceeds 64 bits and must not wrap to a small number.
    ImagePixels image;
    ImageRect source;
    std::optional<std::vector<uint8_t>> bgra;
  } cases[] = {
      {"RGB", {rgb, 12, 0, 2, 2}, {0, 0, 9, 9},
       std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255}},
      {"RGB corner", {rgb, 12, 0, 2, 2}, {1, 1, 1, 1}, std::vector<uint8_t>{12, 11, 10, 255}},
      {"RGBA", {rgba, 4, 1, 1, 1}, {0, 0, 1, 1}, std::vector<uint8_t>{3, 2, 1, 4}},
      {"four bytes of format 2", {rgba, 4, 2, 1, 1}, {0, 0, 1, 1}, std::vector<uint8_t>{3, 2, 1, 4}},
      {"unknown format reads four bytes", {rgba, 4, 9, 1, 1}, {0, 0, 1, 1}, std::vector<uint8_t>{3, 2, 1, 4}},
      {"grey and alpha", {grey_alpha, 2, 3, 1, 1}, {0, 0, 1, 1}, std::vector<uint8_t>{9, 9, 9, 8}},
      {"grey", {grey, 1, 4, 1, 1}, {0, 0, 1, 1}, std::vector<uint8_t>{7, 7, 7, 255}},
      {"outside on the right", {rgb, 12, 0, 2, 2}, {2, 0, 1, 1}, std::nullopt},
      {"empty rectangle", {rgb, 12, 0, 2, 2}, {0, 0, 0, 1}, std::nullopt},
      {"pixels shorter than declared", {rgb, 11, 0, 2, 2}, {0, 0, 2, 2}, std::nullopt},
      {"the part within the short pixels", {rgb, 11, 0, 2, 2}, {0, 0, 2, 1},
       std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}},
      {"no pixels", {nullptr, 0, 0, 2, 2}, {0, 0, 1, 1}, std::nullopt},
      {"huge declared size", {rgb, 12, 0, 0xffffffff, 0xffffffff}, {0, 0, 0xffffffff, 0xffffffff}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<BgraPixels> out = bgra_pixels(c.image, c.source);
    ASSERT_EQ(out.has_value(), c.bgra.has_value());
    if (out) EXPECT_EQ(out->pixels, *c.bgra);
  }
}

TEST(VtKitty, ImageCacheConvertsOncePerTransmissionAndDropsUnusedImages) {
  ImageCache cache;
  int conversions = 0;
  // Makes a converter that counts its calls and returns one pixel with the given blue, so a test
  // can tell which conversion an image came from.
  auto pixel = [&](uint8_t blue) {
    return [&conversions, blue]() -> std::optional<BgraPixels> {
      ++conversions;
      return BgraPixels{1, 1, {blue, 0, 0, 255}};
    };
  };
  PlacedImage placed;
  placed.image = 1;
  placed.stamp = 10;
  placed.source = {0, 0, 1, 1};
  std::shared_ptr<const zoda::RenderImage> a = cache.use(placed, pixel(1));
  ASSERT_TRUE(a);
  // The same pointer, without a second conversion.
  EXPECT_EQ(cache.use(placed, pixel(1)), a);
  cache.end_frame();
  EXPECT_EQ(conversions, 1);
  EXPECT_EQ(cache.size(), 1u);

  // The id sent again with new pixels: a new stamp, converted again, the old one dropped.
  placed.stamp = 11;
  std::shared_ptr<const zoda::RenderImage> b = cache.use(placed, pixel(2));
  ASSERT_TRUE(b);
  // `a` keeps the first image alive whatever the cache does, so the two ids can be compared.
  EXPECT_NE(b->id(), a->id());
  EXPECT_EQ((*b->as_bytes(0))[0], 2);
  cache.end_frame();
  EXPECT_EQ(conversions, 2);
  EXPECT_EQ(cache.size(), 1u);

  // Pixels not ready or shorter than their size are not kept, so the next frame asks again.
  placed.stamp = 12;
  EXPECT_EQ(cache.use(placed, [] { return std::optional<BgraPixels>(); }), nullptr);
  // 2 x 2 pixels need 16 bytes and only 4 are given.
  EXPECT_EQ(cache.use(placed, [] { return std::optional<BgraPixels>(BgraPixels{2, 2, {1, 2, 3, 4}}); }), nullptr);
  // Still the image of stamp 11. Nothing used it in this frame, so end_frame() drops it.
  EXPECT_EQ(cache.size(), 1u);
  cache.end_frame();
  EXPECT_EQ(cache.size(), 0u);
}

// Streams shaped as programs send them, kept as bytes: a chunked rgba transfer without an id
// (its keys in a first chunk without payload, every chunk its own padded base64 text, a bare
// last chunk), and one PNG command between hiding and showing the cursor. Each leaves one image
// and one placement, sends nothing back, and shows the picture's pixels.
TEST(VtKitty, ClientShapedStreams) {
  struct Case {
    const char* file;
    uint32_t width, height;
    std::vector<uint8_t> rgba;
  };
  std::vector<uint8_t> chunked;
  // Eight pixels that differ from one another in red, green and blue, so a swapped chunk or pixel
  // shows up. Pixel 4, for example, is 120, 135, 24, 255, as 280 wraps to 24.
  for (int i = 0; i < 8; ++i) {
    chunked.insert(chunked.end(), {uint8_t(i * 30), uint8_t(255 - i * 30), uint8_t(i * 70 % 256),
                                   uint8_t(i % 2 == 0 ? 255 : 128)});
  }
  const Case cases[] = {
      {"kitty_chunked_rgba.bin", 4, 2, chunked},
      {"kitty_png_cursor.bin", 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(std::string(MIRVO_TERMINAL_DATA) + "/" + c.file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A data file that cannot be opened reads as empty and stops the test here.
    ASSERT_FALSE(bytes.empty());
    KittyTerminal t;
    t.vt.write(bytes);
    EXPECT_EQ(t.vt.shared->replies, "");
    const std::vector<PlacedImage> placed = t.vt.placements();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].cell.column, 0);
    EXPECT_EQ(placed[0].cell.row, 0);
    const std::optional<Vt::Bgra> pixels = t.vt.image_bgra(placed[0].image, {0, 0, c.width, c.height});
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->width, c.width);
    ASSERT_EQ(pixels->height, c.height);
    std::vector<uint8_t> bgra = c.rgba;
    // The expected pixels are written as RGBA; swapping red and blue gives the BGRA that the
    // terminal returns.
    for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    EXPECT_EQ(pixels->pixels, bgra);
  }
}

// The pane takes the core's output in pieces cut anywhere: a chunked transfer split at every
// byte, with a frame and the placements asked for between the two pieces (as a paint between two
// reads does), ends with the picture stored, placed on its cell, and the cursor right after it.
TEST(VtKitty, AChunkedTransferCutAtEveryByteIsPlacedOnce) {
  // 8 x 16 rgb pixels of 00 10 83 (base64 "ABCD"): 2 x 2 cells of 4 x 8, in base64 chunks of
  // 128 characters.
  std::string text;
  // 128 pixels of 3 bytes make 512 characters, so four chunks: three with m=1 and the last with
  // m=0. 128 is a multiple of four, so each chunk is whole base64 by itself.
  for (int i = 0; i < 8 * 16; ++i) text += "ABCD";
  std::string output = "ab";
  for (size_t i = 0; i < text.size(); i += 128)
    output += (i == 0 ? "\x1b_Ga=T,f=24,s=8,v=16,m=1;" : i + 128 >= text.size() ? "\x1b_Gm=0;" : "\x1b_Gm=1;") +
              text.substr(i, 128) + "\x1b\\";
  output += "X";
  std::vector<uint8_t> bgra;
  for (int i = 0; i < 8 * 16; ++i) bgra.insert(bgra.end(), {0x83, 0x10, 0x00, 255});

  int wrong = 0;
  // Both ends are included, so an empty first or second piece is tried as well. After three wrong
  // cuts the loop stops, to keep the output short.
  for (size_t cut = 0; cut <= output.size() && wrong < 3; ++cut) {
    SCOPED_TRACE("cut after byte " + std::to_string(cut) + " of " + std::to_string(output.size()));
    Vt vt(20, 6);
    vt.resize(20, 6, 4, 8);
    vt.write(output.substr(0, cut));
    (void)vt.frame();
    (void)vt.placements();
    vt.write(output.substr(cut));
    const std::vector<PlacedImage> placed = vt.placements();
    const Snapshot frame = vt.frame();
    // "ab" puts the picture at column 2. It covers columns 2 and 3 of rows 0 and 1, so "X" lands
    // at column 4 of row 1 and the cursor ends at column 5. A missing image turns into empty
    // pixels, which cannot equal `bgra`.
    const bool right = placed.size() == 1 && placed[0].cell == CellPosition{2, 0} &&
                       placed[0].size == PixelSize{8, 16} && frame.cursor_at == CursorAt{true, 5, 1} &&
                       vt.image_bgra(placed[0].image, {0, 0, 8, 16}).value_or(Vt::Bgra{}).pixels == bgra;
    if (!right) {
      ++wrong;
      ADD_FAILURE() << placed.size() << " placements, cursor at " << frame.cursor_at.x << "," << frame.cursor_at.y;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// What the pane draws once the scrollback under its pictures is erased (`clear` sends ED 3):
// the pictures of the screen where they were, the one reaching up into the erased rows cut at
// the screen's top, none of the others piled up there; and a frame that differs from the last.
TEST(VtKitty, ErasedScrollbackTakesItsPicturesAlong) {
  KittyTerminal t(80, 24);  // pictures of 36 x 400 pixels take 1 x 5 cells
  // 57,600 bytes divide evenly by three, giving 76,800 characters without padding.
  const std::string zero_pixels(36 * 400 * 4 / 3 * 4, 'A');  // base64 of zero bytes
  // Each round takes five rows: the text follows on the picture's last row and the line break
  // moves below it. Ten rounds leave the cursor on row 50, so the 24-row screen starts at row 27.
  // Picture 6 begins at row 25, hence -2, and pictures 1 to 5 lie wholly above the screen.
  for (int id = 1; id <= 10; ++id) {
    t.vt.write("\x1b_Ga=T,q=2,f=32,s=36,v=400,i=" + std::to_string(id) + ";" + zero_pixels + "\x1b\\line\r\n");
  }
  auto rows = [&] {
    std::vector<std::pair<uint32_t, int32_t>> out;
    for (const PlacedImage& p : t.vt.placements()) out.emplace_back(p.image, p.cell.row);
    // Sorted by image id, so the comparison does not depend on the order of the placements.
    std::sort(out.begin(), out.end());
    return out;
  };
  using Rows = std::vector<std::pair<uint32_t, int32_t>>;
  EXPECT_EQ(rows(), (Rows{{6, -2}, {7, 3}, {8, 8}, {9, 13}, {10, 18}}));
  const DrawnState before = t.vt.drawable();

  t.vt.write("\x1b[3J");
  EXPECT_EQ(rows(), (Rows{{6, 0}, {7, 3}, {8, 8}, {9, 13}, {10, 18}}));
  for (const PlacedImage& p : t.vt.placements()) {
    if (p.image != 6) continue;
    // Two rows of 80 pixels went with the scrollback, so the picture now starts at source row 160
    // and keeps 240 of its 400 rows.
    EXPECT_EQ(p.source, (ImageRect{0, 160, 36, 240}));
    EXPECT_EQ(p.size, (PixelSize{36, 240}));
  }
  EXPECT_NE(t.vt.drawable(), before);

  // Erasing the screen itself removes the remaining pictures too.
  t.vt.write("\x1b[H\x1b[2J");
  EXPECT_EQ(rows(), Rows{});
}

TEST(VtKitty, ImageOfAnEmptyTerminalIsNothing) {
  KittyTerminal t;
  EXPECT_FALSE(t.vt.image_bgra(1, {0, 0, 1, 1}));
  ImageCache cache;
  PlacedImage placed;
  placed.image = 1;
  // With no such image in the terminal the cache hands back null instead of an empty picture.
  EXPECT_EQ(cache.use(t.vt, placed), nullptr);
}

TEST(VtKitty, PlacedBoundsInLogicalPixels) {
  using zoda::Pixels;
  PlacedImage ordinary;
  ordinary.cell = {2, -1};
  ordinary.size = {40, 20};
  // The cell position counts in logical pixels: 10 + 2 x 9 = 28 and 6 - 18 = -12. The picture's
  // own 40 x 20 pixels are divided by the scale of 2.
  zoda::Bounds<Pixels> b = placed_bounds(ordinary, {Pixels(10), Pixels(6)}, {Pixels(9), Pixels(18)}, 2);
  EXPECT_EQ(b.origin.x, Pixels(28));
  EXPECT_EQ(b.origin.y, Pixels(-12));
  EXPECT_EQ(b.size.width, Pixels(20));
  EXPECT_EQ(b.size.height, Pixels(10));

  PlacedImage placeholder = ordinary;
  placeholder.cell = {1, 1};
  placeholder.offset = {0, 36};
  placeholder.size = {144, 44};
  placeholder.virtual_cell = PixelSize{36, 80};
  // Placeholder pictures are measured in the terminal's cell, here 36 x 80, and shrink to the
  // drawn cell of 9 x 20, so everything is divided by 4. The top is one row of 20 plus 36 / 4 = 9,
  // which makes 29, and 144 x 44 becomes 36 x 11.
  b = placed_bounds(placeholder, {Pixels(0), Pixels(0)}, {Pixels(9), Pixels(20)}, 2);
  EXPECT_EQ(b.origin.x, Pixels(9));
  EXPECT_EQ(b.origin.y, Pixels(29));
  EXPECT_EQ(b.size.width, Pixels(36));
  EXPECT_EQ(b.size.height, Pixels(11));
}

}  // namespace
}  // namespace mirvo_app::vt
