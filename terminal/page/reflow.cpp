// Rewrapping a page list to another column count. Every logical line (a row and the rows
// that continue it through soft wraps) is poured again, cell by cell or run by run, into
// fresh pages of the new width; styles, graphemes, hyperlinks, prompt marks and tracked pins
// travel with their cells. Source pages are recycled as soon as their last row is copied, so
// at most one of them and the growing destination are alive at once.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "terminal/lib/log.h"
#include "terminal/lib/panic.h"
#include "terminal/page/node_registry.h"
#include "terminal/page/page_list.h"

namespace terminal {
namespace {

using page::Cell;
using page::ContentTag;
using page::Wide;

constexpr uint16_t reflow_fallback_rows = 215;
constexpr uint32_t reflow_replacement_char = 0xFFFD;

// A cell that takes no room in a line: no code point, no background colour, narrow. Its style
// does not matter. The mask drops the low bit of the content tag (tags 0 and 1 are text) and
// keeps the code point and the width.
constexpr uint64_t reflow_content_mask = (uint64_t{1} << 1) | (((uint64_t{1} << 21) - 1) << 2) | (uint64_t{3} << 42);
bool reflow_cell_empty(const Cell& c) { return (c.raw & reflow_content_mask) == 0; }

// 1 + the last column that is not empty, or 0.
uint16_t reflow_used_len(const Cell* cells, uint16_t n) {
  uint16_t x = n;
  while (x >= 4) {
    uint64_t any = (cells[x - 1].raw | cells[x - 2].raw | cells[x - 3].raw | cells[x - 4].raw) & reflow_content_mask;
    if (any) break;
    x = static_cast<uint16_t>(x - 4);
  }
  while (x > 0 && reflow_cell_empty(cells[x - 1])) --x;
  return x;
}

// What cells of one run share: the content tag, the style id and the hyperlink bit.
constexpr uint64_t reflow_run_key_mask = uint64_t{3} | (uint64_t{0xFFFF} << 26) | (uint64_t{1} << 45);
constexpr uint64_t reflow_wide_mask = uint64_t{3} << 42;

// How many cells from `cells[0]` can be copied as one block: cells with the first cell's
// content tag, style and hyperlink bit that are narrow, and whole (wide, spacer tail) pairs;
// a code-point run stops at a kitty placeholder. 0 when the first cell cannot start a run.
uint16_t reflow_run_length(const Cell* cells, uint16_t limit) {
  const Cell first = cells[0];
  bool codepoints;
  if (first.content_tag() == ContentTag::codepoint && !first.hyperlink()) {
    if (first.wide() == Wide::narrow ? first.codepoint() == page::kitty_placeholder : first.wide() != Wide::wide) return 0;
    codepoints = true;
  } else if ((first.content_tag() == ContentTag::bg_color_palette || first.content_tag() == ContentTag::bg_color_rgb) &&
             first.style_id() == 0) {
    codepoints = false;
  } else {
    return 0;
  }
  const uint64_t key = first.raw & reflow_run_key_mask;
  const uint64_t narrow_mask = reflow_run_key_mask | reflow_wide_mask;
  uint16_t n = 0;
  while (n < limit) {
    // Plain narrow cells four at a time: the common case of a line of text.
    while (n + 4u <= limit) {
      uint64_t off = ((cells[n].raw & narrow_mask) ^ key) | ((cells[n + 1].raw & narrow_mask) ^ key) |
                     ((cells[n + 2].raw & narrow_mask) ^ key) | ((cells[n + 3].raw & narrow_mask) ^ key);
      if (off) break;
      if (codepoints && (cells[n].codepoint() == page::kitty_placeholder || cells[n + 1].codepoint() == page::kitty_placeholder ||
                         cells[n + 2].codepoint() == page::kitty_placeholder ||
                         cells[n + 3].codepoint() == page::kitty_placeholder)) {
        break;
      }
      n = static_cast<uint16_t>(n + 4);
    }
    if (n >= limit) break;
    const Cell c = cells[n];
    if ((c.raw & reflow_run_key_mask) != key) break;
    if (c.wide() == Wide::narrow) {
      if (codepoints && c.codepoint() == page::kitty_placeholder) break;
      ++n;
      continue;
    }
    if (c.wide() == Wide::wide && n + 2u <= limit && cells[n + 1].wide() == Wide::spacer_tail &&
        (cells[n + 1].raw & reflow_run_key_mask) == key) {
      n = static_cast<uint16_t>(n + 2);
      continue;
    }
    break;
  }
  return n;
}

// Whether a pin list holds a pin on a given row.
bool reflow_row_has_pins(const std::vector<PageList::Pin*>& pins, const PageList::Node* node, uint16_t y) {
  for (const PageList::Pin* p : pins) {
    if (p->node == node && p->y == y) return true;
  }
  return false;
}

uint32_t reflow_string_chunks(uint64_t len) {
  return static_cast<uint32_t>((len + page::StringAlloc::chunk_size - 1) / page::StringAlloc::chunk_size);
}

}  // namespace

// The write position in the new pages: always on the last row of the last node.
struct PageList::ReflowCursor {
  PageList& list;
  Node* node = nullptr;
  uint16_t cols = 0;  // the new width
  uint16_t x = 0;
  uint16_t y = 0;
  bool pending_wrap = false;  // on the last column; the next cell goes to the next row
  uint64_t owed_rows = 0;     // line ends not yet turned into rows
  uint64_t row_count = 1;     // rows made so far; becomes the list's total

  struct StyleCache {
    const Node* src = nullptr;
    uint16_t src_id = 0;
    uint16_t dst_id = 0;
  } style_cache;
  struct CapacityCache {
    const Node* src = nullptr;
    page::Capacity capacity;
  } capacity_cache;

  enum class Room : uint8_t { retry, degrade };

  page::Page& page() const { return node->page; }
  page::Row& row() const { return node->page.get_row(y); }
  Cell& cell() const { return node->page.get_cell(x, y); }

  void forget_caches() {
    style_cache = {};
    capacity_cache = {};
  }

  // The capacity of pages made while copying from `src`.
  page::Capacity capacity_for(const Node* src) {
    if (capacity_cache.src == src) return capacity_cache.capacity;
    const page::Page& sp = src->page;
    page::Capacity cap = capacity_at_width(sp.capacity, cols, std::min<uint16_t>(sp.size.rows, reflow_fallback_rows));
    capacity_cache = {src, cap};
    return cap;
  }

  // A new page with one row in use after the cursor's node; the cursor goes to its start.
  Result<void> new_page(const page::Capacity& cap) {
    auto made = list.create_page(cap);
    if (!made) return Unexpected(made.error());
    (*made)->page.set_rows_in_use(1);
    list.insert_node_after(node, *made);
    node = *made;
    x = 0;
    y = 0;
    pending_wrap = false;
    forget_caches();
    return {};
  }

  Result<void> next_row(const Node* src) {
    if (y + 1u >= page().capacity.rows) {
      if (auto ok = new_page(capacity_for(src)); !ok) return ok;
    } else {
      page().set_rows_in_use(static_cast<uint16_t>(page().size.rows + 1));
      ++y;
      x = 0;
    }
    ++row_count;
    pending_wrap = false;
    return {};
  }

  void advance(uint16_t n) {
    if (x + n >= cols) {
      x = static_cast<uint16_t>(cols - 1);
      pending_wrap = true;
    } else {
      x = static_cast<uint16_t>(x + n);
    }
  }

  // Whether a hyperlink's strings would fit in the destination's string chunks.
  bool hyperlink_strings_fit(const hyperlink::PageEntry& entry) const {
    page::Page& p = page();
    uint32_t uri_chunks = reflow_string_chunks(entry.uri.len);
    uint32_t id_chunks = entry.id_kind == hyperlink::IdKind::explicit_ ? reflow_string_chunks(entry.explicit_id.len) : 0;
    auto a = uri_chunks ? p.string_alloc.alloc(p.memory, uri_chunks) : Result<uint32_t>(0);
    auto b = a && id_chunks ? p.string_alloc.alloc(p.memory, id_chunks) : Result<uint32_t>(0);
    if (a && uri_chunks) p.string_alloc.free(p.memory, *a, uint64_t{uri_chunks} * page::StringAlloc::chunk_size);
    if (b && id_chunks) p.string_alloc.free(p.memory, *b, uint64_t{id_chunks} * page::StringAlloc::chunk_size);
    return a && b;
  }

  // Moves the row being written, with its pins, to a new page; the cursor keeps its column.
  Result<void> move_row_to_new_page(const Node* src) {
    Node* old_node = node;
    const uint16_t old_y = y;
    const uint16_t keep_x = x;
    const bool keep_wrap = pending_wrap;
    if (auto ok = new_page(capacity_for(src)); !ok) return ok;
    page::Page& op = old_node->page;
    page::Row& old_row = op.get_row(old_y);
    // A fresh page takes a whole row; whatever still finds no room is left out.
    page().clone_partial_row_best_effort(op, row(), old_row, 0, cols);
    for (Pin* p : list.tracked_pins.pins()) {
      if (p->node == old_node && p->y == old_y) {
        p->node = node;
        p->y = 0;
      }
    }
    op.clear_cells(old_row, 0, op.size.cols);
    old_row.reset_to_dirty();
    --op.size.rows;
    x = keep_x;
    pending_wrap = keep_wrap;
    return {};
  }

  // More room of one kind in the destination: a larger copy of the page, else the row being
  // written moves to a new page; on the first row of a page nothing more can be done and the
  // cell does without (`degrade`). An error only when memory runs out.
  Result<Room> make_room(Dimension dimension, const Node* src) {
    auto grown = list.increase_capacity(node, dimension);
    if (grown) {
      node = *grown;
      forget_caches();
      return Room::retry;
    }
    if (grown.error() != Error::OutOfSpace) return Unexpected(grown.error());
    if (y != 0) {
      if (auto ok = move_row_to_new_page(src); !ok) return Unexpected(ok.error());
      return Room::retry;
    }
    lib::log::write(lib::log::Level::err, "page_list", "reflowRow OutOfSpace on first row, discarding cell managed memory");
    return Room::degrade;
  }

  // The destination id of a source style, with `n` more references.
  Result<uint16_t> resolve_style(const Node* src, uint16_t src_id, uint16_t n) {
    page::Page& p = page();
    if (style_cache.src == src && style_cache.src_id == src_id) {
      p.styles.use_many(p.memory, style_cache.dst_id, n);
      return style_cache.dst_id;
    }
    const page::Page& sp = src->page;
    auto id = p.styles.add_with_id(p.memory, sp.styles.get(sp.memory, src_id), src_id, p.style_context());
    if (!id) return id;
    if (n > 1) p.styles.use_many(p.memory, *id, static_cast<uint16_t>(n - 1));
    style_cache = {src, src_id, *id};
    return id;
  }

  Result<void> attach_grapheme(const Node* src, const Cell& sc) {
    const page::Page& sp = src->page;
    std::span<const uint32_t> cps = sp.lookup_grapheme(sc);
    const uint32_t len = static_cast<uint32_t>(std::min<size_t>(cps.size(), page::max_grapheme_codepoints));
    if (len == 0) return {};
    for (;;) {
      page::Page& p = page();
      Cell& c = cell();
      if (c.has_grapheme()) return {};
      if (auto off = p.grapheme_alloc.alloc(p.memory, (len + 3) / 4)) {
        if (auto slot = p.grapheme_map.get_or_put(p.memory, p.offset_of(&c))) {
          std::memcpy(p.memory + *off, cps.data(), size_t{len} * 4);
          *slot->value = page::GraphemeSlice{len, *off};
          c.set_content_tag(ContentTag::codepoint_grapheme);
          row().set_grapheme(true);
          return {};
        }
        p.grapheme_alloc.free(p.memory, *off, uint64_t{len} * 4);
      }
      auto room = make_room(Dimension::grapheme_bytes, src);
      if (!room) return Unexpected(room.error());
      if (*room == Room::degrade) {
        // A character without its marks would read as another: show that something is missing.
        cell().set_codepoint(reflow_replacement_char);
        return {};
      }
    }
  }

  Result<void> attach_hyperlink(const Node* src, const Cell& sc) {
    const page::Page& sp = src->page;
    std::optional<uint16_t> src_id = sp.lookup_hyperlink(sc);
    if (!src_id) return {};
    const hyperlink::PageEntry& entry = sp.hyperlink_set.get(sp.memory, *src_id);
    bool rehashed = false;
    for (;;) {
      page::Page& p = page();
      Cell& c = cell();
      if (c.hyperlink()) return {};
      Dimension need = Dimension::hyperlink_bytes;
      std::optional<uint16_t> id;
      if (p.hyperlink_map.capacity != 0 && p.hyperlink_map.count(p.memory) < p.hyperlink_map.max_count()) {
        hyperlink::SetContext cross{p.memory, sp.memory, &p.string_alloc};
        if ((id = p.hyperlink_set.lookup(p.memory, entry, cross))) {
          p.hyperlink_set.use(p.memory, *id);
        } else if (!hyperlink_strings_fit(entry)) {
          need = Dimension::string_bytes;
        } else {
          auto copy = entry.dupe(sp.memory, p.memory, p.string_alloc);
          if (!copy) {
            lib::log::write_with(lib::log::Level::err, "page_list", "link dupe failed with capacity check err=",
                                 error_name(copy.error()));
            return {};
          }
          auto added = p.hyperlink_set.add_with_id(p.memory, *copy, *src_id, p.hyperlink_context());
          if (added) {
            if (p.hyperlink_set.ref_count(p.memory, *added) > 1) copy->free(p.memory, p.string_alloc);
            id = *added;
          } else {
            copy->free(p.memory, p.string_alloc);
            if (added.error() == Error::NeedsRehash && !rehashed) {
              need = Dimension::none;
              rehashed = true;
            }
          }
        }
      }
      if (id) {
        auto slot = p.hyperlink_map.get_or_put(p.memory, p.offset_of(&c));
        if (!slot) {
          lib::log::write_with(lib::log::Level::err, "page_list", "setHyperlink failed after capacity increase err=",
                               error_name(Error::HyperlinkMapOutOfMemory));
          p.hyperlink_set.release(p.memory, *id);
          return {};
        }
        if (slot->found) p.hyperlink_set.release(p.memory, *slot->value);
        *slot->value = *id;
        c.set_hyperlink(true);
        row().set_hyperlink(true);
        return {};
      }
      auto room = make_room(need, src);
      if (!room) return Unexpected(room.error());
      if (*room == Room::degrade) return {};
    }
  }

  Result<void> attach_style(const Node* src, uint16_t src_id) {
    bool rehashed = false;
    for (;;) {
      if (cell().style_id() != 0) return {};
      auto id = resolve_style(src, src_id, 1);
      if (id) {
        cell().set_style_id(*id);
        row().set_styled(true);
        return {};
      }
      Dimension need = Dimension::styles;
      if (id.error() == Error::NeedsRehash && !rehashed) {
        need = Dimension::none;
        rehashed = true;
      }
      auto room = make_room(need, src);
      if (!room) return Unexpected(room.error());
      if (*room == Room::degrade) return {};
    }
  }

  // Copies one source cell to the cursor; how many source columns it used.
  Result<uint16_t> copy_cell(const Node* src, uint16_t sy, uint16_t sx, const std::vector<Pin*>& pins) {
    const page::Page& sp = src->page;
    const Cell* cells = sp.get_cells(sp.get_row(sy));
    const Cell& sc = cells[sx];
    switch (sc.wide()) {
      case Wide::spacer_head: return uint16_t{1};
      case Wide::spacer_tail:
        if (cols < 2) return uint16_t{1};
        break;
      case Wide::wide:
        if (cols < 2) {
          // No room for a wide character at all: it leaves a blank cell.
          advance(1);
          if (sx + 1u < sp.size.cols) {
            for (Pin* p : pins) {
              if (p->node == src && p->y == sy && p->x == sx + 1u) *p = Pin{node, y, x, p->garbage};
            }
          }
          return uint16_t{2};
        }
        if (x == cols - 1) {
          // Announce the wide character at the end of this row and copy it on the next.
          Cell head;
          head.set_wide(Wide::spacer_head);
          cell() = head;
          pending_wrap = true;
          return uint16_t{0};
        }
        break;
      case Wide::narrow: break;
    }

    Cell dc = sc;
    dc.set_style_id(0);
    dc.set_hyperlink(false);
    if (sc.has_grapheme()) dc.set_content_tag(ContentTag::codepoint);
    cell() = dc;
    if (sc.text_codepoint() == page::kitty_placeholder) row().set_kitty_virtual_placeholder(true);
    if (sc.has_grapheme()) {
      if (auto ok = attach_grapheme(src, sc); !ok) return Unexpected(ok.error());
    }
    if (sc.hyperlink()) {
      if (auto ok = attach_hyperlink(src, sc); !ok) return Unexpected(ok.error());
    }
    if (uint16_t sid = sc.style_id()) {
      if (auto ok = attach_style(src, sid); !ok) return Unexpected(ok.error());
    }
    advance(1);
    return uint16_t{1};
  }

  // Copies a block of cells that need no per-cell work; false when its style found no room.
  bool copy_run(const Node* src, const Cell* cells, uint16_t n) {
    Cell* dst = &cell();
    std::memcpy(static_cast<void*>(dst), cells, size_t{n} * sizeof(Cell));
    if (uint16_t sid = cells[0].style_id()) {
      auto id = resolve_style(src, sid, n);
      if (!id) {
        std::memset(static_cast<void*>(dst), 0, size_t{n} * sizeof(Cell));
        return false;
      }
      if (*id != sid) {
        for (uint16_t i = 0; i < n; ++i) dst[i].set_style_id(*id);
      }
      row().set_styled(true);
    }
    advance(n);
    return true;
  }

  // Copies columns [0, len) of a source row.
  Result<void> copy_row(const Node* src, uint16_t sy, uint16_t len, bool has_pins, const std::vector<Pin*>& pins) {
    const page::Page& sp = src->page;
    const page::Row& srow = sp.get_row(sy);
    const Cell* cells = sp.get_cells(srow);
    uint16_t sx = 0;
    while (sx < len) {
      if (pending_wrap) {
        row().set_wrap(true);
        if (auto ok = next_row(src); !ok) return ok;
        row().set_semantic_prompt(srow.semantic_prompt());
        row().set_wrap_continuation(true);
      }
      if (has_pins) {
        for (Pin* p : pins) {
          if (p->node == src && p->y == sy && p->x == sx) *p = Pin{node, y, x, p->garbage};
        }
      } else {
        const uint16_t limit = std::min<uint16_t>(len - sx, cols - x);
        if (uint16_t n = reflow_run_length(cells + sx, limit); n > 0 && copy_run(src, cells + sx, n)) {
          sx = static_cast<uint16_t>(sx + n);
          continue;
        }
      }
      auto used = copy_cell(src, sy, sx, pins);
      if (!used) return Unexpected(used.error());
      sx = static_cast<uint16_t>(sx + *used);
    }
    return {};
  }
};

Result<void> PageList::resize_cols(uint16_t new_cols, const ResizeRequest& request) {
  // Preparation: pins that say where the screen was, before anything changes.
  Pin* old_top = nullptr;
  if (!request.anchor_bottom) {
    auto tracked = track_pin(get_top_left(point::Tag::active));
    if (!tracked) return Unexpected(tracked.error());
    old_top = *tracked;
  }
  Pin* cursor = request.cursor_pin;
  Pin* own_cursor = nullptr;
  if (!cursor && request.cursor) {
    if (std::optional<Pin> at = pin(point::Point::active(request.cursor->x, request.cursor->y))) {
      auto tracked = track_pin(*at);
      if (!tracked) {
        untrack_pin(old_top);
        return Unexpected(tracked.error());
      }
      cursor = own_cursor = *tracked;
    }
  }
  auto untrack_own = [&] {
    untrack_pin(old_top);
    untrack_pin(own_cursor);
  };

  // Rows with a wrap mark from the cursor's row up to the top of the active area.
  auto wraps_above = [&](const Pin& from, uint32_t active_y) {
    uint64_t n = 0;
    Pin p = from;
    for (uint32_t i = 0;; ++i) {
      if (p.row().wrap_continuation()) ++n;
      if (i == active_y) break;
      p = *p.up(1);
    }
    return n;
  };
  uint64_t wraps_before = 0;
  uint64_t rows_below_before = 0;
  if (cursor) {
    std::optional<point::Coordinate> at = point_from_pin(point::Tag::active, *cursor);
    if (at) wraps_before = wraps_above(*cursor, at->y);
    uint64_t cursor_y = at ? at->y : (request.cursor ? request.cursor->y : 0);
    rows_below_before = rows > cursor_y + 1 ? rows - (cursor_y + 1) : 0;
  }

  // Room to note which pins are on the page being copied, so the walk itself never allocates.
  std::vector<Pin*> node_pins;
  try {
    node_pins.reserve(tracked_pins.size());
  } catch (const std::bad_alloc&) {
    untrack_own();
    return Unexpected(Error::OutOfMemory);
  }

  const page::Page& top = first->page;
  auto made = create_page(capacity_at_width(top.capacity, new_cols, std::min(top.capacity.rows, top.size.rows)));
  if (!made) {
    untrack_own();
    return Unexpected(made.error());
  }
  (*made)->page.set_rows_in_use(1);

  // From here on the list holds only the new pages; the old chain is walked on its own.
  Node* src = first;
  first = last = *made;
  cols = new_cols;
  ReflowCursor c{*this, *made, new_cols};

  Result<void> status;
  while (src && status) {
    Node* next_src = src->next;
    const page::Page& sp = src->page;
    node_pins.clear();
    for (Pin* p : tracked_pins.pins()) {
      if (p->node == src) node_pins.push_back(p);
    }

    for (uint16_t sy = 0; sy < sp.size.rows && status; ++sy) {
      const page::Row& srow = sp.get_row(sy);
      const Cell* cells = sp.get_cells(srow);

      // How much of the row to copy: a wrapped row all of it, blanks included.
      uint16_t len;
      if (srow.wrap()) {
        len = sp.size.cols;
      } else {
        len = reflow_used_len(cells, sp.size.cols);
        if (len == 0 && srow.semantic_prompt() != page::SemanticPrompt::none) len = 1;
      }

      // Pins in the blank tail are pulled left so they do not make rows of their own; the
      // cursor is not, and the row is copied up to it.
      const bool has_pins = reflow_row_has_pins(node_pins, src, sy);
      if (has_pins) {
        const uint16_t limit = c.owed_rows == 0 && !c.pending_wrap ? static_cast<uint16_t>(new_cols - 1 - c.x)
                                                                   : static_cast<uint16_t>(new_cols - 1);
        for (Pin* p : node_pins) {
          if (p->y != sy) continue;
          if (p != cursor && p->x >= len) p->x = std::min(p->x, limit);
          len = std::max<uint16_t>(len, static_cast<uint16_t>(p->x + 1));
        }
      }

      if (len == 0) {
        // A blank row is one more line end. (A blank row that continues a wrapped one ends
        // that line too: the next row is a line of its own.)
        ++c.owed_rows;
      } else {
        for (; c.owed_rows > 0 && status; --c.owed_rows) status = c.next_row(src);
        if (!status) break;
        // A row that starts a destination row gives it its prompt mark; one that continues a
        // wrapped line leaves the mark of the line's first row alone.
        if (c.x == 0 && !c.pending_wrap) c.row().set_semantic_prompt(srow.semantic_prompt());
        status = c.copy_row(src, sy, len, has_pins, node_pins);
        if (!status) break;
        if (!srow.wrap()) ++c.owed_rows;
      }
    }
    if (!status) break;

    // The page is copied: anything still pinned to it (nothing should be) goes along, and the
    // page is kept as the spare for the next new page or given back.
    for (Pin* p : node_pins) {
      if (p->node == src) *p = Pin{c.node, c.y, std::min<uint16_t>(p->x, new_cols - 1u), true};
    }
    retire_node(src);
    src = next_src;
  }

  if (!status) {
    // Out of memory part way: what was not copied is lost; pins on it move to the last row
    // copied, and the active area is filled again from the pages left over.
    Node* leftovers = src;
    for (Node* n = leftovers; n; n = n->next) {
      for (Pin* p : tracked_pins.pins()) {
        if (p->node == n) *p = Pin{last, static_cast<uint16_t>(last->page.size.rows - 1), std::min<uint16_t>(p->x, new_cols - 1u), true};
      }
    }
    total_rows = c.row_count;
    page::Capacity cap = page_capacity();
    page::Layout layout = page::Layout::init(cap);
    while (total_rows < rows) {
      page::Page& tail = last->page;
      if (tail.size.rows < tail.capacity.rows) {
        tail.set_rows_in_use(static_cast<uint16_t>(tail.size.rows + 1));
        ++total_rows;
        continue;
      }
      Node* reuse = leftovers;
      if (reuse && layout.total_size <= reuse->page.memory_len) {
        leftovers = reuse->next;
        append_relaid(reuse, layout);
        continue;
      }
      if (!grow()) lib::panic("page list reflow: no memory left for the active area");
    }
    while (leftovers) {
      Node* n = leftovers->next;
      destroy_node(leftovers);
      leftovers = n;
    }
    if (spare) destroy_node(std::exchange(spare, nullptr), false);
    viewport_pin->garbage = false;
    if (viewport == Viewport::pin && in_active(*viewport_pin)) viewport = Viewport::active;
    untrack_own();
    return status;
  }

  // Finishing: the blank rows dropped at the end are made again below.
  total_rows = c.row_count;
  Result<void> ok;
  while (ok && total_rows < rows) {
    auto grown = grow();
    if (!grown) ok = Unexpected(grown.error());
  }
  if (ok && viewport == Viewport::pin && in_active(*viewport_pin)) viewport = Viewport::active;

  if (ok && old_top) {
    // The row that was at the top of the active area goes back to the top.
    if (std::optional<point::Coordinate> at = point_from_pin(point::Tag::active, *old_top)) {
      for (uint32_t d = at->y; ok && d > 0; --d) {
        auto grown = grow();
        if (!grown) ok = Unexpected(grown.error());
      }
    }
  }
  if (ok && request.anchor_bottom && cursor) {
    // Keep as many rows below the cursor as before, less those its own line gained.
    if (std::optional<point::Coordinate> at = point_from_pin(point::Tag::active, *cursor)) {
      uint64_t wraps_after = wraps_above(*cursor, at->y);
      uint64_t extra = wraps_after > wraps_before ? wraps_after - wraps_before : 0;
      uint64_t wanted = rows_below_before > extra ? rows_below_before - extra : 0;
      uint64_t now = rows > at->y + 1u ? rows - (at->y + 1u) : 0;
      for (uint64_t i = now; ok && i < wanted; ++i) {
        auto grown = grow();
        if (!grown) ok = Unexpected(grown.error());
      }
    }
  }
  if (spare) destroy_node(std::exchange(spare, nullptr), false);
  if (!ok && total_rows < rows) lib::panic("page list reflow: no memory left for the active area");
  untrack_own();
  return ok;
}

}  // namespace terminal
