// Giving a page list another column or row count: the entry that picks between rewrapping
// and plain truncating and padding, and the truncating and padding itself.
#include <algorithm>
#include <cstring>
#include <span>

#include "terminal/lib/log.h"
#include "terminal/page/mem.h"
#include "terminal/page/page_list.h"

namespace terminal {
namespace {

// Clones a whole row into a row of a page that may be wider. The destination takes every row
// flag of the source, wrap marks included; a cell without room for its grapheme, link or style
// is copied without it, which a page laid out from the source's capacity never needs.
Result<void> resize_clone_row(page::Page& dst, page::Row& dst_row, const page::Page& src, const page::Row& src_row) {
  auto cloned = dst.clone_row_from(src, dst_row, src_row);
  dst_row.raw = dst_row.cells() | (src_row.raw & page::Row::flags_mask) | (dst_row.raw & page::Row::flags_mask);
  return cloned;
}

}  // namespace

Result<void> PageList::resize(const ResizeRequest& request) {
  ++generation;
  viewport_pin_row_offset.reset();

  if (resize_blank(request)) {
    if (request.reflow && viewport == Viewport::pin) viewport = Viewport::active;
  } else if (!request.reflow) {
    if (auto ok = resize_without_reflow(request); !ok) return ok;
  } else {
    const Limits saved = limits;
    set_limit_floors(request.cols.value_or(cols), request.rows.value_or(rows));
    const uint16_t new_cols = request.cols.value_or(cols);
    Result<void> ok;
    if (new_cols > cols) {
      ok = resize_cols(new_cols, request);
      if (ok) ok = resize_without_reflow(request);
    } else if (new_cols < cols) {
      // The rows change first, so the rewrap works on the final height of the active area.
      ResizeRequest rows_only = request;
      rows_only.cols = cols;
      ok = resize_without_reflow(rows_only);
      if (ok) ok = resize_cols(new_cols, request);
    } else {
      ok = resize_without_reflow(request);
    }
    if (!ok) {
      limits = saved;
      return ok;
    }
    if (viewport == Viewport::pin && in_active(*viewport_pin)) viewport = Viewport::active;
  }
  enforce_limit(LimitKind::lines);
  return {};
}

bool PageList::holds_nothing(const ResizeRequest& request) const {
  if (first != last || first->nonstandard || total_rows != rows) return false;
  if (request.cursor && (request.cursor->x != 0 || request.cursor->y != 0)) return false;
  for (const Pin* pin : tracked_pins.pins()) {
    if (pin->node != first || pin->y != 0 || pin->x != 0) return false;
  }
  const page::Page& p = first->page;
  const mem::Backing backing(p.memory + p.cells, size_t{p.capacity.rows} * p.capacity.cols * sizeof(page::Cell));
  for (uint16_t y = 0; y < p.size.rows; ++y) {
    const page::Row& row = p.get_row(y);
    if ((row.raw & page::Row::flags_mask & ~page::Row::dirty_bit) != 0) return false;
    // Cells in memory never backed were never written: they are not read.
    const std::span<const page::Cell> cells = p.row_cells(row);
    for (size_t x = 0; x < cells.size();) {
      const size_t n = backing.stretch(&cells[x], cells.size() - x);
      if (backing.any(&cells[x], n)) {
        uint64_t any = 0;
        for (size_t k = x; k < x + n; ++k) any |= cells[k].raw;
        if (any != 0) return false;
      }
      x += n;
    }
  }
  return true;
}

bool PageList::resize_blank(const ResizeRequest& request) {
  const uint16_t new_cols = request.cols.value_or(cols);
  const uint16_t new_rows = request.rows.value_or(rows);
  if (new_cols == 0 || new_rows == 0 || (new_cols == cols && new_rows == rows) || !holds_nothing(request)) return false;
  const page::Capacity cap = standard_capacity(new_cols);
  const page::Layout layout = page::Layout::init(cap);
  if (cap.rows < new_rows || layout.total_size > first->page.memory_len) return false;

  page::Page& p = first->page;
  if (p.clean_rows == p.capacity.rows) {
    // Every cell reads as zero: clearing what else the page wrote (its row array and its
    // containers) gives a block as fresh as a new one, without backing the parts never used.
    const page::Layout old = page::Layout::init(p.capacity);
    std::memset(p.memory + p.rows, 0, old.rows_size);
    mem::clear_backed(p.memory + old.data_start, p.memory_len - old.data_start);
    p = page::Page::init_buf(p.memory, p.memory_len, layout, page::Block::zeroed);
  } else {
    p = page::Page::init_buf(p.memory, p.memory_len, layout, page::Block::reused);
  }
  p.set_rows_in_use_unbacked(new_rows);
  first->serial = page_serial++;
  cols = new_cols;
  rows = new_rows;
  total_rows = new_rows;
  set_limit_floors(new_cols, new_rows);
  return true;
}

Result<void> PageList::resize_without_reflow(const ResizeRequest& request) {
  const Limits saved = limits;
  if (!request.reflow) set_limit_floors(request.cols.value_or(cols), request.rows.value_or(rows));

  if (request.cols && *request.cols != cols) {
    if (*request.cols < cols) {
      resize_shrink_cols(*request.cols);
    } else if (auto ok = resize_grow_cols(*request.cols); !ok) {
      limits = saved;
      return ok;
    }
  }

  if (request.rows && *request.rows != rows) {
    if (*request.rows > rows) {
      if (auto ok = resize_grow_rows(*request.rows, request); !ok) {
        limits = saved;
        return ok;
      }
    } else {
      uint16_t old_rows = rows;
      trim_blank_rows(old_rows - *request.rows);
      rows = *request.rows;
    }
  }
  return {};
}

void PageList::resize_shrink_cols(uint16_t new_cols) {
  for (Node* node = first; node; node = node->next) {
    page::Page& p = node->page;
    for (uint16_t y = 0; y < p.size.rows; ++y) {
      page::Row& row = p.get_row(y);
      // A wide character whose spacer tail would be cut off goes whole.
      uint16_t start = new_cols;
      if (p.get_cells(row)[new_cols - 1].wide() == page::Wide::wide) --start;
      p.clear_cells(row, start, p.size.cols);
    }
    p.size.cols = new_cols;
  }
  for (Pin* pin : tracked_pins.pins()) {
    if (pin->x >= new_cols) pin->x = static_cast<uint16_t>(new_cols - 1);
  }
  cols = new_cols;
}

Result<void> PageList::resize_grow_cols(uint16_t new_cols) {
  const uint16_t old_cols = cols;
  Node* node = first;
  while (node) {
    Node* next = node->next;
    page::Page& old = node->page;

    bool in_place = old.capacity.cols >= new_cols;
    for (uint16_t y = 0; in_place && y < old.size.rows; ++y) {
      if (old.get_cell(old.size.cols - 1u, y).wide() == page::Wide::spacer_head) in_place = false;
    }
    if (in_place) {
      // The cells past the old width were left zero when the page was narrowed.
      old.size.cols = new_cols;
      node = next;
      continue;
    }

    const page::Capacity cap = capacity_at_width(old.capacity, new_cols, std::min(old.capacity.rows, old.size.rows));

    // Top up the previous page first, so widening a long history leaves no trail of
    // half-empty pages.
    Node* prev = node->prev;
    const uint16_t prev_rows = prev ? prev->page.size.rows : 0;
    uint16_t moved = 0;
    if (prev && prev->page.capacity.rows > prev_rows) {
      page::Page& pp = prev->page;
      const uint16_t room = std::min<uint16_t>(pp.capacity.rows - prev_rows, old.size.rows);
      while (moved < room) {
        page::Row& dst = pp.get_row(prev_rows + moved);
        pp.set_rows_in_use(static_cast<uint16_t>(pp.size.rows + 1));
        if (!resize_clone_row(pp, dst, old, old.get_row(moved))) {
          // No room for what the row refers to: it goes into a new page with the rest.
          pp.clear_cells(dst, 0, pp.size.cols);
          dst.reset_to_dirty();
          --pp.size.rows;
          break;
        }
        ++moved;
      }
      for (Pin* pin : tracked_pins.pins()) {
        if (pin->node == node && pin->y < moved) {
          pin->node = prev;
          pin->y = static_cast<uint16_t>(pin->y + prev_rows);
        }
      }
    }

    // The remaining rows into new pages inserted before the old node.
    Node* made_first = nullptr;
    uint16_t y = moved;
    while (y < old.size.rows) {
      auto created = create_page(cap);
      if (!created) {
        // Put everything back as it was: rows and pins return to the old node, pages
        // already widened go back to the old width.
        uint16_t back = moved;
        for (Node* n = made_first; n && n != node;) {
          Node* after = n->next;
          for (Pin* pin : tracked_pins.pins()) {
            if (pin->node == n) {
              pin->node = node;
              pin->y = static_cast<uint16_t>(pin->y + back);
            }
          }
          back = static_cast<uint16_t>(back + n->page.size.rows);
          unlink_node(n);
          destroy_node(n);
          n = after;
        }
        if (prev && moved > 0) {
          page::Page& pp = prev->page;
          for (Pin* pin : tracked_pins.pins()) {
            if (pin->node == prev && pin->y >= prev_rows) {
              pin->node = node;
              pin->y = static_cast<uint16_t>(pin->y - prev_rows);
            }
          }
          for (uint16_t r = prev_rows; r < pp.size.rows; ++r) {
            pp.clear_cells(pp.get_row(r), 0, pp.size.cols);
            pp.get_row(r).reset_to_dirty();
          }
          pp.size.rows = prev_rows;
        }
        for (Node* n = first; n && n != node; n = n->next) n->page.size.cols = old_cols;
        return Unexpected(created.error());
      }
      Node* fresh = *created;
      page::Page& np = fresh->page;
      const uint16_t start = y;
      uint16_t count = std::min<uint16_t>(cap.rows, old.size.rows - y);
      for (uint16_t r = 0; r < count; ++r) {
        page::Row& dst = np.get_row(r);
        np.set_rows_in_use(static_cast<uint16_t>(np.size.rows + 1));
        if (auto ok = resize_clone_row(np, dst, old, old.get_row(start + r)); !ok) {
          lib::log::write_with(lib::log::Level::err, "page_list",
                               "unexpected cloneRowFrom failure during resizeWithoutReflowGrowCols: ",
                               error_name(ok.error()));
          if (r > 0) {
            // This page keeps the rows copied so far; the row is copied again into a further page.
            np.clear_cells(dst, 0, np.size.cols);
            dst.reset_to_dirty();
            --np.size.rows;
            count = r;
            break;
          }
          // Alone in a fresh page and still without room: keep the row without what does not fit.
          np.clear_cells(dst, 0, np.size.cols);
          np.clone_partial_row_best_effort(old, dst, old.get_row(start + r), 0, np.size.cols);
          dst.raw = dst.cells() | (old.get_row(start + r).raw & page::Row::flags_mask) | (dst.raw & page::Row::flags_mask);
        }
      }
      for (Pin* pin : tracked_pins.pins()) {
        if (pin->node == node && pin->y >= start && pin->y < start + count) {
          pin->node = fresh;
          pin->y = static_cast<uint16_t>(pin->y - start);
        }
      }
      if (node->prev) {
        insert_node_after(node->prev, fresh);
      } else {
        fresh->next = node;
        node->prev = fresh;
        first = fresh;
      }
      if (!made_first) made_first = fresh;
      y = static_cast<uint16_t>(y + count);
    }

    unlink_node(node);
    destroy_node(node);
    node = next;
  }
  cols = new_cols;
  return {};
}

Result<void> PageList::resize_grow_rows(uint16_t new_rows, const ResizeRequest& request) {
  const uint16_t old_rows = rows;
  const bool pull_history = request.anchor_bottom && (!request.cursor || request.cursor->y + 1u >= old_rows);
  // With the cursor on the last row, history rows become part of the taller active area;
  // otherwise blank rows are added at the bottom and the cursor stays where it is.
  uint64_t missing = pull_history ? (total_rows < new_rows ? new_rows - total_rows : 0) : new_rows - old_rows;
  rows = new_rows;
  for (uint64_t i = 0; i < missing; ++i) {
    if (auto grown = grow(); !grown) {
      // Take back the blank rows added so far, so the list is as it was.
      trim_blank_rows(i);
      rows = old_rows;
      return Unexpected(grown.error());
    }
  }
  if (viewport == Viewport::pin && in_active(*viewport_pin)) viewport = Viewport::active;
  return {};
}

uint64_t PageList::trim_blank_rows(uint64_t max) {
  uint64_t removed = 0;
  Node* node = last;
  bool renewed = false;
  while (removed < max && node) {
    page::Page& p = node->page;
    const uint16_t y = static_cast<uint16_t>(p.size.rows - 1);
    page::Row& row = p.get_row(y);
    bool keep = std::any_of(p.get_cells(row), p.get_cells(row) + p.size.cols,
                            [](const page::Cell& c) { return c.has_text(); });
    for (const Pin* pin : tracked_pins.pins()) {
      if (pin->node == node && pin->y == y) keep = true;
    }
    if (keep) break;
    if (!renewed && p.size.rows > 1) {
      node->serial = page_serial++;
      renewed = true;
    }
    p.clear_cells(row, 0, p.size.cols);
    row.reset_to_dirty();
    --p.size.rows;
    ++removed;
    if (p.size.rows == 0) {
      Node* prev = node->prev;
      unlink_node(node);
      destroy_node(node);
      node = prev;
      renewed = false;
    }
  }
  total_rows -= removed;
  return removed;
}

}  // namespace terminal
