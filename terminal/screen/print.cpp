// Printing: code points become cells at the cursor. `print` handles one code point with
// every rule (charsets, widths, grapheme clusters, wide characters, wrapping, insert mode);
// `print_slice` writes runs of plain text straight into the row when nothing special is in
// force, leaving exactly the cells, flags, reference counts and cursor that `print` would.
#include <algorithm>
#include <array>
#include <string>

#include "terminal/lib/log.h"
#include "terminal/screen/charsets.h"
#include "terminal/screen/terminal.h"
#include "terminal/screen/unicode.h"

namespace terminal {
namespace {

using page::Cell;
using page::Wide;


// Cell bits a plain target cell is tested on: content tag, style id, width and link.
constexpr uint64_t print_plain_mask = uint64_t{3} | (uint64_t{0xFFFF} << 26) | (uint64_t{3} << 42) | (uint64_t{1} << 45);

// A cell the fast paths may overwrite: no grapheme, not part of a wide character, no link.
constexpr bool print_overwritable(uint64_t raw) {
  // Content tag 1 means extra code points are stored for the cell. Such cells, halves of wide
  // characters and linked cells need map entries or neighbours put right, which write_cell does
  // and a plain store would not.
  return (raw & 3) != 1 && ((raw >> 42) & 3) == 0 && ((raw >> 45) & 1) == 0;
}

// Row flags sum up their cells, so a flag may be dropped only after a scan finds no other cell
// that needs it.
bool print_cell_any(const page::Page& p, const page::Row& row, bool (*pred)(const Cell&)) {
  for (const Cell& c : p.row_cells(row)) {
    if (pred(c)) return true;
  }
  return false;
}

// The cell the fast paths write: the cursor's style, protection and content kind.
Cell print_base_cell(const Screen::Cursor& c) {
  Cell base;
  base.set_style_id(c.style_id);
  base.set_protected(c.protected_);
  base.set_semantic_content(c.content_kind);
  return base;
}

// In grapheme mode, whether `next` joins the single code point `prev`.
bool print_joins(bool grapheme_mode, uint32_t prev, uint32_t next) {
  if (!grapheme_mode) return false;
  // The state starts fresh, so the answer holds only when `prev` is a whole cluster by itself.
  unicode::grapheme::State state = 0;
  return !unicode::grapheme::grapheme_break(prev, next, state);
}

// Whether a boundary lies between a cluster (its first code point and the rest) and `next`.
bool print_breaks_before(uint32_t first, std::span<const uint32_t> rest, uint32_t next) {
  unicode::grapheme::State state = 0;
  uint32_t last = first;
  for (uint32_t cp : rest) {
    // The results are dropped; the replay only builds up the state, because some rules look
    // further back than one code point, as when regional indicators pair up into flags.
    unicode::grapheme::grapheme_break(last, cp, state);
    last = cp;
  }
  return unicode::grapheme::grapheme_break(last, next, state);
}

}  // namespace

uint16_t Terminal::right_limit() const {
  const Screen::Cursor& c = screen().cursor;
  // The limit is exclusive, and a cursor already past the right margin may write to the screen
  // edge. With 80 columns and region.right 39, column 10 gives 40 and column 50 gives 80. Ask
  // again after a wrap, since the cursor's column decides.
  return c.x <= region.right ? static_cast<uint16_t>(region.right + 1) : cols;
}

// Replaces the cursor's cell while keeping the page's side data in step: the other half of a wide
// pair, grapheme storage, style counts and link entries. The cursor stays where it is.
void Terminal::write_cell(uint32_t cp, Wide wide) {
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;
  page::Page& p = s.cursor_page();
  page::Row& row = *c.row_ref;
  Cell& cell = *c.cell_ref;

  // Overwriting one half of a wide pair would leave the other half orphaned, so it is cleared: a
  // narrow character on a tail in column 5 clears column 4. With equal widths the partner is left
  // alone, and a caller writing a wide character writes the tail next.
  if (cell.wide() != wide) {
    bool repaired = false;
    if (cell.wide() == Wide::spacer_tail && c.x > 0) {
      s.clear_cells(p, row, static_cast<uint16_t>(c.x - 1), 1);
      repaired = true;
    } else if (cell.wide() == Wide::wide && c.x + 1u < cols) {
      s.clear_cells(p, row, static_cast<uint16_t>(c.x + 1), 1);
      repaired = true;
    }
    // The wide character a spacer head at the end of the row above announced is gone.
    if (repaired && c.y > 0 && c.x < 2) {
      // A character wrapped from the row above stands in columns 0 and 1, so only a repair made
      // from one of these can make that row's spacer head stale.
      if (std::optional<PageList::Pin> above = s.cursor_row_above()) {
        if (above->cell().wide() == Wide::spacer_head) {
          above->cell().set_wide(Wide::narrow);
          above->row().set_dirty(true);
        }
      }
    }
  }
  if (cell.has_grapheme()) {
    p.clear_grapheme(row, cell);
    if (!print_cell_any(p, row, [](const Cell& x) { return x.has_grapheme(); })) row.set_grapheme(false);
  }
  const uint16_t old_style = cell.style_id();
  // A cell holds one reference to its style, and style 0 is not counted. When old and new style
  // are equal, the old cell's reference simply passes to the new one.
  const bool style_changed = old_style != c.style_id;
  if (style_changed && old_style != 0) p.styles.release(p.memory, old_style);

  const bool had_link = cell.hyperlink();
  Cell next = Cell::init(cp);
  next.set_style_id(c.style_id);
  next.set_wide(wide);
  next.set_protected(c.protected_);
  next.set_semantic_content(c.content_kind);
  next.set_hyperlink(had_link);  // the link is settled below, with its map entry
  cell = next;

  if (style_changed && c.style_id != 0) {
    p.styles.use(p.memory, c.style_id);
    row.set_styled(true);
  }
  if (cp == page::kitty_placeholder) row.set_kitty_virtual_placeholder(true);

  if (c.link_id != 0) {
    // Setting the link may reallocate the page, so `p`, `row` and `cell` are not used after this
    // call; the failure path goes through the cursor again. The old link bit was carried over into
    // the new cell, which is why it must be removed there.
    if (auto ok = s.cursor_set_hyperlink(); !ok) {
      lib::log::write_with(lib::log::Level::warn, "terminal",
                           "error reallocating for more hyperlink space, ignoring hyperlink err=", error_name(ok.error()));
      // The cell keeps no link rather than a stale one.
      page::Page& q = s.cursor_page();
      if (c.cell_ref->hyperlink()) {
        q.clear_hyperlink(*c.row_ref, *c.cell_ref);
        if (!print_cell_any(q, *c.row_ref, [](const Cell& x) { return x.hyperlink(); })) c.row_ref->set_hyperlink(false);
      }
    }
  } else if (had_link) {
    p.clear_hyperlink(row, cell);
    if (!print_cell_any(p, row, [](const Cell& x) { return x.hyperlink(); })) row.set_hyperlink(false);
  }
}

Result<void> Terminal::print_wrap() {
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;
  // Only a wrap at the screen's last column marks the two rows as one line. With 80 columns, a
  // wrap at column 79 is marked and one at a right margin in column 39 is not.
  const bool mark = c.x == cols - 1;
  // This must come before index(), which moves the cursor, and row_ref with it, to another row.
  if (mark) c.row_ref->set_wrap(true);
  const page::SemanticContent kind = c.content_kind;
  const bool resets = c.content_kind_resets_at_eol;
  if (auto ok = index(); !ok) return ok;
  s.cursor_horizontal_absolute(region.left);
  // A soft wrap never ends the input or the prompt.
  c.content_kind = kind;
  c.content_kind_resets_at_eol = resets;
  if (kind == page::SemanticContent::prompt) c.row_ref->set_semantic_prompt(page::SemanticPrompt::prompt_continuation);
  if (mark) c.row_ref->set_wrap_continuation(true);
  return {};
}

// Tries to add `cp` to the cluster at `prev_x`. While `done` is false nothing has been changed and
// the caller prints `cp` as a character of its own; once it is true `cp` is used up, even where it
// is dropped without being stored.
Result<void> Terminal::print_cluster_join(uint32_t cp, uint16_t prev_x, uint16_t limit, bool& done) {
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;
  page::Page& p = s.cursor_page();
  Cell* cells = p.get_cells(*c.row_ref);
  const Cell& prev = cells[prev_x];
  std::span<const uint32_t> rest = p.lookup_grapheme(prev);
  if (print_breaks_before(prev.codepoint(), rest, cp)) return {};
  done = true;

  const uint32_t last_cp = rest.empty() ? prev.codepoint() : rest.back();
  const bool selector = cp == unicode::vs15 || cp == unicode::vs16;
  if (selector && !unicode::properties(last_cp).takes_variation_selector()) return {};

  uint16_t cluster_x = prev_x;
  const bool wide = prev.wide() == Wide::wide;
  // The text selector shrinks a wide cluster and frees its tail cell. For a cluster in columns 4
  // and 5 the cursor goes back from 6 to 5, so the next character fills the freed cell.
  if (cp == unicode::vs15 && wide) {
    cells[prev_x].set_wide(Wide::narrow);
    if (prev_x + 1u < cols && cells[prev_x + 1].wide() == Wide::spacer_tail) cells[prev_x + 1].set_wide(Wide::narrow);
    c.pending_wrap = false;
    s.cursor_horizontal_absolute(std::min<uint16_t>(static_cast<uint16_t>(prev_x + 1), static_cast<uint16_t>(limit - 1)));
  } else if ((cp == unicode::vs16 || !unicode::properties(cp).joins()) && !wide) {
    // Widen the cluster: it takes two cells from now on.
    c.pending_wrap = false;
    s.cursor_horizontal_absolute(prev_x);
    // The cluster sits in the last usable column and has no room for a tail, so it moves to the
    // next row. Without autowrap it stays narrow and `cp` is dropped.
    if (prev_x + 1u == limit) {
      if (!mode(modes::Mode::autowrap)) return {};
      const bool edge = limit == cols;
      if (edge) c.row_ref->set_wrap(true);
      // The base and the rest are copied first: the write below clears the cell's grapheme
      // storage, which `rest` points into, and the wrap may lead to another page.
      const uint32_t base = cells[prev_x].codepoint();
      std::array<uint32_t, page::max_grapheme_codepoints> kept{};
      const size_t kept_len = std::min(rest.size(), kept.size());
      std::copy_n(rest.begin(), kept_len, kept.begin());
      write_cell(0, edge ? Wide::spacer_head : Wide::narrow);
      if (auto ok = print_wrap(); !ok) return ok;
      write_cell(base, Wide::wide);
      if (auto ok = s.set_graphemes(*c.cell_ref, std::span<const uint32_t>(kept.data(), kept_len)); !ok) return ok;
      // The cluster now lives at the start of the new row, and the append at the end must find it
      // there.
      cluster_x = c.x;
    } else {
      c.cell_ref->set_wide(Wide::wide);
    }
    // The tail goes through write_cell so that a wide character it cuts in half is repaired. A
    // cluster in column 3 then covers 3 and 4 and the cursor ends at 5, or stays on 4 with a wrap
    // pending when that is the last column.
    s.cursor_horizontal_absolute(static_cast<uint16_t>(c.x + 1));
    write_cell(0, Wide::spacer_tail);
    if (c.x + 1u == right_limit()) {
      c.pending_wrap = true;
    } else {
      s.cursor_horizontal_absolute(static_cast<uint16_t>(c.x + 1));
    }
  }
  c.row_ref->set_dirty(true);
  // Page and cells are fetched again through the cursor, since a wrap above may have changed both.
  page::Page& q = s.cursor_page();
  return s.append_grapheme(q.get_cells(*c.row_ref)[cluster_x], cp);
}

// The order of steps matters: joining the previous cluster comes first, since it must happen
// before a pending wrap moves the cursor away from it; then the wrap, then insert mode's shift at
// the final position, then the write and the cursor's advance.
Result<void> Terminal::print(uint32_t cp) {
  if (status_line_active != 0) return {};
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;
  const charsets::Charset charset = s.charset.take();
  uint16_t limit = right_limit();
  const bool autowrap = mode(modes::Mode::autowrap);
  uint32_t cell_cp = cp;
  uint8_t width = 1;

  if (cp <= 0xFF) {
    // Code points up to 0xFF take one column and never join the cell before, so neither properties
    // nor clusters are looked up.
    cell_cp = charsets::translate(charset, cp);
  } else {
    const unicode::Properties props = unicode::properties(cp);
    const bool grapheme_mode = mode(modes::Mode::grapheme_clusters);
    if (grapheme_mode && c.x > 0) {
      // The previous character is normally one column to the left, but after a write in the last
      // column the cursor still stands on it. Without autowrap, text in the cursor's cell at the
      // limit is taken as that sign.
      const bool own_cell = autowrap ? c.pending_wrap : (c.x + 1u == limit && c.cell_ref->has_text());
      uint16_t prev_x = own_cell ? c.x : static_cast<uint16_t>(c.x - 1);
      const Cell* cells = s.cursor_page().get_cells(*c.row_ref);
      if (cells[prev_x].wide() == Wide::spacer_tail && prev_x > 0) --prev_x;
      if (cells[prev_x].has_text()) {
        bool done = false;
        auto joined = print_cluster_join(cp, prev_x, limit, done);
        if (done) return joined;
      }
    }
    width = props.width();
    if (width == 0) {
      // Nothing was found to join, so the code point is dropped.
      if (grapheme_mode) return {};
      // Without grapheme clustering a zero-width code point joins the character before it.
      const bool own_cell = autowrap && c.pending_wrap;
      if (!own_cell && c.x == 0) {
        lib::log::write(lib::log::Level::warn, "terminal", "zero-width character with no prior character, ignoring");
        return {};
      }
      int prev_x = own_cell ? c.x : c.x - 1;
      Cell* cells = s.cursor_page().get_cells(*c.row_ref);
      // A tail in column 0 makes this -1, which the next test catches.
      if (cells[prev_x].wide() == Wide::spacer_tail) --prev_x;
      if (prev_x < 0 || !cells[prev_x].has_text()) {
        lib::log::write(lib::log::Level::warn, "terminal", "zero-width character with no prior character, ignoring");
        return {};
      }
      if (cp == unicode::vs15 || cp == unicode::vs16) {
        unicode::BreakClass cls = unicode::properties(cells[prev_x].codepoint()).break_class();
        if (cls != unicode::BreakClass::extended_pictographic && cls != unicode::BreakClass::extended_pictographic_base) {
          return {};
        }
      }
      // Returning before the pending wrap is handled keeps the mark with the character in the last
      // column and starts no new row.
      return s.append_grapheme(cells[prev_x], cp);
    }
  }

  // The code point is kept as it came, before charset translation; joined ones returned earlier
  // and leave this value alone.
  last_printed = cp;
  // The wrap of a full row waits until here, so filling the last column does not scroll by itself.
  // The limit is taken anew because the cursor's column has changed.
  if (c.pending_wrap) {
    if (autowrap) {
      if (auto ok = print_wrap(); !ok) return ok;
      limit = right_limit();
    } else {
      c.pending_wrap = false;
    }
  }
  if (mode(modes::Mode::insert) && c.x + width < cols) insert_blanks(width);

  if (width == 1) {
    c.row_ref->set_dirty(true);
    // Joins and width are settled by now, so one cell is enough.
    write_cell(cell_cp, Wide::narrow);
  } else if (limit - region.left <= 1) {
    // In a region one column wide a wide character would not fit after a wrap either, so a blank
    // takes its place.
    write_cell(0, Wide::narrow);
  } else {
    // A wide character must not be split over two rows. With 80 columns and the cursor at 79,
    // column 79 becomes a spacer head and the character takes columns 0 and 1 of the next row.
    if (c.x + 1u == limit) {
      if (!autowrap) return {};
      if (limit == cols) {
        write_cell(0, Wide::spacer_head);
        c.row_ref->set_wrap(true);
      } else {
        write_cell(0, Wide::narrow);
      }
      if (auto ok = print_wrap(); !ok) return ok;
      limit = right_limit();
    }
    c.row_ref->set_dirty(true);
    write_cell(cp, Wide::wide);
    s.cursor_horizontal_absolute(static_cast<uint16_t>(c.x + 1));
    write_cell(0, Wide::spacer_tail);
  }

  // The cursor never steps past the limit: after a write in column 79 of 80 it stays there and
  // only the flag records that the row is full.
  if (c.x + 1u == limit) {
    c.pending_wrap = true;
  } else {
    s.cursor_horizontal_absolute(static_cast<uint16_t>(c.x + 1));
  }
  return {};
}

// The fast paths ------------------------------------------------------------------------------

void Terminal::print_run_written(page::Page& p, page::Row& row, uint32_t moved, size_t end, uint16_t limit,
                                 uint32_t last) {
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;
  if (c.style_id != 0) {
    // `moved` counts the cells that had another style, not the length of the run; cells already in
    // this style keep their reference. Old styles were released in the caller's loop.
    if (moved) p.styles.use_many(p.memory, c.style_id, static_cast<uint16_t>(moved));
    row.set_styled(true);
  }
  row.set_dirty(true);
  last_printed = last;
  // `end` is the column after the run. Five cells from column 75 with limit 80 give 80, so the
  // cursor rests on 79 with a wrap pending, as after print().
  if (end == limit) {
    s.cursor_horizontal_absolute(static_cast<uint16_t>(limit - 1));
    c.pending_wrap = true;
  } else {
    s.cursor_horizontal_absolute(static_cast<uint16_t>(end));
  }
}

// Errs towards true, which only costs speed by keeping `cp` off the run paths. A cluster with
// several code points counts as joinable because print_joins can judge a single previous one only.
bool Terminal::may_join_previous(uint32_t cp) const {
  if (!mode(modes::Mode::grapheme_clusters)) return false;
  const Screen& s = screen();
  const Screen::Cursor& c = s.cursor;
  if (c.pending_wrap) return true;
  if (c.x == 0) return false;
  const Cell* cells = s.cursor_page().get_cells(*c.row_ref);
  uint16_t x = static_cast<uint16_t>(c.x - 1);
  if (cells[x].wide() == Wide::spacer_tail && x > 0) --x;
  const Cell& prev = cells[x];
  if (!prev.has_text()) return false;
  return prev.has_grapheme() || print_joins(true, prev.codepoint(), cp);
}

Result<void> Terminal::print_slice(std::span<const uint32_t> cps) { return print_slice_run(cps); }

Result<void> Terminal::print_slice(std::span<const char32_t> cps) { return print_slice_run(cps); }

template <class CodePoint>
Result<void> Terminal::print_slice_run(std::span<const CodePoint> cps) {
  Screen& s = screen();
  // Insert mode shifts the row for each character, a single shift affects one character, and
  // without autowrap the last column is overwritten; such cases go through print one by one.
  const bool fast =
      status_line_active == 0 && !mode(modes::Mode::insert) && mode(modes::Mode::autowrap) && !s.charset.single_shift;
  if (!fast) {
    for (uint32_t cp : cps) {
      if (auto ok = print(cp); !ok) return ok;
    }
    return {};
  }

  const bool grapheme_mode = mode(modes::Mode::grapheme_clusters);
  const bool translating = charsets::table(s.charset.at(s.charset.gl)) != nullptr;
  size_t i = 0;
  // A run may wrap and then stop at the first cell of the new row. With a left margin above 0,
  // print would then test the next code point against the cell left of the margin, so runs here
  // are held to code points up to 0xFF, which print never joins.
  if (translating || (grapheme_mode && region.left != 0)) {
    while (i < cps.size()) {
      if (cps[i] >= 0x10 && cps[i] <= 0xFF) {
        auto n = print_slice_fill(cps.subspan(i), grapheme_mode, false);
        if (!n) return Unexpected(n.error());
        if (*n > 0) {
          i += *n;
          continue;
        }
      }
      if (auto ok = print(cps[i]); !ok) return ok;
      ++i;
    }
    return {};
  }

  // Each round tries a run and falls back to print for one code point when nothing was consumed,
  // so the loop always advances. For "ab" followed by U+4E2D, the first round fills two cells,
  // stops at the wide character, and the second starts a wide run.
  while (i < cps.size()) {
    const uint32_t cp = cps[i];
    size_t consumed = 0;
    if (cp >= 0x10 && cp <= 0xFF) {
      auto n = print_slice_fill(cps.subspan(i), grapheme_mode, true);
      if (!n) return Unexpected(n.error());
      consumed = *n;
    } else if (cp >= 0x10 && cp != page::kitty_placeholder && !may_join_previous(cp)) {
      const uint8_t width = unicode::width(cp);
      if (width == 1) {
        auto n = print_slice_fill(cps.subspan(i), grapheme_mode, true);
        if (!n) return Unexpected(n.error());
        consumed = *n;
      } else if (width == 2 && s.cursor.link_id == 0) {
        auto n = print_wide_run(cps.subspan(i));
        if (!n) return Unexpected(n.error());
        consumed = *n;
      }
    }
    if (consumed == 0 && grapheme_mode && cp > 0xFF) {
      auto n = print_join_run(cps.subspan(i));
      if (!n) return Unexpected(n.error());
      consumed = *n;
    }
    if (consumed == 0) {
      if (auto ok = print(cp); !ok) return ok;
      consumed = 1;
    }
    i += consumed;
  }
  return {};
}

template <class CodePoint>
Result<size_t> Terminal::print_join_run(std::span<const CodePoint> cps) {
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;
  if (c.x == 0) return 0;
  // The cluster `print` would join: in the cursor's cell while a wrap is pending, else before it.
  uint16_t prev_x = c.pending_wrap ? c.x : static_cast<uint16_t>(c.x - 1);
  page::Page& p = s.cursor_page();
  Cell* cells = p.get_cells(*c.row_ref);
  if (cells[prev_x].wide() == Wide::spacer_tail && prev_x > 0) --prev_x;
  Cell& prev = cells[prev_x];
  if (!prev.has_text()) return 0;
  const bool wide = prev.wide() == Wide::wide;

  // The state is rebuilt from the stored cluster, so that the breaks below are judged as if its
  // code points had just been printed.
  unicode::grapheme::State state = 0;
  uint32_t last = prev.codepoint();
  for (uint32_t cp : p.lookup_grapheme(prev)) {
    unicode::grapheme::grapheme_break(last, cp, state);
    last = cp;
  }
  // Variation selectors and code points that widen a narrow cluster take `print`'s road.
  std::array<uint32_t, page::max_grapheme_codepoints> joined;
  size_t run = 0;
  for (; run < cps.size(); ++run) {
    const uint32_t cp = cps[run];
    if (cp <= 0xFF || cp == unicode::vs15 || cp == unicode::vs16) break;
    if (!wide && !unicode::properties(cp).joins()) break;
    // The test works on a copy, and the state advances only when the code point really joins.
    unicode::grapheme::State next = state;
    if (unicode::grapheme::grapheme_break(last, cp, next)) break;
    state = next;
    last = cp;
    // Joined code points beyond the array are not stored but still count in `run`; otherwise the
    // caller would print them as characters of their own.
    if (run < joined.size()) joined[run] = cp;
  }
  if (run == 0) return 0;
  c.row_ref->set_dirty(true);
  const size_t kept = std::min(run, joined.size());
  if (auto ok = s.append_graphemes(prev, std::span<const uint32_t>(joined.data(), kept)); !ok) return Unexpected(ok.error());
  return run;
}

// Writes narrow text row by row and returns how many code points it used, possibly 0. On a short
// count the next cell needs print's full rules. The caller must already know that the first code
// point does not join the cell before the cursor.
template <class CodePoint>
Result<size_t> Terminal::print_slice_fill(std::span<const CodePoint> cps, bool grapheme_mode, bool widths) {
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;
  const charsets::Table* table = charsets::table(s.charset.at(s.charset.gl));

  // The run: narrow code points that print as one cell each, none joining the one before.
  size_t run = 0;
  while (run < cps.size()) {
    const uint32_t cp = cps[run];
    if (cp >= 0x10 && cp <= 0xFF) {
      ++run;
      continue;
    }
    if (!widths || cp < 0x10 || cp == page::kitty_placeholder || unicode::width(cp) != 1) break;
    if (run > 0 && print_joins(grapheme_mode, cps[run - 1], cp)) break;
    ++run;
  }

  size_t consumed = 0;
  while (consumed < run) {
    // A wrap is made only when more text follows. At column 0 of 80, a run of 100 fills 80 cells,
    // wraps, and writes 20; page, row and cells are therefore looked up anew in each round.
    if (c.pending_wrap) {
      if (auto ok = print_wrap(); !ok) return Unexpected(ok.error());
    }
    const uint16_t limit = right_limit();
    const uint16_t x = c.x;
    const size_t room = limit - x;
    const size_t want = std::min(room, run - consumed);

    page::Page& p = s.cursor_page();
    page::Row& row = *c.row_ref;
    Cell* cells = p.get_cells(row) + x;
    const uint16_t sid = c.style_id;
    const uint16_t link = c.link_id;
    Cell base = print_base_cell(c);
    base.set_hyperlink(link != 0);
    // A cell matching this pattern holds a narrow code point without link in the cursor's style,
    // so it can be overwritten with no bookkeeping.
    const uint64_t plain = uint64_t{sid} << 26;

    size_t written = 0;
    uint32_t moved = 0;
    for (; written < want; ++written) {
      const uint64_t raw = cells[written].raw;
      uint32_t cp = cps[consumed + written];
      if (table && cp <= 0xFF) cp = (*table)[cp];
      const bool other = (raw & print_plain_mask) != plain;
      // Leaving before any style count is touched keeps the cell intact for print.
      if (other && !print_overwritable(raw)) break;
      // A full link map stops the run here; printing the cell alone grows the page.
      if (link != 0 && !p.set_hyperlink(row, cells[written], link)) break;
      // Another style (or a background-colour cell): move the reference to ours.
      if (other) {
        if (uint16_t old = static_cast<uint16_t>(raw >> 26); old != sid) {
          if (old != 0) p.styles.release(p.memory, old);
          ++moved;
        }
      }
      // One store sets the whole cell: the code point starts at bit 2, above the content tag, and
      // the base supplies the rest.
      cells[written].raw = base.raw | (uint64_t{cp} << 2);
    }
    if (written == 0) break;
    print_run_written(p, row, moved, x + written, limit, cps[consumed + written - 1]);
    consumed += written;
    if (written < want) break;
  }
  return consumed;
}

// Writes wide characters as pairs of cells. The first code point is taken as wide on the caller's
// word, so the scan starts with the second.
template <class CodePoint>
Result<size_t> Terminal::print_wide_run(std::span<const CodePoint> cps) {
  Screen& s = screen();
  Screen::Cursor& c = s.cursor;
  const bool grapheme_mode = mode(modes::Mode::grapheme_clusters);

  size_t run = 1;
  while (run < cps.size()) {
    const uint32_t cp = cps[run];
    if (cp <= 0xFF || cp == page::kitty_placeholder || unicode::width(cp) != 2) break;
    if (print_joins(grapheme_mode, cps[run - 1], cp)) break;
    ++run;
  }

  size_t consumed = 0;
  while (consumed < run) {
    if (c.pending_wrap) {
      if (auto ok = print_wrap(); !ok) return Unexpected(ok.error());
    }
    const uint16_t limit = right_limit();
    if (limit - region.left <= 1) break;
    page::Page& p = s.cursor_page();
    page::Row& row = *c.row_ref;
    const uint16_t x = c.x;
    const uint16_t sid = c.style_id;
    const uint64_t plain = uint64_t{sid} << 26;
    Cell* cells = p.get_cells(row);
    const Cell base = print_base_cell(c);

    if (limit - x == 1) {
      // One column left: a spacer head (or a blank before a margin), then the next row.
      if ((cells[x].raw & print_plain_mask) != plain) break;
      Cell head = base;
      if (limit == cols) {
        head.set_wide(Wide::spacer_head);
        row.set_wrap(true);
      }
      cells[x] = head;
      row.set_dirty(true);
      if (sid != 0) row.set_styled(true);
      if (auto ok = print_wrap(); !ok) return Unexpected(ok.error());
      // No code point was used up; the same character is tried again on the new row.
      continue;
    }

    // With limit 80 and the cursor at 75, two pairs fill columns 75 to 78, and the next round
    // turns column 79 into a spacer head.
    const size_t want = std::min<size_t>((limit - x) / 2, run - consumed);
    size_t pairs = 0;
    uint32_t moved = 0;
    for (; pairs < want; ++pairs) {
      Cell* pair = cells + x + 2 * pairs;
      const uint64_t a = pair[0].raw, b = pair[1].raw;
      const bool a_plain = (a & print_plain_mask) == plain, b_plain = (b & print_plain_mask) == plain;
      // Both cells are tested before either is changed, so a stop never leaves half a pair.
      if ((!a_plain && !print_overwritable(a)) || (!b_plain && !print_overwritable(b))) break;
      // Both halves hold a style reference of their own, so one pair can add 2 to `moved`.
      for (uint64_t raw : {a, b}) {
        if ((raw & print_plain_mask) == plain) continue;
        if (uint16_t old = static_cast<uint16_t>(raw >> 26); old != sid) {
          if (old != 0) p.styles.release(p.memory, old);
          ++moved;
        }
      }
      Cell wide = base;
      wide.set_codepoint(cps[consumed + pairs]);
      wide.set_wide(Wide::wide);
      Cell tail = base;
      tail.set_wide(Wide::spacer_tail);
      pair[0] = wide;
      pair[1] = tail;
    }
    if (pairs == 0) break;
    print_run_written(p, row, moved, x + 2 * pairs, limit, cps[consumed + pairs - 1]);
    consumed += pairs;
    // A cell in the way ends the run here, and the caller hands the next character to print.
    if (pairs < want) break;
  }
  return consumed;
}

// Runs come as the stream decodes them (char32_t) or as the embedder builds them (uint32_t).
template Result<size_t> Terminal::print_slice_fill(std::span<const uint32_t>, bool, bool);
template Result<size_t> Terminal::print_slice_fill(std::span<const char32_t>, bool, bool);

}  // namespace terminal
