/*
 * Turns pixel buffers into image file bytes, through codec libraries for PNG, JPEG, WebP, TIFF and
 * GIF and byte by byte for BMP, ICO and PPM. The hand-written formats stack small builders:
 * info_header and bmp_rows feed bmp_file, and ICO wraps the same two, or a whole PNG, in ico_file.
 * PNG, JPEG and WebP share one EXIF block builder. The GIF helpers work on finished bytes: one
 * walks the block structure to a frame's data, the other uses that offset to damage the frame. No
 * state outlives a call; the encoders release their codec objects before returning.
 */
#include "tests/zoda/image/fixtures.h"

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace zoda_image_test {

namespace {

// Low byte first whatever the host's byte order: 0x0112 is stored as 12 01.
void put16le(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32le(Bytes& out, uint32_t v) {
  put16le(out, v & 0xffff);
  put16le(out, v >> 16);
}
void put32be(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// A little-endian TIFF-layout EXIF block holding one orientation tag.
Bytes exif_block(uint16_t orientation, bool with_prefix) {
  Bytes out;
  if (with_prefix) out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0});
  out.insert(out.end(), {'I', 'I', '*', 0});
  // The directory offset counts from the "II" mark, not from the Exif prefix: 4 bytes of mark and
  // magic plus these 4 make 8.
  put32le(out, 8);
  put16le(out, 1);
  put16le(out, 0x0112);
  put16le(out, 3);
  put32le(out, 1);
  // The value field is 4 bytes wide and a 16-bit value sits in its first half, so two zero bytes
  // follow.
  put16le(out, orientation);
  put16le(out, 0);
  put32le(out, 0);
  return out;
}

// The io pointer is the Bytes that write_png registered, so each chunk libpng emits is appended
// there.
void png_write_to_vector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void png_flush_nothing(png_structp) {}

// `stride` is in bytes, and 16-bit samples in `rows` must already be big-endian, since libpng is
// not asked to swap them.
Bytes write_png(uint32_t width, uint32_t height, int bit_depth, const uint8_t* rows, size_t stride,
                std::optional<uint16_t> exif_orientation) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, png_write_to_vector, png_flush_nothing);
  png_set_IHDR(png, info, width, height, bit_depth, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  Bytes exif;
  if (exif_orientation) {
    exif = exif_block(*exif_orientation, false);
    // Must come before png_write_info, which writes the chunk; png_write_end gets no info and so
    // would not add it later.
    png_set_eXIf_1(png, info, png_uint_32(exif.size()), exif.data());
  }
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, rows + y * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// UserData is the first argument of EGifOpen. giflib takes a return value below `length` as a
// failed write, hence the full count.
int gif_write(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

}  // namespace

Rgba gradient(uint32_t width, uint32_t height, bool opaque) {
  Rgba image{width, height, Bytes(size_t(width) * height * 4)};
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &image.pixels[(size_t(y) * width + x) * 4];
      // Channels wrap modulo 256: x = 7 gives red 280 - 256 = 24, and x = 26 gives alpha 251.
      p[0] = uint8_t(x * 40), p[1] = uint8_t(y * 60), p[2] = 100, p[3] = opaque ? 255 : uint8_t(255 - x * 10);
    }
  return image;
}

Bytes encode_png(const Rgba& image, std::optional<uint16_t> exif_orientation) {
  return write_png(image.width, image.height, 8, image.pixels.data(), size_t(image.width) * 4, exif_orientation);
}

Bytes encode_png16(uint32_t width, uint32_t height, const std::vector<uint16_t>& pixels) {
  Bytes rows;
  // PNG stores 16-bit samples high byte first: 0x1234 becomes 12 34. Four channels of two bytes
  // make the stride of width * 8.
  for (uint16_t v : pixels) rows.insert(rows.end(), {uint8_t(v >> 8), uint8_t(v)});
  return write_png(width, height, 16, rows.data(), size_t(width) * 8, std::nullopt);
}

Bytes png_header_only(uint32_t width, uint32_t height) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes chunk{'I', 'H', 'D', 'R'};
  put32be(chunk, width);
  put32be(chunk, height);
  chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
  // The length counts the data only, 4 + 4 + 5 = 13, and leaves out the four type bytes that
  // `chunk` also holds.
  put32be(out, 13);
  out.insert(out.end(), chunk.begin(), chunk.end());
  // The checksum does cover the type, which is why type and data are gathered in `chunk` first. It
  // is valid, so a reader gets past the header to the claimed size.
  put32be(out, uint32_t(crc32(0, chunk.data(), uInt(chunk.size()))));
  return out;
}

Bytes encode_jpeg(const Rgba& image, std::optional<uint16_t> exif_orientation) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // A null buffer makes jpeg_mem_dest allocate one with malloc and grow it as needed; the caller
  // has to free it, as done below after the copy.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = image.width;
  info.image_height = image.height;
  info.input_components = 4;
  // Must be set before jpeg_set_defaults, which picks the file's colour space from it. The fourth
  // byte is skipped, as JPEG has no alpha.
  info.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  if (exif_orientation) {
    Bytes exif = exif_block(*exif_orientation, true);
    // Extra markers are accepted only between jpeg_start_compress and the first scanline.
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
  }
  // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&image.pixels[size_t(info.next_scanline) * image.width * 4]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

Bytes encode_webp(const Rgba& image, std::optional<uint16_t> exif_orientation) {
  uint8_t* output = nullptr;
  size_t size = WebPEncodeLosslessRGBA(image.pixels.data(), int(image.width), int(image.height), int(image.width * 4), &output);
  Bytes out(output, output + size);
  WebPFree(output);
  if (!exif_orientation) return out;
  WebPData data{out.data(), out.size()};
  // The 1 asks the mux to copy its input; the same holds for the EXIF chunk below.
  WebPMux* mux = WebPMuxCreate(&data, 1);
  Bytes exif = exif_block(*exif_orientation, false);
  WebPData exif_data{exif.data(), exif.size()};
  WebPMuxSetChunk(mux, "EXIF", &exif_data, 1);
  WebPData assembled;
  WebPMuxAssemble(mux, &assembled);
  Bytes with_exif(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  return with_exif;
}

Bytes encode_animated_webp(const std::vector<Rgba>& frames) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  // The first frame sets the canvas size, so `frames` must not be empty and the others must match
  // its size.
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(int(frames[0].width), int(frames[0].height), &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  int timestamp = 0;
  for (const Rgba& frame : frames) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    // Set before the import, which would otherwise convert the pixels to YUV and lose colour
    // detail.
    picture.use_argb = 1;
    picture.width = int(frame.width);
    picture.height = int(frame.height);
    WebPPictureImportRGBA(&picture, frame.pixels.data(), int(frame.width * 4));
    WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
    WebPPictureFree(&picture);
    timestamp += 100;
  }
  // The null frame marks the end time, which gives the last frame its length: three frames start
  // at 0, 100 and 200 ms and end at 300.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  Bytes out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return out;
}

Bytes encode_tiff(const Rgba& image) {
  char path[] = "/tmp/zoda-tiff-XXXXXX";
  // mkstemp creates the file and fills in the X's, so the name is unique. Only the name is needed,
  // as libtiff opens the path itself.
  int fd = mkstemp(path);
  close(fd);
  TIFF* tiff = TIFFOpen(path, "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  uint16_t extra = EXTRASAMPLE_UNASSALPHA;
  // Declares the fourth sample as alpha that is not premultiplied into the colours.
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, image.height);
  for (uint32_t y = 0; y < image.height; ++y)
    TIFFWriteScanline(tiff, const_cast<uint8_t*>(&image.pixels[size_t(y) * image.width * 4]), y, 0);
  // Closing writes the directory and flushes, so the file can be read back only after this.
  TIFFClose(tiff);
  std::ifstream in(path, std::ios::binary);
  Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path);
  return out;
}

namespace {

// A BMP file around a bitmap header, its colour table and rows.
Bytes bmp_file(const Bytes& dib_header_and_table, const Bytes& rows) {
  Bytes out{'B', 'M'};
  // The file header is 2 + 4 + 4 + 4 = 14 bytes. A 2 x 2 image at 24 bits has a 40-byte header and
  // two 8-byte rows: size 70, rows at offset 54.
  put32le(out, uint32_t(14 + dib_header_and_table.size() + rows.size()));
  put32le(out, 0);
  put32le(out, uint32_t(14 + dib_header_and_table.size()));
  out.insert(out.end(), dib_header_and_table.begin(), dib_header_and_table.end());
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

Bytes info_header(uint32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t colours) {
  Bytes out;
  // The header's own length, this field included: 3 * 4 + 2 * 2 + 6 * 4 = 40. Masks or a palette
  // appended later are not counted in it.
  put32le(out, 40);
  put32le(out, width);
  put32le(out, uint32_t(height));
  put16le(out, 1);
  put16le(out, bits);
  put32le(out, compression);
  put32le(out, 0);
  put32le(out, 2835);
  put32le(out, 2835);
  put32le(out, colours);
  put32le(out, 0);
  return out;
}

// Bottom-up rows of `bytes_per_pixel` each, padded to 4 bytes.
Bytes bmp_rows(const Rgba& image, int bytes_per_pixel) {
  Bytes out;
  // Tests before decrementing, so the unsigned counter runs from height - 1 to 0 and a height of 0
  // gives no rows.
  for (uint32_t row = image.height; row-- > 0;) {
    // Padding is measured from the row's start: three pixels of 3 bytes make 9, then three zeros
    // bring it to 12.
    size_t start = out.size();
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.pixels[(size_t(row) * image.width + x) * 4];
      out.insert(out.end(), {p[2], p[1], p[0]});
      if (bytes_per_pixel == 4) out.push_back(p[3]);
    }
    while ((out.size() - start) % 4) out.push_back(0);
  }
  return out;
}

}  // namespace

Bytes encode_bmp24(const Rgba& image) { return bmp_file(info_header(image.width, int32_t(image.height), 24, 0, 0), bmp_rows(image, 3)); }

Bytes encode_bmp32_bitfields(const Rgba& image) {
  Bytes header = info_header(image.width, int32_t(image.height), 32, 6, 0);
  // Masks for red, green, blue and alpha. bmp_rows stores B, G, R, A, which read as a
  // little-endian word is 0xAARRGGBB: pixel (1, 2, 3, 4) becomes 0x04010203.
  put32le(header, 0x00ff0000);
  put32le(header, 0x0000ff00);
  put32le(header, 0x000000ff);
  put32le(header, 0xff000000);
  return bmp_file(header, bmp_rows(image, 4));
}

Bytes encode_bmp8(const Rgba& image) {
  std::map<uint32_t, uint8_t> colours;
  Bytes indices;
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    uint32_t key = uint32_t(image.pixels[i]) << 16 | image.pixels[i + 1] << 8 | image.pixels[i + 2];
    // A new colour takes the map's size before insertion as its index; a known one keeps its own.
    // Red, blue, red gives 0, 1, 0. Alpha is not part of the key, so it is dropped.
    auto [it, added] = colours.try_emplace(key, uint8_t(colours.size()));
    indices.push_back(it->second);
  }
  Bytes header = info_header(image.width, int32_t(image.height), 8, 0, uint32_t(colours.size()));
  Bytes table(colours.size() * 4);
  // The map iterates in key order, not index order, so entries are placed by index. Each is blue,
  // green, red and a zero byte.
  for (auto [key, index] : colours) {
    table[index * 4] = uint8_t(key), table[index * 4 + 1] = uint8_t(key >> 8), table[index * 4 + 2] = uint8_t(key >> 16);
  }
  header.insert(header.end(), table.begin(), table.end());
  Bytes rows;
  for (uint32_t row = image.height; row-- > 0;) {
    size_t start = rows.size();
    // `indices` runs top to bottom, so whole rows are copied from the last one up.
    rows.insert(rows.end(), indices.begin() + row * image.width, indices.begin() + (row + 1) * image.width);
    while ((rows.size() - start) % 4) rows.push_back(0);
  }
  return bmp_file(header, rows);
}

namespace {

Bytes ico_file(const Rgba& image, const Bytes& entry) {
  Bytes out;
  put16le(out, 0);
  put16le(out, 1);
  put16le(out, 1);
  // One byte per dimension: 256 becomes 0, which ICO reads as 256.
  out.insert(out.end(), {uint8_t(image.width), uint8_t(image.height), 0, 0});
  put16le(out, 1);
  put16le(out, 32);
  put32le(out, uint32_t(entry.size()));
  // The entry starts right after the 6-byte file header and the single 16-byte directory record.
  put32le(out, 22);
  out.insert(out.end(), entry.begin(), entry.end());
  return out;
}

}  // namespace

Bytes encode_ico_bmp(const Rgba& image) {
  // The height in this header covers the colour rows and the mask together, hence twice the
  // image's; the directory record keeps the real height.
  Bytes entry = info_header(image.width, int32_t(image.height * 2), 32, 0, 0);
  Bytes rows = bmp_rows(image, 4);
  entry.insert(entry.end(), rows.begin(), rows.end());
  // One bit a pixel, each row rounded up to 4 bytes: width 32 takes 4 bytes, width 33 takes 8.
  entry.insert(entry.end(), size_t((image.width + 31) / 32 * 4) * image.height, 0);  // the mask: all shown
  return ico_file(image, entry);
}

Bytes encode_ico_png(const Rgba& image) { return ico_file(image, encode_png(image)); }

Bytes encode_ppm(const Rgba& image, bool text) {
  // Both forms share this header, and a reader has to skip its comment line to reach the size.
  // Alpha is not written.
  std::string header = std::string(text ? "P3" : "P6") + "\n# made by a test\n" + std::to_string(image.width) + " " +
                       std::to_string(image.height) + "\n255\n";
  Bytes out(header.begin(), header.end());
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      if (text) {
        std::string sample = std::to_string(image.pixels[i + c]) + " ";
        out.insert(out.end(), sample.begin(), sample.end());
      } else {
        out.push_back(image.pixels[i + c]);
      }
    }
  }
  return out;
}

Bytes encode_gif(uint16_t width, uint16_t height, const std::vector<uint8_t>& palette_rgb, const std::vector<GifFrame>& frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gif_write, &error);
  EGifSetGifVersion(gif, true);
  // Always four entries, as giflib wants a power of two; those the palette does not reach stay
  // black. The loop ignores an incomplete triple, so 7 bytes fill two colours.
  std::vector<GifColorType> colours(4);
  for (size_t i = 0; i * 3 + 2 < palette_rgb.size() && i < 4; ++i)
    colours[i] = {palette_rgb[i * 3], palette_rgb[i * 3 + 1], palette_rgb[i * 3 + 2]};
  ColorMapObject* map = GifMakeMapObject(4, colours.data());
  EGifPutScreenDesc(gif, width, height, 2, 0, map);
  for (const GifFrame& frame : frames) {
    // The control block applies to the image that follows, so it is written before the descriptor.
    // A transparent index of -1 means none.
    GraphicsControlBlock control{frame.disposal, false, frame.delay_centiseconds, frame.transparent};
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
    EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, false, nullptr);
    for (uint16_t y = 0; y < frame.height; ++y)
      EGifPutLine(gif, const_cast<GifPixelType*>(&frame.indices[size_t(y) * frame.width]), frame.width);
  }
  EGifCloseFile(gif, &error);
  // EGifPutScreenDesc made its own copy of the map, so this one is still ours to free.
  GifFreeMapObject(map);
  return out;
}

size_t gif_frame_data_offset(const Bytes& gif, size_t index) {
  // Skips the 6-byte signature, the 7-byte screen descriptor and the global palette if flagged.
  // Size bits of 1 mean 3 << 2 = 12 bytes, four colours, so blocks start at 25.
  size_t at = 13 + (gif[10] & 0x80 ? 3u << ((gif[10] & 7) + 1) : 0);
  // Hops over length-prefixed sub-blocks to the zero length that ends them, then past it.
  auto skip_blocks = [&] {
    while (gif[at] != 0) at += gif[at] + 1;
    ++at;
  };
  for (size_t frame = 0;;) {
    if (gif[at] == 0x21) {
      // The introducer and the label; the extension's sub-blocks follow.
      at += 2;
      skip_blocks();
    } else if (gif[at] == 0x2C) {
      uint8_t packed = gif[at + 9];
      // The separator and 9 descriptor bytes, plus a local palette if flagged, which leaves `at`
      // on the code size byte.
      at += 10 + (packed & 0x80 ? 3u << ((packed & 7) + 1) : 0);
      if (frame++ == index) return at;
      // The code size byte is not a sub-block and must be stepped over first.
      ++at;
      skip_blocks();
    } else {
      throw std::runtime_error("no such GIF frame");
    }
  }
}

// Breaks the LZW stream of frame `index`: its first data sub-block becomes all ones, codes that
// point past the table.
Bytes corrupt_gif_frame(Bytes gif, size_t index) {
  size_t at = gif_frame_data_offset(gif, index);
  // The length byte is read but kept, so the block structure stays walkable and only the codes are
  // damaged. `gif` is a copy, so the caller's bytes are unchanged.
  uint8_t length = gif[at + 1];
  for (size_t i = 0; i < length; ++i) gif[at + 2 + i] = 0xff;
  return gif;
}

// A view without a copy: `text` must outlive the span and keep its buffer.
std::span<const uint8_t> as_span(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace zoda_image_test
