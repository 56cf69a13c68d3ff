/*
 * Brings a painter's snapshot of a terminal viewport up to date in two halves. `begin_update`
 * decides between a full and an incremental rebuild, walks the page chunks under the viewport, and
 * has `RowBuilder` copy the rows that need it, queuing their styles in `pending_runs`. The
 * selection pass comes after the copying, because rebuilding a row wipes its selection.
 * `end_update` then writes the queued styles into the cells, and until it runs the rebuilt rows
 * may hold old styles. Change marks live in the terminal's pages and flags; they are cleared as
 * work succeeds and kept or put back when memory runs out.
 */
#include "terminal/screen/render.h"

#include "terminal/screen/terminal.h"

namespace terminal::render {
namespace {

// Both masks must match how `page::Cell` packs its raw word: bits 26 to 41 here and the two lowest
// bits below. `RowBuilder::row` skips a cell with zeros under both without decoding it.
constexpr uint64_t render_style_id_mask = uint64_t{0xFFFF} << 26;
constexpr uint64_t render_tag_mask = 3;

// The page's style for an id, or the default style for an id the page does not hold.
style::Style render_page_style(const page::Page& page, uint16_t id) {
  // Id 0 and ids at or past the table's capacity never reach the lookup.
  if (id == 0 || id >= page.styles.item_capacity) return {};
  return page.styles.get(page.memory, id);
}

// A cell that needs no style run and has no further code points.
bool render_plain(uint64_t raw) { return (raw & (render_style_id_mask | render_tag_mask)) == 0; }

// The colour of a background-only cell as a style.
style::Style render_bg_style(page::Cell cell) {
  style::Style s;
  s.bg_color = cell.content_tag() == page::ContentTag::bg_color_palette
                   ? style::Color::palette(cell.color_palette())
                   : style::Color{cell.color_rgb(), style::ColorTag::rgb};
  return s;
}

// The serial is compared as well as the pointer and row, so a node at the same address with a new
// serial counts as a different source.
bool render_bound(const Rows& rows, uint32_t index, const PageList::Node* node, uint16_t y) {
  const RowSource& src = rows.col<row_source>()[index];
  return src.node == node && src.y == y && rows.col<row_serial>()[index] == node->serial;
}

}  // namespace

void RenderState::deinit() {
  // The rows' own blocks go first, since the pointers to them are stored inside `row_list`.
  for (uint32_t i = 0; i < row_list.len; ++i) release_row(i);
  row_list.release(alloc);
  pending_runs.release(alloc);
}

void RenderState::release_row(uint32_t index) {
  row_list.col<row_arena>()[index].release(alloc);
  row_list.col<row_cells>()[index].release(alloc);
  row_list.col<row_runs>()[index].release(alloc);
}

// On failure nothing has changed: the length is still the old one and the existing rows are
// intact.
bool RenderState::resize_rows(uint32_t n) {
  if (n > row_list.len) {
    if (!row_list.reserve(alloc, n)) return false;
    // Memory from `reserve` is raw, so each new entry is set before the length covers it. Going
    // from 24 to 30 rows sets entries 24 to 29.
    for (uint32_t i = row_list.len; i < n; ++i) {
      row_list.col<row_arena>()[i] = {};
      row_list.col<row_source>()[i] = {};
      row_list.col<row_serial>()[i] = 0;
      row_list.col<row_raw>()[i] = {};
      row_list.col<row_cells>()[i] = {};
      row_list.col<row_runs>()[i] = {};
      row_list.col<row_selection>()[i] = {};
      row_list.col<row_dirty>()[i] = true;
    }
  } else {
    // Rows past the new length must give up their blocks now, because `deinit` walks just the rows
    // below `len`.
    for (uint32_t i = n; i < row_list.len; ++i) release_row(i);
  }
  row_list.len = n;
  return true;
}

// Neither `row` nor `x` is checked here. The span points into the row's arena, so it is good only
// until that row is rebuilt or released.
std::span<const uint32_t> RenderState::graphemes(uint32_t row, uint32_t x) const {
  const List<uint32_t>& arena = row_list.col<row_arena>()[row];
  const GraphemeRef ref = row_list.col<row_cells>()[row].col<cell_grapheme>()[x];
  // A range the arena no longer holds (a rebuild that stopped early) reads as none.
  if (ref.len == 0 || ref.offset > arena.len || ref.len > arena.len - ref.offset) return {};
  return {arena.ptr + ref.offset, ref.len};
}

// Copies the raw cells first, then scans them for styles and graphemes. Styles are queued rather
// than written; grapheme code points go straight into the row's arena. On failure the row may be
// half copied, and the caller must mark it to be done again.
Result<void> RowBuilder::row(const page::Page& page, uint16_t y, uint32_t index) {
  RenderState& s = state;
  const lib::Allocator& alloc = s.alloc;
  Rows& rows = s.row_list;
  Cells& cells = rows.col<row_cells>()[index];
  List<uint32_t>& arena = rows.col<row_arena>()[index];
  List<StyleRun>& applied = rows.col<row_runs>()[index];
  const page::Row& page_row = page.get_row(y);

  // Counted before anything can fail, so a row that fails and is retried counts twice.
  ++s.rows_rebuilt;
  // The capacity stays, so the arena's block is reused by the new contents.
  arena.len = 0;
  // `selection_pass` fills this in again, which is why a rebuilt row must make `begin_update`
  // report a change.
  rows.col<row_selection>()[index] = {};
  rows.col<row_dirty>()[index] = true;
  rows.col<row_raw>()[index] = page_row;

  const uint32_t width = s.cols;
  if (cells.len != width) {
    applied.len = 0;  // the cells' styles must be written again
    if (cells.cap < width) {
      // Half as much again plus four leaves room for later widening: 80 columns reserve 124. The
      // sum is done in 64 bits and capped before narrowing.
      const uint64_t grown = uint64_t{width} + width / 2 + 4;
      if (!cells.reserve(alloc, static_cast<uint32_t>(std::min<uint64_t>(grown, UINT32_MAX)))) {
        return Unexpected(Error::OutOfMemory);
      }
    }
    cells.len = width;
  }

  // A page in the middle of a reflow may be narrower than the viewport: the rest is blank.
  const uint32_t m = std::min<uint32_t>(width, page.size.cols);
  page::Cell* raw = cells.col<cell_raw>();
  const page::Cell* src = page.get_cells(page_row);
  std::memcpy(raw, src, sizeof(page::Cell) * m);
  std::fill(raw + m, raw + width, page::Cell{});
  // With no managed memory there are no styles or graphemes to fetch. The style column and the
  // applied runs stay as they were, still agreeing with each other, so `end_update` can recognise
  // the same runs if they return.
  if (!page_row.managed_memory()) return {};

  GraphemeRef* refs = cells.col<cell_grapheme>();
  // Marks where this row's runs begin, both for undoing them on failure and for counting them at
  // the end.
  const uint32_t runs_before = s.pending_runs.len;
  auto fail = [&] {
    s.pending_runs.len = runs_before;  // no half a row of runs
    return Unexpected(Error::OutOfMemory);
  };
  auto add_run = [&](const style::Style& style, uint32_t start, uint32_t end) {
    return s.pending_runs.push(
        alloc, StyleRun{style, static_cast<uint16_t>(index), static_cast<uint16_t>(start), static_cast<uint16_t>(end)});
  };

  uint32_t x = 0;
  while (x < m) {
    // Plain cells are the common case: skip them eight at a time.
    while (x + 8 <= m) {
      // OR-ing the eight words lets one test cover them all; any set bit under the masks drops to
      // the single-cell loop, which finds the exact cell.
      uint64_t any = 0;
      for (uint32_t k = 0; k < 8; ++k) any |= raw[x + k].raw;
      if ((any & (render_style_id_mask | render_tag_mask)) != 0) break;
      x += 8;
    }
    while (x < m && render_plain(raw[x].raw)) ++x;
    if (x >= m) break;

    const page::Cell cell = raw[x];
    uint32_t end = x + 1;
    switch (cell.content_tag()) {
      case page::ContentTag::codepoint: {
        // Neighbours with the same id share one run: if columns 3 to 7 match, the run is [3, 8). A
        // grapheme cell ends the run even when its style is the same, as its code points need
        // their own handling.
        const uint16_t id = cell.style_id();
        while (end < m && raw[end].style_id() == id && raw[end].content_tag() == page::ContentTag::codepoint) ++end;
        if (!add_run(render_page_style(page, id), x, end)) return fail();
        break;
      }
      case page::ContentTag::codepoint_grapheme: {
        if (cell.style_id() != 0 && !add_run(render_page_style(page, cell.style_id()), x, end)) return fail();
        // The page finds a grapheme by the cell's place in its memory: ask with the page's own cell.
        const std::span<const uint32_t> extra = page.lookup_grapheme(src[x]);
        // Written even when the page returns no code points, so a range left from an earlier build
        // cannot survive.
        GraphemeRef ref{arena.len, 0};
        if (!extra.empty()) {
          // Keeps the 32-bit sum below from wrapping.
          if (extra.size() > UINT32_MAX - arena.len) return fail();
          const uint32_t need = arena.len + static_cast<uint32_t>(extra.size());
          // Takes the larger of the need and the usual growth: with a capacity of 8, a need of 10
          // reserves 16 and a need of 20 reserves 20.
          if (need > arena.cap && !arena.reserve(alloc, std::max(need, List<uint32_t>::grown(arena.cap)))) return fail();
          std::memcpy(arena.ptr + arena.len, extra.data(), extra.size_bytes());
          arena.len = need;
          ref.len = static_cast<uint32_t>(extra.size());
        }
        refs[x] = ref;
        break;
      }
      case page::ContentTag::bg_color_palette:
      case page::ContentTag::bg_color_rgb:
        while (end < m && raw[end].raw == cell.raw) ++end;
        // The run was extended by comparing whole raw words, so every cell in it has this same
        // colour.
        if (!add_run(render_bg_style(cell), x, end)) return fail();
        break;
    }
    x = end;
  }

  // Room for this row's runs, so applying them never allocates.
  if (!applied.reserve(alloc, s.pending_runs.len - runs_before)) return fail();
  return {};
}

Result<void> RenderState::begin_update(Terminal& terminal) {
  Screen& screen = terminal.screen();
  PageList& pages = screen.pages;
  const PageList::Pin top = pages.get_top_left(point::Tag::viewport);
  const uint32_t n = pages.rows;

  // Any of these means the old rows can't be patched one by one. `full_pending` carries the
  // decision over from an update that failed.
  bool full = terminal.screens.active_key != screen_key || full_pending || terminal.flags.screen_changed ||
              terminal.flags.palette_changed || screen.selection_dropped || pages.rows != rows ||
              pages.cols != cols || n != row_list.len;
  if (!full && viewport_pin) full = !(*viewport_pin == top);
  // The size and viewport pin below are stored before the copying is done, so a retry would no
  // longer see them differ. If a change from 80 to 100 columns fails, the next call finds 100
  // already stored, and `full_pending` is what still forces the full rebuild.
  auto fail = [&] {
    if (full) full_pending = true;
    return Unexpected(Error::OutOfMemory);
  };

  rows = pages.rows;
  cols = pages.cols;
  viewport_pin = top;

  cursor = Cursor{};
  cursor.shape = screen.cursor.shape;
  cursor.visible = terminal.mode(modes::Mode::cursor_visible);
  cursor.blinking = terminal.mode(modes::Mode::blinking_cursor);

  const color::Colors& colors = terminal.colors;
  cursor_color = colors.cursor.override_ ? colors.cursor.override_ : colors.cursor.default_;
  // Copied on full rebuilds alone, which is enough because a palette change forces one.
  if (full) palette = colors.palette.current;
  const std::optional<color::RGB> bg = colors.background.override_ ? colors.background.override_ : colors.background.default_;
  const std::optional<color::RGB> fg = colors.foreground.override_ ? colors.foreground.override_ : colors.foreground.default_;
  // Unless both colours are known, the previous pair stays.
  if (bg && fg) {
    const bool reverse = terminal.mode(modes::Mode::reverse_video);
    background = reverse ? *fg : *bg;
    foreground = reverse ? *bg : *fg;
  }

  if (!resize_rows(n)) return fail();
  // A full rebuild queues every row afresh, so older runs are dropped. An incremental one must
  // keep runs not yet applied, since the marks of their rows are already cleared.
  if (full) pending_runs.len = 0;

  RowBuilder builder{*this};
  bool changed = false;
  bool cursor_found = false;
  const PageList::Pin& cursor_pin = *screen.cursor.pin;
  uint32_t i = 0;
  auto it = PageList::PageIterator::init(top, Direction::right_down, PageList::PageIterator::Limit::rows(n));
  while (std::optional<PageList::Chunk> chunk = it.next()) {
    PageList::Node* node = chunk->node;
    page::Page& page = node->page;
    const uint16_t p = chunk->start;
    // Cuts the last chunk to the rows still wanted: with 24 rows, 20 of them filled, a chunk of 50
    // gives 4.
    const uint32_t c = std::min<uint32_t>(chunk->end - chunk->start, n - i);
    if (c == 0) break;

    if (!cursor_found && cursor_pin.node == node && cursor_pin.y >= p && cursor_pin.y < p + c) {
      cursor_found = true;
      // Turns a page row into a snapshot row: with `i` 5, `p` 10 and the cursor on page row 12,
      // `j` is 7.
      const uint32_t j = i + (cursor_pin.y - p);
      if (j < rows) {
        cursor.in_viewport = true;
        cursor.y = static_cast<uint16_t>(j);
        cursor.x = screen.cursor.x;
        // The test for 0 comes first because the lookup subtracts 1 from the column.
        cursor.on_wide_tail = screen.cursor.x != 0 && screen.cursor.x <= page.size.cols &&
                              page.get_cell(screen.cursor.x - 1u, cursor_pin.y).wide() == page::Wide::wide;
      }
    }

    // The page mark is taken here and put back by `rebuild` on failure. Pages after a failure are
    // not reached and keep theirs.
    const bool page_dirty = std::exchange(page.dirty, false);
    // Compares the first and last rows of the chunk and rebinds the whole chunk if either differs.
    if (full || !render_bound(row_list, i, node, p) || !render_bound(row_list, i + c - 1, node, static_cast<uint16_t>(p + c - 1))) {
      for (uint32_t k = 0; k < c; ++k) {
        row_list.col<row_source>()[i + k] = RowSource{node, static_cast<uint16_t>(p + k)};
        row_list.col<row_serial>()[i + k] = node->serial;
      }
    }

    page::Row* page_rows = page.row_array() + p;
    auto rebuild = [&](uint32_t k) -> bool {
      page_rows[k].set_dirty(false);
      if (builder.row(page, static_cast<uint16_t>(p + k), i + k)) return true;
      // Rebuilt next time: the row keeps its mark, and so does a page that had to be redrawn.
      page_rows[k].set_dirty(true);
      if (page_dirty) page.dirty = true;
      return false;
    };
    if (full || page_dirty) {
      for (uint32_t k = 0; k < c; ++k) {
        if (!rebuild(k)) return fail();
      }
      changed = true;
    } else {
      uint32_t k = 0;
      // One OR tests eight rows at once. With 27 rows this loop covers 0 to 23 and the next one
      // handles 24 to 26.
      for (; k + 8 <= c; k += 8) {
        uint64_t any = 0;
        for (uint32_t b = 0; b < 8; ++b) any |= page_rows[k + b].raw;
        if ((any & page::Row::dirty_bit) == 0) continue;
        for (uint32_t b = 0; b < 8; ++b) {
          if (!page_rows[k + b].dirty()) continue;
          if (!rebuild(k + b)) return fail();
          changed = true;
        }
      }
      for (; k < c; ++k) {
        if (!page_rows[k].dirty()) continue;
        if (!rebuild(k)) return fail();
        changed = true;
      }
    }
    i += c;
  }

  // Must follow the chunk loop: it reads the row sources bound there and restores selections that
  // rebuilding cleared.
  if (screen.selection) {
    if (selection_pass(screen, full, changed)) changed = true;
  } else {
    cached_selection.reset();
  }

  if (full) {
    screen_key = terminal.screens.active_key;
    dirty = Dirty::full;
    full_pending = false;
  } else if (changed && dirty == Dirty::none) {
    // Partial never replaces a full mark that `clean` has not yet reset.
    dirty = Dirty::partial;
  }
  // Reached only on success; after a failure these flags stay set for the next update.
  terminal.flags.screen_changed = false;
  terminal.flags.palette_changed = false;
  screen.selection_dropped = false;
  return {};
}

// Needs a current selection, which it dereferences unchecked; `begin_update` calls it only when
// the screen has one.
bool RenderState::selection_pass(const Screen& screen, bool full, bool changed) {
  const PageList& pages = screen.pages;
  const Selection sel = *screen.current_selection();
  if (full || !cached_selection || !cached_selection->eql(sel)) {
    cached_selection = Selection{sel.top_left(pages), sel.bottom_right(pages), sel.rectangle};
  } else if (!changed) {
    // Same selection and no rebuilt rows, so the stored columns still hold.
    return false;
  }

  const Selection& ordered = *cached_selection;
  PageList::Pin br_pin = ordered.end;
  // When the end sits on a spacer head, it moves on to the next cell in wrapping order, if there
  // is one.
  if (!ordered.rectangle && br_pin.cell().wide() == page::Wide::spacer_head) {
    if (std::optional<PageList::Pin> next = br_pin.right_wrap()) br_pin = *next;
  }
  const std::optional<point::Coordinate> tl = pages.point_from_pin(point::Tag::screen, ordered.start);
  const std::optional<point::Coordinate> br = pages.point_from_pin(point::Tag::screen, br_pin);
  // The snapshot's rows are consecutive rows of the list, from the viewport's top.
  const std::optional<point::Coordinate> first = viewport_pin ? pages.point_from_pin(point::Tag::screen, *viewport_pin)
                                                              : std::nullopt;

  bool lost = false;
  for (uint32_t i = 0; i < row_list.len; ++i) {
    RowSelection& current = row_list.col<row_selection>()[i];
    const RowSource& src = row_list.col<row_source>()[i];
    // Starts as not selected, so a row the selection has left, or one whose points can't be
    // resolved, compares as changed if it had a part before.
    RowSelection part;
    if (tl && br && first && src.node) {
      const uint64_t y = uint64_t{first->y} + i;
      const uint16_t w = src.node->page.size.cols;
      if (y >= tl->y && y <= br->y && w != 0) {
        uint16_t start;
        uint16_t end;
        if (ordered.rectangle) {
          start = std::min<uint16_t>(tl->x, w - 1);
          end = std::min<uint16_t>(br->x, w - 1);
        } else {
          // The first row starts at the selection's column and the last ends at it; rows between
          // are covered whole. On 80 columns, a selection from column 5 of row 101 to column 2 of
          // row 103 gives 5 to 79, 0 to 79 and 0 to 2.
          start = y == tl->y ? std::min<uint16_t>(tl->x, w - 1) : 0;
          end = y == br->y ? std::min<uint16_t>(br->x, w - 1) : static_cast<uint16_t>(w - 1);
        }
        // A selection starting on the second half of a wide character takes the whole character.
        if (start != 0 && src.node->page.get_cell(start, src.y).wide() == page::Wide::spacer_tail) --start;
        part = RowSelection{start, end, true};
      }
    }
    if (part == current) continue;
    current = part;
    // The cells were not copied again, but the row must still be painted again.
    row_list.col<row_dirty>()[i] = true;
    lost = true;
  }
  return lost;
}

// Handles the queue in groups of neighbouring runs for the same row and never allocates.
void RenderState::end_update() {
  const StyleRun* runs = pending_runs.ptr;
  uint32_t i = 0;
  while (i < pending_runs.len) {
    const uint16_t index = runs[i].row;
    uint32_t j = i + 1;
    while (j < pending_runs.len && runs[j].row == index) ++j;
    const uint32_t count = j - i;
    // A queued row may be gone if the list has shrunk since.
    if (index < row_list.len) {
      List<StyleRun>& applied = row_list.col<row_runs>()[index];
      // Equal runs mean the style column already holds these styles, so a row whose text alone
      // changed skips the writing.
      bool same = applied.len == count;
      for (uint32_t k = 0; same && k < count; ++k) same = applied.ptr[k].same_as(runs[i + k]);
      if (!same) {
        Cells& cells = row_list.col<row_cells>()[index];
        style::Style* styles = cells.col<cell_style>();
        // Cells outside the runs keep old styles, which don't count while their style id is 0.
        for (uint32_t k = i; k < j; ++k) {
          const uint32_t m = std::min<uint32_t>(runs[k].end, cells.len);
          for (uint32_t x = std::min<uint32_t>(runs[k].start, m); x < m; ++x) styles[x] = runs[k].style;
        }
        if (applied.cap >= count) {
          std::memcpy(applied.ptr, runs + i, sizeof(StyleRun) * count);
          applied.len = count;
        } else {
          // Without room to record the runs, an empty list makes the next comparison fail, so the
          // styles are written again rather than wrongly taken as current.
          applied.len = 0;
        }
      }
    }
    i = j;
  }
  pending_runs.len = 0;
}

// For the painter to call once it has painted; until then row marks add up across updates.
void RenderState::clean() {
  dirty = Dirty::none;
  bool* flags = row_list.col<row_dirty>();
  std::fill(flags, flags + row_list.len, false);
}

}  // namespace terminal::render
