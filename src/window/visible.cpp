// What the window shows right now: the terminals on screen and the mod copies on screen.
#include <algorithm>

#include "src/window/internal.h"
#include "src/window/window.h"

namespace mirvo_app::window {

namespace json = support::json;

// Props that are not an object, such as null, become an empty one so that members can be set. The
// result is a copy: the layout's own props stay as they are.
json::Value object_props(const json::Value& props) {
  return props.is_object() ? props : json::Value::object();
}

// The float's id is set last and replaces a "float" member the props already had. Float "a" gets
// the key "float:a", the same form visible() gives a floating terminal.
std::pair<std::string, mods::Instance> float_mod(std::string_view float_id, std::string_view mod,
                                                 const json::Value& props) {
  json::Value p = object_props(props);
  p.set("float", json::Value(float_id));
  return {"float:" + std::string(float_id), mods::Instance{std::string(mod), std::move(p)}};
}

// Pane "p1" gets the key "p1#frame", apart from the pane's own id, under which its content is
// listed. "terminal" is null when the pane has no terminal address.
std::pair<std::string, mods::Instance> pane_header_mod(const layout::Node& pane, std::string_view mod,
                                                       const json::Value& props) {
  json::Value p = object_props(props);
  p.set("pane", json::Value(pane.id));
  const std::string* address = model::terminal_address(pane);
  p.set("terminal", address ? json::Value(*address) : json::Value());
  return {pane.id + "#frame", mods::Instance{std::string(mod), std::move(p)}};
}

// Walks parents before children. A hidden node takes its whole subtree with it, and a stack
// contributes itself and one child at most. The pointers lead into the given tree, so they last
// only while it is unchanged.
std::vector<const layout::Node*> visible_nodes(const layout::Node& node) {
  std::vector<const layout::Node*> out;
  auto walk = [&](auto& self, const layout::Node& n) -> void {
    if (n.hidden) return;
    out.push_back(&n);
    if (n.is_stack()) {
      // The active child wins unless it is hidden; then the first child not hidden is shown. With
      // children a (hidden), b, c and a active, that is b; with all of them hidden, nothing below
      // the stack is listed.
      const layout::Node* shown = nullptr;
      if (n.kind.active)
        for (const layout::Node& child : n.children())
          if (child.id == *n.kind.active && !child.hidden) shown = &child;
      if (!shown)
        for (const layout::Node& child : n.children())
          if (!child.hidden) {
            shown = &child;
            break;
          }
      if (shown) self(self, *shown);
    } else if (n.kind.is_row_or_column()) {
      for (const layout::Node& child : n.children()) self(self, child);
    }
  };
  walk(walk, node);
  return out;
}

const layout::ModCopy* block_mod(const layout::Node& node) {
  if (!node.is_block()) return nullptr;
  return std::get_if<layout::Content::Mod>(&node.kind.content.value);
}

const layout::Content::Context* block_tab(const layout::Node& node) {
  if (!node.is_block()) return nullptr;
  return std::get_if<layout::Content::Context>(&node.kind.content.value);
}

bool block_shows_agent(const layout::Node& node) {
  return node.is_block() && std::holds_alternative<layout::Content::Agent>(node.kind.content.value);
}

// The header is set once, on the block that shows the tab, and visible() repeats it for each pane
// of that tab.
const layout::ModCopy* frame_header_mod(const layout::Node& tab_block) {
  const layout::Content::Context* tab = block_tab(tab_block);
  if (!tab || !tab->pane || !tab->pane->header) return nullptr;
  return std::get_if<layout::HeaderContent::Mod>(&tab->pane->header->content.value);
}

const layout::ModCopy* stack_header_mod(const layout::Node& node) {
  if (!node.is_stack() || !node.kind.header) return nullptr;
  return std::get_if<layout::HeaderContent::Mod>(&node.kind.header->content.value);
}

// Never null: a zoomed id that is no longer in the tree falls back to the whole tab.
const layout::Node* shown_tab_root(const model::Tab& tab) {
  if (tab.zoomed && *tab.zoomed != tab.root.id)
    if (const layout::Node* zoomed = tab.root.find(*tab.zoomed)) return zoomed;
  return &tab.root;
}

const layout::Node* first_visible_block(const layout::Node& tree, bool (*wanted)(const layout::Node&)) {
  for (const layout::Node* block : tree.visible_blocks())
    if (wanted(*block)) return block;
  return nullptr;
}

namespace {

// A terminal address is looked for first; a block with neither a terminal nor a mod adds nothing.
void add_block(Visible& out, const layout::Node& block) {
  if (const std::string* address = model::terminal_address(block)) {
    out.terminals.emplace_back(block.id, *address);
  } else if (const layout::ModCopy* mod = block_mod(block)) {
    out.copies.emplace_back(block.id, mods::Instance{mod->name, mod->props});
  }
}

bool is_tab_block(const layout::Node& node) { return block_tab(node) != nullptr; }

}  // namespace

// Collects in showing order: the layout's blocks, stack headers, floats, the active tab's panes,
// then overlays. Keys carry a suffix or prefix where one node shows several things, and
// visible_addresses() relies on the "#swap" one.
Visible AppWindow::visible() const {
  Visible out;
  const std::optional<std::string> agent = shown_agent();
  for (const layout::Node* block : layout.visible_blocks()) {
    add_block(out, *block);
    // An agent whose terminal is also a pane of the model is left out here; visible_addresses()
    // adds its address itself.
    if (block_shows_agent(*block) && agent && !model.pane_of(*agent)) out.terminals.emplace_back(block->id, *agent);
  }

  const std::vector<const layout::Node*> shown = visible_nodes(layout);
  for (const layout::Node* node : shown)
    if (const layout::ModCopy* header = stack_header_mod(*node))
      out.copies.emplace_back(node->id + "#header", mods::Instance{header->name, header->props});
  // Floats can hang on any shown node, rows and stacks included, so the full node list is walked
  // and not just the blocks.
  for (const layout::Node* node : shown)
    for (const layout::Float& f : node->floating) {
      if (f.hidden) continue;
      if (const auto* mod = std::get_if<layout::Content::Mod>(&f.content.value)) out.copies.push_back(float_mod(f.id, mod->name, mod->props));
      else if (const auto* term = std::get_if<layout::Content::Terminal>(&f.content.value))
        out.terminals.emplace_back("float:" + f.id, term->address);
    }

  const model::Tab* tab = model.active_tab();
  // The active tab counts only while the layout shows a block for it.
  if (const layout::Node* tab_block = first_visible_block(layout, is_tab_block); tab_block && tab) {
    const layout::ModCopy* header = frame_header_mod(*tab_block);
    for (const layout::Node* block : shown_tab_root(*tab)->visible_blocks()) {
      if (header && model::is_pane(*block)) out.copies.push_back(pane_header_mod(*block, header->name, header->props));
      add_block(out, *block);
      // A swapped pane is listed twice: its own terminal under its id and the one shown in its
      // place under "#swap".
      if (auto swap = pane_terms.find(block->id); swap != pane_terms.end())
        out.terminals.emplace_back(block->id + "#swap", swap->second);
    }
  }

  for (const Overlay& o : overlays) {
    // An overlay's mod is taken from its live copy, so one without a copy is not listed.
    if (auto copy = copies.find(o.copy_key); copy != copies.end()) out.copies.emplace_back(o.copy_key, copy->second.instance);
    if (o.layout)
      for (const layout::Node* block : o.layout->visible_blocks()) add_block(out, *block);
  }
  return out;
}

// A swap covers the pane's own terminal: "p1#swap" is cut to "p1", and the entry under that key is
// dropped. The addresses are not made unique, so an agent shown outside the panes can occur twice.
std::vector<std::string> AppWindow::visible_addresses() const {
  const Visible shown = visible();
  std::set<std::string, std::less<>> swapped;
  for (const auto& [key, address] : shown.terminals)
    if (key.size() > 4 && key.ends_with("#swap")) swapped.insert(key.substr(0, key.size() - 5));
  std::vector<std::string> out;
  for (const auto& [key, address] : shown.terminals)
    if (!swapped.contains(key)) out.push_back(address);
  if (first_visible_block(layout, block_shows_agent))
    if (auto agent = shown_agent()) out.push_back(*agent);
  return out;
}

// A copy counts as shown only when its view is loaded and its instance equals the one wanted now;
// a copy still holding older props under the same key is left out.
void AppWindow::publish_shown_copies() {
  std::set<uint64_t> views;
  for (const auto& [key, instance] : visible().copies) {
    auto copy = copies.find(key);
    if (copy != copies.end() && copy->second.instance == instance && copy->second.view) views.insert(*copy->second.view);
  }
  ports.world->set_shown(std::move(views));
}

// Keeps copies whose key is a node of any tab in any space, shown or not, or belongs to an
// overlay. The shown layout's tree is not consulted, so copies found only there are removed.
void AppWindow::drop_layout_copies() {
  std::vector<std::string> doomed;
  for (const auto& [key, copy] : copies) {
    bool kept = false;
    for (const model::Space& space : model.spaces)
      for (const model::Tab& tab : space.tabs)
        if (tab.root.find(key)) kept = true;
    for (const Overlay& o : overlays)
      if (o.copy_key == key || (o.layout && o.layout->find(key))) kept = true;
    if (!kept) doomed.push_back(key);
  }
  // Removal waits until the walk over `copies` has ended, and works on copied keys, so erasing
  // entries cannot upset the iteration or the key in use.
  for (const std::string& key : doomed) remove_copy(key);
}

// Looks at blocks of the layout and of the active tab, zoom included; floats, headers and overlays
// are not searched.
bool AppWindow::mod_block_shown(std::string_view key) const {
  if (!copies.contains(std::string(key))) return false;
  for (const layout::Node* block : layout.visible_blocks())
    if (block->id == key && block_mod(*block)) return true;
  const model::Tab* tab = model.active_tab();
  if (!tab) return false;
  for (const layout::Node* block : shown_tab_root(*tab)->visible_blocks())
    if (block->id == key) return true;
  return false;
}

}  // namespace mirvo_app::window
