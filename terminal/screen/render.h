#pragma once
// A painter's copy of a terminal's viewport. Once per frame the snapshot is brought up to date
// from the terminal's active screen, then read row by row and cell by cell without touching
// the terminal again. Updating is incremental: only rows the terminal marked as changed are
// copied again, unless something forces a full rebuild (another screen, a new size, a scrolled
// viewport, new colours, a new selection).
//
// Every block of the snapshot comes from the allocator it was made with, and storage is
// reused from one update to the next, so a warmed-up snapshot updates without allocating.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <tuple>

#include "terminal/error.h"
#include "terminal/lib/allocator.h"
#include "terminal/page/page.h"
#include "terminal/page/page_list.h"
#include "terminal/page/style.h"
#include "terminal/screen/color.h"
#include "terminal/screen/screen.h"
#include "terminal/screen/selection.h"

namespace terminal {
struct Terminal;
}

namespace terminal::render {

// A growable array of trivially copyable values whose memory comes from an allocator the
// owner passes in. Growth that fails leaves the list as it was.
template <class T>
struct List {
  T* ptr = nullptr;
  uint32_t len = 0;
  uint32_t cap = 0;

  bool reserve(const lib::Allocator& alloc, uint32_t wanted) {
    if (wanted <= cap) return true;
    void* fresh = alloc.alloc(sizeof(T) * size_t{wanted}, align_log2());
    if (!fresh) return false;
    if (len != 0) std::memcpy(fresh, ptr, sizeof(T) * size_t{len});
    alloc.free(ptr, sizeof(T) * size_t{cap}, align_log2());
    ptr = static_cast<T*>(fresh);
    cap = wanted;
    return true;
  }
  bool push(const lib::Allocator& alloc, const T& value) {
    if (len == cap && !reserve(alloc, grown(cap))) return false;
    ptr[len++] = value;
    return true;
  }
  void release(const lib::Allocator& alloc) {
    alloc.free(ptr, sizeof(T) * size_t{cap}, align_log2());
    *this = {};
  }

  static constexpr uint8_t align_log2() { return static_cast<uint8_t>(__builtin_ctz(alignof(T))); }
  static constexpr uint32_t grown(uint32_t cap) { return cap < 8 ? 8 : (cap > UINT32_MAX / 2 ? UINT32_MAX : cap * 2); }
};

// Arrays of equal length in one block, one array per field: a column-wise list. Entries beyond
// the length hold whatever they held; growing keeps the entries below the length. A plain
// value itself, so lists of these can be moved by copying bytes.
template <class... Ts>
struct Columns {
  void* block = nullptr;
  size_t block_len = 0;
  uint32_t len = 0;
  uint32_t cap = 0;

  template <size_t I>
  using Field = std::tuple_element_t<I, std::tuple<Ts...>>;

  template <size_t I>
  Field<I>* col() const {
    return reinterpret_cast<Field<I>*>(static_cast<std::byte*>(block) + offset(I, cap));
  }

  bool reserve(const lib::Allocator& alloc, uint32_t wanted) {
    if (wanted <= cap) return true;
    const size_t bytes = offset(field_count, wanted);
    void* fresh = alloc.alloc(bytes, block_align_log2);
    if (!fresh) return false;
    for (size_t f = 0; f < field_count && len != 0; ++f) {
      std::memcpy(static_cast<std::byte*>(fresh) + offset(f, wanted), static_cast<std::byte*>(block) + offset(f, cap),
                  sizes[f] * size_t{len});
    }
    alloc.free(block, block_len, block_align_log2);
    block = fresh;
    block_len = bytes;
    cap = wanted;
    return true;
  }
  void release(const lib::Allocator& alloc) {
    alloc.free(block, block_len, block_align_log2);
    *this = {};
  }

 private:
  static constexpr size_t field_count = sizeof...(Ts);
  static constexpr size_t sizes[] = {sizeof(Ts)...};
  static constexpr size_t aligns[] = {alignof(Ts)...};
  static constexpr size_t block_align = std::max({alignof(Ts)...});
  static constexpr uint8_t block_align_log2 = static_cast<uint8_t>(__builtin_ctz(block_align));

  // Where array `field` starts in a block of `n` entries; `field_count` gives the block size.
  static constexpr size_t offset(size_t field, uint32_t n) {
    size_t off = 0;
    for (size_t f = 0; f < field; ++f) off = align_up(off, aligns[f]) + sizes[f] * size_t{n};
    return field < field_count ? align_up(off, aligns[field]) : off;
  }
  static constexpr size_t align_up(size_t n, size_t a) { return (n + a - 1) & ~(a - 1); }
};

// A style over columns [start, end) of one snapshot row.
struct StyleRun {
  style::Style style;
  uint16_t row = 0;
  uint16_t start = 0;
  uint16_t end = 0;

  // Same columns and the same style.
  bool same_as(const StyleRun& o) const { return start == o.start && end == o.end && style.eql(o.style); }
};

// The further code points of a grapheme cell: a range of its row's arena.
struct GraphemeRef {
  uint32_t offset = 0;
  uint32_t len = 0;
};

// The selected columns of a row, both ends included.
struct RowSelection {
  uint16_t start = 0;
  uint16_t end = 0;
  bool present = false;

  bool operator==(const RowSelection&) const = default;
};

// The page row a snapshot row shows; node null for a row not yet bound.
struct RowSource {
  PageList::Node* node = nullptr;
  uint16_t y = 0;
};

struct Cursor {
  CursorShape shape = CursorShape::block;
  bool visible = false;
  bool blinking = false;
  bool further = false;  // copied for the painter; nothing in the terminal sets it yet
  bool in_viewport = false;
  uint16_t x = 0;
  uint16_t y = 0;
  bool on_wide_tail = false;  // the cell left of the cursor is a wide character
};

// The cells of one row, one array per field. A cell's grapheme range counts only when its
// content tag says it has further code points, its style only when its style id is not 0.
using Cells = Columns<page::Cell, GraphemeRef, style::Style>;
enum CellField : size_t { cell_raw, cell_grapheme, cell_style };

using Rows = Columns<List<uint32_t>, RowSource, uint64_t, page::Row, Cells, List<StyleRun>, RowSelection, bool>;
enum RowField : size_t { row_arena, row_source, row_serial, row_raw, row_cells, row_runs, row_selection, row_dirty };

enum class Dirty : uint8_t { none = 0, partial = 1, full = 2 };

struct RenderState {
  lib::Allocator alloc;

  uint16_t cols = 0;
  uint16_t rows = 0;
  Dirty dirty = Dirty::none;
  ScreenSet::Key screen_key = ScreenSet::Key::primary;  // of the last full rebuild
  std::optional<PageList::Pin> viewport_pin;           // top-left of the viewport at the last update
  Cursor cursor;
  color::RGB background{0, 0, 0};
  color::RGB foreground{255, 255, 255};
  std::optional<color::RGB> cursor_color;
  color::Palette palette = color::default_palette();
  // The screen's selection in reading order, as of the last selection pass.
  std::optional<Selection> cached_selection;
  List<StyleRun> pending_runs;  // made by the current update, applied by `end_update`
  Rows row_list;
  // A failed full rebuild leaves rows it never reached; the next update starts over.
  bool full_pending = false;
  // Rows copied from the terminal since the snapshot was made.
  uint64_t rows_rebuilt = 0;

  explicit RenderState(lib::Allocator allocator) : alloc(allocator) {}
  RenderState(const RenderState&) = delete;
  RenderState& operator=(const RenderState&) = delete;
  ~RenderState() { deinit(); }
  void deinit();

  // The first half of an update: copies what changed from the terminal's active screen and
  // clears the terminal's change marks. `OutOfMemory` stops it at once; the marks of what was
  // not copied stay set, and the row that failed stays marked, so the next update does that
  // work again.
  Result<void> begin_update(Terminal& terminal);
  // The second half: writes the styles of the rebuilt rows into their cells.
  void end_update();
  Result<void> update(Terminal& terminal) {
    if (auto ok = begin_update(terminal); !ok) return ok;
    end_update();
    return {};
  }
  // Nothing changed since the last paint: dirty `none` and every row clean.
  void clean();

  uint32_t row_count() const { return row_list.len; }
  std::span<const uint32_t> graphemes(uint32_t row, uint32_t x) const;

 private:
  friend struct RowBuilder;
  bool resize_rows(uint32_t n);
  void release_row(uint32_t index);
  // Works out which columns of each row the screen's selection covers; true when a row lost
  // or changed its part.
  bool selection_pass(const Screen& screen, bool full, bool changed);
};

// Copies one page row into one snapshot row.
struct RowBuilder {
  RenderState& state;

  Result<void> row(const page::Page& page, uint16_t y, uint32_t index);
};

}  // namespace terminal::render
