/*
 * Keeps the matches of one needle on a screen in two lists, one for the pages of the active area
 * and one for the history above it, and walks a selection through both. `reload_active` rebuilds
 * the active list from a forward window and hands pages that have left the active area to the
 * history list. `feed_history` and `collect_history` take turns, steered by `phase_`, feeding a
 * backwards window further up and draining it. Active matches are stored oldest first and history
 * matches newest first, and a match index counts from the newest across both. The selection and
 * the history progress hold tracked pins, so each has to be untracked before its owner is reset.
 */
#include "terminal/search/screen.h"

#include <algorithm>

#include "terminal/search/page_text.h"
#include "terminal/search/search_log.h"

namespace terminal::search {
namespace {

// Reselection failures during a reload are logged under this scope, feeding and collecting
// failures under the next one.
constexpr std::string_view screen_search_scope = "search_screen";
constexpr std::string_view screen_search_driver_scope = "search_terminal";

// The pages of a list at one moment: which nodes are in it and the lowest serial among them.
// Built once per check of many matches; without memory for the sorted table it answers by
// walking the list.
class ScreenLivePages {
 public:
  ScreenLivePages(const PageList& list, lib::Allocator alloc) : list_(list), nodes_(alloc) {
    size_t count = 0;
    for (const PageList::Node* n = list.first; n; n = n->next) {
      ++count;
      min_serial_ = std::min(min_serial_, n->serial);
    }
    if (nodes_.reserve_exact(count)) {
      for (const PageList::Node* n = list.first; n; n = n->next) nodes_.push_assume_capacity(n);
      std::sort(nodes_.begin(), nodes_.end());
      sorted_ = true;
    }
  }

  uint64_t min_serial() const { return min_serial_; }

  // A match can outlive its pages, so `c.node` may point at freed memory. It is looked up by
  // address first and dereferenced only once the list is known to hold it. The serial comparison
  // then catches a new page that took over the address of an old one.
  bool alive(const highlight::Chunk& c) const {
    if (c.serial < min_serial_) return false;
    if (!contains(c.node)) return false;
    return c.node->serial == c.serial;
  }

 private:
  bool contains(const PageList::Node* node) const {
    if (sorted_) return std::binary_search(nodes_.begin(), nodes_.end(), node);
    for (const PageList::Node* n = list_.first; n; n = n->next) {
      if (n == node) return true;
    }
    return false;
  }

  // The table is a snapshot: the list has to outlive this object and stay unchanged while it is
  // used.
  const PageList& list_;
  Array<const PageList::Node*> nodes_;
  // Stays at the maximum for an empty list, where `alive` then finds no page.
  uint64_t min_serial_ = UINT64_MAX;
  bool sorted_ = false;
};

// A match may span several pages, and losing one of them is enough to make it dead.
bool screen_match_alive(const highlight::Flattened& match, const ScreenLivePages& live) {
  for (size_t i = 0; i < match.chunks.size(); ++i) {
    if (!live.alive(match.chunks.get(i))) return false;
  }
  return true;
}

PageList::Pin screen_last_cell(PageList::Node* node) {
  const page::Page& p = node->page;
  return PageList::Pin{node, static_cast<uint16_t>(p.size.rows - 1), static_cast<uint16_t>(p.size.cols - 1)};
}

bool screen_pins_match(const highlight::Flattened& m, const PageList::Pin& start, const PageList::Pin& end) {
  return m.start_pin() == start && m.end_pin() == end;
}

}  // namespace

// Feeds the window the pages above `top` whose text runs on into it, so a match that starts up
// there and ends on `top` is found. At most n - 1 bytes of such a match lie above: for a needle of
// 5 bytes the walk stops once 4 bytes are gathered, or earlier at a page whose last row does not
// wrap. A one-byte needle cannot straddle pages and needs no context.
Result<void> append_wrap_context(SlidingWindow& window, PageList::Node* top) {
  const size_t n = window.needle().size();
  if (n <= 1 || !top) return {};
  // Find the pages first: they must go in oldest first, and there are seldom more than one.
  Array<PageList::Node*> context(window.allocator());
  size_t bytes = 0;
  for (PageList::Node* p = top->prev; p && bytes < n - 1 && SlidingWindow::last_row_wrapped(p->page); p = p->prev) {
    if (!context.push(p)) return Unexpected(Error::OutOfMemory);
    bytes += page_text_length(p->page);
  }
  for (size_t i = context.size(); i-- > 0;) {
    // Passing true is right for each page here, because the loop above took only pages whose last
    // row wraps.
    auto appended = window.append_page(context[i], context[i]->page, true);
    if (!appended) return Unexpected(appended.error());
  }
  return {};
}

// The size is recorded before `reload_active` runs, so the `size_check` in there sees no change
// and does not call `init` again. A failed reload may already have started the history, hence the
// pin release before returning.
Result<ScreenSearch> ScreenSearch::init(lib::Allocator alloc, Screen& screen, std::span<const uint8_t> needle) {
  ScreenSearch s;
  s.screen_ = &screen;
  s.size_rows_ = screen.rows();
  s.size_cols_ = screen.cols();
  auto window = SlidingWindow::init(alloc, false, needle);
  if (!window) return Unexpected(window.error());
  s.active_window_ = std::move(*window);
  s.history_matches_ = MatchList(alloc);
  s.active_matches_ = MatchList(alloc);
  s.phase_ = Phase::search_active;
  if (auto ok = s.reload_active(); !ok) {
    s.release_pins();
    return Unexpected(ok.error());
  }
  return s;
}

// Reaches the page list through `screen_`, so it has to run while the screen still exists.
void ScreenSearch::release_pins() {
  clear_selection();
  if (history_) {
    PageList& list = screen_->pages;
    if (history_->search.fed_pin) list.untrack_pin(history_->search.fed_pin);
    if (history_->boundary_pin) list.untrack_pin(history_->boundary_pin);
    history_->search.fed_pin = nullptr;
    history_->boundary_pin = nullptr;
    history_.reset();
  }
}

// With 3 active matches, index 0 is `active_matches_[2]`, index 2 is `active_matches_[0]` and
// index 3 is `history_matches_[0]`. An index past both lists gives null.
const highlight::Flattened* ScreenSearch::match(size_t index) const {
  const size_t a = active_matches_.size();
  if (index < a) return &active_matches_[a - 1 - index];
  if (index - a < history_matches_.size()) return &history_matches_[index - a];
  return nullptr;
}

// True means the whole search was replaced, so pointers into the old state, pins included, must
// not be used afterwards. The replacement is built before the old pins are released, so a failure
// leaves the current search as it was.
Result<bool> ScreenSearch::size_check() {
  if (screen_->rows() == size_rows_ && screen_->cols() == size_cols_) return false;
  // A new size rewraps and moves everything: start over.
  auto fresh = init(alloc(), *screen_, needle());
  if (!fresh) return Unexpected(fresh.error());
  release_pins();
  *this = std::move(*fresh);
  return true;
}

// Counts `list.rows` rows up from the bottom. With 24 rows, a last page of 10 and one of 30 above
// it, 14 rows remain after the last page and the 30-row page is the answer. That page may also
// hold rows above the active area. A list with too few rows yields its first page.
PageList::Node* ScreenSearch::active_top_page() const {
  const PageList& list = screen_->pages;
  size_t remaining = list.rows;
  PageList::Node* node = list.last;
  while (node && node->prev && node->page.size.rows < remaining) {
    remaining -= node->page.size.rows;
    node = node->prev;
  }
  return node;
}

Result<void> ScreenSearch::refill_active_window(PageList::Node* top) {
  active_window_.clear_and_retain_capacity();
  if (auto ok = append_wrap_context(active_window_, top); !ok) return ok;
  for (PageList::Node* n = top; n; n = n->next) {
    auto appended = active_window_.append_page(n, n->page, SlidingWindow::last_row_wrapped(n->page));
    if (!appended) return Unexpected(appended.error());
  }
  return {};
}

// Seeds the backwards window with the active area's top page, so that matches running from history
// into that page are seen whole. `history_` is set only after both pins are tracked, so a failure
// leaves no half-built history behind.
Result<void> ScreenSearch::start_history(PageList::Node* top) {
  PageList& list = screen_->pages;
  auto window = SlidingWindow::init(alloc(), true, needle());
  if (!window) return Unexpected(window.error());
  if (auto appended = window->append_page(top, top->page, SlidingWindow::last_row_wrapped(top->page)); !appended) {
    return Unexpected(appended.error());
  }
  auto fed = list.track_pin(screen_last_cell(top));
  if (!fed) return Unexpected(fed.error());
  auto boundary = list.track_pin(PageList::Pin{top, 0, 0});
  if (!boundary) {
    list.untrack_pin(*fed);
    return Unexpected(boundary.error());
  }
  history_ = History{PageListSearch{&list, std::move(*window), *fed}, *boundary};
  return {};
}

void ScreenSearch::drop_history() {
  if (history_) {
    PageList& list = screen_->pages;
    list.untrack_pin(history_->search.fed_pin);
    list.untrack_pin(history_->boundary_pin);
    history_.reset();
  }
  history_matches_.clear();
}

// `moved` receives the number of matches put at the front of the history list, which
// `reload_active` needs to find the selection again.
Result<void> ScreenSearch::advance_history_boundary(PageList::Node* top, size_t& moved) {
  moved = 0;
  if (!history_) return start_history(top);
  PageList::Pin* boundary = history_->boundary_pin;
  if (boundary->garbage) {
    // The page the history was searched down to is gone: search the history afresh.
    drop_history();
    return start_history(top);
  }
  if (boundary->node == top) return {};

  // The active area moved down by whole pages: the pages it left become history, searched
  // here once in screen order. Matches starting on the new top page belong to the active area.
  auto window = SlidingWindow::init(alloc(), false, needle());
  if (!window) return Unexpected(window.error());
  // The new top page goes in too, for matches that start in history and end on it. Nothing above
  // the old boundary is needed: the history window was seeded with the old top page and covers
  // matches that start higher up.
  for (PageList::Node* n = boundary->node; n; n = n->next) {
    auto appended = window->append_page(n, n->page, SlidingWindow::last_row_wrapped(n->page));
    if (!appended) return Unexpected(appended.error());
    boundary->node = n;
    if (n == top) break;
  }
  MatchList left(alloc());
  while (const highlight::Flattened* m = window->next()) {
    if (m->chunks.front().node == top) continue;
    if (!keep_match(left, *m)) return Unexpected(Error::OutOfMemory);
  }
  // Found in screen order, but the history list runs newest first. If A and B start on the pages
  // left behind and C on the new top page, C is skipped and B, A go in front of the older matches,
  // with `moved` 2.
  left.reverse();
  moved = left.size();
  if (!history_matches_.prepend_moved(left)) {
    moved = 0;
    return Unexpected(Error::OutOfMemory);
  }
  // `active_matches_` still holds the old matches here, so the comparison tells whether the
  // selection was in history. A selection among the active matches is left to `remap_selection`.
  if (selected_ && selected_->index >= active_matches_.size()) selected_->index += moved;
  return {};
}

bool ScreenSearch::keep_match(MatchList& list, const highlight::Flattened& match) {
  auto copy = match.clone(alloc());
  if (!copy) return false;
  // The extra 4 keeps small lists from growing at each match: the first one makes room for 5, the
  // sixth for 6 + 3 + 4 = 13.
  if (!list.grow_for_one(4)) return false;
  list.push_assume_capacity(std::move(*copy));
  return true;
}

void ScreenSearch::clear_selection() {
  if (!selected_) return;
  PageList& list = screen_->pages;
  list.untrack_pin(selected_->start_pin);
  list.untrack_pin(selected_->end_pin);
  selected_.reset();
}

// Builds the page table for a single match; a loop over many should share one `ScreenLivePages`,
// as `prune_history` does.
bool ScreenSearch::match_alive(const highlight::Flattened& match) const {
  const ScreenLivePages live(screen_->pages, alloc());
  return screen_match_alive(match, live);
}

void ScreenSearch::log_reselect_failure(Error error) const {
  log_error(lib::log::Level::info, screen_search_scope, "reload failed to reset search selection err=", {}, error);
}

Result<void> ScreenSearch::reload_active() {
  auto replaced = size_check();
  if (!replaced) return Unexpected(replaced.error());
  // A replaced search has already been reloaded by `init`.
  if (*replaced) return {};

  // Is the selection still on the cells it was found on?
  bool reselect = false;
  // An active selection is judged by its pins alone. One in history must also have all its pages
  // alive; if not, it is dropped without picking another.
  if (selected_) {
    const size_t i = selected_->index;
    const size_t a = active_matches_.size();
    const bool pins_intact = !selected_->start_pin->garbage && !selected_->end_pin->garbage;
    if (i < a) {
      if (!pins_intact) {
        clear_selection();
        reselect = true;
      }
    } else if (i - a < history_matches_.size()) {
      if (!match_alive(history_matches_[i - a])) {
        clear_selection();
      } else if (!pins_intact) {
        clear_selection();
        reselect = true;
      }
    } else {
      clear_selection();
    }
  }

  const size_t old_active = active_matches_.size();
  size_t moved = 0;
  Result<void> outcome{};
  PageList::Node* top = active_top_page();
  outcome = refill_active_window(top);
  if (outcome && !screen_->scrollback_off) outcome = advance_history_boundary(top, moved);

  // If refilling or moving the boundary failed, the previous active matches stay in place.
  if (outcome) {
    std::optional<size_t> old_index;
    if (selected_) old_index = selected_->index;
    active_matches_.clear();
    // `tick_active` sets the phase to collecting. The earlier phase is put back so that a reload
    // does not restart a history search that is waiting or done; only the first run moves on to
    // collecting.
    const Phase before = phase_;
    outcome = tick_active();
    if (outcome) phase_ = before == Phase::search_active ? Phase::collect_history : before;

    if (outcome && screen_->scrollback_off) {
      // Without scrollback nothing above the active area is part of the screen's content.
      const PageList::Pin top_left = screen_->pages.get_top_left(point::Tag::active);
      // The window starts at a whole page plus wrap context, so it can report matches above the
      // active area. In screen order these come first; one that ends inside the area stays.
      size_t drop = 0;
      while (drop < active_matches_.size() && active_matches_[drop].end_pin().before(top_left)) ++drop;
      for (size_t k = 0; k < drop; ++k) active_matches_.remove_at(0);
    }

    if (old_index && selected_) {
      if (*old_index >= old_active) {
        // The place within history is kept while the active count changes. With 3 old active
        // matches, index 4 and 2 matches moved, the index is already 6; with 1 active match now it
        // becomes 1 + (6 - 3) = 4.
        selected_->index = active_matches_.size() + (*old_index - old_active);
      } else if (outcome) {
        remap_selection(moved);
      } else {
        // The active matches are incomplete: the selection cannot be found again.
        clear_selection();
        if (auto ok = select(false); !ok) log_reselect_failure(ok.error());
      }
    }
  }
  // `select` calls `reload_active` again, which goes no deeper because the selection was cleared
  // above. With nothing selected, going backwards starts at the oldest match.
  if (reselect) {
    if (auto ok = select(true); !ok) log_reselect_failure(ok.error());
  }
  return outcome;
}

// Needs a selection. Tracked pins follow their cells, so the match with the same start and end is
// the selected one. If none is left, the newest match is selected instead.
void ScreenSearch::remap_selection(size_t moved_to_history) {
  const PageList::Pin start = *selected_->start_pin;
  const PageList::Pin end = *selected_->end_pin;
  const size_t a = active_matches_.size();
  for (size_t p = 0; p < a; ++p) {
    if (screen_pins_match(active_matches_[p], start, end)) {
      selected_->index = a - 1 - p;
      return;
    }
  }
  // A match whose page left the active area is now among the history matches just added.
  for (size_t k = 0; k < moved_to_history && k < history_matches_.size(); ++k) {
    if (screen_pins_match(history_matches_[k], start, end)) {
      selected_->index = a + k;
      return;
    }
  }
  clear_selection();
  if (auto ok = select(false); !ok) log_reselect_failure(ok.error());
}

// Appends to the list, so the caller clears it first. When memory runs out the phase stays
// unchanged.
Result<void> ScreenSearch::tick_active() {
  while (const highlight::Flattened* m = active_window_.next()) {
    if (!keep_match(active_matches_, *m)) return Unexpected(Error::OutOfMemory);
  }
  phase_ = Phase::collect_history;
  return {};
}

void ScreenSearch::feed_history(std::string_view key_name) {
  constexpr std::string_view feed_error = "error feeding screen search key=";
  auto replaced = size_check();
  if (!replaced) {
    log_error(lib::log::Level::warn, screen_search_driver_scope, feed_error, key_name, replaced.error());
    return;
  }
  if (!history_) {
    phase_ = Phase::done;
    return;
  }
  // Read only after `size_check`, which may have replaced `history_` and its pins.
  PageList::Pin* fed = history_->search.fed_pin;
  if (fed->garbage) {
    // The scrollback limit dropped the oldest page fed: everything above it is gone too.
    phase_ = Phase::done;
    prune_history();
    return;
  }
  // About one page per feed: keep going only while pages are shorter than the needle.
  size_t budget = needle().size();
  // With a needle of 10 bytes and pages of 4, 4 and 5 bytes, the budget goes 10, 6, 2, 0 and three
  // pages are fed. A page that adds no bytes leaves the budget alone, so the walk goes on past it.
  size_t appended_total = 0;
  while (budget > 0) {
    PageList::Node* above = fed->node->prev;
    if (!above) break;
    auto appended =
        history_->search.window.append_page(above, above->page, SlidingWindow::last_row_wrapped(above->page));
    if (!appended) {
      log_error(lib::log::Level::warn, screen_search_driver_scope, feed_error, key_name, appended.error());
      return;
    }
    *fed = screen_last_cell(above);
    // The pin has moved to the page just appended, so a later failure resumes above it and feeds
    // no page twice.
    appended_total += appended->bytes;
    budget -= std::min(budget, appended->bytes);
  }
  if (appended_total > 0) {
    phase_ = Phase::collect_history;
  } else {
    phase_ = Phase::done;
    prune_history();
  }
}

// The window runs upwards, so appending keeps the list newest first. After a full drain the phase
// asks for the next feed; without memory it stays as it is.
void ScreenSearch::collect_history(std::string_view key_name) {
  if (!history_) {
    phase_ = Phase::done;
    return;
  }
  const PageList::Node* boundary = history_->boundary_pin->node;
  while (const highlight::Flattened* m = history_->search.window.next()) {
    // A match starting on the active area's top page is the active window's to report.
    if (m->chunks.front().node == boundary) continue;
    if (!keep_match(history_matches_, *m)) {
      log_error(lib::log::Level::warn, screen_search_driver_scope, "error ticking screen search key=", key_name,
                Error::OutOfMemory);
      return;
    }
  }
  phase_ = Phase::await_history;
}

// Reloading and pruning come first, so the step is taken over current matches and does not land on
// a history match whose page is gone.
Result<bool> ScreenSearch::select(bool backwards) {
  auto replaced = size_check();
  if (!replaced) return Unexpected(replaced.error());
  if (auto ok = reload_active(); !ok) return Unexpected(ok.error());
  prune_history();
  return backwards ? select_prev() : select_next();
}

Result<bool> ScreenSearch::select_index(size_t index) {
  const highlight::Flattened* m = match(index);
  if (!m) return false;
  PageList& list = screen_->pages;
  auto start = list.track_pin(m->start_pin());
  if (!start) return Unexpected(start.error());
  auto end = list.track_pin(m->end_pin());
  if (!end) {
    list.untrack_pin(*start);
    return Unexpected(end.error());
  }
  // The old selection goes only after both new pins are tracked, so a failure keeps it.
  clear_selection();
  selected_ = SelectedMatch{index, *start, *end};
  return true;
}

Result<bool> ScreenSearch::select_next() {
  const size_t n = total();
  if (n == 0) return false;
  size_t index = 0;
  // Wraps around: with 5 matches, index 4 is followed by 0, which is also where a search without a
  // selection starts.
  if (selected_ && selected_->index + 1 < n) index = selected_->index + 1;
  return select_index(index);
}

Result<bool> ScreenSearch::select_prev() {
  const size_t n = total();
  if (n == 0) return false;
  size_t index = n - 1;
  // With 5 matches, index 0 wraps to 4. The last test also sends an index beyond the current
  // total, such as 9, to 4.
  if (selected_ && selected_->index > 0 && selected_->index - 1 < n) index = selected_->index - 1;
  return select_index(index);
}

void ScreenSearch::prune_history() {
  if (history_matches_.empty()) return;
  const ScreenLivePages live(screen_->pages, alloc());
  const size_t a = active_matches_.size();
  size_t j = 0;
  while (j < history_matches_.size()) {
    const highlight::Flattened& m = history_matches_[j];
    if (m.chunks.front().serial < live.min_serial()) {
      // Older matches lie on older pages: this one and every later one are gone.
      if (selected_ && selected_->index >= a + j) clear_selection();
      history_matches_.truncate(j);
      // The result can be ignored: on failure the list just keeps its larger block.
      history_matches_.shrink_exact(j);
      return;
    }
    if (!screen_match_alive(m, live)) {
      // The next match slides into place j, so j does not advance. With 2 active matches and j =
      // 3, a selection at 5 is cleared and one at 6 becomes 5.
      history_matches_.remove_at(j);
      if (selected_) {
        if (selected_->index == a + j) {
          clear_selection();
        } else if (selected_->index > a + j) {
          --selected_->index;
        }
      }
      continue;
    }
    ++j;
  }
}

}  // namespace terminal::search
