// Selection gestures and their events across the C interface.
#include "terminal/c/selection_gesture.h"

#include <cstring>
#include <new>

#include "terminal/c/sys.h"
#include "terminal/c/terminal.h"

namespace terminal::c {
namespace {

using GestureEvent = dededoz_selection_gesture_event_impl;

// Copies the bytes instead of dereferencing a cast pointer, so the caller's value need not be
// aligned for T. The pointer must not be null and must have sizeof(T) readable bytes.
template <class T>
T gesture_read(const void* value) {
  T v;
  std::memcpy(&v, value, sizeof(T));
  return v;
}

// The allocator takes alignments as exponents. An alignment is a power of two, so counting its
// trailing zero bits gives the exponent: 4 for uint32_t becomes 2, and 8 becomes 3.
template <class T>
constexpr uint8_t gesture_align_log2() {
  return static_cast<uint8_t>(__builtin_ctz(alignof(T)));
}

// Returns the event to the default list. An engaged but empty span owns no memory, so only a
// non-empty one is given back, with the same size and alignment it was allocated with.
void gesture_free_boundaries(GestureEvent& e) {
  if (e.boundaries && !e.boundaries->empty()) {
    e.alloc.free(e.boundaries->data(), e.boundaries->size_bytes(), gesture_align_log2<uint32_t>());
  }
  e.boundaries.reset();
}

// An engaged but empty list is returned as it is and means no boundaries at all. Only an absent
// one falls back to the default.
std::span<const uint32_t> gesture_boundaries(const GestureEvent& e) {
  if (e.boundaries) return *e.boundaries;
  return selection_codepoints::default_word_boundaries;
}

// Which kinds take each key, one bit per kind.
constexpr uint8_t gesture_kinds_of_key[] = {
    0b00111,  // cell: press, release, drag
    0b01101,  // position: press, drag, scroll step
    0b00001,  // distance
    0b00001,  // time
    0b00001,  // interval
    0b11101,  // boundaries: press, drag, scroll step, select word
    0b00001,  // granularity
    0b01100,  // rectangle: drag, scroll step
    0b01100,  // geometry: drag, scroll step
    0b01000,  // viewport cell: scroll step
};

// Three inputs lead to three states: a null value restores the default list, a list of length 0
// sets an explicitly empty one, and any other list is copied, so the caller may release its array
// afterwards. A null ptr with a nonzero length is refused.
dededoz_result gesture_set_boundaries(GestureEvent& e, const void* value) {
  if (!value) {
    gesture_free_boundaries(e);
    return DEDEDOZ_OK;
  }
  const auto list = gesture_read<dededoz_selection_gesture_boundaries>(value);
  if (!list.ptr) {
    if (list.len != 0) return DEDEDOZ_INVALID_VALUE;
    gesture_free_boundaries(e);
    e.boundaries = std::span<uint32_t>{};
    return DEDEDOZ_OK;
  }
  // Values of 0x200000 and up do not fit in 21 bits. All are checked before anything is allocated
  // or freed, so a refused list leaves the event unchanged.
  for (size_t k = 0; k < list.len; ++k) {
    if (list.ptr[k] >= 0x200000) return DEDEDOZ_INVALID_VALUE;
  }
  // Keeps the byte count from wrapping. With a 64-bit size_t, a length of 2^62 times 4 would come
  // out as 0, and a tiny block would stand for a huge list.
  if (list.len > SIZE_MAX / sizeof(uint32_t)) return DEDEDOZ_OUT_OF_MEMORY;
  // Stays null for a non-null ptr with length 0, which then gives the same empty state as a null
  // ptr with length 0.
  uint32_t* copy = nullptr;
  if (list.len != 0) {
    copy = static_cast<uint32_t*>(e.alloc.alloc(list.len * sizeof(uint32_t), gesture_align_log2<uint32_t>()));
    if (!copy) return DEDEDOZ_OUT_OF_MEMORY;
    std::memcpy(copy, list.ptr, list.len * sizeof(uint32_t));
  }
  // The old list goes only once the new copy exists, so a failed allocation keeps the old one in
  // force.
  gesture_free_boundaries(e);
  e.boundaries = std::span<uint32_t>{copy, list.len};
  return DEDEDOZ_OK;
}

// The event's cell as a pin of the terminal's active screen; none for a reference whose page
// is gone, lies outside its page or belongs to another screen.
std::optional<PageList::Pin> gesture_active_pin(dededoz_terminal t, const dededoz_grid_ref& ref) {
  std::optional<PageList::Pin> pin = pin_from_ref(ref);
  // A page that belongs to the terminal's other screen fails here, because only the pages of the
  // current screen are looked through. The pin is tested first, as its node can be read only if
  // there is one.
  if (!pin || !list_holds(t->screen().pages, pin->node)) return std::nullopt;
  return pin;
}

// NO_VALUE leaves out untouched. A null out is allowed, for callers that want to know only whether
// there is a selection.
dededoz_result gesture_answer(const std::optional<Selection>& selection, dededoz_selection* out) {
  if (!selection) return DEDEDOZ_NO_VALUE;
  if (out) *out = record_from_selection(*selection);
  return DEDEDOZ_OK;
}

}  // namespace
}  // namespace terminal::c

extern "C" {

// On a failed allocation the caller's handle is set to null, while a null out is refused before
// anything is allocated.
DEDEDOZ_API dededoz_result dededoz_selection_gesture_new(const dededoz_allocator* allocator,
                                                         dededoz_selection_gesture* out) {
  using terminal::c::gesture_align_log2;
  if (!out) return DEDEDOZ_INVALID_VALUE;
  const terminal::lib::Allocator alloc = terminal::c::sys::adapt(allocator);
  void* mem = alloc.alloc(sizeof(dededoz_selection_gesture_impl), gesture_align_log2<dededoz_selection_gesture_impl>());
  *out = mem ? new (mem) dededoz_selection_gesture_impl{alloc, {}} : nullptr;
  return *out ? DEDEDOZ_OK : DEDEDOZ_OUT_OF_MEMORY;
}

DEDEDOZ_API void dededoz_selection_gesture_free(dededoz_selection_gesture gesture, dededoz_terminal terminal) {
  using terminal::c::gesture_align_log2;
  if (!gesture) return;
  // The gesture is reset against the terminal's model while both still exist. Without a terminal
  // or a model this step is skipped and only the handle's memory goes back.
  if (terminal && terminal->model) gesture->gesture.reset(*terminal->model);
  // Copied out first, since the original is destroyed together with the handle.
  const terminal::lib::Allocator alloc = gesture->alloc;
  gesture->~dededoz_selection_gesture_impl();
  alloc.free(gesture, sizeof(dededoz_selection_gesture_impl), gesture_align_log2<dededoz_selection_gesture_impl>());
}

// The kind is fixed for the life of the event. It is range-checked here because the setter later
// shifts by it without a check of its own. An invalid argument leaves *out alone, whereas a failed
// allocation sets it to null.
DEDEDOZ_API dededoz_result dededoz_selection_gesture_event_new(const dededoz_allocator* allocator,
                                                               dededoz_selection_gesture_event_handle* out,
                                                               uint32_t kind) {
  using terminal::c::gesture_align_log2;
  if (!out || kind > DEDEDOZ_SELECTION_GESTURE_SELECT_WORD) return DEDEDOZ_INVALID_VALUE;
  const terminal::lib::Allocator alloc = terminal::c::sys::adapt(allocator);
  void* mem = alloc.alloc(sizeof(dededoz_selection_gesture_event_impl), gesture_align_log2<dededoz_selection_gesture_event_impl>());
  if (!mem) {
    *out = nullptr;
    return DEDEDOZ_OUT_OF_MEMORY;
  }
  auto* event = new (mem) dededoz_selection_gesture_event_impl{};
  event->alloc = alloc;
  event->kind = kind;
  *out = event;
  return DEDEDOZ_OK;
}

DEDEDOZ_API void dededoz_selection_gesture_event_free(dededoz_selection_gesture_event_handle event) {
  using terminal::c::gesture_align_log2;
  if (!event) return;
  // The boundary copy came from the event's own allocator, so it has to be released while the
  // event is still alive.
  terminal::c::gesture_free_boundaries(*event);
  const terminal::lib::Allocator alloc = event->alloc;
  event->~dededoz_selection_gesture_event_impl();
  alloc.free(event, sizeof(dededoz_selection_gesture_event_impl), gesture_align_log2<dededoz_selection_gesture_event_impl>());
}

// Each key accepts a null value, which puts the field back to its default or empties it. A value
// that is refused leaves the field as it was.
DEDEDOZ_API dededoz_result dededoz_selection_gesture_event_set(dededoz_selection_gesture_event_handle event,
                                                               uint32_t key, const void* value) {
  using terminal::c::gesture_read;
  using Granularity = terminal::SelectionGesture::Granularity;
  // The table has one byte per key, so its size in bytes is also the number of keys, and the index
  // below stays inside it.
  if (!event || key >= sizeof(terminal::c::gesture_kinds_of_key)) return DEDEDOZ_INVALID_VALUE;
  // Tests the bit of the event's kind. Kind 3 gives 0b01000, which shares no bit with the cell
  // entry 0b00111, so a cell is refused for it, while kind 2 gives 0b00100 and passes.
  if ((terminal::c::gesture_kinds_of_key[key] & (1u << event->kind)) == 0) return DEDEDOZ_INVALID_VALUE;
  switch (key) {
    case DEDEDOZ_SELECTION_GESTURE_EVENT_CELL: {
      if (!value) {
        event->cell.reset();
        return DEDEDOZ_OK;
      }
      const auto ref = gesture_read<dededoz_grid_ref>(value);
      // Only a missing node is caught here. Whether the page still exists is decided when the
      // event is applied, because the terminal may change in between.
      if (!ref.node) return DEDEDOZ_INVALID_VALUE;
      event->cell = ref;
      return DEDEDOZ_OK;
    }
    case DEDEDOZ_SELECTION_GESTURE_EVENT_POSITION: {
      // Both coordinates are set together, and null puts them back to 0, 0.
      const auto p = value ? gesture_read<dededoz_selection_gesture_position>(value) : dededoz_selection_gesture_position{0, 0};
      event->x = p.x;
      event->y = p.y;
      return DEDEDOZ_OK;
    }
    case DEDEDOZ_SELECTION_GESTURE_EVENT_MAX_DISTANCE:
      event->max_distance = value ? gesture_read<double>(value) : 0;
      return DEDEDOZ_OK;
    case DEDEDOZ_SELECTION_GESTURE_EVENT_TIME:
      // Kept optional so that a time of 0 differs from no time given.
      event->time = value ? std::optional<uint64_t>(gesture_read<uint64_t>(value)) : std::nullopt;
      return DEDEDOZ_OK;
    case DEDEDOZ_SELECTION_GESTURE_EVENT_INTERVAL:
      event->interval = value ? gesture_read<uint64_t>(value) : 0;
      return DEDEDOZ_OK;
    case DEDEDOZ_SELECTION_GESTURE_EVENT_BOUNDARIES: return terminal::c::gesture_set_boundaries(*event, value);
    case DEDEDOZ_SELECTION_GESTURE_EVENT_GRANULARITY: {
      if (!value) {
        event->granularity = {Granularity::cell, Granularity::word, Granularity::line};
        return DEDEDOZ_OK;
      }
      // The value is three 32-bit numbers in a row. All three are checked before the first is
      // stored, so the event never holds a mix of old and new entries.
      uint32_t g[3];
      std::memcpy(g, value, sizeof(g));
      if (g[0] > 3 || g[1] > 3 || g[2] > 3) return DEDEDOZ_INVALID_VALUE;
      for (size_t k = 0; k < 3; ++k) event->granularity[k] = static_cast<Granularity>(g[k]);
      return DEDEDOZ_OK;
    }
    // Read as a byte rather than a bool, since a bool object may hold only 0 or 1. A byte of 3
    // counts as true and a byte of 2 as false.
    case DEDEDOZ_SELECTION_GESTURE_EVENT_RECTANGLE:
      // Only the lowest bit counts, as in selection records.
      event->rectangle = value && (gesture_read<uint8_t>(value) & 1) != 0;
      return DEDEDOZ_OK;
    case DEDEDOZ_SELECTION_GESTURE_EVENT_GEOMETRY: {
      if (!value) {
        event->geometry.reset();
        return DEDEDOZ_OK;
      }
      const auto g = gesture_read<dededoz_selection_gesture_geometry>(value);
      // The left offset may be 0, but a geometry without columns, cell width or height is refused.
      if (g.columns == 0 || g.cell_width == 0 || g.height == 0) return DEDEDOZ_INVALID_VALUE;
      event->geometry = terminal::SelectionGesture::Geometry{g.columns, g.cell_width, g.left, g.height};
      return DEDEDOZ_OK;
    }
    case DEDEDOZ_SELECTION_GESTURE_EVENT_VIEWPORT_CELL: {
      if (!value) {
        event->viewport_cell.reset();
        return DEDEDOZ_OK;
      }
      const auto c = gesture_read<dededoz_point_coordinate>(value);
      // Stored without a range check, as no terminal is at hand here to compare it with.
      event->viewport_cell = terminal::point::Coordinate{c.x, c.y};
      return DEDEDOZ_OK;
    }
    default: return DEDEDOZ_INVALID_VALUE;
  }
}

// Applies the event to the gesture and leaves the event's fields as they are, so one event can be
// adjusted and applied again. Fields that a kind cannot do without are checked first, and a
// missing one gives INVALID_VALUE before the gesture is touched.
DEDEDOZ_API dededoz_result dededoz_selection_gesture_event(dededoz_selection_gesture gesture, dededoz_terminal terminal,
                                                           dededoz_selection_gesture_event_handle event,
                                                           dededoz_selection* out) {
  using terminal::c::gesture_answer;
  if (!gesture || !terminal || !terminal->model || !event) return DEDEDOZ_INVALID_VALUE;
  terminal::SelectionGesture& g = gesture->gesture;
  terminal::Terminal& model = *terminal->model;
  // A view of the event's own copy or of the default list, not a new copy. It must not be used
  // after the event's boundaries are changed or freed.
  const std::span<const uint32_t> boundaries = terminal::c::gesture_boundaries(*event);
  switch (event->kind) {
    case DEDEDOZ_SELECTION_GESTURE_PRESS: {
      // The cell is the one field a press must have been given. The others have usable defaults.
      if (!event->cell) return DEDEDOZ_INVALID_VALUE;
      std::optional<terminal::PageList::Pin> pin = terminal::c::gesture_active_pin(terminal, *event->cell);
      if (!pin) return DEDEDOZ_INVALID_VALUE;
      terminal::SelectionGesture::Press press;
      press.pin = *pin;
      press.x = event->x;
      press.y = event->y;
      press.max_distance = event->max_distance;
      press.time = event->time;
      press.interval = event->interval;
      press.boundaries = boundaries;
      press.granularity = event->granularity;
      auto selected = g.press(model, press);
      // A failed press is kept apart from a press that selects nothing, which becomes NO_VALUE
      // through gesture_answer.
      if (!selected) return DEDEDOZ_OUT_OF_MEMORY;
      return gesture_answer(*selected, out);
    }
    // A release yields no selection, so NO_VALUE is its normal result and out is not written. A
    // cell set on the event is not used here.
    case DEDEDOZ_SELECTION_GESTURE_RELEASE:
      g.release();
      return DEDEDOZ_NO_VALUE;
    case DEDEDOZ_SELECTION_GESTURE_DRAG: {
      if (!event->cell || !event->geometry) return DEDEDOZ_INVALID_VALUE;
      std::optional<terminal::PageList::Pin> pin = terminal::c::gesture_active_pin(terminal, *event->cell);
      if (!pin) return DEDEDOZ_INVALID_VALUE;
      return gesture_answer(
          g.drag(model, {*pin, event->x, event->y, boundaries, event->rectangle, *event->geometry}), out);
    }
    // Works from a viewport coordinate instead of a grid reference, so there is no page to check
    // against the active screen.
    case DEDEDOZ_SELECTION_GESTURE_SCROLL_STEP:
      if (!event->geometry || !event->viewport_cell) return DEDEDOZ_INVALID_VALUE;
      return gesture_answer(g.scroll_step(model, {event->x, event->y, boundaries, event->rectangle, *event->geometry,
                                                  *event->viewport_cell}),
                            out);
    case DEDEDOZ_SELECTION_GESTURE_SELECT_WORD: return gesture_answer(g.select_word(model, boundaries), out);
    default: return DEDEDOZ_INVALID_VALUE;
  }
}

}  // extern "C"
