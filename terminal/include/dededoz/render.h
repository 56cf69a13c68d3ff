/* Render states: a painter's copy of a terminal's viewport. Once per frame bring the state up
 * to date from the terminal (dededoz_render_state_update), read it, paint, and mark it clean
 * (dededoz_render_state_clean). The state is separate from the terminal, so reading it never
 * touches the terminal; updates copy only the rows that changed.
 *
 * Reading walks the rows with a row iterator and the cells of a row with a row-cells cursor.
 * Both are made once and aimed again after every update: aiming allocates nothing, and an
 * update or freeing the state un-aims every iterator and cursor aimed at it, so a stale one is
 * refused (DEDEDOZ_INVALID_VALUE, or false from its next function) rather than read. */
#ifndef DEDEDOZ_RENDER_H
#define DEDEDOZ_RENDER_H

#include "dededoz/common.h"
#include "dededoz/grid_ref.h"
#include "dededoz/terminal.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct dededoz_render_state_impl* dededoz_render_state;
typedef struct dededoz_render_state_row_iterator_impl* dededoz_render_state_row_iterator;
typedef struct dededoz_render_state_row_cells_impl* dededoz_render_state_row_cells;

/* How much changed since the state was last cleaned. Updates only ever raise it. */
typedef enum {
  DEDEDOZ_RENDER_STATE_DIRTY_NONE = 0,
  DEDEDOZ_RENDER_STATE_DIRTY_PARTIAL = 1, /* some rows: see each row's dirty flag */
  DEDEDOZ_RENDER_STATE_DIRTY_FULL = 2,    /* everything, colours and palette included */
} dededoz_render_state_dirty;

typedef enum {
  DEDEDOZ_CURSOR_VISUAL_STYLE_BAR = 0,
  DEDEDOZ_CURSOR_VISUAL_STYLE_BLOCK = 1,
  DEDEDOZ_CURSOR_VISUAL_STYLE_UNDERLINE = 2,
  DEDEDOZ_CURSOR_VISUAL_STYLE_BLOCK_HOLLOW = 3, /* never chosen by escape sequences */
} dededoz_cursor_visual_style;

/* The records below are sized by the caller: set `size` to the room provided. Fields whose
 * last byte lies within `size` are written, the rest of the record is left as it was, and
 * `size` itself is never written. Fields without a value are left as they were too: the
 * cursor's position and wide-tail flag when it is not in the viewport, the cursor colour when
 * none is set. */
typedef struct {
  uint64_t size; /* at least 8 */
  bool in_viewport;
  uint8_t _padding0;
  uint16_t viewport_x;
  uint16_t viewport_y;
  bool on_wide_tail; /* the cursor stands on the second half of a wide character */
  bool visible;
  bool blinking;
  bool further_flag; /* copied from the terminal's flags; nothing sets it yet */
  uint8_t _padding1[2];
  uint32_t visual_style; /* dededoz_cursor_visual_style */
} dededoz_render_state_cursor;

typedef struct {
  uint64_t size; /* at least 8; all fields end at byte 786 */
  dededoz_rgb background;
  dededoz_rgb foreground;
  dededoz_rgb cursor;
  bool cursor_has_value;
  dededoz_rgb palette[256]; /* as many whole entries as fit */
} dededoz_render_state_colors;

typedef struct {
  uint64_t size; /* at least 16 */
  uint16_t start; /* first selected column */
  uint16_t end;   /* last selected column */
  uint32_t _padding;
} dededoz_render_state_row_selection;

/* A row's raw cell records (see dededoz_cell_get), borrowed until the next update. */
typedef struct {
  const uint64_t* ptr; /* never null; not to be read when len is 0 */
  size_t len;
} dededoz_render_state_row_raw_cells;

/* Stays the same while the row shows the same page row; a key for per-row caches. */
typedef struct {
  uint64_t serial; /* of the page the row shows */
  uint64_t row;    /* the row within that page, plus 1; 0 for a row that shows nothing */
} dededoz_render_state_row_identity;

/* A caller's buffer for a cell's code points (key 4) or its UTF-8 text (key 9): `cap`
 * elements at `ptr`; `len` receives the count needed, also when the buffer is too small
 * (DEDEDOZ_OUT_OF_SPACE, nothing written). */
typedef struct {
  uint32_t* ptr;
  size_t cap;
  size_t len;
} dededoz_render_state_cell_codepoints;

typedef struct {
  uint8_t* ptr;
  size_t cap;
  size_t len;
} dededoz_render_state_cell_text;

/* Keys of dededoz_render_state_get, with what `out` points to. */
typedef enum {
  DEDEDOZ_RENDER_STATE_DATA_INVALID = 0,
  DEDEDOZ_RENDER_STATE_DATA_COLS = 1,                 /* uint16_t */
  DEDEDOZ_RENDER_STATE_DATA_ROWS = 2,                 /* uint16_t */
  DEDEDOZ_RENDER_STATE_DATA_DIRTY = 3,                /* uint32_t: dededoz_render_state_dirty */
  DEDEDOZ_RENDER_STATE_DATA_ROW_ITERATOR = 4,         /* dededoz_render_state_row_iterator: aimed before the first row */
  DEDEDOZ_RENDER_STATE_DATA_COLOR_BACKGROUND = 5,     /* dededoz_rgb */
  DEDEDOZ_RENDER_STATE_DATA_COLOR_FOREGROUND = 6,     /* dededoz_rgb */
  DEDEDOZ_RENDER_STATE_DATA_COLOR_CURSOR = 7,         /* dededoz_rgb; DEDEDOZ_INVALID_VALUE when none is set */
  DEDEDOZ_RENDER_STATE_DATA_COLOR_CURSOR_HAS_VALUE = 8, /* bool */
  DEDEDOZ_RENDER_STATE_DATA_COLOR_PALETTE = 9,        /* dededoz_rgb[256] */
  DEDEDOZ_RENDER_STATE_DATA_CURSOR_VISUAL_STYLE = 10, /* uint32_t: dededoz_cursor_visual_style */
  DEDEDOZ_RENDER_STATE_DATA_CURSOR_VISIBLE = 11,      /* bool */
  DEDEDOZ_RENDER_STATE_DATA_CURSOR_BLINKING = 12,     /* bool */
  DEDEDOZ_RENDER_STATE_DATA_CURSOR_FURTHER_FLAG = 13, /* bool */
  DEDEDOZ_RENDER_STATE_DATA_CURSOR_IN_VIEWPORT = 14,  /* bool */
  DEDEDOZ_RENDER_STATE_DATA_CURSOR_VIEWPORT_X = 15,   /* uint16_t; DEDEDOZ_INVALID_VALUE when not in the viewport */
  DEDEDOZ_RENDER_STATE_DATA_CURSOR_VIEWPORT_Y = 16,   /* uint16_t; likewise */
  DEDEDOZ_RENDER_STATE_DATA_CURSOR_ON_WIDE_TAIL = 17, /* bool; likewise */
  DEDEDOZ_RENDER_STATE_DATA_CURSOR = 18,              /* dededoz_render_state_cursor, sized */
  DEDEDOZ_RENDER_STATE_DATA_COLORS = 19,              /* dededoz_render_state_colors, sized */
  DEDEDOZ_RENDER_STATE_DATA_EXTRA_ROWS_HELD = 20,     /* uint32_t: above in the low 16 bits, below in the high */
  DEDEDOZ_RENDER_STATE_DATA_EXTRA_ROWS_REQUESTED = 21, /* uint32_t: likewise */
} dededoz_render_state_data;

/* Keys of dededoz_render_state_row_get. */
typedef enum {
  DEDEDOZ_RENDER_STATE_ROW_DATA_INVALID = 0,
  DEDEDOZ_RENDER_STATE_ROW_DATA_DIRTY = 1,     /* bool: rebuilt or changed its selection since the last clean */
  DEDEDOZ_RENDER_STATE_ROW_DATA_RAW = 2,       /* uint64_t: the raw row record (see dededoz_row_get) */
  DEDEDOZ_RENDER_STATE_ROW_DATA_CELLS = 3,     /* dededoz_render_state_row_cells: aimed before the row's first cell */
  DEDEDOZ_RENDER_STATE_ROW_DATA_SELECTION = 4, /* dededoz_render_state_row_selection; DEDEDOZ_NO_VALUE without one */
  DEDEDOZ_RENDER_STATE_ROW_DATA_RAW_CELLS = 5, /* dededoz_render_state_row_raw_cells */
  DEDEDOZ_RENDER_STATE_ROW_DATA_NUMBER = 6,    /* int32_t: 0 for the viewport's top row */
  DEDEDOZ_RENDER_STATE_ROW_DATA_IDENTITY = 7,  /* dededoz_render_state_row_identity */
} dededoz_render_state_row_data;

/* Keys of dededoz_render_state_row_cells_get. */
typedef enum {
  DEDEDOZ_RENDER_STATE_CELL_DATA_INVALID = 0,
  DEDEDOZ_RENDER_STATE_CELL_DATA_RAW = 1,         /* uint64_t: the raw cell record (see dededoz_cell_get) */
  DEDEDOZ_RENDER_STATE_CELL_DATA_STYLE = 2,       /* dededoz_style, written whole; all zero for an unstyled cell */
  DEDEDOZ_RENDER_STATE_CELL_DATA_CODEPOINT_COUNT = 3, /* uint32_t: 0 for a cell without text */
  DEDEDOZ_RENDER_STATE_CELL_DATA_CODEPOINTS = 4,  /* dededoz_render_state_cell_codepoints */
  DEDEDOZ_RENDER_STATE_CELL_DATA_BACKGROUND = 5,  /* dededoz_rgb; DEDEDOZ_INVALID_VALUE when the cell has none */
  DEDEDOZ_RENDER_STATE_CELL_DATA_FOREGROUND = 6,  /* dededoz_rgb; likewise */
  DEDEDOZ_RENDER_STATE_CELL_DATA_SELECTED = 7,    /* bool */
  DEDEDOZ_RENDER_STATE_CELL_DATA_HAS_STYLING = 8, /* bool */
  DEDEDOZ_RENDER_STATE_CELL_DATA_TEXT = 9,        /* dededoz_render_state_cell_text: UTF-8 */
} dededoz_render_state_cell_data;

DEDEDOZ_API dededoz_result dededoz_render_state_new(const dededoz_allocator* allocator, dededoz_render_state* out);
DEDEDOZ_API void dededoz_render_state_free(dededoz_render_state state);

/* Brings the state up to date from the terminal's active screen. DEDEDOZ_OUT_OF_MEMORY leaves
 * the work that could not be done for the next update. May be called from inside a terminal
 * callback. */
DEDEDOZ_API dededoz_result dededoz_render_state_update(dededoz_render_state state, dededoz_terminal terminal);

/* Dirty back to none and every row clean. */
DEDEDOZ_API dededoz_result dededoz_render_state_clean(dededoz_render_state state);

DEDEDOZ_API dededoz_result dededoz_render_state_get(dededoz_render_state state, dededoz_render_state_data key,
                                                    void* out);

DEDEDOZ_API dededoz_result dededoz_render_state_row_iterator_new(const dededoz_allocator* allocator,
                                                                 dededoz_render_state_row_iterator* out);
DEDEDOZ_API void dededoz_render_state_row_iterator_free(dededoz_render_state_row_iterator iterator);
/* Steps to the next row; false after the last one (the iterator then stays where it is). */
DEDEDOZ_API bool dededoz_render_state_row_iterator_next(dededoz_render_state_row_iterator iterator);
/* Reads the current row: DEDEDOZ_INVALID_VALUE before the first next and after the last row. */
DEDEDOZ_API dededoz_result dededoz_render_state_row_get(dededoz_render_state_row_iterator iterator,
                                                        dededoz_render_state_row_data key, void* out);

DEDEDOZ_API dededoz_result dededoz_render_state_row_cells_new(const dededoz_allocator* allocator,
                                                              dededoz_render_state_row_cells* out);
DEDEDOZ_API void dededoz_render_state_row_cells_free(dededoz_render_state_row_cells cells);
DEDEDOZ_API bool dededoz_render_state_row_cells_next(dededoz_render_state_row_cells cells);
DEDEDOZ_API dededoz_result dededoz_render_state_row_cells_get(dededoz_render_state_row_cells cells,
                                                              dededoz_render_state_cell_data key, void* out);

#ifdef __cplusplus
}
#endif

#endif
