/* Encoding mouse events for the program in a terminal: a press, release or motion at a pixel
 * position becomes the report the program asked for with the xterm mouse modes (which events:
 * the tracking mode; how they are written: the format). The encoder keeps the surface geometry
 * that turns pixels into cells and, optionally, the last reported cell so that motion inside
 * one cell is reported once. Encoding never allocates. */
#ifndef DEDEDOZ_MOUSE_ENCODE_H
#define DEDEDOZ_MOUSE_ENCODE_H

#include "dededoz/common.h"
#include "dededoz/key_encode.h"
#include "dededoz/terminal.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct dededoz_mouse_event_impl* dededoz_mouse_event;
typedef struct dededoz_mouse_encoder_impl* dededoz_mouse_encoder;

typedef enum {
  DEDEDOZ_MOUSE_ACTION_PRESS = 0,
  DEDEDOZ_MOUSE_ACTION_RELEASE = 1,
  DEDEDOZ_MOUSE_ACTION_MOTION = 2,
} dededoz_mouse_action;

/* Buttons: 1 left, 2 right, 3 middle, 4 to 7 the wheel, 8 and 9 back and forward. */
typedef uint32_t dededoz_mouse_button;

/* Which events are reported (the DEC private mode that selects each). */
typedef enum {
  DEDEDOZ_MOUSE_TRACKING_NONE = 0,
  DEDEDOZ_MOUSE_TRACKING_X10 = 1,    /* 9: presses of buttons 1 to 3, no modifiers */
  DEDEDOZ_MOUSE_TRACKING_NORMAL = 2, /* 1000: presses and releases */
  DEDEDOZ_MOUSE_TRACKING_BUTTON = 3, /* 1002: and motion with a button held */
  DEDEDOZ_MOUSE_TRACKING_ANY = 4,    /* 1003: every event */
} dededoz_mouse_tracking;

/* How a report is written. */
typedef enum {
  DEDEDOZ_MOUSE_FORMAT_X10 = 0,        /* ESC [ M and three bytes; cells up to 222 */
  DEDEDOZ_MOUSE_FORMAT_UTF8 = 1,       /* 1005: ESC [ M and three UTF-8 characters */
  DEDEDOZ_MOUSE_FORMAT_SGR = 2,        /* 1006: ESC [ < code ; column ; row M or m */
  DEDEDOZ_MOUSE_FORMAT_URXVT = 3,      /* 1015: ESC [ code ; column ; row M */
  DEDEDOZ_MOUSE_FORMAT_SGR_PIXELS = 4, /* 1016: as SGR, in pixels from the grid's corner */
} dededoz_mouse_format;

/* The drawing surface (sized: set `size` to sizeof, at least 40). All values are pixels; the
 * cell width and height must not be 0. */
typedef struct {
  uint64_t size;
  uint32_t surface_width;
  uint32_t surface_height;
  uint32_t cell_width;
  uint32_t cell_height;
  uint32_t padding_top; /* between the surface's edge and the grid */
  uint32_t padding_bottom;
  uint32_t padding_right;
  uint32_t padding_left;
} dededoz_mouse_encoder_size;

typedef enum {
  DEDEDOZ_MOUSE_ENCODER_OPT_TRACKING = 0,          /* uint32_t: dededoz_mouse_tracking */
  DEDEDOZ_MOUSE_ENCODER_OPT_FORMAT = 1,            /* uint32_t: dededoz_mouse_format */
  DEDEDOZ_MOUSE_ENCODER_OPT_SIZE = 2,              /* dededoz_mouse_encoder_size */
  DEDEDOZ_MOUSE_ENCODER_OPT_ANY_BUTTON_PRESSED = 3, /* bool: a button is held down now */
  DEDEDOZ_MOUSE_ENCODER_OPT_TRACK_LAST_CELL = 4,   /* bool: report motion once per cell */
} dededoz_mouse_encoder_option;

/* A press without a button at (0, 0) without modifiers. DEDEDOZ_OUT_OF_MEMORY leaves `out` as
 * it was; DEDEDOZ_INVALID_VALUE for a null `out`. */
DEDEDOZ_API dededoz_result dededoz_mouse_event_new(const dededoz_allocator* allocator, dededoz_mouse_event* out);
DEDEDOZ_API void dededoz_mouse_event_free(dededoz_mouse_event event);
DEDEDOZ_API void dededoz_mouse_event_set_action(dededoz_mouse_event event, dededoz_mouse_action action);
DEDEDOZ_API void dededoz_mouse_event_set_button(dededoz_mouse_event event, dededoz_mouse_button button);
/* The event has no button (motion with nothing held, say). */
DEDEDOZ_API void dededoz_mouse_event_clear_button(dededoz_mouse_event event);
/* Shift, ctrl and alt are reported. */
DEDEDOZ_API void dededoz_mouse_event_set_mods(dededoz_mouse_event event, dededoz_mods mods);
/* Pixels from the surface's top-left corner, padding included. */
DEDEDOZ_API void dededoz_mouse_event_set_position(dededoz_mouse_event event, float x, float y);

/* An encoder reporting nothing, on a 1 x 1 surface of 1 x 1 cells. DEDEDOZ_OUT_OF_MEMORY leaves
 * `out` as it was. */
DEDEDOZ_API dededoz_result dededoz_mouse_encoder_new(const dededoz_allocator* allocator, dededoz_mouse_encoder* out);
DEDEDOZ_API void dededoz_mouse_encoder_free(dededoz_mouse_encoder encoder);
/* Stores the option read through `value`; a null `value` or an unknown option changes nothing.
 * A new tracking mode, format or size, and turning TRACK_LAST_CELL off, forget the last cell. A
 * size record below 40 bytes or with a zero cell dimension is refused (logged as a warning). */
DEDEDOZ_API void dededoz_mouse_encoder_setopt(dededoz_mouse_encoder encoder, dededoz_mouse_encoder_option option,
                                             const void* value);
/* Copies the terminal's tracking mode and format and forgets the last cell. Does nothing when
 * either handle is null. */
DEDEDOZ_API void dededoz_mouse_encoder_setopt_from_terminal(dededoz_mouse_encoder encoder, dededoz_terminal terminal);
/* Writes the event's report into `out` (null counts as no room) and its length into `out_len`;
 * DEDEDOZ_OK and 0 when the event is not reported. DEDEDOZ_OUT_OF_SPACE when it does not fit:
 * `out_len` then holds the length needed and the encoder is as it was before the call.
 * DEDEDOZ_INVALID_VALUE for a null encoder, event or `out_len`. */
DEDEDOZ_API dededoz_result dededoz_mouse_encoder_encode(dededoz_mouse_encoder encoder, dededoz_mouse_event event,
                                                       uint8_t* out, size_t capacity, size_t* out_len);

#ifdef __cplusplus
}
#endif

#endif
