/*
 * Audits a page, or a whole list of pages, and returns a message for the first inconsistency met.
 * verify_page goes from the block's layout to row offsets, cells, the two maps, and last the sets
 * and hyperlink strings. On the way it tallies the style and hyperlink references it finds,
 * starting from those the caller holds, and verify_set compares the tallies with the stored
 * counts; ChunkClaims does the like for allocator chunks. Order matters, because later steps index
 * with values that earlier ones have bounded. verify_page_list checks links, totals and pins
 * before it runs verify_page on each node.
 */
#include "terminal/page/page_integrity.h"

#include <bit>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace terminal::integrity {
namespace {

using page::Cell;
using page::Page;
using page::Row;

// UINT64_MAX marks a number as absent, so a real value of UINT64_MAX is not printed. Pass b only
// together with a, since a alone decides whether the parentheses appear: ("x", 3, 7) gives "x (3,
// 7)".
Unexpected<std::string> integrity_fail(std::string_view what, uint64_t a = UINT64_MAX, uint64_t b = UINT64_MAX) {
  std::string msg(what);
  if (a != UINT64_MAX) msg += " (" + std::to_string(a);
  if (b != UINT64_MAX) msg += ", " + std::to_string(b);
  if (a != UINT64_MAX) msg += ")";
  return Unexpected(std::move(msg));
}

// Which chunks of an allocator something claims; a chunk claimed twice is an error.
struct ChunkClaims {
  // One flag per chunk; it must be sized to the allocator's chunk_count() before the first claim,
  // because claim() indexes it without growing it.
  std::vector<bool> claimed;

  // Marks the chunks behind one stored byte range, failing if the range leaves the allocator,
  // touches a free chunk or overlaps an earlier claim.
  template <class Alloc>
  Expected<void, std::string> claim(const Page& page, const Alloc& alloc, uint32_t offset, uint64_t bytes,
                                         std::string_view what) {
    // An empty range owns no chunk, so its offset is not looked at and may hold anything.
    if (bytes == 0) return {};
    std::optional<uint32_t> first = alloc.chunk_index(offset);
    if (!first) return integrity_fail(std::string(what) + ": offset outside the chunks", offset);
    // Rounds up to whole chunks: five extra code points are 20 bytes, and with 16-byte chunks (20
    // + 15) / 16 gives 2.
    uint64_t n = (bytes + Alloc::chunk_size - 1) / Alloc::chunk_size;
    if (*first + n > alloc.chunk_count()) return integrity_fail(std::string(what) + ": runs past the chunks", offset, bytes);
    for (uint64_t i = *first; i < *first + n; ++i) {
      if (!alloc.is_allocated(page.memory, static_cast<uint32_t>(i))) {
        return integrity_fail(std::string(what) + ": chunk not allocated", i);
      }
      if (claimed[i]) return integrity_fail(std::string(what) + ": chunk used twice", i);
      claimed[i] = true;
    }
    return {};
  }

  // The reverse of claim(): finds allocated chunks that nobody claimed. Call it only after all
  // owners have made their claims, or chunks in use are reported as leaks.
  template <class Alloc>
  Expected<void, std::string> all_accounted(const Page& page, const Alloc& alloc, std::string_view what) const {
    const uint64_t* words = alloc.words(page.memory);
    // The hint is a word index into the bitmap. Each word before it must be all ones, meaning
    // full.
    for (uint32_t w = 0; w < alloc.hint && w < alloc.word_count; ++w) {
      if (words[w] != ~uint64_t{0}) return integrity_fail(std::string(what) + ": free chunk below the hint", w);
    }
    for (uint32_t i = 0; i < alloc.chunk_count(); ++i) {
      if (alloc.is_allocated(page.memory, i) && !claimed[i]) {
        return integrity_fail(std::string(what) + ": chunk allocated but unused (leak)", i);
      }
    }
    return {};
  }
};

// Structure of a reference-counted set, and its counts against the references found.
template <class Set, class Ctx>
Expected<void, std::string> verify_set(const Page& page, const Set& set, const Ctx& ctx,
                                            const std::vector<uint32_t>& refs, std::string_view what) {
  const auto* items = set.item_array(page.memory);
  const auto* slots = set.slots(page.memory);
  uint16_t stats[ref_counted_set::psl_buckets] = {};
  uint32_t max_seen = 0;
  for (uint32_t s = 0; s < set.table_size; ++s) {
    uint16_t id = slots[s];
    if (id == 0) continue;
    // The id comes from the table, so it is bounded before it indexes the item array.
    if (id >= set.item_capacity || id >= set.next_id) return integrity_fail(std::string(what) + ": bad id in table", s, id);
    const auto& item = items[id];
    // An item names one slot only, so this also catches an id that sits in two slots.
    if (item.bucket != s) return integrity_fail(std::string(what) + ": item bucket disagrees with its slot", id, s);
    uint32_t home = static_cast<uint32_t>(ctx.hash(item.value) & set.table_mask);
    // The probe length is the distance from the home slot, wrapping at the table's end. With a
    // mask of 255, home 254 and slot 1, (1 - 254) & 255 is 3.
    if (((s - home) & set.table_mask) != item.psl) {
      return integrity_fail(std::string(what) + ": probe length wrong", id, item.psl);
    }
    // The last histogram bucket gathers all probe lengths too long for a bucket of their own.
    ++stats[std::min<uint32_t>(item.psl, ref_counted_set::psl_buckets - 1)];
    max_seen = std::max<uint32_t>(max_seen, item.psl);
  }
  for (uint32_t i = 0; i < ref_counted_set::psl_buckets; ++i) {
    if (stats[i] != set.psl_stats[i]) return integrity_fail(std::string(what) + ": probe histogram wrong", i);
  }
  // max_psl is an upper bound: it may be larger than any probe length now in the table, but never
  // smaller.
  if (max_seen > set.max_psl) return integrity_fail(std::string(what) + ": largest probe length too small", set.max_psl);

  // Items from the next id on were never handed out since the page was laid out (or were
  // cleared when trimmed): in a reused block they hold whatever was there, and nothing reads
  // them; the table holds none of them (checked above).
  uint32_t living = 0;
  for (uint32_t id = 1; id < set.item_capacity; ++id) {
    if (id >= set.next_id) {
      // verify_page bounds ids by the item capacity only; a reference to an id that was never
      // handed out is caught here.
      if (refs[id] != 0) return integrity_fail(std::string(what) + ": reference to an id beyond the next one", id);
      continue;
    }
    const auto& item = items[id];
    // The range test comes first because an item outside the table may carry a bucket that is no
    // valid slot index.
    bool in_table = item.bucket < set.table_size && slots[item.bucket] == id;
    // An item with no references may still sit in the table, so only referenced ones count as
    // living and must be found there.
    if (item.ref != 0) {
      ++living;
      if (!in_table) return integrity_fail(std::string(what) + ": live item missing from the table", id);
      // Looking up by value also exposes two live items with equal values: the lookup gives one id
      // for both, so the other item fails.
      auto found = set.lookup(page.memory, item.value, ctx);
      if (!found || *found != id) return integrity_fail(std::string(what) + ": live value not found by lookup", id);
    }
    if (item.ref != refs[id]) {
      // Packs both counts into one number, the stored count in the high 32 bits and the references
      // found in the low 32: 2 stored against 3 found prints as 8589934595.
      return integrity_fail(std::string(what) + ": reference count differs from references", id,
                            uint64_t{item.ref} << 32 | refs[id]);
    }
  }
  if (living != set.living) return integrity_fail(std::string(what) + ": live count wrong", set.living, living);
  return {};
}

}  // namespace

// `held` lists ids whose references belong to something other than a cell, one entry per
// reference. Leaving one out makes the set's count look too high, and verification fails.
Expected<void, std::string> verify_page(const Page& page, const HeldRefs& held) {
  const page::Capacity& cap = page.capacity;
  if (!page.memory) return integrity_fail("page has no memory");
  if (reinterpret_cast<uintptr_t>(page.memory) % page::block_align != 0) return integrity_fail("block not 16 KiB aligned");
  page::Layout layout = page::Layout::init(cap);
  if (layout.total_size > page.memory_len) return integrity_fail("block smaller than its layout", page.memory_len);
  if (page.memory_len % page::block_align != 0) return integrity_fail("block length not a multiple of 16 KiB");
  if (page.rows != layout.rows_start || page.cells != layout.cells_start) return integrity_fail("row or cell array moved");
  if (page.size.rows > cap.rows || page.size.cols > cap.cols) return integrity_fail("size exceeds capacity", page.size.cols, page.size.rows);
  if (page.size.rows > page.clean_rows) return integrity_fail("rows in use were never cleared", page.clean_rows);

  // Rows: each points at its own row of cells.
  uint64_t stride = uint64_t{cap.cols} * sizeof(Cell);
  // Maps each row-sized slot of the cell array to the row that points at it, -1 while unclaimed.
  // Rows need not be in slot order; with 215 columns the stride is 1720 bytes, so a row at cells +
  // 3440 owns slot 2.
  std::vector<int32_t> row_of_slot(cap.rows, -1);
  for (uint32_t y = 0; y < cap.rows; ++y) {
    const Row& row = page.get_row(y);
    uint64_t off = row.cells();
    if (off < page.cells || (stride && (off - page.cells) % stride != 0) || (stride && (off - page.cells) / stride >= cap.rows)) {
      return integrity_fail("row's cell offset out of bounds", y, off);
    }
    uint64_t slot = stride ? (off - page.cells) / stride : 0;
    if (row_of_slot[slot] != -1) return integrity_fail("two rows share cells", y, row_of_slot[slot]);
    row_of_slot[slot] = static_cast<int32_t>(y);
  }

  // Tallies indexed by id. Held references go in first, then one per styled cell or hyperlink map
  // entry; verify_set expects the sums to match the stored counts exactly.
  std::vector<uint32_t> style_refs(page.styles.item_capacity + 1u, 0);
  std::vector<uint32_t> link_refs(page.hyperlink_set.item_capacity + 1u, 0);
  for (uint16_t id : held.styles) {
    if (id == 0 || id >= page.styles.item_capacity) return integrity_fail("held style id out of range", id);
    ++style_refs[id];
  }
  for (uint16_t id : held.hyperlinks) {
    if (id == 0 || id >= page.hyperlink_set.item_capacity) return integrity_fail("held hyperlink id out of range", id);
    ++link_refs[id];
  }

  for (uint32_t y = 0; y < cap.rows; ++y) {
    const Row& row = page.get_row(y);
    const Cell* cells = page.get_cells(row);
    if (y >= page.size.rows) {
      // A row out of use may keep only its cell offset and the dirty bit.
      if ((row.raw & Row::flags_mask & ~Row::dirty_bit) != 0) return integrity_fail("unused row has flags", y);
      // Rows never used since a reused block was laid out are cleared when they come into use.
      if (y >= page.clean_rows) continue;
      for (uint32_t x = 0; x < cap.cols; ++x) {
        if (!cells[x].is_zero()) return integrity_fail("unused row has cells", y, x);
      }
      continue;
    }
    if ((row.raw >> 41) != 0) return integrity_fail("row's reserved bits set", y);
    if (static_cast<uint8_t>(row.semantic_prompt()) > 2) return integrity_fail("row's prompt mark invalid", y);
    // Runs to the capacity, not the width in use: cells past the columns in use may keep plain
    // content, but no style, hyperlink or grapheme.
    for (uint32_t x = 0; x < cap.cols; ++x) {
      const Cell& c = cells[x];
      if ((c.raw >> 48) != 0) return integrity_fail("cell's reserved bits set", y, x);
      if (static_cast<uint8_t>(c.semantic_content()) > 2) return integrity_fail("cell's semantic content invalid", y, x);
      // Background-colour cells keep their colour in the same bits, so the limit applies to text
      // cells only. It is needed because the 21-bit field can hold values up to 0x1FFFFF.
      bool text_tag = c.content_tag() == page::ContentTag::codepoint || c.has_grapheme();
      if (text_tag && c.codepoint() > 0x10FFFF) return integrity_fail("cell's code point invalid", y, x);
      if (x >= page.size.cols) {
        if (c.style_id() || c.hyperlink() || c.has_grapheme()) return integrity_fail("cell past the columns holds references", y, x);
        continue;
      }
      if (uint16_t sid = c.style_id()) {
        if (sid >= page.styles.item_capacity) return integrity_fail("style id out of range", y, x);
        // Row flags are checked in one direction only: a flag may stay set with no such cell left,
        // but a cell without its row's flag would be missed by code that trusts managed_memory().
        if (!row.styled()) return integrity_fail("styled cell in a row without the styled flag", y, x);
        ++style_refs[sid];
      }
      if (c.has_grapheme()) {
        if (!row.grapheme()) return integrity_fail("grapheme cell in a row without the grapheme flag", y, x);
        // Cells are matched to map entries here and map entries to cells further down, so together
        // the two passes rule out missing and stale entries.
        if (!page.grapheme_map.get(page.memory, page.offset_of(&c))) return integrity_fail("grapheme cell without a map entry", y, x);
      }
      // The cell stores just one bit for a link; its id is in the map, so link references are
      // counted in the map pass below.
      if (c.hyperlink()) {
        if (!row.hyperlink()) return integrity_fail("linked cell in a row without the hyperlink flag", y, x);
        if (!page.hyperlink_map.get(page.memory, page.offset_of(&c))) return integrity_fail("linked cell without a map entry", y, x);
      }
      if (c.text_codepoint() == page::kitty_placeholder && !row.kitty_virtual_placeholder()) {
        return integrity_fail("placeholder cell in a row without the placeholder flag", y, x);
      }
    }
  }

  // Locates the cell a map key names; null when it is not a cell in use.
  auto cell_at = [&](uint32_t key) -> const Cell* {
    if (key < page.cells || stride == 0) return nullptr;
    uint64_t rel = key - page.cells;
    if (rel % sizeof(Cell) != 0) return nullptr;
    uint64_t slot = rel / stride;
    uint64_t x = (rel % stride) / sizeof(Cell);
    if (slot >= cap.rows || x >= page.size.cols) return nullptr;
    int32_t y = row_of_slot[slot];
    if (y < 0 || static_cast<uint32_t>(y) >= page.size.rows) return nullptr;
    return reinterpret_cast<const Cell*>(page.memory + key);
  };

  // Grapheme map and chunks.
  ChunkClaims grapheme_chunks{std::vector<bool>(page.grapheme_alloc.chunk_count(), false)};
  uint32_t grapheme_entries = 0;
  Expected<void, std::string> problem;
  page.grapheme_map.for_each(page.memory, [&](uint32_t key, const page::GraphemeSlice& v) {
    // The callback has no way to end the iteration, so after the first problem the remaining
    // entries are passed over and that message is kept.
    if (!problem) return;
    ++grapheme_entries;
    const Cell* c = cell_at(key);
    if (!c || !c->has_grapheme()) {
      problem = integrity_fail("grapheme map entry for a cell without a grapheme", key);
      return;
    }
    if (v.len == 0 || v.len > page::max_grapheme_codepoints) {
      problem = integrity_fail("grapheme length out of range", key, v.len);
      return;
    }
    // Comparing addresses, not values, also catches a second entry with the same key, since get()
    // can return only one of them.
    if (page.grapheme_map.get(page.memory, key) != &v) {
      problem = integrity_fail("grapheme map entry not found by its key", key);
      return;
    }
    problem = grapheme_chunks.claim(page, page.grapheme_alloc, v.offset, v.len * 4, "grapheme");
  });
  if (!problem) return problem;
  if (grapheme_entries != page.grapheme_map.count(page.memory)) return integrity_fail("grapheme map count wrong");
  if (auto ok = grapheme_chunks.all_accounted(page, page.grapheme_alloc, "grapheme chunks"); !ok) return ok;

  // Hyperlink map.
  uint32_t link_entries = 0;
  page.hyperlink_map.for_each(page.memory, [&](uint32_t key, const uint16_t& id) {
    if (!problem) return;
    ++link_entries;
    const Cell* c = cell_at(key);
    if (!c || !c->hyperlink()) {
      problem = integrity_fail("hyperlink map entry for an unlinked cell", key);
      return;
    }
    if (id == 0 || id >= page.hyperlink_set.item_capacity) {
      problem = integrity_fail("hyperlink id out of range", key, id);
      return;
    }
    if (page.hyperlink_map.get(page.memory, key) != &id) {
      problem = integrity_fail("hyperlink map entry not found by its key", key);
      return;
    }
    ++link_refs[id];
  });
  if (!problem) return problem;
  if (link_entries != page.hyperlink_map.count(page.memory)) return integrity_fail("hyperlink map count wrong");
  // A map with zero capacity has no load limit to check.
  if (page.hyperlink_map.capacity && link_entries > page.hyperlink_map.max_count()) {
    return integrity_fail("hyperlink map over its load");
  }

  // Sets.
  if (auto ok = verify_set(page, page.styles, page.style_context(), style_refs, "style set"); !ok) return ok;
  // Built by hand because hyperlink_context() is not const. The cast only satisfies the context's
  // pointer type; verify_set uses the context for hashing and lookup.
  hyperlink::SetContext links{page.memory, page.memory, const_cast<page::StringAlloc*>(&page.string_alloc)};
  if (auto ok = verify_set(page, page.hyperlink_set, links, link_refs, "hyperlink set"); !ok) return ok;

  // Hyperlink strings: every item in the table owns its strings, nothing else holds any.
  ChunkClaims string_chunks{std::vector<bool>(page.string_alloc.chunk_count(), false)};
  const auto* items = page.hyperlink_set.item_array(page.memory);
  const auto* slots = page.hyperlink_set.slots(page.memory);
  for (uint32_t id = 1; id < page.hyperlink_set.item_capacity && id < page.hyperlink_set.next_id; ++id) {
    const auto& item = items[id];
    // Being in the table decides ownership, not the reference count: an unreferenced item still in
    // the table keeps its strings, and they must be claimed or they would count as leaks.
    bool in_table = item.bucket < page.hyperlink_set.table_size && slots[item.bucket] == id;
    if (!in_table) {
      if (item.value.uri.len || item.value.explicit_id.len) return integrity_fail("cleared hyperlink item holds strings", id);
      continue;
    }
    if (auto ok = string_chunks.claim(page, page.string_alloc, item.value.uri.offset, item.value.uri.len, "hyperlink uri"); !ok) return ok;
    // explicit_id has a meaning for this kind only; for other kinds its fields are not read as a
    // string.
    if (item.value.id_kind == hyperlink::IdKind::explicit_) {
      if (auto ok = string_chunks.claim(page, page.string_alloc, item.value.explicit_id.offset, item.value.explicit_id.len,
                                        "hyperlink id");
          !ok) {
        return ok;
      }
    }
  }
  if (auto ok = string_chunks.all_accounted(page, page.string_alloc, "string chunks"); !ok) return ok;
  return {};
}

// `held` should name a node at most once, because a later entry replaces an earlier one. A node
// without an entry is verified as if nothing but its cells held references.
Expected<void, std::string> verify_page_list(const PageList& list, std::span<const NodeRefs> held) {
  if (!list.first || !list.last) return integrity_fail("list has no pages");
  if (list.first->prev || list.last->next) return integrity_fail("list ends are linked onward");
  std::unordered_set<const PageList::Node*> nodes;
  std::unordered_set<uint64_t> serials;
  uint64_t total_rows = 0, page_size = 0;
  const PageList::Node* prev = nullptr;
  // Each node must link back to the one just left and must not have been seen before, which keeps
  // the walk finite even if the chain loops.
  for (const PageList::Node* n = list.first; n; n = n->next) {
    if (n->prev != prev) return integrity_fail("node's previous link wrong", nodes.size());
    if (!nodes.insert(n).second) return integrity_fail("list has a cycle");
    if (!serials.insert(n->serial).second) return integrity_fail("two nodes share a serial", n->serial);
    // page_serial is the next serial to give out, so those in use lie below it. They must be
    // unique but need not be in order.
    if (n->serial >= list.page_serial) return integrity_fail("node serial not yet handed out", n->serial);
    if (n->page.size.rows == 0) return integrity_fail("page without rows", nodes.size());
    if (n->page.size.cols != list.cols) return integrity_fail("page width differs from the list", n->page.size.cols, list.cols);
    bool standard = !n->nonstandard;
    // Only nodes marked nonstandard may have a block length other than std_size.
    if (standard && n->page.memory_len != page::std_size) return integrity_fail("standard page of another size", n->page.memory_len);
    total_rows += n->page.size.rows;
    page_size += n->page.memory_len;
    prev = n;
  }
  if (prev != list.last) return integrity_fail("last node is not the end of the chain");
  if (total_rows != list.total_rows) return integrity_fail("total rows wrong", list.total_rows, total_rows);
  if (total_rows < list.rows) return integrity_fail("fewer rows than the active area", total_rows);
  if (page_size != list.page_size) return integrity_fail("page bytes wrong", list.page_size, page_size);

  for (const PageList::Pin* p : list.tracked_pins.pins()) {
    // Membership is tested by address before the node is read, so a pin left on a removed node is
    // reported without following its pointer.
    if (!nodes.count(p->node)) return integrity_fail("tracked pin on a node outside the list");
    if (p->y >= p->node->page.size.rows) return integrity_fail("tracked pin below its page's rows", p->y);
    if (p->x >= p->node->page.size.cols) return integrity_fail("tracked pin past its page's columns", p->x);
  }
  if (!list.viewport_pin || !list.tracked_pins.contains(list.viewport_pin)) return integrity_fail("viewport pin not tracked");
  if (list.viewport_pin->garbage) return integrity_fail("viewport pin is garbage");
  // The cached offset is compared only while the viewport follows the pin and a value is cached;
  // in other states it is ignored.
  if (list.viewport == PageList::Viewport::pin && list.viewport_pin_row_offset) {
    auto pt = list.point_from_pin(point::Tag::screen, *list.viewport_pin);
    if (!pt || pt->y != *list.viewport_pin_row_offset) {
      // When the pin has no screen point, UINT64_MAX makes integrity_fail leave the second number
      // out.
      return integrity_fail("viewport's cached row offset wrong", *list.viewport_pin_row_offset, pt ? pt->y : UINT64_MAX);
    }
  }

  // Pages are verified in a second walk, once the links are known to be consistent; the serial put
  // before the message tells which page failed.
  for (const PageList::Node* n = list.first; n; n = n->next) {
    HeldRefs refs;
    for (const NodeRefs& h : held) {
      if (h.node == n) refs = h.refs;
    }
    if (auto ok = verify_page(n->page, refs); !ok) {
      return Unexpected("page with serial " + std::to_string(n->serial) + ": " + ok.error());
    }
  }
  return {};
}

}  // namespace terminal::integrity
