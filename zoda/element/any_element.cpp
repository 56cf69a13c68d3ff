/*
 * Carries out prepainting for element handles and puts new elements into the current arena. The
 * three public prepaint calls end in prepaint_checked, which compares the window's focus before
 * and after the element runs; the placed variants first push an absolute offset that a guard pops.
 */
#include "zoda/element/any_element.h"

#include <string>

#include "zoda/app/app.h"

#include "zoda/base/error.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda::element::any_element {

void element_downcast_mismatch(std::string_view held, std::string_view wanted) {
  fatal("cannot downcast an element of " + std::string(held) + " to " + std::string(wanted));
}

// The child list helpers call this before std::bit_ceil could be asked for a power of two that
// size_t cannot hold.
void child_capacity_overflow() { fatal("capacity overflow"); }

std::optional<FocusHandle> AnyElement::prepaint_checked(Window& window, App& app) {
  ElementObject& drawable = *drawable_;
  // Must be read before the element prepaints, since afterwards an earlier element's focus would
  // look like this one's. The element is prepainted either way.
  bool found_before = window.next_frame_focus().has_value();
  drawable.prepaint(window, app);
  if (found_before) return std::nullopt;
  std::optional<FocusId> found = window.next_frame_focus();
  if (!found) return std::nullopt;
  return FocusHandle::for_id(*found, app.focus_map());
}

std::optional<FocusHandle> AnyElement::prepaint(Window& window, App& app) { return prepaint_checked(window, app); }

namespace {
// Keeps an absolute element offset for one prepaint, also when it unwinds.
class OffsetBracket {
 public:
  OffsetBracket(Window& window, Point<Pixels> origin) : window_(window) {
    window.push_element_offset(origin);
  }
  ~OffsetBracket() { window_.pop_element_offset(); }
  OffsetBracket(const OffsetBracket&) = delete;
  OffsetBracket& operator=(const OffsetBracket&) = delete;

 private:
  Window& window_;
};
}  // namespace

std::optional<FocusHandle> AnyElement::prepaint_at(Point<Pixels> origin, Window& window, App& app) {
  OffsetBracket offset(window, origin);
  return prepaint_checked(window, app);
}

// Layout runs before the offset is pushed, so the offset applies to prepaint alone. The computed
// size is dropped.
std::optional<FocusHandle> AnyElement::prepaint_as_root(Point<Pixels> origin, AvailableSize available, Window& window,
                                                        App& app) {
  (void)drawable_->layout_as_root(available, window, app);
  OffsetBracket offset(window, origin);
  return prepaint_checked(window, app);
}

namespace detail {

ArenaRef<ElementObject> place_in_arena(FnRef<ArenaRef<ElementObject>(Arena&)> make) {
  // The erased call returns only whether an arena was reached, so the new reference comes out
  // through this optional. It stays empty if the callback never ran, which is checked before it is
  // dereferenced.
  std::optional<ArenaRef<ElementObject>> placed;
  bool reached = window::element_arena::with_element_arena_erased([&](Arena& arena) { placed = make(arena); });
  if (!reached) window::element_arena::detail::thread_arena_destroyed();
  if (!placed) window::element_arena::detail::no_callback_result();
  if (!placed->is_valid()) arena::stale_arena_ref();
  return std::move(*placed);
}

}  // namespace detail

std::pair<LayoutId, NoState> Empty::request_layout(const GlobalElementId*, const InspectorElementId*, Window& window,
                                                   App& app) {
  return {window.request_layout(style::Style{}, {}, app), NoState{}};
}

}  // namespace zoda::element::any_element
