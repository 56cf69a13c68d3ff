// The screen record, cursor motion, and what the cursor attaches to cells: styles,
// hyperlinks and grapheme code points.
#include "terminal/screen/screen.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "terminal/lib/log.h"

namespace terminal {
namespace {


// Keeps a cursor over a paged grid, together with the counted references it holds in the page it
// stands on. The tracked pin is the source of truth, and `row_ref` and `cell_ref` are derived from
// it. Vertical moves work out a target pin and pass it to `cursor_change_pin`, which swaps the pin
// within a page and calls `cursor_move_page_refs` when the page differs. Storing a style, link or
// grapheme tries the current page first, then makes room and tries again. Making room can replace
// the page, so page references and cell addresses taken earlier must be looked up again
// afterwards.
uint32_t screen_string_chunks(size_t len) {
  // Rounds up to whole chunks: an empty string takes 0, a single byte takes 1, and `chunk_size` +
  // 1 bytes take 2.
  return static_cast<uint32_t>((len + page::StringAlloc::chunk_size - 1) / page::StringAlloc::chunk_size);
}

}  // namespace

// Lifecycle -------------------------------------------------------------------------------

Result<std::unique_ptr<Screen>> Screen::init(const Options& options) {
  std::unique_ptr<Screen> s(new (std::nothrow) Screen());
  if (!s) return Unexpected(Error::OutOfMemory);
  PageList::Options list_options;
  // An unset limit becomes SIZE_MAX, in effect no limit, which is different from an explicit 0.
  list_options.max_bytes = options.max_scrollback_bytes.value_or(SIZE_MAX);
  list_options.max_lines = options.max_scrollback_lines.value_or(SIZE_MAX);
  list_options.page_alloc = options.page_alloc;
  auto list = PageList::init(options.cols, options.rows, list_options);
  if (!list) return Unexpected(list.error());
  s->pages = std::move(*list);
  // The list is moved into the screen first, so the pin is registered with the list that will keep
  // it up to date.
  auto pin = s->pages.track_pin(s->pages.get_top_left(point::Tag::active));
  if (!pin) return Unexpected(pin.error());
  s->cursor.pin = *pin;
  s->cursor_reload_refs();
  // True only for an explicit byte limit of 0; an unset limit leaves scrollback on.
  s->scrollback_off = options.max_scrollback_bytes && *options.max_scrollback_bytes == 0;
  s->image_storage.set_limit(s->pages, options.image_limit);
  s->image_storage.media = options.image_media;
  return s;
}

// Runs from the destructor body, while `pages` is still alive for the selection's pins to be
// untracked. A second call finds nothing left to undo.
void Screen::deinit() {
  clear_selection();
  cursor.link.reset();
  cursor.link_id = 0;
}

void Screen::reset() {
  if (selection) {
    clear_selection();
    // Set only when a selection really existed, so a reset without one leaves the flag as it was.
    selection_dropped = true;
  }
  pages.reset();
  Cursor& c = cursor;
  // The cursor keeps its tracked pin through the reset. Nothing here moves it: the code counts on
  // `pages.reset()` having put it at the top left, to match `x` and `y` being 0.
  c.pin->garbage = false;
  c.x = 0;
  c.y = 0;
  c.pending_wrap = false;
  c.protected_ = false;
  c.shape = CursorShape::block;
  c.style = {};
  c.style_id = 0;  // its page is gone: no reference to give back
  c.link.reset();
  c.link_id = 0;
  c.content_kind = page::SemanticContent::output;
  c.content_kind_resets_at_eol = false;
  cursor_reload_refs();

  image_storage.clear_all(pages);

  saved.reset();
  charset = {};
  protected_mode = ProtectedMode::off;
  kitty_keyboard.clear();
  prompt_click = {};
  prompt_seen = false;
}

page::Cell Screen::blank_cell() const {
  page::Cell c;
  // Tests the interned id, not `style`: a cursor whose style could not be interned prints
  // unstyled, and its blanks are plain too.
  if (cursor.style_id == 0) return c;
  const style::Color& bg = cursor.style.bg_color;
  switch (bg.tag) {
    case style::ColorTag::none: break;
    case style::ColorTag::palette: c.set_bg_palette(bg.index()); break;
    case style::ColorTag::rgb: c.set_bg_rgb(bg.r(), bg.g(), bg.b()); break;
  }
  return c;
}

// Cursor motion ---------------------------------------------------------------------------

void Screen::cursor_reload_refs() {
  cursor.row_ref = &cursor.pin->row();
  cursor.cell_ref = &cursor.pin->cell();
}

void Screen::cursor_change_pin(const PageList::Pin& to) {
  PageList::Pin& p = *cursor.pin;
  if (to == p) {
    p = to;
    cursor_reload_refs();
    return;
  }
  // The renderer splits text runs at the cursor: both rows change.
  p.row().set_dirty(true);
  to.row().set_dirty(true);
  if (to.node == p.node) {
    p = to;
    cursor_reload_refs();
  } else {
    // `p.node` is read before the pin is overwritten, so the old page is still at hand for
    // releasing the references.
    cursor_move_page_refs(p.node->page, to);
  }
}

void Screen::cursor_move_page_refs(page::Page& from, const PageList::Pin& to) {
  // Only a style that holds a reference is interned again: one being interned right now
  // (a split made room for it) is added by its caller.
  bool had_style = cursor.style_id != 0;
  if (had_style) from.styles.release(from.memory, cursor.style_id);
  // Zeroed before the pin moves: `manual_style_update` releases a nonzero id in the cursor's page,
  // which by then is the new one, where the old id means nothing.
  cursor.style_id = 0;
  // Moved to a local because `start_hyperlink` reads its URI and id through views, while it ends
  // the cursor's link and reuses `link_spare`.
  std::optional<hyperlink::Hyperlink> link = std::move(cursor.link);
  cursor.link.reset();
  if (cursor.link_id != 0) from.hyperlink_set.release(from.memory, cursor.link_id);
  cursor.link_id = 0;

  *cursor.pin = to;
  cursor_reload_refs();

  if (had_style) {
    if (auto ok = manual_style_update(); !ok) {
      lib::log::write_with(lib::log::Level::err, "screen", "failed to carry the cursor style to another page, err=",
                           error_name(ok.error()));
      // Falls back to the default style, so that `style` and `style_id` agree again.
      cursor.style = {};
      cursor.style_id = 0;
    }
  }
  if (link) {
    std::optional<std::string_view> id;
    if (link->id_kind == hyperlink::IdKind::explicit_) id = link->explicit_id;
    if (auto ok = start_hyperlink(link->uri, id); !ok) {
      lib::log::write_with(lib::log::Level::err, "screen", "failed to carry the hyperlink to another page, err=",
                           error_name(ok.error()));
    }
  }
}

void Screen::cursor_absolute(uint16_t x, uint16_t y) {
  // The pin's row counts within its page and `y` within the active area, so the move is made by
  // difference. With the cursor at y 10 on page row 40, going to y 5 gives delta −5 and page row
  // 35.
  int delta = static_cast<int>(y) - static_cast<int>(cursor.y);
  std::optional<PageList::Pin> to;
  const PageList::Pin& at = *cursor.pin;
  if (const int target = static_cast<int>(at.y) + delta; delta != 0 && target >= 0 && target < at.node->page.size.rows) {
    // Within the cursor's page, as most moves are: no walk over the list.
    to = PageList::Pin{at.node, static_cast<uint16_t>(target), at.x};
  } else if (delta > 0) {
    to = cursor.pin->down(static_cast<size_t>(delta));
  } else if (delta < 0) {
    to = cursor.pin->up(static_cast<size_t>(-delta));
  } else {
    to = *cursor.pin;
  }
  // If the walk finds no row, the position is resolved from the active area instead.
  if (!to) to = pages.pin(point::Point::active(x, y));
  to->x = x;
  // A purely horizontal move stays on the same row, so it leaves the garbage mark alone.
  if (delta != 0) to->garbage = false;
  cursor.x = x;
  cursor.y = y;
  cursor_change_pin(*to);
}

void Screen::cursor_down(uint16_t n) {
  std::optional<PageList::Pin> to = cursor.pin->down(n);
  // Updated before the fallback below, which looks the row up by the new `y`.
  cursor.y = static_cast<uint16_t>(cursor.y + n);
  if (!to) to = pages.pin(point::Point::active(cursor.x, cursor.y));
  to->garbage = false;
  cursor_change_pin(*to);
}

// The row and page stay the same, so `row_ref`, the style and the hyperlink remain valid and just
// the cell reference is reloaded. `x` is not checked against the column count.
void Screen::cursor_horizontal_absolute(uint16_t x) {
  cursor.pin->x = x;
  cursor.x = x;
  cursor.cell_ref = &cursor.pin->cell();
}

std::optional<PageList::Pin> Screen::cursor_row_above() const {
  std::optional<PageList::Pin> above = cursor.pin->up(1);
  // Uses the width of the page that holds the row above, which may not be the cursor's page.
  if (above) above->x = static_cast<uint16_t>(above->page().size.cols - 1);
  return above;
}

page::Cell& Screen::cursor_cell_end_of_prev() const { return cursor_row_above()->cell(); }

void Screen::cursor_reset_wrap() {
  cursor.pending_wrap = false;
  page::Row& row = *cursor.row_ref;
  if (!row.wrap()) return;
  row.set_wrap(false);
  // The row below changes too: whoever copies changed rows must see it.
  if (std::optional<PageList::Pin> below = cursor.pin->down(1)) {
    below->row().set_wrap_continuation(false);
    below->row().set_dirty(true);
  }
  page::Page& p = cursor_page();
  uint16_t last = static_cast<uint16_t>(p.size.cols - 1);
  // A spacer head fills the last column when a wide character did not fit and went to the next
  // row. With the wrap undone it stands for nothing, so it is emptied.
  if (p.get_cells(row)[last].wide() == page::Wide::spacer_head) clear_cells(p, row, last, 1);
}

// Styles ----------------------------------------------------------------------------------

Result<void> Screen::manual_style_update() {
  page::Page& p = cursor_page();
  // The old reference goes first, so its place can serve the new style. From here until an add
  // succeeds the id is 0, and a failure returns with `style` still set but not interned.
  if (cursor.style_id != 0) p.styles.release(p.memory, cursor.style_id);
  cursor.style_id = 0;
  if (cursor.style.is_default()) return {};

  auto id = p.styles.add(p.memory, cursor.style, p.style_context());
  if (id) {
    cursor.style_id = *id;
    return {};
  }
  // A set that needs a rehash has room but must be laid out again, so the page is copied without
  // enlarging any dimension.
  auto dimension = id.error() == Error::NeedsRehash ? PageList::Dimension::none : PageList::Dimension::styles;
  if (auto grown = increase_capacity(cursor.pin->node, dimension); !grown) {
    if (grown.error() != Error::OutOfSpace) return Unexpected(Error::OutOfMemory);
    // A page that cannot grow any further is split instead, which leaves fewer rows sharing its
    // style set.
    if (auto split = split_for_capacity(*cursor.pin); !split) return Unexpected(Error::OutOfMemory);
  }
  // Fetched anew, since growing or splitting may have put the cursor on another page and `p` may
  // be stale.
  page::Page& q = cursor_page();
  auto again = q.styles.add(q.memory, cursor.style, q.style_context());
  if (again) {
    cursor.style_id = *again;
    return {};
  }
  if (again.error() == Error::NeedsRehash) {
    lib::log::write(lib::log::Level::err, "screen",
                    "style set still needs a rehash; printing unstyled until the next style change");
    return {};
  }
  lib::log::write_with(lib::log::Level::err, "screen", "no room for the cursor style, err=", error_name(again.error()));
  return Unexpected(Error::OutOfMemory);
}

// Hyperlinks --------------------------------------------------------------------------------

Result<void> Screen::start_hyperlink(std::string_view uri, std::optional<std::string_view> explicit_id) {
  // Takes over the spare's buffers. `end_hyperlink` later refills the spare from the link being
  // replaced, so the two sets of strings trade places from link to link.
  hyperlink::Hyperlink link = std::move(link_spare);
  bool took_implicit = false;
  try {
    link.uri.assign(uri);
    if (explicit_id) {
      link.id_kind = hyperlink::IdKind::explicit_;
      link.implicit_id = 0;
      link.explicit_id.assign(*explicit_id);
    } else {
      link.id_kind = hyperlink::IdKind::implicit;
      link.implicit_id = cursor.next_implicit_link_id++;
      link.explicit_id.clear();
      took_implicit = true;
    }
  } catch (const std::bad_alloc&) {
    return Unexpected(Error::OutOfMemory);
  }
  // A link can lack room in more than one dimension, say for its strings first and then for its
  // set entry, so each failed attempt grows what it lacked. The loop ends on success, on another
  // error or when the page cannot grow.
  for (;;) {
    auto once = start_hyperlink_owned(link);
    if (once) return {};
    PageList::Dimension dimension;
    switch (once.error()) {
      case Error::StringAllocOutOfMemory: dimension = PageList::Dimension::string_bytes; break;
      case Error::HyperlinkSetOutOfMemory: dimension = PageList::Dimension::hyperlink_bytes; break;
      case Error::HyperlinkSetNeedsRehash: dimension = PageList::Dimension::none; break;
      default:
        // Gives the number back: with the counter at 7, the link took 7 and left 8, and a failure
        // restores 7.
        if (took_implicit) --cursor.next_implicit_link_id;
        return Unexpected(once.error());
    }
    if (auto grown = increase_capacity(cursor.pin->node, dimension); !grown) {
      if (took_implicit) --cursor.next_implicit_link_id;
      return Unexpected(grown.error());
    }
  }
}

Result<void> Screen::start_hyperlink_once(const hyperlink::Hyperlink& link) {
  hyperlink::Hyperlink copy;
  try {
    // Copied because `start_hyperlink_owned` moves the strings out of its argument, and this
    // caller's link must stay intact.
    copy = link;
  } catch (const std::bad_alloc&) {
    return Unexpected(Error::OutOfMemory);
  }
  return start_hyperlink_owned(copy);
}

Result<void> Screen::start_hyperlink_owned(hyperlink::Hyperlink& link) {
  // The old link ends before the attempt, so a failure leaves the cursor with no link. It also
  // means that growing the page for a retry has no cursor link to carry over.
  end_hyperlink();
  auto id = cursor_page().insert_hyperlink(link);
  if (!id) return Unexpected(id.error());
  // Moved only after the insert succeeded, so the caller can retry with the same link.
  cursor.link = std::move(link);
  cursor.link_id = *id;
  return {};
}

void Screen::end_hyperlink() {
  if (cursor.link_id != 0) {
    page::Page& p = cursor_page();
    p.hyperlink_set.release(p.memory, cursor.link_id);
  }
  cursor.link_id = 0;
  // Must come before the reset below, which would destroy the strings.
  if (cursor.link) link_spare = std::move(*cursor.link);
  cursor.link.reset();
}

Result<void> Screen::cursor_set_hyperlink() {
  for (;;) {
    page::Page& p = cursor_page();
    if (p.set_hyperlink(*cursor.row_ref, *cursor.cell_ref, cursor.link_id)) return {};

    // The cell map is full. Growing re-interns the cursor's hyperlink in the copy, which
    // needs room for its strings: make sure the copy has it.
    while (cursor.link) {
      page::Page& q = cursor_page();
      uint32_t uri_chunks = screen_string_chunks(cursor.link->uri.size());
      uint32_t id_chunks = screen_string_chunks(cursor.link->explicit_id.size());
      auto a = uri_chunks ? q.string_alloc.alloc(q.memory, uri_chunks) : Result<uint32_t>(0);
      // Allocated while the URI's chunks are still held, to prove that both strings fit at the
      // same time. Both are freed at once, as this is only a trial. An empty id needs no chunks
      // and counts as fitting.
      auto b = a && id_chunks ? q.string_alloc.alloc(q.memory, id_chunks) : Result<uint32_t>(0);
      if (a && uri_chunks) q.string_alloc.free(q.memory, *a, uint64_t{uri_chunks} * page::StringAlloc::chunk_size);
      if (b && id_chunks) q.string_alloc.free(q.memory, *b, uint64_t{id_chunks} * page::StringAlloc::chunk_size);
      if (a && b) break;
      if (auto grown = increase_capacity(cursor.pin->node, PageList::Dimension::string_bytes); !grown) {
        return Unexpected(grown.error());
      }
    }
    if (auto grown = increase_capacity(cursor.pin->node, PageList::Dimension::hyperlink_bytes); !grown) {
      return Unexpected(grown.error());
    }
    // Growing may have failed to carry the link over. The cell then stays unlinked, and this
    // counts as success so that printing goes on.
    if (cursor.link_id == 0) return {};
  }
}

// Graphemes ---------------------------------------------------------------------------------

Result<void> Screen::append_grapheme(page::Cell& cell, uint32_t cp) {
  return append_graphemes(cell, std::span<const uint32_t>(&cp, 1));
}

Result<void> Screen::append_graphemes(page::Cell& cell, std::span<const uint32_t> cps) {
  // The cell shows more than it did: its row must be drawn again (a grown page keeps the mark).
  cursor.row_ref->set_dirty(true);
  if (cursor_page().append_graphemes(*cursor.row_ref, cell, cps)) return {};
  // Taken before growing, which can leave `cell` dangling. The cell must lie in the cursor's row:
  // for column 3 with the cursor on column 5 the offset is −2, and it holds again from the
  // reloaded `cell_ref`.
  ptrdiff_t offset = &cell - cursor.cell_ref;
  if (auto grown = increase_capacity(cursor.pin->node, PageList::Dimension::grapheme_bytes); !grown) {
    lib::log::write_with(lib::log::Level::err, "screen", "no room to append to a grapheme, err=",
                         error_name(grown.error()));
    return Unexpected(grown.error());
  }
  page::Cell& again = cursor.cell_ref[offset];
  if (auto ok = cursor_page().append_graphemes(*cursor.row_ref, again, cps); !ok) {
    lib::log::write_with(lib::log::Level::err, "screen", "no room to append to a grapheme, err=",
                         error_name(ok.error()));
    return ok;
  }
  return {};
}

Result<void> Screen::set_graphemes(page::Cell& cell, std::span<const uint32_t> cps) {
  // Code points beyond the maximum are dropped, and an empty run leaves the cell as it is.
  uint32_t count = static_cast<uint32_t>(std::min<size_t>(cps.size(), page::max_grapheme_codepoints));
  if (count == 0) return {};
  // Four bytes per code point, rounded up to 16-byte chunks: 5 code points are 20 bytes, and (20 +
  // 15) / 16 gives 2 chunks.
  uint32_t chunks = (4 * count + 15) / 16;
  // Used for both attempts, so it looks up the cursor's page itself. The new storage and the map
  // slot are secured before anything old is freed, so a failure leaves the cell's previous
  // grapheme in place.
  auto store = [&](page::Cell& c) -> Result<void> {
    page::Page& p = cursor_page();
    auto off = p.grapheme_alloc.alloc(p.memory, chunks);
    if (!off) return Unexpected(Error::GraphemeAllocOutOfMemory);
    auto slot = p.grapheme_map.get_or_put(p.memory, p.offset_of(&c));
    if (!slot) {
      p.grapheme_alloc.free(p.memory, *off, uint64_t{count} * 4);
      return Unexpected(Error::GraphemeMapOutOfMemory);
    }
    // The cell already had a grapheme: its old storage is returned before the slot is overwritten,
    // or it would be lost.
    if (slot->found) p.grapheme_alloc.free(p.memory, slot->value->offset, slot->value->len * 4);
    std::memcpy(p.memory + *off, cps.data(), size_t{count} * 4);
    *slot->value = page::GraphemeSlice{count, *off};
    c.set_content_tag(page::ContentTag::codepoint_grapheme);
    cursor.row_ref->set_grapheme(true);
    return {};
  };
  if (store(cell)) return {};
  ptrdiff_t offset = &cell - cursor.cell_ref;
  if (auto grown = increase_capacity(cursor.pin->node, PageList::Dimension::grapheme_bytes); !grown) {
    lib::log::write_with(lib::log::Level::err, "screen", "no room for a grapheme, err=", error_name(grown.error()));
    return Unexpected(Error::OutOfMemory);
  }
  if (auto ok = store(cursor.cell_ref[offset]); !ok) {
    lib::log::write_with(lib::log::Level::err, "screen", "no room for a grapheme, err=", error_name(ok.error()));
    return Unexpected(Error::OutOfMemory);
  }
  return {};
}

void Screen::split_cell_boundary(uint16_t x) {
  page::Page& p = cursor_page();
  page::Row& row = *cursor.row_ref;
  page::Cell* cells = p.get_cells(row);
  uint16_t cols_ = p.size.cols;
  if (x >= cols_) {
    // At the right edge no character can straddle the boundary, but a spacer head there is tied to
    // the wide character that begins the next row.
    if (row.wrap() && cells[cols_ - 1].wide() == page::Wide::spacer_head) clear_cells(p, row, static_cast<uint16_t>(cols_ - 1), 1);
    return;
  }
  // An edit at column 0 or 1 touches a wide character in columns 0 and 1. If it wrapped here, the
  // spacer head it left at the end of the row above must go with it.
  if (x <= 1 && row.wrap_continuation() && cells[0].wide() == page::Wide::wide) {
    if (std::optional<PageList::Pin> above = cursor_row_above()) {
      if (above->cell().wide() == page::Wide::spacer_head) {
        clear_cells(above->page(), above->row(), above->x, 1);
        above->row().set_dirty(true);
      }
    }
    if (x == 0) return;
  }
  // Boundary `x` lies between columns x − 1 and x. With x 5 and a wide character starting in
  // column 4, columns 4 and 5 are both cleared.
  if (x >= 1 && cells[x - 1].wide() == page::Wide::wide) clear_cells(p, row, static_cast<uint16_t>(x - 1), 2);
}

// Selection ---------------------------------------------------------------------------------

Result<void> Screen::select(std::optional<Selection> sel) {
  if (!sel) {
    clear_selection();
    return {};
  }
  // The new pins are tracked before the old ones go, so a failure keeps the old selection.
  auto start = pages.track_pin(sel->start);
  if (!start) return Unexpected(start.error());
  auto end = pages.track_pin(sel->end);
  if (!end) {
    // The start pin was already tracked, so it is given back, or the list would go on updating a
    // pin with no owner.
    pages.untrack_pin(*start);
    return Unexpected(end.error());
  }
  clear_selection();
  selection = TrackedSelection{*start, *end, sel->rectangle};
  return {};
}

void Screen::clear_selection() {
  if (!selection) return;
  pages.untrack_pin(selection->start);
  pages.untrack_pin(selection->end);
  selection.reset();
}

std::optional<Selection> Screen::current_selection() const {
  if (!selection) return std::nullopt;
  // Returns copies of the pins, which the list does not update: they hold just until the pages
  // next change.
  return Selection{*selection->start, *selection->end, selection->rectangle};
}

}  // namespace terminal
