// Key events and the key encoder across the C interface.
#include "dededoz/key_encode.h"

#include "terminal/c/input_handle.h"
#include "terminal/c/terminal.h"
#include "terminal/c/enum_value.h"
#include "terminal/input/key_encode.h"

// Turns a key event and a set of encoder options into the bytes to send, with both held in handles
// the C caller creates and frees. Setters fill the event field by field; the options are set
// singly or taken in one go from a terminal. dededoz_key_encoder_encode then combines the two into
// the caller's buffer. Taking the options from a terminal replaces earlier single settings, so it
// has to come before them.
struct dededoz_key_event_impl {
  terminal::lib::Allocator alloc;
  terminal::input::KeyEvent event;
};

struct dededoz_key_encoder_impl {
  // The allocator must stay ahead of the value: input_handle_new builds the handle as {alloc, {}}
  // in member order.
  terminal::lib::Allocator alloc;
  terminal::input::key_encode::Options options;
};

namespace terminal::c {
namespace {

// Reads a byte rather than a bool, because a C caller may store something like 2, which is not a
// valid C++ bool; any nonzero byte counts as true.
bool key_read_bool(const void* value) { return *static_cast<const uint8_t*>(value) != 0; }

}  // namespace
}  // namespace terminal::c

extern "C" {

DEDEDOZ_API dededoz_result dededoz_key_event_new(const dededoz_allocator* allocator, dededoz_key_event* out) {
  return terminal::c::input_handle_new(allocator, out);
}

// The block goes back through the allocator saved in it at creation, so none is passed here.
DEDEDOZ_API void dededoz_key_event_free(dededoz_key_event event) { terminal::c::input_handle_free(event); }

DEDEDOZ_API void dededoz_key_event_set_action(dededoz_key_event event, dededoz_key_action action) {
  // Converted by number, so the C constants and the Action enumerators must keep the same values.
  if (event) event->event.action = static_cast<terminal::input::Action>(action);
}

DEDEDOZ_API void dededoz_key_event_set_key(dededoz_key_event event, dededoz_key key) {
  if (event) event->event.key = static_cast<terminal::input::Key>(key);
}

DEDEDOZ_API void dededoz_key_event_set_mods(dededoz_key_event event, dededoz_mods mods) {
  if (event) event->event.mods.bits = mods;
}

DEDEDOZ_API void dededoz_key_event_set_consumed_mods(dededoz_key_event event, dededoz_mods mods) {
  if (event) event->event.consumed_mods.bits = mods;
}

DEDEDOZ_API void dededoz_key_event_set_utf8(dededoz_key_event event, const uint8_t* text, size_t len) {
  if (!event) return;
  // The event keeps a view, not a copy: the caller's bytes must stay in place until the event is
  // encoded or given other text. A null text clears it whatever len says.
  event->event.text = text ? std::string_view(reinterpret_cast<const char*>(text), len) : std::string_view();
}

DEDEDOZ_API void dededoz_key_event_set_unshifted_codepoint(dededoz_key_event event, uint32_t codepoint) {
  // Keeps the low 21 bits, so 0x200041 is stored as 0x41.
  if (event) event->event.unshifted_codepoint = codepoint & 0x1FFFFF;
}

DEDEDOZ_API dededoz_result dededoz_key_encoder_new(const dededoz_allocator* allocator, dededoz_key_encoder* out) {
  return terminal::c::input_handle_new(allocator, out);
}

DEDEDOZ_API void dededoz_key_encoder_free(dededoz_key_encoder encoder) { terminal::c::input_handle_free(encoder); }

DEDEDOZ_API void dededoz_key_encoder_setopt(dededoz_key_encoder encoder, dededoz_key_encoder_option option,
                                           const void* value) {
  if (!encoder || !value) return;
  using terminal::c::key_read_bool;
  terminal::input::key_encode::Options& o = encoder->options;
  // The option decides how value is read: 32 bits for OPTION_AS_ALT, one byte for the others. An
  // unknown option changes nothing.
  switch (terminal::c::enum_value(option)) {
    case DEDEDOZ_KEY_ENCODER_OPT_CURSOR_KEYS_APPLICATION: o.cursor_keys_application = key_read_bool(value); break;
    case DEDEDOZ_KEY_ENCODER_OPT_KEYPAD_APPLICATION: o.keypad_application = key_read_bool(value); break;
    case DEDEDOZ_KEY_ENCODER_OPT_KEYPAD_APPLICATION_SUPPRESSED:
      o.keypad_application_suppressed = key_read_bool(value);
      break;
    case DEDEDOZ_KEY_ENCODER_OPT_ALT_ESCAPE_PREFIX: o.alt_escape_prefix = key_read_bool(value); break;
    case DEDEDOZ_KEY_ENCODER_OPT_MODIFY_OTHER_KEYS_2: o.modify_other_keys_2 = key_read_bool(value); break;
    case DEDEDOZ_KEY_ENCODER_OPT_KITTY_FLAGS:
      // Bits outside the known flags are dropped before they reach the encoder.
      o.kitty_flags = *static_cast<const uint8_t*>(value) & terminal::input::key_encode::kitty_flag::all;
      break;
    case DEDEDOZ_KEY_ENCODER_OPT_OPTION_AS_ALT:
      o.option_as_alt = static_cast<terminal::input::key_encode::OptionAsAlt>(*static_cast<const uint32_t*>(value));
      break;
    case DEDEDOZ_KEY_ENCODER_OPT_BACKARROW_BACKSPACE: o.backarrow_backspace = key_read_bool(value); break;
  }
}

DEDEDOZ_API void dededoz_key_encoder_setopt_from_terminal(dededoz_key_encoder encoder, dededoz_terminal terminal) {
  if (!encoder || !terminal || !terminal->model) return;
  encoder->options = terminal::input::key_encode::Options::from_terminal(*terminal->model);
}

DEDEDOZ_API dededoz_result dededoz_key_encoder_encode(dededoz_key_encoder encoder, dededoz_key_event event,
                                                     uint8_t* out, size_t capacity, size_t* out_len) {
  if (!encoder || !event || !out_len) return DEDEDOZ_INVALID_VALUE;
  const size_t len = terminal::input::key_encode::encode(event->event, encoder->options, out, capacity);
  *out_len = len;
  // A null out counts as capacity 0. A three-byte sequence then gives OUT_OF_SPACE with a length
  // of 3, while a key that encodes to nothing still succeeds.
  return len <= (out ? capacity : 0) ? DEDEDOZ_OK : DEDEDOZ_OUT_OF_SPACE;
}

}  // extern "C"
