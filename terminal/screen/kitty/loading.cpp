/*
 * Turns a Transmission and its payload into a finished Image. `init` copies the ids, size and
 * format, then either takes the first chunk or has the media readers fill the same `data` buffer
 * from a file or shared-memory object. Later chunks go through `add_data`. `complete` comes last
 * and only once, since it moves the pixels and the image out of the load. Failures come back as a
 * LoadError.
 */
#include "terminal/screen/kitty/loading.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "terminal/lib/log.h"
#include "terminal/screen/kitty/decode.h"
#include "terminal/screen/kitty/media.h"

namespace terminal::kitty {
namespace {

// Callers build the message before the enabled check runs, so this belongs on failure paths, not
// on ones taken for every chunk.
void loading_log(const std::string& message) {
  if (lib::log::enabled()) lib::log::write(lib::log::Level::warn, "kitty_gfx", message);
}

// At four bytes a pixel the largest accepted size, 10,000 by 10,000, needs 400,000,000 bytes,
// which still fits under `max_data`.
bool loading_sides_known(uint32_t width, uint32_t height) {
  return width >= 1 && width <= max_dimension && height >= 1 && height <= max_dimension;
}

}  // namespace

LoadResult<LoadingImage> LoadingImage::init(const Transmission& t, std::span<const uint8_t> payload,
                                            const MediaSettings& media, uint64_t limit) {
  if (t.unsupported_format) return Unexpected(LoadError::unsupported_format);

  LoadingImage li;
  li.image.id = t.image_id;
  li.image.number = t.image_number;
  li.image.width = t.width;
  li.image.height = t.height;
  li.image.format = t.format;
  li.image.compression = t.compressed ? Compression::zlib : Compression::none;
  li.image.set_flag(Image::flag_evict_first, t.evict_first & 1);
  li.reply = LoadReply{t.image_id, t.image_number, t.placement_id, 0};
  // The file reader takes the folder from the load, not from the settings, so this has to be set
  // before any read; likewise `screen_limit` before the first `byte_cap()`.
  li.temp_dir = media.temp_dir;
  li.screen_limit = limit;

  if (t.medium == Medium::direct) {
    // Pixels of a known size arriving in chunks get their room at once, so the data is
    // never regrown; a compressed stream's size is not known ahead.
    const uint32_t bpp = bytes_per_pixel(t.format);
    if (t.more_chunks && bpp && !t.compressed && loading_sides_known(t.width, t.height)) {
      // At four bytes a pixel, 100 by 50 reserves 20,000 bytes. A size above the cap reserves only
      // the cap, and `add_data` refuses the chunk that passes it.
      const uint64_t want = std::min<uint64_t>(uint64_t{t.width} * t.height * bpp, li.byte_cap());
      if (want && !li.data.reserve(want, want)) return Unexpected(LoadError::out_of_memory);
    }
    if (auto added = li.add_data(payload); !added) return Unexpected(added.error());
    return li;
  }

  // Tested before anything is opened: a temporary file is deleted once accepted, so a PNG that
  // cannot be decoded must not get that far.
  if (t.format == Format::png && !has_png_decoder()) return Unexpected(LoadError::unsupported_medium);
  // Temporary files have no switch of their own: having a `temp_dir` set is what allows them.
  const bool allowed = (t.medium == Medium::file && media.file_allowed) ||
                       (t.medium == Medium::shared_memory && media.shared_memory_allowed) ||
                       (t.medium == Medium::temporary_file && media.temp_dir);
  if (!allowed) return Unexpected(LoadError::unsupported_medium);
  const std::string_view name(reinterpret_cast<const char*>(payload.data()), payload.size());
  // The path is later opened as a C string, which would end at an embedded NUL and name a
  // different file from the one sent.
  if (name.find('\0') != std::string_view::npos) {
    loading_log("invalid image path: BadPathName");
    return Unexpected(LoadError::invalid_data);
  }
  const LoadResult<void> read = t.medium == Medium::shared_memory
                                    ? media_read_shared_memory(li, t, name)
                                    : media_read_file(li, t, name, t.medium == Medium::temporary_file);
  if (!read) return Unexpected(read.error());
  return li;
}

LoadResult<void> LoadingImage::add_data(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return {};
  // Summed in 64 bits, and tested before appending, so a refused chunk leaves the collected bytes
  // as they were.
  const uint64_t total = uint64_t{data.size()} + bytes.size();
  if (total > max_data) {
    loading_log("image data too large max_size=" + std::to_string(max_data));
    return Unexpected(LoadError::invalid_data);
  }
  // With a screen limit of 1,000,000, 900,000 bytes held and 200,000 arriving stop here without an
  // append.
  if (total > screen_limit || !data.append(bytes, byte_cap())) return Unexpected(LoadError::out_of_memory);
  return {};
}

// The order matters: a PNG may itself arrive zlib-compressed, so inflating comes first, and its
// size is known only after decoding, so the dimension checks come after that.
LoadResult<Image> LoadingImage::complete() {
  const uint32_t bpp = bytes_per_pixel(image.format);
  if (image.compression == Compression::zlib) {
    // 0 stands for a size that cannot be told yet; sides out of range are refused further down.
    const size_t expected =
        bpp && loading_sides_known(image.width, image.height) ? size_t{image.width} * image.height * bpp : 0;
    LoadResult<ByteBuffer> inflated = inflate_zlib(data.bytes(), expected, byte_cap());
    if (!inflated) return Unexpected(inflated.error());
    data = std::move(*inflated);
    image.compression = Compression::none;
  }

  if (image.format == Format::png) {
    LoadResult<DecodedPng> png = decode_png(data.bytes(), byte_cap());
    if (!png) return Unexpected(png.error());
    data = ByteBuffer::adopt(png->pixels, png->len);
    image.width = png->width;
    image.height = png->height;
    // The length check below and the stored image must both see the decoded layout, no longer PNG.
    image.format = Format::rgba;
  }

  if (image.width == 0 || image.height == 0) return Unexpected(LoadError::dimensions_required);
  if (image.width > max_dimension || image.height > max_dimension) return Unexpected(LoadError::dimensions_too_large);

  const uint64_t expected = uint64_t{image.width} * image.height * bytes_per_pixel(image.format);
  // A 2 by 2 RGBA image needs 16 bytes: a still image with 15 or 17 is refused, while a frame with
  // 17 loses the last one.
  if (!is_frame && data.size() != expected) {
    loading_log("unexpected length image id=" + std::to_string(image.id) + " width=" + std::to_string(image.width) +
                " height=" + std::to_string(image.height) + " bpp=" + std::to_string(bytes_per_pixel(image.format)) +
                " expected_len=" + std::to_string(expected) + " actual_len=" + std::to_string(data.size()));
    return Unexpected(LoadError::invalid_data);
  }
  if (is_frame && data.size() < expected) {
    loading_log("insufficient frame data image id=" + std::to_string(image.id) + " expected_len=" +
                std::to_string(expected) + " actual_len=" + std::to_string(data.size()));
    return Unexpected(LoadError::insufficient_data);
  }
  data.shrink_to(static_cast<size_t>(expected));
  if (!data.shrink_to_fit()) return Unexpected(LoadError::out_of_memory);
  image.data = std::move(data);
  image.data_absent = false;
  // `image` is a member, not a local, so without the move this would ask for a copy.
  return std::move(image);
}

}  // namespace terminal::kitty
