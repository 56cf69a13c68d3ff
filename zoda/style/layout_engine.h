// The window's layout engine: where element styles meet the flexbox, grid and block engine.
//
// During a frame, elements request layout nodes bottom-up (a node for a style with children, or a
// leaf whose content a callback measures), the window computes each root for the space it offers
// and elements read back their rectangles. Styles and measurements are logical `Pixels` on this
// side and whole device pixels inside the engine: every length is scaled by the window's scale
// factor and snapped (nearest, halves toward zero), measured sizes are rounded up. Rectangles are
// relative to the top of their layout tree, snapped by their edges so that neighbours still touch,
// and cached for the frame. `clear` ends the frame: ids issued before it are invalid.
//
// UI thread only. While `compute_layout` runs, measure callbacks must not use this engine (the
// window lends it out for the call).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "zoda/base/callback.h"
#include "zoda/fwd.h"
#include "zoda/base/geometry.h"

namespace zoda::style {
struct Style;
}
namespace zoda_layout {
struct Style;
struct Length;
template <class T>
struct Edges;
}  // namespace zoda_layout

namespace zoda::layout_engine {

// One layout node, valid from its request until the next `clear`. Compares and hashes as its
// 64-bit value.
struct LayoutId {
  uint64_t value = 0;
  friend constexpr bool operator==(LayoutId, LayoutId) = default;
};

// The space offered along one axis: a definite length, or the content's minimum or maximum size.
struct AvailableSpace {
  enum class Kind : uint8_t { Definite, MinContent, MaxContent };
  Kind kind = Kind::MaxContent;
  Pixels value;

  static constexpr AvailableSpace definite(Pixels v) { return {Kind::Definite, v}; }
  static constexpr AvailableSpace min_content() { return {Kind::MinContent, Pixels()}; }
  static constexpr AvailableSpace max_content() { return {Kind::MaxContent, Pixels()}; }
  friend constexpr bool operator==(AvailableSpace, AvailableSpace) = default;
};

// Measures a leaf's content, in logical pixels: given the width and height the layout already
// fixed (if any) and the space available, it returns the content size. Negative and NaN parts
// count as zero. Called only inside `compute_layout`, with the window and app passed there.
//
// A thin front over `Callback`: g++ 12's move-only function cannot name reference parameters of
// a type that is only declared (as `Window` and `App` are here), so the box holds pointers.
class MeasureCallback {
 public:
  using Known = Size<std::optional<Pixels>>;
  using Available = Size<AvailableSpace>;

  MeasureCallback() = default;
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, MeasureCallback> &&
             std::is_invocable_r_v<Size<Pixels>, F&, Known, Available, Window&, App&>)
  MeasureCallback(F&& f)
      : fn_([f = std::forward<F>(f)](Known known, Available available, Window* window, App* app) mutable {
          return f(known, available, *window, *app);
        }) {}

  Size<Pixels> operator()(Known known, Available available, Window& window, App& app) {
    return fn_(known, available, &window, &app);
  }
  explicit operator bool() const { return bool(fn_); }

 private:
  Callback<Size<Pixels>(Known, Available, Window*, App*)> fn_;
};

// What a measured leaf carries: its callback.
struct NodeContext {
  MeasureCallback measure;
};

class LayoutEngine {
 public:
  using ui_thread_only = void;

  LayoutEngine();
  ~LayoutEngine();
  LayoutEngine(LayoutEngine&& other) noexcept;
  LayoutEngine& operator=(LayoutEngine&& other) noexcept;

  // A node with `children` in this order (each becomes its child), or a leaf without children.
  // A child that is not a node of this frame is fatal.
  LayoutId request_layout(const style::Style& style, Pixels rem_size, float scale_factor, std::span<const LayoutId> children);
  // A leaf whose content size `measure` gives.
  LayoutId request_measured_layout(const style::Style& style, Pixels rem_size, float scale_factor, MeasureCallback measure);

  // Lays out the tree below `id` in `available` (logical pixels) at the window's scale factor,
  // calling measure callbacks with `window` and `app`. Every rectangle of the subtree cached in
  // this frame is forgotten first, so a root computed again for other space reports the new
  // layout; only a computation that repeats the one just before (same root, space and scale,
  // no node requested with children and no style stretched since) keeps them, as they are the
  // same.
  void compute_layout(LayoutId id, Size<AvailableSpace> available, float scale_factor, Window& window, App& app);

  // The node's rectangle relative to the top of its layout tree, in logical pixels, its edges
  // snapped to device pixels. Cached for the frame, with the node's ancestors.
  Bounds<Pixels> layout_bounds(LayoutId id, float scale_factor);

  // Makes the node's auto width and auto height definite at `size`; other sizes stay.
  void stretch_auto_size_to_fill(LayoutId id, Size<Pixels> size, float scale_factor);

  // Forgets every node and rectangle; storage is kept for the next frame.
  void clear();

  // How many rectangles this frame has cached (for tests and diagnostics).
  size_t cached_rectangles() const;

  struct State;

 private:
  // Converts the style for the engine, kept until the next call; answers whether the engine's
  // previous style is already the same.
  bool convert(const style::Style& style, Pixels rem_size, float scale_factor);

  State* state_;
};

// Snapping to whole device pixels: nearest, halves toward zero, sign kept (2.5 → 2, 2.51 → 3,
// -2.5 → -2).
float snap(float device_pixels);

// Styles in the engine's terms, in device pixels: lengths scaled and snapped (rems times
// `rem_size` first), fractions kept as fractions, auto kept where the field allows it. The engine
// types are declared in "zoda_layout/layout.h"; include it to use the results.
zoda_layout::Style to_layout(const style::Style& style, Pixels rem_size, float scale_factor);
// Insets and margins (auto allowed, negative kept).
zoda_layout::Edges<zoda_layout::Length> to_layout(const Edges<Length>& edges, Pixels rem_size, float scale_factor);
// Border widths: zero stays zero; any other width is at least one device pixel.
zoda_layout::Edges<zoda_layout::Length> border_widths_to_layout(const Edges<AbsoluteLength>& widths, Pixels rem_size,
                                                                float scale_factor);

}  // namespace zoda::layout_engine

template <>
struct std::hash<zoda::layout_engine::LayoutId> {
  size_t operator()(zoda::layout_engine::LayoutId id) const noexcept { return std::hash<uint64_t>{}(id.value); }
};

namespace zoda {
using layout_engine::AvailableSpace;
using layout_engine::LayoutEngine;
using layout_engine::LayoutId;
using layout_engine::MeasureCallback;
}  // namespace zoda
