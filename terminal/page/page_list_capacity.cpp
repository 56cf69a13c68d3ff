// Growing a page that ran out of room, and laying the list out afresh.
#include <algorithm>
#include <bit>
#include <cstring>

#include "terminal/lib/log.h"
#include "terminal/lib/panic.h"
#include "terminal/page/page_list.h"

namespace terminal {
namespace {

// Rows of the page that something lives in, at least 1.
uint64_t capacity_rows_in_use(const page::Page& p) { return std::max<uint64_t>(p.size.rows, 1); }

// Adds up the set bits in the allocator's bitmap words, one bit per chunk. The result is a count
// of chunks, so callers multiply it by the chunk size to get bytes.
template <class Alloc>
uint64_t capacity_used_chunks(const page::Page& p, const Alloc& alloc) {
  const uint64_t* words = alloc.words(p.memory);
  uint64_t used = 0;
  for (uint32_t i = 0; i < alloc.word_count; ++i) used += static_cast<uint64_t>(std::popcount(words[i]));
  return used;
}

// `v` plus a quarter, at most `cap`.
uint64_t capacity_with_slack(uint64_t v, uint64_t cap) { return std::min(v + v / 4, cap); }

// The whole layout has to stay below 4 GiB; a total of exactly 2^32 bytes is refused.
bool capacity_fits(const page::Capacity& cap) { return page::Layout::init(cap).total_size < (uint64_t{1} << 32); }

// The room a set needs for `n` values at its load factor.
uint64_t capacity_set_room(uint64_t n) { return ((n + 1) * 16 + 12) / 13; }

// `standard`, or `used` with a quarter more when that is larger, at most `max`.
uint64_t capacity_raised(uint64_t used, uint64_t standard, uint64_t max) {
  // With a standard of 800, a use of 1000 gives 1250, while a use of 800 or less gives 800.
  // Clamping to `max` is what lets callers narrow the result without losing bits.
  return used > standard ? std::min(used + used / 4, max) : standard;
}

}  // namespace

// Turns a failed row copy into the budget that increase_capacity should enlarge. Map and set
// errors for hyperlinks share one answer because both are sized from hyperlink_bytes.
PageList::Dimension PageList::dimension_for(Error error) {
  switch (error) {
    case Error::StyleSetOutOfMemory: return Dimension::styles;
    case Error::HyperlinkMapOutOfMemory:
    case Error::HyperlinkSetOutOfMemory: return Dimension::hyperlink_bytes;
    case Error::StringAllocOutOfMemory: return Dimension::string_bytes;
    case Error::GraphemeMapOutOfMemory:
    case Error::GraphemeAllocOutOfMemory: return Dimension::grapheme_bytes;
    // For `none`, increase_capacity rebuilds the page with the capacity it already had.
    default: return Dimension::none;
  }
}

// Sizes the page that follows `full` by what `full` really uses rather than by its capacity, so
// one overgrown page does not pass its size on. Rows and columns stay standard, and no budget
// drops below the standard one.
page::Capacity PageList::capacity_after(const page::Page& full) const {
  const page::Capacity standard = page_capacity();
  page::Capacity cap = standard;
  // 100 styles need room for (101 * 16 + 12) / 13 = 125 at the load factor; if that exceeds the
  // standard, the quarter on top makes it 156.
  cap.styles = static_cast<uint16_t>(capacity_raised(capacity_set_room(full.styles.count()), standard.styles, UINT16_MAX));
  cap.grapheme_bytes = static_cast<uint32_t>(
      capacity_raised(capacity_used_chunks(full, full.grapheme_alloc) * page::GraphemeAlloc::chunk_size,
                      standard.grapheme_bytes, UINT32_MAX));
  cap.string_bytes = static_cast<uint32_t>(
      capacity_raised(capacity_used_chunks(full, full.string_alloc) * page::StringAlloc::chunk_size,
                      standard.string_bytes, UINT32_MAX));
  // The hyperlink map holds 16 linked cells per hyperlink of room.
  const uint64_t links = std::max<uint64_t>(capacity_set_room(full.hyperlink_set.count()),
                                            (full.hyperlink_map.count(full.memory) + 15) / 16);
  // The larger need of set and map wins. With 3 hyperlinks over 100 linked cells the set asks for
  // 5 and the map for 7, so 7 * 48 = 336 bytes are compared with the standard.
  cap.hyperlink_bytes = static_cast<uint16_t>(capacity_raised(links * 48, standard.hyperlink_bytes, UINT16_MAX));
  // All or nothing: if the raised budgets together overflow the layout limit, every raise is
  // dropped.
  return capacity_fits(cap) ? cap : standard;
}

// Replaces `node` by a copy with one budget enlarged and returns the copy; the caller must stop
// using the old pointer. Links and pins change after the last row is copied, so an error leaves
// `node` in its place.
Result<PageList::Node*> PageList::increase_capacity(Node* node, Dimension dimension) {
  const page::Page& old = node->page;
  page::Capacity cap = old.capacity;
  const uint64_t rows_in_use = capacity_rows_in_use(old);

  switch (dimension) {
    case Dimension::none: break;
    case Dimension::styles: {
      if (cap.styles == UINT16_MAX) return Unexpected(Error::OutOfSpace);
      // Doubling 32768 would already overflow 16 bits, so from there on the value jumps to 65535.
      uint32_t doubled = cap.styles == 0 ? 16u : cap.styles >= 32768 ? UINT16_MAX : cap.styles * 2u;
      // Projects the present use onto a full page: 100 styles in 10 of 200 rows suggest 2000, or
      // 2500 with slack. The bound of 32 times the current capacity keeps a few dense rows from
      // demanding a huge page.
      uint64_t estimate = capacity_with_slack(uint64_t{old.styles.count()} * cap.rows / rows_in_use,
                                              std::min<uint64_t>(uint64_t{cap.styles} * 32, UINT16_MAX));
      cap.styles = static_cast<uint16_t>(doubled);
      if (estimate > doubled) {
        page::Capacity bigger = cap;
        bigger.styles = static_cast<uint16_t>(estimate);
        // An estimate that breaks the layout limit is dropped and the doubled value stays.
        if (capacity_fits(bigger)) cap = bigger;
      }
      break;
    }
    case Dimension::grapheme_bytes: {
      if (cap.grapheme_bytes == UINT32_MAX) return Unexpected(Error::OutOfSpace);
      uint64_t doubled = cap.grapheme_bytes == 0 ? 1024 : std::min<uint64_t>(uint64_t{cap.grapheme_bytes} * 2, UINT32_MAX);
      uint64_t used = capacity_used_chunks(old, old.grapheme_alloc) * 16;
      uint64_t estimate = capacity_with_slack(used * cap.rows / rows_in_use, uint64_t{cap.grapheme_bytes} * 32);
      cap.grapheme_bytes = static_cast<uint32_t>(doubled);
      if (estimate > doubled) {
        page::Capacity bigger = cap;
        // The bound on the estimate, 32 times the current bytes, can itself exceed 32 bits, hence
        // the clamp before narrowing.
        bigger.grapheme_bytes = static_cast<uint32_t>(std::min<uint64_t>(estimate, UINT32_MAX));
        if (capacity_fits(bigger)) cap = bigger;
      }
      break;
    }
    case Dimension::hyperlink_bytes:
      if (cap.hyperlink_bytes == UINT16_MAX) return Unexpected(Error::OutOfSpace);
      cap.hyperlink_bytes = cap.hyperlink_bytes == 0
                                ? 192
                                : static_cast<uint16_t>(std::min<uint32_t>(cap.hyperlink_bytes * 2u, UINT16_MAX));
      break;
    case Dimension::string_bytes:
      if (cap.string_bytes == UINT32_MAX) return Unexpected(Error::OutOfSpace);
      cap.string_bytes = cap.string_bytes == 0
                             ? 2048
                             : static_cast<uint32_t>(std::min<uint64_t>(uint64_t{cap.string_bytes} * 2, UINT32_MAX));
      break;
  }
  if (!capacity_fits(cap)) return Unexpected(Error::OutOfSpace);

  auto made = create_page(cap);
  if (!made) return Unexpected(made.error());
  Node* fresh = *made;
  page::Page& np = fresh->page;
  // A page narrowed in place has fewer columns in use than its capacity, so the width is carried
  // over separately from `cap`.
  np.size.cols = old.size.cols;
  np.set_rows_in_use(old.size.rows);
  for (uint16_t y = 0; y < old.size.rows; ++y) {
    if (!np.clone_row_from(old, np.get_row(y), old.get_row(y))) {
      // A larger page holds whatever the old one held; if it does not, keep the old page.
      lib::log::write(lib::log::Level::err, "page_list", "increaseCapacity: clone into the grown page failed");
      destroy_node(fresh);
      return Unexpected(Error::OutOfSpace);
    }
  }
  np.dirty = old.dirty;

  // Rows were copied one to one, so a pin keeps its x and y and changes its node alone.
  for (Pin* p : tracked_pins.pins()) {
    if (p->node == node) p->node = fresh;
  }
  fresh->prev = node->prev;
  fresh->next = node->next;
  if (fresh->prev) {
    fresh->prev->next = fresh;
  } else {
    first = fresh;
  }
  if (fresh->next) {
    fresh->next->prev = fresh;
  } else {
    last = fresh;
  }
  node->prev = node->next = nullptr;
  // The page that outgrew its block is often followed by a new one soon: keep the block.
  retire_node(node);
  ++generation;
  return fresh;
}

// Retries the copy, enlarging whichever budget the last error named; a row may need more styles
// first and more grapheme bytes next. Growing replaces the node, so the caller must go on with the
// returned one.
PageList::Node* PageList::clone_row_grow_capacity(Node* node, uint16_t y, const page::Page& src_page,
                                                  const page::Row& src_row) {
  for (;;) {
    page::Page& p = node->page;
    auto cloned = p.clone_row_from(src_page, p.get_row(y), src_row);
    if (cloned) return node;
    auto grown = increase_capacity(node, dimension_for(cloned.error()));
    if (!grown) {
      // Growth failed, so the row is kept without what does not fit. The caller gets no error for
      // this.
      node->page.clone_partial_row_best_effort(src_page, node->page.get_row(y), src_row, 0, node->page.size.cols);
      return node;
    }
    node = *grown;
  }
}

// Reuses the node's memory block under a new layout and appends it as the last page with one row.
// The fresh serial marks that the block no longer holds the page it held before.
void PageList::append_relaid(Node* node, const page::Layout& layout) {
  node->page = page::Page::init_buf(node->page.memory, node->page.memory_len, layout, page::Block::reused);
  node->page.set_rows_in_use(1);
  node->serial = page_serial++;
  append_node(node);
  ++total_rows;
}

// When the capacity cannot be adjusted to the new width, the other budgets are kept and the row
// count becomes `fallback_rows`.
page::Capacity PageList::capacity_at_width(const page::Capacity& cap, uint16_t to_cols, uint16_t fallback_rows) {
  if (auto adjusted = cap.adjust(to_cols)) return *adjusted;
  page::Capacity wider = cap;
  wider.cols = to_cols;
  wider.rows = fallback_rows;
  return wider;
}

// `at` must not be null. Its `next` is overwritten last because the steps before still read the
// old successor.
void PageList::insert_node_after(Node* at, Node* node) {
  node->prev = at;
  node->next = at->next;
  if (at->next) {
    at->next->prev = node;
  } else {
    last = node;
  }
  at->next = node;
}

// Empties the list while reusing its leading pages for the active area; surplus pages are
// destroyed and tracked pins go to the top left.
void PageList::reset() {
  ++generation;
  page::Capacity cap = page_capacity();
  page::Layout layout = page::Layout::init(cap);
  size_t remaining = rows;
  Node* node = first;
  Node* kept_last = nullptr;
  while (remaining > 0) {
    if (!node) {
      // Every list holds at least the pages of its active area, so this is not reached; a
      // page made here is the only allocation a reset could need.
      auto made = create_page(cap);
      if (!made) lib::panic("page list reset: out of memory");
      append_node(*made);
      node = *made;
    }
    node->page = page::Page::init_buf(node->page.memory, node->page.memory_len, layout, page::Block::reused);
    // With 500 rows and room for 200 per page, the pages get 200, 200 and 100 rows.
    uint16_t n = static_cast<uint16_t>(std::min<size_t>(remaining, cap.rows));
    node->page.set_rows_in_use(n);
    node->serial = page_serial++;
    remaining -= n;
    kept_last = node;
    node = node->next;
  }
  while (node) {
    Node* next = node->next;
    unlink_node(node);
    destroy_node(node);
    node = next;
  }
  // Relies on `rows` being at least 1, so that the loop above has set kept_last.
  last = kept_last;
  last->next = nullptr;
  total_rows = rows;
  for (Pin* p : tracked_pins.pins()) *p = Pin{first, 0, 0, true};
  ++discarded_pins;
  viewport = Viewport::active;
  viewport_pin_row_offset.reset();
  // Pins were flagged because their content is gone; the viewport pin stays usable at the top
  // left.
  viewport_pin->garbage = false;
}

}  // namespace terminal
