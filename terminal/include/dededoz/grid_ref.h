/* Naming one cell of a terminal: by a point (a column and a row in a coordinate space of the
 * active screen) or by a grid reference (the page that holds the cell and its place there), and
 * reading the cell's raw records, style, grapheme and hyperlink address.
 *
 * A grid reference is a plain value: any call that changes the terminal (writing, resizing,
 * scrolling, resetting, switching screens) may move or free its page, so resolve the point again
 * after such calls. A reference whose page is gone, or that lies outside its page, is refused
 * with DEDEDOZ_INVALID_VALUE. */
#ifndef DEDEDOZ_GRID_REF_H
#define DEDEDOZ_GRID_REF_H

#include "dededoz/common.h"
#include "dededoz/terminal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Coordinate spaces of a point, all on the active screen. */
typedef enum {
  DEDEDOZ_POINT_TAG_ACTIVE = 0,   /* row 0: the top row of the active area */
  DEDEDOZ_POINT_TAG_VIEWPORT = 1, /* row 0: the top row shown */
  DEDEDOZ_POINT_TAG_SCREEN = 2,   /* row 0: the oldest scrollback row */
  DEDEDOZ_POINT_TAG_HISTORY = 3,  /* the same row as SCREEN */
} dededoz_point_tag;

typedef struct {
  uint16_t x;
  uint32_t y;
} dededoz_point_coordinate;

typedef struct {
  uint32_t tag; /* dededoz_point_tag */
  uint32_t _padding0;
  uint16_t x; /* column, 0 = leftmost */
  uint16_t _padding1;
  uint32_t y; /* row, 0 = the first row of the space */
} dededoz_point;

typedef struct {
  uint64_t size; /* 24, written by dededoz_terminal_grid_ref */
  void* node;    /* the page holding the cell; null names no cell */
  uint16_t x;    /* column */
  uint16_t y;    /* row within the page */
  uint32_t _padding;
} dededoz_grid_ref;

typedef enum {
  DEDEDOZ_STYLE_COLOR_NONE = 0,
  DEDEDOZ_STYLE_COLOR_PALETTE = 1,
  DEDEDOZ_STYLE_COLOR_RGB = 2,
} dededoz_style_color_tag;

typedef struct {
  uint32_t tag; /* dededoz_style_color_tag */
  uint32_t _padding;
  union {
    uint8_t palette;
    dededoz_rgb rgb;
    uint64_t _padding;
  } value;
} dededoz_style_color;

typedef struct {
  uint64_t size; /* 72 */
  dededoz_style_color fg_color;
  dededoz_style_color bg_color;
  dededoz_style_color underline_color;
  bool bold;
  bool italic;
  bool faint;
  bool blink;
  bool inverse;
  bool invisible;
  bool strikethrough;
  bool overline;
  uint32_t underline; /* 0 none, 1 single, 2 double, 3 curly, 4 dotted, 5 dashed */
  uint32_t _padding;
} dededoz_style;

/* Fields of a raw row record (dededoz_row_get). */
typedef enum {
  DEDEDOZ_ROW_DATA_INVALID = 0,
  DEDEDOZ_ROW_DATA_WRAP = 1,                      /* bool */
  DEDEDOZ_ROW_DATA_WRAP_CONTINUATION = 2,         /* bool */
  DEDEDOZ_ROW_DATA_GRAPHEME = 3,                  /* bool */
  DEDEDOZ_ROW_DATA_STYLED = 4,                    /* bool */
  DEDEDOZ_ROW_DATA_HYPERLINK = 5,                 /* bool */
  DEDEDOZ_ROW_DATA_SEMANTIC_PROMPT = 6,           /* uint32_t: 0 none, 1 prompt, 2 continuation */
  DEDEDOZ_ROW_DATA_KITTY_VIRTUAL_PLACEHOLDER = 7, /* bool */
  DEDEDOZ_ROW_DATA_DIRTY = 8,                     /* bool */
} dededoz_row_data;

/* Fields of a raw cell record (dededoz_cell_get). */
typedef enum {
  DEDEDOZ_CELL_DATA_INVALID = 0,
  DEDEDOZ_CELL_DATA_CODEPOINT = 1,        /* uint32_t */
  DEDEDOZ_CELL_DATA_CONTENT_TAG = 2,      /* uint32_t: 0 code point, 1 grapheme, 2 palette background, 3 RGB background */
  DEDEDOZ_CELL_DATA_WIDE = 3,             /* uint32_t */
  DEDEDOZ_CELL_DATA_HAS_TEXT = 4,         /* bool */
  DEDEDOZ_CELL_DATA_HAS_STYLING = 5,      /* bool */
  DEDEDOZ_CELL_DATA_STYLE_ID = 6,         /* uint16_t */
  DEDEDOZ_CELL_DATA_HAS_HYPERLINK = 7,    /* bool */
  DEDEDOZ_CELL_DATA_PROTECTED = 8,        /* bool */
  DEDEDOZ_CELL_DATA_SEMANTIC_CONTENT = 9, /* uint32_t: 0 output, 1 input, 2 prompt */
  DEDEDOZ_CELL_DATA_COLOR_PALETTE = 10,   /* uint8_t */
  DEDEDOZ_CELL_DATA_COLOR_RGB = 11,       /* dededoz_rgb */
} dededoz_cell_data;

/* Resolves `point` on the active screen; `out` may be null. DEDEDOZ_INVALID_VALUE when the point
 * lies outside the screen. */
DEDEDOZ_API dededoz_result dededoz_terminal_grid_ref(dededoz_terminal terminal, const dededoz_point* point,
                                                     dededoz_grid_ref* out);

/* The referenced cell as a point of space `tag`; `out` may be null. DEDEDOZ_NO_VALUE when the
 * cell lies before the space or is not on the active screen. Rows below the space's bottom are
 * counted on, not refused. */
DEDEDOZ_API dededoz_result dededoz_terminal_point_from_grid_ref(dededoz_terminal terminal, const dededoz_grid_ref* ref,
                                                                uint32_t tag, dededoz_point_coordinate* out);

/* The raw 64-bit cell record and row record of the referenced cell; a null `out` reads nothing. */
DEDEDOZ_API dededoz_result dededoz_grid_ref_cell(const dededoz_grid_ref* ref, uint64_t* out);
DEDEDOZ_API dededoz_result dededoz_grid_ref_row(const dededoz_grid_ref* ref, uint64_t* out);

/* The cell's style, written whole (size 72); a null `out` reads nothing. */
DEDEDOZ_API dededoz_result dededoz_grid_ref_style(const dededoz_grid_ref* ref, dededoz_style* out);

/* The cell's base code point and its further grapheme code points. `out_len` receives the
 * count; DEDEDOZ_OUT_OF_SPACE (buffer untouched) when `buf` is null or `cap` is smaller. */
DEDEDOZ_API dededoz_result dededoz_grid_ref_graphemes(const dededoz_grid_ref* ref, uint32_t* buf, size_t cap,
                                                      size_t* out_len);

/* The address of the cell's hyperlink, without a terminating NUL; length 0 when the cell has
 * none. DEDEDOZ_OUT_OF_SPACE (buffer untouched) when `buf` is null or `len` is smaller. */
DEDEDOZ_API dededoz_result dededoz_grid_ref_hyperlink_uri(const dededoz_grid_ref* ref, uint8_t* buf, size_t len,
                                                          size_t* out_len);

/* One field of a raw row or cell record, written into `out` at the width the key gives. */
DEDEDOZ_API dededoz_result dededoz_row_get(uint64_t row, uint32_t key, void* out);
DEDEDOZ_API dededoz_result dededoz_cell_get(uint64_t cell, uint32_t key, void* out);

#ifdef __cplusplus
}
#endif

#endif
