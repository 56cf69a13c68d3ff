// Selection records across the C interface.
#include "dededoz/selection.h"
#include "terminal/c/terminal.h"

extern "C" {

DEDEDOZ_API dededoz_result dededoz_terminal_selection_equal(dededoz_terminal terminal, const dededoz_selection* a,
                                                            const dededoz_selection* b, bool* out) {
  // Only addresses are compared: neither record's pages are followed, so stale records are
  // harmless here.
  if (!terminal || !terminal->model) return DEDEDOZ_INVALID_VALUE;
  if (!a || !a->start.node || !a->end.node) return DEDEDOZ_INVALID_VALUE;
  if (!b || !b->start.node || !b->end.node) return DEDEDOZ_INVALID_VALUE;
  if (!out) return DEDEDOZ_INVALID_VALUE;
  *out = terminal::c::selection_from_record(*a).eql(terminal::c::selection_from_record(*b));
  return DEDEDOZ_OK;
}

}  // extern "C"
