/* The key and mouse encoders from a C caller's side: handles and allocation failures, options,
 * the size record, buffers that are too small, and reading the terminal's modes. */
#include <string.h>

#include "check.h"

/* The lengths are compared first, so memcmp reads no more than both sides hold. An empty `want`
   matches when the call succeeds with length 0. strlen ends at the first zero byte, so an expected
   encoding cannot contain one. */
static bool encoded_as(dededoz_result r, const uint8_t* buf, size_t len, const char* want) {
  return r == DEDEDOZ_OK && len == strlen(want) && memcmp(buf, want, len) == 0;
}

/* Whether the event encodes to exactly `want` in a buffer with room. */
static bool key_is(dededoz_key_encoder enc, dededoz_key_event ev, const char* want) {
  uint8_t buf[64];
  /* 99 fits none of the expected strings, so an encoder that returned OK without storing a length
     would fail the comparison. */
  size_t len = 99;
  const dededoz_result r = dededoz_key_encoder_encode(enc, ev, buf, sizeof(buf), &len);
  return encoded_as(r, buf, len, want);
}

/* Leaves buffer, capacity and length pointer to the caller, for the short-buffer and null-argument
   checks that key_is cannot express. */
static dededoz_result encode_key(dededoz_key_encoder enc, dededoz_key_event ev, uint8_t* buf, size_t cap,
                                 size_t* len) {
  return dededoz_key_encoder_encode(enc, ev, buf, cap, len);
}

void test_key_encoder(void) {
  counting_allocator state = {0};
  dededoz_allocator a = counting_allocator_table(&state);

  /* A failed allocation leaves the handle as it was. */
  dededoz_key_event ev = (dededoz_key_event)&state;
  /* The first allocation fails. `ev` holds a non-null dummy that is compared but never used as an
     event, so a handle overwritten with NULL on failure would show. */
  state.fail_at = 1;
  CHECK_EQ(dededoz_key_event_new(&a, &ev), DEDEDOZ_OUT_OF_MEMORY);
  CHECK(ev == (dededoz_key_event)&state);
  dededoz_key_encoder enc = NULL;
  /* fail_at is a position in the running count of allocations, so the next one is the current
     count plus one. */
  state.fail_at = state.allocations + 1;
  CHECK_EQ(dededoz_key_encoder_new(&a, &enc), DEDEDOZ_OUT_OF_MEMORY);
  CHECK(enc == NULL);
  CHECK_EQ(state.live_blocks, 0u);
  /* Zero matches no allocation, so none fails from here on. */
  state.fail_at = 0;
  CHECK_EQ(dededoz_key_event_new(NULL, NULL), DEDEDOZ_INVALID_VALUE);

  CHECK_EQ(dededoz_key_event_new(&a, &ev), DEDEDOZ_OK);
  CHECK_EQ(dededoz_key_encoder_new(&a, &enc), DEDEDOZ_OK);
  /* One block for the event and one for the encoder; both must be gone again in the last check. */
  CHECK_EQ(state.live_blocks, 2u);

  uint8_t buf[64];
  size_t len = 99;
  /* A fresh event is a press of no key without text: nothing. */
  CHECK(key_is(enc, ev, ""));

  /* Ctrl with A gives the control code 'a' & 0x1F = 1. */
  dededoz_key_event_set_key(ev, DEDEDOZ_KEY_A);
  dededoz_key_event_set_mods(ev, DEDEDOZ_MODS_CTRL);
  CHECK(key_is(enc, ev, "\x01"));

  /* The text is borrowed; a null pointer is the empty text whatever the length. */
  const uint8_t text[] = {'a'};
  dededoz_key_event_set_utf8(ev, text, 1);
  /* The event keeps its fields between encodes, so Ctrl stays set until it is cleared here. */
  dededoz_key_event_set_mods(ev, 0);
  CHECK(key_is(enc, ev, "a"));
  dededoz_key_event_set_utf8(ev, NULL, 5);
  CHECK(key_is(enc, ev, ""));

  /* Options: kitty flags keep their low five bits. */
  uint8_t flags = 0xE1;
  /* 0xE1 & 0x1F = 1, the kitty flag that disambiguates escape codes. Escape then becomes CSI 27 u
     instead of a lone 0x1B byte. */
  dededoz_key_encoder_setopt(enc, DEDEDOZ_KEY_ENCODER_OPT_KITTY_FLAGS, &flags);
  dededoz_key_event_set_key(ev, DEDEDOZ_KEY_ESCAPE);
  CHECK(key_is(enc, ev, "\x1b[27u"));
  dededoz_key_encoder_setopt(enc, DEDEDOZ_KEY_ENCODER_OPT_KITTY_FLAGS, NULL); /* changes nothing */
  CHECK(key_is(enc, ev, "\x1b[27u"));
  flags = 0;
  /* Back to the legacy encoding; with flag 1 still set, Alt+x below would be a CSI u sequence
     rather than ESC x. */
  dededoz_key_encoder_setopt(enc, DEDEDOZ_KEY_ENCODER_OPT_KITTY_FLAGS, &flags);
  dededoz_key_encoder_setopt(enc, (dededoz_key_encoder_option)99, &flags); /* unknown: nothing */

  bool on = true;
  /* Options are passed by address, and the variable's type has to fit the option: uint8_t for the
     flags, bool for the prefix, uint32_t here. */
  uint32_t both = DEDEDOZ_OPTION_AS_ALT_BOTH;
  dededoz_key_encoder_setopt(enc, DEDEDOZ_KEY_ENCODER_OPT_ALT_ESCAPE_PREFIX, &on);
  dededoz_key_encoder_setopt(enc, DEDEDOZ_KEY_ENCODER_OPT_OPTION_AS_ALT, &both);
  dededoz_key_event_set_key(ev, DEDEDOZ_KEY_X);
  dededoz_key_event_set_utf8(ev, (const uint8_t*)"x", 1);
  dededoz_key_event_set_mods(ev, DEDEDOZ_MODS_ALT);
  CHECK(key_is(enc, ev, "\x1bx"));
  /* A consumed modifier has already gone into producing the text, so Alt adds no ESC prefix now. */
  dededoz_key_event_set_consumed_mods(ev, DEDEDOZ_MODS_ALT);
  CHECK(key_is(enc, ev, "x"));
  dededoz_key_event_set_consumed_mods(ev, 0);
  /* The legacy encoding has no form for a key release, hence no bytes. */
  dededoz_key_event_set_action(ev, DEDEDOZ_KEY_ACTION_RELEASE);
  CHECK(key_is(enc, ev, ""));
  dededoz_key_event_set_action(ev, DEDEDOZ_KEY_ACTION_PRESS);

  /* Only the low 21 bits of the unshifted code point count. */
  dededoz_key_event_set_utf8(ev, NULL, 0);
  /* The constant sets bits 21 to 31 above 'x' (0x78); masking with 0x1FFFFF leaves 'x'. Alt is
     still set, which gives the ESC in front. */
  dededoz_key_event_set_unshifted_codepoint(ev, 0xFFE00000u | 'x');
  CHECK(key_is(enc, ev, "\x1bx"));

  /* Too small: the needed length, nothing past the capacity. */
  dededoz_key_event_set_key(ev, DEDEDOZ_KEY_ARROW_UP);
  dededoz_key_event_set_mods(ev, DEDEDOZ_MODS_SHIFT);
  memset(buf, SENTINEL_BYTE, sizeof(buf));
  len = 0;
  /* ESC [ 1 ; 2 A is 6 bytes, where the 2 is 1 plus 1 for Shift. With room for 3 the call fails
     but still stores 6. */
  CHECK_EQ(encode_key(enc, ev, buf, 3, &len), DEDEDOZ_OUT_OF_SPACE);
  CHECK_EQ(len, 6u);
  CHECK(check_untouched(buf + 3, sizeof(buf) - 3));
  /* A null buffer counts as having no room, even with a capacity of 64. */
  CHECK_EQ(encode_key(enc, ev, NULL, 64, &len), DEDEDOZ_OUT_OF_SPACE);
  /* Exactly 6 bytes are enough: no terminator is written or counted. */
  CHECK_EQ(encode_key(enc, ev, buf, 6, &len), DEDEDOZ_OK);
  CHECK(encoded_as(DEDEDOZ_OK, buf, len, "\x1b[1;2A"));

  CHECK_EQ(encode_key(NULL, ev, buf, 6, &len), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(encode_key(enc, NULL, buf, 6, &len), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(encode_key(enc, ev, buf, 6, NULL), DEDEDOZ_INVALID_VALUE);

  /* From the terminal: cursor keys in application mode; option-as-alt back to none. */
  dededoz_terminal t = NULL;
  CHECK_EQ(dededoz_terminal_new(NULL, &t, 80, 24), DEDEDOZ_OK);
  /* Mode 1 is DECCKM, which switches the cursor keys to application sequences. */
  dededoz_mode_value cursor_keys = {1, true};
  CHECK_EQ(dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_MODE, &cursor_keys), DEDEDOZ_OK);
  dededoz_key_encoder_setopt_from_terminal(enc, t);
  /* A null on either side must leave the options just taken from the terminal in place; the next
     check relies on that. */
  dededoz_key_encoder_setopt_from_terminal(enc, NULL);
  dededoz_key_encoder_setopt_from_terminal(NULL, t);
  /* Shift has to go: a modified arrow keeps the CSI 1;2 A form even in application mode, while a
     plain one becomes ESC O A. */
  dededoz_key_event_set_mods(ev, 0);
  CHECK(key_is(enc, ev, "\x1bOA"));
  dededoz_key_event_set_key(ev, DEDEDOZ_KEY_X);
  dededoz_key_event_set_mods(ev, DEDEDOZ_MODS_ALT);
  dededoz_key_event_set_utf8(ev, (const uint8_t*)"x", 1);
  /* Option-as-alt was set to both above. Taking the terminal's options reset it, so Alt no longer
     adds ESC. */
  CHECK(key_is(enc, ev, "x"));
  dededoz_terminal_free(t);

  dededoz_key_event_free(ev);
  dededoz_key_encoder_free(enc);
  dededoz_key_event_free(NULL);
  dededoz_key_encoder_free(NULL);
  CHECK_EQ(state.live_blocks, 0u);
}

/* What the log callback last received. The callback ignores its user pointer, so it hands its
   results to the test through these statics. */
static int mouse_log_calls;
static uint32_t mouse_log_level;
static char mouse_log_text[128];
static char mouse_log_scope[32];

static void mouse_record_log(void* user, uint32_t level, const uint8_t* scope, size_t scope_len,
                             const uint8_t* msg, size_t len) {
  (void)user;
  ++mouse_log_calls;
  mouse_log_level = level;
  /* Text and scope arrive with a length, so the terminator is added here for strcmp. The strict
     comparison keeps a byte for it; a message of 128 bytes or more leaves the previous text in
     place. */
  if (len < sizeof(mouse_log_text)) {
    memcpy(mouse_log_text, msg, len);
    mouse_log_text[len] = 0;
  }
  if (scope_len < sizeof(mouse_log_scope)) {
    memcpy(mouse_log_scope, scope, scope_len);
    mouse_log_scope[scope_len] = 0;
  }
}

static bool mouse_is(dededoz_mouse_encoder enc, dededoz_mouse_event ev, const char* want) {
  uint8_t buf[64];
  size_t len = 99;
  const dededoz_result r = dededoz_mouse_encoder_encode(enc, ev, buf, sizeof(buf), &len);
  return encoded_as(r, buf, len, want);
}

static dededoz_result encode_mouse(dededoz_mouse_encoder enc, dededoz_mouse_event ev, uint8_t* buf, size_t cap,
                                   size_t* len) {
  return dededoz_mouse_encoder_encode(enc, ev, buf, cap, len);
}

void test_mouse_encoder(void) {
  /* The same 40 that the warning text below names as the minimum, so a changed record layout shows
     up here first. */
  CHECK_EQ(sizeof(dededoz_mouse_encoder_size), 40u);

  counting_allocator state = {0};
  dededoz_allocator a = counting_allocator_table(&state);
  dededoz_mouse_event ev = NULL;
  dededoz_mouse_encoder enc = NULL;
  state.fail_at = 1;
  CHECK_EQ(dededoz_mouse_event_new(&a, &ev), DEDEDOZ_OUT_OF_MEMORY);
  /* The failed first request was counted too, so the encoder's request is number 2. */
  state.fail_at = 2;
  CHECK_EQ(dededoz_mouse_encoder_new(&a, &enc), DEDEDOZ_OUT_OF_MEMORY);
  CHECK(ev == NULL && enc == NULL);
  state.fail_at = 0;
  CHECK_EQ(dededoz_mouse_event_new(&a, &ev), DEDEDOZ_OK);
  CHECK_EQ(dededoz_mouse_encoder_new(&a, &enc), DEDEDOZ_OK);

  uint8_t buf[64];
  size_t len = 99;
  /* A fresh encoder reports nothing. */
  dededoz_mouse_event_set_button(ev, 1);
  CHECK(mouse_is(enc, ev, ""));

  uint32_t normal = DEDEDOZ_MOUSE_TRACKING_NORMAL;
  uint32_t sgr = DEDEDOZ_MOUSE_FORMAT_SGR;
  dededoz_mouse_encoder_setopt(enc, DEDEDOZ_MOUSE_ENCODER_OPT_TRACKING, &normal);
  dededoz_mouse_encoder_setopt(enc, DEDEDOZ_MOUSE_ENCODER_OPT_FORMAT, &sgr);
  /* The first field carries the record's own size. An 800 by 480 surface with cells of 10 by 20
     makes 80 columns and 24 rows. */
  dededoz_mouse_encoder_size size = {sizeof(size), 800, 480, 10, 20, 0, 0, 0, 0};
  dededoz_mouse_encoder_setopt(enc, DEDEDOZ_MOUSE_ENCODER_OPT_SIZE, &size);
  dededoz_mouse_event_set_position(ev, 45, 50);
  /* Cells count from 1: 45 / 10 = 4 gives column 5, 50 / 20 = 2 gives row 3. Button 1 has code 0,
     and M marks a press. */
  CHECK(mouse_is(enc, ev, "\x1b[<0;5;3M"));
  dededoz_mouse_event_set_action(ev, DEDEDOZ_MOUSE_ACTION_RELEASE);
  dededoz_mouse_event_set_mods(ev, DEDEDOZ_MODS_CTRL);
  /* Ctrl adds 16 to button code 0, and the final letter is a small m for a release. */
  CHECK(mouse_is(enc, ev, "\x1b[<16;5;3m"));
  dededoz_mouse_event_clear_button(ev);
  /* Without a button the code is 3, so 3 + 16 = 19. */
  CHECK(mouse_is(enc, ev, "\x1b[<19;5;3m"));

  /* Bad size records are refused with a warning and change nothing. */
  CHECK_EQ(dededoz_sys_set(DEDEDOZ_SYS_OPT_LOG, FN(mouse_record_log)), DEDEDOZ_OK);
  dededoz_mouse_encoder_size small = size;
  small.size = 39;
  /* If this record were accepted, x = 45 would land in column 46, so the unchanged report after
     both refusals proves that it was not. */
  small.cell_width = 1;
  dededoz_mouse_encoder_setopt(enc, DEDEDOZ_MOUSE_ENCODER_OPT_SIZE, &small);
  CHECK_EQ(mouse_log_calls, 1);
  CHECK_EQ(mouse_log_level, (uint32_t)DEDEDOZ_LOG_WARN);
  CHECK(strcmp(mouse_log_scope, "mouse_encode") == 0);
  CHECK(strcmp(mouse_log_text, "setopt size struct too small size=39 expected>=40") == 0);
  dededoz_mouse_encoder_size zero = size;
  zero.cell_height = 0;
  dededoz_mouse_encoder_setopt(enc, DEDEDOZ_MOUSE_ENCODER_OPT_SIZE, &zero);
  CHECK_EQ(mouse_log_calls, 2);
  CHECK(strcmp(mouse_log_text, "setopt invalid size values (cell width and height must be non-zero)") == 0);
  CHECK(mouse_is(enc, ev, "\x1b[<19;5;3m"));
  /* The log hook is set without any encoder handle, so freeing the encoder would not remove it. */
  CHECK_EQ(dededoz_sys_set(DEDEDOZ_SYS_OPT_LOG, NULL), DEDEDOZ_OK);

  /* Motion once per cell; a report that does not fit changes nothing. */
  uint32_t any = DEDEDOZ_MOUSE_TRACKING_ANY;
  bool on = true;
  dededoz_mouse_encoder_setopt(enc, DEDEDOZ_MOUSE_ENCODER_OPT_TRACKING, &any);
  dededoz_mouse_encoder_setopt(enc, DEDEDOZ_MOUSE_ENCODER_OPT_TRACK_LAST_CELL, &on);
  dededoz_mouse_event_set_action(ev, DEDEDOZ_MOUSE_ACTION_MOTION);
  dededoz_mouse_event_set_mods(ev, 0);
  memset(buf, SENTINEL_BYTE, sizeof(buf));
  /* The report is 10 bytes: 3 for no button plus 32 for motion gives code 35, at cell 5;3. */
  CHECK_EQ(encode_mouse(enc, ev, buf, 4, &len), DEDEDOZ_OUT_OF_SPACE);
  CHECK_EQ(len, 10u);
  CHECK(check_untouched(buf + 4, sizeof(buf) - 4));
  /* The report that did not fit must not have recorded the cell, or this one would be dropped as a
     repeat, as the next one is. */
  CHECK(mouse_is(enc, ev, "\x1b[<35;5;3M"));
  CHECK(mouse_is(enc, ev, ""));

  /* Dragging off the surface is reported while a button is held. */
  dededoz_mouse_event_set_position(ev, 900, 50);
  CHECK(mouse_is(enc, ev, ""));
  dededoz_mouse_encoder_setopt(enc, DEDEDOZ_MOUSE_ENCODER_OPT_ANY_BUTTON_PRESSED, &on);
  /* 900 / 10 would be column 91; it is held at the last column, 80. The option says that some
     button is down, but the event names none, so the code stays 35. */
  CHECK(mouse_is(enc, ev, "\x1b[<35;80;3M"));

  CHECK_EQ(encode_mouse(NULL, ev, buf, 6, &len), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(encode_mouse(enc, NULL, buf, 6, &len), DEDEDOZ_INVALID_VALUE);
  CHECK_EQ(encode_mouse(enc, ev, buf, 6, NULL), DEDEDOZ_INVALID_VALUE);

  /* From a fresh terminal: no tracking. */
  dededoz_terminal t = NULL;
  CHECK_EQ(dededoz_terminal_new(NULL, &t, 80, 24), DEDEDOZ_OK);
  dededoz_mouse_encoder_setopt_from_terminal(enc, t);
  CHECK(mouse_is(enc, ev, ""));
  dededoz_terminal_free(t);

  dededoz_mouse_event_free(ev);
  dededoz_mouse_encoder_free(enc);
  dededoz_mouse_event_free(NULL);
  dededoz_mouse_encoder_free(NULL);
  CHECK_EQ(state.live_blocks, 0u);
}
