// Points, grid references and the raw row and cell records.
#include <cstring>

#include "dededoz/grid_ref.h"
#include "terminal/c/terminal.h"

namespace terminal::c {
namespace {

// Reads single cells and rows of a terminal's screen for C callers. A point is resolved to a pin
// and handed out as a grid reference, which the reference calls turn back into a pin before they
// read. Cells and rows leave as raw 64-bit values, and the two get functions decode those by key
// without touching the terminal again. Text and hyperlink addresses go into a buffer of the
// caller's, with the needed length reported even when the buffer is too small.
template <class T>
void grid_put(void* out, T value) {
  // A byte copy puts no alignment demand on out. The caller must have sizeof(T) bytes there, and T
  // depends on the key asked for.
  std::memcpy(out, &value, sizeof(T));
}

}  // namespace
}  // namespace terminal::c

extern "C" {

DEDEDOZ_API dededoz_result dededoz_terminal_grid_ref(dededoz_terminal terminal, const dededoz_point* point,
                                                     dededoz_grid_ref* out) {
  // The tag is range-checked here because the cast below takes it by number.
  if (!terminal || !point || point->tag > DEDEDOZ_POINT_TAG_HISTORY) return DEDEDOZ_INVALID_VALUE;
  const terminal::point::Point pt{static_cast<terminal::point::Tag>(point->tag), {point->x, point->y}};
  std::optional<terminal::PageList::Pin> pin = terminal->screen().pages.pin(pt);
  if (!pin) return DEDEDOZ_INVALID_VALUE;
  // With a null out the call still tells whether the point names a cell.
  if (out) *out = terminal::c::ref_from_pin(*pin);
  return DEDEDOZ_OK;
}

// The reverse of dededoz_terminal_grid_ref: finds the coordinate a reference has when counted in
// the area that tag names.
DEDEDOZ_API dededoz_result dededoz_terminal_point_from_grid_ref(dededoz_terminal terminal, const dededoz_grid_ref* ref,
                                                                uint32_t tag, dededoz_point_coordinate* out) {
  if (!terminal || !ref || !ref->node || tag > DEDEDOZ_POINT_TAG_HISTORY) return DEDEDOZ_INVALID_VALUE;
  std::optional<terminal::PageList::Pin> pin = terminal::c::pin_from_ref(*ref);
  if (!pin) return DEDEDOZ_INVALID_VALUE;
  std::optional<terminal::point::Coordinate> coord =
      terminal->screen().pages.point_from_pin(static_cast<terminal::point::Tag>(tag), *pin);
  // A reference that resolves but has no coordinate under this tag gives NO_VALUE, kept apart from
  // the INVALID_VALUE of a bad argument.
  if (!coord) return DEDEDOZ_NO_VALUE;
  if (out) *out = dededoz_point_coordinate{coord->x, coord->y};
  return DEDEDOZ_OK;
}

// The value is a snapshot for dededoz_cell_get; later changes to the grid do not show in it.
DEDEDOZ_API dededoz_result dededoz_grid_ref_cell(const dededoz_grid_ref* ref, uint64_t* out) {
  if (!ref) return DEDEDOZ_INVALID_VALUE;
  std::optional<terminal::PageList::Pin> pin = terminal::c::pin_from_ref(*ref);
  if (!pin) return DEDEDOZ_INVALID_VALUE;
  if (out) *out = pin->cell().raw;
  return DEDEDOZ_OK;
}

// As with cells, the row value is a snapshot, to be decoded with dededoz_row_get.
DEDEDOZ_API dededoz_result dededoz_grid_ref_row(const dededoz_grid_ref* ref, uint64_t* out) {
  if (!ref) return DEDEDOZ_INVALID_VALUE;
  std::optional<terminal::PageList::Pin> pin = terminal::c::pin_from_ref(*ref);
  if (!pin) return DEDEDOZ_INVALID_VALUE;
  if (out) *out = pin->row().raw;
  return DEDEDOZ_OK;
}

DEDEDOZ_API dededoz_result dededoz_grid_ref_style(const dededoz_grid_ref* ref, dededoz_style* out) {
  if (!ref) return DEDEDOZ_INVALID_VALUE;
  std::optional<terminal::PageList::Pin> pin = terminal::c::pin_from_ref(*ref);
  if (!pin) return DEDEDOZ_INVALID_VALUE;
  // Tested after the reference is resolved, so a null out still checks the reference.
  if (!out) return DEDEDOZ_OK;
  // Style ids are looked up in the table of the cell's own page, so an id must not be carried over
  // to another page.
  const uint16_t id = pin->cell().style_id();
  const terminal::page::Page& page = pin->page();
  // A cell whose style id the page does not hold reads as unstyled rather than out of bounds.
  const bool known = id != 0 && id < page.styles.item_capacity;
  *out = terminal::c::style_record(known ? page.styles.get(page.memory, id) : terminal::style::Style{});
  return DEDEDOZ_OK;
}

DEDEDOZ_API dededoz_result dededoz_grid_ref_graphemes(const dededoz_grid_ref* ref, uint32_t* buf, size_t cap,
                                                      size_t* out_len) {
  if (!ref || !out_len) return DEDEDOZ_INVALID_VALUE;
  std::optional<terminal::PageList::Pin> pin = terminal::c::pin_from_ref(*ref);
  if (!pin) return DEDEDOZ_INVALID_VALUE;
  const terminal::page::Cell& cell = pin->cell();
  // A cell without text succeeds with length 0, even when buf is null.
  if (!cell.has_text()) {
    *out_len = 0;
    return DEDEDOZ_OK;
  }
  std::span<const uint32_t> rest;
  if (cell.has_grapheme()) rest = pin->page().lookup_grapheme(cell);
  // The base codepoint plus the ones stored beside it. A letter with two combining marks gives 3;
  // with cap 2 the caller gets OUT_OF_SPACE and a length of 3 to retry with.
  const size_t n = 1 + rest.size();
  *out_len = n;
  // Checked before the first write, so a short buffer is left untouched rather than partly filled.
  if (!buf || cap < n) return DEDEDOZ_OUT_OF_SPACE;
  buf[0] = cell.codepoint();
  // Keeps the low 21 bits, which is enough for the highest Unicode codepoint, 0x10FFFF.
  for (size_t i = 0; i < rest.size(); ++i) buf[1 + i] = rest[i] & 0x1FFFFF;
  return DEDEDOZ_OK;
}

DEDEDOZ_API dededoz_result dededoz_grid_ref_hyperlink_uri(const dededoz_grid_ref* ref, uint8_t* buf, size_t len,
                                                          size_t* out_len) {
  if (!ref || !out_len) return DEDEDOZ_INVALID_VALUE;
  std::optional<terminal::PageList::Pin> pin = terminal::c::pin_from_ref(*ref);
  if (!pin) return DEDEDOZ_INVALID_VALUE;
  const terminal::page::Cell& cell = pin->cell();
  *out_len = 0;
  if (!cell.hyperlink()) return DEDEDOZ_OK;
  terminal::page::Page& page = pin->page();
  std::optional<uint16_t> id = page.lookup_hyperlink(cell);
  // An id that is missing, zero or beyond the set's capacity reads as no hyperlink: success with
  // length 0.
  if (!id || *id == 0 || *id >= page.hyperlink_set.item_capacity) return DEDEDOZ_OK;
  const std::string_view uri = page.hyperlink_set.get(page.memory, *id).uri.view(page.memory);
  *out_len = uri.size();
  // The length is already stored, so a first call with a null buf learns the size to allocate. A
  // null buf gives OUT_OF_SPACE even for an empty address.
  if (!buf || len < uri.size()) return DEDEDOZ_OUT_OF_SPACE;
  // An empty view may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!uri.empty()) std::memcpy(buf, uri.data(), uri.size());
  return DEDEDOZ_OK;
}

DEDEDOZ_API dededoz_result dededoz_row_get(uint64_t row, uint32_t key, void* out) {
  using terminal::c::grid_put;
  if (!out) return DEDEDOZ_INVALID_VALUE;
  const terminal::page::Row r{row};
  // The key fixes how much is written: one bool for the flags, 32 bits for the semantic prompt.
  switch (key) {
    case DEDEDOZ_ROW_DATA_WRAP: grid_put<bool>(out, r.wrap()); break;
    case DEDEDOZ_ROW_DATA_WRAP_CONTINUATION: grid_put<bool>(out, r.wrap_continuation()); break;
    case DEDEDOZ_ROW_DATA_GRAPHEME: grid_put<bool>(out, r.grapheme()); break;
    case DEDEDOZ_ROW_DATA_STYLED: grid_put<bool>(out, r.styled()); break;
    case DEDEDOZ_ROW_DATA_HYPERLINK: grid_put<bool>(out, r.hyperlink()); break;
    case DEDEDOZ_ROW_DATA_SEMANTIC_PROMPT: grid_put<uint32_t>(out, static_cast<uint32_t>(r.semantic_prompt())); break;
    case DEDEDOZ_ROW_DATA_KITTY_VIRTUAL_PLACEHOLDER: grid_put<bool>(out, r.kitty_virtual_placeholder()); break;
    case DEDEDOZ_ROW_DATA_DIRTY: grid_put<bool>(out, r.dirty()); break;
    // An unknown key leaves out unwritten.
    default: return DEDEDOZ_INVALID_VALUE;
  }
  return DEDEDOZ_OK;
}

DEDEDOZ_API dededoz_result dededoz_cell_get(uint64_t cell, uint32_t key, void* out) {
  using terminal::c::grid_put;
  if (!out) return DEDEDOZ_INVALID_VALUE;
  const terminal::page::Cell c{cell};
  // Bit 1 of the raw value decides: low bits 00 and 01 count as text, 10 and 11 do not. Without
  // this test, a cell holding something else would have those bits reported as a codepoint.
  const bool text_tag = (cell & 2) == 0;
  switch (key) {
    case DEDEDOZ_CELL_DATA_CODEPOINT: grid_put<uint32_t>(out, text_tag ? c.codepoint() : 0); break;
    case DEDEDOZ_CELL_DATA_CONTENT_TAG: grid_put<uint32_t>(out, static_cast<uint32_t>(c.content_tag())); break;
    case DEDEDOZ_CELL_DATA_WIDE: grid_put<uint32_t>(out, static_cast<uint32_t>(c.wide())); break;
    case DEDEDOZ_CELL_DATA_HAS_TEXT: grid_put<bool>(out, text_tag && c.codepoint() != 0); break;
    case DEDEDOZ_CELL_DATA_HAS_STYLING: grid_put<bool>(out, c.style_id() != 0); break;
    case DEDEDOZ_CELL_DATA_STYLE_ID: grid_put<uint16_t>(out, c.style_id()); break;
    case DEDEDOZ_CELL_DATA_HAS_HYPERLINK: grid_put<bool>(out, c.hyperlink()); break;
    case DEDEDOZ_CELL_DATA_PROTECTED: grid_put<bool>(out, c.protected_()); break;
    case DEDEDOZ_CELL_DATA_SEMANTIC_CONTENT: grid_put<uint32_t>(out, static_cast<uint32_t>(c.semantic_content())); break;
    // The colour keys do not look at the content tag, so a caller asks for CONTENT_TAG first to
    // know whether the cell holds such a colour.
    case DEDEDOZ_CELL_DATA_COLOR_PALETTE: grid_put<uint8_t>(out, c.color_palette()); break;
    case DEDEDOZ_CELL_DATA_COLOR_RGB: {
      const uint32_t rgb = c.color_rgb();
      // The lowest byte goes to the first field: 0x332211 becomes 0x11, 0x22, 0x33.
      grid_put(out, dededoz_rgb{static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16)});
      break;
    }
    default: return DEDEDOZ_INVALID_VALUE;
  }
  return DEDEDOZ_OK;
}

}  // extern "C"
