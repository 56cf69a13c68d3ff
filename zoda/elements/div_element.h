// `Div`, the general container: a box that is styled, laid out with its children, hit-tested,
// scrolled, focused and listened to. Everything apart from the children lives in its
// `Interactivity` record (element/interactivity.h); `div()` makes an empty one.
//
//   div().id("list").overflow_y_scroll().child(div().on_mouse_move(...))
//
// UI thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <type_traits>
#include <utility>

#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"
#include "zoda/elements/image_cache.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/base/small_vec.h"
#include "zoda/style/styled.h"


namespace zoda::element::div_element {

using inspector::InspectorElementId;
using interactivity::Interactivity;
using layout_engine::LayoutId;

// What request layout hands to prepaint and paint: the children's layout ids in child order.
struct DivFrameState {
  SmallVec<LayoutId, 2> child_layout_ids;
};

class Div : public ElementDefaults,
            public Styled<Div>,
            public InteractiveElement<Div>,
            public ParentElement<Div> {
 public:
  using RequestLayoutState = DivFrameState;
  using PrepaintState = std::optional<Hitbox>;
  using PrepaintListener = Callback<void(std::span<const Bounds<Pixels>> child_bounds, Window&, App&)>;
  using PrepaintOrder = Callback<SmallVec<size_t, 8>(Window&, App&)>;
  // Gives the image cache that images inside the element load through.
  using ImageCacheProvider = Callback<img::AnyImageCache(Window&, App&)>;

  explicit Div(std::source_location location) : interactivity_(std::make_unique<Interactivity>(location)) {}
  Div(Div&&) noexcept = default;
  Div& operator=(Div&&) noexcept = default;

  Interactivity& interactivity() { return *interactivity_; }
  StyleRefinement& style() { return interactivity_->base_style_for_update(); }
  SmallVec<AnyElement, 2>& children_list() { return children_; }

  // Called after the children's prepaint with their bounds.
  Div&& on_children_prepainted(PrepaintListener listener) && {
    prepaint_listener_ = std::move(listener);
    return std::move(*this);
  }
  // The children are prepainted in the order this answers; children it leaves out follow in
  // child order, an index past the last child is skipped and one named twice counts once.
  Div&& with_prepaint_order(PrepaintOrder order) && {
    prepaint_order_ = std::move(order);
    return std::move(*this);
  }

  // Images inside load through the cache `provider` gives, asked anew in every phase.
  Div&& image_cache(ImageCacheProvider provider) && {
    image_cache_ = std::move(provider);
    return std::move(*this);
  }

  using InteractiveElement<Div>::id;
  std::optional<ElementId> id() const { return interactivity_->element_id; }
  std::optional<std::source_location> build_location() const { return interactivity_->source_location; }
  // The generic container role counts as none: such an element has no node of its own.
  std::optional<drawable::A11yRole> a11y_role() const;
  void write_a11y_info(drawable::A11yNode& node) const { interactivity_->write_a11y_info(node); }
  void a11y_synthetic_children(PrepaintState&, drawable::A11yChildSink& sink);

  std::pair<LayoutId, DivFrameState> request_layout(const GlobalElementId* global_id,
                                                    const InspectorElementId* inspector_id, Window& window, App& app);
  std::optional<Hitbox> prepaint(const GlobalElementId* global_id, const InspectorElementId* inspector_id,
                                 Bounds<Pixels> bounds, DivFrameState& frame, Window& window, App& app);
  void paint(const GlobalElementId* global_id, const InspectorElementId* inspector_id, Bounds<Pixels> bounds,
             DivFrameState& frame, std::optional<Hitbox>& hitbox, Window& window, App& app);

 private:
  std::optional<img::AnyImageCache> provided_image_cache(Window& window, App& app);
  void prepaint_children(Window& window, App& app);

  // Held apart, as the record is large and the element moves several times while a view builds it.
  std::unique_ptr<Interactivity> interactivity_;
  SmallVec<AnyElement, 2> children_;
  std::optional<PrepaintListener> prepaint_listener_;
  std::optional<ImageCacheProvider> image_cache_;
  std::optional<PrepaintOrder> prepaint_order_;
};

inline Div div(std::source_location location = std::source_location::current()) { return Div(location); }

}  // namespace zoda::element::div_element

namespace zoda::element {
using div_element::div;
using div_element::Div;
using div_element::DivFrameState;
}  // namespace zoda::element

namespace zoda {
using element::div;
using element::Div;
}  // namespace zoda
