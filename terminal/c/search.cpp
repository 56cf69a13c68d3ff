// Search handles: one terminal search per handle while a needle is set, bound to the terminal
// handle it was made for. The terminal handle keeps its searches in a list and unbinds them
// when it is freed first.
#include <cstring>
#include <new>
#include <optional>

#include "dededoz/search.h"
#include "terminal/c/sys.h"
#include "terminal/c/terminal.h"
#include "terminal/c/enum_value.h"
#include "terminal/search/terminal.h"

// The handle is a node in a doubly linked list headed by terminal->searches. A handle with a null
// prev is either the head of that list or unbound, and search_unlink tells the two apart by
// whether terminal is set.
struct dededoz_search_impl {
  terminal::lib::Allocator alloc;
  dededoz_terminal terminal = nullptr;  // null once the terminal handle was freed
  std::optional<terminal::search::TerminalSearch> search;  // present exactly while a needle is set
  // Kept on the handle rather than in the search, so the setting survives a change or removal of
  // the needle. It is passed along with each select.
  bool no_scroll = false;
  dededoz_search_impl* prev = nullptr;  // in the terminal handle's list
  dededoz_search_impl* next = nullptr;
};

namespace terminal::c {
namespace {

// An exponent, not a byte count: 4 asks for 1 << 4 = 16-byte alignment. The allocation and the
// free must pass the same value.
constexpr uint8_t search_handle_align_log2 = 4;

// A node without a predecessor is the head, so the terminal's head pointer moves on instead of a
// neighbour's link. An unbound handle has null links and a null terminal, so nothing is changed
// for it.
void search_unlink(dededoz_search s) {
  if (s->prev) {
    s->prev->next = s->next;
  } else if (s->terminal) {
    s->terminal->searches = s->next;
  }
  if (s->next) s->next->prev = s->prev;
  s->prev = s->next = nullptr;
}

// The terminal model the handle may act on, or null when it is unbound or has none.
Terminal* search_model(dededoz_search s) { return s && s->terminal ? s->terminal->model : nullptr; }

// The search is torn down with the terminal model, which is null once the terminal handle is gone.
// That must happen before the optional is emptied, because afterwards there is no search left to
// call deinit on.
void search_drop(dededoz_search s) {
  if (!s->search) return;
  s->search->deinit(search_model(s));
  s->search.reset();
}

// Folds only the ASCII letters, by adding 32: 'F' (70) becomes 'f' (102), so "Foo" equals "foO".
// Other bytes, including those of multi-byte characters, must match exactly. The lengths are
// compared first, which keeps the reads of b.ptr within b.len.
bool search_same_needle(std::span<const uint8_t> a, const dededoz_string& b) {
  if (a.size() != b.len) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    uint8_t x = a[i];
    uint8_t y = b.ptr[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<uint8_t>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<uint8_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Reduces the searches of the screens to one answer, with work that can go on now ranking first.
// If one screen is collecting history while another awaits it, the result is IN_PROGRESS, and
// NEEDS_FEED appears only once nobody is working. A handle without a needle has nothing to do and
// reports COMPLETE.
uint32_t search_progress(const dededoz_search_impl& s) {
  using Phase = search::ScreenSearch::Phase;
  if (!s.search) return DEDEDOZ_SEARCH_PROGRESS_COMPLETE;
  bool any = false;
  bool working = false;
  bool waiting = false;
  for (size_t key = 0; key < search::TerminalSearch::screen_count; ++key) {
    const auto& slot = s.search->screen_search(key);
    if (!slot) continue;
    any = true;
    const Phase phase = slot->phase();
    if (phase == Phase::search_active || phase == Phase::collect_history) working = true;
    if (phase == Phase::await_history) waiting = true;
  }
  // A needle is set but no screen has a search yet, so there is nothing a tick could report on
  // here.
  if (!any) return DEDEDOZ_SEARCH_PROGRESS_NEEDS_FEED;
  if (working) return DEDEDOZ_SEARCH_PROGRESS_IN_PROGRESS;
  if (waiting) return DEDEDOZ_SEARCH_PROGRESS_NEEDS_FEED;
  return DEDEDOZ_SEARCH_PROGRESS_COMPLETE;
}

// A match as a selection record. Only the fields are written: padding stays as the caller had it.
void search_write_match(dededoz_selection* out, const highlight::Flattened& m) {
  // The record carries the raw page nodes of the pins, so it refers to the terminal's pages and
  // holds no text of its own.
  const PageList::Pin start = m.start_pin();
  const PageList::Pin end = m.end_pin();
  out->size = sizeof(dededoz_selection);
  out->start.size = sizeof(dededoz_grid_ref);
  out->start.node = start.node;
  out->start.x = start.x;
  out->start.y = start.y;
  out->end.size = sizeof(dededoz_grid_ref);
  out->end.node = end.node;
  out->end.x = end.x;
  out->end.y = end.y;
  out->rectangle = false;
}

// Fills the caller's buffer with everything or nothing. With cap 2 and five matches, len becomes
// 5, no record is written and the result is OUT_OF_SPACE, so a caller can ask with cap 0 first to
// learn the size. Here len means the number needed on OUT_OF_SPACE and the number written on OK.
template <class Get>
dededoz_result search_write_matches(void* out, size_t n, Get&& get) {
  auto* buffer = static_cast<dededoz_selection_buffer*>(out);
  if (buffer->cap < n) {
    buffer->len = n;
    return DEDEDOZ_OUT_OF_SPACE;
  }
  // A null ptr is accepted when there is nothing to write. This refusal leaves len as the caller
  // had it.
  if (n > 0 && !buffer->ptr) return DEDEDOZ_INVALID_VALUE;
  for (size_t i = 0; i < n; ++i) search_write_match(&buffer->ptr[i], get(i));
  buffer->len = n;
  return DEDEDOZ_OK;
}

// A null or empty needle ends the search and counts as success. An unbound handle is refused
// before the value is looked at, so even clearing the needle needs a live terminal.
dededoz_result search_set_needle(dededoz_search s, const void* value) {
  Terminal* model = search_model(s);
  if (!model) return DEDEDOZ_INVALID_VALUE;
  const auto* needle = static_cast<const dededoz_string*>(value);
  if (!needle || needle->len == 0) {
    search_drop(s);
    return DEDEDOZ_OK;
  }
  if (!needle->ptr) return DEDEDOZ_INVALID_VALUE;
  // The same needle in another letter case finds the same matches: keep the work done.
  if (s->search && search_same_needle(s->search->needle(), *needle)) return DEDEDOZ_OK;
  // The new search is built before the old one is dropped, so running out of memory leaves the
  // previous needle and its results in place.
  auto made = search::TerminalSearch::init(s->alloc, std::span<const uint8_t>(needle->ptr, needle->len));
  if (!made) return DEDEDOZ_OUT_OF_MEMORY;
  search_drop(s);
  s->search = std::move(*made);
  return DEDEDOZ_OK;
}

// Selecting takes no argument, so a non-null value is refused. NO_VALUE covers both a handle
// without a needle and a search that found nothing to select.
dededoz_result search_select(dededoz_search s, const void* value, bool backwards) {
  if (value) return DEDEDOZ_INVALID_VALUE;
  Terminal* model = search_model(s);
  if (!model) return DEDEDOZ_INVALID_VALUE;
  if (!s->search) return DEDEDOZ_NO_VALUE;
  auto selected = s->search->select(*model, backwards, s->no_scroll);
  if (!selected) return DEDEDOZ_OUT_OF_MEMORY;
  return *selected ? DEDEDOZ_OK : DEDEDOZ_NO_VALUE;
}

}  // namespace

// The handles stay allocated, as their holders still have to pass them to dededoz_search_free.
// Only the link to the terminal is cut, after which search_model gives null for them.
void unbind_searches(dededoz_terminal terminal) {
  dededoz_search s = terminal->searches;
  while (s) {
    // The successor is read first because the links are cleared below.
    dededoz_search next = s->next;
    // The terminal's pages go with it: the search must never touch them again.
    s->terminal = nullptr;
    s->prev = s->next = nullptr;
    s = next;
  }
  terminal->searches = nullptr;
}

}  // namespace terminal::c

extern "C" {

// The handle starts without a needle, so no search exists until one is set. It goes in at the head
// of the terminal's list, which takes the same few steps however many handles there are.
DEDEDOZ_API dededoz_result dededoz_search_new(const dededoz_allocator* allocator, dededoz_search* out,
                                              dededoz_terminal terminal) {
  if (!out) return DEDEDOZ_INVALID_VALUE;
  *out = nullptr;
  if (!terminal) return DEDEDOZ_INVALID_VALUE;
  const terminal::lib::Allocator alloc = terminal::c::sys::adapt(allocator);
  void* mem = alloc.alloc(sizeof(dededoz_search_impl), terminal::c::search_handle_align_log2);
  if (!mem) return DEDEDOZ_OUT_OF_MEMORY;
  auto* s = new (mem) dededoz_search_impl{};
  s->alloc = alloc;
  s->terminal = terminal;
  s->next = terminal->searches;
  if (s->next) s->next->prev = s;
  terminal->searches = s;
  *out = s;
  return DEDEDOZ_OK;
}

// The search is dropped while the handle is still bound, so deinit gets the model if there is one.
// The allocator is copied out because it lives inside the memory being destroyed and freed.
DEDEDOZ_API void dededoz_search_free(dededoz_search search) {
  if (!search) return;
  terminal::c::search_drop(search);
  terminal::c::search_unlink(search);
  const terminal::lib::Allocator alloc = search->alloc;
  search->~dededoz_search_impl();
  alloc.free(search, sizeof(dededoz_search_impl), terminal::c::search_handle_align_log2);
}

DEDEDOZ_API dededoz_result dededoz_search_set(dededoz_search search, dededoz_search_option option,
                                              const void* value) {
  using namespace terminal::c;  // NOLINT: the helpers of this file
  if (!search) return DEDEDOZ_INVALID_VALUE;
  switch (terminal::c::enum_value(option)) {
    case DEDEDOZ_SEARCH_OPT_NEEDLE: return search_set_needle(search, value);
    case DEDEDOZ_SEARCH_OPT_SELECT_NEXT: return search_select(search, value, false);
    case DEDEDOZ_SEARCH_OPT_SELECT_PREV: return search_select(search, value, true);
    case DEDEDOZ_SEARCH_OPT_NO_SCROLL: {
      // A null value means off. A number other than 0 or 1 is refused and the setting stays as it
      // was.
      uint32_t flag = 0;
      if (value) std::memcpy(&flag, value, sizeof(flag));
      if (flag > 1) return DEDEDOZ_INVALID_VALUE;
      search->no_scroll = flag == 1;
      return DEDEDOZ_OK;
    }
  }
  return DEDEDOZ_INVALID_VALUE;
}

DEDEDOZ_API dededoz_result dededoz_search_get(dededoz_search search, dededoz_search_data key, void* out) {
  using namespace terminal::c;  // NOLINT: the helpers of this file
  if (!out || !search) return DEDEDOZ_INVALID_VALUE;
  auto& ts = search->search;
  // Null without a needle, so the cases below must allow for it.
  const terminal::search::ScreenSearch* shown = ts ? ts->shown() : nullptr;
  switch (terminal::c::enum_value(key)) {
    case DEDEDOZ_SEARCH_DATA_PROGRESS: {
      const uint32_t progress = search_progress(*search);
      // Results are copied in bytewise, so out needs room for the value but no particular
      // alignment.
      std::memcpy(out, &progress, sizeof(progress));
      return DEDEDOZ_OK;
    }
    case DEDEDOZ_SEARCH_DATA_NEEDLE: {
      if (!ts) return DEDEDOZ_NO_VALUE;
      // Hands out the search's own pointer and length without copying the bytes. The caller must
      // not free them, nor rely on them after the needle changes, since that drops the search.
      const dededoz_string needle{ts->needle().data(), ts->needle().size()};
      std::memcpy(out, &needle, sizeof(needle));
      return DEDEDOZ_OK;
    }
    case DEDEDOZ_SEARCH_DATA_TOTAL: {
      const uint64_t total = shown ? shown->total() : 0;
      std::memcpy(out, &total, sizeof(total));
      return DEDEDOZ_OK;
    }
    case DEDEDOZ_SEARCH_DATA_SELECTED_INDEX:
    case DEDEDOZ_SEARCH_DATA_SELECTED: {
      // Both keys need a current selection, and its index is also the position used to look up the
      // match.
      if (!shown || !shown->selected()) return DEDEDOZ_NO_VALUE;
      const uint64_t index = shown->selected()->index;
      if (key == DEDEDOZ_SEARCH_DATA_SELECTED_INDEX) {
        std::memcpy(out, &index, sizeof(index));
        return DEDEDOZ_OK;
      }
      const terminal::highlight::Flattened* m = shown->match(index);
      if (!m) return DEDEDOZ_NO_VALUE;
      search_write_match(static_cast<dededoz_selection*>(out), *m);
      return DEDEDOZ_OK;
    }
    case DEDEDOZ_SEARCH_DATA_MATCHES: {
      const size_t n = shown ? shown->total() : 0;
      // The callback runs only for i below n, and n is 0 when shown is null, so shown is not
      // followed in that case.
      return search_write_matches(out, n, [&](size_t i) -> const terminal::highlight::Flattened& {
        return *shown->match(i);
      });
    }
    case DEDEDOZ_SEARCH_DATA_VIEWPORT_MATCHES: {
      size_t n = 0;
      if (ts) {
        // The list is brought up to date before it is counted, so this read can do work and run
        // out of memory.
        if (!ts->refresh_viewport_matches()) return DEDEDOZ_OUT_OF_MEMORY;
        n = ts->viewport_matches().size();
      }
      return search_write_matches(out, n, [&](size_t i) -> const terminal::highlight::Flattened& {
        return ts->viewport_matches()[i];
      });
    }
    case DEDEDOZ_SEARCH_DATA_NO_SCROLL: {
      const uint32_t flag = search->no_scroll ? 1 : 0;
      std::memcpy(out, &flag, sizeof(flag));
      return DEDEDOZ_OK;
    }
  }
  return DEDEDOZ_INVALID_VALUE;
}

// Succeeds without doing anything when no needle is set. A null or unbound handle is refused,
// since search_model gives null for both.
DEDEDOZ_API dededoz_result dededoz_search_feed(dededoz_search search) {
  terminal::Terminal* model = terminal::c::search_model(search);
  if (!model) return DEDEDOZ_INVALID_VALUE;
  if (search->search) search->search->feed(*model, true);
  return DEDEDOZ_OK;
}

// The step itself takes no terminal, but an unbound handle is still refused. A caller can tick
// while the progress is IN_PROGRESS and call feed when it turns to NEEDS_FEED. The progress
// pointer may be null.
DEDEDOZ_API dededoz_result dededoz_search_tick(dededoz_search search, uint32_t* progress) {
  if (!terminal::c::search_model(search)) return DEDEDOZ_INVALID_VALUE;
  if (search->search) search->search->tick();
  if (progress) *progress = terminal::c::search_progress(*search);
  return DEDEDOZ_OK;
}

}  // extern "C"
