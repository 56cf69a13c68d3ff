/*
 * Builds images of a single colour and encodes them in memory as PNG, JPEG, WebP or GIF. The still
 * formats first expand the colour to a full pixel buffer in solid_rgb and hand that to their
 * library, while the GIF writes palette indexes row by row and gathers its output through a
 * callback. Each encoder has its own way of handing over memory, so every function copies or
 * collects the result into Bytes and releases what the library allocated.
 */
#include "tools/zoda_demo/image_encode.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/encode.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zoda_demo::image_encode {

namespace {

// Gives rows packed without padding, which the strides passed by the callers rely on. `channels`
// is 3 or 4, and the fourth byte is an opaque alpha.
std::vector<uint8_t> solid_rgb(uint32_t width, uint32_t height, uint32_t rgb, int channels) {
  std::vector<uint8_t> pixels;
  pixels.reserve(size_t(width) * height * channels);
  for (uint32_t i = 0; i < width * height; ++i) {
    // The casts keep the low byte of each shift: 0xff8000 gives 255, 128, 0.
    pixels.insert(pixels.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    if (channels == 4) pixels.push_back(255);
  }
  return pixels;
}

// The write callback of giflib. UserData is the pointer given to EGifOpen, and the full length
// must be returned, since a smaller count means a failed write.
int append_gif_bytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

}  // namespace

Bytes solid_png(uint32_t width, uint32_t height, uint32_t rgb) {
  std::vector<uint8_t> pixels = solid_rgb(width, height, rgb, 4);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = width;
  png.height = height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only computes the size; the second call then writes into a buffer of
  // that size. A row stride of 0 stands for tightly packed rows.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
  Bytes out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
  // The second call sets `size` to the bytes really written, so the buffer is cut to that.
  out.resize(size);
  return out;
}

Bytes solid_jpeg(uint32_t width, uint32_t height, uint32_t rgb) {
  std::vector<uint8_t> pixels = solid_rgb(width, height, rgb, 3);
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer and may replace it as it grows, so `buffer` and `size` are final
  // only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so this has to come after in_color_space is set
  // and before the quality.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Scanline 2 of a 16 pixel wide image starts at byte 2 * 16 * 3 = 96. The library advances
    // next_scanline itself.
    JSAMPROW row = &pixels[size_t(info.next_scanline) * width * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

Bytes solid_webp(uint32_t width, uint32_t height, uint32_t rgb) {
  std::vector<uint8_t> pixels = solid_rgb(width, height, rgb, 4);
  uint8_t* encoded = nullptr;
  // Lossless, so the decoded colour is exact. On failure the size is 0 and the result is empty.
  size_t size = WebPEncodeLosslessRGBA(pixels.data(), int(width), int(height), int(width * 4), &encoded);
  Bytes out(encoded, encoded + size);
  WebPFree(encoded);
  return out;
}

Bytes solid_gif(uint16_t width, uint16_t height, const std::vector<uint32_t>& frame_rgbs, uint16_t delay_centiseconds) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, append_gif_bytes, &error);
  if (!gif) return {};
  // A palette of the frames' colours, padded to a power of two.
  int colors = 2;
  while (colors < int(frame_rgbs.size())) colors *= 2;
  // Three frames give four entries, the last one staying black; GIF colour tables can only have a
  // power of two as their size.
  std::vector<GifColorType> palette(size_t(colors), GifColorType{0, 0, 0});
  for (size_t i = 0; i < frame_rgbs.size(); ++i)
    palette[i] = {GifByteType(frame_rgbs[i] >> 16), GifByteType(frame_rgbs[i] >> 8), GifByteType(frame_rgbs[i])};
  ColorMapObject* map = GifMakeMapObject(colors, palette.data());
  // From here `ok` stops further writes after a failure, but the function still runs to the end to
  // release the map and the file.
  bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
  // Loops for ever (the NETSCAPE2.0 extension).
  const GifByteType loop[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
       EGifPutExtensionTrailer(gif) == GIF_OK;
  std::vector<GifPixelType> row(width);
  for (size_t frame = 0; ok && frame < frame_rgbs.size(); ++frame) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.DelayTime = delay_centiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    // Entry `frame` of the palette is this frame's colour, so one row filled with that index
    // serves for every line.
    std::fill(row.begin(), row.end(), GifPixelType(frame));
    for (uint16_t y = 0; ok && y < height; ++y) ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
  }
  GifFreeMapObject(map);
  // Closing comes first in the test because it must run even after a failed write: it also frees
  // `gif`.
  if (EGifCloseFile(gif, &error) != GIF_OK || !ok) return {};
  return out;
}

}  // namespace zoda_demo::image_encode
