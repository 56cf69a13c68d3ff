// Moving the viewport through the scrollback, pushing the active area into history and
// erasing the history.
#include <algorithm>

#include "terminal/page/page_list.h"

namespace terminal {
namespace {

// A cell that shows something: text, a background colour, or part of a wide character.
bool viewport_cell_blank(const page::Cell& c) {
  using page::ContentTag;
  // Background-colour cells carry neither of these two tags, so they count as content even though
  // they hold no text. Style is not looked at: a styled cell with code point 0 is still blank.
  bool no_content = (c.content_tag() == ContentTag::codepoint || c.content_tag() == ContentTag::codepoint_grapheme) &&
                    c.codepoint() == 0;
  return no_content && c.wide() == page::Wide::narrow;
}

}  // namespace

// Moves only the pin. The viewport mode and the cached row offset are left to the caller, which
// must keep all three in agreement. The column is forced to 0 because the view starts at whole
// rows.
void PageList::set_viewport_pin(const Pin& p) {
  viewport_pin->node = p.node;
  viewport_pin->y = p.y;
  viewport_pin->x = 0;
  viewport_pin->garbage = false;
}

void PageList::scroll(const Scroll& behavior) {
  if (limits.max_bytes == 0) {
    // No scrollback: there is nothing but the active area to show.
    viewport = Viewport::active;
    viewport_pin_row_offset.reset();
    return;
  }
  switch (behavior.kind) {
    case Scroll::Kind::active:
      viewport = Viewport::active;
      viewport_pin_row_offset.reset();
      break;
    case Scroll::Kind::top:
      viewport = Viewport::top;
      viewport_pin_row_offset.reset();
      break;
    case Scroll::Kind::row: scroll_to_row(static_cast<uint64_t>(std::max<int64_t>(behavior.value, 0))); break;
    case Scroll::Kind::delta_row: scroll_delta(behavior.value); break;
    case Scroll::Kind::delta_prompt: scroll_prompts(behavior.value); break;
    case Scroll::Kind::pin: scroll_to_pin(behavior.target); break;
  }
  // Bumped even when the request left the view where it was; only the no-scrollback return above
  // skips it.
  ++generation;
}

void PageList::scroll_to_pin(const Pin& p) {
  // A target inside the active area becomes the active mode, not a pin, so pin mode is set here
  // only for rows in history.
  if (in_active(p)) {
    viewport = Viewport::active;
    viewport_pin_row_offset.reset();
    return;
  }
  // How far this pin lies from the top is not known here, and an old offset would mislead the
  // relative path in scroll_to_row.
  viewport_pin_row_offset.reset();
  if (p.node == first && p.y == 0) {
    viewport = Viewport::top;
    return;
  }
  viewport = Viewport::pin;
  set_viewport_pin(p);
}

void PageList::scroll_to_row(uint64_t row) {
  if (row == 0) {
    viewport = Viewport::top;
    viewport_pin_row_offset.reset();
    return;
  }
  // `total_rows - rows` is the active area's first row: with 100 rows in total and 24 active, row
  // 76 and beyond select the active area and row 75 is the last one in history.
  if (row >= total_rows - rows) {
    viewport = Viewport::active;
    viewport_pin_row_offset.reset();
    return;
  }
  // With the current offset known, walk only the difference: from offset 500 to row 510 is a delta
  // of 10.
  if (viewport == Viewport::pin && viewport_pin_row_offset) {
    scroll_delta(static_cast<int64_t>(row) - static_cast<int64_t>(*viewport_pin_row_offset));
    return;
  }
  Pin p;
  if (row < total_rows / 2) {
    Node* node = first;
    uint64_t y = row;
    while (y >= node->page.size.rows) {
      y -= node->page.size.rows;
      node = node->next;
    }
    p = Pin{node, static_cast<uint16_t>(y), 0};
  } else {
    Node* node = last;
    // Distance from the last row, for walking in from the nearer end. With 100 rows and row 75,
    // `back` is 24; a last page of 20 rows leaves 4, and a previous page of 50 rows gives y = 49 -
    // 4 = 45.
    uint64_t back = total_rows - 1 - row;
    while (back >= node->page.size.rows) {
      back -= node->page.size.rows;
      node = node->prev;
    }
    p = Pin{node, static_cast<uint16_t>(node->page.size.rows - 1 - back), 0};
  }
  viewport = Viewport::pin;
  viewport_pin_row_offset = row;
  set_viewport_pin(p);
}

void PageList::scroll_delta(int64_t delta) {
  switch (viewport) {
    case Viewport::active: {
      if (delta >= 0) return;
      auto moved = get_top_left(point::Tag::active).up_overflow(static_cast<size_t>(-delta));
      // Overshooting still scrolls: the pin carried by the overflow error becomes the target.
      scroll_to_pin(moved ? *moved : moved.error().end);
      return;
    }
    case Viewport::top: {
      if (delta <= 0) return;
      auto moved = Pin{first, 0, 0}.down_overflow(static_cast<size_t>(delta));
      scroll_to_pin(moved ? *moved : moved.error().end);
      return;
    }
    case Viewport::pin: break;
  }
  if (delta == 0) return;
  if (delta < 0) {
    size_t n = static_cast<size_t>(-delta);
    auto moved = viewport_pin->up_overflow(n);
    if (!moved) {
      viewport = Viewport::top;
      viewport_pin_row_offset.reset();
      return;
    }
    set_viewport_pin(*moved);
    if (viewport_pin_row_offset) {
      // The offset is unsigned, so a larger step would wrap; forgetting it merely makes
      // scroll_to_row walk the pages again.
      if (*viewport_pin_row_offset >= n) {
        *viewport_pin_row_offset -= n;
      } else {
        viewport_pin_row_offset.reset();
      }
    }
    return;
  }
  auto moved = viewport_pin->down_overflow(static_cast<size_t>(delta));
  // Running past the end and landing in the active area have the same outcome, decided before the
  // viewport pin is touched.
  if (!moved || in_active(*moved)) {
    viewport = Viewport::active;
    viewport_pin_row_offset.reset();
    return;
  }
  set_viewport_pin(*moved);
  if (viewport_pin_row_offset) *viewport_pin_row_offset += static_cast<uint64_t>(delta);
}

void PageList::scroll_prompts(int64_t delta) {
  if (delta == 0) return;
  Pin tl = get_top_left(point::Tag::viewport);
  std::optional<Pin> start;
  Direction dir;
  if (delta < 0) {
    dir = Direction::left_up;
    // Starting a row above the view keeps a prompt on its top row from being found again.
    start = tl.up(1);
  } else {
    dir = Direction::right_down;
    bool on_prompt = tl.row().semantic_prompt() != page::SemanticPrompt::none;
    start = tl.down(1);
    // Starting on a prompt, its continuation rows are part of where we are.
    while (on_prompt && start && start->row().semantic_prompt() == page::SemanticPrompt::prompt_continuation) {
      start = start->down(1);
    }
  }
  if (!start) return;
  PromptIterator it = PromptIterator::init(*start, dir);
  std::optional<Pin> found;
  uint64_t count = delta < 0 ? static_cast<uint64_t>(-delta) : static_cast<uint64_t>(delta);
  for (uint64_t i = 0; i < count; ++i) {
    std::optional<Pin> p = it.next();
    if (!p) break;
    found = p;
  }
  // With fewer prompts than asked for, the furthest one found is used: -3 with two prompts above
  // stops at the second. With none, the view stays.
  if (found) scroll_to_pin(*found);
}

Result<void> PageList::scroll_clear() {
  Pin tl = get_top_left(point::Tag::active);
  size_t grows = 0;
  RowIterator it = RowIterator::init(tl, Direction::right_down, std::nullopt);
  for (size_t i = 0; i < rows; ++i) {
    std::optional<Pin> r = it.next();
    if (!r) break;
    for (const page::Cell& c : r->page().row_cells(r->row())) {
      if (!viewport_cell_blank(c)) {
        // Keeps the last non-blank row, so blank rows between text count too: text on rows 0 and 4
        // gives 5 grows, an empty screen none. If a grow fails, the rows already added stay.
        grows = i + 1;
        break;
      }
    }
  }
  for (size_t i = 0; i < grows; ++i) {
    if (auto g = grow(); !g) return Unexpected(g.error());
  }
  return {};
}

void PageList::erase_history() {
  ++generation;
  Pin tl = get_top_left(point::Tag::active);
  uint64_t erased = 0;

  // Whole pages of history.
  while (first != tl.node) {
    Node* old = first;
    // Pins must leave the page before it is destroyed, or they would point at a freed node.
    move_pins_to_row0(old, old->next, false);
    uint16_t old_rows = old->page.size.rows;
    unlink_node(old);
    destroy_node(old);
    erased += old_rows;
  }

  // The history rows at the top of the page shared with the active area.
  if (tl.y > 0) {
    Node* node = tl.node;
    page::Page& pg = node->page;
    uint16_t k = tl.y;
    uint16_t n = pg.size.rows;
    node->serial = page_serial++;
    page::Row* row_array = pg.row_array();
    // Only the row headers move. With n = 10 and k = 3, rows 3 to 9 become 0 to 6 and the erased
    // ones land at 7 to 9.
    std::rotate(row_array, row_array + k, row_array + n);
    for (uint16_t y = 0; y < n - k; ++y) row_array[y].set_dirty(true);
    for (uint16_t y = static_cast<uint16_t>(n - k); y < n; ++y) {
      // Rows past `size.rows` can be taken into use again later, so they are emptied before the
      // page shrinks.
      pg.clear_cells(row_array[y], 0, pg.size.cols);
      row_array[y].reset_to_dirty();
    }
    pg.size.rows = static_cast<uint16_t>(n - k);
    for (Pin* p : tracked_pins.pins()) {
      if (p->node != node) continue;
      // With k = 3, a pin on row 5 follows its text to row 2, while one on erased row 1 goes to
      // the page's first cell.
      if (p->y < k) {
        p->y = 0;
        p->x = 0;
      } else {
        p->y = static_cast<uint16_t>(p->y - k);
      }
    }
    erased += k;
  }

  total_rows -= erased;
  viewport_pin->garbage = false;
  // Comes last, once the pins and `total_rows` already describe the shortened list.
  fix_viewport_after_removal(erased);
}

}  // namespace terminal
