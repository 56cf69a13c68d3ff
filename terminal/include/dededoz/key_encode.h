/* Encoding key presses for the program in a terminal: a key event (the physical key, the
 * modifiers, the text the key produced and the key's unshifted character) becomes the bytes the
 * program expects, in the legacy xterm encodings or the kitty keyboard protocol. Encoding never
 * allocates. Copy the terminal's modes into the encoder before each encoding with
 * dededoz_key_encoder_setopt_from_terminal, then override single options if needed. */
#ifndef DEDEDOZ_KEY_ENCODE_H
#define DEDEDOZ_KEY_ENCODE_H

#include "dededoz/common.h"
#include "dededoz/terminal.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct dededoz_key_event_impl* dededoz_key_event;
typedef struct dededoz_key_encoder_impl* dededoz_key_encoder;

typedef enum {
  DEDEDOZ_KEY_ACTION_RELEASE = 0,
  DEDEDOZ_KEY_ACTION_PRESS = 1,
  DEDEDOZ_KEY_ACTION_REPEAT = 2,
} dededoz_key_action;

/* The modifier set of key and mouse events. */
typedef uint16_t dededoz_mods;
#define DEDEDOZ_MODS_SHIFT ((dededoz_mods)1 << 0)
#define DEDEDOZ_MODS_CTRL ((dededoz_mods)1 << 1)
#define DEDEDOZ_MODS_ALT ((dededoz_mods)1 << 2)
#define DEDEDOZ_MODS_SUPER ((dededoz_mods)1 << 3)
#define DEDEDOZ_MODS_CAPS_LOCK ((dededoz_mods)1 << 4)
#define DEDEDOZ_MODS_NUM_LOCK ((dededoz_mods)1 << 5)
#define DEDEDOZ_MODS_ALT_RIGHT ((dededoz_mods)1 << 8) /* the alt held is the right-hand one */

/* Physical keys, 0 to 175. Numbers without a name are keys encoded through their text and
 * unshifted code point alone. */
typedef enum {
  DEDEDOZ_KEY_UNIDENTIFIED = 0,
  DEDEDOZ_KEY_BACKQUOTE = 1,
  DEDEDOZ_KEY_BACKSLASH = 2,
  DEDEDOZ_KEY_BRACKET_LEFT = 3,
  DEDEDOZ_KEY_BRACKET_RIGHT = 4,
  DEDEDOZ_KEY_COMMA = 5,
  DEDEDOZ_KEY_DIGIT_0 = 6,
  DEDEDOZ_KEY_DIGIT_1 = 7,
  DEDEDOZ_KEY_DIGIT_2 = 8,
  DEDEDOZ_KEY_DIGIT_3 = 9,
  DEDEDOZ_KEY_DIGIT_4 = 10,
  DEDEDOZ_KEY_DIGIT_5 = 11,
  DEDEDOZ_KEY_DIGIT_6 = 12,
  DEDEDOZ_KEY_DIGIT_7 = 13,
  DEDEDOZ_KEY_DIGIT_8 = 14,
  DEDEDOZ_KEY_DIGIT_9 = 15,
  DEDEDOZ_KEY_EQUAL = 16,
  DEDEDOZ_KEY_A = 20,
  DEDEDOZ_KEY_B = 21,
  DEDEDOZ_KEY_C = 22,
  DEDEDOZ_KEY_D = 23,
  DEDEDOZ_KEY_E = 24,
  DEDEDOZ_KEY_F = 25,
  DEDEDOZ_KEY_G = 26,
  DEDEDOZ_KEY_H = 27,
  DEDEDOZ_KEY_I = 28,
  DEDEDOZ_KEY_J = 29,
  DEDEDOZ_KEY_K = 30,
  DEDEDOZ_KEY_L = 31,
  DEDEDOZ_KEY_M = 32,
  DEDEDOZ_KEY_N = 33,
  DEDEDOZ_KEY_O = 34,
  DEDEDOZ_KEY_P = 35,
  DEDEDOZ_KEY_Q = 36,
  DEDEDOZ_KEY_R = 37,
  DEDEDOZ_KEY_S = 38,
  DEDEDOZ_KEY_T = 39,
  DEDEDOZ_KEY_U = 40,
  DEDEDOZ_KEY_V = 41,
  DEDEDOZ_KEY_W = 42,
  DEDEDOZ_KEY_X = 43,
  DEDEDOZ_KEY_Y = 44,
  DEDEDOZ_KEY_Z = 45,
  DEDEDOZ_KEY_MINUS = 46,
  DEDEDOZ_KEY_PERIOD = 47,
  DEDEDOZ_KEY_QUOTE = 48,
  DEDEDOZ_KEY_SEMICOLON = 49,
  DEDEDOZ_KEY_SLASH = 50,
  DEDEDOZ_KEY_ALT_LEFT = 51,
  DEDEDOZ_KEY_ALT_RIGHT = 52,
  DEDEDOZ_KEY_BACKSPACE = 53,
  DEDEDOZ_KEY_CAPS_LOCK = 54,
  DEDEDOZ_KEY_CONTEXT_MENU = 55,
  DEDEDOZ_KEY_CONTROL_LEFT = 56,
  DEDEDOZ_KEY_CONTROL_RIGHT = 57,
  DEDEDOZ_KEY_ENTER = 58,
  DEDEDOZ_KEY_SUPER_LEFT = 59,
  DEDEDOZ_KEY_SUPER_RIGHT = 60,
  DEDEDOZ_KEY_SHIFT_LEFT = 61,
  DEDEDOZ_KEY_SHIFT_RIGHT = 62,
  DEDEDOZ_KEY_SPACE = 63,
  DEDEDOZ_KEY_TAB = 64,
  DEDEDOZ_KEY_DELETE = 68,
  DEDEDOZ_KEY_END = 69,
  DEDEDOZ_KEY_HELP = 70,
  DEDEDOZ_KEY_HOME = 71,
  DEDEDOZ_KEY_INSERT = 72,
  DEDEDOZ_KEY_PAGE_DOWN = 73,
  DEDEDOZ_KEY_PAGE_UP = 74,
  DEDEDOZ_KEY_ARROW_DOWN = 75,
  DEDEDOZ_KEY_ARROW_LEFT = 76,
  DEDEDOZ_KEY_ARROW_RIGHT = 77,
  DEDEDOZ_KEY_ARROW_UP = 78,
  DEDEDOZ_KEY_NUM_LOCK = 79,
  DEDEDOZ_KEY_NUMPAD_0 = 80,
  DEDEDOZ_KEY_NUMPAD_1 = 81,
  DEDEDOZ_KEY_NUMPAD_2 = 82,
  DEDEDOZ_KEY_NUMPAD_3 = 83,
  DEDEDOZ_KEY_NUMPAD_4 = 84,
  DEDEDOZ_KEY_NUMPAD_5 = 85,
  DEDEDOZ_KEY_NUMPAD_6 = 86,
  DEDEDOZ_KEY_NUMPAD_7 = 87,
  DEDEDOZ_KEY_NUMPAD_8 = 88,
  DEDEDOZ_KEY_NUMPAD_9 = 89,
  DEDEDOZ_KEY_NUMPAD_ADD = 90,
  DEDEDOZ_KEY_NUMPAD_DECIMAL = 95,
  DEDEDOZ_KEY_NUMPAD_DIVIDE = 96,
  DEDEDOZ_KEY_NUMPAD_ENTER = 97,
  DEDEDOZ_KEY_NUMPAD_EQUAL = 98,
  DEDEDOZ_KEY_NUMPAD_MULTIPLY = 104,
  DEDEDOZ_KEY_NUMPAD_SUBTRACT = 107,
  DEDEDOZ_KEY_NUMPAD_SEPARATOR = 108,
  DEDEDOZ_KEY_NUMPAD_UP = 109,
  DEDEDOZ_KEY_NUMPAD_DOWN = 110,
  DEDEDOZ_KEY_NUMPAD_RIGHT = 111,
  DEDEDOZ_KEY_NUMPAD_LEFT = 112,
  DEDEDOZ_KEY_NUMPAD_BEGIN = 113,
  DEDEDOZ_KEY_NUMPAD_HOME = 114,
  DEDEDOZ_KEY_NUMPAD_END = 115,
  DEDEDOZ_KEY_NUMPAD_INSERT = 116,
  DEDEDOZ_KEY_NUMPAD_DELETE = 117,
  DEDEDOZ_KEY_NUMPAD_PAGE_UP = 118,
  DEDEDOZ_KEY_NUMPAD_PAGE_DOWN = 119,
  DEDEDOZ_KEY_ESCAPE = 120,
  DEDEDOZ_KEY_F1 = 121,
  DEDEDOZ_KEY_F2 = 122,
  DEDEDOZ_KEY_F3 = 123,
  DEDEDOZ_KEY_F4 = 124,
  DEDEDOZ_KEY_F5 = 125,
  DEDEDOZ_KEY_F6 = 126,
  DEDEDOZ_KEY_F7 = 127,
  DEDEDOZ_KEY_F8 = 128,
  DEDEDOZ_KEY_F9 = 129,
  DEDEDOZ_KEY_F10 = 130,
  DEDEDOZ_KEY_F11 = 131,
  DEDEDOZ_KEY_F12 = 132,
  DEDEDOZ_KEY_F13 = 133,
  DEDEDOZ_KEY_F14 = 134,
  DEDEDOZ_KEY_F15 = 135,
  DEDEDOZ_KEY_F16 = 136,
  DEDEDOZ_KEY_F17 = 137,
  DEDEDOZ_KEY_F18 = 138,
  DEDEDOZ_KEY_F19 = 139,
  DEDEDOZ_KEY_F20 = 140,
  DEDEDOZ_KEY_F21 = 141,
  DEDEDOZ_KEY_F22 = 142,
  DEDEDOZ_KEY_F23 = 143,
  DEDEDOZ_KEY_F24 = 144,
  DEDEDOZ_KEY_F25 = 145,
  DEDEDOZ_KEY_PRINT_SCREEN = 148,
  DEDEDOZ_KEY_SCROLL_LOCK = 149,
  DEDEDOZ_KEY_PAUSE = 150,
} dededoz_key;

typedef enum {
  DEDEDOZ_KEY_ENCODER_OPT_CURSOR_KEYS_APPLICATION = 0,       /* bool: DEC mode 1 */
  DEDEDOZ_KEY_ENCODER_OPT_KEYPAD_APPLICATION = 1,            /* bool: DEC mode 66 */
  DEDEDOZ_KEY_ENCODER_OPT_KEYPAD_APPLICATION_SUPPRESSED = 2, /* bool: DEC mode 1035 */
  DEDEDOZ_KEY_ENCODER_OPT_ALT_ESCAPE_PREFIX = 3,             /* bool: DEC mode 1036 */
  DEDEDOZ_KEY_ENCODER_OPT_MODIFY_OTHER_KEYS_2 = 4,           /* bool: xterm modifyOtherKeys state 2 */
  DEDEDOZ_KEY_ENCODER_OPT_KITTY_FLAGS = 5,                   /* uint8_t: kitty keyboard flags, low 5 bits */
  DEDEDOZ_KEY_ENCODER_OPT_OPTION_AS_ALT = 6,                 /* uint32_t: dededoz_option_as_alt */
  DEDEDOZ_KEY_ENCODER_OPT_BACKARROW_BACKSPACE = 7,           /* bool: DEC mode 67 */
} dededoz_key_encoder_option;

/* Which alt key counts as alt; the other one types characters. */
typedef enum {
  DEDEDOZ_OPTION_AS_ALT_NONE = 0,
  DEDEDOZ_OPTION_AS_ALT_BOTH = 1,
  DEDEDOZ_OPTION_AS_ALT_LEFT = 2,
  DEDEDOZ_OPTION_AS_ALT_RIGHT = 3,
} dededoz_option_as_alt;

/* The kitty keyboard protocol's flags. */
#define DEDEDOZ_KITTY_KEY_DISAMBIGUATE 1
#define DEDEDOZ_KITTY_KEY_REPORT_EVENTS 2
#define DEDEDOZ_KITTY_KEY_REPORT_ALTERNATES 4
#define DEDEDOZ_KITTY_KEY_REPORT_ALL 8
#define DEDEDOZ_KITTY_KEY_REPORT_TEXT 16

/* A key event: a press, no key, no modifiers, no text. DEDEDOZ_OUT_OF_MEMORY leaves `out` as it
 * was; DEDEDOZ_INVALID_VALUE for a null `out`. */
DEDEDOZ_API dededoz_result dededoz_key_event_new(const dededoz_allocator* allocator, dededoz_key_event* out);
DEDEDOZ_API void dededoz_key_event_free(dededoz_key_event event);
DEDEDOZ_API void dededoz_key_event_set_action(dededoz_key_event event, dededoz_key_action action);
DEDEDOZ_API void dededoz_key_event_set_key(dededoz_key_event event, dededoz_key key);
DEDEDOZ_API void dededoz_key_event_set_mods(dededoz_key_event event, dededoz_mods mods);
/* The modifiers the platform used up to produce the text. */
DEDEDOZ_API void dededoz_key_event_set_consumed_mods(dededoz_key_event event, dededoz_mods mods);
/* The UTF-8 text the key produced. The event keeps the pointer, not a copy: the bytes must stay
 * valid until its last encoding. A null pointer sets the empty text. */
DEDEDOZ_API void dededoz_key_event_set_utf8(dededoz_key_event event, const uint8_t* text, size_t len);
/* The character the key gives without modifiers (low 21 bits kept); 0 for none. */
DEDEDOZ_API void dededoz_key_event_set_unshifted_codepoint(dededoz_key_event event, uint32_t codepoint);

/* An encoder with every option 0. DEDEDOZ_OUT_OF_MEMORY leaves `out` as it was. */
DEDEDOZ_API dededoz_result dededoz_key_encoder_new(const dededoz_allocator* allocator, dededoz_key_encoder* out);
DEDEDOZ_API void dededoz_key_encoder_free(dededoz_key_encoder encoder);
/* Stores the option read through `value` (its type is in the option's comment); a null
 * `value` or an unknown option changes nothing. */
DEDEDOZ_API void dededoz_key_encoder_setopt(dededoz_key_encoder encoder, dededoz_key_encoder_option option,
                                           const void* value);
/* Sets every option from the terminal's current modes and kitty keyboard flags, and
 * OPTION_AS_ALT to none. Does nothing when either handle is null. */
DEDEDOZ_API void dededoz_key_encoder_setopt_from_terminal(dededoz_key_encoder encoder, dededoz_terminal terminal);
/* Writes the event's encoding into `out` (null counts as no room) and its length into
 * `out_len`. DEDEDOZ_OUT_OF_SPACE when it does not fit: `out_len` then holds the length needed
 * and `out` an unspecified prefix. An event that encodes to nothing gives DEDEDOZ_OK and 0.
 * DEDEDOZ_INVALID_VALUE for a null encoder, event or `out_len`. */
DEDEDOZ_API dededoz_result dededoz_key_encoder_encode(dededoz_key_encoder encoder, dededoz_key_event event,
                                                     uint8_t* out, size_t capacity, size_t* out_len);

#ifdef __cplusplus
}
#endif

#endif
