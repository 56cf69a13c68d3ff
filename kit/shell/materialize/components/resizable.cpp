/*
 * Builds a resizable group by walking the node's children in the spec arena instead of using
 * elements already made from them. Panel nodes are resolved into parts, because `panel_of` needs
 * their recorded size, range and visibility, which a finished element no longer offers; other
 * children are materialized and handed to the group. The group then goes into a wrapper that
 * carries the styles. `orphan_panel` handles a panel that has no such group around it.
 */
#include "kit/shell/materialize/components/resizable.h"

#include <fmt/core.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kit/base/resizable/panel.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/size_observer.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"
#include "zoda/elements/div_element.h"

namespace rizi_vivuz::materialize::components::resizable {

namespace {

using dedo_rive::resizable::ResizablePanel;
using dedo_rive::resizable::ResizablePanelGroup;
using dedo_rive::resizable::ResizableState;

// A panel child as the script described it: its visibility, size and range, its base style and its
// materialized children.
ResizablePanel panel_of(ChildParts child) {
  warn_ignored_key(child.behavior, "resizable_panel");
  warn_unhonoured_a11y(child.behavior, "resizable_panel", {});
  if (child.states.any())
    warn(TARGET, "state styles on a resizable_panel are ignored; style an element inside it instead");
  ResizablePanel panel = dedo_rive::resizable_panel();
  // Visible unless the script said otherwise; a missing size or range below leaves the kit's own
  // default in place.
  panel.visible = child.behavior.panel_visible.value_or(true);
  if (child.behavior.panel_size) panel.initial_size = *child.behavior.panel_size;
  if (child.behavior.size_range) panel.size_range = {child.behavior.size_range->first, child.behavior.size_range->second};
  // An unstyled panel stays the kit's bare box.
  if (child.base != zoda::StyleRefinement{}) panel.style = zoda::make_rc<const zoda::StyleRefinement>(std::move(child.base));
  for (zoda::AnyElement& element : child.children) panel.children.push_back(std::move(element));
  return panel;
}

}  // namespace

zoda::AnyElement panel_group(const RenderContext& cx, NodeParts& parts) {
  const Resolved& r = parts.resolved;
  const auto* spec = std::get_if<spec::ResizableSpec>(&parts.component.payload);
  // A node without the expected payload falls back to a horizontal group with an empty id.
  const bool horizontal = !spec || spec->horizontal;
  const std::string_view name = horizontal ? "h_resizable" : "v_resizable";
  const std::string id = spec ? spec->id : std::string();
  warn_ignored_key(r.behavior, name);
  warn_unhonoured_a11y(r.behavior, name, {});
  const std::pair<std::string_view, bool> unsupported[] = {{"axis", r.behavior.axis.has_value()}};
  warn_unsupported(name, unsupported);

  ResizablePanelGroup group{zoda::ElementId(zoda::SharedString(id))};
  group.axis = horizontal ? dedo_rive::resizable::Axis::Horizontal : dedo_rive::resizable::Axis::Vertical;
  const spec::SpecNode* node = cx.drawing.arena.node(cx.node);
  const ChildSpecs specs{cx.drawing, parts.color, cx.depth};
  // A node absent from the arena gives an empty list, hence a group without panels.
  for (uint32_t child : node ? node->children : decltype(node->children){}) {
    const spec::SpecNode* c = cx.drawing.arena.node(child);
    // A child id that resolves to no node is skipped, and so is a panel whose parts cannot be
    // resolved.
    if (!c) continue;
    if (c->component.kind == spec::Kind::ResizablePanel) {
      std::optional<ChildParts> child_parts = specs.parts(child, cx.window, cx.app);
      if (child_parts) group.panels.push_back(panel_of(std::move(*child_parts)));
    } else {
      (void)std::move(group).child(materialize_node(cx.child(child, parts.color)));
    }
  }
  // The handler holds the runtime weakly and passes on the sizes of the whole group, not just the
  // panel that was dragged.
  if (r.behavior.on_resize) {
    (void)std::move(group).on_resize(zoda::make_rc<dedo_rive::resizable::OnResizeFn>(
        [weak = cx.runtime().downgrade(), callback = *r.behavior.on_resize](
            const zoda::Entity<ResizableState>& state, zoda::Window& window, zoda::App& app) {
          // A copy: the handler may draw again, which touches the state.
          const std::vector<float> sizes = state.read(app).sizes;
          dispatch_resize(weak, callback, sizes, window, app);
        }));
  }
  // The prefix keeps the wrapper's id apart from the group's: for the id `main`, the group is
  // `main` and the wrapper `rizi-vivuz-resizable:main`.
  zoda::element::Stateful<zoda::Div> wrapper =
      with_hover(zoda::div(), r.states).id(zoda::ElementId(zoda::SharedString(fmt::format("rizi-vivuz-resizable:{}", id))));
  with_active_and_focus(wrapper, r.states);
  Children children;
  // Built at layout, where its state is kept under the wrapper's element path.
  children.emplace_back(zoda::element::into_any_element(std::move(group)));
  return finish(std::move(wrapper), r.base, std::move(children));
}

// Keeps the base style, the hover style and the children; the recorded size, range and visibility
// are not read, since they have meaning only to a group.
zoda::AnyElement orphan_panel(NodeParts& parts) {
  const Resolved& r = parts.resolved;
  warn_unhonoured_a11y(r.behavior, "resizable_panel", {});
  error(TARGET,
              "a resizable_panel() outside an h_resizable()/v_resizable() cannot resize: its size and its drag handle "
              "both belong to the group. Rendered as a plain element instead");
  return finish(with_hover(zoda::div(), r.states), r.base, std::move(parts.children));
}

}  // namespace rizi_vivuz::materialize::components::resizable
