// Views held without their type: a view entity and the render function of its type. The typed
// rendering glue (Render, RenderOnce, view elements) is in zoda/element/view_element.h, which
// zoda/app/app.h brings in so that every typed view erased into an `AnyView` finds its render
// function.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "zoda/app/entity_map.h"
#include "zoda/fwd.h"

namespace zoda::element::any_element {
class AnyElement;
}
namespace zoda::element {
using any_element::AnyElement;
}
namespace zoda::style {
struct StyleRefinement;
}

namespace zoda::view {

class AnyView;
template <class V>
class ViewElement;

namespace any_view {
// The render function stored for views of state type V (defined in zoda/element/view_element.h):
// renders the view's entity as a V inside one update of it; fatal, showing the view, when the
// entity is not a V.
template <class V>
element::AnyElement render(const AnyView& view, Window& window, App& app);
}  // namespace any_view

class AnyView {
 public:
  // Renders the view held by `view` into a new element tree.
  using RenderFn = element::AnyElement (*)(const AnyView& view, Window& window, App& app);

  template <class V>
  AnyView(Entity<V> entity)  // NOLINT: a typed view converts implicitly
      : entity_(std::move(entity).into_any()), render_(&any_view::render<V>) {}
  AnyView(AnyEntity entity, RenderFn render) : entity_(std::move(entity)), render_(render) {}

  const AnyEntity& entity() const { return entity_; }
  EntityId entity_id() const { return entity_.entity_id(); }
  TypeId entity_type() const { return entity_.entity_type(); }
  RenderFn render_fn() const { return render_; }

  // The view as an Entity<V>, when it is one.
  template <class V>
  std::optional<Entity<V>> downcast() const& {
    return entity_.template downcast<V>();
  }
  // The view as an Entity<V>; the view itself, unchanged, when it is not one.
  template <class V>
  std::expected<Entity<V>, AnyView> downcast() && {
    if (entity_type() != type_id<V>()) return std::unexpected(std::move(*this));
    return *std::move(entity_).template downcast<V>();
  }

  // A view element without a cache style (zoda/element/view_element.h).
  ViewElement<AnyView> into_element() &&;
  // A view element laid out from `style` that replays its last frame while nothing it depends
  // on changed (zoda/element/view_element.h).
  ViewElement<AnyView> cached(style::StyleRefinement style) &&;
  // The same for a view whose output depends on nothing an enclosing view renders (its own
  // state, the entities it reads and the cache key alone): it replays also in a frame where a
  // view around it renders, and renders again only when itself notified or the whole window is
  // redrawn.
  ViewElement<AnyView> cached_self_contained(style::StyleRefinement style) &&;

  // "AnyView { entity: AnyEntity { entity_id: 4294967297 }, render: 0x55d0c1a2b3c0 }"
  std::string debug_string() const;

 private:
  AnyEntity entity_;
  RenderFn render_ = nullptr;
};

}  // namespace zoda::view

namespace zoda {
using view::AnyView;
}
