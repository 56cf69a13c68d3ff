// JPEG through libjpeg-turbo: grey, colour and CMYK to 8-bit RGBA; the orientation from the
// EXIF block of an APP1 marker. libjpeg reports errors through longjmp, so every call into it
// sits in a function that owns no C++ objects.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>

#include "zoda/image/codecs_internal.h"

namespace zoda::image::codecs {
namespace {

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

void jpeg_on_error(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// A file that ends early is an error, not an image padded with grey; other warnings pass.
void jpeg_on_message(j_common_ptr info, int level) {
  if (level == -1 && info->err->msg_code == JWRN_JPEG_EOF) jpeg_on_error(info);
}

struct JpegResult {
  uint32_t width = 0;
  uint32_t height = 0;
  int orientation = 0;
  bool ok = false;
};

// With `pixels` null only the header is read.
void read_jpeg(std::span<const uint8_t> bytes, JpegErrors& errors, JpegResult& result, uint8_t* pixels,
               uint32_t expected_width, uint32_t expected_height) {
  jpeg_decompress_struct info = {};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_on_error;
  errors.manager.emit_message = jpeg_on_message;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = long(kMaxPixelBytes);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
  jpeg_read_header(&info, TRUE);
  result.width = info.image_width;
  result.height = info.image_height;
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
    if (marker->marker != JPEG_APP0 + 1) continue;
    if (std::optional<Orientation> o = exif_orientation({marker->data, marker->data_length})) {
      result.orientation = int(*o);
      break;
    }
  }
  if (pixels) {
    if (result.width != expected_width || result.height != expected_height) {
      std::snprintf(errors.message, sizeof errors.message, "image size changed");
      jpeg_destroy_decompress(&info);
      return;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * 4;
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = pixels + size_t(info.output_scanline) * stride;
      jpeg_read_scanlines(&info, &row, 1);
    }
    if (cmyk) {
      // Adobe writes CMYK inverted, so each channel already is "amount of white": multiply by K.
      const bool inverted = info.saw_Adobe_marker;
      for (size_t i = 0; i < stride * info.output_height; i += 4) {
        uint32_t c = pixels[i], m = pixels[i + 1], y = pixels[i + 2], k = pixels[i + 3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        pixels[i] = uint8_t(c * k / 255), pixels[i + 1] = uint8_t(m * k / 255), pixels[i + 2] = uint8_t(y * k / 255);
        pixels[i + 3] = 255;
      }
    }
    jpeg_finish_decompress(&info);
  }
  result.ok = true;
  jpeg_destroy_decompress(&info);
}

Decoded<Header> jpeg_header(std::span<const uint8_t> bytes) {
  JpegErrors errors;
  JpegResult result;
  read_jpeg(bytes, errors, result, nullptr, 0, 0);
  if (!result.ok) return fail(errors.message[0] ? errors.message : "not a JPEG file");
  return Header{result.width, result.height};
}

std::optional<Orientation> jpeg_orientation(std::span<const uint8_t> bytes) {
  JpegErrors errors;
  JpegResult result;
  read_jpeg(bytes, errors, result, nullptr, 0, 0);
  if (!result.ok || result.orientation == 0) return std::nullopt;
  return Orientation(result.orientation);
}

Decoded<RgbaImage> jpeg_decode(std::span<const uint8_t> bytes, Header header) {
  RgbaImage image = make_rgba(header);
  JpegErrors errors;
  JpegResult result;
  read_jpeg(bytes, errors, result, image.pixels.data(), header.width, header.height);
  if (!result.ok) return fail(errors.message[0] ? errors.message : "not a JPEG file");
  return image;
}

}  // namespace

const Codec& jpeg_codec() {
  static constexpr Codec codec{jpeg_header, jpeg_orientation, jpeg_decode};
  return codec;
}

}  // namespace zoda::image::codecs
