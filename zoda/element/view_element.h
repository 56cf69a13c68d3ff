// Views and components as elements. A view is an entity whose state type implements `Render`;
// a component is a value whose type implements `RenderOnce`, consumed by its render. Both take
// part in the phase machine through one element type, `ViewElement<V>`, which hands each phase
// to one of six shared functions (element/view_element.cpp): the view functions for elements
// that carry an entity id, the component functions for those that do not. The per-type code is
// the render callback that turns the element's value into an element, once.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "zoda/app/app.h"
#include "zoda/base/box.h"
#include "zoda/base/callback.h"
#include "zoda/element/any_element.h"
#include "zoda/style/style.h"
#include "zoda/base/type_tag.h"
#include "zoda/view.h"

namespace zoda::element::view_traits {

// A view's state: `render(Window&, Context<T>&)` yields something that converts into an element.
template <class T>
concept Render = requires(T& state, Window& window, app::Context<T>& cx) { state.render(window, cx); };

// A component: `std::move(c).render(Window&, App&)` consumes it and yields something that converts
// into an element.
template <class T>
concept RenderOnce = !Render<T> && requires(T&& component, Window& window, App& app) {
  std::move(component).render(window, app);
};

}  // namespace zoda::element::view_traits

namespace zoda::element {
using view_traits::Render;
using view_traits::RenderOnce;
}  // namespace zoda::element

namespace zoda::view {

using element::AnyElement;
using element::GlobalElementId;
using inspector::InspectorElementId;
using layout_engine::LayoutId;
using style::StyleRefinement;

// The element's render callback, borrowed by the phase functions that may render.
using RenderCallback = FnRef<AnyElement(Window&, App&)>;

// A component's type name, entered on the element-id stack in each of its phases, with the hash
// of that id (made once per type).
struct ComponentName {
  std::string_view name;
  size_t hash = 0;
};

namespace detail {
size_t component_name_hash(std::string_view type_name);
[[noreturn]] void absent_value();  // "called `Option::unwrap()` on a `None` value"
[[noreturn]] void view_type_mismatch(const AnyView& view);
[[noreturn]] void not_a_render_view(std::string_view type_name);
// Leases the entity out of the application for one update and renders its state there.
AnyElement render_entity(EntityId id, std::string_view type_name, FnRef<AnyElement(Box& state, App& app)> render_state,
                         App& app);
}  // namespace detail

// ---- rendering a value of each view kind (consumes it; handles are released on return)

template <element::Render V>
AnyElement render_view(Entity<V> view, Window& window, App& app) {
  return detail::render_entity(
      view.entity_id(), type_name_v<V>,
      [&](Box& state, App& leased) {
        V& typed = state.downcast<V>();
        app::Context<V> cx(leased, view);
        return element::into_any_element(typed.render(window, cx));
      },
      app);
}

inline AnyElement render_view(AnyView view, Window& window, App& app) { return view.render_fn()(view, window, app); }

template <element::RenderOnce C>
AnyElement render_view(C component, Window& window, App& app) {
  return element::into_any_element(std::move(component).render(window, app));
}

template <class V>
AnyElement any_view::render(const AnyView& view, Window& window, App& app) {
  if constexpr (element::Render<V>) {
    std::expected<Entity<V>, AnyView> typed = AnyView(view.entity(), view.render_fn()).template downcast<V>();
    if (!typed) detail::view_type_mismatch(typed.error());
    return render_view(std::move(*typed), window, app);
  } else {
    detail::not_a_render_view(type_name_v<V>);
  }
}

// ---- the six phase functions: views (with an entity id) and components

std::pair<LayoutId, std::optional<AnyElement>> request_layout_view(EntityId view_id, const StyleRefinement* cache_style,
                                                                   Window& window, App& app, RenderCallback render);
std::optional<AnyElement> prepaint_view(EntityId view_id, bool self_contained, const GlobalElementId* global_id,
                                        const Bounds<Pixels>& bounds, std::optional<AnyElement>& rendered,
                                        Window& window, App& app, RenderCallback render);
void paint_view(EntityId view_id, bool cached, const GlobalElementId* global_id, std::optional<AnyElement>& prepainted,
                Window& window, App& app);
std::pair<LayoutId, std::optional<AnyElement>> request_layout_component(ComponentName name, Window& window, App& app,
                                                                        RenderCallback render);
std::optional<AnyElement> prepaint_component(ComponentName name, std::optional<AnyElement>& rendered, Window& window,
                                             App& app);
void paint_component(ComponentName name, std::optional<AnyElement>& prepainted, Window& window, App& app);

// The element of a view (V = Entity<T> or AnyView, with an entity id) or of a component (no
// entity id). The entity id alone chooses the path, in every phase.
template <class V>
class ViewElement : public element::ElementDefaults {
 public:
  using RequestLayoutState = std::optional<AnyElement>;
  using PrepaintState = std::optional<AnyElement>;

  ViewElement(std::optional<StyleRefinement> cache_style, V view, std::optional<EntityId> entity_id,
              bool self_contained = false)
      : cache_style_(std::move(cache_style)), view_(std::move(view)), entity_id_(entity_id),
        self_contained_(self_contained) {}
  // A component without a cache style, moved in once.
  ViewElement(std::in_place_t, V&& component) : view_(std::in_place, std::move(component)) {}

  std::optional<ElementId> id() const {
    if (entity_id_) return ElementId::view(*entity_id_);
    return std::nullopt;
  }
  // A view's node carries its entity id; a component only hands its phases to its element.
  bool opens_dispatch_node() const { return entity_id_.has_value(); }
  const std::optional<StyleRefinement>& cache_style() const { return cache_style_; }
  bool self_contained() const { return self_contained_; }
  std::optional<EntityId> entity_id() const { return entity_id_; }
  // Whether the value is still waiting to be rendered.
  bool holds_view() const { return view_.has_value(); }

  std::pair<LayoutId, RequestLayoutState> request_layout(const GlobalElementId*, const InspectorElementId*,
                                                         Window& window, App& app) {
    auto render = [this](Window& w, App& a) { return render_once(w, a); };
    if (entity_id_)
      return request_layout_view(*entity_id_, cache_style_ ? &*cache_style_ : nullptr, window, app, render);
    return request_layout_component(component_name(), window, app, render);
  }
  PrepaintState prepaint(const GlobalElementId* global_id, const InspectorElementId*, Bounds<Pixels> bounds,
                         RequestLayoutState& rendered, Window& window, App& app) {
    auto render = [this](Window& w, App& a) { return render_once(w, a); };
    if (entity_id_) return prepaint_view(*entity_id_, self_contained_, global_id, bounds, rendered, window, app, render);
    return prepaint_component(component_name(), rendered, window, app);
  }
  void paint(const GlobalElementId* global_id, const InspectorElementId*, Bounds<Pixels>, RequestLayoutState&,
             PrepaintState& prepainted, Window& window, App& app) {
    if (entity_id_) return paint_view(*entity_id_, cache_style_.has_value(), global_id, prepainted, window, app);
    paint_component(component_name(), prepainted, window, app);
  }

 private:
  AnyElement render_once(Window& window, App& app) {
    if (!view_) detail::absent_value();
    if constexpr (element::RenderOnce<V>) {
      // Consumed where it lies: a component is large, and moving it out first costs a move and
      // a destruction per component and frame. The husk goes once its render returns.
      struct Spent {
        std::optional<V>& view;
        ~Spent() { view.reset(); }
      } spent{view_};
      return element::into_any_element(std::move(*view_).render(window, app));
    } else {
      V view = std::move(*view_);
      view_.reset();
      return render_view(std::move(view), window, app);
    }
  }

  static ComponentName component_name() {
    static const size_t hash = detail::component_name_hash(type_name_v<V>);
    return ComponentName{type_name_v<V>, hash};
  }

  std::optional<StyleRefinement> cache_style_;
  std::optional<V> view_;
  std::optional<EntityId> entity_id_;
  bool self_contained_ = false;
};

inline ViewElement<AnyView> AnyView::into_element() && {
  EntityId id = entity_id();
  return ViewElement<AnyView>(std::nullopt, std::move(*this), id);
}

inline ViewElement<AnyView> AnyView::cached(StyleRefinement style) && {
  EntityId id = entity_id();
  return ViewElement<AnyView>(std::move(style), std::move(*this), id);
}

inline ViewElement<AnyView> AnyView::cached_self_contained(StyleRefinement style) && {
  EntityId id = entity_id();
  return ViewElement<AnyView>(std::move(style), std::move(*this), id, true);
}

}  // namespace zoda::view

namespace zoda::element::any_element {

template <class V>
struct IntoElementTrait<Entity<V>> {
  static AnyElement into_any_element(Entity<V>&& view) {
    EntityId id = view.entity_id();
    return into_any(zoda::view::ViewElement<Entity<V>>(std::nullopt, std::move(view), id));
  }
};

template <class C>
  requires RenderOnce<C>
struct IntoElementTrait<C> {
  static AnyElement into_any_element(C&& component) {
    // Made where it will lie: a component is moved once on its way there.
    return detail::emplace_element<zoda::view::ViewElement<C>>(std::in_place, std::move(component));
  }
};

}  // namespace zoda::element::any_element

namespace zoda {
using view::ViewElement;
}
