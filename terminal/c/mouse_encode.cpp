// Mouse events and the mouse encoder across the C interface.
#include "dededoz/mouse_encode.h"

#include <cstdio>
#include <cstring>

#include "terminal/c/input_handle.h"
#include "terminal/c/terminal.h"
#include "terminal/c/enum_value.h"
#include "terminal/input/mouse_encode.h"
#include "terminal/lib/log.h"

// Gives C callers handles for a mouse event and a mouse encoder. The caller fills an event through
// its setters, configures the encoder by single options or from a terminal, then passes both to
// the encode call, which writes into the caller's buffer. The two handles are independent, so one
// encoder can serve many events. Setters ignore a null handle silently, while encode reports it as
// an invalid value.
struct dededoz_mouse_event_impl {
  terminal::lib::Allocator alloc;
  terminal::input::MouseEvent event;
};

struct dededoz_mouse_encoder_impl {
  terminal::lib::Allocator alloc;
  terminal::input::mouse_encode::Encoder encoder;
};

namespace terminal::c {
namespace {

// The smallest size accepted: a record claiming 40 passes, one claiming 39 is refused and the
// encoder keeps the geometry it had.
constexpr uint64_t mouse_size_record_min = 40;

// Only the record's `size` is read before it is known to be whole.
void mouse_set_size(input::mouse_encode::Encoder& encoder, const void* value) {
  uint64_t size;
  std::memcpy(&size, value, sizeof(size));
  if (size < mouse_size_record_min) {
    if (lib::log::enabled()) {
      char message[96];
      // A refused size has at most two digits, so the text is at most 49 characters and n is its
      // true length, well inside the 96 bytes.
      const int n = std::snprintf(message, sizeof(message), "setopt size struct too small size=%llu expected>=%llu",
                                  static_cast<unsigned long long>(size),
                                  static_cast<unsigned long long>(mouse_size_record_min));
      lib::log::write(lib::log::Level::warn, "mouse_encode", std::string_view(message, static_cast<size_t>(n)));
    }
    return;
  }
  dededoz_mouse_encoder_size record;
  std::memcpy(&record, value, sizeof(record));
  renderer::size::Geometry g;
  g.surface_width = record.surface_width;
  g.surface_height = record.surface_height;
  g.cell_width = record.cell_width;
  g.cell_height = record.cell_height;
  // Filled by position, so the order here must follow the padding type's own.
  g.padding = {record.padding_top, record.padding_bottom, record.padding_right, record.padding_left};
  encoder.set_geometry(g);
}

}  // namespace
}  // namespace terminal::c

extern "C" {

DEDEDOZ_API dededoz_result dededoz_mouse_event_new(const dededoz_allocator* allocator, dededoz_mouse_event* out) {
  return terminal::c::input_handle_new(allocator, out);
}

DEDEDOZ_API void dededoz_mouse_event_free(dededoz_mouse_event event) { terminal::c::input_handle_free(event); }

DEDEDOZ_API void dededoz_mouse_event_set_action(dededoz_mouse_event event, dededoz_mouse_action action) {
  if (event) event->event.action = static_cast<terminal::input::MouseAction>(action);
}

DEDEDOZ_API void dededoz_mouse_event_set_button(dededoz_mouse_event event, dededoz_mouse_button button) {
  if (!event) return;
  event->event.button = button;
  // The flag tells a button numbered 0 from no button at all, so it changes together with the
  // number here and in the clear call.
  event->event.has_button = true;
}

DEDEDOZ_API void dededoz_mouse_event_clear_button(dededoz_mouse_event event) {
  if (!event) return;
  event->event.button = 0;
  event->event.has_button = false;
}

DEDEDOZ_API void dededoz_mouse_event_set_mods(dededoz_mouse_event event, dededoz_mods mods) {
  if (event) event->event.mods.bits = mods;
}

DEDEDOZ_API void dededoz_mouse_event_set_position(dededoz_mouse_event event, float x, float y) {
  if (!event) return;
  event->event.x = x;
  event->event.y = y;
}

DEDEDOZ_API dededoz_result dededoz_mouse_encoder_new(const dededoz_allocator* allocator, dededoz_mouse_encoder* out) {
  return terminal::c::input_handle_new(allocator, out);
}

DEDEDOZ_API void dededoz_mouse_encoder_free(dededoz_mouse_encoder encoder) { terminal::c::input_handle_free(encoder); }

DEDEDOZ_API void dededoz_mouse_encoder_setopt(dededoz_mouse_encoder encoder, dededoz_mouse_encoder_option option,
                                             const void* value) {
  // A null value is refused whatever the option, since each case below reads through it.
  if (!encoder || !value) return;
  using terminal::input::mouse_encode::Format;
  using terminal::input::mouse_encode::Tracking;
  terminal::input::mouse_encode::Encoder& e = encoder->encoder;
  // For tracking and format, value must point to an aligned 32-bit integer.
  const auto u32 = [value] { return *static_cast<const uint32_t*>(value); };
  // Reads a single byte; any non-zero value counts as true.
  const auto flag = [value] { return *static_cast<const uint8_t*>(value) != 0; };
  // An option outside these cases matches nothing and leaves the encoder unchanged.
  switch (terminal::c::enum_value(option)) {
    case DEDEDOZ_MOUSE_ENCODER_OPT_TRACKING: e.set_tracking(static_cast<Tracking>(u32())); break;
    case DEDEDOZ_MOUSE_ENCODER_OPT_FORMAT: e.set_format(static_cast<Format>(u32())); break;
    case DEDEDOZ_MOUSE_ENCODER_OPT_SIZE: terminal::c::mouse_set_size(e, value); break;
    case DEDEDOZ_MOUSE_ENCODER_OPT_ANY_BUTTON_PRESSED: e.any_button_pressed = flag(); break;
    case DEDEDOZ_MOUSE_ENCODER_OPT_TRACK_LAST_CELL: e.set_cell_tracking(flag()); break;
  }
}

DEDEDOZ_API void dededoz_mouse_encoder_setopt_from_terminal(dededoz_mouse_encoder encoder, dededoz_terminal terminal) {
  if (!encoder || !terminal || !terminal->model) return;
  encoder->encoder.set_from_terminal(*terminal->model);
}

DEDEDOZ_API dededoz_result dededoz_mouse_encoder_encode(dededoz_mouse_encoder encoder, dededoz_mouse_event event,
                                                       uint8_t* out, size_t capacity, size_t* out_len) {
  if (!encoder || !event || !out_len) return DEDEDOZ_INVALID_VALUE;
  const size_t len = terminal::input::mouse_encode::encode(encoder->encoder, event->event, out, capacity);
  *out_len = len;
  // A null out counts as no room, whatever capacity says. The length is stored before this test,
  // so a result of 6 bytes with a capacity of 4 returns DEDEDOZ_OUT_OF_SPACE with 6 in out_len,
  // and the caller can retry with a larger buffer.
  return len <= (out ? capacity : 0) ? DEDEDOZ_OK : DEDEDOZ_OUT_OF_SPACE;
}

}  // extern "C"
