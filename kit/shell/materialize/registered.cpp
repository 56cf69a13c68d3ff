// Host-registered components: the runtime's registry entry draws the node, given factories for
// the node's children and slots; an unknown entry or a failure draws a short text instead.
#include <fmt/core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "kit/shell/component_registry/materializer.h"
#include "kit/shell/engine/quickjs/ports.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/materialize/component.h"
#include "kit/shell/materialize/flex.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/thread_state.h"
#include "support/log.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"

namespace rizi_vivuz::materialize {

namespace {

// Process-wide: every materialize call takes the next number.
std::atomic<uint64_t> NEXT_MATERIALIZE_REQUEST_ID{0};

zoda::AnyElement text_box(std::string text) {
  return zoda::element::into_any_element(zoda::div().child(zoda::SharedString(std::move(text))));
}

// A factory for one node of the drawing; it builds only while `live` holds (the call it was
// handed to), as the drawing it reads lives no longer.
component_registry::ElementFactory factory(const std::shared_ptr<bool>& live, const RenderContext& cx, uint32_t node,
                                           zoda::Hsla color) {
  return [live, cx = &cx, node, color](zoda::Window* window, zoda::App* app)
             -> std::expected<zoda::AnyElement, std::string> {
    if (!window) return std::unexpected(std::string("render Window authority is unavailable"));
    if (!app) return std::unexpected(std::string("render App authority is unavailable"));
    if (!*live)
      return std::unexpected(std::string("this factory served a render that is over; build children while the "
                                         "component is materialized"));
    return materialize_node(RenderContext{cx->drawing, node, color, *window, *app, cx->depth + 1});
  };
}

}  // namespace

zoda::AnyElement materialize_registered_component(const RenderContext& cx, NodeParts parts) {
  const spec::RegisteredSpec* spec = parts.component.registered_spec();
  const std::string_view name = spec ? spec->name : parts.component.name();
  const component_registry::FrozenComponentRegistry& registry = cx.runtime()->components();
  if (!spec || spec->registry_id >= registry.components.size()) {
    MIRVO_ERROR(TARGET, "registered component `{}` has an unknown registry id {}", name, spec ? spec->registry_id : 0);
    return text_box(fmt::format("Unknown component: {}", name));
  }
  const component_registry::RegisteredComponent& entry = registry.components[spec->registry_id];
  const spec::SpecNode* node = cx.drawing.arena.node(cx.node);
  auto live = std::make_shared<bool>(true);
  component_registry::MaterializeContext context{
      name, spec->props, element_id(parts.resolved.behavior, cx.node), parts.resolved.base,
      parts.resolved.behavior.disabled, parts.resolved.behavior.selected, {}, {},
      NEXT_MATERIALIZE_REQUEST_ID.fetch_add(1), cx.window, cx.app, cx.runtime().downgrade()};
  if (node)
    for (uint32_t child : node->children) context.children.push_back(factory(live, cx, child, parts.color));
  for (const auto& [slot, target] : parts.resolved.slots)
    context.slots.emplace_back(std::string(slot), factory(live, cx, target, parts.color));
  const component_registry::ComponentElementFactory element_factory =
      component_registry::ComponentElementFactory::make(entry.materializer);
  std::expected<zoda::AnyElement, std::string> element = element_factory.build(context);
  *live = false;
  if (element) return std::move(*element);
  MIRVO_ERROR(TARGET, "failed to materialize `{}`: {}", name, element.error());
  record_factory_error(fmt::format("failed to materialize `{}`: {}", name, element.error()));
  return text_box(fmt::format("Failed to render {}", name));
}

}  // namespace rizi_vivuz::materialize
