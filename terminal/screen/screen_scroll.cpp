// Scrolling the screen and clearing cells and rows.
//
// A line feed at the bottom scrolls in reverse: a row is added at the end of the page list
// (which moves the active area down one row of the list) and only the rows below the cursor
// move down, which leaves the same picture without touching the scrollback.
#include <algorithm>
#include <cstring>

#include "terminal/lib/log.h"
#include "terminal/screen/screen.h"

namespace terminal {
namespace {

// Moves rows [from, to] of a page down by one: row `to` becomes row `from`.
void scroll_rotate_down(page::Page& p, uint16_t from, uint16_t to) {
  // Only the row headers rotate; the cells stay where they are, because each header records where
  // its cells lie. Rows A B C D with from 0 and to 3 become D A B C.
  page::Row* rows = p.row_array();
  std::rotate(rows + from, rows + to, rows + to + 1);
}

// Moves rows [from, to] of a page up by one: row `from` becomes row `to`.
void scroll_rotate_up(page::Page& p, uint16_t from, uint16_t to) {
  // The mirror case: A B C D becomes B C D A, so the first row is what the caller finds at `to`.
  page::Row* rows = p.row_array();
  std::rotate(rows + from, rows + from + 1, rows + to + 1);
}

}  // namespace

// Clearing ----------------------------------------------------------------------------------

void Screen::clear_cells(page::Page& p, page::Row& row, uint16_t x, uint16_t count) {
  if (count == 0) return;
  // The sum is taken in 32 bits so it cannot wrap, then cut to the page width: x = 78 and count =
  // 5 on 80 columns clears 78 and 79.
  uint16_t end = static_cast<uint16_t>(std::min<uint32_t>(uint32_t{x} + count, p.size.cols));
  p.clear_cells(row, x, end);
  page::Cell blank = blank_cell();
  // The page's own clear leaves zero cells, so a second pass is needed only when the blank cell
  // carries something, such as a background colour.
  if (!blank.is_zero()) std::fill(p.get_cells(row) + x, p.get_cells(row) + end, blank);
}

// Without a bottom point the range runs to the bottom right of the area named by the top point's
// tag. If either point has no pin, nothing is cleared.
void Screen::clear_rows(point::Point top_left, std::optional<point::Point> bottom_right, bool protected_only) {
  std::optional<PageList::Pin> start = pages.pin(top_left);
  std::optional<PageList::Pin> end = bottom_right ? pages.pin(*bottom_right) : pages.get_bottom_right(top_left.tag);
  if (!start || !end) return;
  auto it = PageList::PageIterator::init(*start, Direction::right_down, PageList::PageIterator::Limit::until(*end));
  while (std::optional<PageList::Chunk> chunk = it.next()) {
    page::Page& p = chunk->node->page;
    for (uint16_t y = chunk->start; y < chunk->end; ++y) {
      page::Row& row = p.get_row(y);
      if (!protected_only) {
        clear_cells(p, row, 0, p.size.cols);
        row.reset_to_dirty();
        continue;
      }
      const page::Cell* cells = p.get_cells(row);
      uint16_t x = 0;
      // Skips a protected run, then clears the unprotected run after it. With columns 3 and 4
      // protected out of 8, it clears 0-2 and then 5-7. A row ending in protected cells yields a
      // final run of length 0, which clear_cells ignores.
      while (x < p.size.cols) {
        while (x < p.size.cols && cells[x].protected_()) ++x;
        uint16_t run = x;
        while (x < p.size.cols && !cells[x].protected_()) ++x;
        clear_cells(p, row, run, static_cast<uint16_t>(x - run));
      }
      // The row keeps its flags here, since protected cells may remain in it; only a full clear
      // resets them.
      row.set_dirty(true);
    }
  }
}

// Value 1 clears nothing, 2 and above clears just the cursor's row, and 0 clears from the nearest
// prompt at or above the cursor to the bottom of the screen. A cursor writing output is not on a
// prompt, so nothing is touched.
void Screen::clear_prompt_for_redraw(uint8_t redraw) {
  if (redraw == 1 || cursor.content_kind == page::SemanticContent::output) return;
  if (redraw >= 2) {
    clear_cells(cursor_page(), *cursor.row_ref, 0, cols());
    return;
  }
  PageList::Pin from{cursor.pin->node, cursor.pin->y, 0};
  std::optional<PageList::Pin> prompt = PageList::PromptIterator::init(from, Direction::left_up).next();
  if (!prompt) {
    if (lib::log::enabled()) {
      lib::log::write(lib::log::Level::debug, "screen", "cursor on prompt line but promptIterator found no prompt");
    }
    return;
  }
  auto rows_it = PageList::RowIterator::init(*prompt, Direction::right_down, pages.get_bottom_right(point::Tag::screen));
  while (std::optional<PageList::Pin> r = rows_it.next()) clear_cells(r->page(), r->row(), 0, r->page().size.cols);
}

void Screen::fill_cursor_row_with_blank() {
  // Without a background colour the zero cells of a fresh row already look right, so the fill is
  // skipped.
  if (cursor.style_id != 0 && cursor.style.bg_color.tag != style::ColorTag::none) {
    clear_cells(cursor_page(), *cursor.row_ref, 0, cols());
  }
}

// Scrolling ---------------------------------------------------------------------------------

Result<void> Screen::cursor_scroll_above() {
  cursor.row_ref->set_dirty(true);

  // With 24 rows and the cursor on row 10, growing shifts the active area by one, so the cursor's
  // old row becomes row 9. The pin then steps down and the new empty row is rotated up to it,
  // while the rows below keep their place on screen.
  if (cursor.y + 1u < rows()) {
    auto grown = pages.grow();
    if (!grown) return Unexpected(grown.error());
    // A node comes back when growth needed another page, and null when the last page had room.
    // Another page means rows must cross a page boundary, which the simple rotation cannot do.
    if (*grown) {
      cursor_scroll_above_rotate(*grown);
    } else if (cursor.pin->node == pages.last) {
      // The fast path: everything below the cursor is in the last page.
      PageList::Node* node = cursor.pin->node;
      page::Page& p = node->page;
      ++cursor.pin->y;
      node->serial = pages.page_serial++;
      // The size already counts the grown row, so the rotation brings that row from the end of the
      // page to the cursor.
      scroll_rotate_down(p, cursor.pin->y, static_cast<uint16_t>(p.size.rows - 1));
      p.dirty = true;
      cursor_reload_refs();
    } else {
      cursor_scroll_above_rotate(nullptr);
    }
  } else {
    image_storage.dirty = true;
    if (!scrollback_off) {
      PageList::Node* old_node = cursor.pin->node;
      auto grown = pages.grow();
      if (!grown) return Unexpected(grown.error());
      // If the node is unchanged, the new row lies directly below the cursor's row and stepping
      // down once reaches it.
      if (cursor.pin->node == old_node) {
        std::optional<PageList::Pin> below = cursor.pin->down(1);
        if (below) {
          cursor_change_pin(*below);
          cursor.row_ref->set_dirty(true);
        }
      } else {
        // The oldest page was recycled as the newest and the cursor's pin moved away with
        // the rest of its page: the cursor belongs on the new last row.
        std::optional<PageList::Pin> at = pages.pin(point::Point::active(cursor.x, cursor.y));
        *cursor.pin = at ? *at : pages.get_top_left(point::Tag::active);
        cursor.pin->garbage = false;
        cursor_page_replaced();
        cursor.row_ref->set_dirty(true);
      }
      if (cursor.style.bg_color.tag != style::ColorTag::none) {
        clear_cells(cursor_page(), *cursor.row_ref, 0, cols());
      }
    } else if (rows() == 1) {
      clear_cells(cursor_page(), *cursor.row_ref, 0, cols());
      cursor.row_ref->reset_to_dirty();
    } else {
      // erase_row moves tracked pins up with their rows, the cursor's included. The cursor must
      // stay on the bottom row, so its pin is saved and put back before its references are
      // reloaded.
      PageList::Pin keep = *cursor.pin;
      erase_row(pages.get_top_left(point::Tag::active), std::nullopt);
      *cursor.pin = keep;
      cursor_reload_refs();
    }
  }
  fill_cursor_row_with_blank();
  return {};
}

// Works from the last page up to the cursor's page, so each page's last row is copied down before
// that page is itself rotated. If the cursor's page ends in a8 a9 and the next holds b0 b1 and an
// empty row, the next becomes a9 b0 b1, and the leftover a9 header above is rotated to the cursor
// and cleared.
void Screen::cursor_scroll_above_rotate(PageList::Node* new_node) {
  if (std::optional<PageList::Pin> below = cursor.pin->down(1)) cursor_change_pin(*below);

  PageList::Node* cursor_node = cursor.pin->node;
  for (PageList::Node* node = pages.last; node && node != cursor_node;) {
    if (node != new_node) node->serial = pages.page_serial++;
    page::Page& p = node->page;
    if (p.size.rows > 1) scroll_rotate_down(p, 0, static_cast<uint16_t>(p.size.rows - 1));
    PageList::Node* prev = node->prev;
    const page::Page& pp = prev->page;
    // Row 0 now holds the page's former last row, whose content is either empty or already copied
    // to the page below, so it may be overwritten.
    node = clone_partial_row_grow_capacity(node, 0, pp, pp.get_row(static_cast<uint16_t>(pp.size.rows - 1)), 0,
                                           node->page.size.cols);
    node->page.dirty = true;
    node = node->prev;
    // The cursor's node may have been replaced while the node below it grew.
    cursor_node = cursor.pin->node;
  }

  PageList::Node* node = cursor.pin->node;
  page::Page& p = node->page;
  node->serial = pages.page_serial++;
  // The header brought to the cursor still shows the old last row of this page. It must be
  // cleared, or that row would appear twice.
  scroll_rotate_down(p, cursor.pin->y, static_cast<uint16_t>(p.size.rows - 1));
  page::Row& row = p.get_row(cursor.pin->y);
  clear_cells(p, row, 0, p.size.cols);
  row.reset_to_dirty();
  p.dirty = true;
  cursor_reload_refs();
}

// The cursor stands on the bottom row of the region and `n` counts the region's rows above it.
// With the pin on page row 20 and n = 5, row 15 is blanked and rotated to 20 while rows 16-20 move
// up by one.
void Screen::cursor_scroll_region_up(uint16_t n) {
  PageList::Node* node = cursor.pin->node;
  uint16_t bottom = cursor.pin->y;
  if (bottom >= n) {
    page::Page& p = node->page;
    uint16_t top = static_cast<uint16_t>(bottom - n);
    page::Row& top_row = p.get_row(top);
    // Zeroing the cells directly is allowed only if the row owns no managed memory, which would
    // otherwise have to be released, and the blank cell is all zero.
    if (!top_row.managed_memory() && blank_cell().is_zero()) {
      std::memset(static_cast<void*>(p.get_cells(top_row)), 0, size_t{p.size.cols} * sizeof(page::Cell));
    } else {
      clear_cells(p, top_row, 0, p.size.cols);
    }
    top_row.reset_to_dirty();
    node->serial = pages.page_serial++;
    scroll_rotate_up(p, top, bottom);
    p.dirty = true;
    for (PageList::Pin* pin : pages.tracked_pins.pins()) {
      // The cursor's pin is left out because the cursor keeps its position while the text moves
      // beneath it.
      if (pin == cursor.pin || pin->node != node || pin->y < top || pin->y > bottom) continue;
      // No row precedes row 0 in this page, so such a pin stays and goes to the first column.
      if (pin->y == 0) {
        pin->x = 0;
        continue;
      }
      --pin->y;
      // The viewport's cached row offset has to follow its pin, or the two would disagree.
      if (pin == pages.viewport_pin && pages.viewport == PageList::Viewport::pin && pages.viewport_pin_row_offset &&
          *pages.viewport_pin_row_offset > 0) {
        --*pages.viewport_pin_row_offset;
      }
    }
    cursor_reload_refs();
    return;
  }

  // The region begins in an earlier page, so rows must be copied across boundaries. If the list
  // has fewer than `n` rows above, nothing scrolls.
  std::optional<PageList::Pin> top = cursor.pin->up(n);
  if (!top) return;
  top->x = 0;
  PageList::Pin keep = *cursor.pin;
  erase_row(*top, PageList::Pin{cursor.pin->node, cursor.pin->y, 0});
  *cursor.pin = keep;
  cursor_reload_refs();
  fill_cursor_row_with_blank();
}

// Removes a row by moving the rows after it up, as far as `bottom` or the end of the list, and
// leaves a cleared row there. The number of rows and pages stays the same.
void Screen::erase_row(const PageList::Pin& at, std::optional<PageList::Pin> bottom) {
  PageList::Node* node = at.node;
  page::Page& first_page = node->page;
  bool ends_here = bottom && bottom->node == node;
  uint16_t end_y = ends_here ? bottom->y : static_cast<uint16_t>(first_page.size.rows - 1);

  ++pages.generation;
  node->serial = pages.page_serial++;
  scroll_rotate_up(first_page, at.y, end_y);
  first_page.dirty = true;
  for (PageList::Pin* p : pages.tracked_pins.pins()) {
    // Pins below the erased row follow their text; one on the erased row keeps its place and so
    // points at the row that came next.
    if (p->node == node && p->y > at.y && p->y <= end_y) --p->y;
  }
  pages.viewport_pin->garbage = false;
  // A viewport that no longer shows any history is switched back to following the active area.
  switch (pages.viewport) {
    case PageList::Viewport::active: break;
    case PageList::Viewport::top: {
      PageList::Pin tl = pages.get_top_left(point::Tag::active);
      if (tl.node == pages.first && tl.y == 0) pages.viewport = PageList::Viewport::active;
      break;
    }
    case PageList::Viewport::pin:
      if (pages.point_from_pin(point::Tag::active, *pages.viewport_pin)) {
        pages.viewport = PageList::Viewport::active;
        pages.viewport_pin_row_offset.reset();
      }
      break;
  }

  PageList::Node* last_node = node;
  uint16_t last_y = end_y;
  if (!ends_here) {
    PageList::Node* prev = node;
    for (PageList::Node* next = node->next; next; next = next->next) {
      page::Page& np = next->page;
      // After its rotation, the previous page's last row is the erased one or one already copied
      // upward, so the next page's first row can replace it. The result is kept because growing
      // may substitute the node.
      prev = clone_partial_row_grow_capacity(prev, static_cast<uint16_t>(prev->page.size.rows - 1), np,
                                             np.get_row(0), 0, prev->page.size.cols);
      bool stop = bottom && bottom->node == next;
      uint16_t next_end = stop ? bottom->y : static_cast<uint16_t>(np.size.rows - 1);
      next->serial = pages.page_serial++;
      scroll_rotate_up(np, 0, next_end);
      np.dirty = true;
      for (PageList::Pin* p : pages.tracked_pins.pins()) {
        if (p->node != next || p->y > next_end) continue;
        // This row was just copied to the page above, so its pins go along. Pages can differ in
        // width, hence the limit on the column.
        if (p->y == 0) {
          p->node = prev;
          p->y = static_cast<uint16_t>(prev->page.size.rows - 1);
          p->x = std::min<uint16_t>(p->x, static_cast<uint16_t>(prev->page.size.cols - 1));
        } else {
          --p->y;
        }
      }
      last_node = next;
      last_y = next_end;
      prev = next;
      if (stop) break;
    }
  }
  page::Page& lp = last_node->page;
  page::Row& row = lp.get_row(last_y);
  // This uses the page's clear, which ignores the cursor's background; callers that want the
  // colour fill the row afterwards.
  lp.clear_cells(row, 0, lp.size.cols);
  row.reset_to_dirty();
}

}  // namespace terminal
