/*
 * Searches a terminal's two screens and, separately, the pages its viewport shows for one needle.
 * feed drops searches whose screen went away, makes missing ones, refills the viewport window when
 * its pages or the active text changed, and hands history to waiting searches; tick then advances
 * the searches that have work. select feeds first, then moves the selection and may scroll.
 * refresh_viewport_matches turns the window's text into owned matches, with
 * viewport_matches_stale_ telling it when the window was refilled. The needle and the allocator
 * are both read from viewport_window_, so init must come before feed.
 */
#include "terminal/search/terminal.h"

#include "terminal/search/search_log.h"

namespace terminal::search {
namespace {

constexpr std::string_view terminal_search_scope = "search_terminal";

Screen* terminal_search_screen(const Terminal& t, size_t key) {
  return t.screens.get(key == 0 ? ScreenSet::Key::primary : ScreenSet::Key::alternate);
}

}  // namespace

std::optional<uint64_t> screen_generation(const Terminal& terminal, size_t key) {
  // The primary screen lives as long as the terminal; only the alternate one is ever
  // destroyed, and the terminal counts those destructions.
  if (key == 0) return uint64_t{0};
  return terminal.screens.generation;
}

Result<TerminalSearch> TerminalSearch::init(lib::Allocator alloc, std::span<const uint8_t> needle) {
  TerminalSearch s;
  auto window = SlidingWindow::init(alloc, false, needle);
  if (!window) return Unexpected(window.error());
  s.viewport_window_ = std::move(*window);
  s.viewport_pages_ = Array<PageRef>(alloc);
  s.viewport_matches_ = Array<highlight::Flattened>(alloc);
  return s;
}

// The address alone does not prove it is the same screen. If a search was stored at generation 3
// and the alternate screen was destroyed and made again at the same address, the pointers match
// but 3 differs from 4.
bool TerminalSearch::still_valid(const Terminal& terminal, size_t key) const {
  const std::optional<ScreenSearch>& slot = screen_searches_[key];
  if (!slot) return false;
  Screen* screen = terminal_search_screen(terminal, key);
  return screen && screen == slot->screen() && screen_generations_[key] == screen_generation(terminal, key);
}

void TerminalSearch::deinit(Terminal* terminal) {
  clear_viewport_matches();
  viewport_matches_.release();
  viewport_pages_.release();
  for (size_t key = 0; key < screen_count; ++key) {
    if (terminal && still_valid(*terminal, key)) screen_searches_[key]->release_pins();
    screen_searches_[key].reset();
    screen_generations_[key].reset();
  }
  // alloc() and needle() read from this window, so it is replaced last; a new init is needed
  // before feeding again.
  viewport_window_ = SlidingWindow();
}

void TerminalSearch::feed(Terminal& terminal, bool reload_active) {
  active_key_ = static_cast<uint32_t>(terminal.screens.active_key);

  // Screens that went away take their searches with them; their pages are gone, so the pins
  // are not given back.
  for (size_t key = 0; key < screen_count; ++key) {
    // Runs before the loop that makes searches, so a replaced screen loses its old search and gets
    // a new one in the same feed.
    if (screen_searches_[key] && !still_valid(terminal, key)) {
      screen_searches_[key].reset();
      screen_generations_[key].reset();
    }
  }
  for (size_t key = 0; key < screen_count; ++key) {
    Screen* screen = terminal_search_screen(terminal, key);
    if (!screen || screen_searches_[key]) continue;
    auto made = ScreenSearch::init(alloc(), *screen, needle());
    // The slot stays empty on failure, so the next feed tries this screen again.
    if (!made) {
      log_error(lib::log::Level::warn, terminal_search_scope, "error initializing screen search for key=",
                screen_key_name(key), made.error());
      continue;
    }
    screen_searches_[key] = std::move(*made);
    screen_generations_[key] = screen_generation(terminal, key);
  }

  if (reload_active) {
    // Makes update_viewport look past unchanged page serials, which alone would let it keep the
    // old window text.
    active_dirty_ = true;
    if (active_key_ < screen_count && screen_searches_[active_key_]) {
      if (auto ok = screen_searches_[active_key_]->reload_active(); !ok) {
        log_error(lib::log::Level::warn, terminal_search_scope, "error reloading active area for screen key=",
                  screen_key_name(active_key_), ok.error());
      }
    }
  }

  if (auto ok = update_viewport(terminal); !ok) {
    log_error(lib::log::Level::warn, terminal_search_scope, "error updating viewport search err=", {}, ok.error());
  }

  for (size_t key = 0; key < screen_count; ++key) {
    std::optional<ScreenSearch>& slot = screen_searches_[key];
    if (!slot) continue;
    // A search in one of the other phases still has work for tick and gets no more history until
    // that is done.
    const ScreenSearch::Phase phase = slot->phase();
    if (phase == ScreenSearch::Phase::await_history || phase == ScreenSearch::Phase::done) {
      slot->feed_history(screen_key_name(key));
    }
  }
}

template <class F>
void TerminalSearch::each_viewport_chunk(const PageList& list, F&& f) {
  const std::optional<PageList::Pin> top_left = list.pin(point::Point::viewport(0, 0));
  // The limit is the last visible cell: (79, 23) for 80 columns and 24 rows. If either corner has
  // no pin, f is not called at all.
  const std::optional<PageList::Pin> bottom_right =
      list.pin(point::Point::viewport(static_cast<uint16_t>(list.cols - 1), static_cast<uint32_t>(list.rows - 1)));
  if (!top_left || !bottom_right) return;
  auto it = PageList::PageIterator::init(*top_left, Direction::right_down,
                                         PageList::PageIterator::Limit::until(*bottom_right));
  while (std::optional<PageList::Chunk> chunk = it.next()) f(*chunk);
}

Result<void> TerminalSearch::update_viewport(Terminal& terminal) {
  PageList& list = terminal.screen().pages;
  const size_t rows = list.rows;
  // 24 rows reserve 24 + 12 + 8 = 44 entries, so small growth needs no new allocation. Failing
  // here leaves the old refs and active_dirty_ untouched.
  if (viewport_pages_.capacity() < rows && !viewport_pages_.reserve_exact(rows + rows / 2 + 8)) {
    return Unexpected(Error::OutOfMemory);
  }

  // Compare the pages shown now with those shown before, by node and serial only.
  const size_t old_len = viewport_pages_.size();
  bool changed = false;
  size_t count = 0;
  // Opens the whole capacity for indexing while the refs of the last call stay in place for
  // comparison. Those from old_len on mean nothing, hence the count >= old_len test before each
  // compare.
  viewport_pages_.set_len_trivial(viewport_pages_.capacity());
  each_viewport_chunk(list, [&](const PageList::Chunk& chunk) {
    if (count >= viewport_pages_.size()) return;  // a viewport spans at most `rows` pages
    const PageRef ref{chunk.node, chunk.node->serial};
    if (count >= old_len || !(viewport_pages_[count] == ref)) changed = true;
    viewport_pages_[count++] = ref;
  });
  viewport_pages_.set_len_trivial(count);
  // Catches a viewport that shrank: three old refs whose first two still match differ only in the
  // count.
  if (count != old_len) changed = true;

  if (!changed) {
    if (!active_dirty_) return {};
    active_dirty_ = false;
    // The active area's text may change while its pages stay the same.
    PageList::Node* active_top = list.get_top_left(point::Tag::active).node;
    for (const PageRef& ref : viewport_pages_) {
      // A viewport showing neither the first nor the last page of the active area keeps its window
      // and matches.
      if (ref.node == active_top || ref.node == list.last) changed = true;
    }
    if (!changed) return {};
  }
  active_dirty_ = false;
  // The refill below needs at least one page, for viewport_pages_[0] and for a non-null last.
  // Marking the matches stale empties the list at the next refresh.
  if (count == 0) {
    viewport_window_.clear_and_retain_capacity();
    viewport_matches_stale_ = true;
    return {};
  }

  Result<void> outcome = [&]() -> Result<void> {
    viewport_window_.clear_and_retain_capacity();
    if (auto ok = append_wrap_context(viewport_window_, viewport_pages_[0].node); !ok) return ok;
    PageList::Node* last = nullptr;
    for (const PageRef& ref : viewport_pages_) {
      last = ref.node;
      auto appended = viewport_window_.append_page(last, last->page, SlidingWindow::last_row_wrapped(last->page));
      if (!appended) return Unexpected(appended.error());
    }
    // Text soft-wrapped past the bottom of the viewport, as far as a match could reach.
    const size_t want = needle().size() - 1;
    size_t bytes = 0;
    // A match starting on the last byte of the viewport text needs needle size - 1 more bytes: 4
    // for a needle of 5, none for a needle of 1. Pages are added whole until that is reached or
    // the wrapping stops.
    while (bytes < want && SlidingWindow::last_row_wrapped(last->page) && last->next) {
      last = last->next;
      auto appended = viewport_window_.append_page(last, last->page, SlidingWindow::last_row_wrapped(last->page));
      if (!appended) return Unexpected(appended.error());
      bytes += appended->bytes;
    }
    return {};
  }();
  if (!outcome) {
    // Forget what was shown so that the next feed tries again.
    viewport_pages_.clear();
    return outcome;
  }
  viewport_matches_stale_ = true;
  return {};
}

void TerminalSearch::tick() {
  for (size_t key = 0; key < screen_count; ++key) {
    std::optional<ScreenSearch>& slot = screen_searches_[key];
    if (!slot) continue;
    switch (slot->phase()) {
      case ScreenSearch::Phase::search_active:
        if (auto ok = slot->tick_active(); !ok) {
          log_error(lib::log::Level::warn, terminal_search_scope, "error ticking screen search key=",
                    screen_key_name(key), ok.error());
        }
        break;
      case ScreenSearch::Phase::collect_history: slot->collect_history(screen_key_name(key)); break;
      case ScreenSearch::Phase::await_history:
      case ScreenSearch::Phase::done: break;
    }
  }
}

Result<bool> TerminalSearch::select(Terminal& terminal, bool backwards, bool no_scroll) {
  // Also sets active_key_, so the check below looks at the screen shown now.
  feed(terminal, false);
  if (active_key_ >= screen_count || !screen_searches_[active_key_]) return false;
  ScreenSearch& search = *screen_searches_[active_key_];
  auto selected = search.select(backwards);
  if (!selected) return Unexpected(selected.error());
  const std::optional<ScreenSearch::SelectedMatch>& sel = search.selected();
  const highlight::Flattened* m = sel ? search.match(sel->index) : nullptr;
  if (!m) return false;

  Screen* screen = terminal_search_screen(terminal, active_key_);
  if (!no_scroll && screen) {
    // Leave the viewport alone when any row of the match is visible.
    bool visible = false;
    each_viewport_chunk(screen->pages, [&](const PageList::Chunk& view) {
      // The !visible condition also keeps a found overlap from being overwritten by a later chunk.
      // Row ranges are half-open: match rows 10 to 12 overlap a view from 11, while rows 8 to 10
      // do not touch a view from 10.
      for (size_t i = 0; i < m->chunks.size() && !visible; ++i) {
        const highlight::Chunk c = m->chunks.get(i);
        visible = c.node == view.node && view.end > c.row_start && view.start < c.row_end;
      }
    });
    if (!visible) {
      screen->image_storage.dirty = true;
      screen->pages.scroll(PageList::Scroll::to_pin(m->start_pin()));
    }
  }
  return true;
}

Result<void> TerminalSearch::refresh_viewport_matches() {
  // Without a refill since the last call the list is kept, because the loop below has already run
  // the window to its end.
  if (!viewport_matches_stale_) return {};
  viewport_matches_stale_ = false;
  clear_viewport_matches();
  while (const highlight::Flattened* m = viewport_window_.next()) {
    auto copy = m->clone(alloc());
    if (!copy || !viewport_matches_.grow_for_one(4)) {
      clear_viewport_matches();
      // With no refs left, the next feed sees every page as changed, refills the window and marks
      // the matches stale again. Until then the list is empty.
      viewport_pages_.clear();
      viewport_window_.clear_and_retain_capacity();
      return Unexpected(Error::OutOfMemory);
    }
    viewport_matches_.push_assume_capacity(std::move(*copy));
  }
  return {};
}

// Leaves viewport_matches_stale_ alone, so after a plain clear the list stays empty until the
// window is refilled.
void TerminalSearch::clear_viewport_matches() { viewport_matches_.clear(); }

}  // namespace terminal::search
