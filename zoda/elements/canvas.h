// `canvas`: an element that draws through the window's paint operations without an element type
// of its own. It is laid out from its style like any leaf (it never measures what it draws),
// calls the prepaint callback once with its bounds and hands that callback's result to the paint
// callback, which runs above the canvas's background and below its border.
//
//   canvas([](Bounds<Pixels> b, Window& w, App&) { return w.insert_hitbox(b, HitboxMode::Block); },
//          [](Bounds<Pixels> b, Hitbox hitbox, Window& w, App&) { ... }).size_full()
//
// With a prepaint callback that returns nothing, the paint callback takes (bounds, window, app).
// UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "zoda/base/callback.h"
#include "zoda/base/geometry.h"
#include "zoda/element/drawable.h"
#include "zoda/style/style.h"
#include "zoda/style/styled.h"

namespace zoda::element::canvas_element {

using inspector::InspectorElementId;
using layout_engine::LayoutId;

namespace detail {
// A leaf node for the default style refined by `refinement`; the computed style goes to `out`.
LayoutId request_canvas_layout(const style::StyleRefinement& refinement, style::Style& out, Window& window, App& app);
// Paints the style's decorations around `content`.
void paint_canvas_style(const style::Style& style, const Bounds<Pixels>& bounds, Window& window, App& app,
                        FnRef<void(Window&, App&)> content);
[[noreturn]] void prepaint_taken();  // "canvas prepainted twice"
[[noreturn]] void paint_taken();     // "canvas painted without its prepaint"
}  // namespace detail

template <class T>
class Canvas : public ElementDefaults, public Styled<Canvas<T>> {
  static constexpr bool kHasValue = !std::is_void_v<T>;
  using Value = std::conditional_t<kHasValue, T, NoState>;

 public:
  using PrepaintFn = Callback<T(Bounds<Pixels>, Window&, App&)>;
  using PaintFn = std::conditional_t<kHasValue, Callback<void(Bounds<Pixels>, Value, Window&, App&)>,
                                     Callback<void(Bounds<Pixels>, Window&, App&)>>;
  using RequestLayoutState = std::unique_ptr<style::Style>;
  using PrepaintState = std::optional<Value>;

  Canvas(PrepaintFn prepaint, PaintFn paint)
      : prepaint_(std::move(prepaint)), paint_(std::move(paint)), style_(std::make_unique<style::StyleRefinement>()) {}
  Canvas(Canvas&&) noexcept = default;
  Canvas& operator=(Canvas&&) noexcept = default;

  style::StyleRefinement& style() { return *style_; }

  std::pair<LayoutId, RequestLayoutState> request_layout(const GlobalElementId*, const InspectorElementId*,
                                                         Window& window, App& app) {
    auto computed = std::make_unique<style::Style>();
    LayoutId id = detail::request_canvas_layout(*style_, *computed, window, app);
    return {id, std::move(computed)};
  }

  PrepaintState prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds,
                         RequestLayoutState&, Window& window, App& app) {
    if (!prepaint_) detail::prepaint_taken();
    PrepaintFn once = std::exchange(prepaint_, nullptr);
    if constexpr (kHasValue) {
      return PrepaintState(once(bounds, window, app));
    } else {
      once(bounds, window, app);
      return PrepaintState(NoState{});
    }
  }

  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, RequestLayoutState& style,
             PrepaintState& value, Window& window, App& app) {
    if (!paint_ || !value) detail::paint_taken();
    PaintFn once = std::exchange(paint_, nullptr);
    Value taken = std::move(*value);
    value.reset();
    detail::paint_canvas_style(*style, bounds, window, app, [&](Window& w, App& a) {
      if constexpr (kHasValue) once(bounds, std::move(taken), w, a);
      else once(bounds, w, a);
    });
  }

 private:
  PrepaintFn prepaint_;
  PaintFn paint_;
  std::unique_ptr<style::StyleRefinement> style_;
};

// The canvas of the prepaint callback's result type.
template <class Prepaint, class Paint>
auto canvas(Prepaint prepaint, Paint paint) {
  using T = std::invoke_result_t<Prepaint&, Bounds<Pixels>, Window&, App&>;
  return Canvas<T>(typename Canvas<T>::PrepaintFn(std::move(prepaint)), typename Canvas<T>::PaintFn(std::move(paint)));
}

}  // namespace zoda::element::canvas_element

namespace zoda::element {
using canvas_element::canvas;
using canvas_element::Canvas;
}  // namespace zoda::element

namespace zoda {
using element::canvas;
using element::Canvas;
}  // namespace zoda
