// The editing operations behind the control sequences: line feed, scrolling, inserting and
// deleting lines and blanks, erasing, cursor motion and the left/right margins.
#include <algorithm>
#include <string>

#include "terminal/lib/log.h"
#include "terminal/screen/terminal.h"

namespace terminal {
namespace {

using EditPin = PageList::Pin;


// Blanks a wide character's code point in place, keeping its style and link.
void edit_blank_wide(page::Page& p, page::Row& row, page::Cell& cell) {
  // Clearing the grapheme must come first, while the cell is still flagged as having one;
  // afterwards only a blank narrow cell is left.
  if (cell.has_grapheme()) p.clear_grapheme(row, cell);
  cell.set_codepoint(0);
  cell.set_wide(page::Wide::narrow);
}

}  // namespace

// Moves down one row and scrolls only when the cursor is on the bottom margin and between the side
// margins. Only the scrolling paths can return an error.
Result<void> Terminal::index() {
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;
  c.pending_wrap = false;
  Result<void> result;

  // Outside the top and bottom margins the cursor still moves down, but it stops at the last
  // screen row and nothing scrolls.
  if (c.y < region.top || c.y > region.bottom) {
    if (c.y + 1u < rows) s.cursor_down(1);
  } else if (c.y != region.bottom || c.x < region.left || c.x > region.right) {
    // On the bottom margin but left or right of the side margins, the cursor stays put and nothing
    // scrolls.
    if (c.y != region.bottom) s.cursor_down(1);
  } else {
    s.image_storage.dirty = true;
    // Without scrollback the whole-screen scroll would reach rows below a bottom margin.
    bool scroll_above = region.top == 0 && full_width() && !(s.scrollback_off && region.bottom + 1u != rows);
    if (scroll_above) {
      kitty::ScrollMargins margins = kitty_scroll_margins_begin(region.top, region.bottom, 1, false);
      result = s.cursor_scroll_above();
      margins.end();
    } else if (region.left == 0 && region.right + 1u == cols) {
      kitty::ScrollMargins margins = kitty_scroll_margins_begin(region.top, region.bottom, 1, false);
      // The count is one less than the region's height: margins 2 and 9 span eight rows and give
      // 7.
      s.cursor_scroll_region_up(static_cast<uint16_t>(region.bottom - region.top));
      margins.end();
    } else {
      result = scroll_up(1);
    }
  }

  // This runs even when the cursor did not move or the scroll failed. Content marked to end with
  // its line turns back into output; other non-output content marks the cursor's row as a prompt
  // continuation.
  if (c.content_kind != page::SemanticContent::output) {
    if (c.content_kind_resets_at_eol) {
      c.content_kind = page::SemanticContent::output;
      c.content_kind_resets_at_eol = false;
    } else {
      c.row_ref->set_semantic_prompt(page::SemanticPrompt::prompt_continuation);
    }
  }
  return result;
}

// Borrows the cursor to do the scroll and puts back its position and pending wrap at the end,
// because line deletion acts at the cursor, moves it to the left margin and drops the wrap.
Result<void> Terminal::scroll_up(uint16_t n) {
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;
  const uint16_t x = c.x, y = c.y;
  const bool pending = c.pending_wrap;
  Result<void> result;
  kitty::ScrollMargins margins = kitty_scroll_margins_begin(
      region.top, region.bottom, static_cast<uint16_t>(std::min<uint32_t>(n, region.bottom - region.top + 1u)), false);

  if (region.top == 0 && full_width() && !(s.scrollback_off && region.bottom + 1u != rows)) {
    s.image_storage.dirty = true;
    s.cursor_absolute(0, region.bottom);
    // The top margin is 0 here, so bottom + 1 is the region's height: with the bottom at 4, a
    // request for 100 scrolls 5 times. The loop stops at the first failure, and rows already
    // scrolled stay scrolled.
    uint32_t times = std::min<uint32_t>(n, region.bottom + 1u);
    for (uint32_t i = 0; i < times && result; ++i) result = s.cursor_scroll_above();
  } else {
    // The cursor has to be inside the region, or delete_lines would return without doing anything.
    s.cursor_absolute(region.left, region.top);
    delete_lines(n);
  }
  margins.end();
  s.cursor_absolute(x, y);
  c.pending_wrap = pending;
  return result;
}

void Terminal::scroll_down(uint16_t n) {
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;
  const uint16_t x = c.x, y = c.y;
  const bool pending = c.pending_wrap;
  // Inserting at the region's top left corner pushes rows down, and those that pass the bottom
  // margin are lost. The cursor is restored afterwards, as in scroll_up.
  s.cursor_absolute(region.left, region.top);
  insert_lines(n);
  s.cursor_absolute(x, y);
  c.pending_wrap = pending;
}

void Terminal::insert_lines(uint16_t n) { insert_or_delete_lines(n, true); }

void Terminal::delete_lines(uint16_t n) { insert_or_delete_lines(n, false); }

// Walks from the cursor's row to the bottom margin, filling each row from one k rows away and
// clearing the last k visited. With the bottom at 4, the cursor on 1 and n = 2, span is 4 and k is
// 2. Deleting copies 3 to 1 and 4 to 2, then clears 3 and 4; inserting copies 2 to 4 and 1 to 3,
// then clears 2 and 1.
void Terminal::insert_or_delete_lines(uint16_t n, bool insert) {
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;
  // With the cursor outside the margins the request is ignored, and even the pending wrap stays as
  // it was.
  if (n == 0 || c.y < region.top || c.y > region.bottom || c.x < region.left || c.x > region.right) return;

  s.image_storage.dirty = true;
  const uint16_t y = c.y;
  const uint32_t span = region.bottom - y + 1u;
  const uint32_t k = std::min<uint32_t>(n, span);
  const bool fw = full_width();
  const uint16_t count = static_cast<uint16_t>(region.right - region.left + 1);

  // Inserting starts at the bottom and deleting at the cursor's row, so a source row is read
  // before the walk overwrites it.
  std::optional<EditPin> far = s.pages.pin(point::Point::active(0, insert ? region.bottom : y));
  if (!far) return;
  // A tracked pin follows its row when a copy below grows a page.
  auto tracked = s.pages.track_pin(*far);
  if (!tracked) {
    lib::log::write(lib::log::Level::err, "terminal",
                    insert ? "insertLines: no memory to track a pin" : "deleteLines: no memory to track a pin");
    return;
  }
  EditPin* at = *tracked;

  if (fw) {
    EditPin top = *s.pages.pin(point::Point::active(0, y));
    EditPin bottom = *s.pages.pin(point::Point::active(0, region.bottom));
    auto it = PageList::PageIterator::init(top, Direction::right_down, PageList::PageIterator::Limit::until(bottom));
    while (std::optional<PageList::Chunk> chunk = it.next()) chunk->node->serial = s.pages.page_serial++;
  }

  for (uint32_t i = 0; i < span; ++i) {
    EditPin dst = *at;
    if (i + k < span) {
      EditPin src = *(insert ? dst.up(k) : dst.down(k));
      // Wide characters straddling the region's edges are broken up in both rows first, since the
      // move would carry off only one half of them.
      row_will_be_shifted(src.page(), src.row());
      row_will_be_shifted(dst.page(), dst.row());
      if (fw) {
        // The rows get new neighbours, so a soft wrap recorded between old neighbours would join
        // unrelated lines.
        src.row().set_wrap(false);
        src.row().set_wrap_continuation(false);
        dst.row().set_wrap(false);
        dst.row().set_wrap_continuation(false);
        if (src.node == dst.node) {
          // Within one page whole rows trade places without copying cells. The old destination row
          // lands in the source slot, where a later step replaces or clears it.
          std::swap(src.row().raw, dst.row().raw);
        } else {
          // Rows of different pages cannot be swapped, so the cells are copied. The copy may grow
          // the destination page, after which dst may be stale; the steps below go through the
          // tracked pin instead.
          s.clone_partial_row_grow_capacity(dst.node, dst.y, src.page(), src.row(), 0, cols);
        }
      } else if (src.node == dst.node) {
        dst.page().move_cells(src.row(), region.left, dst.row(), region.left, count);
      } else {
        s.clone_partial_row_grow_capacity(dst.node, dst.y, src.page(), src.row(), region.left,
                                          static_cast<uint16_t>(region.right + 1));
      }
    } else {
      row_will_be_shifted(dst.page(), dst.row());
      s.clear_cells(dst.page(), dst.row(), region.left, count);
      // Only a full-width clear may reset the row itself, because with side margins the cells
      // outside them keep their content.
      if (fw) dst.row().reset_to_dirty();
    }
    at->row().set_dirty(true);
    if (i + 1 < span) {
      std::optional<EditPin> next = insert ? at->up(1) : at->down(1);
      if (!next) break;
      *at = *next;
    }
  }
  s.pages.untrack_pin(at);

  c.pending_wrap = false;
  // The rows under the cursor may have been swapped or their page replaced, so its cached row and
  // cell are refreshed before it moves to the left margin.
  s.cursor_reload_refs();
  s.cursor_horizontal_absolute(region.left);
}

// Prepares a row whose cells between the side margins are about to move, so that no half of a wide
// character is left alone at either margin.
void Terminal::row_will_be_shifted(page::Page& p, page::Row& row) {
  page::Cell* cells = p.get_cells(row);
  const uint16_t last = static_cast<uint16_t>(p.size.cols - 1);
  // A spacer head in the last column stands for a wide character that wrapped to columns 0 and 1
  // of the next row. It loses its meaning if the region moves the last column or either of those
  // two.
  if (region.right == cols - 1 || region.left <= 1) {
    if (cells[last].wide() == page::Wide::spacer_head) cells[last].set_wide(page::Wide::narrow);
  }
  // The left half lies outside the region and would stay behind. With the left margin at 5 and a
  // character on columns 4 and 5, both become narrow and 4 is blanked.
  if (region.left > 0 && cells[region.left].wide() == page::Wide::spacer_tail) {
    edit_blank_wide(p, row, cells[region.left - 1]);
    cells[region.left].set_wide(page::Wide::narrow);
  }
  if (cells[region.right].wide() == page::Wide::wide) {
    edit_blank_wide(p, row, cells[region.right]);
    if (region.right < last) cells[region.right + 1].set_wide(page::Wide::narrow);
  }
}

void Terminal::insert_blanks(uint16_t n) {
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;
  c.pending_wrap = false;
  if (n == 0 || c.x < region.left || c.x > region.right) return;

  page::Page& p = s.cursor_page();
  page::Row& row = *c.row_ref;
  page::Cell* cells = p.get_cells(row);
  const uint16_t x = c.x;
  const uint16_t right = region.right;
  auto clear_wide_at = [&](uint16_t at) {
    s.clear_cells(p, row, at, static_cast<uint16_t>(at + 1u < cols ? 2 : 1));
  };

  // Inserting on the right half of a wide character would split it, so both halves are cleared
  // first.
  if (cells[x].wide() == page::Wide::spacer_tail && x > 0) s.clear_cells(p, row, static_cast<uint16_t>(x - 1), 2);
  if (cells[right].wide() == page::Wide::wide) clear_wide_at(right);

  const uint16_t room = static_cast<uint16_t>(right - x + 1);
  const uint16_t m = std::min(n, room);
  if (m < room) {
    // This is the last cell that survives the shift. If it holds a left half, its right half would
    // be pushed past the margin, so the pair is cleared.
    if (cells[right - m].wide() == page::Wide::wide) clear_wide_at(static_cast<uint16_t>(right - m));
    // Move blocks of at most `m` cells from the right end, so source and destination never
    // overlap and grapheme and hyperlink entries follow their cells.
    uint32_t end = static_cast<uint32_t>(right - m) + 1;
    // With x = 2, right = 9 and m = 3, end starts at 7: cells 4 to 6 move to 7 to 9, then 2 and 3
    // move to 5 and 6. Columns 2 to 4 are left for the clear below.
    while (end > x) {
      uint32_t len = std::min<uint32_t>(m, end - x);
      uint32_t src = end - len;
      p.move_cells(row, static_cast<uint16_t>(src), row, static_cast<uint16_t>(src + m), static_cast<uint16_t>(len));
      end = src;
    }
  }
  s.clear_cells(p, row, x, m);
  row.set_dirty(true);
}

void Terminal::erase_display(EraseDisplay mode_, bool protected_only) {
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;
  // Protected cells survive when the caller asks for it or when the screen is in ISO protection
  // mode.
  const bool prot = s.protected_mode == Screen::ProtectedMode::iso || protected_only;

  switch (mode_) {
    case EraseDisplay::scroll_complete:
      if (auto ok = s.pages.scroll_clear(); ok) {
        s.cursor_reload();
        s.image_storage.dirty = true;
        c.pending_wrap = false;
        s.image_storage.clear_screen(s.pages, kitty::GridGeometry::of(*this));
        return;
      } else {
        lib::log::write_with(lib::log::Level::err, "terminal", "scroll clear failed, doing a normal clear err=",
                             error_name(ok.error()));
      }
      [[fallthrough]];
    case EraseDisplay::complete: {
      // The alternate screen skips this search and is simply cleared.
      if (screens.active_key == ScreenSet::Key::primary) {
        // A prompt on the screen (and nothing printed below it) keeps the screen in the
        // scrollback, so the output above the prompt is not lost.
        auto rows_it = PageList::RowIterator::init(*s.pages.get_bottom_right(point::Tag::active), Direction::left_up,
                                                   s.pages.get_top_left(point::Tag::active));
        while (std::optional<EditPin> r = rows_it.next()) {
          // The mark is tested before the text, because a prompt row usually holds text too.
          // Walking up from the bottom, the first row with either one settles the matter.
          if (r->row().semantic_prompt() != page::SemanticPrompt::none) {
            const uint16_t x = c.x, y = c.y;
            if (s.pages.scroll_clear()) {
              s.cursor_reload();
              s.image_storage.dirty = true;
              // Scrolling the content away may move the cursor, so it returns to the coordinates
              // it had.
              s.cursor_absolute(x, y);
            }
            break;
          }
          bool text = false;
          for (const page::Cell& cell : r->page().row_cells(r->row())) {
            if (cell.has_text()) {
              text = true;
              break;
            }
          }
          if (text) break;
        }
      }
      s.clear_rows(point::Point::active(0, 0), std::nullopt, prot);
      c.pending_wrap = false;
      s.cursor_reload_refs();
      s.image_storage.clear_screen(s.pages, kitty::GridGeometry::of(*this));
      flags.screen_changed = true;
      return;
    }
    case EraseDisplay::below:
      // The cursor's own row is erased only from the cursor on; whole rows below follow, if there
      // are any.
      erase_line(EraseLine::right, protected_only);
      if (c.y + 1u < rows) s.clear_rows(point::Point::active(0, c.y + 1u), std::nullopt, prot);
      return;
    case EraseDisplay::above:
      erase_line(EraseLine::left, protected_only);
      if (c.y > 0) {
        s.clear_rows(point::Point::active(0, 0), point::Point::active(static_cast<uint16_t>(cols - 1), c.y - 1u), prot);
      }
      return;
    case EraseDisplay::scrollback:
      s.erase_history(kitty::GridGeometry::of(*this));
      s.cursor_reload();
      return;
  }
}

void Terminal::erase_line(EraseLine mode_, bool protected_only) {
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;
  const bool prot = s.protected_mode == Screen::ProtectedMode::iso || protected_only;
  page::Page& p = s.cursor_page();
  uint16_t start = 0;
  uint16_t end = cols;
  switch (mode_) {
    case EraseLine::right:
      start = c.x;
      // Starting on the right half of a wide character, the erase steps back one column to take
      // the left half with it.
      if (start > 0 && c.cell_ref->wide() == page::Wide::spacer_tail) --start;
      s.cursor_reset_wrap();
      break;
    case EraseLine::left:
      // The end is exclusive and the cursor's cell is included: at column 4 five cells go, or six
      // if a wide character starts there. Unlike the other two modes, this one does not reset the
      // row's wrap.
      end = static_cast<uint16_t>(c.x + 1);
      if (c.cell_ref->wide() == page::Wide::wide && end < cols) ++end;
      break;
    case EraseLine::complete: s.cursor_reset_wrap(); break;
    default: lib::log::write(lib::log::Level::err, "terminal", "unimplemented erase line mode"); return;
  }
  c.pending_wrap = false;
  page::Row& row = *c.row_ref;
  row.set_dirty(true);
  if (!prot) {
    s.clear_cells(p, row, start, static_cast<uint16_t>(end - start));
    return;
  }
  const page::Cell* cells = p.get_cells(row);
  uint16_t x = start;
  // Each pass skips protected cells and clears the unprotected run after them. In a six-cell row
  // with columns 2 and 3 protected, it clears 0 to 1 and then 4 to 5.
  while (x < end) {
    while (x < end && cells[x].protected_()) ++x;
    uint16_t run = x;
    while (x < end && !cells[x].protected_()) ++x;
    s.clear_cells(p, row, run, static_cast<uint16_t>(x - run));
  }
}

// Takes one-based positions, with 0 counted as 1. In origin mode they count from the margins and
// are clamped to them: with top 5 and bottom 10, row 3 lands on 7 and row 20 on 10.
void Terminal::set_cursor_pos(uint16_t row, uint16_t col) {
  Screen& s = screen();
  const bool origin = mode(modes::Mode::origin);
  const uint32_t x_off = origin ? region.left : 0, y_off = origin ? region.top : 0;
  const uint32_t x_max = origin ? region.right : cols - 1u, y_max = origin ? region.bottom : rows - 1u;
  const uint32_t y = std::min<uint32_t>(y_off + std::max<uint16_t>(row, 1) - 1, y_max);
  const uint32_t x = std::min<uint32_t>(x_off + std::max<uint16_t>(col, 1) - 1, x_max);
  s.cursor.pending_wrap = false;
  if (y != s.cursor.y) {
    s.cursor_absolute(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
  } else {
    s.cursor_horizontal_absolute(static_cast<uint16_t>(x));
  }
}

// Gives the one-based row that set_cursor_pos would take to return here: row 7 under a top margin
// of 5 reads 3 in origin mode and 8 otherwise. A cursor above the margin reads 1.
uint16_t Terminal::origin_row() const {
  const uint16_t y = screen().cursor.y, top = mode(modes::Mode::origin) ? region.top : 0;
  return static_cast<uint16_t>(y > top ? y - top + 1 : 1);
}

uint16_t Terminal::origin_col() const {
  const uint16_t x = screen().cursor.x, left = mode(modes::Mode::origin) ? region.left : 0;
  return static_cast<uint16_t>(x > left ? x - left + 1 : 1);
}

void Terminal::cursor_up(uint16_t n) {
  Screen& s = screen();
  s.cursor.pending_wrap = false;
  n = std::max<uint16_t>(n, 1);
  // The top margin stops only a cursor that starts on or below it; one that starts above it can go
  // up to row 0.
  const uint16_t limit = s.cursor.y >= region.top ? region.top : 0;
  // The subtraction is signed because it can pass zero: from row 2 up 5 gives -3, which is clamped
  // to the limit.
  const uint16_t y = static_cast<uint16_t>(std::max<int>(static_cast<int>(s.cursor.y) - n, limit));
  s.cursor_absolute(s.cursor.x, y);
}

void Terminal::cursor_left(uint16_t n) {
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;
  uint32_t steps = std::max<uint16_t>(n, 1);
  const bool wrap = mode(modes::Mode::autowrap);
  const bool reverse = mode(modes::Mode::reverse_wraparound);
  const bool extended = mode(modes::Mode::extended_reverse_wraparound);
  if (!wrap || (!reverse && !extended)) {
    // As CUF stops at the right margin, CUB stops at the left one unless it starts left of it.
    const uint32_t edge = c.x >= region.left ? region.left : 0;
    c.pending_wrap = false;
    s.cursor_horizontal_absolute(static_cast<uint16_t>(c.x - std::min<uint32_t>(steps, c.x - edge)));
    return;
  }
  // A pending wrap uses up one step: the cursor stays in its column and only the wait is
  // cancelled.
  if (c.pending_wrap) {
    c.pending_wrap = false;
    if (--steps == 0) return;
  }
  uint32_t x = c.x, y = c.y;
  uint32_t edge = x >= region.left ? region.left : 0;
  if (!extended && x == edge && y <= region.top) {
    s.cursor_absolute(static_cast<uint16_t>(x), region.top);
    return;
  }
  // Each round goes to the left edge at most, then spends one step to reach the right margin of
  // another row. With margins 0 and 79, five steps from column 2 use two to reach 0, one to reach
  // 79 above, and two more to end on 77.
  for (;;) {
    uint32_t step = std::min(steps, x - edge);
    x -= step;
    steps -= step;
    if (steps == 0) break;
    if (extended) {
      // The extended mode goes round from the top margin to the bottom one and ignores whether
      // rows were soft wrapped. A cursor above the region stops at row 0.
      if (y == region.top) {
        y = region.bottom;
      } else if (y == 0) {
        break;
      } else {
        --y;
      }
    } else {
      if (y == region.top || y == 0) break;
      std::optional<EditPin> above = s.pages.pin(point::Point::active(0, y - 1));
      // Plain reverse wrap continues only into a row that soft wrapped into this one, so a hard
      // line break stops the cursor at the left edge.
      if (!above || !above->row().wrap()) break;
      --y;
    }
    x = region.right;
    edge = region.left;
    --steps;
  }
  s.cursor_absolute(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}

void Terminal::set_left_and_right_margin(uint16_t left, uint16_t right) {
  if (!mode(modes::Mode::left_right_margin)) return;
  const uint16_t l = std::max<uint16_t>(left, 1);
  // A right margin of 0 or past the last column means the last column.
  const uint16_t r = right == 0 || right > cols ? cols : right;
  // The region must be at least two columns wide, so equal or crossed margins change nothing, and
  // the cursor stays where it is.
  if (l >= r) return;
  region.left = static_cast<uint16_t>(l - 1);
  region.right = static_cast<uint16_t>(r - 1);
  Screen& s = screen();
  s.cursor.pending_wrap = false;
  // Accepted margins also send the cursor home: to the region's corner in origin mode, otherwise
  // to the screen's.
  if (mode(modes::Mode::origin)) {
    s.cursor_absolute(region.left, region.top);
  } else {
    s.cursor_absolute(0, 0);
  }
}

}  // namespace terminal
