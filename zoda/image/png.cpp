// PNG through libpng: any bit depth, palette, grey and alpha layout to 8-bit RGBA; the
// orientation from an eXIf chunk. libpng reports errors through longjmp, so every call into it
// sits in a function that owns no C++ objects.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "zoda/image/codecs_internal.h"

namespace zoda::image::codecs {
namespace {

struct PngInput {
  std::span<const uint8_t> bytes;
  size_t offset = 0;
  char message[200] = {};
};

void png_read_memory(png_structp png, png_bytep out, size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (length > input->bytes.size() - input->offset) png_error(png, "file is truncated");
  std::memcpy(out, input->bytes.data() + input->offset, length);
  input->offset += length;
}

void png_on_error(png_structp png, png_const_charp message) {
  auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
  std::snprintf(input->message, sizeof input->message, "%s", message);
  png_longjmp(png, 1);
}

void png_on_warning(png_structp, png_const_charp) {}

// What one pass through libpng learned; filled by read_png.
struct PngResult {
  uint32_t width = 0;
  uint32_t height = 0;
  int orientation = 0;
  bool ok = false;
};

// With `pixels` null only the header (and the chunks before the image data) is read.
void read_png(PngInput& input, PngResult& result, uint8_t* pixels, uint32_t expected_width, uint32_t expected_height) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, png_on_error, png_on_warning);
  if (!png) return;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return;
  }
  png_set_read_fn(png, &input, png_read_memory);
  // The image's size is checked against the allocation limit from the header; libpng's own two
  // rows (up to 8 bytes a pixel before conversion) must stay within it too.
  png_set_user_limits(png, png_uint_32(kMaxPixelBytes / 16), PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(png, 8 << 20);
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
  png_read_info(png, info);
  result.width = png_get_image_width(png, info);
  result.height = png_get_image_height(png, info);
  png_bytep exif = nullptr;
  png_uint_32 exif_length = 0;
  if (png_get_eXIf_1(png, info, &exif_length, &exif) && exif) {
    std::optional<Orientation> o = exif_orientation({exif, exif_length});
    result.orientation = o ? int(*o) : 0;
  }
  if (pixels) {
    if (result.width != expected_width || result.height != expected_height) png_error(png, "image size changed");
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t stride = size_t(result.width) * 4;
    if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected row layout");
    for (int pass = 0; pass < passes; ++pass)
      for (uint32_t y = 0; y < result.height; ++y) png_read_row(png, pixels + y * stride, nullptr);
  }
  result.ok = true;
  png_destroy_read_struct(&png, &info, nullptr);
}

Decoded<Header> png_header(std::span<const uint8_t> bytes) {
  PngInput input{bytes};
  PngResult result;
  read_png(input, result, nullptr, 0, 0);
  if (!result.ok) return fail(input.message[0] ? input.message : "not a PNG file");
  return Header{result.width, result.height};
}

std::optional<Orientation> png_orientation(std::span<const uint8_t> bytes) {
  PngInput input{bytes};
  PngResult result;
  read_png(input, result, nullptr, 0, 0);
  if (!result.ok || result.orientation == 0) return std::nullopt;
  return Orientation(result.orientation);
}

Decoded<RgbaImage> png_decode(std::span<const uint8_t> bytes, Header header) {
  RgbaImage image = make_rgba(header);
  PngInput input{bytes};
  PngResult result;
  read_png(input, result, image.pixels.data(), header.width, header.height);
  if (!result.ok) return fail(input.message[0] ? input.message : "not a PNG file");
  return image;
}

}  // namespace

const Codec& png_codec() {
  static constexpr Codec codec{png_header, png_orientation, png_decode};
  return codec;
}

}  // namespace zoda::image::codecs
