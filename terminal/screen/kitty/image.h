#pragma once
// A stored kitty image: the pixels of its own frame (frame 1), the extra frames of an
// animation with their playback state, and the bookkeeping the storage keeps per image (its
// ids, its transmit time, its flags and how many placements show it).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "terminal/error.h"
#include "terminal/screen/kitty/records.h"
#include "terminal/lib/byte_buffer.h"

namespace terminal::kitty {

// The next value of the change counter shared by every storage and image of the process:
// storages take it as their change stamp, images as their transmit time. Never 0.
uint64_t next_stamp();

enum class Compression : uint8_t { none = 0, zlib = 1 };

// Bytes per pixel of a format: rgb 3, rgba 4, png 0 (known only once decoded).
constexpr uint32_t bytes_per_pixel(Format format) {
  return format == Format::rgb ? 3 : format == Format::rgba ? 4 : 0;
}

// New rgba pixels from pixels of `format`: rgb gains an opaque alpha, rgba is copied;
// `InvalidValue` for png, `OutOfMemory` when there is no room.
Result<ByteBuffer> rgba_from_format(Format format, std::span<const uint8_t> pixels);

// Extra frames and playback state of an animated image. Frame numbers seen by programs are 1
// for the image's own pixels and 2, 3, ... for `frames` in order.
struct Animation {
  enum class State : uint8_t { stopped = 0, loading = 1, running = 2 };

  struct Frame {
    ByteBuffer data;  // rgba pixels of the image's full size
    uint32_t gap_ms = 0;
  };

  std::vector<Frame> frames;
  // Playback timing of the current frame; both start over whenever it changes.
  uint64_t timing_start = 0;
  uint64_t timing_elapsed = 0;
  uint32_t root_gap_ms = 0;  // the gap of frame 1
  uint32_t current = 0;      // 0-based index of the shown frame: 0 is frame 1
  uint32_t loops = 0;
  uint32_t loops_done = 0;
  State state = State::stopped;

  void restart_timing() {
    timing_start = 0;
    timing_elapsed = 0;
  }
};

struct Image {
  static constexpr uint32_t flag_evict_first = 1u << 0;
  static constexpr uint32_t flag_implicit_id = 1u << 1;
  static constexpr uint32_t placement_count_shift = 2;
  static constexpr uint32_t max_placement_count = (1u << 30) - 1;

  ByteBuffer data;  // pixels of frame 1
  // The image holds no pixel bytes of its own; `absent_len` keeps their count, which byte
  // accounting still uses.
  bool data_absent = false;
  uint64_t absent_len = 0;
  uint64_t transmit_time = 0;  // renewed when stored and whenever the shown pixels change
  std::unique_ptr<Animation> animation;  // made on first use
  uint32_t id = 0;
  uint32_t number = 0;  // the number the program gave, 0 when none
  uint32_t width = 0;
  uint32_t height = 0;
  Format format = Format::rgba;
  Compression compression = Compression::none;
  uint32_t flags = 0;  // evict first, implicit id, and the placement count above them

  bool evict_first() const { return flags & flag_evict_first; }
  bool implicit_id() const { return flags & flag_implicit_id; }
  void set_flag(uint32_t flag, bool on) { flags = on ? flags | flag : flags & ~flag; }
  uint32_t placement_count() const { return flags >> placement_count_shift; }
  void set_placement_count(uint32_t count) {
    flags = (flags & (flag_evict_first | flag_implicit_id)) | (count << placement_count_shift);
  }

  // Bytes the storage counts for the image: its own pixels (held or not) and every frame's.
  uint64_t byte_size() const;
  // Frame 1's bytes when held, frame n >= 2's when it exists; none for frame 0 or any other.
  std::optional<std::span<const uint8_t>> frame_data(uint32_t frame) const;
  // The bytes of the frame on show (the animation's current one); none when not held.
  std::optional<std::span<const uint8_t>> shown_data() const { return frame_data(shown_frame()); }
  // The 1-based number of the frame on show.
  uint32_t shown_frame() const { return animation ? animation->current + 1 : 1; }
  uint32_t extra_frames() const { return animation ? static_cast<uint32_t>(animation->frames.size()) : 0; }
};

}  // namespace terminal::kitty
