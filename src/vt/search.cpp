// The find bar's search on the emulator: the library's incremental search object, its needle,
// one step at a time, and its results as counts and visible spans.
#include <algorithm>
#include <vector>

#include "src/vt/vt.h"
#include "support/log.h"

namespace mirvo_app::vt {

namespace {

// Runs a text search through the library's search object and mirrors its state in the Vt members
// for the total, the selected match, completion and the visible spans. start_search creates the
// object when there is none and passes the needle on; set_search_needle takes the first step. Each
// later progress_search call feeds the search if it asks for it, ticks it once and reports whether
// the mirrored results changed, so a caller repeats it until search_done is set. read_search_data
// does the copying, and search_live stops stepping and selecting while the needle is empty.
constexpr std::string_view search_log_target = "mirvo_app::vt";

bool search_same_spans(const std::vector<SearchSpan>& a, const std::vector<SearchSpan>& b) { return a == b; }

}  // namespace

void Vt::start_search(std::string_view needle) {
  // stop_search keeps the object, so a later start reuses it and just sets a new needle.
  if (!search) {
    dededoz_result result = dededoz_search_new(nullptr, &search, terminal);
    if (result != DEDEDOZ_OK) {
      // Keeps the null checks in the other methods true whatever the failed call left in the
      // pointer.
      search = nullptr;
      MIRVO_WARN(search_log_target, "terminal search: dededoz_search_new failed: {}", static_cast<int>(result));
      return;
    }
  }
  set_search_needle(needle);
}

void Vt::set_search_needle(std::string_view needle) {
  if (!search) return;
  search_live = !needle.empty();
  dededoz_string value{reinterpret_cast<const uint8_t*>(needle.data()), needle.size()};
  // An empty needle goes over as null, the same request stop_search makes.
  if (dededoz_search_set(search, DEDEDOZ_SEARCH_OPT_NEEDLE, needle.empty() ? nullptr : &value) != DEDEDOZ_OK) return;
  if (search_live) {
    refresh_search();
    (void)progress_search();
  } else {
    // progress_search returns at once while search_live is false, so nothing else would clear the
    // old results.
    search_selected.reset();
    search_total = 0;
    search_done = true;
    search_spans.clear();
  }
}

bool Vt::progress_search() {
  if (!search || !search_live) return false;
  // Copies of the old results, compared at the end so that the caller learns whether anything
  // visible changed.
  const auto selected = search_selected;
  const uint64_t total = search_total;
  const bool done = search_done;
  const std::vector<SearchSpan> spans = search_spans;
  uint32_t progress = DEDEDOZ_SEARCH_PROGRESS_COMPLETE;
  if (dededoz_search_get(search, DEDEDOZ_SEARCH_DATA_PROGRESS, &progress) == DEDEDOZ_OK &&
      progress == DEDEDOZ_SEARCH_PROGRESS_NEEDS_FEED && dededoz_search_feed(search) == DEDEDOZ_OK) {
    uint32_t fed = DEDEDOZ_SEARCH_PROGRESS_COMPLETE;
    if (dededoz_search_get(search, DEDEDOZ_SEARCH_DATA_PROGRESS, &fed) != DEDEDOZ_OK)
      fed = DEDEDOZ_SEARCH_PROGRESS_COMPLETE;
    // Read before the tick as well, so that results from the feed are kept even if the tick fails.
    read_search_data(fed);
  }
  uint32_t ticked = DEDEDOZ_SEARCH_PROGRESS_COMPLETE;
  if (dededoz_search_tick(search, &ticked) == DEDEDOZ_OK) read_search_data(ticked);
  return search_done != done || search_total != total || search_selected != selected ||
         !search_same_spans(search_spans, spans);
}

void Vt::read_search_data(uint32_t progress) {
  uint64_t total = 0;
  // A failed read keeps the old total, whereas a failed read of the selected index below means
  // that no match is selected.
  if (dededoz_search_get(search, DEDEDOZ_SEARCH_DATA_TOTAL, &total) == DEDEDOZ_OK) search_total = total;
  uint64_t selected = 0;
  if (dededoz_search_get(search, DEDEDOZ_SEARCH_DATA_SELECTED_INDEX, &selected) == DEDEDOZ_OK)
    search_selected = selected;
  else
    search_selected.reset();
  search_done = progress == DEDEDOZ_SEARCH_PROGRESS_COMPLETE;

  std::vector<SearchSpan> spans;
  // Room for 16 matches at first. If there are more, say 40, the library reports the length and
  // the read is repeated with that much room.
  std::vector<dededoz_selection> matches(16);
  dededoz_selection_buffer buffer{matches.data(), matches.size(), 0};
  dededoz_result read = dededoz_search_get(search, DEDEDOZ_SEARCH_DATA_VIEWPORT_MATCHES, &buffer);
  if (read == DEDEDOZ_OUT_OF_SPACE) {
    matches.resize(buffer.len);
    buffer = {matches.data(), matches.size(), 0};
    read = dededoz_search_get(search, DEDEDOZ_SEARCH_DATA_VIEWPORT_MATCHES, &buffer);
  }
  if (read != DEDEDOZ_OK) {
    // Old spans would mark text that may no longer match, so they are dropped.
    search_spans.clear();
    return;
  }
  matches.resize(std::min(buffer.len, matches.size()));
  dededoz_selection current{};
  current.size = sizeof current;
  const bool has_current = dededoz_search_get(search, DEDEDOZ_SEARCH_DATA_SELECTED, &current) == DEDEDOZ_OK;
  const uint16_t last_col = cols ? cols - 1 : 0;
  for (const dededoz_selection& match : matches) {
    bool is_current = false;
    if (has_current) (void)dededoz_terminal_selection_equal(terminal, &match, &current, &is_current);
    dededoz_point_coordinate start{}, end{};
    if (dededoz_terminal_point_from_grid_ref(terminal, &match.start, DEDEDOZ_POINT_TAG_VIEWPORT, &start) !=
            DEDEDOZ_OK ||
        dededoz_terminal_point_from_grid_ref(terminal, &match.end, DEDEDOZ_POINT_TAG_VIEWPORT, &end) != DEDEDOZ_OK)
      continue;
    // Puts the ends in reading order, as the loop below counts from the upper row to the lower
    // one.
    if (end.y < start.y || (end.y == start.y && end.x < start.x)) std::swap(start, end);
    if (rows == 0 || start.y >= rows) continue;
    // Makes one span per row, with both ends inclusive. In 80 columns, a match from column 70 of
    // row 2 to column 5 of row 3 becomes 70 to 79 and 0 to 5. Rows below the viewport are cut off.
    for (uint32_t row = start.y; row <= end.y && row < rows; ++row) {
      uint32_t first = row == start.y ? start.x : 0;
      uint32_t last = row == end.y ? end.x : last_col;
      last = std::min<uint32_t>(last, last_col);
      // Drops a span that starts past the last column, and every span when there are no columns.
      if (last >= first && first < cols)
        spans.push_back({static_cast<uint16_t>(row), static_cast<uint16_t>(first), static_cast<uint16_t>(last),
                         is_current});
    }
  }
  search_spans = std::move(spans);
}

// Moves the selection one match back or forward; false means that no needle is live or the library
// refused.
bool Vt::select_match(bool previous) {
  if (!search || !search_live) return false;
  if (dededoz_search_set(search, previous ? DEDEDOZ_SEARCH_OPT_SELECT_PREV : DEDEDOZ_SEARCH_OPT_SELECT_NEXT,
                         nullptr) != DEDEDOZ_OK)
    return false;
  // The library scrolls to the match: placements are those of another viewport now.
  placements_cache.reset();
  refresh_search();
  return true;
}

// Clears the needle and the mirrored results but keeps the search object for the next
// start_search.
void Vt::stop_search() {
  if (!search) return;
  search_live = false;
  if (dededoz_search_set(search, DEDEDOZ_SEARCH_OPT_NEEDLE, nullptr) != DEDEDOZ_OK) return;
  search_selected.reset();
  search_total = 0;
  search_done = true;
  search_spans.clear();
}

}  // namespace mirvo_app::vt
