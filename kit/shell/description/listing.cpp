/*
 * Renders an arena as text by walking it depth first, one line for each live node. `listing`
 * drives a single `Lister` twice over all ids, first from the roots and then over the rest. The
 * flags in `shown_nodes` are shared by both passes, so no node is printed twice and a cycle ends
 * where it meets itself. Text goes to `out` in visiting order, which puts an owner above
 * everything it holds.
 */
#include "kit/shell/description/listing.h"

#include <fmt/core.h>

#include <vector>

#include "kit/shell/description/arena.h"
#include "kit/shell/style/table.h"

namespace rizi_vivuz::spec {

namespace {

// Escaping newlines keeps a node on one line; other control characters, such as tabs, pass through
// unchanged.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::string shown(const value::Bridged& v) {
  if (v.is_nil()) return "null";
  if (const std::string* s = v.if_string()) return quoted_text(*s);
  if (const double* d = v.if_number()) return value::number_text(*d);
  if (const bool* b = std::get_if<bool>(&v.value)) return *b ? "true" : "false";
  // A bridged value of any other form is shown as a mark, so the argument count stays readable.
  return "?";
}

std::string call(std::string_view name, const OpArguments& args) {
  std::string out(name);
  out += '(';
  // The parentheses around the conditional matter: without them `+` would bind to the empty string
  // alone, and later arguments would print only as separators. Name f with "a" and true gives
  // f("a", true).
  for (size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + shown(args[i]);
  return out + ')';
}

// What identifies a node beside its kind: its text or id, an index, a list's extent.
std::string payload(const Component::Payload& p) {
  if (const auto* text = std::get_if<std::string>(&p)) return " " + quoted_text(*text);
  if (const auto* indexed = std::get_if<IndexedSpec>(&p)) return fmt::format(" {} #{}", quoted_text(indexed->id), indexed->index);
  if (const auto* resizable = std::get_if<ResizableSpec>(&p)) return " " + quoted_text(resizable->id);
  if (const auto* picker = std::get_if<DatePickerSpec>(&p)) return " " + quoted_text(picker->id);
  if (const auto* entity = std::get_if<EntityHandle>(&p)) return fmt::format(" @{}", entity->handle);
  if (const auto* view = std::get_if<std::shared_ptr<const TextViewSpec>>(&p))
    return fmt::format(" {} {}", quoted_text((*view)->id.view()), quoted_text((*view)->text.view()));
  if (const auto* module = std::get_if<std::shared_ptr<const ModuleComponentSpec>>(&p))
    return fmt::format(" {} {} {}", quoted_text((*module)->module.view()), quoted_text((*module)->name.view()),
                       quoted_text((*module)->id.view()));
  // A list without a size vector is shown with 0 items.
  if (const auto* list = std::get_if<std::shared_ptr<const VirtualListSpec>>(&p))
    return fmt::format(" {} items {}", quoted_text((*list)->id), (*list)->item_sizes ? (*list)->item_sizes->size() : 0);
  if (const auto* list = std::get_if<std::shared_ptr<const ListSpec>>(&p))
    return fmt::format(" {} items {}", quoted_text((*list)->id), (*list)->item_count);
  // Plain, registered, path and child view nodes are told apart by their name alone.
  return {};
}

struct Lister {
  const SpecArena& arena;
  std::string out;
  // Sized through `arena`, so it must stay declared after that member: members are initialized in
  // declaration order.
  std::vector<bool> shown_nodes = std::vector<bool>(arena.node_count());

  void node(NodeId id, size_t depth, std::string_view label) {
    const SpecNode* n = arena.node(id);
    // The null test comes first, so the flags are only indexed with ids the arena resolved.
    if (!n || shown_nodes[id]) return;
    // Set before descending, so a target or child that leads back here returns at once.
    shown_nodes[id] = true;
    std::string line(depth * 2, ' ');
    if (!label.empty()) line += fmt::format("{}: ", label);
    line += n->component.name();
    line += payload(n->component.payload);
    // Collected while the line is built and visited later, because nested lines must come after
    // this one is complete.
    std::vector<std::pair<std::string_view, NodeId>> targets;
    for (const SpecOp& op : n->ops) {
      line += ' ';
      std::visit(
          [&](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, NullaryStyle>) {
              line += style::nullary_name(o.style).value_or("?");
            } else if constexpr (std::is_same_v<T, ParamStyle> || std::is_same_v<T, BehaviorCall>) {
              line += call(o.name, o.args);
            } else if constexpr (std::is_same_v<T, ActionHandler>) {
              line += fmt::format("on_action({})", quoted_text(o.action.view()));
            } else if constexpr (std::is_same_v<T, StateStyle>) {
              line += o.state;
            } else {
              // Handlers, registered callbacks and slots show only their name, with no callback
              // index or target id.
              line += o.name;
            }
          },
          op.op);
      if (const auto* s = std::get_if<StateStyle>(&op.op)) targets.emplace_back(s->state, s->target);
      if (const auto* s = std::get_if<Slot>(&op.op)) targets.emplace_back(s->name, s->target);
    }
    out += line + '\n';
    for (const auto& [name, target] : targets) node(target, depth + 1, name);
    for (NodeId child : n->children) node(child, depth + 1, {});
  }
};

}  // namespace

std::string listing(const SpecArena& arena) {
  Lister lister{arena};
  // Roots first: nodes nothing attached or claimed; then whatever is left unshown.
  for (NodeId id = 0; id < arena.node_count(); ++id)
    if (!arena.is_attached(id) && !arena.is_claimed(id)) lister.node(id, 0, {});
  // Catches nodes that are attached or claimed but not reachable from a root, such as a ring of
  // nodes holding each other. Those already printed return immediately.
  for (NodeId id = 0; id < arena.node_count(); ++id) lister.node(id, 0, {});
  return lister.out;
}

}  // namespace rizi_vivuz::spec
