// The PNG decoder the terminal library uses for kitty images: libpng under a memory limit, with
// palettes, transparency and 16-bit samples converted to 8-bit RGBA.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "src/vt/placement.h"

namespace mirvo_app::vt {

namespace {

// All the decoder may allocate for one image, its decoded rows included: a small file that
// claims a huge size fails instead of taking the machine's memory.
constexpr size_t png_memory_limit = 67'108'864;

// One decode. Lives on the heap so that what the callbacks change stays valid across libpng's
// long jump out of an error.
struct PngDecodeJob {
  const uint8_t* input = nullptr;
  size_t input_len = 0;
  size_t read = 0;
  size_t allocated = 0;  // bytes libpng holds through png_counted_alloc
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep rows = nullptr;  // the decoded image, one row after another
  const dededoz_allocator* allocator = nullptr;
  uint8_t* rgba = nullptr;
  size_t rgba_len = 0;

  ~PngDecodeJob() {
    if (rows) png_free(png, rows);
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (rgba) dededoz_free(allocator, rgba, rgba_len);
  }
};

// Every block carries its size in front, so freeing can give it back to the count.
constexpr size_t png_block_header = alignof(std::max_align_t);

png_voidp png_counted_alloc(png_structp png, png_alloc_size_t size) {
  auto* job = static_cast<PngDecodeJob*>(png_get_mem_ptr(png));
  if (size > png_memory_limit || job->allocated + size > png_memory_limit) return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(size + png_block_header));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  job->allocated += size;
  return block + png_block_header;
}

void png_counted_free(png_structp png, png_voidp memory) {
  if (!memory) return;
  auto* job = static_cast<PngDecodeJob*>(png_get_mem_ptr(png));
  uint8_t* block = static_cast<uint8_t*>(memory) - png_block_header;
  size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  job->allocated -= size;
  std::free(block);
}

void png_read_input(png_structp png, png_bytep out, size_t length) {
  auto* job = static_cast<PngDecodeJob*>(png_get_io_ptr(png));
  if (length > job->input_len - job->read) png_error(png, "truncated");
  std::memcpy(out, job->input + job->read, length);
  job->read += length;
}

[[noreturn]] void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_ignore_warning(png_structp, png_const_charp) {}

// Decodes into job->rgba; false on any error. Nothing with a destructor lives in this frame,
// so the long jump skips none.
bool png_decode_into(PngDecodeJob* job) {
  job->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_ignore_warning, job,
                                      png_counted_alloc, png_counted_free);
  if (!job->png) return false;
  job->info = png_create_info_struct(job->png);
  if (!job->info) return false;
  if (setjmp(png_jmpbuf(job->png))) return false;

  png_set_read_fn(job->png, job, png_read_input);
  png_read_info(job->png, job->info);
  png_set_expand(job->png);  // palettes to RGB, transparency to alpha, low-bit grey to 8 bits
  png_set_strip_16(job->png);
  int passes = png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);

  png_uint_32 width = png_get_image_width(job->png, job->info);
  png_uint_32 height = png_get_image_height(job->png, job->info);
  int colour = png_get_color_type(job->png, job->info);
  int channels = png_get_channels(job->png, job->info);
  size_t row_bytes = png_get_rowbytes(job->png, job->info);
  if (colour == PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(job->png, job->info) != 8) return false;
  if (channels < 1 || channels > 4 || width == 0 || height == 0) return false;
  size_t image_bytes = 0;
  size_t rgba_len = 0;
  if (__builtin_mul_overflow(row_bytes, size_t(height), &image_bytes) ||
      __builtin_mul_overflow(size_t(width), size_t(height), &rgba_len) ||
      __builtin_mul_overflow(rgba_len, size_t(4), &rgba_len))
    return false;

  job->rows = static_cast<png_bytep>(png_malloc(job->png, image_bytes));
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(job->png, job->rows + size_t(y) * row_bytes, nullptr);

  png_read_end(job->png, nullptr);  // checks the last data chunk too

  job->rgba = dededoz_alloc(job->allocator, rgba_len);
  if (!job->rgba) return false;
  job->rgba_len = rgba_len;
  for (png_uint_32 y = 0; y < height; ++y) {
    const png_byte* in = job->rows + size_t(y) * row_bytes;
    uint8_t* out = job->rgba + size_t(y) * width * 4;
    for (png_uint_32 x = 0; x < width; ++x, out += 4, in += channels) {
      switch (channels) {
        case 1: out[0] = out[1] = out[2] = in[0], out[3] = 255; break;
        case 2: out[0] = out[1] = out[2] = in[0], out[3] = in[1]; break;
        case 3: out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255; break;
        default: std::memcpy(out, in, 4); break;
      }
    }
  }
  return true;
}

}  // namespace

bool decode_png(void*, const dededoz_allocator* allocator, const uint8_t* png, size_t len, dededoz_sys_image* out) {
  if (!png || !out) return false;
  auto job = std::make_unique<PngDecodeJob>();
  job->input = png;
  job->input_len = len;
  job->allocator = allocator;
  if (!png_decode_into(job.get())) return false;
  out->width = png_get_image_width(job->png, job->info);
  out->height = png_get_image_height(job->png, job->info);
  out->data = std::exchange(job->rgba, nullptr);
  out->data_len = job->rgba_len;
  return true;
}

void install_png_decoder() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    constexpr dededoz_sys_decode_png_fn hook = decode_png;
    (void)dededoz_sys_set(DEDEDOZ_SYS_OPT_DECODE_PNG, reinterpret_cast<const void*>(hook));
  });
}

}  // namespace mirvo_app::vt
