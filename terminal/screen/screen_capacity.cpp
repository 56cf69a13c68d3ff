// Keeping the cursor valid when its page grows, splits or leaves the active area.
#include "terminal/lib/log.h"
#include "terminal/screen/screen.h"

namespace terminal {

// Growing can put the page in a different node, so whether the cursor sits on `node` is recorded
// before the call. After a successful growth its style and link are interned again and its
// references reloaded; after a failure the cursor is left as it was and the error is passed on.
Result<PageList::Node*> Screen::increase_capacity(PageList::Node* node, PageList::Dimension dimension) {
  bool cursor_here = cursor.pin->node == node;
  auto grown = pages.increase_capacity(node, dimension);
  if (grown && cursor_here) cursor_page_replaced();
  return grown;
}

// Each failed clone names what ran out, that dimension is grown, and the clone is tried again from
// the start. The returned node can differ from the one passed in, so callers must continue with
// the result and drop their old pointer.
PageList::Node* Screen::clone_partial_row_grow_capacity(PageList::Node* node, uint16_t y, const page::Page& src_page,
                                                        const page::Row& src_row, uint16_t x_start, uint16_t x_end) {
  for (;;) {
    page::Page& p = node->page;
    auto cloned = p.clone_partial_row_from(src_page, p.get_row(y), src_row, x_start, x_end);
    if (cloned) return node;
    auto grown = increase_capacity(node, PageList::dimension_for(cloned.error()));
    if (!grown) {
      // The page cannot grow further: copy what fits rather than stop.
      node->page.clone_partial_row_best_effort(src_page, node->page.get_row(y), src_row, x_start, x_end);
      return node;
    }
    node = *grown;
  }
}

// Divides the page at the pin's row so that this row ends up in the half needing less memory. With
// y = 4 and n = 10, rows 0-4 are weighed against rows 4-9: if the upper part is smaller the split
// is 5 and the row stays, otherwise the split is 4 and it opens the new page.
Result<void> Screen::split_for_capacity(const PageList::Pin& pin) {
  PageList::Node* node = pin.node;
  page::Page& old = node->page;
  uint16_t y = pin.y;
  uint16_t n = old.size.rows;
  if (n < 2) return Unexpected(Error::OutOfSpace);

  uint64_t upper = page::Layout::init(old.exact_row_capacity(0, static_cast<uint16_t>(y + 1))).total_size;
  uint64_t lower = page::Layout::init(old.exact_row_capacity(y, n)).total_size;
  uint16_t split = y;
  if (upper < lower) {
    split = static_cast<uint16_t>(y + 1);
    // A split at n would leave the new page without rows. On the last page of the list the pin's
    // row is moved out alone instead.
    if (y == n - 1) {
      if (node->next) return {};  // the boundary already lies below the pin's row
      split = y;
    }
  }
  // The pin's row already begins its page, so there is nothing above it to separate.
  if (split == 0) return {};

  auto made = pages.create_page(old.capacity);
  if (!made) return Unexpected(made.error());
  PageList::Node* fresh = *made;
  page::Page& np = fresh->page;
  np.size.cols = old.size.cols;
  np.set_rows_in_use(static_cast<uint16_t>(n - split));
  // The rows are copied before the old page, the pins or the list change, so a failed clone is
  // undone by destroying the new node alone.
  for (uint16_t r = split; r < n; ++r) {
    if (auto ok = np.clone_row_from(old, np.get_row(static_cast<uint16_t>(r - split)), old.get_row(r)); !ok) {
      lib::log::write_with(lib::log::Level::err, "screen", "splitForCapacity: clone failed, err=",
                           error_name(ok.error()));
      pages.destroy_node(fresh);
      return Unexpected(Error::OutOfSpace);
    }
  }

  node->serial = pages.page_serial++;
  ++pages.generation;
  // Pins on moved rows are renumbered for the new page: with split 5, row 7 becomes row 2. The
  // cursor's pin is among them, which the check further down depends on.
  for (PageList::Pin* p : pages.tracked_pins.pins()) {
    if (p->node == node && p->y >= split) {
      p->node = fresh;
      p->y = static_cast<uint16_t>(p->y - split);
    }
  }
  for (uint16_t r = split; r < n; ++r) {
    page::Row& row = old.get_row(r);
    old.clear_cells(row, 0, old.size.cols);
    // Only the cell location and the dirty bit survive, so a row later taken back into use carries
    // no old flags.
    row.raw = row.cells() | (row.raw & page::Row::dirty_bit);
  }
  old.size.rows = split;
  pages.insert_node_after(node, fresh);

  if (cursor.pin->node == fresh) {
    old.get_row(static_cast<uint16_t>(cursor.pin->y + split)).set_dirty(true);
    cursor.pin->row().set_dirty(true);
    cursor_move_page_refs(old, *cursor.pin);
  }
  return {};
}

void Screen::cursor_page_replaced() {
  page::Page& p = cursor_page();
  // A style id is valid only in the page that issued it. If the style cannot be added to the new
  // page, the cursor falls back to the default style instead of keeping an id from elsewhere.
  if (cursor.style_id != 0) {
    auto id = p.styles.add(p.memory, cursor.style, p.style_context());
    if (id) {
      cursor.style_id = *id;
    } else {
      lib::log::write_with(lib::log::Level::err, "screen",
                           "(Screen.cursorPageReplaced) Failed to add cursor style back to page, err=",
                           error_name(id.error()));
      cursor.style = {};
      cursor.style_id = 0;
    }
  }
  if (cursor.link) {
    // The link is moved out and the cursor's link state emptied first, so the start works from a
    // clean cursor. If it fails, the cursor goes on without a link.
    hyperlink::Hyperlink link = std::move(*cursor.link);
    cursor.link.reset();
    cursor.link_id = 0;
    if (auto ok = start_hyperlink_once(link); !ok) {
      lib::log::write_with(lib::log::Level::err, "screen",
                           "(Screen.cursorPageReplaced) Failed to add cursor hyperlink back to page, err=",
                           error_name(ok.error()));
    }
  }
  cursor_reload();
}

// The pin is the authority here: x and y are derived from it. A pin outside the active area sends
// the cursor to the top-left active cell.
void Screen::cursor_reload() {
  if (auto pt = pages.point_from_pin(point::Tag::active, *cursor.pin)) {
    cursor.x = pt->x;
    cursor.y = static_cast<uint16_t>(pt->y);
    cursor_reload_refs();
    return;
  }
  PageList::Pin old = *cursor.pin;
  PageList::Pin to = pages.get_top_left(point::Tag::active);
  cursor.x = 0;
  cursor.y = 0;
  if (old.garbage) {
    // The page the cursor's references were interned in is gone: intern them afresh.
    *cursor.pin = to;
    cursor.pin->row().set_dirty(true);
    cursor_page_replaced();
    return;
  }
  if (!(to == old)) {
    old.row().set_dirty(true);
    to.row().set_dirty(true);
  }
  // Within one page the interned references stay usable and only the pin changes; a different page
  // needs them moved along.
  if (to.node == old.node) {
    *cursor.pin = to;
  } else {
    cursor_move_page_refs(old.node->page, to);
  }
  if (auto pt = pages.point_from_pin(point::Tag::active, *cursor.pin)) {
    cursor.x = pt->x;
    cursor.y = static_cast<uint16_t>(pt->y);
  }
  cursor_reload_refs();
}

}  // namespace terminal
