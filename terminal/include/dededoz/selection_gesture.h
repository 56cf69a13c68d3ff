/* Selection gestures: pointer actions on a terminal's grid (presses, drags, releases, timed
 * auto-scroll steps) turned into a selection of its active screen. A gesture counts clicks
 * (one click selects nothing, a second a word, a third a line, by default), remembers where the
 * series began, and extends the selection while the pointer is dragged. It never sets the
 * terminal's selection: each event answers the selection to install (terminal option
 * DEDEDOZ_TERMINAL_OPT_SELECTION) or DEDEDOZ_NO_VALUE, after which the caller clears it.
 *
 * Typical use: one gesture per terminal and one event of each kind needed. On a press set keys
 * 0 to 4 on the press event and feed it; on each move with the button held set keys 0, 1 and 8
 * on the drag event and feed it; on release set key 0 on the release event and feed it.
 * Positions, distances, geometry and times are in the caller's units; the library only
 * compares them. */
#ifndef DEDEDOZ_SELECTION_GESTURE_H
#define DEDEDOZ_SELECTION_GESTURE_H

#include "dededoz/common.h"
#include "dededoz/grid_ref.h"
#include "dededoz/selection.h"
#include "dededoz/terminal.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct dededoz_selection_gesture_impl* dededoz_selection_gesture;
typedef struct dededoz_selection_gesture_event_impl* dededoz_selection_gesture_event_handle;

typedef enum {
  DEDEDOZ_SELECTION_GESTURE_PRESS = 0,
  DEDEDOZ_SELECTION_GESTURE_RELEASE = 1,
  DEDEDOZ_SELECTION_GESTURE_DRAG = 2,
  DEDEDOZ_SELECTION_GESTURE_SCROLL_STEP = 3, /* a timed step while a drag is held beyond the grid */
  DEDEDOZ_SELECTION_GESTURE_SELECT_WORD = 4, /* the word at the series' first press; ends the series */
} dededoz_selection_gesture_kind;

/* What a series selects. */
typedef enum {
  DEDEDOZ_SELECTION_GESTURE_CELL = 0,
  DEDEDOZ_SELECTION_GESTURE_WORD = 1,
  DEDEDOZ_SELECTION_GESTURE_LINE = 2,
  DEDEDOZ_SELECTION_GESTURE_OUTPUT = 3, /* the command output block around the cell */
} dededoz_selection_gesture_granularity;

typedef struct {
  double x;
  double y;
} dededoz_selection_gesture_position;

/* Code points that end a word. A null pointer with length 0 is an empty list. */
typedef struct {
  const uint32_t* ptr;
  size_t len;
} dededoz_selection_gesture_boundaries;

/* The grid in the units of the positions; columns, cell width and height are never 0. */
typedef struct {
  uint32_t columns;
  uint32_t cell_width;
  uint32_t left;   /* the grid's left edge */
  uint32_t height; /* the grid's height */
} dededoz_selection_gesture_geometry;

/* Fields of an event, set with dededoz_selection_gesture_event_set. Each value is given as a
 * pointer to it; a key the event's kind does not take is DEDEDOZ_INVALID_VALUE. */
typedef enum {
  /* dededoz_grid_ref: the cell under the pointer. Press (required), release, drag (required).
   * Null removes it. */
  DEDEDOZ_SELECTION_GESTURE_EVENT_CELL = 0,
  /* dededoz_selection_gesture_position. Press, drag, scroll step. Null: 0, 0. */
  DEDEDOZ_SELECTION_GESTURE_EVENT_POSITION = 1,
  /* double: how far a repeat click may be from the first of its series. Press. Null: 0. */
  DEDEDOZ_SELECTION_GESTURE_EVENT_MAX_DISTANCE = 2,
  /* uint64_t: when the press happened. Press. Null removes it: a press without a time always
   * starts a new series. */
  DEDEDOZ_SELECTION_GESTURE_EVENT_TIME = 3,
  /* uint64_t: the longest time between two presses of a series. Press. Null: 0. */
  DEDEDOZ_SELECTION_GESTURE_EVENT_INTERVAL = 4,
  /* dededoz_selection_gesture_boundaries, copied. Press, drag, scroll step, select word.
   * Null: the default list (NUL, space, tab, ' " U+2502 ` | : ; , ( ) [ ] { } < > $). */
  DEDEDOZ_SELECTION_GESTURE_EVENT_BOUNDARIES = 5,
  /* uint32_t[3]: the granularity of the first, second and third click, each 0 to 3. Press.
   * Null: cell, word, line. */
  DEDEDOZ_SELECTION_GESTURE_EVENT_GRANULARITY = 6,
  /* bool: a rectangular (block) selection. Drag, scroll step. Null: false. */
  DEDEDOZ_SELECTION_GESTURE_EVENT_RECTANGLE = 7,
  /* dededoz_selection_gesture_geometry. Drag (required), scroll step (required). Null removes it. */
  DEDEDOZ_SELECTION_GESTURE_EVENT_GEOMETRY = 8,
  /* dededoz_point_coordinate: the pointer's cell in the viewport. Scroll step (required).
   * Null removes it. */
  DEDEDOZ_SELECTION_GESTURE_EVENT_VIEWPORT_CELL = 9,
} dededoz_selection_gesture_event_key;

DEDEDOZ_API dededoz_result dededoz_selection_gesture_new(const dededoz_allocator* allocator,
                                                         dededoz_selection_gesture* out);
/* With the terminal the gesture was used on, the series' anchor is released there too. */
DEDEDOZ_API void dededoz_selection_gesture_free(dededoz_selection_gesture gesture, dededoz_terminal terminal);

/* An event of one kind (dededoz_selection_gesture_kind), with the defaults above. */
DEDEDOZ_API dededoz_result dededoz_selection_gesture_event_new(const dededoz_allocator* allocator,
                                                               dededoz_selection_gesture_event_handle* out,
                                                               uint32_t kind);
DEDEDOZ_API void dededoz_selection_gesture_event_free(dededoz_selection_gesture_event_handle event);
DEDEDOZ_API dededoz_result dededoz_selection_gesture_event_set(dededoz_selection_gesture_event_handle event,
                                                               uint32_t key, const void* value);

/* Feeds one event. DEDEDOZ_OK with the selection to show, written to `out` when it is not null;
 * DEDEDOZ_NO_VALUE when the event yields none (`out` untouched); DEDEDOZ_INVALID_VALUE for a
 * missing required field or a cell that is not on the terminal's active screen; and
 * DEDEDOZ_OUT_OF_MEMORY when a new series cannot keep its anchor. */
DEDEDOZ_API dededoz_result dededoz_selection_gesture_event(dededoz_selection_gesture gesture, dededoz_terminal terminal,
                                                           dededoz_selection_gesture_event_handle event,
                                                           dededoz_selection* out);

#ifdef __cplusplus
}
#endif

#endif
