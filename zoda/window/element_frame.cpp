// The window's per-frame element state: the layout engine and its bridge, the dispatch tree
// being built, and the focus prepaint found; the accessibility tree is the window record's.
#include <cmath>
#include <optional>
#include <utility>

#include "zoda/app.h"
#include "zoda/error.h"
#include "zoda/keymap.h"
#include "zoda/layout_engine.h"
#include "zoda/style.h"
#include "zoda/window.h"
#include "zoda/window/a11y.h"
#include "zoda/window/device_pixels.h"
#include "zoda/window/dispatch.h"

namespace zoda::window {

namespace detail {
struct ElementFrame {
  explicit ElementFrame(Rc<RefCell<keymap::Keymap>> keymap) : dispatch_tree(std::move(keymap)) {}

  std::optional<layout_engine::LayoutEngine> layout_engine{std::in_place};  // lent out while computing
  dispatch::DispatchTree dispatch_tree;
  std::optional<FocusId> focus;
};
}  // namespace detail

namespace {
[[noreturn]] void layout_engine_lent() { fatal("the window's layout engine is in use by a layout computation"); }
[[noreturn]] void no_element_frame() { fatal("the window has not begun building a frame"); }
}  // namespace

void Window::ElementFrameDeleter::operator()(detail::ElementFrame* frame) const { delete frame; }

detail::ElementFrame& Window::element_frame() {
  if (!element_frame_) no_element_frame();
  return *element_frame_;
}

void Window::begin_element_frame(bool build_a11y, App& app) {
  if (!element_frame_) element_frame_.reset(new detail::ElementFrame(app.keymap()));
  detail::ElementFrame& frame = *element_frame_;
  if (!frame.layout_engine) layout_engine_lent();
  frame.layout_engine->clear();
  frame.dispatch_tree.clear();
  frame.focus.reset();
  set_a11y_building(build_a11y);
  if (build_a11y) a11y().begin_frame();
}

layout_engine::LayoutId Window::request_layout(style::Style style, std::span<const layout_engine::LayoutId> children,
                                               App&) {
  detail::ElementFrame& frame = element_frame();
  if (!frame.layout_engine) layout_engine_lent();
  return frame.layout_engine->request_layout(std::move(style), rem_size(), scale_factor(), children);
}

layout_engine::LayoutId Window::request_measured_layout(style::Style style, layout_engine::MeasureCallback measure,
                                                        App&) {
  detail::ElementFrame& frame = element_frame();
  if (!frame.layout_engine) layout_engine_lent();
  return frame.layout_engine->request_measured_layout(std::move(style), rem_size(), scale_factor(),
                                                      std::move(measure));
}

void Window::compute_layout(layout_engine::LayoutId id, Size<layout_engine::AvailableSpace> available, App& app) {
  detail::ElementFrame& frame = element_frame();
  if (!frame.layout_engine) layout_engine_lent();
  // Lent out for the computation, so that measure callbacks may use the window; put back also
  // when a measurement fails.
  struct PutBack {
    detail::ElementFrame& frame;
    std::optional<layout_engine::LayoutEngine> engine;
    ~PutBack() { frame.layout_engine = std::move(engine); }
  } lent{frame, std::exchange(frame.layout_engine, std::nullopt)};
  lent.engine->compute_layout(id, available, scale_factor(), *this, app);
}

Bounds<Pixels> Window::layout_bounds(layout_engine::LayoutId id) {
  detail::ElementFrame& frame = element_frame();
  if (!frame.layout_engine) layout_engine_lent();
  float scale = scale_factor();
  Bounds<Pixels> bounds = frame.layout_engine->layout_bounds(id, scale);
  Point<Pixels> offset = element_offset();
  bounds.origin.x = bounds.origin.x + Pixels(device_pixels::snap(offset.x.value, scale) / scale);
  bounds.origin.y = bounds.origin.y + Pixels(device_pixels::snap(offset.y.value, scale) / scale);
  return bounds;
}

dispatch::DispatchTree& Window::next_frame_dispatch_tree() { return element_frame().dispatch_tree; }
std::optional<FocusId> Window::next_frame_focus() const {
  return element_frame_ ? element_frame_->focus : std::nullopt;
}
void Window::set_next_frame_focus(std::optional<FocusId> focus) { element_frame().focus = focus; }

}  // namespace zoda::window
