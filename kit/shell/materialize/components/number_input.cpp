/*
 * Builds the kit's number input around a retained input state, with three slots for the field and
 * the two step buttons. A button slot is not drawn as an element: `Decoration::resolve` reads its
 * styles, label and children while the render context is at hand, and `Decoration::apply` later
 * puts them on the button the kit passes to a callback. Everything a slot element carries that
 * cannot be transferred is warned about. Steps go to the script when it gave a handler.
 */
#include "kit/shell/materialize/components/number_input.h"

#include <array>
#include <string>
#include <utility>
#include <variant>

#include "kit/base/input/input.h"
#include "kit/base/number_input/number_input.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/materialize/handlers.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"
#include "zoda/elements/div_element.h"

namespace rizi_vivuz::materialize::components::number_input {

namespace {

// The positions matter: `taken` uses the same indexes, with 0 for the field, 1 for decrement and 2
// for increment.
constexpr std::array<std::string_view, 3> SLOTS = {"input", "decrement_button", "increment_button"};

}  // namespace

// Reads the slot's node without materializing it, because the kit owns the button. Just the
// children are materialized, since they are moved into that button whole.
Decoration Decoration::resolve(const RenderContext& cx, uint32_t node_id, std::string_view slot, zoda::Hsla color) {
  Decoration d;
  const spec::SpecNode* node = cx.drawing.arena.node(node_id);
  // A missing node or a free component gives an empty decoration, which still counts as a filled
  // slot for the caller.
  if (!node || node->component.is_free()) return d;
  ReportingNode reporting(node_id);
  Resolved r = resolve_ops(cx.drawing.arena, *node);
  // The kind contributes at most a layout direction. A plain div sets none, and a Button or
  // another kind is warned about, yet its styles and children are still carried over.
  switch (node->component.kind) {
    case spec::Kind::HFlex: d.layout = Layout::Row; break;
    case spec::Kind::VFlex: d.layout = Layout::Column; break;
    case spec::Kind::Div: break;
    case spec::Kind::Button: {
      const std::string* id = node->component.string_payload();
      warn(NUMBER_INPUT_TARGET,
           "the id in Button.new(\"{}\") is dropped in a NumberInput's `{}` slot: base builds the step button and "
           "identifies it, and only the styles and the children written here are carried onto it. An h_flex() says the "
           "same thing without an id nobody reads",
           id ? std::string_view(*id) : std::string_view(), slot);
      break;
    }
    default:
      warn(NUMBER_INPUT_TARGET,
           "a NumberInput's `{}` slot supplies the styles and the children of the step button base builds, so a {} put "
           "there loses whatever it draws itself. Wrap it in an h_flex()",
           slot, node->component.name());
  }
  // Neither setting is stored in the decoration, so the warning is all that comes of it.
  for (const auto& [method, given] : {std::pair<std::string_view, bool>{"disabled", r.behavior.disabled},
                                      std::pair<std::string_view, bool>{"on_click", r.behavior.on_click.has_value()}})
    if (given)
      warn(NUMBER_INPUT_TARGET,
           "`{}` on a NumberInput's `{}` slot is overwritten: base chains its own onto the decorated button, because "
           "the control owns whether stepping is allowed and what a press does",
           method, slot);
  for (const auto& [name, target] : r.slots)
    warn(NUMBER_INPUT_TARGET, "a step button has no `{}` slot, so the element given to it is not rendered at all", name);
  // The slot's own text color wins over the inherited one, and it is passed down here because the
  // slot element itself is never materialized.
  const zoda::Hsla children_color = r.text_color.value_or(color);
  for (uint32_t child : node->children) d.children.emplace_back(materialize_node(cx.child(child, children_color)));
  d.base = std::move(r.base);
  d.states = std::move(r.states);
  d.accessibility_label = std::move(r.behavior.accessibility_label);
  return d;
}

// Callable on an rvalue, because it moves the label and children out; a decoration is spent after
// one use.
dedo_rive::Button Decoration::apply(dedo_rive::Button button) && {
  with_active_and_focus(with_hover(button, states), states);
  zoda::StyleRefinement& s = button.style();
  // The layout is set before the base style is refined in, so a direction or alignment written by
  // the script overrides it. A row is also centered across its axis, a column is not.
  if (layout != Layout::None) {
    s.display = zoda::style::Display::Flex;
    s.flex_direction = layout == Layout::Row ? zoda::style::FlexDirection::Row : zoda::style::FlexDirection::Column;
    if (layout == Layout::Row) s.align_items = zoda::style::AlignItems::Center;
  }
  if (accessibility_label) (void)std::move(button).accessibility_label(std::move(*accessibility_label));
  s.refine(base);
  for (zoda::AnyElement& child : children) button.children_list().emplace_back(std::move(child));
  return button;
}

zoda::AnyElement number_input(const RenderContext& cx, NodeParts& parts) {
  const Resolved& r = parts.resolved;
  const Behavior& b = r.behavior;
  warn_ignored_key(b, "NumberInput");
  warn_unhonoured_a11y(b, "NumberInput", {});
  const auto* entity = std::get_if<spec::EntityHandle>(&parts.component.payload);
  const uint64_t handle = entity ? entity->handle : 0;
  std::optional<zoda::Entity<entities::InputState>> state =
      cx.runtime()->entity_store().input(handle, cx.drawing.asker);
  if (!state) {
    error(NUMBER_INPUT_TARGET, "input handle {} is no longer live", handle);
    return zoda::element::into_any_element(zoda::div());
  }
  if (r.states.any())
    warn(NUMBER_INPUT_TARGET, "state styles on a NumberInput are ignored; put them on the step buttons, which are "
                              "interactive, or on the row around the control");

  // Holds node ids rather than elements, so a slot's node is looked at after all names have been
  // sorted out.
  std::optional<uint32_t> taken[SLOTS.size()];
  for (const auto& [name, target] : r.slots) {
    bool read = false;
    // The first element for a name takes the slot. With `input` given as node 5 and again as node
    // 9, `taken[0]` stays 5, and the second stays unread and reaches the warning below.
    for (size_t i = 0; i < SLOTS.size() && !read; ++i)
      if (name == SLOTS[i] && !taken[i]) taken[i] = target, read = true;
    if (!read)
      warn(NUMBER_INPUT_TARGET,
           "NumberInput has no `{}` slot, so the element given to it is not rendered at all: a slot element is not "
           "drawn as an ordinary child",
           name);
  }
  // An empty field slot gets the kit's own input on the same state, so typing and stepping act on
  // one value.
  zoda::AnyElement field = taken[0] ? materialize_node(cx.child(*taken[0], parts.color))
                                    : zoda::element::into_any_element(dedo_rive::Input(*state));
  std::optional<Decoration> decrement, increment;
  if (taken[1]) decrement = Decoration::resolve(cx, *taken[1], SLOTS[1], parts.color);
  if (taken[2]) increment = Decoration::resolve(cx, *taken[2], SLOTS[2], parts.color);
  // Either button missing is enough for the warning; the control is still built with the other one
  // decorated.
  if (!decrement || !increment)
    warn(NUMBER_INPUT_TARGET,
         "a NumberInput whose `decrement_button` or `increment_button` slot is empty draws that step button with no "
         "size and no content: base's Button is unstyled, so an undecorated one cannot be seen and cannot be pressed");

  // The kit's setters change the control in place and hand it back.
  dedo_rive::NumberInput control(*state);
  (void)std::move(control).disabled(b.disabled).input(std::move(field)).controls_right(b.controls_right);
  // The callback is set only for a filled slot. It receives nothing but the button, so the
  // decoration had to be resolved beforehand, and the lambda is mutable because applying it moves
  // the contents out.
  if (decrement)
    (void)std::move(control).decrement_button(
        [d = std::move(*decrement)](dedo_rive::Button button) mutable { return std::move(d).apply(std::move(button)); });
  if (increment)
    (void)std::move(control).increment_button(
        [d = std::move(*increment)](dedo_rive::Button button) mutable { return std::move(d).apply(std::move(button)); });
  // With a handler, the script alone moves the value.
  if (b.on_step)
    (void)std::move(control).on_step([runtime = cx.runtime().downgrade(), callback = *b.on_step](
                                              dedo_rive::input::StepDirection direction, zoda::Window& w, zoda::App& a) {
      // The control holds the runtime weakly, so it does not keep it alive; a step after the
      // runtime is gone does nothing. The script receives the direction as a word, `decrement` or
      // `increment`.
      if (zoda::Rc<ShellRuntime> rt = runtime.upgrade())
        rt->dispatch_step(callback, direction == dedo_rive::input::StepDirection::Decrement ? "decrement" : "increment",
                          w, a);
    });
  return finish(std::move(control), r.base, std::move(parts.children));
}

}  // namespace rizi_vivuz::materialize::components::number_input
