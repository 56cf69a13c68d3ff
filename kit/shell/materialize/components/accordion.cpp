/*
 * Builds accordions from a group, its items and the parts held in each item's slots.
 * `accordion_item` takes the `header` and `panel` node ids from a copy of its slot list, looks the
 * nodes up in the arena and folds them itself, and `trigger_of` does the same one level down for
 * the header's `trigger`. The group receives its items as finished children. Misplaced or mistyped
 * parts lead to warnings, not to a failed render.
 */
#include "kit/shell/materialize/components/accordion.h"

#include <fmt/core.h>

#include <optional>
#include <string>

#include "kit/base/display/accordion.h"
#include "kit/shell/materialize/handlers.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"
#include "zoda/elements/div_element.h"

namespace rizi_vivuz::materialize::components::accordion {

namespace {
constexpr std::string_view ACCORDION_TARGET = "rizi_vivuz::materialize::components::accordion";

using spec::Kind;

// The first slot of that name, taken out of the list.
std::optional<uint32_t> take_slot(SlotList& slots, std::string_view name) {
  // Slots that are not taken keep their order. With header 4, footer 5 and panel 6, taking
  // `header` returns 4 and leaves footer 5 and panel 6; a name that is not there returns empty and
  // leaves the list as it was.
  std::optional<uint32_t> found;
  SlotList kept;
  for (const auto& slot : slots) {
    if (!found && slot.first == name) found = slot.second;
    else kept.push_back(slot);
  }
  // Replaced after the loop, since the loop is still walking `slots`.
  slots = std::move(kept);
  return found;
}

// Takes a reference, so callers must have ruled out a failed arena lookup first. A free component
// has no kind to name, and the warnings print "(nothing)" for it.
std::string_view kind_of(const spec::SpecNode& node) { return node.component.is_free() ? "(nothing)" : node.component.name(); }

// A part's node read as the item reads it: its own operations folded, its children drawn with the
// colour in force around the item.
struct SlotPart {
  // Held by value, so the caller can still read the style and behavior after `resolve_slot` has
  // returned.
  Resolved resolved;
  Children children;
};

// The reporting guard lives for the whole call, so folding the part and drawing its children both
// happen under the slot's node and not the item's.
SlotPart resolve_slot(const RenderContext& cx, const spec::SpecNode& node, uint32_t id, zoda::Hsla color) {
  ReportingNode reporting(id);
  SlotPart out{resolve_ops(cx.drawing.arena, node), {}};
  // The part stands one level below the item, hence the added depth, and its children are drawn as
  // children of the slot's node.
  const RenderContext part{cx.drawing, id, color, cx.window, cx.app, cx.depth + 1};
  for (uint32_t child : node.children) out.children.emplace_back(materialize_node(part.child(child, color)));
  return out;
}

// Node 12 gives "accordion-trigger-12". The node number keeps the generated ids of different nodes
// apart.
std::string generated_trigger_id(uint32_t node) { return fmt::format("accordion-trigger-{}", node); }

// Returns a trigger in every case, since the kit's header is constructed from one. If header node
// 7 has no `trigger` slot, or the header has no node at all, the id comes from `header_id`, as in
// "accordion-trigger-7"; if the slot names id 9 but no node is found, it is "accordion-trigger-9".
dedo_rive::display::AccordionTrigger trigger_of(const RenderContext& cx, const spec::SpecNode* header,
                                                uint32_t header_id, zoda::Hsla color) {
  using dedo_rive::display::AccordionTrigger;
  std::optional<uint32_t> slot;
  if (header) {
    // A fold of its own, because `take_slot` changes the list it is given. The id copied out is a
    // plain number, so it survives the end of this block.
    Resolved folded = resolve_ops(cx.drawing.arena, *header);
    slot = take_slot(folded.slots, "trigger");
  }
  const spec::SpecNode* node = slot ? cx.drawing.arena.node(*slot) : nullptr;
  if (!node) return AccordionTrigger(zoda::SharedString(generated_trigger_id(slot.value_or(header_id))));
  std::string id;
  // Both tests matter: the payload is dereferenced on the next line, and a string carried by
  // another kind is not a trigger id.
  if (node->component.kind == Kind::AccordionTrigger && node->component.string_payload()) {
    id = *node->component.string_payload();
  } else {
    ReportingNode reporting(*slot);
    warn(ACCORDION_TARGET, "an AccordionHeader's `trigger` must be an AccordionTrigger.new(id); a {} there is not rendered at all",
         kind_of(*node));
    id = generated_trigger_id(*slot);
  }
  SlotPart part = resolve_slot(cx, *node, *slot, color);
  // The builder calls here act on the object in place; `std::move` selects the overload and the
  // result is discarded, so `trigger` stays in use afterwards.
  AccordionTrigger trigger{zoda::SharedString(id)};
  // The handler holds a downgraded runtime handle beside the callback id, so the element does not
  // keep the runtime alive.
  if (part.resolved.behavior.on_change) {
    (void)std::move(trigger).on_change(OnChange{{cx.runtime().downgrade(), *part.resolved.behavior.on_change}});
  } else {
    ReportingNode reporting(*slot);
    warn(ACCORDION_TARGET,
         "an AccordionTrigger with no `on_change` cannot open anything: the item's `open` is the script's, and this is "
         "what asks it to flip");
  }
  trigger.style().refine(part.resolved.base);
  for (zoda::AnyElement& child : part.children) trigger.children_list().emplace_back(std::move(child));
  return trigger;
}

}  // namespace

zoda::AnyElement accordion_item(const RenderContext& cx, NodeParts& parts) {
  using namespace dedo_rive::display;
  const Behavior& b = parts.resolved.behavior;
  warn_unhonoured_a11y(b, "AccordionItem", {});
  if (parts.resolved.states.any())
    warn(ACCORDION_TARGET,
         "state styles on an AccordionItem are ignored; put them on the trigger, which is the interactive part");
  // A copy, because the fold is const and reused for later frames, while `take_slot` removes
  // entries.
  SlotList slots = parts.resolved.slots;
  const std::optional<uint32_t> header_slot = take_slot(slots, "header");
  const std::optional<uint32_t> panel_slot = take_slot(slots, "panel");
  // Whatever is left after the two takes is a name the item does not know, so this must come after
  // both.
  for (const auto& [name, node] : slots)
    warn(ACCORDION_TARGET,
         "AccordionItem has no `{}` slot, so the element given to it is not rendered at all: a slot element is not "
         "drawn as an ordinary child",
         name);
  if (!header_slot)
    warn(ACCORDION_TARGET,
         "an AccordionItem with no `header` slot has nothing to open it: the trigger lives in the header, and base "
         "draws none of its own");

  // The script owns the open state: with no `open` recorded the item is closed, whatever an
  // earlier frame showed.
  AccordionItem item;
  (void)std::move(item).open(b.open.value_or(false)).disabled(b.disabled);
  if (header_slot) {
    const spec::SpecNode* node = cx.drawing.arena.node(*header_slot);
    if (!node) {
      (void)std::move(item).header(AccordionHeader(trigger_of(cx, nullptr, *header_slot, parts.color)));
    } else {
      // A wrong kind is reported but still read as the header: its children, style, id and level
      // carry over.
      if (node->component.kind != Kind::AccordionHeader) {
        ReportingNode reporting(*header_slot);
        warn(ACCORDION_TARGET,
             "an AccordionItem's `header` slot must be an AccordionHeader.new(trigger); a {} there loses whatever it "
             "draws itself",
             kind_of(*node));
      }
      // The header's node is read twice, here for its own style and children, and in `trigger_of`
      // for its `trigger` slot.
      SlotPart part = resolve_slot(cx, *node, *header_slot, parts.color);
      AccordionHeader header(trigger_of(cx, node, *header_slot, parts.color));
      if (part.resolved.behavior.aria_level)
        (void)std::move(header).aria_level(static_cast<size_t>(*part.resolved.behavior.aria_level));
      if (part.resolved.behavior.id) (void)std::move(header).id(*part.resolved.behavior.id);
      header.style().refine(part.resolved.base);
      for (zoda::AnyElement& child : part.children) header.children_list().emplace_back(std::move(child));
      (void)std::move(item).header(std::move(header));
    }
  }
  if (panel_slot) {
    // Unlike the header, a panel slot whose node is not found adds nothing, as no trigger depends
    // on it.
    if (const spec::SpecNode* node = cx.drawing.arena.node(*panel_slot)) {
      AccordionPanel panel;
      if (node->component.kind != Kind::AccordionPanel) {
        ReportingNode reporting(*panel_slot);
        warn(ACCORDION_TARGET,
             "an AccordionItem's `panel` slot must be an AccordionPanel.new(); a {} there loses whatever it draws itself",
             kind_of(*node));
      }
      SlotPart part = resolve_slot(cx, *node, *panel_slot, parts.color);
      // Passed on just when set, which leaves the kit's own default in place otherwise.
      if (part.resolved.behavior.keep_mounted) (void)std::move(panel).keep_mounted(true);
      if (part.resolved.behavior.id) (void)std::move(panel).id(*part.resolved.behavior.id);
      panel.style().refine(part.resolved.base);
      for (zoda::AnyElement& child : part.children) panel.children_list().emplace_back(std::move(child));
      (void)std::move(item).panel(std::move(panel));
    }
  }
  return finish(std::move(item), parts.resolved.base, std::move(parts.children));
}

zoda::AnyElement accordion(NodeParts& parts) {
  warn_unhonoured_a11y(parts.resolved.behavior, "Accordion", {});
  const std::string* id = parts.component.string_payload();
  dedo_rive::display::Accordion group(zoda::SharedString(id ? std::string_view(*id) : std::string_view()));
  return finish(std::move(group), parts.resolved.base, std::move(parts.children));
}

// The caller supplies both names, so one function serves the header, the panel and the trigger.
zoda::AnyElement orphan(std::string_view part, std::string_view belongs_in) {
  warn(ACCORDION_TARGET, "{} belongs in {}. Used as an ordinary child it draws nothing", part, belongs_in);
  return zoda::element::into_any_element(zoda::div());
}

}  // namespace rizi_vivuz::materialize::components::accordion
