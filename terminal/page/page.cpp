/*
 * Lays out a page as one block holding rows, cells and the containers for styles, graphemes and
 * hyperlinks, then edits, moves and clones cells in it. The grapheme and hyperlink maps are keyed
 * by a cell's offset from `memory`, so a cell that moves needs its entries moved too. Cell flags
 * say which entries and references a cell holds; row flags tell the bulk operations whether they
 * must look cell by cell. References have to be released or handed on before the cells that own
 * them are overwritten.
 */
#include "terminal/page/page.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstring>
#include <string>

#include "terminal/page/mem.h"

namespace terminal::ref_counted_set {
template struct RefCountedSet<style::Style, style::SetContext>;
template struct RefCountedSet<hyperlink::PageEntry, hyperlink::SetContext>;
}  // namespace terminal::ref_counted_set

namespace terminal::page {
namespace {

// `a` must be a power of two for the mask to work: 33 aligned to 32 is (33 + 31) & ~31 = 64.
constexpr uint64_t page_align_up(uint64_t v, uint64_t a) { return (v + a - 1) & ~(a - 1); }

Error page_style_error(Error e) {
  return e == Error::NeedsRehash ? Error::StyleSetNeedsRehash : Error::StyleSetOutOfMemory;
}

Error page_hyperlink_error(Error e) {
  return e == Error::NeedsRehash ? Error::HyperlinkSetNeedsRehash : Error::HyperlinkSetOutOfMemory;
}

bool page_cell_has_grapheme(const Cell& c) { return c.has_grapheme(); }
bool page_cell_has_hyperlink(const Cell& c) { return c.hyperlink(); }
bool page_cell_has_style(const Cell& c) { return c.style_id() != 0; }

// ceil((n + 1) / 0.8125), the room a set needs for `n` values at its load factor.
uint64_t page_set_room(uint64_t n) { return ((n + 1) * 16 + 12) / 13; }

}  // namespace

// Layout --------------------------------------------------------------------------------

MetaLayout MetaLayout::init(const Capacity& cap) {
  // Offsets here are relative to the start of the metadata area, each region beginning at the
  // aligned end of the one before. Rows and columns play no part in the size, and
  // Capacity::adjust() relies on that to trade rows for columns.
  MetaLayout m;
  m.styles_start = 0;
  m.styles = ref_counted_set::layout<StyleSet::Item>(cap.styles);
  uint64_t end = m.styles_start + m.styles.total_size;

  m.grapheme_alloc_start = page_align_up(end, 8);
  m.grapheme_alloc = bitmap_allocator::layout(cap.grapheme_bytes, GraphemeAlloc::chunk_size);
  end = m.grapheme_alloc_start + m.grapheme_alloc.total_size;

  m.grapheme_map_start = page_align_up(end, 8);
  // A grapheme takes at least one chunk, so one map slot per chunk is enough: 100 bytes make 7
  // chunks and 8 slots. Zero is handled apart because bit_ceil(0) is 1.
  uint64_t grapheme_chunks = (uint64_t{cap.grapheme_bytes} + 15) / 16;
  m.grapheme_map = hash_map::layout<GraphemeSlice>(grapheme_chunks ? std::bit_ceil(grapheme_chunks) : 0);
  end = m.grapheme_map_start + m.grapheme_map.total_size;

  m.string_alloc_start = page_align_up(end, 8);
  m.string_alloc = bitmap_allocator::layout(cap.string_bytes, StringAlloc::chunk_size);
  end = m.string_alloc_start + m.string_alloc.total_size;

  m.hyperlink_set_start = page_align_up(end, 8);
  uint64_t links = cap.hyperlink_bytes / 48;
  m.hyperlink_set = ref_counted_set::layout<HyperlinkSet::Item>(static_cast<uint32_t>(links));
  end = m.hyperlink_set_start + m.hyperlink_set.total_size;

  // Room for 16 linked cells per hyperlink at 80 % load.
  m.hyperlink_map_start = page_align_up(end, 4);
  // 16 / 0.8 = 20 slots per link, so 3 links ask for 60 and get 64.
  m.hyperlink_map = hash_map::layout<uint16_t>(links ? std::bit_ceil(20 * links) : 0);
  m.total_size = m.hyperlink_map_start + m.hyperlink_map.total_size;
  return m;
}

Layout Layout::init(const Capacity& cap) {
  Layout l;
  l.capacity = cap;
  l.rows_start = 0;
  l.rows_size = uint64_t{cap.rows} * sizeof(Row);
  l.cells_start = page_align_up(l.rows_size, 128);
  l.cells_size = uint64_t{cap.rows} * cap.cols * sizeof(Cell);
  l.data_start = l.cells_start + l.cells_size;
  l.meta = MetaLayout::init(cap);
  l.total_size = page_align_up(l.data_start + l.meta.total_size, block_align);
  return l;
}

Result<Capacity> Capacity::adjust(std::optional<uint16_t> new_cols) const {
  if (!new_cols) return *this;
  Layout current = Layout::init(*this);
  uint64_t size = current.total_size;
  // Everything but the metadata, so alignment padding is counted as well; the loop below corrects
  // for what rows cannot use.
  uint64_t available = size - current.meta.total_size;
  uint64_t per_row = uint64_t{*new_cols} * sizeof(Cell) + sizeof(Row);
  if (per_row > available) return Unexpected(Error::OutOfMemory);
  Capacity out = *this;
  out.cols = *new_cols;
  out.rows = static_cast<uint16_t>(std::min<uint64_t>(available / per_row, UINT16_MAX));
  // The row array's alignment can cost a row.
  while (Layout::init(out).total_size > size) {
    if (--out.rows == 0) return Unexpected(Error::OutOfMemory);
  }
  return out;
}

// Page ----------------------------------------------------------------------------------

Page Page::init_buf(std::byte* memory, uint32_t len, const Layout& layout, Block block) {
  Page p;
  p.memory = memory;
  p.memory_len = len;
  p.rows = static_cast<uint32_t>(layout.rows_start);
  p.cells = static_cast<uint32_t>(layout.cells_start);
  const Capacity& cap = layout.capacity;
  Row* rows = p.row_array();
  for (uint32_t y = 0; y < cap.rows; ++y) {
    // The raw value is the cell offset with the flag bits at zero, so a new row claims no
    // graphemes, links or styles.
    rows[y].raw = p.cells + uint64_t{y} * cap.cols * sizeof(Cell);
  }
  const MetaLayout& m = layout.meta;
  uint32_t data = static_cast<uint32_t>(layout.data_start);
  p.styles = StyleSet::init(static_cast<uint32_t>(data + m.styles_start), m.styles);
  p.grapheme_alloc = GraphemeAlloc::init(static_cast<uint32_t>(data + m.grapheme_alloc_start), m.grapheme_alloc);
  p.grapheme_map = GraphemeMap::init(static_cast<uint32_t>(data + m.grapheme_map_start), m.grapheme_map);
  p.string_alloc = StringAlloc::init(static_cast<uint32_t>(data + m.string_alloc_start), m.string_alloc);
  p.hyperlink_set = HyperlinkSet::init(static_cast<uint32_t>(data + m.hyperlink_set_start), m.hyperlink_set);
  p.hyperlink_map = HyperlinkMap::init(static_cast<uint32_t>(data + m.hyperlink_map_start), m.hyperlink_map);
  p.size = Size{cap.cols, 0};
  p.capacity = cap;
  p.dirty = false;
  p.clean_rows = cap.rows;
  p.backed_rows = cap.rows;
  // A zeroed block has clean rows already, and `backed_rows` of 0 lets back_rows_ahead() fault its
  // memory in as rows come into use. Any other block is the reverse: counted as backed, with its
  // rows cleared on demand by clear_fresh_rows().
  if (block == Block::zeroed) {
    p.backed_rows = 0;
  } else {
    // What the containers read before they write: set tables, chunk bitmaps, and the
    // maps' counts and slot bytes. Set items, chunks and map entries are written first.
    auto clear = [&](uint64_t at, uint64_t len) { std::memset(memory + data + at, 0, len); };
    clear(m.styles_start + m.styles.table_start, m.styles.table_size * sizeof(ref_counted_set::Id));
    clear(m.grapheme_alloc_start + m.grapheme_alloc.bitmap_start, m.grapheme_alloc.word_count * sizeof(uint64_t));
    if (m.grapheme_map.capacity) clear(m.grapheme_map_start, m.grapheme_map.metadata_start + m.grapheme_map.capacity);
    clear(m.string_alloc_start + m.string_alloc.bitmap_start, m.string_alloc.word_count * sizeof(uint64_t));
    clear(m.hyperlink_set_start + m.hyperlink_set.table_start, m.hyperlink_set.table_size * sizeof(ref_counted_set::Id));
    if (m.hyperlink_map.capacity) clear(m.hyperlink_map_start, m.hyperlink_map.metadata_start + m.hyperlink_map.capacity);
    p.clean_rows = 0;
  }
  return p;
}

// Zeroes the cells from row `clean_rows` up to n, so a reused block pays for a row only when it is
// needed. The mark is set to n even when n is lower, and a later call then zeroes those rows
// again, so n should only grow.
void Page::clear_fresh_rows(uint16_t n) {
  for (uint16_t y = clean_rows; y < n; ++y) {
    std::memset(static_cast<void*>(get_cells(get_row(y))), 0, size_t{capacity.cols} * sizeof(Cell));
  }
  clean_rows = n;
}

// Backs the first n rows and a stretch beyond them, so that most calls for a new row can be
// spared. The length is an unsigned difference: the new end must not fall below `backed_rows`.
void Page::back_rows_ahead(uint16_t n) {
  if (backed_rows == 0) {
    // The first stretch: the containers too, sized for what the page is expected to hold.
    const Layout layout = Layout::init(capacity);
    mem::prefault(memory + layout.data_start, layout.total_size - layout.data_start);
  }
  // About 64 KiB of cells at a time.
  const size_t stride = size_t{capacity.cols} * sizeof(Cell);
  // With 640 bytes per row this is 65536 / 640 = 102 rows, so n = 1 backs up to row 103 or the
  // capacity. The inner max avoids dividing by zero; the outer one keeps at least one row of lead.
  const size_t ahead = std::max<size_t>(1, (size_t{64} << 10) / std::max<size_t>(stride, 1));
  const uint16_t end = static_cast<uint16_t>(std::min<size_t>(capacity.rows, n + ahead));
  mem::prefault(memory + cells + backed_rows * stride, (end - backed_rows) * stride);
  backed_rows = end;
}

bool Page::row_any(const Row& row, bool (*pred)(const Cell&)) const {
  const Cell* c = get_cells(row);
  for (uint32_t x = 0; x < size.cols; ++x) {
    if (pred(c[x])) return true;
  }
  return false;
}

// Graphemes -------------------------------------------------------------------------------

std::span<const uint32_t> Page::lookup_grapheme(const Cell& cell) const {
  // The span returned points into the page's chunks, so it must not be kept across a change to the
  // cell's grapheme.
  const GraphemeSlice* s = grapheme_map.get(memory, offset_of(&cell));
  if (!s) return {};
  return {reinterpret_cast<const uint32_t*>(memory + s->offset), static_cast<size_t>(s->len)};
}

Result<void> Page::append_grapheme(Row& row, Cell& cell, uint32_t cp) {
  return append_graphemes(row, cell, std::span<const uint32_t>(&cp, 1));
}

// Adds code points up to `max_grapheme_codepoints` in total and drops the rest, still returning
// success. A chunk holds 4: going from 3 to 4 stays in one chunk and is written in place, while 4
// to 5 needs two chunks and a move. On failure the cell keeps what it had.
Result<void> Page::append_graphemes(Row& row, Cell& cell, std::span<const uint32_t> cps) {
  const uint32_t key = offset_of(&cell);
  auto chunks_for = [](uint32_t len) { return (len + 3) / 4; };
  if (cell.has_grapheme()) {
    GraphemeSlice* s = grapheme_map.get(memory, key);
    if (!s) lib::panic("grapheme cell without a map entry");
    const uint32_t len = static_cast<uint32_t>(s->len);
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(cps.size(), max_grapheme_codepoints - std::min(len, max_grapheme_codepoints)));
    if (n == 0) return {};
    if (chunks_for(len + n) == chunks_for(len)) {
      std::memcpy(memory + s->offset + len * 4, cps.data(), size_t{n} * 4);
      s->len = len + n;
      return {};
    }
    // The last chunk is full: move to a longer run of chunks.
    auto off = grapheme_alloc.alloc(memory, chunks_for(len + n));
    if (!off) return Unexpected(Error::OutOfMemory);
    std::byte* dst = memory + *off;
    std::memcpy(dst, memory + s->offset, size_t{len} * 4);
    std::memcpy(dst + len * 4, cps.data(), size_t{n} * 4);
    // Freed only after the copy and a successful allocation, so both runs must fit at once. free()
    // takes bytes, hence the factor of 4.
    grapheme_alloc.free(memory, s->offset, len * 4);
    s->offset = *off;
    s->len = len + n;
    return {};
  }
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(cps.size(), max_grapheme_codepoints));
  if (n == 0) return {};
  auto off = grapheme_alloc.alloc(memory, chunks_for(n));
  if (!off) return Unexpected(Error::OutOfMemory);
  auto slot = grapheme_map.get_or_put(memory, key);
  if (!slot) {
    grapheme_alloc.free(memory, *off, n * 4);
    return Unexpected(Error::OutOfMemory);
  }
  std::memcpy(memory + *off, cps.data(), size_t{n} * 4);
  *slot->value = GraphemeSlice{n, *off};
  // Set once chunks and map slot are both secured, so a failure above leaves the cell untagged; a
  // tagged cell without an entry would panic on the next append.
  cell.set_content_tag(ContentTag::codepoint_grapheme);
  row.set_grapheme(true);
  return {};
}

// Leaves the row flag alone, since other cells may still have graphemes; clear_cells() recomputes
// it. `s` points into the map, so the chunks are freed before the entry is removed.
void Page::clear_grapheme(Row&, Cell& cell) {
  uint32_t key = offset_of(&cell);
  if (const GraphemeSlice* s = grapheme_map.get(memory, key)) {
    grapheme_alloc.free(memory, s->offset, s->len * 4);
    grapheme_map.remove(memory, key);
  }
  cell.set_content_tag(ContentTag::codepoint);
}

// Hyperlinks ------------------------------------------------------------------------------

std::optional<uint16_t> Page::lookup_hyperlink(const Cell& cell) const {
  const uint16_t* id = hyperlink_map.get(memory, offset_of(&cell));
  if (!id) return std::nullopt;
  return *id;
}

// Interns a link and returns its id with a reference the caller owns. set_hyperlink() takes one of
// its own, so the caller still has to release this one. The strings go into the page first because
// an entry stores offsets, and a failure frees what was copied so far.
Result<uint16_t> Page::insert_hyperlink(const hyperlink::Hyperlink& link) {
  hyperlink::PageEntry entry;
  entry.id_kind = link.id_kind;
  entry.implicit_id = link.implicit_id;
  auto uri = hyperlink::dupe_string(link.uri, memory, string_alloc);
  if (!uri) return Unexpected(Error::StringAllocOutOfMemory);
  entry.uri = *uri;
  if (link.id_kind == hyperlink::IdKind::explicit_) {
    auto id = hyperlink::dupe_string(link.explicit_id, memory, string_alloc);
    if (!id) {
      string_alloc.free(memory, entry.uri.offset, entry.uri.len);
      return Unexpected(Error::StringAllocOutOfMemory);
    }
    entry.explicit_id = *id;
  }
  auto added = hyperlink_set.add(memory, entry, hyperlink_context());
  if (!added) {
    entry.free(memory, string_alloc);
    return Unexpected(page_hyperlink_error(added.error()));
  }
  // An equal entry already interned keeps its own strings.
  if (hyperlink_set.ref_count(memory, *added) > 1) entry.free(memory, string_alloc);
  return *added;
}

Result<void> Page::set_hyperlink(Row& row, Cell& cell, uint16_t id) {
  auto slot = hyperlink_map.get_or_put(memory, offset_of(&cell));
  if (!slot) return Unexpected(Error::HyperlinkMapOutOfMemory);
  // The new reference is taken before the old one is dropped: setting the id a cell already has
  // could otherwise bring a count of 1 to 0 and lose the entry.
  hyperlink_set.use(memory, id);
  if (slot->found) hyperlink_set.release(memory, *slot->value);
  *slot->value = id;
  cell.set_hyperlink(true);
  row.set_hyperlink(true);
  return {};
}

// Releases the reference while `id` still points at a map entry, then removes the entry. The row
// flag is left to the caller, as in clear_grapheme().
void Page::clear_hyperlink(Row&, Cell& cell) {
  uint32_t key = offset_of(&cell);
  const uint16_t* id = hyperlink_map.get(memory, key);
  if (!id) return;
  hyperlink_set.release(memory, *id);
  hyperlink_map.remove(memory, key);
  cell.set_hyperlink(false);
}

// Cell operations -------------------------------------------------------------------------

void Page::clear_cells(Row& row, uint16_t left, uint16_t end) {
  // Releases what the cells in [left, end) hold, then zeroes them. The order matters, because a
  // zeroed cell no longer shows which entries or style it had. Clearing a whole row drops the row
  // flags at once; otherwise a scan of the row decides them, which is why each cleared cell gives
  // up its own mark before that scan.
  if (left >= end) return;
  Cell* cells_ = get_cells(row);
  bool whole = left == 0 && end == size.cols;
  if (row.grapheme()) {
    for (uint32_t x = left; x < end; ++x) {
      if (cells_[x].has_grapheme()) clear_grapheme(row, cells_[x]);
    }
    row.set_grapheme(!whole && row_any(row, page_cell_has_grapheme));
  }
  if (row.hyperlink()) {
    for (uint32_t x = left; x < end; ++x) {
      if (cells_[x].hyperlink()) clear_hyperlink(row, cells_[x]);
    }
    row.set_hyperlink(!whole && row_any(row, page_cell_has_hyperlink));
  }
  if (row.styled()) {
    for (uint32_t x = left; x < end; ++x) {
      if (uint16_t id = cells_[x].style_id()) {
        styles.release(memory, id);
        cells_[x].set_style_id(0);
      }
    }
    row.set_styled(!whole && row_any(row, page_cell_has_style));
  }
  if (whole) row.set_kitty_virtual_placeholder(false);
  std::memset(static_cast<void*>(cells_ + left), 0, (end - left) * sizeof(Cell));
}

// Hands map entries and references over to the destination instead of cloning them. The two ranges
// must not overlap, since the destination is cleared before the source is read.
void Page::move_cells(Row& src_row, uint16_t src_x, Row& dst_row, uint16_t dst_x, uint16_t count) {
  if (count == 0) return;
  clear_cells(dst_row, dst_x, static_cast<uint16_t>(dst_x + count));
  Cell* src = get_cells(src_row) + src_x;
  Cell* dst = get_cells(dst_row) + dst_x;

  if (src_row.managed_memory()) {
    bool styled = false;
    for (uint32_t i = 0; i < count; ++i) {
      Cell c = src[i];
      dst[i] = c;
      if (c.has_grapheme()) {
        GraphemeSlice s = *grapheme_map.get(memory, offset_of(src + i));
        // Removed before the put, so the map holds no more entries than before when the new key
        // goes in.
        grapheme_map.remove(memory, offset_of(src + i));
        *grapheme_map.get_or_put(memory, offset_of(dst + i))->value = s;
        dst_row.set_grapheme(true);
      }
      if (c.hyperlink()) {
        uint16_t id = *hyperlink_map.get(memory, offset_of(src + i));
        hyperlink_map.remove(memory, offset_of(src + i));
        *hyperlink_map.get_or_put(memory, offset_of(dst + i))->value = id;
        dst_row.set_hyperlink(true);
      }
      styled |= c.style_id() != 0;
    }
    if (styled) dst_row.set_styled(true);
  } else {
    std::memcpy(static_cast<void*>(dst), src, count * sizeof(Cell));
  }

  if (src_row.kitty_virtual_placeholder()) {
    for (uint32_t i = 0; i < count; ++i) {
      if (dst[i].text_codepoint() == kitty_placeholder) {
        dst_row.set_kitty_virtual_placeholder(true);
        break;
      }
    }
  }

  // Plain zeroing instead of clear_cells(): the references now belong to the destination and must
  // not be released here.
  std::memset(static_cast<void*>(src), 0, count * sizeof(Cell));
  // After a partial move the source row keeps its flags, which may cost a later call a scan but
  // hides no remaining cell.
  if (src_x == 0 && count == size.cols) {
    src_row.set_grapheme(false);
    src_row.set_styled(false);
    src_row.set_hyperlink(false);
    src_row.set_kitty_virtual_placeholder(false);
  }
}

// Clones columns [x_start, x_end), cut to the narrower page, interning graphemes, links and styles
// here as needed. An error stops at the failing cell: those to its left are complete, and it holds
// its text plus whatever was secured before. clone_partial_row_best_effort() builds on that.
Result<void> Page::clone_partial_row_from(const Page& src, Row& dst_row, const Row& src_row, uint16_t x_start,
                                          uint16_t x_end) {
  uint16_t end = std::min({x_end, size.cols, src.size.cols});
  if (x_start >= end) return {};
  bool whole = x_start == 0 && end == size.cols;
  bool same_page = &src == this;

  if (dst_row.managed_memory()) clear_cells(dst_row, x_start, end);

  if (whole) {
    dst_row.raw = dst_row.cells() | (src_row.raw & Row::flags_mask);
  } else {
    dst_row.set_semantic_prompt(src_row.semantic_prompt());
    // Placeholder cells outside the range stay, so the row keeps its own flag too.
    if (src_row.kitty_virtual_placeholder()) dst_row.set_kitty_virtual_placeholder(true);
    if (src_row.dirty()) dst_row.set_dirty(true);
  }

  Cell* dst = get_cells(dst_row);
  const Cell* s = src.get_cells(src_row);
  if (!src_row.managed_memory()) {
    std::memcpy(static_cast<void*>(dst + x_start), s + x_start, (end - x_start) * sizeof(Cell));
  } else {
    hyperlink::SetContext own_links = hyperlink_context();
    // Compares an entry whose strings are still in the source page with items whose strings are in
    // this one.
    hyperlink::SetContext cross_links{memory, src.memory, &string_alloc};
    for (uint32_t x = x_start; x < end; ++x) {
      const Cell& sc = s[x];
      Cell& dc = dst[x];
      dc = sc;
      // The copied bits claim a style reference and map entries that this cell does not have yet.
      // They are set again one by one as each is secured, so a failure part-way leaves nothing for
      // clear_cells() to release that was never taken.
      dc.set_style_id(0);
      dc.set_hyperlink(false);
      if (sc.has_grapheme()) dc.set_content_tag(ContentTag::codepoint);

      if (sc.has_grapheme()) {
        std::span<const uint32_t> cps = src.lookup_grapheme(sc);
        uint32_t len = static_cast<uint32_t>(std::min<size_t>(cps.size(), max_grapheme_codepoints));
        if (len > 0) {
          auto off = grapheme_alloc.alloc(memory, (len + 3) / 4);
          if (!off) return Unexpected(Error::GraphemeAllocOutOfMemory);
          auto slot = grapheme_map.get_or_put(memory, offset_of(&dc));
          if (!slot) {
            grapheme_alloc.free(memory, *off, len * 4);
            return Unexpected(Error::GraphemeMapOutOfMemory);
          }
          if (slot->found) grapheme_alloc.free(memory, slot->value->offset, slot->value->len * 4);
          std::memcpy(memory + *off, cps.data(), len * 4);
          *slot->value = GraphemeSlice{len, *off};
          dc.set_content_tag(ContentTag::codepoint_grapheme);
          dst_row.set_grapheme(true);
        }
      }

      if (sc.hyperlink()) {
        if (std::optional<uint16_t> src_id = src.lookup_hyperlink(sc)) {
          uint16_t id = *src_id;
          // Ids are local to a page: within the same page the id only needs another reference,
          // while across pages the link must be found or interned here.
          if (same_page) {
            hyperlink_set.use(memory, id);
          } else {
            // Checked before interning, so a full map is reported with no strings or reference to
            // undo.
            if (hyperlink_map.capacity == 0 || hyperlink_map.count(memory) >= hyperlink_map.max_count()) {
              return Unexpected(Error::HyperlinkMapOutOfMemory);
            }
            const hyperlink::PageEntry& entry = src.hyperlink_set.get(src.memory, id);
            // Looking first avoids copying the strings again for every cell in a run that shares
            // one link.
            if (std::optional<uint16_t> found = hyperlink_set.lookup(memory, entry, cross_links)) {
              hyperlink_set.use(memory, *found);
              id = *found;
            } else {
              auto copy = entry.dupe(src.memory, memory, string_alloc);
              if (!copy) return Unexpected(Error::StringAllocOutOfMemory);
              // The copy's strings are in this page now, hence `own_links`. The source's id is
              // passed in, but the returned one is what the cell must store.
              auto added = hyperlink_set.add_with_id(memory, *copy, id, own_links);
              if (!added) {
                copy->free(memory, string_alloc);
                return Unexpected(page_hyperlink_error(added.error()));
              }
              if (hyperlink_set.ref_count(memory, *added) > 1) copy->free(memory, string_alloc);
              id = *added;
            }
          }
          auto slot = hyperlink_map.get_or_put(memory, offset_of(&dc));
          if (!slot) {
            hyperlink_set.release(memory, id);
            return Unexpected(Error::HyperlinkMapOutOfMemory);
          }
          if (slot->found) hyperlink_set.release(memory, *slot->value);
          *slot->value = id;
          dc.set_hyperlink(true);
          dst_row.set_hyperlink(true);
        }
      }

      if (uint16_t sid = sc.style_id()) {
        dst_row.set_styled(true);
        if (same_page) {
          styles.use(memory, sid);
          dc.set_style_id(sid);
        } else {
          auto id = styles.add_with_id(memory, src.styles.get(src.memory, sid), sid, style_context());
          if (!id) return Unexpected(page_style_error(id.error()));
          dc.set_style_id(*id);
        }
      }

      if (sc.text_codepoint() == kitty_placeholder) dst_row.set_kitty_virtual_placeholder(true);
    }
  }

  // A spacer head at the source's last column only made sense at the source's width.
  if (src.size.cols < size.cols) {
    // Cloning 80 columns into 100, for instance, turns a spacer head in column 79 into a narrow
    // cell if the range includes it.
    uint32_t last = src.size.cols - 1u;
    if (last >= x_start && last < end && dst[last].wide() == Wide::spacer_head) dst[last].set_wide(Wide::narrow);
  }
  return {};
}

void Page::clone_partial_row_best_effort(const Page& src, Row& dst_row, const Row& src_row, uint16_t x_start,
                                         uint16_t x_end) {
  // Tries the range in one go and, if that fails, redoes it cell by cell, so that running out of
  // room costs single attributes and not the rest of the row.
  if (clone_partial_row_from(src, dst_row, src_row, x_start, x_end)) return;
  uint16_t end = std::min({x_end, size.cols, src.size.cols});
  if (x_start == 0 && end == size.cols) {
    // The row flags a whole-row clone carries; the per-cell clones below set the rest.
    clear_cells(dst_row, 0, size.cols);
    constexpr uint64_t per_cell_flags = (uint64_t{1} << 34) | (uint64_t{1} << 35) | (uint64_t{1} << 36);
    // clear_cells() has to come before this assignment, as it reads the row flags to decide what
    // to release.
    dst_row.raw = dst_row.cells() | (src_row.raw & Row::flags_mask & ~per_cell_flags);
  }
  const Cell* s = src.get_cells(src_row);
  Cell* d = get_cells(dst_row);
  for (uint16_t x = x_start; x < end; ++x) {
    if (clone_partial_row_from(src, dst_row, src_row, x, static_cast<uint16_t>(x + 1))) continue;
    // The cell holds its text and whatever was interned before the failure; add the rest
    // one by one, dropping what finds no room.
    const Cell& sc = s[x];
    Cell& dc = d[x];
    if (sc.has_grapheme() && !dc.has_grapheme()) {
      for (uint32_t cp : src.lookup_grapheme(sc)) {
        if (!append_grapheme(dst_row, dc, cp)) {
          // A grapheme that does not fit is removed entirely instead of being kept cut short.
          if (dc.has_grapheme()) clear_grapheme(dst_row, dc);
          break;
        }
      }
    }
    if (sc.hyperlink() && !dc.hyperlink()) {
      if (std::optional<uint16_t> src_id = src.lookup_hyperlink(sc)) {
        const hyperlink::PageEntry& e = src.hyperlink_set.get(src.memory, *src_id);
        hyperlink::Hyperlink link;
        link.id_kind = e.id_kind;
        link.implicit_id = e.implicit_id;
        link.uri = std::string(e.uri.view(src.memory));
        if (e.id_kind == hyperlink::IdKind::explicit_) link.explicit_id = std::string(e.explicit_id.view(src.memory));
        if (auto id = insert_hyperlink(link)) {
          (void)set_hyperlink(dst_row, dc, *id);
          hyperlink_set.release(memory, *id);  // the cell holds its own reference, if any
        }
      }
    }
    // The failed clone may have stopped at the grapheme or link, before it reached the style, so
    // the style is still tried here.
    if (uint16_t sid = sc.style_id(); sid && !dc.style_id()) {
      if (auto id = styles.add(memory, src.styles.get(src.memory, sid), style_context())) {
        dc.set_style_id(*id);
        dst_row.set_styled(true);
      }
    }
  }
}

// Adds up what rows [y_start, y_end) use, as a capacity for a page holding just those rows.
// Styles, links and link strings count once per distinct id, graphemes once per cell; a row
// without managed memory adds only itself.
Capacity Page::exact_row_capacity(uint16_t y_start, uint16_t y_end) const {
  Capacity cap{};
  cap.cols = size.cols;
  cap.rows = static_cast<uint16_t>(y_end - y_start);
  cap.styles = 0;
  cap.grapheme_bytes = 0;
  cap.string_bytes = 0;
  cap.hyperlink_bytes = 0;

  std::bitset<65536> style_seen_bits, link_seen_bits;
  auto* style_seen = &style_seen_bits;
  auto* link_seen = &link_seen_bits;
  uint64_t styles_n = 0, links_n = 0, linked_cells = 0, grapheme_bytes = 0, string_bytes = 0;
  for (uint32_t y = y_start; y < y_end; ++y) {
    const Row& row = get_row(y);
    if (!row.managed_memory()) continue;
    const Cell* c = get_cells(row);
    for (uint32_t x = 0; x < size.cols; ++x) {
      if (uint16_t sid = c[x].style_id(); sid && !style_seen->test(sid)) {
        style_seen->set(sid);
        ++styles_n;
      }
      // Rounded per cell because each grapheme has its own run of 16-byte chunks: 5 code points
      // are 20 bytes and take 32.
      if (c[x].has_grapheme()) grapheme_bytes += page_align_up(lookup_grapheme(c[x]).size() * 4, 16);
      if (c[x].hyperlink()) {
        ++linked_cells;
        if (std::optional<uint16_t> id = lookup_hyperlink(c[x]); id && !link_seen->test(*id)) {
          link_seen->set(*id);
          ++links_n;
          const hyperlink::PageEntry& e = hyperlink_set.get(memory, *id);
          string_bytes += page_align_up(e.uri.len, 32);
          if (e.id_kind == hyperlink::IdKind::explicit_) string_bytes += page_align_up(e.explicit_id.len, 32);
        }
      }
    }
  }
  // Ten distinct styles give (11 * 16 + 12) / 13 = 14. Results beyond the field's range are capped
  // instead of wrapping.
  if (styles_n) cap.styles = static_cast<uint16_t>(std::min<uint64_t>(page_set_room(styles_n), UINT16_MAX));
  cap.grapheme_bytes = static_cast<uint32_t>(std::min<uint64_t>(grapheme_bytes, UINT32_MAX));
  cap.string_bytes = static_cast<uint32_t>(std::min<uint64_t>(string_bytes, UINT32_MAX));
  if (linked_cells) {
    // One number sizes both the link set and the cell map, so the larger need wins. One link on 80
    // cells gives max(3, 5) = 5, or 240 bytes, from which MetaLayout::init() gets 5 links and 128
    // map slots. The factor 48 must match its divisor.
    uint64_t room = std::max(page_set_room(links_n), (linked_cells + 15) / 16);
    cap.hyperlink_bytes = static_cast<uint16_t>(std::min<uint64_t>(48 * room, UINT16_MAX));
  }
  return cap;
}

}  // namespace terminal::page
