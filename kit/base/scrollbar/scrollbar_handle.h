// What an overlay scrollbar drives: a scroll source seen through six operations. The scrollbar
// owns no position; it reads the viewport, the offset and the content size on every frame and
// writes the offset back while the user clicks or drags. Offsets are 0 at the start and negative
// as the content moves up or left.
//
//   SharedScrollbarHandle bar = scrollbar_handle(scroll_handle);   // kept by the view
//   Scrollbar(bar).axis(ScrollbarAxis::Vertical)
//
// The framework's three scroll sources have ready-made handles; any other source implements the
// interface itself. UI thread only.
#pragma once

#include <memory>

#include "zoda/base/geometry.h"

namespace zoda::element::scroll_handle {
class ScrollHandle;
}
namespace zoda::element::list_element {
class ListState;
}
namespace zoda::element::uniform_list_element {
class UniformListScrollHandle;
}

namespace dedo_rive::scrollbar {

using zoda::Bounds;
using zoda::Pixels;
using zoda::Point;
using zoda::Size;

class ScrollbarHandle {
 public:
  virtual ~ScrollbarHandle() = default;

  // Window-space bounds of the visible area.
  virtual Bounds<Pixels> viewport_bounds() const = 0;
  virtual Point<Pixels> offset() const = 0;
  virtual void set_offset(Point<Pixels> offset) = 0;
  // The full size of the content.
  virtual Size<Pixels> content_size() const = 0;
  // A thumb drag begins and ends; sources that measure lazily hold their size still meanwhile.
  virtual void start_drag() {}
  virtual void end_drag() {}
};

using SharedScrollbarHandle = std::shared_ptr<ScrollbarHandle>;

// An overflowing div's scroll handle: content = largest offset plus the viewport's size.
SharedScrollbarHandle scrollbar_handle(const zoda::element::scroll_handle::ScrollHandle& handle);
// A list's state, through its scrollbar operations (a drag freezes the measured height).
SharedScrollbarHandle scrollbar_handle(const zoda::element::list_element::ListState& state);
// A uniform list, through its base scroll handle.
SharedScrollbarHandle scrollbar_handle(const zoda::element::uniform_list_element::UniformListScrollHandle& handle);

}  // namespace dedo_rive::scrollbar

namespace dedo_rive {
using scrollbar::scrollbar_handle;
using scrollbar::ScrollbarHandle;
using scrollbar::SharedScrollbarHandle;
}  // namespace dedo_rive
