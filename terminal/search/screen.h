#pragma once
// The search of one screen for one needle, and its result: every match on the screen and in
// its scrollback, numbered from the bottom of the active area upwards (index 0 is the
// bottom-most match of the active area; then the history, nearest first), and optionally one
// selected match whose tracked pins stay on its cells while the terminal scrolls.
//
// The active area, where output lands and cells are rewritten, is searched again whole on
// every reload. The history above it only grows at its lower boundary and shrinks at its
// top, so it is searched once, a page per feed, and its matches are kept until their pages
// are dropped.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "terminal/error.h"
#include "terminal/screen/highlight.h"
#include "terminal/screen/screen.h"
#include "terminal/search/array.h"
#include "terminal/search/pagelist.h"
#include "terminal/search/sliding_window.h"

namespace terminal::search {

// Appends to `window`, oldest first, the pages above `top` whose text runs on into it through
// soft wraps, as far as a match reaching into `top` could start.
Result<void> append_wrap_context(SlidingWindow& window, PageList::Node* top);

class ScreenSearch {
 public:
  enum class Phase : uint8_t {
    search_active = 0,    // the active window has not been searched yet
    collect_history = 1,  // the history window holds pages whose matches were not collected
    await_history = 2,    // all history fed so far is collected; more must be fed
    done = 3,             // the history was searched to its top, or there is none
  };

  struct SelectedMatch {
    size_t index = 0;
    PageList::Pin* start_pin = nullptr;  // tracked
    PageList::Pin* end_pin = nullptr;    // tracked
  };

  // The history search and the page that was the active area's top page when the history
  // was last brought up to date.
  struct History {
    PageListSearch search;
    PageList::Pin* boundary_pin = nullptr;  // tracked, row 0 column 0
  };

  ScreenSearch() = default;
  ScreenSearch(ScreenSearch&&) noexcept = default;
  ScreenSearch& operator=(ScreenSearch&&) noexcept = default;
  // Frees memory only; tracked pins are given back by `release_pins`, which needs the screen.
  ~ScreenSearch() = default;

  // Searches `screen` for `needle` (never empty): records the size, searches the active area
  // and starts the history.
  static Result<ScreenSearch> init(lib::Allocator alloc, Screen& screen, std::span<const uint8_t> needle);
  // Gives back every tracked pin; the screen must still be alive.
  void release_pins();

  // Searches the active area again and brings the history boundary up to date.
  Result<void> reload_active();
  // Collects the active window's matches.
  Result<void> tick_active();
  // Hands the history window about one more page; errors are logged under `key_name`.
  void feed_history(std::string_view key_name);
  // Collects the history window's matches; errors are logged under `key_name`.
  void collect_history(std::string_view key_name);
  // Brings the search up to date and moves the selection one match; true when a match is
  // selected afterwards.
  Result<bool> select(bool backwards);
  Result<bool> select_next();
  Result<bool> select_prev();
  // Drops history matches whose pages left the screen.
  void prune_history();

  Screen* screen() const { return screen_; }
  Phase phase() const { return phase_; }
  size_t total() const { return active_matches_.size() + history_matches_.size(); }
  // The match at an index of the numbering, or null.
  const highlight::Flattened* match(size_t index) const;
  const std::optional<SelectedMatch>& selected() const { return selected_; }
  bool has_history() const { return history_.has_value(); }
  std::span<const uint8_t> needle() const { return active_window_.needle(); }

 private:
  using MatchList = Array<highlight::Flattened>;

  lib::Allocator alloc() const { return active_window_.allocator(); }
  // When the screen's size changed since this search was made, starts over; true when it did.
  Result<bool> size_check();
  // The active area's top page.
  PageList::Node* active_top_page() const;
  Result<void> refill_active_window(PageList::Node* top);
  Result<void> start_history(PageList::Node* top);
  void drop_history();
  // Moves the history boundary down to `top`; `moved` receives the number of matches that
  // became history matches.
  Result<void> advance_history_boundary(PageList::Node* top, size_t& moved);
  // Copies a window's match into `list`.
  bool keep_match(MatchList& list, const highlight::Flattened& match);
  void clear_selection();
  Result<bool> select_index(size_t index);
  // Whether every page the match touches is still the page it was found in.
  bool match_alive(const highlight::Flattened& match) const;
  // Finds the selected active match again by its pins after the active area was searched anew.
  void remap_selection(size_t moved_to_history);
  void log_reselect_failure(Error error) const;

  Screen* screen_ = nullptr;
  SlidingWindow active_window_;  // forwards; owns the allocator and needle of the whole search
  std::optional<History> history_;
  std::optional<SelectedMatch> selected_;
  MatchList history_matches_;  // nearest to the active area first
  MatchList active_matches_;   // top first
  uint16_t size_rows_ = 0;
  uint16_t size_cols_ = 0;
  Phase phase_ = Phase::search_active;
};

}  // namespace terminal::search
