// The animation actions: frames loaded onto an image (new frames, or painting onto an existing
// one), playback control, and composing a rectangle from one frame into another.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "terminal/handler/kitty_graphics_actions.h"
#include "terminal/handler/kitty_graphics_exec.h"
#include "terminal/handler/kitty_graphics_pixel.h"
#include "terminal/lib/log.h"
#include "terminal/screen/terminal.h"

namespace terminal::kitty {

namespace {

// The gap of a new frame whose command gave 0; 40 ms is 25 frames a second.
constexpr uint32_t kga_default_gap_ms = 40;

// Negative gaps are stored as 0: z = 70 gives 70, z = -1 gives 0. Callers handle z = 0 themselves,
// since in a command it means that no gap was given.
uint32_t kga_gap(int32_t z) { return z > 0 ? static_cast<uint32_t>(z) : 0; }

// Creates the animation state the first time an image needs it. Returns null when the allocation
// fails, which callers must check before they use it.
Animation* kga_animation(Image& image) {
  if (!image.animation) image.animation.reset(new (std::nothrow) Animation());
  return image.animation.get();
}

// The writable pixels of frame `n` (1 the image's own); the caller checked it exists.
uint8_t* kga_frame_pixels(Image& image, uint32_t n) {
  // Frame numbers count from 1 and the image itself is frame 1, so the extra frames start at 2:
  // frame 2 is frames[0], frame 5 is frames[3].
  return n == 1 ? image.data.data() : image.animation->frames[n - 2].data.data();
}

// Frame `n` exists with pixels: 1 when the image holds its own, 2 and up when there is one.
bool kga_frame_exists(const Image& image, uint32_t n) { return n >= 1 && image.frame_data(n).has_value(); }

// Finishes a frame whose data has all arrived: checks the target, decodes the pixels, then either
// adds a frame or paints onto an existing one. Both the one-piece and the chunked path of
// `transmit_animation_frame` end here.
Reply kga_complete_frame(Terminal& t, LoadingImage& loading) {
  Screen& screen = t.screen();
  ImageStorage& storage = screen.image_storage;
  const AnimationFrame& f = loading.frame;
  // The target is looked up again and must still carry the transmit_time noted at the start,
  // because other commands may have run between the chunks of the transfer.
  Image* image = storage.image_by_id_or_number(loading.image.id, loading.image.number);
  Reply reply = reply_with(Reply::ok, loading.reply);
  if (!image || image->transmit_time != loading.frame_target_time) return reply_with(reply_image_not_found, loading.reply);
  if (image->data_absent) return reply_with("EINVAL: image data incomplete", loading.reply);
  const uint32_t id = image->id;
  LoadResult<Image> pixels = loading.complete();
  if (!pixels) return reply_with(encode_error(pixels.error()), loading.reply);
  if (pixels->width > image->width || pixels->height > image->height) {
    return reply_with("EINVAL: frame dimensions exceed image", loading.reply);
  }
  // compose_rect reads four bytes per pixel, so the new pixels must be rgba whatever format they
  // came in.
  if (pixels->format != Format::rgba) {
    Result<ByteBuffer> rgba = rgba_from_format(pixels->format, pixels->data.bytes());
    if (!rgba) return reply_with(reply_out_of_memory, loading.reply);
    pixels->data = std::move(*rgba);
  }
  // The image has to be rgba too: it is painted on directly as frame 1, and a new frame may start
  // as a byte copy of it with room for exactly w * h * 4 bytes.
  if (!storage.convert_image_to_rgba(*image)) return reply_with(reply_out_of_memory, loading.reply);
  Animation* a = kga_animation(*image);
  if (!a) return reply_with(reply_out_of_memory, loading.reply);

  const uint32_t extra = image->extra_frames();
  uint32_t n = f.frame;
  // With two extra frames the image has frames 1 to 3. A request for 3 edits that frame, while 0,
  // 4 or 9 all become 4, the next new frame, so numbering never has holes.
  if (n == 0 || n > extra + 2) n = extra + 2;
  const uint32_t w = image->width;
  const uint32_t h = image->height;
  if (n == extra + 2) {
    const uint32_t gap = f.gap_ms == 0 ? kga_default_gap_ms : kga_gap(f.gap_ms);
    if (f.base_frame != 0 && !kga_frame_exists(*image, f.base_frame)) {
      return reply_with("EINVAL: base frame not found", loading.reply);
    }
    // Multiplied in 64 bits, since width * height * 4 can exceed 32 bits.
    const uint64_t bytes = uint64_t{w} * h * 4;
    if (!storage.reserve_animation_bytes(screen.pages, id, bytes)) {
      return reply_with("ENOSPC: animation frame storage full", loading.reply);
    }
    // Evicting others may have moved the image in its table.
    image = storage.image(id);
    a = image->animation.get();
    Animation::Frame frame;
    frame.gap_ms = gap;
    // The full size is reserved up front because the appends below go unchecked, and because the
    // row copies read from the very buffer they append to, which must not be reallocated
    // meanwhile.
    bool made = frame.data.reserve(static_cast<size_t>(bytes));
    if (made) {
      if (f.base_frame != 0) {
        frame.data.append(*image->frame_data(f.base_frame));
      } else {
        // The background is packed with red in the top byte and alpha in the lowest: 0xFF000080
        // becomes the bytes FF 00 00 80, a half-transparent red.
        const uint8_t bg[4] = {static_cast<uint8_t>(f.background >> 24), static_cast<uint8_t>(f.background >> 16),
                               static_cast<uint8_t>(f.background >> 8), static_cast<uint8_t>(f.background)};
        // One row pixel by pixel, then the rest a row at a time.
        for (uint32_t x = 0; x < w; ++x) frame.data.append(bg);
        for (uint32_t y = 1; y < h; ++y) frame.data.append(frame.data.bytes().first(size_t{w} * 4));
      }
      compose_rect(frame.data.data(), w, h, pixels->data.data(), pixels->width, pixels->height, f.x, f.y, f.replace);
      try {
        a->frames.push_back(std::move(frame));
      } catch (const std::bad_alloc&) {
        made = false;
      }
    }
    // The frame never joined the image, so the bytes reserved for it are given back. The min keeps
    // the unsigned total from wrapping below zero.
    if (!made) {
      storage.total_bytes -= std::min(storage.total_bytes, bytes);
      return reply_with(reply_out_of_memory, loading.reply);
    }
    storage.changed();
  } else {
    // When editing, a gap of 0 leaves the frame's gap as it is; the default applies to new frames
    // only.
    if (f.gap_ms != 0) {
      (n == 1 ? a->root_gap_ms : a->frames[n - 2].gap_ms) = kga_gap(f.gap_ms);
    }
    compose_rect(kga_frame_pixels(*image, n), w, h, pixels->data.data(), pixels->width, pixels->height, f.x, f.y,
                 f.replace);
    storage.changed();
    // `current` counts from 0 and n from 1, so frame 3 is on show when current is 2. Painting on a
    // frame that is not on show leaves the timing and transmit_time alone. The stamp is read after
    // changed(), an order kept wherever transmit_time is set here.
    if (a->current == n - 1) {
      a->restart_timing();
      image->transmit_time = storage.stamp;
    }
  }
  // The program may have named the image by number only; the reply tells it the real id and the
  // frame number that was chosen.
  reply.image_id = id;
  reply.frame = n;
  return reply;
}

}  // namespace

Reply transmit_animation_frame(Terminal& t, const AnimationFrame& f, std::span<const uint8_t> payload, uint8_t& quiet) {
  ImageStorage& storage = t.screen().image_storage;
  const Transmission& tx = f.transmission;
  if (storage.loading) {
    // A chunk goes to whichever transfer is in progress, even when its action does not match.
    // `transmit` does the same in the other direction.
    if (!storage.loading->is_frame) return continue_transfer(t, tx.more_chunks, payload, quiet);
    if (std::optional<Reply> failed = take_chunk(storage, payload, quiet)) return *failed;
    if (tx.more_chunks) return Reply{};
    // Moved out first, so the storage no longer has a transfer in progress while the frame is
    // completed, and the loader is freed on every return path.
    const std::unique_ptr<LoadingImage> taken = std::move(storage.loading);
    return kga_complete_frame(t, *taken);
  }
  if (tx.image_id == 0 && tx.image_number == 0) return reply_with(reply_id_or_number_required, 0, 0, tx.placement_id);
  const Image* image = storage.image_by_id_or_number(tx.image_id, tx.image_number);
  if (!image) return reply_with(reply_image_not_found, tx.image_id, tx.image_number, tx.placement_id);
  LoadResult<LoadingImage> loading = LoadingImage::init(tx, payload, storage.media, storage.limit);
  if (!loading) return reply_with(encode_error(loading.error()), tx.image_id, tx.image_number, tx.placement_id);
  loading->is_frame = true;
  loading->frame = f;
  // Remembered for the check in kga_complete_frame that the target is still the same when the last
  // chunk arrives.
  loading->frame_target_time = image->transmit_time;
  loading->reply.image_id = image->id;
  loading->quiet = quiet;
  if (tx.more_chunks) {
    storage.loading.reset(new (std::nothrow) LoadingImage(std::move(*loading)));
    if (!storage.loading) return reply_with(reply_out_of_memory, image->id, tx.image_number, tx.placement_id);
    // An empty reply names no image, so encode_reply sends nothing until the transfer ends.
    return Reply{};
  }
  return kga_complete_frame(t, *loading);
}

// Applies up to four independent settings from one command: a frame's gap, the current frame, the
// play state and the loop count. A field left at 0 or none changes nothing, and frame numbers past
// the last are ignored without an error.
Reply animation_control(Terminal& t, const AnimationControl& c) {
  ImageStorage& storage = t.screen().image_storage;
  if (c.image_id == 0 && c.image_number == 0) return reply_with(reply_id_or_number_required, 0, 0, c.placement_id);
  Image* image = storage.image_by_id_or_number(c.image_id, c.image_number);
  if (!image) return reply_with(reply_image_not_found, c.image_id, c.image_number, c.placement_id);
  Animation* a = kga_animation(*image);
  if (!a) return reply_with(reply_out_of_memory, c.image_id, c.image_number, c.placement_id);
  const uint32_t frames = image->extra_frames() + 1;
  if (c.frame != 0 && c.frame <= frames && c.gap_ms != 0) {
    (c.frame == 1 ? a->root_gap_ms : a->frames[c.frame - 2].gap_ms) = kga_gap(c.gap_ms);
    storage.changed();
  }
  // The test for 0 comes first so that the subtraction cannot wrap. Asking for the frame already
  // on show does nothing, so its timing runs on.
  if (c.current_frame != 0 && c.current_frame <= frames && c.current_frame - 1 != a->current) {
    a->current = c.current_frame - 1;
    a->restart_timing();
    storage.changed();
    image->transmit_time = storage.stamp;
  }
  if (c.state != AnimationControl::StateRequest::none) {
    using State = Animation::State;
    using Request = AnimationControl::StateRequest;
    const State next = c.state == Request::stop ? State::stopped : c.state == Request::loading ? State::loading
                                                                                                : State::running;
    // Only leaving the stopped state restarts the clock; going from loading to running keeps the
    // current frame's time.
    if (a->state == State::stopped && next != State::stopped) a->restart_timing();
    a->state = next;
    a->loops_done = 0;
    storage.changed();
  }
  if (c.loops != 0) {
    // As 0 in the command means unchanged, its values are one above the stored ones: 1 stores 0, 3
    // stores 2.
    a->loops = c.loops - 1;
    storage.changed();
  }
  // Playback control is never answered when it works.
  return Reply{};
}

// Copies a rectangle between two frames of one image. The ids, frames and bounds are all checked
// before any pixel is written, so a refused command composes nothing.
Reply compose(Terminal& t, const Compose& c) {
  ImageStorage& storage = t.screen().image_storage;
  auto fail = [&](std::string_view message) { return reply_with(message, c.image_id, c.image_number, c.placement_id); };
  if (c.image_id == 0 && c.image_number == 0) return fail(reply_id_or_number_required);
  Image* image = storage.image_by_id_or_number(c.image_id, c.image_number);
  if (!image) return fail(reply_image_not_found);
  if (image->data_absent) return fail("EINVAL: image data incomplete");
  if (!kga_frame_exists(*image, c.source_frame)) return fail("ENOENT: source frame not found");
  if (!kga_frame_exists(*image, c.destination_frame)) return fail("ENOENT: destination frame not found");
  // A width or height of 0 means that of the whole image. 64-bit values keep the sums below from
  // wrapping for huge offsets, and the bounds checks make the later casts to 32 bits lossless.
  const uint64_t w = c.width ? c.width : image->width;
  const uint64_t h = c.height ? c.height : image->height;
  if (c.destination_x + w > image->width || c.destination_y + h > image->height) {
    return fail("EINVAL: destination rectangle out of bounds");
  }
  if (c.source_x + w > image->width || c.source_y + h > image->height) return fail("EINVAL: source rectangle out of bounds");
  // Two spans of equal length overlap when the later start lies before the earlier start plus the
  // length. For width 10, starts 0 and 5 overlap (5 < 10), while 0 and 10 only touch. Both axes
  // must overlap. Rows are copied with memcpy, which does not allow overlapping memory.
  if (c.source_frame == c.destination_frame &&
      std::max(c.source_x, c.destination_x) < std::min(c.source_x, c.destination_x) + w &&
      std::max(c.source_y, c.destination_y) < std::min(c.source_y, c.destination_y) + h) {
    return fail("EINVAL: source and destination rectangles overlap");
  }
  // Converted before the pixel pointers are taken, since conversion may replace the image's
  // buffer.
  if (!storage.convert_image_to_rgba(*image)) return fail(reply_out_of_memory);
  compose_canvas_rect(kga_frame_pixels(*image, c.destination_frame), kga_frame_pixels(*image, c.source_frame),
                      image->width, static_cast<uint32_t>(w), static_cast<uint32_t>(h), c.source_x, c.source_y,
                      c.destination_x, c.destination_y, c.replace);
  storage.changed();
  if (image->shown_frame() == c.destination_frame) image->transmit_time = storage.stamp;
  return reply_with(Reply::ok, image->id, c.image_number, c.placement_id);
}

}  // namespace terminal::kitty
