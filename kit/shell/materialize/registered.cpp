// Host-registered components: the runtime's registry entry draws the node, given factories for
// the subtrees of the node's children and slots; an unknown entry or a failure draws a short text
// instead.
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
#include "kit/shell/materialize/materialize.h"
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

// The factory of the subtree under `node`, drawn as a child of the registered node.
component_registry::ElementFactory factory(const RenderContext& cx, uint32_t node, zoda::Hsla color) {
  return SubtreeElementFactory::make(cx.runtime().downgrade(),
                                     cx.drawing.snapshot ? cx.drawing.snapshot->downgrade()
                                                         : zoda::WeakRc<engine::quickjs::SnapshotInner>(),
                                     node, color, cx.depth + 1);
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
  component_registry::MaterializeContext context{
      name, spec->props, element_id(parts.resolved.behavior, cx.node), parts.resolved.base,
      parts.resolved.behavior.disabled, parts.resolved.behavior.selected, {}, {},
      NEXT_MATERIALIZE_REQUEST_ID.fetch_add(1), cx.window, cx.app, cx.runtime().downgrade()};
  if (node)
    for (uint32_t child : node->children) context.children.push_back(factory(cx, child, parts.color));
  for (const auto& [slot, target] : parts.resolved.slots)
    context.slots.emplace_back(std::string(slot), factory(cx, target, parts.color));
  const component_registry::ComponentElementFactory element_factory =
      component_registry::ComponentElementFactory::make(entry.materializer);
  std::expected<zoda::AnyElement, std::string> element = element_factory.build(context);
  if (element) return std::move(*element);
  MIRVO_ERROR(TARGET, "failed to materialize `{}`: {}", name, element.error());
  record_factory_error(fmt::format("failed to materialize `{}`: {}", name, element.error()));
  return text_box(fmt::format("Failed to render {}", name));
}

}  // namespace rizi_vivuz::materialize
