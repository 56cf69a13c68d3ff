/*
 * Adapts the framework's three scroll sources to the one interface the scrollbar drives. Each
 * adapter holds its source and forwards every call to it, caching nothing, so a frame reads the
 * source's current values. The factories at the end hide the adapter types behind a shared
 * pointer, which the last paint's record also holds for its handlers.
 */
#include "kit/base/scrollbar/scrollbar_handle.h"

#include "zoda/elements/list.h"
#include "zoda/elements/scroll_handle.h"
#include "zoda/elements/uniform_list.h"

namespace dedo_rive::scrollbar {

namespace {

Size<Pixels> plus(Size<Pixels> size, Size<Pixels> more) {
  return {size.width + more.width, size.height + more.height};
}

class DivScrollbar final : public ScrollbarHandle {
 public:
  explicit DivScrollbar(zoda::ScrollHandle handle) : handle_(std::move(handle)) {}
  Bounds<Pixels> viewport_bounds() const override { return handle_.bounds(); }
  Point<Pixels> offset() const override { return handle_.offset(); }
  void set_offset(Point<Pixels> offset) override { handle_.set_offset(offset); }
  // The sources report how far they scroll, not how long they are: a viewport 300 high with a
  // largest offset of 500 makes content 800. The thumb arithmetic subtracts the viewport again.
  Size<Pixels> content_size() const override { return plus(handle_.max_offset(), handle_.bounds().size); }

 private:
  zoda::ScrollHandle handle_;
};

class ListScrollbar final : public ScrollbarHandle {
 public:
  explicit ListScrollbar(zoda::ListState state) : state_(std::move(state)) {}
  Bounds<Pixels> viewport_bounds() const override { return state_.viewport_bounds(); }
  Point<Pixels> offset() const override { return state_.scroll_px_offset_for_scrollbar(); }
  // Also reached by a press on the bare track, which moves the list without a start_drag before
  // it.
  void set_offset(Point<Pixels> offset) override { state_.set_offset_from_scrollbar(offset); }
  Size<Pixels> content_size() const override {
    Point<Pixels> max = state_.max_offset_for_scrollbar();
    return plus(state_.viewport_bounds().size, {max.x, max.y});
  }
  // A drag calls this before its first set_offset, and end_drag after its last one. The other two
  // adapters keep the interface's empty versions.
  void start_drag() override { (void)state_.scrollbar_drag_started(); }
  void end_drag() override { state_.scrollbar_drag_ended(); }

 private:
  zoda::ListState state_;
};

class UniformListScrollbar final : public ScrollbarHandle {
 public:
  explicit UniformListScrollbar(zoda::UniformListScrollHandle handle) : handle_(std::move(handle)) {}
  Bounds<Pixels> viewport_bounds() const override { return handle_.base_handle().bounds(); }
  Point<Pixels> offset() const override { return handle_.offset(); }
  void set_offset(Point<Pixels> offset) override { handle_.set_offset(offset); }
  Size<Pixels> content_size() const override {
    zoda::ScrollHandle base = handle_.base_handle();
    // Both sizes come from the base handle, while offsets go through the list's own handle.
    return plus(base.max_offset(), base.bounds().size);
  }

 private:
  zoda::UniformListScrollHandle handle_;
};

}  // namespace

SharedScrollbarHandle scrollbar_handle(const zoda::element::scroll_handle::ScrollHandle& handle) {
  return std::make_shared<DivScrollbar>(handle);
}

SharedScrollbarHandle scrollbar_handle(const zoda::element::list_element::ListState& state) {
  return std::make_shared<ListScrollbar>(state);
}

SharedScrollbarHandle scrollbar_handle(const zoda::element::uniform_list_element::UniformListScrollHandle& handle) {
  return std::make_shared<UniformListScrollbar>(handle);
}

}  // namespace dedo_rive::scrollbar
