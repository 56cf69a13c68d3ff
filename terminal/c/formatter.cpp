// Selection formatting across the C interface: the terminal formatter with the palette, the
// pen style and the open hyperlink, into a buffer the caller owns.
#include <cstring>

#include "dededoz/formatter.h"
#include "terminal/c/sys.h"
#include "terminal/c/terminal.h"
#include "terminal/formatter/formatter.h"

namespace terminal::c {
namespace {

// The lowest bit of a one-byte flag of a record; the byte may hold anything.
bool formatter_flag(const bool& field) {
  uint8_t byte;
  std::memcpy(&byte, &field, 1);
  return (byte & 1) != 0;
}

// A selection record as a selection of the screen, when both its ends name cells of the
// screen's pages as they are now.
std::optional<Selection> formatter_selection(const Screen& screen, const dededoz_selection& record) {
  std::optional<PageList::Pin> start = pin_from_ref(record.start);
  std::optional<PageList::Pin> end = pin_from_ref(record.end);
  if (!start || !end || !list_holds(screen.pages, start->node) || !list_holds(screen.pages, end->node)) {
    return std::nullopt;
  }
  return Selection{*start, *end, rectangle_bit(record)};
}

}  // namespace
}  // namespace terminal::c

extern "C" {

DEDEDOZ_API dededoz_result dededoz_terminal_selection_format_alloc(dededoz_terminal terminal,
                                                                   const dededoz_allocator* allocator,
                                                                   const dededoz_selection_format_options* options,
                                                                   uint8_t** out_ptr, uint64_t* out_len) {
  namespace tf = terminal::formatter;
  if (out_ptr) *out_ptr = nullptr;
  if (out_len) *out_len = 0;
  if (!out_ptr || !out_len || !terminal || !terminal->model || !options) return DEDEDOZ_INVALID_VALUE;
  if (options->size < 24 || options->format > DEDEDOZ_FORMAT_HTML) return DEDEDOZ_INVALID_VALUE;

  const terminal::Screen& screen = terminal->screen();
  std::optional<terminal::Selection> selection;
  if (const dededoz_selection* record = options->selection) {
    if (!record->start.node || !record->end.node) return DEDEDOZ_INVALID_VALUE;
    selection = terminal::c::formatter_selection(screen, *record);
    if (!selection) return DEDEDOZ_INVALID_VALUE;
  } else {
    selection = screen.current_selection();
    if (!selection) return DEDEDOZ_NO_VALUE;
  }

  tf::TerminalFormatter formatter;
  formatter.terminal = terminal->model;
  formatter.options.format = static_cast<tf::Format>(options->format);
  formatter.options.unwrap = terminal::c::formatter_flag(options->unwrap);
  formatter.options.trim = terminal::c::formatter_flag(options->trim);
  formatter.content = tf::Content::of(*selection);
  formatter.extras.palette = true;
  formatter.extras.screen.style = true;
  formatter.extras.screen.hyperlink = true;

  tf::BufferWriter buffer(terminal::c::sys::adapt(allocator));
  if (!formatter.format(buffer.writer())) return DEDEDOZ_OUT_OF_MEMORY;
  size_t len = 0;
  bool ok = true;
  uint8_t* block = buffer.take_exact(len, ok);
  if (!ok) return DEDEDOZ_OUT_OF_MEMORY;
  *out_ptr = block;
  *out_len = len;
  return DEDEDOZ_OK;
}

}  // extern "C"
