// The least resize: both screens take the new grid size and every row keeps its cells, cut or
// padded at the right; nothing is reflowed. The full resize with reflow replaces this file.
#include <algorithm>
#include <memory>

#include "terminal/terminal.h"

namespace terminal {
namespace {

// A cell split by the new right edge, or a spacer head that is no longer at the edge, becomes
// an empty cell.
void resize_least_fix_edges(page::Page& p, page::Row& row, uint16_t old_cols) {
  page::Cell* cells = p.get_cells(row);
  const uint16_t last = static_cast<uint16_t>(p.size.cols - 1);
  if (cells[last].wide() == page::Wide::wide) p.clear_cells(row, last, static_cast<uint16_t>(last + 1));
  if (old_cols - 1u < last && cells[old_cols - 1].wide() == page::Wide::spacer_head) {
    cells[old_cols - 1].set_wide(page::Wide::narrow);
  }
}

Result<std::unique_ptr<Screen>> resize_least_screen(Screen& old, uint16_t cols, uint16_t rows, lib::Allocator alloc) {
  Screen::Options so;
  so.max_scrollback_bytes = old.pages.limits.max_bytes;
  so.max_scrollback_lines = old.pages.limits.max_lines;
  so.image_limit = old.image_storage.total_limit;
  so.image_loading = old.image_storage.loading;
  so.cols = cols;
  so.rows = rows;
  so.page_alloc = alloc;
  auto made = Screen::init(so);
  if (!made) return made;
  Screen& s = **made;

  // As many rows as the old list had (the scrollback limits permitting), bottoms aligned.
  for (uint64_t n = old.pages.total_rows; n > rows; --n) {
    if (auto grown = s.pages.grow(); !grown) return Unexpected(grown.error());
  }
  s.cursor_reload();
  auto src = PageList::RowIterator::init(*old.pages.get_bottom_right(point::Tag::screen), Direction::left_up,
                                         std::nullopt);
  auto dst = PageList::RowIterator::init(*s.pages.get_bottom_right(point::Tag::screen), Direction::left_up,
                                         std::nullopt);
  const uint16_t old_cols = old.cols();
  for (;;) {
    std::optional<PageList::Pin> from = src.next();
    std::optional<PageList::Pin> to = dst.next();
    if (!from || !to) break;
    to->page().clone_partial_row_best_effort(from->page(), to->row(), from->row(), 0, std::min(old_cols, cols));
    resize_least_fix_edges(to->page(), to->row(), old_cols);
    to->row().set_dirty(true);
  }

  // The cursor keeps its place from the bottom, its style and state; a hyperlink ends.
  const Screen::Cursor& oc = old.cursor;
  const int y = static_cast<int>(oc.y) + static_cast<int>(rows) - static_cast<int>(old.rows());
  s.cursor_absolute(std::min<uint16_t>(oc.x, static_cast<uint16_t>(cols - 1)),
                    static_cast<uint16_t>(std::clamp(y, 0, rows - 1)));
  s.cursor.protected_ = oc.protected_;
  s.cursor.shape = oc.shape;
  s.cursor.content_kind = oc.content_kind;
  s.cursor.content_kind_resets_at_eol = oc.content_kind_resets_at_eol;
  s.cursor.style = oc.style;
  if (!s.manual_style_update()) s.cursor.style = {};
  if (old.saved) {
    s.saved = old.saved;
    s.saved->x = std::min<uint16_t>(s.saved->x, static_cast<uint16_t>(cols - 1));
    s.saved->y = std::min<uint16_t>(s.saved->y, static_cast<uint16_t>(rows - 1));
  }
  s.charset = old.charset;
  s.protected_mode = old.protected_mode;
  s.kitty_keyboard = old.kitty_keyboard;
  s.prompt_seen = old.prompt_seen;
  s.prompt_click = old.prompt_click;
  s.selection_dropped = old.selection.has_value() || old.selection_dropped;
  s.image_storage.next_image_id = old.image_storage.next_image_id;
  s.image_storage.dirty = true;
  return made;
}

}  // namespace

Result<void> Terminal::resize(uint16_t new_cols, uint16_t new_rows) {
  if (new_cols == 0 || new_rows == 0) return Unexpected(Error::InvalidValue);
  if (new_cols == cols && new_rows == rows) return {};

  // Everything new is made first, so a failure leaves the terminal as it was.
  auto tabs = Tabstops::init(new_cols);
  if (!tabs) return Unexpected(tabs.error());
  auto primary = resize_least_screen(*screens.primary, new_cols, new_rows, page_alloc);
  if (!primary) return Unexpected(primary.error());
  std::unique_ptr<Screen> alternate;
  if (screens.alternate) {
    auto made = resize_least_screen(*screens.alternate, new_cols, new_rows, page_alloc);
    if (!made) return Unexpected(made.error());
    alternate = std::move(*made);
  }

  screens.primary = std::move(*primary);
  screens.alternate = std::move(alternate);
  screens.active = screens.get(screens.active_key);
  tab_stops = std::move(*tabs);
  cols = new_cols;
  rows = new_rows;
  region = Region{0, static_cast<uint16_t>(rows - 1), 0, static_cast<uint16_t>(cols - 1)};
  flags.screen_changed = true;
  return {};
}

}  // namespace terminal
