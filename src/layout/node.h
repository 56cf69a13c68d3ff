// A layout: one whole window as a tree of nodes. The same record travels as a layout file
// (layouts/<name>.json), as the root of every tab in a machine's shared document, and as the
// layouts that commands and mods hand over; it is read and written by the same rules everywhere.
//
// A tree owns its subtree by value: no parent links, no index by id. Ids need not be unique;
// every lookup takes the first match in pre-order (a node before its children, children in
// order). Lookups return pointers into the tree, valid until the tree next changes.
#pragma once

#include <array>
#include <map>
#include <set>
#include <vector>

#include "src/layout/float.h"
#include "src/layout/values.h"

namespace mirvo_app::layout {

struct Node;

// The deepest tree of nodes anything here reads or makes: a lone block is 1 level, a row holding
// it 2. Every reader of layouts, click states and shared documents (the core's included) accepts
// a tree this deep with room to spare, so whatever the window writes can be read again; splits
// and moves that would nest deeper are refused. Far more than a person nests on purpose: after 31
// alternating splits the innermost pane has 1/65536 of the window's area.
inline constexpr size_t max_depth = 32;

// The most nodes one tree holds, floating blocks included: far more than fit on a screen, and
// few enough that the window draws each of them every frame without stalling. Readers refuse a
// larger tree and splits never make one.
inline constexpr size_t max_nodes = 1000;

// The look a layout gives the window; the person's settings fill what it leaves unset. The
// window takes it from the root; on other nodes it is kept and written back.
struct Look {
  std::optional<ThemeChoice> theme;
  std::optional<std::map<std::string, std::string>> colors;  // colour overrides by name
  std::optional<std::string> font;
  std::optional<float> font_size;
  std::optional<std::string> ui_font;
  std::optional<std::array<float, 2>> terminal_padding;  // [horizontal, vertical]
  std::optional<float> terminal_opacity;
  friend bool operator==(const Look&, const Look&) = default;
};

// The look a node takes while the focused pane is inside it.
struct FocusLook {
  std::optional<Line> border;
  std::optional<std::string> background;  // a colour text
  friend bool operator==(const FocusLook&, const FocusLook&) = default;
};

// The layout a cloned layout was made from.
struct ClonedFrom {
  std::string name;
  std::string version;
  friend bool operator==(const ClonedFrom&, const ClonedFrom&) = default;
};

// "system" keeps the system title bar; "none" hides it so the layout draws its own.
enum class Titlebar : uint8_t { System, None };

// What a node is, with the members of that kind.
struct Kind {
  enum class Type : uint8_t { Block, Row, Column, Stack };
  Type type = Type::Row;
  Content content;                    // a block: what it shows
  std::vector<Node> children;         // a row (left to right), column (top down) or stack
  std::optional<std::string> active;  // a stack: the id of the child shown
  std::optional<Header> header;       // a stack: its header bar

  // Overloads rather than default arguments: a default vector of the still incomplete Node is
  // more than some compilers accept here.
  static Kind block(Content content);
  static Kind row();
  static Kind row(std::vector<Node> children);
  static Kind column();
  static Kind column(std::vector<Node> children);
  static Kind stack(std::vector<Node> children, std::optional<std::string> active = std::nullopt);

  bool is_container() const { return type != Type::Block; }
  bool is_row_or_column() const { return type == Type::Row || type == Type::Column; }
  friend bool operator==(const Kind&, const Kind&);
};

const char* type_name(Kind::Type t);  // "block", "row", "column", "stack"

// Where `Node::split` puts the new node.
enum class Direction : uint8_t { Right, Down };

struct Node {
  std::string id;  // empty: the node has no id
  std::optional<ClonedFrom> cloned_from;
  Kind kind;
  std::optional<Size> size;
  std::optional<float> min;
  std::optional<float> max;
  bool hidden = false;
  std::optional<std::string> title;
  std::optional<Background> background;
  std::optional<Line> border;
  std::optional<float> radius;
  std::optional<std::string> shadow;  // "sm", "md", "lg"
  std::optional<Padding> padding;
  std::optional<FocusLook> focus;
  Look look;
  std::optional<float> gap;
  std::optional<Line> divider;
  std::optional<bool> movable;  // unset: inherited from the nearest node above that sets it
  std::optional<bool> closable;
  std::optional<bool> resizable;  // unset counts as allowed
  std::vector<Float> floating;
  // Read on the root only.
  std::optional<Titlebar> titlebar;
  std::optional<std::array<float, 2>> traffic_lights;  // [x, y]
  std::optional<std::string> preview;                  // a picture inside the home folder
  std::optional<std::string> terminal_menu;            // the mod that serves as a terminal's menu
  bool window_drag = false;

  Node() = default;
  // A node with that id and kind and every other member absent or off.
  Node(std::string id, Kind kind) : id(std::move(id)), kind(std::move(kind)) {}
  // The empty tree: no id, an empty row.
  static Node empty() { return Node(std::string(), Kind::row()); }

  // Reading: a whole tree or the first failure, never a part. From a value handed in memory the
  // error's position is meaningless; from a parsed text it is where the failure stands.
  static ReadResult<Node> deserialize(const support::json::Value& v);
  // The same for a tree kept by earlier versions (a shared document), which wrote sizes past the
  // screen: those are brought within bounds instead of refusing the whole tree.
  static ReadResult<Node> deserialize_kept(const support::json::Value& v);
  // From a layout's text: one node object, only white space around it. The message ends with
  // " at line L column C".
  static std::expected<Node, std::string> parse(std::string_view text);
  // Members in their fixed order, absent ones left out; numbers widened exactly to 64 bits.
  support::json::Value serialize() const;

  bool is_block() const { return kind.type == Kind::Type::Block; }
  bool is_stack() const { return kind.type == Kind::Type::Stack; }
  std::vector<Node>& children() { return kind.children; }
  const std::vector<Node>& children() const { return kind.children; }

  // Lookups and listings; none changes the tree.
  const Node* find(std::string_view id) const;
  Node* find_mut(std::string_view id);
  Float* find_float_mut(std::string_view id);
  std::vector<const Node*> walk() const;
  // Blocks showing a terminal or a mod, in pre-order.
  std::vector<const Node*> panes() const;
  // The blocks that are shown, in drawing order: hidden nodes are left out, and of a stack only
  // its active child (or its first child that is not hidden).
  std::vector<const Node*> visible_blocks() const;
  // The ids from this node down to the first node with `id`, both ends included.
  std::optional<std::vector<std::string>> path_to(std::string_view id) const;
  // Levels of nodes from this one down to its deepest descendant: 1 for a block.
  size_t depth() const;
  // The nodes of the tree, the floating blocks of every node included.
  size_t count() const;

  // Structural edits; each reports whether it happened and leaves the tree as it was if not.
  bool select(std::string_view stack_id, std::string_view child_id);
  // Places `node` right of or below the target: beside it when its parent runs that way
  // (halving the target's weight), else wrapping the target in a new row or column named
  // `container_id`. Refused, like a missing target, when the tree would become deeper than
  // max_depth or larger than max_nodes (see split_refusal).
  bool split(std::string_view target_id, Direction direction, Node node, std::string container_id);
  // Exchanges the places of two nodes; each place keeps its size. Refused when either subtree
  // would end up deeper than max_depth.
  bool swap(std::string_view a, std::string_view b);
  // Takes the node out (handing its weight to a neighbour) and tidies the tree.
  std::optional<Node> remove(std::string_view id);

  // Gives every node without an id a fresh random one ("n" + 32 hex digits). Answers whether
  // any node got one.
  bool fill_ids();
  // Gives every node without an id the next free "node-<n>", counting on from `counter`; the
  // taken ids are only read. Answers whether any node got one.
  bool fill_ids(int32_t& counter, const std::set<std::string>& taken);

  // Every member compared, ids and sizes included; numbers as 32-bit floats; props as JSON
  // values (1 differs from 1.0).
  friend bool operator==(const Node&, const Node&) = default;
};

// Why splitting the target would be refused although it exists: the message for the person when
// the tree would become deeper than max_depth or hold more than max_nodes. Nothing when the split
// fits or there is no target.
std::optional<std::string> split_refusal(const Node& tree, std::string_view target_id, Direction direction,
                                         const Node& node);

// Takes out the first descendant with `id`, a direct child of a container before anything
// deeper; hands a removed weight to a neighbour and moves a stack's `active` along. The node
// itself is never removed, and the tree is not tidied.
std::optional<Node> remove_inner(Node& node, std::string_view id);
// Tidies a tree after removals, bottom up: empty rows and columns are dropped, and a row or
// column with a single child is replaced by that child, which takes the container's size.
void collapse(Node& node);

// Where a dragged floating block settles: the side nearest to the point (x, y) inside an area
// of width by height, and its place along that side.
struct Snap {
  Edge edge;
  Align align;
  friend bool operator==(const Snap&, const Snap&) = default;
};
Snap snap(float x, float y, float width, float height);

}  // namespace mirvo_app::layout
