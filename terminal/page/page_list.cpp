/*
 * Stores a screen's rows in linked pages and turns points into positions in them. Output enters
 * through `grow`, which adds a row to the last page or, when that is full, goes on to `grow_page`;
 * both then let `enforce_limit` drop pages from the front. `create_page` counts a block in
 * `page_size` but leaves linking and `total_rows` to its caller. Removal runs the other way:
 * tracked pins move off a page before its node is retired or destroyed, and the viewport is then
 * corrected by the rows removed. Positions are found by walking nodes, so links and row counts
 * must agree whenever a lookup runs.
 */
#include "terminal/page/page_list.h"
#include "terminal/page/node_registry.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "terminal/lib/panic.h"
#include "terminal/page/mem.h"

namespace terminal {
namespace {

// A new list maps the block of its first page only: many screens never need another (an idle
// terminal, an alternate screen), and every block mapped is one more to unmap when the
// screen goes. The first time a list needs a second block its output is scrolling, and the
// pool then gets this many blocks ready in all, so the first scrolls need no further
// allocation.
constexpr size_t page_list_preheat_pages = 4;

}  // namespace

// Memory pool ----------------------------------------------------------------------------

Result<PageList::MemoryPool> PageList::MemoryPool::init(lib::Allocator node_alloc, lib::Allocator page_alloc) {
  MemoryPool pool;
  pool.nodes = UntouchedPool(node_alloc, sizeof(Node), 3);
  pool.pages = UntouchedPool(page_alloc, page::std_size, lib::page_granule_log2);
  pool.large = BlockCache(page_alloc);
  // One node and one page block are made up front, so running out of memory shows here, before a
  // list exists. The single page block matters later too: `create_page` takes a count of one block
  // made and none waiting as the sign that the list needs its second.
  if (!pool.nodes.preheat(1) || !pool.pages.preheat(1)) {
    return Unexpected(Error::OutOfMemory);
  }
  return pool;
}

// Tracked pins ------------------------------------------------------------------------------

Result<PageList::Pin*> PageList::TrackedPins::track(const Pin& pin) {
  try {
    // Room for the new member is reserved before a slot is taken, so the `push_back` below cannot
    // throw and lose a slot already popped from `free_`.
    members_.reserve(members_.size() + 1);
    Slot* slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      // The counter starts out equal to `slots_per_chunk`, so the first pin tracked makes the
      // first chunk. It is reset only after the chunk is stored: if that throws, the next call
      // tries again.
      if (used_in_last_chunk_ == slots_per_chunk) {
        // Keep room to free every slot without allocating.
        free_.reserve((chunks_.size() + 1) * slots_per_chunk);
        chunks_.push_back(std::make_unique<Slot[]>(slots_per_chunk));
        used_in_last_chunk_ = 0;
      }
      slot = &chunks_.back()[used_in_last_chunk_++];
    }
    slot->pin = pin;
    slot->index = members_.size();
    members_.push_back(&slot->pin);
    return &slot->pin;
  } catch (const std::bad_alloc&) {
    return Unexpected(Error::OutOfMemory);
  }
}

// Looks for the chunk whose address range holds the pointer, so the cost grows with chunks, not
// pins. The pointer is never read before it is known to lie in a chunk. The cast relies on `pin`
// being the first member of `Slot`. A slot not in use fails the last test: its index is SIZE_MAX
// once freed, or 0 if never handed out, where `members_[0]` is another pin.
bool PageList::TrackedPins::contains(const Pin* pin) const {
  for (const auto& chunk : chunks_) {
    const Slot* begin = chunk.get();
    if (reinterpret_cast<const Slot*>(pin) >= begin && reinterpret_cast<const Slot*>(pin) < begin + slots_per_chunk) {
      const Slot* slot = reinterpret_cast<const Slot*>(pin);
      return slot->index < members_.size() && members_[slot->index] == pin;
    }
  }
  return false;
}

// Fills the gap with the last member instead of shifting the rest: with members A, B, C,
// untracking A leaves C, B and sets C's index to 0. The order of `pins()` therefore changes.
void PageList::TrackedPins::untrack(Pin* pin) {
  if (!pin || !contains(pin)) return;
  Slot* slot = reinterpret_cast<Slot*>(pin);
  size_t idx = slot->index;
  members_[idx] = members_.back();
  reinterpret_cast<Slot*>(members_[idx])->index = idx;
  members_.pop_back();
  // Must come after the index update above: when the pin is itself the last member, that update
  // writes to this same slot and would make it look tracked again.
  slot->index = SIZE_MAX;
  free_.push_back(slot);
}

// Lifecycle -------------------------------------------------------------------------------

Result<PageList> PageList::init(uint16_t cols, uint16_t rows, const Options& options) {
  // The rest of the list subtracts 1 from the row count and looks for a last row, so an empty grid
  // is refused here.
  if (cols == 0 || rows == 0) return Unexpected(Error::InvalidValue);
  PageList list;
  auto pool = MemoryPool::init(options.node_alloc, options.page_alloc);
  if (!pool) return Unexpected(pool.error());
  list.pool = std::move(*pool);
  list.cols = cols;
  list.rows = rows;
  list.limits.max_bytes = options.max_bytes;
  list.limits.max_lines = options.max_lines;
  list.update_limit_floors();
  if (auto ok = list.init_pages(); !ok) return Unexpected(ok.error());
  // The viewport pin is tracked from the start, even while the viewport follows the active area,
  // because pruning writes through it without a null check. Being tracked, it is also moved off
  // pages that are removed.
  auto vp = list.track_pin(Pin{list.first, 0, 0});
  if (!vp) return Unexpected(vp.error());
  list.viewport_pin = *vp;
  return list;
}

Result<PageList> PageList::init(uint16_t cols, uint16_t rows) { return init(cols, rows, Options{}); }

// Takes over the nodes and the pin chunks without moving them in memory, so `Pin*` values handed
// out by the source, `viewport_pin` included, stay valid and now belong to this list.
PageList& PageList::operator=(PageList&& o) noexcept {
  if (this != &o) {
    deinit();
    pool = std::move(o.pool);
    first = std::exchange(o.first, nullptr);
    last = std::exchange(o.last, nullptr);
    page_size = std::exchange(o.page_size, 0);
    generation = o.generation;
    discarded_pins = o.discarded_pins;
    page_serial = o.page_serial;
    spare = std::exchange(o.spare, nullptr);
    limits = o.limits;
    total_rows = std::exchange(o.total_rows, 0);
    tracked_pins = std::move(o.tracked_pins);
    // Moving the vectors out leaves the source's chunk counter as it was. A fresh object sets it
    // back to full, so a later `track` makes a chunk instead of indexing into an empty vector.
    o.tracked_pins = TrackedPins{};
    viewport = o.viewport;
    viewport_pin = std::exchange(o.viewport_pin, nullptr);
    viewport_pin_row_offset = o.viewport_pin_row_offset;
    cols = o.cols;
    rows = o.rows;
  }
  return *this;
}

// Pages go before the pools because `release_pages` returns memory through them. The spare is on
// no chain and needs its own release. With `first` and `spare` null this does nothing to pages,
// which the move constructor depends on.
void PageList::deinit() {
  release_pages(first);
  first = last = nullptr;
  if (spare) {
    spare->next = nullptr;
    release_pages(spare);
    spare = nullptr;
  }
  page_size = 0;
  total_rows = 0;
  pool.nodes.deinit();
  pool.pages.deinit();
  pool.large.deinit();
}

page::Capacity PageList::page_capacity() const { return standard_capacity(cols); }

page::Capacity PageList::standard_capacity(uint16_t for_cols) {
  if (auto cap = page::std_capacity.adjust(for_cols)) return *cap;
  page::Capacity cap = page::std_capacity;
  cap.cols = for_cols;
  return cap;
}

// Rows are pruned a page at a time, so the line floor is one page's rows. The byte floor is the
// pages needed for the grid, rounded up, plus one, since the active area may start partway through
// a page. With 215 rows a page, 300 rows give (300 + 214) / 215 + 1 = 3 blocks.
void PageList::set_limit_floors(uint16_t for_cols, uint16_t for_rows) {
  auto cap = page::std_capacity.adjust(for_cols);
  size_t per_page = cap ? cap->rows : 215;
  limits.min_lines = per_page;
  limits.min_bytes = size_t{page::std_size} * ((for_rows + per_page - 1) / per_page + 1);
}

// Spreads the active area over as many pages as it needs: 300 rows at 215 a page become pages of
// 215 and 85. On failure the pages made so far are freed and the counters cleared, leaving an
// empty list.
Result<void> PageList::init_pages() {
  page::Capacity cap = page_capacity();
  size_t remaining = rows;
  while (remaining > 0) {
    auto node = create_page(cap);
    if (!node) {
      release_pages(first);
      first = last = nullptr;
      page_size = 0;
      total_rows = 0;
      return Unexpected(Error::OutOfMemory);
    }
    uint16_t n = static_cast<uint16_t>(std::min<size_t>(remaining, cap.rows));
    (*node)->page.set_rows_in_use_unbacked(n);
    append_node(*node);
    total_rows += n;
    remaining -= n;
  }
  return {};
}

// Nodes -----------------------------------------------------------------------------------

Result<PageList::Node*> PageList::create_page(const page::Capacity& cap) {
  // Takes a block from the spare, the pool, or for larger layouts the kept large blocks and then
  // the allocator. Layouts of 4 GiB or more are refused because block lengths are held in 32 bits.
  page::Layout layout = page::Layout::init(cap);
  if (layout.total_size >= (uint64_t{1} << 32)) return Unexpected(Error::OutOfMemory);
  bool standard = layout.total_size <= page::std_size;

  if (standard && spare && !spare->nonstandard) {
    Node* node = std::exchange(spare, nullptr);
    // The spare's block still holds the old page's bytes, so it must be passed as `reused`, not as
    // zeroed memory.
    node->page = page::Page::init_buf(node->page.memory, node->page.memory_len, layout, page::Block::reused);
    node->prev = node->next = nullptr;
    node->serial = page_serial++;
    // On failure the node becomes the spare again; `page_size` has not been touched yet, so
    // nothing else needs undoing.
    if (!node_registry::add(node)) {
      spare = node;
      return Unexpected(Error::OutOfMemory);
    }
    page_size += node->page.memory_len;
    return node;
  }

  void* node_mem = pool.nodes.create();
  if (!node_mem) return Unexpected(Error::OutOfMemory);
  std::byte* block;
  uint32_t len;
  page::Block contents = page::Block::zeroed;  // fresh or handed back to the kernel
  if (standard) {
    bool reused = false;
    block = nullptr;
    // The list's second block: its output is scrolling, so the next ones are made together.
    // When not even one of them can be made, asking again at once would not help.
    const bool batch = pool.pages.made() == 1 && pool.pages.waiting() == 0;
    // Three more blocks join the one in use, making four in all. A batch that falls short still
    // serves this call as long as one block is waiting.
    if (!batch || pool.pages.preheat(page_list_preheat_pages - 1) || pool.pages.waiting() > 0)
      block = static_cast<std::byte*>(pool.pages.create(&reused));
    len = page::std_size;
    // `destroy_node` handed this block's memory back to the kernel, so it is committed again
    // before use. That is also why `contents` stays `zeroed` for a reused pool block.
    if (block && reused) mem::recommit(block, len);
  } else {
    // A kept block may be longer than asked for; `len` takes its real size, which is what
    // `page_size` counts and what is later given back.
    block = pool.large.take(layout.total_size, &len);
    if (block) contents = page::Block::reused;
    if (!block) {
      len = static_cast<uint32_t>(layout.total_size);
      block = static_cast<std::byte*>(pool.pages.allocator().alloc(len, lib::page_granule_log2));
    }
  }
  if (!block) {
    pool.nodes.destroy(node_mem);
    return Unexpected(Error::OutOfMemory);
  }
  // Registration is the last step that can fail. The block has not been written yet, so it goes
  // back as it came, without being handed to the kernel first.
  if (!node_registry::add(node_mem)) {
    if (standard) {
      pool.pages.destroy(block);
    } else {
      pool.large.keep(block, len);
    }
    pool.nodes.destroy(node_mem);
    return Unexpected(Error::OutOfMemory);
  }
  Node* node = new (node_mem) Node{};
  node->page = page::Page::init_buf(block, len, layout, contents);
  node->serial = page_serial++;
  node->nonstandard = !standard;
  page_size += len;
  return node;
}

// Does not touch the neighbours' links or `total_rows`: a linked node must be unlinked first. A
// standard block is handed back to the kernel before it returns to the pool, which lets
// `create_page` treat it as zeroed.
void PageList::destroy_node(Node* node, bool counted) {
  node_registry::remove(node);
  if (counted) page_size -= node->page.memory_len;
  if (node->nonstandard) {
    pool.large.keep(node->page.memory, node->page.memory_len);
  } else {
    mem::hand_back(node->page.memory, node->page.memory_len);
    pool.pages.destroy(node->page.memory);
  }
  pool.nodes.destroy(node);
}

// Leaves `page_size` and `total_rows` alone; callers clear them. `next` is read first because the
// node's memory is gone after its release.
void PageList::release_pages(Node* chain) {
  while (chain) {
    Node* next = chain->next;
    node_registry::remove(chain);
    if (chain->nonstandard) {
      pool.pages.allocator().free(chain->page.memory, chain->page.memory_len, lib::page_granule_log2);
    } else {
      pool.pages.release(chain->page.memory);
    }
    pool.nodes.release(chain);
    chain = next;
  }
}

void PageList::append_node(Node* node) {
  node->next = nullptr;
  node->prev = last;
  if (last) {
    last->next = node;
  } else {
    first = node;
  }
  last = node;
}

// Clears the node's own links as well, so a caller that needs its neighbours must read them before
// this call.
void PageList::unlink_node(Node* node) {
  if (node->prev) {
    node->prev->next = node->next;
  } else {
    first = node->next;
  }
  if (node->next) {
    node->next->prev = node->prev;
  } else {
    last = node->prev;
  }
  node->prev = node->next = nullptr;
}

void PageList::retire_node(Node* node) {
  if (spare || node->nonstandard) {
    destroy_node(node);
    return;
  }
  // `create_page` adds the same length back when it takes the spare into use.
  page_size -= node->page.memory_len;
  node->prev = node->next = nullptr;
  node_registry::remove(node);  // a kept spare is no page of the list: references to it are stale
  spare = node;
}

// With `garbage` false, a mark set earlier is kept. `discarded_pins` advances once per call,
// however many pins moved, and the viewport's own pin counts as one.
void PageList::move_pins_to_row0(Node* from, Node* to, bool garbage) {
  bool moved = false;
  for (Pin* p : tracked_pins.pins()) {
    if (p->node != from) continue;
    p->node = to;
    p->y = 0;
    p->x = 0;
    moved = true;
    if (garbage) p->garbage = true;
  }
  if (moved && garbage) ++discarded_pins;
}

// Growth and limits ---------------------------------------------------------------------------

Result<PageList::Node*> PageList::grow() {
  ++generation;
  page::Page& tail = last->page;
  if (tail.size.rows < tail.capacity.rows) {
    tail.set_rows_in_use(static_cast<uint16_t>(tail.size.rows + 1));
    ++total_rows;
    enforce_limit(LimitKind::lines);
    // Pages that grew past the byte limit give way once the active area has left them.
    if (page_size > limits.bytes()) enforce_limit(LimitKind::bytes);
    return nullptr;
  }
  return grow_page();
}

// Kept apart from `grow`, which runs for every line, so that its large frame stays out of
// that path.
[[gnu::noinline]] Result<PageList::Node*> PageList::grow_page() {
  page::Page& tail = last->page;
  const page::Layout layout = page::Layout::init(capacity_after(tail));
  // A lone page cannot be recycled, as it holds the active area. The new page is counted as at
  // least a whole standard block, since a smaller layout still occupies one.
  if (first != last && page_size + std::max<uint64_t>(layout.total_size, page::std_size) > limits.bytes()) {
    // At the byte limit: reuse the oldest page as the newest.
    Node* old = first;
    uint16_t old_rows = old->page.size.rows;
    unlink_node(old);
    total_rows -= old_rows;
    // The rows left plus the new one must still fill the active area; otherwise the page is linked
    // back at the front. With 300 rows and two full pages of 215, dropping one leaves 215 + 1 =
    // 216, so it stays.
    if (total_rows + 1 < rows) {
      old->next = first;
      first->prev = old;
      first = old;
      total_rows += old_rows;
    } else {
      // The offset counts rows above the viewport. If 215 rows go, an offset of 300 becomes 85,
      // while an offset of 100 means the viewport's top row went with them, so it shows the top of
      // the list.
      if (viewport == Viewport::pin && viewport_pin_row_offset) {
        if (*viewport_pin_row_offset < old_rows) {
          viewport = Viewport::top;
          viewport_pin_row_offset.reset();
        } else {
          *viewport_pin_row_offset -= old_rows;
        }
      }
      move_pins_to_row0(old, first, true);
      viewport_pin->garbage = false;

      // The oldest block serves as it is when the new page fits it without wasting half of it.
      const uint64_t len = old->page.memory_len;
      // A standard block only has to fit. A larger one must also be more than half used: 1,000,000
      // bytes are not kept for a layout of 409,600, because twice that is 819,200.
      if (layout.total_size <= len && (!old->nonstandard || layout.total_size * 2 > len)) {
        append_relaid(old, layout);
        enforce_limit(LimitKind::lines);
        return old;
      }
      destroy_node(old);
    }
  }

  auto node = create_page(layout.capacity);
  if (!node) return Unexpected(node.error());
  (*node)->page.set_rows_in_use(1);
  append_node(*node);
  ++total_rows;
  enforce_limit(LimitKind::lines);
  // A larger page than the one it replaced may need more than one old page to make room.
  if (page_size > limits.bytes()) enforce_limit(LimitKind::bytes);
  return *node;
}

// Drops whole pages from the front, so the result may fall well below the limit. With a limit of
// 1,000 lines, 24 active rows and 215-row pages, row 1,025 makes 1,001 lines of history, and one
// page goes, leaving 786.
void PageList::enforce_limit(LimitKind which) {
  auto measure = [&]() -> uint64_t {
    if (which == LimitKind::bytes) return page_size;
    return total_rows > rows ? total_rows - rows : 0;
  };
  uint64_t limit = which == LimitKind::bytes ? limits.bytes() : limits.lines();
  uint64_t pruned = 0;
  bool removed = false;
  while (measure() > limit) {
    // Stops once the active area begins in the first page, even if the limit is still exceeded.
    // This also guarantees that `old->next` below is not null.
    if (get_top_left(point::Tag::active).node == first) break;
    if (!removed) {
      ++generation;
      removed = true;
    }
    Node* old = first;
    // Has to run before `unlink_node`, which clears `old->next`.
    move_pins_to_row0(old, old->next, true);
    uint16_t old_rows = old->page.size.rows;
    unlink_node(old);
    // Scrollback at its line limit prunes a page every few hundred rows, and the next row
    // past the page's end needs a new one: keep this one for it.
    retire_node(old);
    total_rows -= old_rows;
    pruned += old_rows;
  }
  if (removed) {
    viewport_pin->garbage = false;
    fix_viewport_after_removal(pruned);
  }
}

// Runs after the pages are gone and pins have moved. A pinned viewport that now lies in the active
// area follows it again, and a `top` viewport does so when no history is left. A pinned viewport
// whose offset is unknown stays at its pin.
void PageList::fix_viewport_after_removal(uint64_t removed_rows) {
  switch (viewport) {
    case Viewport::active: break;
    case Viewport::top: {
      Pin tl = get_top_left(point::Tag::active);
      if (tl.node == first && tl.y == 0) viewport = Viewport::active;
      break;
    }
    case Viewport::pin:
      if (in_active(*viewport_pin)) {
        viewport = Viewport::active;
        viewport_pin_row_offset.reset();
      } else if (viewport_pin_row_offset) {
        if (*viewport_pin_row_offset < removed_rows) {
          viewport = Viewport::top;
          viewport_pin_row_offset.reset();
        } else {
          *viewport_pin_row_offset -= removed_rows;
        }
      }
      break;
  }
}

// Pins and points -------------------------------------------------------------------------------

PageList::Pin PageList::get_top_left(point::Tag tag) const {
  switch (tag) {
    case point::Tag::screen:
    case point::Tag::history: return Pin{first, 0, 0};
    case point::Tag::viewport:
      switch (viewport) {
        case Viewport::active: return get_top_left(point::Tag::active);
        case Viewport::top: return Pin{first, 0, 0};
        case Viewport::pin: return Pin{viewport_pin->node, viewport_pin->y, 0};
      }
      break;
    case point::Tag::active: break;
  }
  // Walks back from the last page, so the cost depends on the active area and not on the history.
  // With 24 rows, a last page of 10 and 215 in the one before, 14 remain and the area starts at
  // row 215 - 14 = 201. A list shorter than the area starts at row 0 of its first page.
  size_t remaining = rows;
  Node* node = last;
  while (remaining > node->page.size.rows && node->prev) {
    remaining -= node->page.size.rows;
    node = node->prev;
  }
  uint16_t in_page = node->page.size.rows;
  return Pin{node, static_cast<uint16_t>(remaining <= in_page ? in_page - remaining : 0), 0};
}

std::optional<PageList::Pin> PageList::get_bottom_right(point::Tag tag) const {
  switch (tag) {
    case point::Tag::active:
    case point::Tag::screen:
      return Pin{last, static_cast<uint16_t>(last->page.size.rows - 1), static_cast<uint16_t>(last->page.size.cols - 1)};
    case point::Tag::viewport: {
      Pin tl = get_top_left(point::Tag::viewport);
      // Clamps to the list's last row when fewer rows than the viewport's height lie below its
      // top.
      auto moved = tl.down_overflow(rows - 1u);
      Pin br = moved ? *moved : moved.error().end;
      br.x = static_cast<uint16_t>(br.page().size.cols - 1);
      return br;
    }
    case point::Tag::history: {
      std::optional<Pin> above = get_top_left(point::Tag::active).up(1);
      if (!above) return std::nullopt;
      above->x = static_cast<uint16_t>(above->page().size.cols - 1);
      return above;
    }
  }
  return std::nullopt;
}

// Carries the row over page ends: from row 201 of a 215-row page, point row 20 gives 221 and so
// row 6 of the next page. The row is checked against the end of the list only, so a history point
// may land in the active area. The column is checked against the page too, since its width can
// differ from the list's.
std::optional<PageList::Pin> PageList::pin(point::Point pt) const {
  if (pt.coord.x >= cols) return std::nullopt;
  Pin tl = get_top_left(pt.tag);
  Node* node = tl.node;
  uint64_t y = uint64_t{tl.y} + pt.coord.y;
  while (y >= node->page.size.rows) {
    y -= node->page.size.rows;
    node = node->next;
    if (!node) return std::nullopt;
  }
  if (pt.coord.x >= node->page.size.cols) return std::nullopt;
  return Pin{node, static_cast<uint16_t>(std::min<uint64_t>(y, UINT16_MAX)), pt.coord.x};
}

// The inverse of `pin`: row 6 of the next page, with the area starting at row 201 of 215, gives 14
// + 6 = 20. Pins above the area give none, but its lower end is not checked. For the active area
// that is enough, as it runs to the list's end, and `in_active` rests on this.
std::optional<point::Coordinate> PageList::point_from_pin(point::Tag tag, const Pin& p) const {
  Pin tl = get_top_left(tag);
  if (p.node == tl.node) {
    if (p.y < tl.y) return std::nullopt;
    return point::Coordinate{p.x, static_cast<uint32_t>(p.y - tl.y)};
  }
  uint64_t sum = tl.node->page.size.rows - tl.y;
  for (Node* node = tl.node->next; node; node = node->next) {
    if (node == p.node) {
      sum += p.y;
      if (sum > UINT32_MAX) return std::nullopt;
      return point::Coordinate{p.x, static_cast<uint32_t>(sum)};
    }
    sum += node->page.size.rows;
  }
  return std::nullopt;
}

// `remaining` counts from 1 within the next page. From row 210 of 215, 10 rows down uses the 4
// below and leaves 6, which is row 5 of the next page. The column is clamped when that page is
// narrower.
Expected<PageList::Pin, PageList::PinOverflow> PageList::Pin::down_overflow(size_t n) const {
  size_t below = node->page.size.rows - y - 1u;
  if (n <= below) return Pin{node, static_cast<uint16_t>(y + n), x};
  size_t remaining = n - below;
  Node* at = node;
  for (Node* next = node->next; next; next = next->next) {
    at = next;
    if (remaining <= next->page.size.rows) {
      return Pin{next, static_cast<uint16_t>(remaining - 1), std::min<uint16_t>(x, next->page.size.cols - 1u)};
    }
    remaining -= next->page.size.rows;
  }
  Pin end{at, static_cast<uint16_t>(at->page.size.rows - 1), std::min<uint16_t>(x, at->page.size.cols - 1u)};
  return Unexpected(PinOverflow{end, remaining});
}

// From row 3, 10 rows up uses 3 and leaves 7, which is row 215 - 7 = 208 of a 215-row page above.
Expected<PageList::Pin, PageList::PinOverflow> PageList::Pin::up_overflow(size_t n) const {
  if (n <= y) return Pin{node, static_cast<uint16_t>(y - n), x};
  size_t remaining = n - y;
  Node* at = node;
  for (Node* prev = node->prev; prev; prev = prev->prev) {
    at = prev;
    if (remaining <= prev->page.size.rows) {
      return Pin{prev, static_cast<uint16_t>(prev->page.size.rows - remaining),
                 std::min<uint16_t>(x, prev->page.size.cols - 1u)};
    }
    remaining -= prev->page.size.rows;
  }
  Pin end{at, 0, std::min<uint16_t>(x, at->page.size.cols - 1u)};
  return Unexpected(PinOverflow{end, remaining});
}

std::optional<PageList::Pin> PageList::Pin::down(size_t n) const {
  auto r = down_overflow(n);
  if (!r) return std::nullopt;
  return *r;
}

std::optional<PageList::Pin> PageList::Pin::up(size_t n) const {
  auto r = up_overflow(n);
  if (!r) return std::nullopt;
  return *r;
}

std::optional<PageList::Pin> PageList::Pin::right_wrap() const {
  if (x + 1u < node->page.size.cols) return Pin{node, y, static_cast<uint16_t>(x + 1)};
  if (y + 1u < node->page.size.rows) return Pin{node, static_cast<uint16_t>(y + 1), 0};
  if (node->next) return Pin{node->next, 0, 0};
  return std::nullopt;
}

// Across pages this walks forward from the pin's node, so it costs time in proportion to the pages
// between. Equal pins give false, as does a node that is not found further on.
bool PageList::Pin::before(const Pin& other) const {
  if (node == other.node) return y < other.y || (y == other.y && x < other.x);
  for (Node* n = node->next; n; n = n->next) {
    if (n == other.node) return true;
  }
  return false;
}

}  // namespace terminal
