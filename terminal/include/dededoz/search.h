/* Incremental search of a terminal's text: a search handle bound to one terminal, a needle
 * matched literally with ASCII letters compared without case, and matches numbered from the
 * bottom of the shown screen's active area upwards through its scrollback.
 *
 * Setting the needle does no matching. Call dededoz_search_feed whenever the terminal may have
 * changed (output, resize, viewport scroll) and dededoz_search_tick whenever there is time;
 * read the progress, the matches and the selection in between. Each feed hands every screen's
 * search about one more page of scrollback and each tick collects what was fed, so a search
 * climbs the scrollback page by page until the progress says complete.
 *
 * Matches are selection records whose grid references are plain values: they stay meaningful
 * only until the terminal next changes. A search handle may outlive its terminal: it then
 * answers dededoz_search_get from what it last held (references it returns name pages that no
 * longer exist), refuses everything else with DEDEDOZ_INVALID_VALUE, and can still be freed. */
#ifndef DEDEDOZ_SEARCH_H
#define DEDEDOZ_SEARCH_H

#include "dededoz/common.h"
#include "dededoz/selection.h"
#include "dededoz/terminal.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct dededoz_search_impl* dededoz_search;

/* Keys of dededoz_search_set, with what the value pointer points to. */
typedef enum {
  DEDEDOZ_SEARCH_OPT_NEEDLE = 0,      /* dededoz_string; null or empty clears the needle */
  DEDEDOZ_SEARCH_OPT_SELECT_NEXT = 1, /* must be null: select the next match, toward older content */
  DEDEDOZ_SEARCH_OPT_SELECT_PREV = 2, /* must be null: select the previous match, toward newer content */
  DEDEDOZ_SEARCH_OPT_NO_SCROLL = 3,   /* uint32_t 0 or 1; null: 0. 1: selecting never scrolls */
} dededoz_search_option;

/* Keys of dededoz_search_get, with what the out pointer points to. */
typedef enum {
  DEDEDOZ_SEARCH_DATA_PROGRESS = 0,         /* uint32_t, a dededoz_search_progress */
  DEDEDOZ_SEARCH_DATA_NEEDLE = 1,           /* dededoz_string, borrowed until the needle changes */
  DEDEDOZ_SEARCH_DATA_TOTAL = 2,            /* uint64_t: matches on the shown screen */
  DEDEDOZ_SEARCH_DATA_SELECTED_INDEX = 3,   /* uint64_t */
  DEDEDOZ_SEARCH_DATA_SELECTED = 4,         /* dededoz_selection */
  DEDEDOZ_SEARCH_DATA_MATCHES = 5,          /* dededoz_selection_buffer: every match, index 0 first */
  DEDEDOZ_SEARCH_DATA_VIEWPORT_MATCHES = 6, /* dededoz_selection_buffer: matches in the pages shown, top first */
  DEDEDOZ_SEARCH_DATA_NO_SCROLL = 7,        /* uint32_t 0 or 1 */
} dededoz_search_data;

typedef enum {
  DEDEDOZ_SEARCH_PROGRESS_IN_PROGRESS = 0, /* matching work waits for dededoz_search_tick */
  DEDEDOZ_SEARCH_PROGRESS_NEEDS_FEED = 1,  /* more scrollback must be fed with dededoz_search_feed */
  DEDEDOZ_SEARCH_PROGRESS_COMPLETE = 2,    /* everything was searched, or no needle is set */
} dededoz_search_progress;

/* A caller-owned array of selection records. When `cap` is too small the call answers
 * DEDEDOZ_OUT_OF_SPACE with the number needed in `len` and writes no record. */
typedef struct {
  dededoz_selection* ptr;
  size_t cap;
  size_t len; /* written by the library */
} dededoz_selection_buffer;

/* A search of `terminal` with no needle. */
DEDEDOZ_API dededoz_result dededoz_search_new(const dededoz_allocator* allocator, dededoz_search* out,
                                              dededoz_terminal terminal);
/* Null does nothing. */
DEDEDOZ_API void dededoz_search_free(dededoz_search search);
DEDEDOZ_API dededoz_result dededoz_search_set(dededoz_search search, dededoz_search_option option, const void* value);
DEDEDOZ_API dededoz_result dededoz_search_get(dededoz_search search, dededoz_search_data key, void* out);
/* Brings the search up to date with its terminal. Internal failures are only logged. */
DEDEDOZ_API dededoz_result dededoz_search_feed(dededoz_search search);
/* Collects the matches found since the last tick; writes the progress when `progress` is not
 * null. Internal failures are only logged. */
DEDEDOZ_API dededoz_result dededoz_search_tick(dededoz_search search, uint32_t* progress);

#ifdef __cplusplus
}
#endif

#endif
