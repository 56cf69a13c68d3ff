/*
 * Puts the two ends of a selection in reading order and computes word, line and output selections
 * around a pin. Ordering compares screen coordinates, and the corner functions choose or combine
 * the ends from that result. Words grow in both directions while cells stay in the same class,
 * lines follow the wrap flags of rows, and output is bounded by prompt rows and the semantic kind
 * of cells. No state is kept between calls, and an empty result means there was nothing to select.
 */
#include "terminal/screen/selection.h"

#include <algorithm>

namespace terminal {
namespace {

using SelPin = PageList::Pin;
using page::SemanticContent;
using page::Wide;

bool sel_contains(std::span<const uint32_t> set, uint32_t cp) {
  // Only the low 21 bits take part in the comparison, on both sides.
  cp &= 0x1FFFFF;
  return std::any_of(set.begin(), set.end(), [cp](uint32_t c) { return (c & 0x1FFFFF) == cp; });
}

// The width is read from the pin's own page, since pages of one list can differ.
bool sel_last_col(const SelPin& p) { return p.x + 1u == p.page().size.cols; }

SelPin sel_at(const SelPin& row, uint16_t x) { return SelPin{row.node, row.y, x}; }

uint16_t sel_last_x(const SelPin& row) { return static_cast<uint16_t>(row.page().size.cols - 1); }

// Whether a cell of the row at `x` has the semantic content kind `kind`.
bool sel_same_kind(const SelPin& row, uint16_t x, SemanticContent kind) {
  return row.page().get_cells(row.row())[x].semantic_content() == kind;
}

// The first cell with text not in `trim`, walking from `from` in `dir` up to `until`.
std::optional<SelPin> sel_first_kept(const SelPin& from, const SelPin& until, Direction dir,
                                     std::span<const uint32_t> trim) {
  // Cells without text are passed over whatever `trim` holds. `until` itself is still examined,
  // and a range with nothing to keep gives no pin.
  PageList::CellIterator it = PageList::CellIterator::init(from, dir, until);
  while (std::optional<SelPin> p = it.next()) {
    const page::Cell& c = p->cell();
    if (c.has_text() && !sel_contains(trim, c.codepoint())) return p;
    if (*p == until) break;
  }
  return std::nullopt;
}

// `pin` with the column of `from`, clamped to the last column of `pin`'s page.
SelPin sel_with_column(const SelPin& pin, const SelPin& from) {
  SelPin out = pin;
  // The limit matters when the two pins lie in pages of different widths.
  out.x = std::min<uint16_t>(from.x, static_cast<uint16_t>(pin.page().size.cols - 1));
  return out;
}

}  // namespace

Selection::Order Selection::order(const PageList& list) const {
  // A pin that has no screen coordinate counts as the origin.
  const point::Coordinate s = list.point_from_pin(point::Tag::screen, start).value_or(point::Coordinate{});
  const point::Coordinate e = list.point_from_pin(point::Tag::screen, end).value_or(point::Coordinate{});
  if (!rectangle) {
    if (s.y != e.y) return s.y < e.y ? Order::forward : Order::reverse;
    // Equal positions count as forward, so a selection of one cell has a defined order.
    return s.x <= e.x ? Order::forward : Order::reverse;
  }
  // Rectangles compare both axes. A start at column 8, row 2 and an end at column 3, row 5 is
  // mirrored_forward; a rectangle one column wide or one row high never comes out mirrored,
  // because equality is accepted on one axis at a time.
  if ((s.y > e.y && s.x >= e.x) || (s.y >= e.y && s.x > e.x)) return Order::reverse;
  if (s.y > e.y && s.x < e.x) return Order::mirrored_reverse;
  if (s.y < e.y && s.x > e.x) return Order::mirrored_forward;
  return Order::forward;
}

PageList::Pin Selection::top_left(const PageList& list) const {
  switch (order(list)) {
    case Order::forward: return start;
    case Order::reverse: return end;
    // Neither end is the corner, so it is built from the row of one and the column of the other:
    // start (8, 2) and end (3, 5) give (3, 2).
    case Order::mirrored_forward: return sel_with_column(start, end);
    case Order::mirrored_reverse: return sel_with_column(end, start);
  }
  return start;
}

PageList::Pin Selection::bottom_right(const PageList& list) const {
  switch (order(list)) {
    case Order::forward: return end;
    case Order::reverse: return start;
    // The same rectangle gives (8, 5) here, from the end's row and the start's column.
    case Order::mirrored_forward: return sel_with_column(end, start);
    case Order::mirrored_reverse: return sel_with_column(start, end);
  }
  return end;
}

std::optional<uint32_t> select_word_codepoint(const PageList::Pin& pin) {
  const page::Cell* cell = &pin.cell();
  switch (cell->wide()) {
    case Wide::narrow:
    case Wide::wide: break;
    case Wide::spacer_tail:
      // A tail in the first column has no cell to its left that could hold the wide character.
      if (pin.x == 0) return std::nullopt;
      cell = &pin.page().get_cell(pin.x - 1u, pin.y);
      break;
    // A spacer head fills the last column when a wide character did not fit and went to the next
    // row. It counts only if that row really begins with a wide cell.
    case Wide::spacer_head: {
      std::optional<SelPin> next = pin.down(1);
      if (!next) return std::nullopt;
      cell = &next->page().get_cell(0, next->y);
      if (cell->wide() != Wide::wide) return std::nullopt;
      break;
    }
  }
  if (!cell->has_text()) return std::nullopt;
  return cell->codepoint();
}

// The cell under the pin decides the class: a boundary character selects the run of boundary
// characters around it, anything else a word. With the space as a boundary, a pin on the gap in
// "foo  bar" selects both spaces. Empty cells have no code point, so they end either kind of run
// and select nothing themselves.
std::optional<Selection> select_word(const PageList::Pin& pin, std::span<const uint32_t> boundaries) {
  std::optional<uint32_t> c = select_word_codepoint(pin);
  if (!c) return std::nullopt;
  bool boundary = sel_contains(boundaries, *c);
  auto same_class = [&](const SelPin& p) {
    std::optional<uint32_t> cp = select_word_codepoint(p);
    return cp && sel_contains(boundaries, *cp) == boundary;
  };

  SelPin end = pin;
  PageList::CellIterator fwd = PageList::CellIterator::init(pin, Direction::right_down);
  // The iterator yields its starting cell first; that is the pin itself, so it is dropped. The
  // backward walk does the same.
  fwd.next();
  for (;;) {
    // A row that does not wrap ends the word at its last column.
    if (sel_last_col(end) && !end.row().wrap()) break;
    std::optional<SelPin> p = fwd.next();
    if (!p || !same_class(*p)) break;
    end = *p;
  }

  SelPin start = pin;
  PageList::CellIterator back = PageList::CellIterator::init(pin, Direction::left_up);
  back.next();
  for (;;) {
    std::optional<SelPin> p = back.next();
    if (!p) break;
    // Stepping back onto a previous row that does not continue onto this one.
    if (sel_last_col(*p) && !p->row().wrap()) break;
    if (!same_class(*p)) break;
    start = *p;
  }
  return Selection{start, end, false};
}

std::optional<Selection> select_word_between(const PageList::Pin& start, const PageList::Pin& end,
                                             std::span<const uint32_t> boundaries) {
  // Equal pins walk left, which still tests that one cell before the next one counts as beyond.
  Direction dir = start.before(end) ? Direction::right_down : Direction::left_up;
  PageList::CellIterator it = PageList::CellIterator::init(start, dir);
  while (std::optional<SelPin> p = it.next()) {
    bool beyond = dir == Direction::right_down ? end.before(*p) : p->before(end);
    if (beyond) return std::nullopt;
    if (std::optional<Selection> sel = select_word(*p, boundaries)) return sel;
  }
  return std::nullopt;
}

std::optional<Selection> select_line(const SelectLineOptions& options) {
  const SelPin& pin = options.pin;
  std::optional<SemanticContent> kind;
  if (options.content_boundary) kind = pin.cell().semantic_content();

  // Start of the line.
  std::optional<SelPin> start;
  if (kind) {
    // A signed counter lets the loop end below zero. The pin's own cell always matches, so a
    // mismatch at x = 4 puts the start at 5, never past the pin.
    for (int x = pin.x; x >= 0; --x) {
      if (!sel_same_kind(pin, static_cast<uint16_t>(x), *kind)) {
        start = sel_at(pin, static_cast<uint16_t>(x + 1));
        break;
      }
    }
  }
  // Rows above are considered only when the pin's row has no change of kind to the left of the
  // pin.
  if (!start) {
    SelPin accepted = sel_at(pin, 0);
    for (;;) {
      std::optional<SelPin> above = accepted.up(1);
      if (!above || !above->row().wrap()) break;
      if (kind) {
        uint16_t last = sel_last_x(*above);
        // The kind changes exactly at the row boundary, so the line starts at column 0 of the row
        // accepted last.
        if (!sel_same_kind(*above, last, *kind)) break;
        std::optional<SelPin> cut;
        for (int x = last; x >= 0; --x) {
          if (!sel_same_kind(*above, static_cast<uint16_t>(x), *kind)) {
            cut = sel_at(*above, static_cast<uint16_t>(x + 1));
            break;
          }
        }
        if (cut) {
          start = cut;
          break;
        }
      }
      accepted = sel_at(*above, 0);
    }
    if (!start) start = sel_at(accepted, 0);
  }

  // End of the line.
  std::optional<SelPin> end;
  SelPin row = pin;
  bool first_row = true;
  while (!end) {
    uint16_t cols = row.page().size.cols;
    if (kind) {
      // The first row is scanned from the pin, later rows from column 0. On the first row a
      // mismatch lies to the right of the pin, so x - 1 below cannot wrap.
      for (uint16_t x = first_row ? pin.x : 0; x < cols; ++x) {
        if (sel_same_kind(row, x, *kind)) continue;
        // A change in the first column means the line ended with the row above, whose width may
        // differ from this one.
        if (!first_row && x == 0) {
          SelPin above = *row.up(1);
          end = sel_at(above, sel_last_x(above));
        } else {
          end = sel_at(row, static_cast<uint16_t>(x - 1));
        }
        break;
      }
      if (end) break;
    }
    // A row that does not wrap, or that has no row after it, closes the line at its last column.
    std::optional<SelPin> below = row.row().wrap() ? row.down(1) : std::nullopt;
    if (!below) {
      end = sel_at(row, static_cast<uint16_t>(cols - 1));
      break;
    }
    row = *below;
    first_row = false;
  }

  if (!options.trim_codepoints) return Selection{*start, *end, false};
  // Both walks cover the same range from opposite ends. A line made up only of blanks and trimmed
  // characters gives no selection.
  std::optional<SelPin> kept_start = sel_first_kept(*start, *end, Direction::right_down, *options.trim_codepoints);
  std::optional<SelPin> kept_end = sel_first_kept(*end, *start, Direction::left_up, *options.trim_codepoints);
  if (!kept_start || !kept_end) return std::nullopt;
  return Selection{*kept_start, *kept_end, false};
}

std::optional<Selection> select_output(const PageList& list, const PageList::Pin& pin) {
  if (pin.cell().semantic_content() != SemanticContent::output) return std::nullopt;
  SelPin list_end{list.last, static_cast<uint16_t>(list.last->page.size.rows - 1),
                  static_cast<uint16_t>(list.last->page.size.cols - 1)};

  std::optional<SelPin> p1 = PageList::PromptIterator::init(pin, Direction::left_up).next();
  if (p1) {
    PageList::PromptIterator down = PageList::PromptIterator::init(*p1, Direction::right_down);
    // The first result is the prompt already found; the second is the next one down, if there is
    // one.
    down.next();
    std::optional<SelPin> p2 = down.next();
    // The output can reach no further than the last cell before the next prompt, or the end of the
    // list when no prompt follows.
    SelPin limit = list_end;
    if (p2) {
      if (std::optional<SelPin> above = p2->up(1)) limit = sel_at(*above, sel_last_x(*above));
    }
    PageList::CellIterator it = PageList::CellIterator::init(*p1, Direction::right_down, limit);
    std::optional<SelPin> start;
    while (std::optional<SelPin> p = it.next()) {
      const page::Cell& c = p->cell();
      // Skips the prompt and any typed input after it, as well as blank cells before the first
      // printed text.
      if (c.semantic_content() == SemanticContent::output && c.has_text()) {
        start = p;
        break;
      }
      if (*p == limit) break;
    }
    if (!start) return std::nullopt;
    SelPin end = *start;
    // If the start is already the limit, continuing the iterator could run past it, so the walk is
    // skipped.
    if (!(*start == limit)) {
      while (std::optional<SelPin> p = it.next()) {
        const page::Cell& c = p->cell();
        if (c.semantic_content() != SemanticContent::output) break;
        // The end moves only on cells with text, so trailing blanks are left out while gaps inside
        // the output remain selected.
        if (c.has_text()) end = *p;
        if (*p == limit) break;
      }
    }
    return Selection{*start, end, false};
  }

  // No prompt above: the output reaches the top of the history.
  std::optional<SelPin> p2 = PageList::PromptIterator::init(pin, Direction::right_down).next();
  // With no prompt in either direction the output has no known bounds, so nothing is selected.
  if (!p2) return std::nullopt;
  std::optional<SelPin> above = p2->up(1);
  if (!above) return std::nullopt;
  SelPin top{list.first, 0, 0};
  // Walks back from the cell just before the prompt to find the last text. The start stays at the
  // very first cell of the list, even if that one is empty.
  PageList::CellIterator it = PageList::CellIterator::init(sel_at(*above, sel_last_x(*above)), Direction::left_up, top);
  std::optional<SelPin> end;
  while (std::optional<SelPin> p = it.next()) {
    if (p->cell().has_text()) {
      end = p;
      break;
    }
  }
  if (!end) return std::nullopt;
  return Selection{top, *end, false};
}

}  // namespace terminal
