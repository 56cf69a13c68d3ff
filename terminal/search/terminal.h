#pragma once
// The search of a whole terminal for one needle: one screen search per screen the terminal
// has (made and discarded as screens come and go), answers for the shown screen, a cheap list
// of the matches in the pages the viewport shows (what a painter highlights), and the
// selected match scrolled into view. Its owner calls `feed` whenever the terminal may have
// changed and `tick` whenever it has time; neither fails (failures are logged).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "terminal/error.h"
#include "terminal/screen/highlight.h"
#include "terminal/screen/terminal.h"
#include "terminal/search/array.h"
#include "terminal/search/screen.h"
#include "terminal/search/sliding_window.h"

namespace terminal::search {

class TerminalSearch {
 public:
  static constexpr size_t screen_count = 2;  // primary, alternate

  // A page the viewport touched, with its serial at the time.
  struct PageRef {
    PageList::Node* node = nullptr;
    uint64_t serial = 0;
    bool operator==(const PageRef&) const = default;
  };

  TerminalSearch() = default;
  TerminalSearch(TerminalSearch&&) noexcept = default;
  TerminalSearch& operator=(TerminalSearch&&) noexcept = default;
  ~TerminalSearch() = default;

  // A search for `needle` (copied, not empty) that has searched nothing yet.
  static Result<TerminalSearch> init(lib::Allocator alloc, std::span<const uint8_t> needle);
  // Frees everything; the screen searches give their pins back only when `terminal` is given
  // and still has the screens they were made for.
  void deinit(Terminal* terminal);

  // Brings the screen searches and the viewport up to date with `terminal` and feeds each
  // waiting screen search one more page of history. `reload_active` searches the shown
  // screen's active area again.
  void feed(Terminal& terminal, bool reload_active);
  // Collects every match found since the last tick.
  void tick();
  // Selects the next (backwards: previous) match of the shown screen and, unless `no_scroll`,
  // scrolls the viewport to it when none of it is visible. True when a match is selected.
  Result<bool> select(Terminal& terminal, bool backwards, bool no_scroll);
  // Recomputes the viewport matches when the viewport text was refilled since.
  Result<void> refresh_viewport_matches();
  void clear_viewport_matches();

  std::span<const uint8_t> needle() const { return viewport_window_.needle(); }
  uint32_t active_key() const { return active_key_; }
  const std::optional<ScreenSearch>& screen_search(size_t key) const { return screen_searches_[key]; }
  // The shown screen's search, or null.
  const ScreenSearch* shown() const {
    return active_key_ < screen_count && screen_searches_[active_key_] ? &*screen_searches_[active_key_] : nullptr;
  }
  std::span<const highlight::Flattened> viewport_matches() const {
    return {viewport_matches_.data(), viewport_matches_.size()};
  }

 private:
  lib::Allocator alloc() const { return viewport_window_.allocator(); }
  Result<void> update_viewport(Terminal& terminal);
  // Walks the viewport's page chunks, top first.
  template <class F>
  static void each_viewport_chunk(const PageList& list, F&& f);
  bool still_valid(const Terminal& terminal, size_t key) const;

  SlidingWindow viewport_window_;  // forwards; its needle is the needle of the whole search
  Array<PageRef> viewport_pages_;
  bool active_dirty_ = true;
  std::optional<ScreenSearch> screen_searches_[screen_count];
  std::optional<uint64_t> screen_generations_[screen_count];
  Array<highlight::Flattened> viewport_matches_;
  uint32_t active_key_ = 0;
  bool viewport_matches_stale_ = true;
};

// The terminal's generation of a screen key: it changes whenever the terminal destroys that
// key's screen, so a screen made later at the same address is told apart.
std::optional<uint64_t> screen_generation(const Terminal& terminal, size_t key);

}  // namespace terminal::search
