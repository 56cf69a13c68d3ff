/* Copying a selection of a terminal's active screen as plain text, VT sequences or HTML into a
 * buffer the library allocates and the caller frees. */
#ifndef DEDEDOZ_FORMATTER_H
#define DEDEDOZ_FORMATTER_H

#include "dededoz/common.h"
#include "dededoz/selection.h"
#include "dededoz/terminal.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  DEDEDOZ_FORMAT_PLAIN = 0, /* the text only */
  DEDEDOZ_FORMAT_VT = 1,    /* the palette, the text with its styles, then the pen style and the open hyperlink */
  DEDEDOZ_FORMAT_HTML = 2,  /* the palette as CSS variables, then the text as styled inline elements */
} dededoz_format;

/* Sized: set `size` to at least 24; larger records are accepted and their further bytes are not
 * read. */
typedef struct {
  uint64_t size;
  uint32_t format; /* dededoz_format */
  bool unwrap;     /* soft-wrapped rows come out as one line; only the lowest bit is read */
  bool trim;       /* plain text: trailing spaces of each row are left out; only the lowest bit is read */
  uint8_t _padding[2];
  /* The cells to copy, or null for the screen's current selection. Its grid references must name
   * cells of the active screen as they are now. */
  const dededoz_selection* selection;
} dededoz_selection_format_options;

/* Formats the selection into a new buffer of exactly `*out_len` bytes (no terminating NUL),
 * allocated from `allocator` (null: the C heap); free it with dededoz_free and the same
 * allocator and length. Nothing to write yields DEDEDOZ_OK with a null buffer and length 0.
 *
 * `*out_ptr` and `*out_len` are set to null and 0 first, and stay so on every failure:
 * DEDEDOZ_INVALID_VALUE for a null argument, a size below 24, an unknown format, or a selection
 * record that does not name cells of the active screen; DEDEDOZ_NO_VALUE when no record is given
 * and the screen has no selection; DEDEDOZ_OUT_OF_MEMORY when the buffer cannot be allocated. */
DEDEDOZ_API dededoz_result dededoz_terminal_selection_format_alloc(dededoz_terminal terminal,
                                                                   const dededoz_allocator* allocator,
                                                                   const dededoz_selection_format_options* options,
                                                                   uint8_t** out_ptr, uint64_t* out_len);

#ifdef __cplusplus
}
#endif

#endif
