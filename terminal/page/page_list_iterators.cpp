// Walking a page list by page chunks, rows, cells and prompts, in both directions.
#include <algorithm>

#include "terminal/page/page_list.h"

namespace terminal {
namespace {

using IterPin = PageList::Pin;

page::SemanticPrompt iter_mark(const IterPin& p) { return p.row().semantic_prompt(); }

IterPin iter_row_start(const IterPin& p) { return IterPin{p.node, p.y, 0}; }

}  // namespace

// Yields the rows of one page as a half-open range and stores in `row` where the next page's range
// begins. A pin limit is inclusive; if its page is not met on the way, the walk runs to the end of
// the list.
std::optional<PageList::Chunk> PageList::PageIterator::next() {
  if (!row) return std::nullopt;
  Pin cur = *row;
  uint16_t in_page = cur.node->page.size.rows;

  if (direction == Direction::right_down) {
    switch (limit.kind) {
      case Limit::Kind::none: {
        Chunk c{cur.node, cur.y, in_page};
        row = cur.node->next ? std::optional<Pin>(Pin{cur.node->next, 0, 0}) : std::nullopt;
        return c;
      }
      case Limit::Kind::count: {
        // From row 5 of a 12-row page with 10 rows left to give, this takes 7 as [5, 12) and
        // leaves 3 for the next page.
        size_t take = std::min<size_t>(limit.count, in_page - cur.y);
        Chunk c{cur.node, cur.y, static_cast<uint16_t>(cur.y + take)};
        limit.count -= take;
        if (limit.count == 0 || !cur.node->next) {
          row.reset();
        } else {
          row = Pin{cur.node->next, 0, 0};
        }
        return c;
      }
      case Limit::Kind::pin: {
        if (cur.node == limit.pin.node) {
          row.reset();
          // A start already past the limit on the same page yields nothing. Otherwise the + 1
          // brings the limit's own row into the range.
          if (cur.y > limit.pin.y) return std::nullopt;
          return Chunk{cur.node, cur.y, static_cast<uint16_t>(limit.pin.y + 1)};
        }
        Chunk c{cur.node, cur.y, in_page};
        row = cur.node->next ? std::optional<Pin>(Pin{cur.node->next, 0, 0}) : std::nullopt;
        return c;
      }
    }
    return std::nullopt;
  }

  // Up: chunks run from the top of the page (or the limit) to the current row inclusive.
  auto prev_last = [](Node* prev) -> std::optional<Pin> {
    if (!prev) return std::nullopt;
    // Needs a page with at least one row, or the subtraction would wrap.
    return Pin{prev, static_cast<uint16_t>(prev->page.size.rows - 1), 0};
  };
  switch (limit.kind) {
    case Limit::Kind::none: {
      Chunk c{cur.node, 0, static_cast<uint16_t>(cur.y + 1)};
      row = prev_last(cur.node->prev);
      return c;
    }
    case Limit::Kind::count: {
      // Rows are taken from the current one upwards: at row 5 with 3 left, the chunk is [3, 6).
      size_t take = std::min<size_t>(limit.count, cur.y + 1u);
      Chunk c{cur.node, static_cast<uint16_t>(cur.y + 1 - take), static_cast<uint16_t>(cur.y + 1)};
      limit.count -= take;
      if (limit.count == 0) {
        row.reset();
      } else {
        row = prev_last(cur.node->prev);
      }
      return c;
    }
    case Limit::Kind::pin: {
      if (cur.node == limit.pin.node) {
        row.reset();
        if (cur.y < limit.pin.y) return std::nullopt;
        return Chunk{cur.node, limit.pin.y, static_cast<uint16_t>(cur.y + 1)};
      }
      Chunk c{cur.node, 0, static_cast<uint16_t>(cur.y + 1)};
      row = prev_last(cur.node->prev);
      return c;
    }
  }
  return std::nullopt;
}

// Fetches the first chunk at once, so `offset` already names the first row to return: the chunk's
// start going down, its last row going up.
PageList::RowIterator PageList::RowIterator::init(const Pin& start, Direction direction, std::optional<Pin> limit) {
  RowIterator it;
  it.pages = PageIterator::init(start, direction, limit ? PageIterator::Limit::until(*limit) : PageIterator::Limit::none());
  it.chunk = it.pages.next();
  if (it.chunk) it.offset = direction == Direction::right_down ? it.chunk->start : it.chunk->end - 1u;
  return it;
}

// Returns the current row after stepping past it, loading the next chunk as soon as this one is
// used up. Going up, the start is compared before the decrement, since it may be 0 and `offset`
// must not pass below it.
std::optional<PageList::Pin> PageList::RowIterator::next() {
  if (!chunk) return std::nullopt;
  Pin p{chunk->node, static_cast<uint16_t>(offset), 0};
  if (pages.direction == Direction::right_down) {
    if (++offset >= chunk->end) {
      chunk = pages.next();
      if (chunk) offset = chunk->start;
    }
  } else if (offset == chunk->start) {
    chunk = pages.next();
    if (chunk) offset = chunk->end - 1u;
  } else {
    --offset;
  }
  return p;
}

// The row iterator is kept one row ahead of `cell`. A limit acts by row: its x is not looked at,
// so the limit's row is walked to its edge.
PageList::CellIterator PageList::CellIterator::init(const Pin& start, Direction direction, std::optional<Pin> limit) {
  CellIterator it;
  it.rows = RowIterator::init(start, direction, limit);
  it.rows.next();  // the start row is the current one
  it.direction = direction;
  it.cell = start;
  return it;
}

std::optional<PageList::Pin> PageList::CellIterator::next() {
  if (!cell) return std::nullopt;
  Pin result = *cell;
  if (direction == Direction::right_down) {
    // The width is read from the cell's own page, so the walk does not depend on pages sharing one
    // width.
    if (cell->x + 1u < cell->node->page.size.cols) {
      ++cell->x;
    } else if (std::optional<Pin> r = rows.next()) {
      cell = Pin{r->node, r->y, 0};
    } else {
      cell.reset();
    }
  } else {
    if (cell->x > 0) {
      --cell->x;
    } else if (std::optional<Pin> r = rows.next()) {
      // Going up, a new row is entered at its last column.
      cell = Pin{r->node, r->y, static_cast<uint16_t>(r->node->page.size.cols - 1)};
    } else {
      cell.reset();
    }
  }
  return result;
}

// Returns column 0 of a prompt's row and leaves `current` on the row where the next search begins.
// The limit's row is itself examined, because is_limit is asked just before stepping on.
std::optional<PageList::Pin> PageList::PromptIterator::next() {
  if (!current) return std::nullopt;
  Pin p = *current;

  if (direction == Direction::right_down) {
    for (;;) {
      // Any mark will do here, so a walk starting inside a prompt returns that continuation row
      // rather than the prompt's first row.
      if (iter_mark(p) != page::SemanticPrompt::none) break;
      std::optional<Pin> below = is_limit(p) ? std::nullopt : p.down(1);
      if (!below) {
        current.reset();
        return std::nullopt;
      }
      p = *below;
    }
    Pin result = iter_row_start(p);
    // Continue below the prompt, past its continuation rows.
    Pin q = p;
    for (;;) {
      std::optional<Pin> below = is_limit(q) ? std::nullopt : q.down(1);
      if (!below) {
        // The limit or the list's end was met while skipping; the prompt already found is still
        // returned, and the following call ends the walk.
        current.reset();
        break;
      }
      q = *below;
      // With a prompt on row 4, continuations on 5 and 6 and plain output on 7, row 4 is returned
      // and the search resumes at 7. A new prompt on row 7 also stops the skip, so adjacent
      // prompts stay separate.
      if (iter_mark(q) != page::SemanticPrompt::prompt_continuation) {
        current = q;
        break;
      }
    }
    return result;
  }

  for (;;) {
    page::SemanticPrompt m = iter_mark(p);
    if (m == page::SemanticPrompt::prompt) {
      // A one-row prompt, or the first row of a longer one: nothing above belongs to it, so the
      // next search starts one row up.
      current = is_limit(p) ? std::nullopt : p.up(1);
      return iter_row_start(p);
    }
    if (m == page::SemanticPrompt::prompt_continuation) break;
    std::optional<Pin> above = is_limit(p) ? std::nullopt : p.up(1);
    if (!above) {
      current.reset();
      return std::nullopt;
    }
    p = *above;
  }

  // Walk up over the continuation rows to the prompt's first row.
  Pin start = p;
  Pin top = p;
  for (;;) {
    std::optional<Pin> above = is_limit(top) ? std::nullopt : top.up(1);
    if (!above) {
      // The prompt's start is gone (or out of reach): its lowest row stands for it.
      current.reset();
      return iter_row_start(start);
    }
    page::SemanticPrompt m = iter_mark(*above);
    if (m == page::SemanticPrompt::prompt) {
      // Starting on continuation row 6 with the prompt on row 4, row 4 is returned and the search
      // resumes at row 3.
      current = is_limit(*above) ? std::nullopt : above->up(1);
      return iter_row_start(*above);
    }
    // The continuation rows end without a first row above them, so the topmost one stands for the
    // prompt.
    if (m == page::SemanticPrompt::none) {
      current = *above;
      return iter_row_start(top);
    }
    top = *above;
  }
}

// Covers the whole list, with the opposite end as inclusive limit. The list must have a page, and
// its last page a row.
PageList::RowIterator PageList::row_iterator(Direction direction) const {
  Pin top{first, 0, 0};
  Pin bottom{last, static_cast<uint16_t>(last->page.size.rows - 1), 0};
  if (direction == Direction::right_down) return RowIterator::init(top, direction, bottom);
  return RowIterator::init(bottom, direction, top);
}

}  // namespace terminal
