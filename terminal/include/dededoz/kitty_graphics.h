/* Reading the kitty graphics images of a terminal's active screen: walking their placements,
 * looking images up by id, reading their pixels, and working out where and how large a
 * placement is drawn. Nothing here changes the images.
 *
 * The storage comes from dededoz_terminal_get with DEDEDOZ_TERMINAL_DATA_KITTY_IMAGE_STORAGE and
 * is valid until the terminal changes; an image handle is valid until its storage changes.
 * Re-read the storage, re-aim the iterator and look images up again after every write to the
 * terminal; the storage generation tells whether anything changed. Handles that outlived their
 * storage, and iterators whose storage changed since they were aimed, are refused with
 * DEDEDOZ_INVALID_VALUE. */
#ifndef DEDEDOZ_KITTY_GRAPHICS_H
#define DEDEDOZ_KITTY_GRAPHICS_H

#include "dededoz/common.h"
#include "dededoz/terminal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The image storage of a screen, borrowed from its terminal. */
typedef struct dededoz_kitty_graphics_impl* dededoz_kitty_graphics;
/* One image of a storage, borrowed from it. */
typedef struct dededoz_kitty_image_impl* dededoz_kitty_image;
/* A walk over a storage's placements, made and freed by the caller. */
typedef struct dededoz_kitty_graphics_placement_iterator_impl* dededoz_kitty_graphics_placement_iterator;

/* Keys of dededoz_kitty_graphics_get. */
typedef enum {
  DEDEDOZ_KITTY_GRAPHICS_DATA_PLACEMENT_ITERATOR = 1, /* dededoz_kitty_graphics_placement_iterator: aims it */
  DEDEDOZ_KITTY_GRAPHICS_DATA_GENERATION = 2,         /* uint64_t: changes with every change of the storage */
} dededoz_kitty_graphics_data;

/* Keys of dededoz_kitty_graphics_image_get. */
typedef enum {
  DEDEDOZ_KITTY_IMAGE_DATA_ID = 1,          /* uint32_t */
  DEDEDOZ_KITTY_IMAGE_DATA_NUMBER = 2,      /* uint32_t: the number the program gave, 0 when none */
  DEDEDOZ_KITTY_IMAGE_DATA_WIDTH = 3,       /* uint32_t, pixels */
  DEDEDOZ_KITTY_IMAGE_DATA_HEIGHT = 4,      /* uint32_t, pixels */
  DEDEDOZ_KITTY_IMAGE_DATA_FORMAT = 5,      /* uint32_t, a dededoz_kitty_image_format */
  DEDEDOZ_KITTY_IMAGE_DATA_COMPRESSION = 6, /* uint32_t: 0 none, 1 zlib */
  DEDEDOZ_KITTY_IMAGE_DATA_DATA = 7,        /* const uint8_t*: the current picture's bytes; NO_VALUE when not in memory */
  DEDEDOZ_KITTY_IMAGE_DATA_DATA_LEN = 8,    /* uint64_t: their length */
  DEDEDOZ_KITTY_IMAGE_DATA_GENERATION = 9,  /* uint64_t: changes whenever the pixels change */
} dededoz_kitty_graphics_image_data;

typedef enum {
  DEDEDOZ_KITTY_IMAGE_FORMAT_RGB = 0,        /* 3 bytes per pixel */
  DEDEDOZ_KITTY_IMAGE_FORMAT_RGBA = 1,       /* 4 bytes per pixel */
  DEDEDOZ_KITTY_IMAGE_FORMAT_PNG = 2,
  DEDEDOZ_KITTY_IMAGE_FORMAT_GRAY_ALPHA = 3,
  DEDEDOZ_KITTY_IMAGE_FORMAT_GRAY = 4,
} dededoz_kitty_image_format;

/* Keys of dededoz_kitty_graphics_placement_get; every value is 32 bits except VIRTUAL. */
typedef enum {
  DEDEDOZ_KITTY_PLACEMENT_DATA_IMAGE_ID = 1,
  DEDEDOZ_KITTY_PLACEMENT_DATA_PLACEMENT_ID = 2,
  DEDEDOZ_KITTY_PLACEMENT_DATA_VIRTUAL = 3, /* bool: shown only through placeholder cells */
  DEDEDOZ_KITTY_PLACEMENT_DATA_X_OFFSET = 4,
  DEDEDOZ_KITTY_PLACEMENT_DATA_Y_OFFSET = 5,
  DEDEDOZ_KITTY_PLACEMENT_DATA_SOURCE_X = 6,
  DEDEDOZ_KITTY_PLACEMENT_DATA_SOURCE_Y = 7,
  DEDEDOZ_KITTY_PLACEMENT_DATA_SOURCE_WIDTH = 8,
  DEDEDOZ_KITTY_PLACEMENT_DATA_SOURCE_HEIGHT = 9,
  DEDEDOZ_KITTY_PLACEMENT_DATA_COLUMNS = 10,
  DEDEDOZ_KITTY_PLACEMENT_DATA_ROWS = 11,
  DEDEDOZ_KITTY_PLACEMENT_DATA_Z = 12, /* int32_t */
} dededoz_kitty_graphics_placement_data;

/* Where and how large a placement is drawn. The caller sets `size` (at least 56); every other
 * field is written. */
typedef struct {
  uint64_t size;
  uint32_t pixel_width;
  uint32_t pixel_height;
  uint32_t grid_columns;
  uint32_t grid_rows;
  int32_t viewport_col; /* of the top-left cell */
  int32_t viewport_row; /* negative above the viewport */
  bool visible;
  uint8_t _padding0[3];
  uint32_t source_x;
  uint32_t source_y;
  uint32_t source_width;
  uint32_t source_height;
  uint32_t _padding1;
} dededoz_kitty_graphics_render_info;

DEDEDOZ_API dededoz_result dededoz_kitty_graphics_get(dededoz_kitty_graphics storage, dededoz_kitty_graphics_data key,
                                                      void* out);
/* The image with `image_id`, or null. */
DEDEDOZ_API dededoz_kitty_image dededoz_kitty_graphics_image(dededoz_kitty_graphics storage, uint32_t image_id);
DEDEDOZ_API dededoz_result dededoz_kitty_graphics_image_get(dededoz_kitty_image image,
                                                            dededoz_kitty_graphics_image_data key, void* out);

/* An iterator with no current placement; aim it with DEDEDOZ_KITTY_GRAPHICS_DATA_PLACEMENT_ITERATOR. */
DEDEDOZ_API dededoz_result dededoz_kitty_graphics_placement_iterator_new(const dededoz_allocator* allocator,
                                                                         dededoz_kitty_graphics_placement_iterator* out);
/* Null does nothing. */
DEDEDOZ_API void dededoz_kitty_graphics_placement_iterator_free(dededoz_kitty_graphics_placement_iterator iterator);
/* Moves to the next placement (in no particular order: sort by z for layers); false at the end. */
DEDEDOZ_API bool dededoz_kitty_graphics_placement_next(dededoz_kitty_graphics_placement_iterator iterator);
DEDEDOZ_API dededoz_result dededoz_kitty_graphics_placement_get(dededoz_kitty_graphics_placement_iterator iterator,
                                                                dededoz_kitty_graphics_placement_data key, void* out);
/* Where the current placement is drawn with `image` on `terminal`. A placement that cannot be
 * shown (virtual, or with a missing or too deep chain of parents) is reported as not visible. */
DEDEDOZ_API dededoz_result dededoz_kitty_graphics_placement_render_info(
    dededoz_kitty_graphics_placement_iterator iterator, dededoz_kitty_image image, dededoz_terminal terminal,
    dededoz_kitty_graphics_render_info* out);

#ifdef __cplusplus
}
#endif

#endif
