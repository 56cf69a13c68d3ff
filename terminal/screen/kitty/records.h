#pragma once
// The parts of a kitty graphics command the screen side keeps: what pixels to load and from
// where, where to show an image, and what an animation frame does with its pixels. The stream
// parser fills them from a command's keys; loading images and placing them read them.
#include <cstdint>

#include "terminal/error.h"

namespace terminal::kitty {

struct KeyTable;

enum class Format : uint8_t { rgb = 0, rgba = 1, png = 2 };
enum class Medium : uint8_t { direct = 0, file = 1, temporary_file = 2, shared_memory = 3 };

// Pixels to load: query, transmit, transmit-and-display and animation frames.
struct Transmission {
  Format format = Format::rgba;
  Medium medium = Medium::direct;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t size = 0;    // bytes to read from a file or shared memory
  uint32_t offset = 0;  // bytes to skip there
  uint32_t image_id = 0;
  uint32_t image_number = 0;
  uint32_t placement_id = 0;
  bool compressed = false;  // zlib
  uint32_t evict_first = 0;  // as given; its lowest bit counts
  bool unsupported_format = false;
  bool more_chunks = false;  // only ever set for the direct medium

  static Result<Transmission> parse(const KeyTable& keys);
};

// Where and how an image is shown: display and transmit-and-display.
struct Display {
  uint32_t image_id = 0;
  uint32_t image_number = 0;
  uint32_t placement_id = 0;
  uint32_t source_x = 0;
  uint32_t source_y = 0;
  uint32_t source_width = 0;  // 0: to the image's edge
  uint32_t source_height = 0;
  uint32_t x_offset = 0;  // pixels inside the first cell
  uint32_t y_offset = 0;
  uint32_t columns = 0;  // 0: from the image's size
  uint32_t rows = 0;
  uint32_t parent_image_id = 0;
  uint32_t parent_placement_id = 0;
  int32_t parent_x_offset = 0;  // cells from the parent placement
  int32_t parent_y_offset = 0;
  int32_t z = 0;
  bool no_cursor_movement = false;
  bool virtual_ = false;

  static Display parse(const KeyTable& keys);
};

struct AnimationFrame {
  Transmission transmission;
  uint32_t x = 0;  // where the new pixels go, in pixels
  uint32_t y = 0;
  uint32_t base_frame = 0;  // 0: none
  uint32_t frame = 0;       // the frame to edit; 0 or past the end: a new one
  int32_t gap_ms = 0;
  bool replace = false;     // pixels replace rather than blend
  uint32_t background = 0;  // RGBA, red in the most significant byte

  static Result<AnimationFrame> parse(const KeyTable& keys);
};

}  // namespace terminal::kitty
