#pragma once
// Loading the pixels of a kitty image: a `LoadingImage` is built from a command's Transmission,
// collects the payload (over several chunks) or reads the named file or shared-memory object,
// and completes into an `Image`: inflated, decoded from PNG when needed, and checked against
// its dimensions.
//
// Every working buffer of one load (received bytes, inflated bytes, decoded PNG) is capped at
// the smaller of `max_data` and the screen's byte limit: passing `max_data` is invalid data as
// the protocol says, passing only the screen's limit is out of memory at once, which is what
// storing the image would answer.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "terminal/expected.h"
#include "terminal/screen/kitty/image.h"
#include "terminal/screen/kitty/records.h"
#include "terminal/lib/byte_buffer.h"

namespace terminal::kitty {

inline constexpr uint64_t max_data = 419'430'400;  // 400 MiB
inline constexpr uint32_t max_dimension = 10'000;  // pixels per side

enum class LoadError : uint8_t {
  unsupported_format,
  unsupported_medium,
  invalid_data,
  temp_file_not_in_temp_dir,
  temp_file_not_named_correctly,
  dimensions_required,
  dimensions_too_large,
  insufficient_data,
  decompression_failed,
  out_of_memory,
};

template <class T>
using LoadResult = Expected<T, LoadError>;

// Which media other than direct a screen accepts, and where temporary files may lie. New
// screens accept none; the host changes them through terminal options.
struct MediaSettings {
  std::optional<std::string> temp_dir;
  bool file_allowed = false;
  bool shared_memory_allowed = false;
};

// The ids a load answers with: the first command's, and the frame number of an animation frame.
struct LoadReply {
  uint32_t image_id = 0;
  uint32_t image_number = 0;
  uint32_t placement_id = 0;
  uint32_t frame = 0;
};

struct LoadingImage {
  // The image being built: ids, size, format and compression from the Transmission, flags
  // with the evict-first bit only, no data yet.
  Image image;
  ByteBuffer data;  // the bytes received or read so far
  uint64_t frame_target_time = 0;  // an animation frame's target image's transmit time at the start
  AnimationFrame frame;            // an animation frame's parameters (its Transmission unused)
  bool is_frame = false;
  LoadReply reply;
  std::optional<std::string> temp_dir;
  std::optional<Display> pending_display;  // to run once a transmit-and-display completes
  uint8_t quiet = 0;
  // The screen's byte limit when the load began: no working buffer grows past it.
  uint64_t screen_limit = max_data;

  // Builds a load from `t`: for the direct medium `payload` is the first chunk's data, for the
  // other media the path or shared-memory name, which are read at once. `screen_limit` is the
  // byte limit of the screen that will store the image (0 counts as no room at all).
  static LoadResult<LoadingImage> init(const Transmission& t, std::span<const uint8_t> payload,
                                       const MediaSettings& media, uint64_t screen_limit);
  // Appends a chunk's bytes.
  LoadResult<void> add_data(std::span<const uint8_t> bytes);
  // The finished image, holding its pixels; the collected data moves into it. An animation
  // frame (`is_frame`) may bring more bytes than it needs (they are cut) but not fewer.
  LoadResult<Image> complete();

  // The bound every working buffer of this load stays within.
  uint64_t byte_cap() const { return screen_limit < max_data ? screen_limit : max_data; }
};

}  // namespace terminal::kitty
