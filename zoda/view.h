// Views held without their type: a view entity and the render function of its type.
#pragma once

#include <optional>
#include <utility>

#include "zoda/app/entity_map.h"
#include "zoda/fwd.h"

namespace zoda::element::any_element {
class AnyElement;
}
namespace zoda::element {
using any_element::AnyElement;
}

namespace zoda::view {

class AnyView {
 public:
  // Renders the view held by `view` into a new element tree.
  using RenderFn = element::AnyElement (*)(const AnyView& view, Window& window, App& app);

  template <class V>
  AnyView(Entity<V> entity)  // NOLINT: a typed view converts implicitly
      : entity_(std::move(entity).into_any()) {}

  // A view of the entity drawn by `render`.
  AnyView(AnyEntity entity, RenderFn render) : entity_(std::move(entity)), render_(render) {}

  const AnyEntity& entity() const { return entity_; }
  EntityId entity_id() const { return entity_.entity_id(); }
  TypeId entity_type() const { return entity_.entity_type(); }
  // The render function of the view's type; it is installed with the views' rendering.
  RenderFn render_fn() const { return render_; }

  // The view as an Entity<V>, when it is one.
  template <class V>
  std::optional<Entity<V>> downcast() const {
    return entity_.template downcast<V>();
  }

 private:
  AnyEntity entity_;
  RenderFn render_ = nullptr;
};

}  // namespace zoda::view

namespace zoda {
using view::AnyView;
}
