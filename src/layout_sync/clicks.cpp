// Computing, applying and forgetting clicks.
#include <utility>

#include "src/layout_sync/layout_sync.h"

namespace mirvo_app::layout_sync {

namespace {

using layout::Content;
using layout::Float;
using layout::Node;
using layout::PaneFrame;

// Gives the frame only for a block that shows a Context with a pane. The pointer leads into the
// node, so it must not be kept once the node's content is replaced.
const PaneFrame* clicks_pane_frame(const Node& node) {
  if (!node.is_block()) return nullptr;
  const auto* tab = std::get_if<Content::Context>(&node.kind.content.value);
  return tab && tab->pane ? &*tab->pane : nullptr;
}

// The cast is sound because the node passed in is not const. Without as_const the call would pick
// this overload again and never end.
PaneFrame* clicks_pane_frame(Node& node) { return const_cast<PaneFrame*>(clicks_pane_frame(std::as_const(node))); }

// A stack's active child id; anything else has none.
std::optional<std::string> clicks_active(const Node& node) { return node.is_stack() ? node.kind.active : std::nullopt; }

const Float* clicks_float_in(const std::vector<Float>& blocks, std::string_view id) {
  for (const Float& f : blocks)
    if (f.id == id) return &f;
  return nullptr;
}

// The first floating block with the id anywhere in the tree, nodes in pre-order.
const Float* clicks_float_anywhere(const std::vector<const Node*>& walk, std::string_view id) {
  for (const Node* n : walk)
    if (const Float* f = clicks_float_in(n->floating, id)) return f;
  return nullptr;
}

}  // namespace

// The height is empty both when there is no header and when the header sets none.
std::optional<PaneClick> PaneClick::of(const Node& node) {
  const PaneFrame* frame = clicks_pane_frame(node);
  if (!frame) return std::nullopt;
  return PaneClick{frame->header ? frame->header->height : std::nullopt, frame->border, frame->focus};
}

// Overwrites the three values together, so an empty border or focus clears the frame's own. It
// does not create a missing frame or header.
void PaneClick::apply(Node& node) const {
  PaneFrame* frame = clicks_pane_frame(node);
  if (!frame) return;
  if (frame->header) frame->header->height = header_height;
  frame->border = border;
  frame->focus = focus;
}

State State::between(const Node& file, const Node& shown) {
  State state;
  for (const Node* s : shown.walk()) {
    const Node* f = file.find(s->id);
    // A node that is only in the shown tree has nothing to compare with, so it is no click.
    if (!f) continue;
    NodeState clicks;
    // An empty size in a click means no change, so a size present in the file but missing from the
    // shown node is not recorded. For example, file 200 px and shown 300 px records 300 px.
    if (s->size && s->size != f->size) clicks.size = s->size;
    if (s->hidden != f->hidden) clicks.hidden = s->hidden;
    if (s->is_stack() && s->kind.active && clicks_active(*f) != s->kind.active) clicks.active = s->kind.active;
    if (s->background && s->background != f->background) clicks.background = s->background;
    if (s->look.font_size && s->look.font_size != f->look.font_size) clicks.font_size = s->look.font_size;
    // Recorded whole when one of its parts differs. A file node without a frame gives an empty
    // optional, which differs as well.
    if (auto pane = PaneClick::of(*s); pane && pane != PaneClick::of(*f)) clicks.pane = std::move(pane);
    if (!clicks.empty()) state.nodes[s->id] = std::move(clicks);

    for (const Float& b : s->floating) {
      // Looked up under the same node only: a floating block that sits under another node in the
      // file is not compared.
      const Float* partner = clicks_float_in(f->floating, b.id);
      if (!partner) continue;
      FloatState moved;
      if (b.edge != partner->edge) moved.edge = b.edge;
      if (b.align != partner->align) moved.align = b.align;
      if (b.hidden != partner->hidden) moved.hidden = b.hidden;
      if (!moved.empty()) state.floats[b.id] = moved;
    }
  }
  if (shown.look.theme && shown.look.theme != file.look.theme) state.theme = shown.look.theme;
  return state;
}

// Fields without a click keep the tree's value, and ids not found in the tree are passed over.
void State::apply(Node& tree) const {
  for (const auto& [id, clicks] : nodes) {
    Node* n = tree.find_mut(id);
    if (!n) continue;
    if (clicks.size) n->size = clicks.size;
    if (clicks.hidden) n->hidden = *clicks.hidden;
    if (clicks.background) n->background = clicks.background;
    if (clicks.font_size) n->look.font_size = clicks.font_size;
    if (clicks.pane) clicks.pane->apply(*n);
    // A recorded child may no longer be in this stack. If b was clicked and only a and c remain,
    // the stack keeps its own active child.
    if (clicks.active && n->is_stack())
      for (const Node& child : n->children())
        if (child.id == *clicks.active) {
          n->kind.active = clicks.active;
          break;
        }
  }
  for (const auto& [id, moved] : floats) {
    Float* f = tree.find_float_mut(id);
    if (!f) continue;
    if (moved.edge) f->edge = *moved.edge;
    if (moved.align) f->align = *moved.align;
    if (moved.hidden) f->hidden = *moved.hidden;
  }
  if (theme) tree.look.theme = theme;
}

Node without_clicks(const Node& file, const Node& shown) {
  Node result = shown;
  // Walks the shown tree while changing the copy, so the nodes being compared stay as they were.
  for (const Node* s : shown.walk()) {
    const Node* f = file.find(s->id);
    Node* r = result.find_mut(s->id);
    if (!f || !r) continue;
    // Copied without a test, unlike in between(): if the file has no size, the result has none
    // either.
    r->size = f->size;
    r->hidden = f->hidden;
    r->background = f->background;
    r->look.font_size = f->look.font_size;
    if (auto pane = PaneClick::of(*f)) pane->apply(*r);
    if (r->is_stack()) r->kind.active = clicks_active(*f);
    for (Float& b : r->floating)
      if (const Float* partner = clicks_float_in(f->floating, b.id)) {
        b.edge = partner->edge;
        b.align = partner->align;
        b.hidden = partner->hidden;
      }
  }
  result.look.theme = file.look.theme;
  return result;
}

// An edit to the file wins over an older click on the same field. Saved 200, current 250 and
// clicked 300 drops the click; with 200 in both trees, the 300 stays. Clicks on a node missing
// from either tree are kept.
void State::forget_edited(const Node& saved, const Node& current) {
  for (auto& [id, clicks] : nodes) {
    const Node* a = saved.find(id);
    const Node* b = current.find(id);
    if (!a || !b) continue;
    if (a->size != b->size) clicks.size.reset();
    if (a->hidden != b->hidden) clicks.hidden.reset();
    if (clicks_active(*a) != clicks_active(*b)) clicks.active.reset();
    if (a->background != b->background) clicks.background.reset();
    if (a->look.font_size != b->look.font_size) clicks.font_size.reset();
    if (PaneClick::of(*a) != PaneClick::of(*b)) clicks.pane.reset();
  }
  // Done after the loop, since erasing inside it would invalidate the iterator in use.
  std::erase_if(nodes, [](const auto& entry) { return entry.second.empty(); });

  const std::vector<const Node*> saved_walk = saved.walk();
  const std::vector<const Node*> current_walk = current.walk();
  for (auto& [id, moved] : floats) {
    // Searched by id over the whole tree, so a floating block that changed nodes between the two
    // trees is still compared.
    const Float* a = clicks_float_anywhere(saved_walk, id);
    const Float* b = clicks_float_anywhere(current_walk, id);
    if (!a || !b) continue;
    if (a->edge != b->edge) moved.edge.reset();
    if (a->align != b->align) moved.align.reset();
    if (a->hidden != b->hidden) moved.hidden.reset();
  }
  std::erase_if(floats, [](const auto& entry) { return entry.second.empty(); });

  if (saved.look.theme != current.look.theme) theme.reset();
}

void State::forget_since_saved(const Node& current) {
  // Taken out before the checks, so the saved tree is used once even when it turns out unreadable;
  // a second call returns early until file is set again.
  std::optional<support::json::Value> saved = std::exchange(file, std::nullopt);
  if (!saved || !saved->is_object()) return;
  // If the saved tree cannot be read, there is nothing to compare and the clicks stay.
  if (auto tree = Node::deserialize_kept(*saved)) forget_edited(*tree, current);
}

}  // namespace mirvo_app::layout_sync
