// The layout tree as a value: lookups, listings and structural edits.
#include <algorithm>
#include <bit>
#include <utility>

#include "src/layout/node.h"
#include "src/model/model.h"

namespace mirvo_app::layout {

namespace {

// Where the first node with an id below `node` sits: its parent and its index there.
struct TreeSlot {
  Node* parent = nullptr;
  size_t index = 0;
};

// Pre-order search that does not test `node` itself, so a caller looking for the root must check
// it first, as split does. The parent pointer and index hold only until the tree is edited.
TreeSlot tree_find_slot(Node& node, std::string_view id) {
  for (size_t i = 0; i < node.children().size(); ++i) {
    Node& child = node.children()[i];
    if (child.id == id) return {&node, i};
    if (TreeSlot inner = tree_find_slot(child, id); inner.parent) return inner;
  }
  return {};
}

void tree_walk(const Node& node, std::vector<const Node*>& out) {
  out.push_back(&node);
  for (const Node& child : node.children()) tree_walk(child, out);
}

// Collects the blocks on show below `node`. A hidden node drops its whole subtree, a stack
// contributes through one child only, and a row or column through all its children. The loop
// follows stacks nested directly in stacks without recursing.
void tree_visible(const Node* node, std::vector<const Node*>& out) {
  if (node->hidden) return;
  while (node->is_stack()) {
    const Node* shown = nullptr;
    if (node->kind.active)
      for (const Node& child : node->children())
        if (!child.hidden && child.id == *node->kind.active) {
          shown = &child;
          break;
        }
    // An active id that is unset, names no child or names a hidden one falls back to the first
    // child that is not hidden.
    if (!shown)
      for (const Node& child : node->children())
        if (!child.hidden) {
          shown = &child;
          break;
        }
    if (!shown) return;
    node = shown;
  }
  if (node->is_block()) {
    out.push_back(node);
    return;
  }
  for (const Node& child : node->children()) tree_visible(&child, out);
}

bool tree_path(const Node& node, std::string_view id, std::vector<std::string>& path) {
  // The wanted node is pushed first and its ancestors as the recursion returns, so the path comes
  // out leaf to root; path_to reverses it.
  if (node.id == id) {
    path.push_back(node.id);
    return true;
  }
  for (const Node& child : node.children())
    if (tree_path(child, id, path)) {
      path.push_back(node.id);
      return true;
    }
  return false;
}

// A node without a size counts as weight 1.
float tree_weight(const std::optional<Size>& size) { return size ? size->value : 1.0f; }

// Two weights as one, held at the largest weight readers take back (an infinite one would even
// be written as null).
float tree_sum(float a, float b) { return std::min(a + b, max_weight); }

// The first node with `id` in pre-order, the container holding it and its level (the root is
// level 1); no node when there is none.
struct TreePlace {
  const Node* node = nullptr;
  const Node* parent = nullptr;
  size_t level = 0;
};

TreePlace tree_place(const Node& node, std::string_view id, const Node* parent = nullptr, size_t level = 1) {
  if (node.id == id) return {&node, parent, level};
  for (const Node& child : node.children())
    if (TreePlace found = tree_place(child, id, &node, level + 1); found.node) return found;
  return {};
}

// The depth of the tree after the split, or 0 when there is no target.
size_t tree_depth_after_split(const Node& tree, std::string_view target_id, Direction direction, const Node& node) {
  const TreePlace target = tree_place(tree, target_id);
  if (!target.node) return 0;
  const Kind::Type along = direction == Direction::Right ? Kind::Type::Row : Kind::Type::Column;
  // Beside the target, the new node stands at its level; wrapped, both go one level down.
  if (target.parent && target.parent->kind.type == along)
    return std::max(tree.depth(), target.level - 1 + node.depth());
  // The wrapper takes the target's level. For a single block at level 2 split with another,
  // wrapping reaches level 2 + 1 = 3, whereas standing beside it stays at 2 - 1 + 1 = 2.
  return std::max({tree.depth(), target.level + node.depth(), target.level + target.node->depth()});
}

// Gives new ids in pre-order to nodes whose id is empty and tells whether there were any. Floating
// blocks are not visited.
bool tree_fill(Node& node, auto& next_id) {
  bool filled = false;
  if (node.id.empty()) {
    node.id = next_id();
    filled = true;
  }
  // `|=` calls tree_fill for each child even once `filled` is true; a short-circuiting `||` with
  // `filled` first would leave later children without ids.
  for (Node& child : node.children()) filled |= tree_fill(child, next_id);
  return filled;
}

// IEEE total order as a signed integer key: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
int32_t tree_total_order_key(float v) {
  int32_t bits = std::bit_cast<int32_t>(v);
  // For a negative value the shift yields 0x7fffffff, which flips all bits but the sign so that
  // larger magnitudes sort lower; for others it yields 0. Thus -0 becomes -1 and +0 stays 0.
  return bits ^ static_cast<int32_t>(static_cast<uint32_t>(bits >> 31) >> 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Kinds

Kind Kind::block(Content content) {
  Kind k;
  k.type = Type::Block;
  k.content = std::move(content);
  return k;
}

Kind Kind::row() { return row(std::vector<Node>()); }
Kind Kind::column() { return column(std::vector<Node>()); }

Kind Kind::row(std::vector<Node> children) {
  Kind k;
  k.type = Type::Row;
  k.children = std::move(children);
  return k;
}

Kind Kind::column(std::vector<Node> children) {
  Kind k = row(std::move(children));
  k.type = Type::Column;
  return k;
}

Kind Kind::stack(std::vector<Node> children, std::optional<std::string> active) {
  Kind k = row(std::move(children));
  k.type = Type::Stack;
  k.active = std::move(active);
  return k;
}

bool operator==(const Kind& a, const Kind& b) {
  // Children are compared in order, and the active id counts too: two stacks that differ only in
  // the selected child are unequal.
  return a.type == b.type && a.content == b.content && a.children == b.children && a.active == b.active &&
         a.header == b.header;
}

// ---------------------------------------------------------------------------------------------
// Lookups

const Node* Node::find(std::string_view wanted) const {
  if (id == wanted) return this;
  for (const Node& child : children())
    if (const Node* hit = child.find(wanted)) return hit;
  return nullptr;
}

Node* Node::find_mut(std::string_view wanted) { return const_cast<Node*>(std::as_const(*this).find(wanted)); }

Float* Node::find_float_mut(std::string_view wanted) {
  // Only floating blocks are matched, never tree nodes: those held by this node come first, then
  // those of each child's subtree.
  for (Float& f : floating)
    if (f.id == wanted) return &f;
  for (Node& child : children())
    if (Float* hit = child.find_float_mut(wanted)) return hit;
  return nullptr;
}

std::vector<const Node*> Node::walk() const {
  std::vector<const Node*> out;
  tree_walk(*this, out);
  return out;
}

std::vector<const Node*> Node::panes() const {
  std::vector<const Node*> out = walk();
  // Starts from the full walk, so panes that are hidden or behind another stack child are
  // included, unlike in visible_blocks.
  std::erase_if(out, [](const Node* n) {
    return !n->is_block() || !(std::holds_alternative<Content::Terminal>(n->kind.content.value) ||
                               std::holds_alternative<Content::Mod>(n->kind.content.value));
  });
  return out;
}

std::vector<const Node*> Node::visible_blocks() const {
  std::vector<const Node*> out;
  tree_visible(this, out);
  return out;
}

std::optional<std::vector<std::string>> Node::path_to(std::string_view wanted) const {
  std::vector<std::string> path;
  if (!tree_path(*this, wanted, path)) return std::nullopt;
  std::reverse(path.begin(), path.end());
  return path;
}

// ---------------------------------------------------------------------------------------------
// Edits

bool Node::select(std::string_view stack_id, std::string_view child_id) {
  Node* stack = find_mut(stack_id);
  if (!stack || !stack->is_stack() || stack->children().empty()) return false;
  // Only a direct child can be selected; an id deeper in the stack returns false. A hidden child
  // is accepted, though tree_visible will show another in its place.
  for (const Node& child : stack->children())
    if (child.id == child_id) {
      stack->kind.active = std::string(child_id);
      return true;
    }
  return false;
}

size_t Node::depth() const {
  // A node without children has depth 1. Floating blocks do not add to the depth, but count()
  // includes them.
  size_t deepest = 0;
  for (const Node& child : children()) deepest = std::max(deepest, child.depth());
  return deepest + 1;
}

size_t Node::count() const {
  size_t nodes = 1 + floating.size();
  for (const Node& child : children()) nodes += child.count();
  return nodes;
}

std::optional<std::string> split_refusal(const Node& tree, std::string_view target_id, Direction direction,
                                         const Node& node) {
  const size_t depth = tree_depth_after_split(tree, target_id, direction, node);
  // No target is not a refusal: the caller gets no message here, and split finds the missing
  // target by its own search.
  if (depth == 0) return std::nullopt;
  if (depth > max_depth)
    return "Panes nest at most " + std::to_string(max_depth) +
           " levels deep; split a pane that sits less deep, or close one first.";
  // A wrapping row or column may come with the new node.
  if (tree.count() + node.count() + 1 > max_nodes)
    return "A tab holds at most " + std::to_string(max_nodes) + " layout nodes; close a pane first.";
  return std::nullopt;
}

bool Node::split(std::string_view target_id, Direction direction, Node node, std::string container_id) {
  if (split_refusal(*this, target_id, direction, node)) return false;
  Node* target = nullptr;
  Node* parent = nullptr;
  size_t index = 0;
  if (id == target_id) {
    target = this;
  } else {
    TreeSlot slot = tree_find_slot(*this, target_id);
    if (!slot.parent) return false;
    parent = slot.parent;
    index = slot.index;
    target = &parent->children()[index];
  }

  const Kind::Type along = direction == Direction::Right ? Kind::Type::Row : Kind::Type::Column;
  if (parent && parent->kind.type == along) {
    // The target's share is divided so that the other siblings keep theirs: weight 3 becomes 1.5
    // and 1.5, and no size, which counts as 1, becomes 0.5 and 0.5. A pixel size stays with the
    // target, and the new node gets weight 0.5.
    if (!target->size) {
      target->size = Size::weight(0.5f);
      node.size = Size::weight(0.5f);
    } else if (target->size->is_px()) {
      node.size = Size::weight(0.5f);
    } else {
      target->size->value /= 2;
      node.size = target->size;
    }
    // Inserts directly after the target. This can move the children in memory and leave `target`
    // dangling, so the sizes are settled beforehand.
    parent->children().insert(parent->children().begin() + static_cast<ptrdiff_t>(index) + 1, std::move(node));
    return true;
  }

  Node wrapper(std::move(container_id), along == Kind::Type::Row ? Kind::row() : Kind::column());
  // The wrapper inherits the target's size, so the space taken among its siblings does not change;
  // inside it the target starts without a size. The new node keeps the size it came with.
  wrapper.size = std::exchange(target->size, std::nullopt);
  wrapper.children().reserve(2);
  // The target is moved out first because the wrapper then takes its place in the tree. This works
  // for the root too, which becomes the new row or column under `container_id`.
  wrapper.children().push_back(std::move(*target));
  wrapper.children().push_back(std::move(node));
  *target = std::move(wrapper);
  return true;
}

bool Node::swap(std::string_view a, std::string_view b) {
  const Node* found_a = find(a);
  const Node* found_b = find(b);
  if (!found_a || !found_b) return false;
  // One node inside the other cannot trade places with it. As find also matches the node it starts
  // from, this refuses swapping a node with itself.
  if (found_b->find(a) || found_a->find(b)) return false;
  // Each subtree takes the other's level.
  const size_t level_a = tree_place(*this, a).level, level_b = tree_place(*this, b).level;
  // A subtree of depth 3 placed at level 2 reaches level 2 - 1 + 3 = 4. Both moves are checked
  // before anything changes.
  if (level_a - 1 + found_b->depth() > max_depth || level_b - 1 + found_a->depth() > max_depth) return false;
  // Both subtrees are copied up front, since filling the first place overwrites A. The id of B is
  // copied as well, because `b` may view the id inside a node that is about to be replaced.
  Node copy_a = *found_a;
  Node copy_b = *found_b;
  const std::string id_b(b);
  // The copy of B first stands under a name no layout uses, so that the search for B that
  // follows finds B itself and not its copy.
  std::string temporary = std::string(1, '\0') + "swap-" + id_b;

  Node* place_a = find_mut(a);
  // Sizes belong to the places, not to the subtrees: each copy takes the size of the node it
  // replaces.
  copy_b.size = place_a->size;
  copy_b.id = temporary;
  *place_a = std::move(copy_b);

  Node* place_b = find_mut(id_b);
  copy_a.size = place_b->size;
  *place_b = std::move(copy_a);

  find_mut(temporary)->id = id_b;
  return true;
}

std::optional<Node> remove_inner(Node& node, std::string_view id) {
  // Searches below `node` and never removes `node` itself, so the root cannot be removed. Direct
  // children are tested before deeper levels.
  if (node.is_block()) return std::nullopt;
  std::vector<Node>& children = node.children();
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i].id != id) continue;
    // `id` may view the removed node's own id: compare with the removed node from here on.
    Node removed = std::move(children[i]);
    children.erase(children.begin() + static_cast<ptrdiff_t>(i));
    if (node.is_stack()) {
      // Selection passes to the child that moves into the gap, or to the last one. In [a, b, c],
      // removing an active b selects c, and removing an active c selects b.
      if (node.kind.active && *node.kind.active == removed.id) {
        if (children.empty())
          node.kind.active.reset();
        else
          node.kind.active = children[std::min(i, children.size() - 1)].id;
      }
    } else if (!(removed.size && removed.size->is_px()) && !children.empty()) {
      // The freed weight goes to the previous child, or to the new first one when the first was
      // removed. With weights 1, 2, 3, removing the middle leaves 3 and 3. A pixel-sized neighbour
      // keeps its size, and a removed pixel size is not handed on.
      Node& neighbour = children[i > 0 ? i - 1 : 0];
      if (!(neighbour.size && neighbour.size->is_px()))
        neighbour.size = Size::weight(tree_sum(tree_weight(removed.size), tree_weight(neighbour.size)));
    }
    return removed;
  }
  for (Node& child : children)
    if (auto hit = remove_inner(child, id)) return hit;
  return std::nullopt;
}

void collapse(Node& node) {
  if (node.is_block()) return;
  // Children are collapsed first, so a container emptied by its own clean-up is dropped by its
  // parent in the same pass. `node` itself stays, even when left empty or with one child.
  for (Node& child : node.children()) collapse(child);
  // A stack's children are tidied inside but not dropped or replaced, so its tabs stay as they
  // are.
  if (!node.kind.is_row_or_column()) return;
  std::vector<Node>& children = node.children();
  std::erase_if(children, [](const Node& c) { return c.kind.is_row_or_column() && c.children().empty(); });
  for (Node& child : children) {
    if (!child.kind.is_row_or_column() || child.children().size() != 1) continue;
    // The only child is moved to a local before the assignment, since it lives inside the very
    // node being overwritten. It takes over the container's size, so the layout around it keeps
    // its proportions.
    Node only = std::move(child.children().front());
    only.size = std::move(child.size);
    child = std::move(only);
  }
}

std::optional<Node> Node::remove(std::string_view wanted) {
  std::optional<Node> removed = remove_inner(*this, wanted);
  // Runs only after a removal, so an id that is not found leaves the tree unchanged.
  if (removed) collapse(*this);
  return removed;
}

bool Node::fill_ids() {
  auto next = [] { return model::Model::fresh_id("n"); };
  return tree_fill(*this, next);
}

bool Node::fill_ids(int32_t& counter, const std::set<std::string>& taken) {
  auto next = [&] {
    // With the counter at 4 and "node-5" taken, the next id is "node-6" and the counter ends at 6.
    // New ids are not added to `taken`; they differ from each other because the counter moves on,
    // so callers filling several trees should carry it along.
    std::string candidate;
    do {
      // Wraps instead of overflowing; the taken set cannot hold every number.
      counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1);
      candidate = "node-" + std::to_string(counter);
    } while (taken.contains(candidate));
    return candidate;
  };
  return tree_fill(*this, next);
}

// ---------------------------------------------------------------------------------------------
// Floating blocks

Snap snap(float x, float y, float width, float height) {
  // min/max rather than clamp: a point that is not a number stays one and settles in the centre.
  const float fx = std::min(std::max(x, 0.0f), width) / std::max(width, 1.0f);
  // Dividing by at least 1 gives 0 for an area without height or width, instead of 0/0.
  const float fy = std::min(std::max(y, 0.0f), height) / std::max(height, 1.0f);
  const std::pair<Edge, float> candidates[] = {
      {Edge::Left, fx}, {Edge::Right, 1 - fx}, {Edge::Top, fy}, {Edge::Bottom, 1 - fy}};
  auto best = candidates[0];
  // The strict comparison keeps the earlier candidate on a tie, so the exact centre snaps to the
  // left. The total order lets a real distance replace a positive NaN in first place, which a
  // plain `<` would never do.
  for (const auto& c : candidates)
    if (tree_total_order_key(c.second) < tree_total_order_key(best.second)) best = c;
  // Alignment uses the other axis: at x 90, y 50 in a 100 by 100 area the nearest edge is the
  // right one, and the y fraction 0.5 gives Center. NaN fails both tests below and also stays
  // centred.
  const float along = best.first == Edge::Left || best.first == Edge::Right ? fy : fx;
  Align align = Align::Center;
  if (along < 0.33333334f)
    align = Align::Start;
  else if (along > 0.6666667f)
    align = Align::End;
  return {best.first, align};
}

}  // namespace mirvo_app::layout
