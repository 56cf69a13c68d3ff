// TIFF through libtiff, read from memory into 8-bit RGBA by its RGBA interface (any photometric
// interpretation and bit depth it knows), upright by the file's own orientation tag. Messages go
// to the decode's error text, never to standard error.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <algorithm>

#include "zoda/base/shared_library.h"
#include "zoda/image/codecs_internal.h"

namespace zoda::image::codecs {
namespace {

// The entry points of libtiff that decoding calls.
struct Tiff {
  // Each type is taken from the declaration in tiffio.h. The operand of decltype is not evaluated,
  // so naming the functions here does not link against libtiff.
  decltype(&TIFFOpenOptionsAlloc) open_options_alloc;
  decltype(&TIFFOpenOptionsFree) open_options_free;
  decltype(&TIFFOpenOptionsSetMaxSingleMemAlloc) open_options_set_max_single_mem_alloc;
  decltype(&TIFFOpenOptionsSetErrorHandlerExtR) open_options_set_error_handler;
  decltype(&TIFFOpenOptionsSetWarningHandlerExtR) open_options_set_warning_handler;
  decltype(&TIFFClientOpenExt) client_open;
  decltype(&TIFFClose) close;
  decltype(&TIFFGetField) get_field;
  decltype(&TIFFRGBAImageOK) rgba_image_ok;
  decltype(&TIFFReadRGBAImageOriented) read_rgba_image_oriented;
};

// The resolve calls are not checked one by one; complete() answers for them together, so a table
// with a missing entry is never handed out.
Result<Tiff> load_tiff() {
  Result<SharedLibrary> library = SharedLibrary::open("libtiff.so.6");
  if (!library) return std::unexpected(std::move(library.error()));
  Tiff api{};
  library->resolve(api.open_options_alloc, "TIFFOpenOptionsAlloc");
  library->resolve(api.open_options_free, "TIFFOpenOptionsFree");
  library->resolve(api.open_options_set_max_single_mem_alloc, "TIFFOpenOptionsSetMaxSingleMemAlloc");
  library->resolve(api.open_options_set_error_handler, "TIFFOpenOptionsSetErrorHandlerExtR");
  library->resolve(api.open_options_set_warning_handler, "TIFFOpenOptionsSetWarningHandlerExtR");
  library->resolve(api.client_open, "TIFFClientOpenExt");
  library->resolve(api.close, "TIFFClose");
  library->resolve(api.get_field, "TIFFGetField");
  library->resolve(api.rgba_image_ok, "TIFFRGBAImageOK");
  library->resolve(api.read_rgba_image_oriented, "TIFFReadRGBAImageOriented");
  if (Result<void> complete = library->complete(); !complete) return std::unexpected(std::move(complete.error()));
  return api;
}

// The entry points, or why TIFF images cannot be decoded; loaded once.
const Result<Tiff>& tiff_api() {
  // A static local is initialised once even when several threads arrive together. A failed load is
  // kept as well, so later calls answer the same error without trying again.
  static const Result<Tiff> api = load_tiff();
  return api;
}

// The handle behind libtiff's callbacks: a borrowed view of the file, the read position and the
// first error message. It must outlive the TIFF opened on it, which is why callers declare it
// before the unique_ptr.
struct TiffInput {
  std::span<const uint8_t> bytes;
  toff_t at = 0;
  char message[256] = {};
};

tmsize_t tiff_read(thandle_t handle, void* out, tmsize_t size) {
  auto* input = static_cast<TiffInput*>(handle);
  // A seek may leave the position past the end. Testing that first keeps the subtraction below
  // from wrapping.
  if (size <= 0 || input->at >= input->bytes.size()) return 0;
  // A read over the end is cut short: with 100 bytes and the position at 90, asking for 20 gives
  // 10.
  size_t n = std::min<size_t>(size_t(size), input->bytes.size() - input->at);
  std::memcpy(out, input->bytes.data() + input->at, n);
  input->at += n;
  return tmsize_t(n);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* input = static_cast<TiffInput*>(handle);
  // toff_t is unsigned, so a backward offset arrives wrapped and the addition wraps it back. The
  // result is not checked against the size here; tiff_read does that.
  toff_t base = whence == SEEK_CUR ? input->at : whence == SEEK_END ? input->bytes.size() : 0;
  input->at = base + offset;
  return input->at;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffInput*>(handle)->bytes.size(); }
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

int tiff_on_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* input = static_cast<TiffInput*>(user);
  // The first message is kept and later ones are dropped, as they are often consequences of it. A
  // non-empty message also tells tiff_decode that something failed.
  if (!input->message[0]) {
    int n = std::snprintf(input->message, sizeof input->message, "%s: ", module ? module : "TIFF");
    // snprintf answers the length it wanted, not what fitted. Without this test a long module name
    // would put the write past the buffer and wrap the remaining size.
    if (n > 0 && size_t(n) < sizeof input->message)
      std::vsnprintf(input->message + n, sizeof input->message - size_t(n), format, args);
  }
  // 1 marks the message as handled, so libtiff does not pass it on to its global handler, which
  // prints to standard error.
  return 1;
}
int tiff_on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// unique_ptr skips its deleter for null, so this runs only for a TIFF that was opened, when the
// entry points are known to be loaded.
struct TiffCloser {
  void operator()(TIFF* tiff) const { tiff_api()->close(tiff); }
};

// Only called with the library loaded.
std::unique_ptr<TIFF, TiffCloser> open_tiff(const Tiff& api, TiffInput& input) {
  TIFFOpenOptions* options = api.open_options_alloc();
  // Caps one allocation inside libtiff, so a file declaring huge strips or tiles fails instead of
  // exhausting memory.
  api.open_options_set_max_single_mem_alloc(options, tmsize_t(kMaxPixelBytes));
  api.open_options_set_error_handler(options, tiff_on_error, &input);
  api.open_options_set_warning_handler(options, tiff_on_warning, &input);
  // "m": no memory mapping, the reader works on our buffer.
  TIFF* tiff = api.client_open("image", "rm", &input, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size, tiff_map,
                               tiff_unmap, options);
  // libtiff copies what it needs from the options while opening, so they can go whether or not the
  // open succeeded.
  api.open_options_free(options);
  return std::unique_ptr<TIFF, TiffCloser>(tiff);
}

std::string tiff_cause(const TiffInput& input, const char* otherwise) {
  return input.message[0] ? input.message : otherwise;
}

Decoded<Header> tiff_header(std::span<const uint8_t> bytes) {
  const Result<Tiff>& api = tiff_api();
  if (!api) return fail(api.error().to_string());
  TiffInput input{bytes};
  auto tiff = open_tiff(*api, input);
  if (!tiff) return fail(tiff_cause(input, "not a TIFF file"));
  uint32_t width = 0, height = 0;
  // TIFFGetField is variadic and cannot check its pointers: these two tags need uint32_t targets.
  // It answers 0 when the tag is absent.
  if (!api->get_field(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !api->get_field(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
    return fail("TIFF has no image size");
  return Header{width, height};
}

// No orientation is reported separately; tiff_decode asks libtiff for a top-left origin while
// reading.
std::optional<Orientation> tiff_orientation(std::span<const uint8_t>) { return std::nullopt; }

Decoded<RgbaImage> tiff_decode(std::span<const uint8_t> bytes, Header header) {
  const Result<Tiff>& api = tiff_api();
  if (!api) return fail(api.error().to_string());
  TiffInput input{bytes};
  auto tiff = open_tiff(*api, input);
  if (!tiff) return fail(tiff_cause(input, "not a TIFF file"));
  // libtiff requires at least 1024 characters for this message.
  char why[1024];
  if (!api->rgba_image_ok(tiff.get(), why)) return fail(why);
  RgbaImage image = make_rgba(header);
  // Packed as ABGR words, which on a little-endian machine are R, G, B, A bytes.
  if (!api->read_rgba_image_oriented(tiff.get(), header.width, header.height, reinterpret_cast<uint32_t*>(image.pixels.data()),
                                     ORIENTATION_TOPLEFT, 1) ||
      input.message[0])  // a short strip is reported, then filled in: still an error here
    return fail(tiff_cause(input, "invalid TIFF image data"));
  // The RGBA interface multiplies colour by alpha; images here keep straight alpha.
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    uint32_t a = image.pixels[i + 3];
    if (a == 0 || a == 255) continue;
    // Divides by alpha with rounding: channel 64 at alpha 128 gives (16320 + 64) / 128 = 128. A
    // channel larger than its alpha would pass 255, hence the cap.
    for (size_t c = 0; c < 3; ++c) image.pixels[i + c] = uint8_t(std::min<uint32_t>((image.pixels[i + c] * 255 + a / 2) / a, 255));
  }
  return image;
}

}  // namespace

const Codec& tiff_codec() {
  static constexpr Codec codec{tiff_header, tiff_orientation, tiff_decode};
  return codec;
}

}  // namespace zoda::image::codecs
