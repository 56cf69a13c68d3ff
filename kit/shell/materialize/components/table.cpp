/*
 * Builds the seven table elements through one template, `part`, which runs the checks, makes the
 * kit element from the node's identity and adds the click listener, styles and children. Each
 * public function supplies only the name used in warnings and a callable that constructs its
 * element. The table itself also sets its row and column counts and its label inside that
 * callable.
 */
#include "kit/shell/materialize/components/table.h"

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "kit/base/display/table.h"
#include "kit/shell/materialize/handlers.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"

namespace rizi_vivuz::materialize::components::table {

namespace {

// The constructor's id, and the one-based index of a row, a head or a cell.
struct Identity {
  zoda::SharedString id;
  // Stays 0 for a part described by an id alone; real indexes start at one, so 0 is never a place
  // in the table.
  uint64_t index = 0;
};

// The indexed payload is tried first, then a plain string. If the payload is neither, the id is
// empty and the index 0.
Identity identity_of(const NodeParts& parts) {
  if (const auto* indexed = std::get_if<spec::IndexedSpec>(&parts.component.payload))
    return {zoda::SharedString(std::string_view(indexed->id)), indexed->index};
  const std::string* id = parts.component.string_payload();
  return {zoda::SharedString(id ? std::string_view(*id) : std::string_view()), 0};
}

// Every table part: the checks, the kit part (made by `build` from the identity), a click
// listener unless disabled, the state styles, then the base style and the children. Nothing else
// of the node is wired.
template <class Build>
zoda::AnyElement part(const RenderContext& cx, NodeParts& parts, std::string_view component, Build build) {
  const Behavior& b = parts.resolved.behavior;
  warn_ignored_key(b, component);
  warn_unhonoured_a11y(b, component, {});
  auto element = build(identity_of(parts));
  // On a disabled part the listener is never attached, so its callback cannot run from here; the
  // state styles below are applied all the same.
  if (b.on_click && !b.disabled) element.interactivity().on_click(OnClick{{cx.runtime().downgrade(), *b.on_click}});
  with_active_and_focus(with_hover(element, parts.resolved.states), parts.resolved.states);
  // The children are moved out, so `parts` must not be used for them after this.
  return finish(std::move(element), parts.resolved.base, std::move(parts.children));
}

}  // namespace

zoda::AnyElement table(const RenderContext& cx, NodeParts& parts) {
  const Behavior& b = parts.resolved.behavior;
  // Capturing by reference is enough, because `part` calls the callable once before it returns and
  // does not keep it.
  return part(cx, parts, "Table", [&](Identity i) {
    dedo_rive::Table t(zoda::ElementId(std::move(i.id)));
    // A count the script left out is not set at all, rather than being passed on as zero.
    if (b.row_count) (void)std::move(t).row_count(*b.row_count);
    if (b.column_count) (void)std::move(t).column_count(*b.column_count);
    if (b.accessibility_label) (void)std::move(t).accessibility_label(*b.accessibility_label);
    return t;
  });
}

zoda::AnyElement table_header(const RenderContext& cx, NodeParts& parts) {
  return part(cx, parts, "TableHeader", [](Identity i) { return dedo_rive::TableHeader(zoda::ElementId(std::move(i.id))); });
}

zoda::AnyElement table_body(const RenderContext& cx, NodeParts& parts) {
  return part(cx, parts, "TableBody", [](Identity i) { return dedo_rive::TableBody(zoda::ElementId(std::move(i.id))); });
}

zoda::AnyElement table_caption(const RenderContext& cx, NodeParts& parts) {
  return part(cx, parts, "TableCaption",
              [](Identity i) { return dedo_rive::TableCaption(zoda::ElementId(std::move(i.id))); });
}

zoda::AnyElement table_row(const RenderContext& cx, NodeParts& parts) {
  // Rows, heads and cells pass the id on as a string together with the index, where the four parts
  // above wrap it in an `ElementId` and drop the index.
  return part(cx, parts, "TableRow", [](Identity i) { return dedo_rive::TableRow(std::move(i.id), i.index); });
}

zoda::AnyElement table_head(const RenderContext& cx, NodeParts& parts) {
  return part(cx, parts, "TableHead", [](Identity i) { return dedo_rive::TableHead(std::move(i.id), i.index); });
}

zoda::AnyElement table_cell(const RenderContext& cx, NodeParts& parts) {
  return part(cx, parts, "TableCell", [](Identity i) { return dedo_rive::TableCell(std::move(i.id), i.index); });
}

}  // namespace rizi_vivuz::materialize::components::table
