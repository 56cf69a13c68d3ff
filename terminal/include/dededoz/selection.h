/* A selection of cells of one screen: where it began (start), where it ends now (end) and
 * whether it is a rectangle. The two ends are not kept in reading order. A record whose start or
 * end names no page holds no selection. */
#ifndef DEDEDOZ_SELECTION_H
#define DEDEDOZ_SELECTION_H

#include "dededoz/common.h"
#include "dededoz/grid_ref.h"
#include "dededoz/terminal.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  uint64_t size; /* 64 */
  dededoz_grid_ref start;
  dededoz_grid_ref end;
  bool rectangle; /* only the lowest bit is read */
  uint8_t _padding[7];
} dededoz_selection;

/* Writes 1 to `out` when `a` and `b` have the same start, the same end and the same rectangle
 * flag, else 0. Start is compared with start and end with end. */
DEDEDOZ_API dededoz_result dededoz_terminal_selection_equal(dededoz_terminal terminal, const dededoz_selection* a,
                                                            const dededoz_selection* b, bool* out);

#ifdef __cplusplus
}
#endif

#endif
