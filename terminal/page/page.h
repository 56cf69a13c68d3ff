#pragma once
// A page: one 16 KiB-aligned block holding a fixed number of rows of 64-bit cells and
// everything they refer to (interned styles, grapheme code points, interned hyperlinks and
// their strings). Inside the block nothing is a pointer: every reference is a 32-bit offset
// from the block's start, so a page is copied with one memory copy.
//
// Block layout: the row array at 0, the cell array at rows × 8 rounded up to 128, then the
// data region: style set, grapheme chunk allocator, grapheme map, string chunk allocator,
// hyperlink set, hyperlink map.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "terminal/error.h"
#include "terminal/page/bitmap_allocator.h"
#include "terminal/page/hash_map.h"
#include "terminal/page/hyperlink.h"
#include "terminal/page/ref_counted_set.h"
#include "terminal/page/style.h"

namespace terminal::page {

// The sizing of a page. Copied by value.
struct Capacity {
  uint32_t grapheme_bytes = 8192;  // bytes of 16-byte chunks for grapheme code points
  uint32_t string_bytes = 2048;    // bytes of 32-byte chunks for hyperlink strings
  uint16_t cols = 215;
  uint16_t rows = 215;
  uint16_t styles = 128;          // wanted number of distinct styles
  uint16_t hyperlink_bytes = 192;  // 48 bytes per hyperlink

  // The same block size traded for another column count: as many rows as fit.
  // `OutOfMemory` when not even one row of that width fits.
  Result<Capacity> adjust(std::optional<uint16_t> new_cols) const;

  bool operator==(const Capacity&) const = default;
};
static_assert(sizeof(Capacity) == 16);

inline constexpr Capacity std_capacity{};
inline constexpr uint32_t block_align = 16 * 1024;

enum class ContentTag : uint8_t { codepoint = 0, codepoint_grapheme = 1, bg_color_palette = 2, bg_color_rgb = 3 };
enum class Wide : uint8_t { narrow = 0, wide = 1, spacer_tail = 2, spacer_head = 3 };
enum class SemanticContent : uint8_t { output = 0, input = 1, prompt = 2 };
enum class SemanticPrompt : uint8_t { none = 0, prompt = 1, prompt_continuation = 2 };

// The placeholder code point of kitty's Unicode image placement.
inline constexpr uint32_t kitty_placeholder = 0x10EEEE;

namespace bits {
constexpr uint64_t get(uint64_t raw, unsigned shift, unsigned width) { return (raw >> shift) & ((uint64_t{1} << width) - 1); }
constexpr uint64_t set(uint64_t raw, unsigned shift, unsigned width, uint64_t v) {
  uint64_t mask = ((uint64_t{1} << width) - 1) << shift;
  return (raw & ~mask) | ((v << shift) & mask);
}
}  // namespace bits

// One cell, bit for bit: content tag 0-1, content 2-25, style id 26-41, wide 42-43,
// protected 44, hyperlink 45, semantic content 46-47.
struct Cell {
  uint64_t raw = 0;

  static constexpr Cell init(uint32_t cp) { return Cell{bits::set(0, 2, 21, cp)}; }

  constexpr ContentTag content_tag() const { return static_cast<ContentTag>(bits::get(raw, 0, 2)); }
  constexpr void set_content_tag(ContentTag t) { raw = bits::set(raw, 0, 2, static_cast<uint64_t>(t)); }
  constexpr uint32_t codepoint() const { return static_cast<uint32_t>(bits::get(raw, 2, 21)); }
  constexpr void set_codepoint(uint32_t cp) { raw = bits::set(raw, 2, 21, cp); }
  constexpr uint8_t color_palette() const { return static_cast<uint8_t>(bits::get(raw, 2, 8)); }
  constexpr uint32_t color_rgb() const { return static_cast<uint32_t>(bits::get(raw, 2, 24)); }
  constexpr void set_bg_palette(uint8_t index) {
    set_content_tag(ContentTag::bg_color_palette);
    raw = bits::set(raw, 2, 24, index);
  }
  constexpr void set_bg_rgb(uint8_t r, uint8_t g, uint8_t b) {
    set_content_tag(ContentTag::bg_color_rgb);
    raw = bits::set(raw, 2, 24, uint64_t{r} | (uint64_t{g} << 8) | (uint64_t{b} << 16));
  }
  constexpr uint16_t style_id() const { return static_cast<uint16_t>(bits::get(raw, 26, 16)); }
  constexpr void set_style_id(uint16_t id) { raw = bits::set(raw, 26, 16, id); }
  constexpr Wide wide() const { return static_cast<Wide>(bits::get(raw, 42, 2)); }
  constexpr void set_wide(Wide w) { raw = bits::set(raw, 42, 2, static_cast<uint64_t>(w)); }
  constexpr bool protected_() const { return bits::get(raw, 44, 1); }
  constexpr void set_protected(bool v) { raw = bits::set(raw, 44, 1, v); }
  constexpr bool hyperlink() const { return bits::get(raw, 45, 1); }
  constexpr void set_hyperlink(bool v) { raw = bits::set(raw, 45, 1, v); }
  constexpr SemanticContent semantic_content() const { return static_cast<SemanticContent>(bits::get(raw, 46, 2)); }
  constexpr void set_semantic_content(SemanticContent s) { raw = bits::set(raw, 46, 2, static_cast<uint64_t>(s)); }

  constexpr bool has_grapheme() const { return content_tag() == ContentTag::codepoint_grapheme; }
  // A code point or grapheme cell whose code point is not 0.
  constexpr bool has_text() const {
    return (content_tag() == ContentTag::codepoint || content_tag() == ContentTag::codepoint_grapheme) &&
           codepoint() != 0;
  }
  // The code point of a text cell (0 for an empty or background-colour cell).
  constexpr uint32_t text_codepoint() const { return has_text() ? codepoint() : 0; }
  constexpr bool is_zero() const { return raw == 0; }
};
static_assert(sizeof(Cell) == 8);

// One row, bit for bit: first cell's offset 0-31, wrap 32, wrap continuation 33, grapheme 34,
// styled 35, hyperlink 36, semantic prompt 37-38, kitty placeholder 39, dirty 40.
// The grapheme, styled and hyperlink flags are advisory: set when a cell may have one.
struct Row {
  uint64_t raw = 0;

  static constexpr uint64_t dirty_bit = uint64_t{1} << 40;
  static constexpr uint64_t flags_mask = ~uint64_t{0xFFFFFFFF};

  constexpr uint32_t cells() const { return static_cast<uint32_t>(raw); }
  constexpr bool wrap() const { return bits::get(raw, 32, 1); }
  constexpr void set_wrap(bool v) { raw = bits::set(raw, 32, 1, v); }
  constexpr bool wrap_continuation() const { return bits::get(raw, 33, 1); }
  constexpr void set_wrap_continuation(bool v) { raw = bits::set(raw, 33, 1, v); }
  constexpr bool grapheme() const { return bits::get(raw, 34, 1); }
  constexpr void set_grapheme(bool v) { raw = bits::set(raw, 34, 1, v); }
  constexpr bool styled() const { return bits::get(raw, 35, 1); }
  constexpr void set_styled(bool v) { raw = bits::set(raw, 35, 1, v); }
  constexpr bool hyperlink() const { return bits::get(raw, 36, 1); }
  constexpr void set_hyperlink(bool v) { raw = bits::set(raw, 36, 1, v); }
  constexpr SemanticPrompt semantic_prompt() const { return static_cast<SemanticPrompt>(bits::get(raw, 37, 2)); }
  constexpr void set_semantic_prompt(SemanticPrompt s) { raw = bits::set(raw, 37, 2, static_cast<uint64_t>(s)); }
  constexpr bool kitty_virtual_placeholder() const { return bits::get(raw, 39, 1); }
  constexpr void set_kitty_virtual_placeholder(bool v) { raw = bits::set(raw, 39, 1, v); }
  constexpr bool dirty() const { return bits::get(raw, 40, 1); }
  constexpr void set_dirty(bool v) { raw = bits::set(raw, 40, 1, v); }

  // True when the row may hold something that clearing or copying must handle per cell.
  constexpr bool managed_memory() const { return grapheme() || styled() || hyperlink(); }
  // Keeps only the cell offset and the dirty flag.
  constexpr void reset_to_dirty() { raw = cells() | dirty_bit; }
};
static_assert(sizeof(Row) == 8);

// Where a grapheme's extra code points are: `len` 4-byte slots in contiguous 16-byte chunks.
struct GraphemeSlice {
  uint64_t len = 0;
  uint32_t offset = 0;
};
static_assert(sizeof(GraphemeSlice) == 16);

// A grapheme keeps at most this many code points beside the cell's own.
inline constexpr uint32_t max_grapheme_codepoints = 64;

using StyleSet = ref_counted_set::RefCountedSet<style::Style, style::SetContext>;
using HyperlinkSet = ref_counted_set::RefCountedSet<hyperlink::PageEntry, hyperlink::SetContext>;
using GraphemeAlloc = bitmap_allocator::BitmapAllocator<16>;
using StringAlloc = hyperlink::StringAlloc;
using GraphemeMap = hash_map::OffsetHashMap<GraphemeSlice, 100>;
using HyperlinkMap = hash_map::OffsetHashMap<uint16_t, 80>;

static_assert(sizeof(StyleSet::Item) == 36);
static_assert(sizeof(HyperlinkSet::Item) == 48);

// Offsets and sizes of the data region, relative to its start.
struct MetaLayout {
  uint64_t total_size = 0;
  uint64_t styles_start = 0;
  ref_counted_set::Layout styles;
  uint64_t grapheme_alloc_start = 0;
  bitmap_allocator::Layout grapheme_alloc;
  uint64_t grapheme_map_start = 0;
  hash_map::Layout grapheme_map;
  uint64_t string_alloc_start = 0;
  bitmap_allocator::Layout string_alloc;
  uint64_t hyperlink_set_start = 0;
  ref_counted_set::Layout hyperlink_set;
  uint64_t hyperlink_map_start = 0;
  hash_map::Layout hyperlink_map;

  static MetaLayout init(const Capacity& cap);
};

struct Layout {
  uint64_t total_size = 0;  // the block length: a multiple of 16 KiB
  uint64_t rows_start = 0;
  uint64_t rows_size = 0;
  uint64_t cells_start = 0;
  uint64_t cells_size = 0;
  uint64_t data_start = 0;
  MetaLayout meta;
  Capacity capacity;

  static Layout init(const Capacity& cap);
};

// The standard page's block length: the page pool's block size.
inline constexpr uint32_t std_size = 409'600;

struct Size {
  uint16_t cols = 0;
  uint16_t rows = 0;
};

// What a block holds when a page is laid out in it.
enum class Block : uint8_t {
  zeroed,  // fresh memory that reads as zero
  reused,  // whatever an earlier page left: only what must read as zero is cleared
};

struct Page {
  std::byte* memory = nullptr;  // the block; owned by whoever made the page
  uint32_t memory_len = 0;
  uint32_t rows = 0;   // offset of the row array
  uint32_t cells = 0;  // offset of the cell array
  StyleSet styles;
  GraphemeAlloc grapheme_alloc;
  GraphemeMap grapheme_map;
  StringAlloc string_alloc;
  HyperlinkSet hyperlink_set;
  HyperlinkMap hyperlink_map;
  Size size;  // rows and columns in use
  Capacity capacity;
  // Rows [0, clean_rows) have had their cells cleared since the page was laid out; the cells
  // of a reused block's other rows still hold what the earlier page left.
  uint16_t clean_rows = 0;
  // Rows [0, backed_rows) of the cell array have memory behind them. A fresh block gets it
  // from the kernel a stretch of rows at a time, ahead of use, and its containers with the
  // first stretch: one call for many pages costs far less than taking a page fault at each
  // first write.
  uint16_t backed_rows = 0;
  bool dirty = false;  // the whole page must be redrawn

  // Lays a page out in a block of at least `layout.total_size` bytes. No rows in use. In a
  // reused block only the containers' tables are cleared here; cells are cleared a row at a
  // time as rows come into use, right before they are written.
  static Page init_buf(std::byte* memory, uint32_t len, const Layout& layout, Block block = Block::zeroed);

  // Makes rows [0, n) the rows in use. A row in use for the first time since the page was
  // laid out gets cleared cells first. Rows that leave use must have been cleared already.
  void set_rows_in_use(uint16_t n) {
    if (n > clean_rows) clear_fresh_rows(n);
    if (n > backed_rows) back_rows_ahead(n);
    size.rows = n;
  }
  // The same without backing memory ahead: for the rows of a new screen, which may never be
  // written (an idle terminal, or one resized before its first output). Backing starts when
  // `set_rows_in_use` adds rows, as output scrolls.
  void set_rows_in_use_unbacked(uint16_t n) {
    if (n > clean_rows) clear_fresh_rows(n);
    size.rows = n;
  }

  // Rows --------------------------------------------------------------------------------
  Row* row_array() const { return reinterpret_cast<Row*>(memory + rows); }
  Row& get_row(uint32_t y) const { return row_array()[y]; }
  Cell* get_cells(const Row& row) const { return reinterpret_cast<Cell*>(memory + row.cells()); }
  // The cells in use of a row.
  std::span<Cell> row_cells(const Row& row) const { return {get_cells(row), size.cols}; }
  Cell& get_cell(uint32_t x, uint32_t y) const { return get_cells(get_row(y))[x]; }
  uint32_t offset_of(const void* p) const {
    return static_cast<uint32_t>(static_cast<const std::byte*>(p) - memory);
  }

  // Contexts for the sets ---------------------------------------------------------------
  style::SetContext style_context() const { return {}; }
  hyperlink::SetContext hyperlink_context() { return {memory, memory, &string_alloc}; }

  // Graphemes ---------------------------------------------------------------------------
  // The extra code points of a tag-1 cell (4-byte slots, code point in the low 21 bits).
  std::span<const uint32_t> lookup_grapheme(const Cell& cell) const;
  // Adds one code point to the cell's grapheme; `OutOfMemory` (nothing changed) when the
  // chunks or the map have no room. A grapheme keeps at most 64 extra code points.
  Result<void> append_grapheme(Row& row, Cell& cell, uint32_t cp);
  // As `append_grapheme` for a run of code points, in one step: all or (on `OutOfMemory`)
  // none; those past the 64 are dropped.
  Result<void> append_graphemes(Row& row, Cell& cell, std::span<const uint32_t> cps);
  // Removes a tag-1 cell's grapheme. The row's flag is left as it is.
  void clear_grapheme(Row& row, Cell& cell);

  // Hyperlinks --------------------------------------------------------------------------
  std::optional<uint16_t> lookup_hyperlink(const Cell& cell) const;
  // Interns a hyperlink with its strings; the id holds one reference for the caller.
  Result<uint16_t> insert_hyperlink(const hyperlink::Hyperlink& link);
  // Links a cell to a hyperlink id, taking one reference (a previous link loses one).
  Result<void> set_hyperlink(Row& row, Cell& cell, uint16_t id);
  // Unlinks a cell, releasing its reference. The row's flag is left as it is.
  void clear_hyperlink(Row& row, Cell& cell);

  // Cell operations ---------------------------------------------------------------------
  // Releases what cells [left, end) of a row hold and zeroes them; the row's advisory flags
  // are cleared when the range is the whole row or no such cell remains.
  void clear_cells(Row& row, uint16_t left, uint16_t end);
  // Moves `count` cells between two rows of this page (the ranges must not overlap),
  // re-keying their graphemes and hyperlinks. The source cells end zero.
  void move_cells(Row& src_row, uint16_t src_x, Row& dst_row, uint16_t dst_x, uint16_t count);
  // Copies columns [x_start, min(x_end, both widths)) of a row of `src` (this page or
  // another) into `dst_row`, interning styles and hyperlinks here. On failure the clone
  // stops at the failing cell; the cells before it are complete.
  Result<void> clone_partial_row_from(const Page& src, Row& dst_row, const Row& src_row, uint16_t x_start,
                                      uint16_t x_end);
  Result<void> clone_row_from(const Page& src, Row& dst_row, const Row& src_row) {
    return clone_partial_row_from(src, dst_row, src_row, 0, size.cols);
  }

  // As `clone_partial_row_from`, but never fails: a cell whose grapheme, hyperlink or style
  // finds no room here is copied without it.
  void clone_partial_row_best_effort(const Page& src, Row& dst_row, const Row& src_row, uint16_t x_start,
                                     uint16_t x_end);

  // The smallest capacity that holds rows [y_start, y_end) of this page.
  Capacity exact_row_capacity(uint16_t y_start, uint16_t y_end) const;

 private:
  bool row_any(const Row& row, bool (*pred)(const Cell&)) const;
  void clear_fresh_rows(uint16_t n);
  void back_rows_ahead(uint16_t n);
};

}  // namespace terminal::page

namespace terminal::ref_counted_set {
extern template struct RefCountedSet<style::Style, style::SetContext>;
extern template struct RefCountedSet<hyperlink::PageEntry, hyperlink::SetContext>;
}  // namespace terminal::ref_counted_set
