// Render states across the C interface: making, updating and cleaning the snapshot, and
// reading it through its getter, row iterators and row-cells cursors. Reads allocate nothing.
#include "terminal/c/render.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "terminal/c/sys.h"
#include "terminal/c/terminal.h"
#include "terminal/c/enum_value.h"
#include "terminal/utf8_encode.h"

namespace terminal::c {
namespace {

// Copies parts of a terminal snapshot out to C callers, who name each part by a key. A walk goes
// in steps: update the state, aim a row iterator at it through the state getter, step it, aim a
// cells cursor through the row getter, step that, then read the cell. Walkers are linked into a
// list held by their state, so an update or free can detach them; a detached walker refuses to
// step or read until it is aimed again. Getters check handle and position first, then write
// through the untyped out pointer, whose required type depends on the key.
template <class T>
dededoz_result render_put(void* out, const T& value) {
  std::memcpy(out, &value, sizeof(T));
  return DEDEDOZ_OK;
}

dededoz_rgb render_rgb(const color::RGB& c) { return dededoz_rgb{c.r, c.g, c.b}; }

// A caller-sized record: the size it says it has, read without assuming alignment.
uint64_t render_record_size(const void* out) {
  uint64_t size;
  std::memcpy(&size, out, sizeof(size));
  return size;
}

// Writes one field of a caller-sized record when its last byte lies within `size`.
template <class T>
void render_field(void* out, uint64_t size, size_t offset, const T& value) {
  // A 2-byte field at offset 10 is written when size is 12 and skipped when it is 11. A caller
  // built with a shorter record therefore gets the fields it knows and no write past its end.
  if (offset + sizeof(T) <= size) std::memcpy(static_cast<std::byte*>(out) + offset, &value, sizeof(T));
}

// The handle comes back value-initialised, or null when memory runs out. Its alloc member is not
// set here: the caller must store the allocator afterwards, because render_destroy frees through
// it.
template <class T>
T* render_make(const lib::Allocator& alloc) {
  // The allocator takes the alignment as a power of two, so an alignment of 8 is passed as 3.
  void* mem = alloc.alloc(sizeof(T), static_cast<uint8_t>(__builtin_ctz(alignof(T))));
  return mem ? new (mem) T{} : nullptr;
}

template <class T>
void render_destroy(T* handle) {
  // Copied out first, because the handle's own copy is gone once the destructor has run.
  const lib::Allocator alloc = handle->alloc;
  handle->~T();
  // Size and alignment must match those given at allocation, so the pointer has to be of the
  // handle's exact type.
  alloc.free(handle, sizeof(T), static_cast<uint8_t>(__builtin_ctz(alignof(T))));
}

dededoz_result render_cursor_record(const render::Cursor& cursor, void* out) {
  const uint64_t size = render_record_size(out);
  // Eight bytes is the size field itself. A record of exactly 8 is accepted, and the fields after
  // it are skipped one by one.
  if (size < 8) return DEDEDOZ_INVALID_VALUE;
  using Rec = dededoz_render_state_cursor;
  render_field<bool>(out, size, offsetof(Rec, in_viewport), cursor.in_viewport);
  // Outside the viewport these three fields keep whatever the caller had in them, so in_viewport
  // has to be looked at before they are used.
  if (cursor.in_viewport) {
    render_field<uint16_t>(out, size, offsetof(Rec, viewport_x), cursor.x);
    render_field<uint16_t>(out, size, offsetof(Rec, viewport_y), cursor.y);
    render_field<bool>(out, size, offsetof(Rec, on_wide_tail), cursor.on_wide_tail);
  }
  render_field<bool>(out, size, offsetof(Rec, visible), cursor.visible);
  render_field<bool>(out, size, offsetof(Rec, blinking), cursor.blinking);
  render_field<bool>(out, size, offsetof(Rec, further_flag), cursor.further);
  render_field<uint32_t>(out, size, offsetof(Rec, visual_style), static_cast<uint32_t>(cursor.shape));
  return DEDEDOZ_OK;
}

dededoz_result render_colors_record(const render::RenderState& s, void* out) {
  const uint64_t size = render_record_size(out);
  if (size < 8) return DEDEDOZ_INVALID_VALUE;
  using Rec = dededoz_render_state_colors;
  render_field(out, size, offsetof(Rec, background), render_rgb(s.background));
  render_field(out, size, offsetof(Rec, foreground), render_rgb(s.foreground));
  // Without a cursor colour the caller's bytes stay as they were; cursor_has_value below tells the
  // two cases apart.
  if (s.cursor_color) render_field(out, size, offsetof(Rec, cursor), render_rgb(*s.cursor_color));
  render_field<bool>(out, size, offsetof(Rec, cursor_has_value), s.cursor_color.has_value());
  for (size_t k = 0; k < s.palette.size(); ++k) {
    // Each entry gets its own bounds check, so a record that ends inside the palette receives the
    // leading entries that fit whole.
    render_field(out, size, offsetof(Rec, palette) + k * sizeof(dededoz_rgb), render_rgb(s.palette[k]));
  }
  return DEDEDOZ_OK;
}

// One step of a walk; past the last entry the walk has ended and reads are refused.
bool render_step(int64_t& index, uint32_t count) {
  // Walks start at -1. With a count of 3, three calls give 0, 1 and 2, and the fourth parks the
  // index at 3 and returns false, as does any later call. With a count of 0 the first call already
  // ends the walk. The comparison is made in 64 signed bits so that -1 stays below an unsigned
  // count.
  if (index + 1 < int64_t{count}) {
    ++index;
    return true;
  }
  index = count;
  return false;
}

// The state a walker is aimed at, or null when it is not aimed (or no longer).
const render::RenderState* render_owner(const RenderAim& aim) { return aim.owner ? &aim.owner->state : nullptr; }

// A palette colour is looked up in the palette passed in, so the result follows the snapshot's
// palette and not one fixed when the cell was written. No colour set gives an empty result, which
// the cell getter reports as an invalid value.
std::optional<color::RGB> render_resolve(const style::Color& c, const color::Palette& palette) {
  switch (c.tag) {
    case style::ColorTag::none: return std::nullopt;
    case style::ColorTag::palette: return palette[c.index()];
    case style::ColorTag::rgb: return color::RGB{c.r(), c.g(), c.b()};
  }
  // Reached just for a tag outside the three cases, which counts as no colour.
  return std::nullopt;
}


// A cell's text as UTF-8 into the caller's buffer.
dededoz_result render_cell_text(page::Cell cell, std::span<const uint32_t> extra, void* out) {
  // The record is copied in and, by finish, copied back on every path, so it needs no alignment
  // and len is set whatever the result.
  dededoz_render_state_cell_text rec;
  std::memcpy(&rec, out, sizeof(rec));
  auto finish = [&](size_t len, dededoz_result result) {
    rec.len = len;
    std::memcpy(out, &rec, sizeof(rec));
    return result;
  };
  // An empty cell succeeds with length 0 even when the caller gave no buffer.
  if (!cell.has_text()) return finish(0, DEDEDOZ_OK);
  const uint32_t base = cell.codepoint();
  // A lone ASCII character is one byte and needs none of the checks below.
  if (base < 0x80 && extra.empty()) {
    if (!rec.ptr || rec.cap == 0) return finish(1, DEDEDOZ_OUT_OF_SPACE);
    rec.ptr[0] = static_cast<uint8_t>(base);
    return finish(1, DEDEDOZ_OK);
  }
  if (base >= 0x110000) return finish(0, DEDEDOZ_INVALID_VALUE);
  // The full length is summed before anything is written. The letter e with U+0301 needs 1 + 2 = 3
  // bytes; a capacity of 2 returns DEDEDOZ_OUT_OF_SPACE with len 3 and leaves the buffer
  // untouched.
  size_t total = utf8::length(base);
  for (uint32_t cp : extra) {
    // The code point sits in the low 21 bits. That mask still lets through values up to 0x1FFFFF,
    // hence the range check after it.
    cp &= 0x1FFFFF;
    if (cp >= 0x110000) return finish(0, DEDEDOZ_INVALID_VALUE);
    total += utf8::length(cp);
  }
  if (!rec.ptr || rec.cap < total) return finish(total, DEDEDOZ_OUT_OF_SPACE);
  auto surrogate = [](uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; };
  // Surrogates have no valid UTF-8 form. Base and extras are both tested before the first byte
  // goes out, so a refused cell leaves no partial text behind.
  if (surrogate(base)) return finish(0, DEDEDOZ_INVALID_VALUE);
  for (uint32_t cp : extra) {
    if (surrogate(cp & 0x1FFFFF)) return finish(0, DEDEDOZ_INVALID_VALUE);
  }
  // No bounds check is needed while writing, since the total was already compared with the
  // capacity.
  uint8_t* at = rec.ptr + utf8::encode(base, rec.ptr);
  for (uint32_t cp : extra) at += utf8::encode(cp & 0x1FFFFF, at);
  return finish(total, DEDEDOZ_OK);
}

// A cell's code points into the caller's buffer, which must hold them all.
dededoz_result render_cell_codepoints(page::Cell cell, std::span<const uint32_t> extra, void* out) {
  dededoz_render_state_cell_codepoints rec;
  std::memcpy(&rec, out, sizeof(rec));
  // Counts code points, not bytes, and the capacity is compared in the same unit.
  const size_t n = cell.has_text() ? 1 + extra.size() : 0;
  dededoz_result result = DEDEDOZ_OK;
  // A cell without text succeeds with no buffer at all.
  if (n != 0 && (!rec.ptr || rec.cap < n)) {
    result = DEDEDOZ_OUT_OF_SPACE;
  } else if (n != 0) {
    rec.ptr[0] = cell.codepoint();
    for (size_t k = 0; k < extra.size(); ++k) rec.ptr[1 + k] = extra[k] & 0x1FFFFF;
  }
  // The needed count is stored on failure too, so a caller can ask with a null pointer, allocate
  // and call again.
  rec.len = n;
  std::memcpy(out, &rec, sizeof(rec));
  return result;
}

}  // namespace

// Links this walker in at the head of the state's list. The list holds the walker's own address,
// so a walker must not be moved or released while it is aimed.
void RenderAim::aim(dededoz_render_state state) {
  // Leaving the old list first keeps a walker in one list at a time, even when it is aimed at the
  // same state again.
  unaim();
  owner = state;
  next = state->aimed;
  if (next) next->prev = this;
  state->aimed = this;
}

// Does nothing on a walker that is not aimed, so it can be called before every free or new aim.
void RenderAim::unaim() {
  if (!owner) return;
  if (prev) {
    prev->next = next;
  } else {
    // With no previous walker this one is the head, so the state's own pointer has to move on.
    owner->aimed = next;
  }
  if (next) next->prev = prev;
  owner = nullptr;
  // Cleared links matter for the next aim, which puts the walker at the head and relies on prev
  // being null.
  prev = next = nullptr;
}

}  // namespace terminal::c

extern "C" {

DEDEDOZ_API dededoz_result dededoz_render_state_new(const dededoz_allocator* allocator, dededoz_render_state* out) {
  if (!out) return DEDEDOZ_INVALID_VALUE;
  const terminal::lib::Allocator alloc = terminal::c::sys::adapt(allocator);
  void* mem = alloc.alloc(sizeof(dededoz_render_state_impl), static_cast<uint8_t>(__builtin_ctz(alignof(dededoz_render_state_impl))));
  *out = mem ? new (mem) dededoz_render_state_impl(alloc) : nullptr;
  // On failure the caller's handle has been set to null rather than left unset.
  return *out ? DEDEDOZ_OK : DEDEDOZ_OUT_OF_MEMORY;
}

DEDEDOZ_API void dededoz_render_state_free(dededoz_render_state state) {
  if (!state) return;
  // Walkers may outlive the state. Detaching them first makes their later reads fail cleanly and
  // keeps their own free from touching released memory.
  state->unaim_all();
  terminal::c::render_destroy(state);
}

DEDEDOZ_API dededoz_result dededoz_render_state_update(dededoz_render_state state, dededoz_terminal terminal) {
  if (!state || !terminal || !terminal->model) return DEDEDOZ_INVALID_VALUE;
  // Rows may move or go: whatever was aimed at them must be aimed again.
  state->unaim_all();
  // The walkers are detached by now even if the update runs out of memory, so they need aiming
  // again in either case.
  return state->state.update(*terminal->model) ? DEDEDOZ_OK : DEDEDOZ_OUT_OF_MEMORY;
}

DEDEDOZ_API dededoz_result dededoz_render_state_clean(dededoz_render_state state) {
  if (!state) return DEDEDOZ_INVALID_VALUE;
  // Unlike an update this leaves walkers aimed, so a caller can clean the state in the middle of a
  // walk.
  state->state.clean();
  return DEDEDOZ_OK;
}

DEDEDOZ_API dededoz_result dededoz_render_state_get(dededoz_render_state state, dededoz_render_state_data key,
                                                    void* out) {
  using terminal::c::render_put;
  using terminal::c::render_rgb;
  if (!state || !out) return DEDEDOZ_INVALID_VALUE;
  const terminal::render::RenderState& s = state->state;
  const terminal::render::Cursor& cursor = s.cursor;
  switch (terminal::c::enum_value(key)) {
    case DEDEDOZ_RENDER_STATE_DATA_COLS: return render_put<uint16_t>(out, s.cols);
    case DEDEDOZ_RENDER_STATE_DATA_ROWS: return render_put<uint16_t>(out, s.rows);
    case DEDEDOZ_RENDER_STATE_DATA_DIRTY: return render_put<uint32_t>(out, static_cast<uint32_t>(s.dirty));
    case DEDEDOZ_RENDER_STATE_DATA_ROW_ITERATOR: {
      // For this key out is an input: it points to an existing iterator handle, which is re-aimed
      // in place and not replaced.
      dededoz_render_state_row_iterator it = *static_cast<dededoz_render_state_row_iterator*>(out);
      if (!it) return DEDEDOZ_INVALID_VALUE;
      it->aim.aim(state);
      // Before the first row, so the iterator has to be stepped once before a row can be read.
      it->index = -1;
      it->count = s.row_count();
      return DEDEDOZ_OK;
    }
    case DEDEDOZ_RENDER_STATE_DATA_COLOR_BACKGROUND: return render_put(out, render_rgb(s.background));
    case DEDEDOZ_RENDER_STATE_DATA_COLOR_FOREGROUND: return render_put(out, render_rgb(s.foreground));
    case DEDEDOZ_RENDER_STATE_DATA_COLOR_CURSOR:
      // A missing cursor colour is an error here; the has-value key below asks without failing.
      if (!s.cursor_color) return DEDEDOZ_INVALID_VALUE;
      return render_put(out, render_rgb(*s.cursor_color));
    case DEDEDOZ_RENDER_STATE_DATA_COLOR_CURSOR_HAS_VALUE: return render_put<bool>(out, s.cursor_color.has_value());
    case DEDEDOZ_RENDER_STATE_DATA_COLOR_PALETTE: {
      dededoz_rgb entries[256];
      for (size_t k = 0; k < s.palette.size(); ++k) entries[k] = render_rgb(s.palette[k]);
      // The whole array is copied, so out must have room for 256 entries.
      return render_put(out, entries);
    }
    case DEDEDOZ_RENDER_STATE_DATA_CURSOR_VISUAL_STYLE: return render_put<uint32_t>(out, static_cast<uint32_t>(cursor.shape));
    case DEDEDOZ_RENDER_STATE_DATA_CURSOR_VISIBLE: return render_put<bool>(out, cursor.visible);
    case DEDEDOZ_RENDER_STATE_DATA_CURSOR_BLINKING: return render_put<bool>(out, cursor.blinking);
    case DEDEDOZ_RENDER_STATE_DATA_CURSOR_FURTHER_FLAG: return render_put<bool>(out, cursor.further);
    case DEDEDOZ_RENDER_STATE_DATA_CURSOR_IN_VIEWPORT: return render_put<bool>(out, cursor.in_viewport);
    case DEDEDOZ_RENDER_STATE_DATA_CURSOR_VIEWPORT_X:
      // A position exists just while the cursor is in the viewport; otherwise out is not written.
      return cursor.in_viewport ? render_put<uint16_t>(out, cursor.x) : DEDEDOZ_INVALID_VALUE;
    case DEDEDOZ_RENDER_STATE_DATA_CURSOR_VIEWPORT_Y:
      return cursor.in_viewport ? render_put<uint16_t>(out, cursor.y) : DEDEDOZ_INVALID_VALUE;
    case DEDEDOZ_RENDER_STATE_DATA_CURSOR_ON_WIDE_TAIL:
      return cursor.in_viewport ? render_put<bool>(out, cursor.on_wide_tail) : DEDEDOZ_INVALID_VALUE;
    case DEDEDOZ_RENDER_STATE_DATA_CURSOR: return terminal::c::render_cursor_record(cursor, out);
    case DEDEDOZ_RENDER_STATE_DATA_COLORS: return terminal::c::render_colors_record(s, out);
    // Every snapshot covers exactly the viewport: no rows above or below are asked for or held.
    case DEDEDOZ_RENDER_STATE_DATA_EXTRA_ROWS_HELD:
    case DEDEDOZ_RENDER_STATE_DATA_EXTRA_ROWS_REQUESTED: return render_put<uint32_t>(out, 0);
    default: return DEDEDOZ_INVALID_VALUE;
  }
}

DEDEDOZ_API dededoz_result dededoz_render_state_row_iterator_new(const dededoz_allocator* allocator,
                                                                 dededoz_render_state_row_iterator* out) {
  if (!out) return DEDEDOZ_INVALID_VALUE;
  const terminal::lib::Allocator alloc = terminal::c::sys::adapt(allocator);
  *out = terminal::c::render_make<dededoz_render_state_row_iterator_impl>(alloc);
  if (!*out) return DEDEDOZ_OUT_OF_MEMORY;
  (*out)->alloc = alloc;
  return DEDEDOZ_OK;
}

DEDEDOZ_API void dededoz_render_state_row_iterator_free(dededoz_render_state_row_iterator iterator) {
  if (!iterator) return;
  // Must come before the destroy, or the state's list would keep a pointer into freed memory.
  iterator->aim.unaim();
  terminal::c::render_destroy(iterator);
}

DEDEDOZ_API bool dededoz_render_state_row_iterator_next(dededoz_render_state_row_iterator iterator) {
  // An iterator that lost its state returns false, the same answer as the end of a walk.
  return iterator && iterator->aim.owner && terminal::c::render_step(iterator->index, iterator->count);
}

DEDEDOZ_API dededoz_result dededoz_render_state_row_get(dededoz_render_state_row_iterator iterator,
                                                        dededoz_render_state_row_data key, void* out) {
  using terminal::c::render_put;
  namespace render = terminal::render;
  if (!iterator || !out) return DEDEDOZ_INVALID_VALUE;
  const render::RenderState* s = terminal::c::render_owner(iterator->aim);
  // Refuses both ends of a walk: -1 before the first step and count after the last. The narrowing
  // below depends on this check.
  if (!s || iterator->index < 0 || iterator->index >= int64_t{iterator->count}) return DEDEDOZ_INVALID_VALUE;
  const auto i = static_cast<uint32_t>(iterator->index);
  const render::Rows& rows = s->row_list;
  switch (terminal::c::enum_value(key)) {
    case DEDEDOZ_RENDER_STATE_ROW_DATA_DIRTY: return render_put<bool>(out, rows.col<render::row_dirty>()[i]);
    case DEDEDOZ_RENDER_STATE_ROW_DATA_RAW: return render_put<uint64_t>(out, rows.col<render::row_raw>()[i].raw);
    case DEDEDOZ_RENDER_STATE_ROW_DATA_CELLS: {
      dededoz_render_state_row_cells cells = *static_cast<dededoz_render_state_row_cells*>(out);
      if (!cells) return DEDEDOZ_INVALID_VALUE;
      // The cursor is aimed at the state, not at the iterator, and remembers its row. The iterator
      // may then step on or be freed while the cells are still being read.
      cells->aim.aim(iterator->aim.owner);
      cells->row = i;
      cells->index = -1;
      cells->count = rows.col<render::row_cells>()[i].len;
      // Copied here so that the selected key can be answered for each cell without going back to
      // the row.
      cells->selection = rows.col<render::row_selection>()[i];
      return DEDEDOZ_OK;
    }
    case DEDEDOZ_RENDER_STATE_ROW_DATA_SELECTION: {
      // This record must be whole, unlike the cursor and colour records, which are filled as far
      // as they reach.
      if (terminal::c::render_record_size(out) < sizeof(dededoz_render_state_row_selection)) return DEDEDOZ_INVALID_VALUE;
      const render::RowSelection& sel = rows.col<render::row_selection>()[i];
      // No selection has its own result code, and the start and end in the record are left alone.
      if (!sel.present) return DEDEDOZ_NO_VALUE;
      auto* rec = static_cast<std::byte*>(out);
      std::memcpy(rec + offsetof(dededoz_render_state_row_selection, start), &sel.start, sizeof(sel.start));
      std::memcpy(rec + offsetof(dededoz_render_state_row_selection, end), &sel.end, sizeof(sel.end));
      return DEDEDOZ_OK;
    }
    case DEDEDOZ_RENDER_STATE_ROW_DATA_RAW_CELLS: {
      static const uint64_t render_no_cells = 0;
      const render::Cells& cells = rows.col<render::row_cells>()[i];
      // Points into the snapshot's storage and copies no cells, so it must not be used after the
      // state is updated or freed. An empty row gets the address of a static zero, which keeps the
      // pointer non-null with a length of 0.
      const uint64_t* ptr = cells.len != 0 ? &cells.col<render::cell_raw>()->raw : &render_no_cells;
      return render_put(out, dededoz_render_state_row_raw_cells{ptr, cells.len});
    }
    case DEDEDOZ_RENDER_STATE_ROW_DATA_NUMBER: return render_put<int32_t>(out, static_cast<int32_t>(i));
    case DEDEDOZ_RENDER_STATE_ROW_DATA_IDENTITY: {
      const render::RowSource& src = rows.col<render::row_source>()[i];
      // The source row is stored plus one so that 0 can mean no source: row 0 becomes 1. Widening
      // to 64 bits before the addition keeps the largest row from wrapping.
      return render_put(out, dededoz_render_state_row_identity{rows.col<render::row_serial>()[i],
                                                               src.node ? uint64_t{src.y} + 1 : 0});
    }
    default: return DEDEDOZ_INVALID_VALUE;
  }
}

DEDEDOZ_API dededoz_result dededoz_render_state_row_cells_new(const dededoz_allocator* allocator,
                                                              dededoz_render_state_row_cells* out) {
  if (!out) return DEDEDOZ_INVALID_VALUE;
  const terminal::lib::Allocator alloc = terminal::c::sys::adapt(allocator);
  *out = terminal::c::render_make<dededoz_render_state_row_cells_impl>(alloc);
  if (!*out) return DEDEDOZ_OUT_OF_MEMORY;
  (*out)->alloc = alloc;
  return DEDEDOZ_OK;
}

DEDEDOZ_API void dededoz_render_state_row_cells_free(dededoz_render_state_row_cells cells) {
  if (!cells) return;
  // As with the row iterator, the cursor has to leave the state's list before its memory goes.
  cells->aim.unaim();
  terminal::c::render_destroy(cells);
}

DEDEDOZ_API bool dededoz_render_state_row_cells_next(dededoz_render_state_row_cells cells) {
  return cells && cells->aim.owner && terminal::c::render_step(cells->index, cells->count);
}

DEDEDOZ_API dededoz_result dededoz_render_state_row_cells_get(dededoz_render_state_row_cells cells,
                                                              dededoz_render_state_cell_data key, void* out) {
  using terminal::c::render_put;
  using terminal::c::render_rgb;
  namespace render = terminal::render;
  using terminal::page::ContentTag;
  if (!cells || !out) return DEDEDOZ_INVALID_VALUE;
  const render::RenderState* s = terminal::c::render_owner(cells->aim);
  if (!s || cells->index < 0 || cells->index >= int64_t{cells->count}) return DEDEDOZ_INVALID_VALUE;
  const auto x = static_cast<uint32_t>(cells->index);
  const render::Cells& row = s->row_list.col<render::row_cells>()[cells->row];
  const terminal::page::Cell cell = row.col<render::cell_raw>()[x];
  // Style id 0 marks a cell without styling. Its entry in the style column is then not consulted:
  // the style key returns a default style and the colour keys find no style colour.
  const bool styled = cell.style_id() != 0;
  const terminal::style::Style& style = row.col<render::cell_style>()[x];
  // Run just by the keys that need the extra code points; the others skip the grapheme lookup.
  auto extra = [&] {
    return cell.has_grapheme() ? s->graphemes(cells->row, x) : std::span<const uint32_t>{};
  };
  auto color = [&](const std::optional<terminal::color::RGB>& c) {
    return c ? render_put(out, render_rgb(*c)) : DEDEDOZ_INVALID_VALUE;
  };
  switch (terminal::c::enum_value(key)) {
    case DEDEDOZ_RENDER_STATE_CELL_DATA_RAW: return render_put<uint64_t>(out, cell.raw);
    case DEDEDOZ_RENDER_STATE_CELL_DATA_STYLE:
      return render_put(out, terminal::c::style_record(styled ? style : terminal::style::Style{}));
    case DEDEDOZ_RENDER_STATE_CELL_DATA_CODEPOINT_COUNT:
      return render_put<uint32_t>(out, cell.has_text() ? static_cast<uint32_t>(1 + extra().size()) : 0);
    case DEDEDOZ_RENDER_STATE_CELL_DATA_CODEPOINTS: return terminal::c::render_cell_codepoints(cell, extra(), out);
    case DEDEDOZ_RENDER_STATE_CELL_DATA_BACKGROUND:
      // A cell can hold a background colour in its own content, and that wins over the style's.
      // Other cells fall back to the style, and the key fails when there is no colour there
      // either.
      switch (cell.content_tag()) {
        case ContentTag::bg_color_palette: return render_put(out, render_rgb(s->palette[cell.color_palette()]));
        case ContentTag::bg_color_rgb: {
          const uint32_t rgb = cell.color_rgb();
          // Red is in the lowest byte: 0x332211 gives red 0x11, green 0x22 and blue 0x33.
          return render_put(out, dededoz_rgb{static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                                             static_cast<uint8_t>(rgb >> 16)});
        }
        default: return styled ? color(terminal::c::render_resolve(style.bg_color, s->palette)) : DEDEDOZ_INVALID_VALUE;
      }
    case DEDEDOZ_RENDER_STATE_CELL_DATA_FOREGROUND:
      return styled ? color(terminal::c::render_resolve(style.fg_color, s->palette)) : DEDEDOZ_INVALID_VALUE;
    case DEDEDOZ_RENDER_STATE_CELL_DATA_SELECTED:
      // Both ends are included: a selection from 2 to 4 covers columns 2, 3 and 4.
      return render_put<bool>(out, cells->selection.present && cells->selection.start <= x && x <= cells->selection.end);
    case DEDEDOZ_RENDER_STATE_CELL_DATA_HAS_STYLING: return render_put<bool>(out, styled);
    case DEDEDOZ_RENDER_STATE_CELL_DATA_TEXT: return terminal::c::render_cell_text(cell, extra(), out);
    default: return DEDEDOZ_INVALID_VALUE;
  }
}

}  // extern "C"
