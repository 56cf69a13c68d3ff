// Reading and writing the node record.
//
// A node object carries three groups of members: the node's own (read as they come, in
// document order), its kind's (`type` and the members of that kind) and its look's. Members
// that are not the node's own are set aside while the object is read; once it has ended, the
// kind and then the look are read from them, and whatever neither claims is dropped. Failures in
// the kind or the look are therefore placed at the end of the node object.
#include "src/layout/node.h"

#include <algorithm>

#include "src/layout/read.h"

namespace mirvo_app::layout {

namespace {

using detail::Reading;
using support::json::Member;
using support::json::Value;

// The node's own members, in the order they are declared and written.
enum NodeMember : uint8_t {
  // Each value is used three ways: as the index into kOwnNames, as the case in node_read_own and
  // as a bit in node_read's 32-bit `seen` mask. The 24 members fit; more than 32 would need a
  // wider mask.
  kNodeId,
  kNodeClonedFrom,
  kNodeSize,
  kNodeMin,
  kNodeMax,
  kNodeHidden,
  kNodeTitle,
  kNodeBackground,
  kNodeBorder,
  kNodeRadius,
  kNodeShadow,
  kNodePadding,
  kNodeFocus,
  kNodeGap,
  kNodeDivider,
  kNodeMovable,
  kNodeClosable,
  kNodeResizable,
  kNodeFloating,
  kNodeTitlebar,
  kNodeTrafficLights,
  kNodePreview,
  kNodeTerminalMenu,
  kNodeWindowDrag,
  kNodeOwnCount
};
// Must follow NodeMember entry for entry, since node_read takes the position of the matching name
// as the member to read. Two names swapped here would send each value to the other's field.
constexpr std::string_view kOwnNames[kNodeOwnCount] = {
    "id",       "cloned_from", "size",           "min",     "max",           "hidden",
    "title",    "background",  "border",         "radius",  "shadow",        "padding",
    "focus",    "gap",         "divider",        "movable", "closable",      "resizable",
    "floating", "titlebar",    "traffic_lights", "preview", "terminal_menu", "window_drag"};

// In the order of Kind::Type: node_read_type casts a position to the enum and type_name indexes
// with it.
constexpr std::string_view kTypeNames[] = {"block", "row", "column", "stack"};
constexpr std::string_view kTitlebarWords[] = {"system", "none"};
// The position is both the case number in node_read_look and the bit that marks the name as seen,
// so a new name needs a case of its own there before the default.
constexpr std::string_view kLookNames[] = {
    "theme", "colors", "font", "font_size", "ui_font", "terminal_padding", "terminal_opacity"};

constexpr std::string_view kClonedFromFields[] = {"name", "version"};
// Both fields are required, so a cloned_from object with only a name is refused.
constexpr detail::RecordForm kClonedFromForm{"ClonedFrom", kClonedFromFields, 2};
constexpr std::string_view kFocusLookFields[] = {"border", "background"};
// Nothing is required, so an empty object reads as a focus look with neither border nor
// background, which is still different from a node without one.
constexpr detail::RecordForm kFocusLookForm{"FocusLook", kFocusLookFields, 0};

ReadResult<ClonedFrom> node_read_cloned_from(const Value& v, Reading reading) {
  return detail::read_record<ClonedFrom>(v, kClonedFromForm, reading, [](ClonedFrom& out, size_t i, const Value& f) {
    return detail::assign(i == 0 ? out.name : out.version, detail::read_string(f));
  });
}

ReadResult<FocusLook> node_read_focus(const Value& v, Reading reading) {
  return detail::read_record<FocusLook>(v, kFocusLookForm, reading, [&](FocusLook& out, size_t i, const Value& f) {
    if (i == 0)
      return detail::read_optional(f, out.border, [&](const Value& l) { return detail::read_line(l, reading); });
    return detail::read_optional(f, out.background, detail::read_string);
  });
}

// Refuses a tree once it has more than max_nodes nodes; `more` are about to be read.
std::optional<ReadError> node_count(const Value& at, size_t& count, size_t more) {
  // The count starts at 1 and grows only here, after this test, so it never passes max_nodes and
  // the subtraction cannot wrap. With only the root counted, a list of 999 items fits and one of
  // 1000 is refused. Comparing this way also avoids adding a huge `more` to the count.
  if (more > max_nodes - count)
    return detail::error_at(at, "a tree holds at most " + std::to_string(max_nodes) + " nodes");
  count += more;
  return std::nullopt;
}

// A node's least or largest size in pixels: within what a screen shows, like its size.
std::optional<ReadError> node_read_extent(const Value& f, std::optional<float>& out, std::string_view name,
                                          Reading reading) {
  if (auto e = detail::read_optional(f, out, detail::read_f32)) return e;
  // A successful read can still leave the member unset, and then there is no number to check.
  if (!out) return std::nullopt;
  std::optional<std::string> refused = size_refusal(name, max_px, f);
  // When reading a kept tree, a refused number is pulled into 0 to max_px, so a refused -5 becomes
  // 0; in the other readings the same number fails the whole tree.
  if (refused && reading.clamp_sizes) out = std::clamp(*out, 0.0f, max_px);
  else if (refused) return detail::error_at(f, "invalid value: " + *refused);
  return std::nullopt;
}

// Reads one of the node's own members; `which` is a NodeMember, and window_drag is what the
// default case stands for. `reading` goes along to the sizes, lines, words and records that depend
// on it, and `count` is touched by the floating list alone.
std::optional<ReadError> node_read_own(Node& n, size_t which, const Value& f, Reading reading, size_t& count) {
  auto optional_bool = [&](std::optional<bool>& out) { return detail::read_optional(f, out, detail::read_bool); };
  switch (which) {
    case kNodeId: return detail::assign(n.id, detail::read_string(f));
    case kNodeClonedFrom:
      return detail::read_optional(f, n.cloned_from, [&](const Value& v) { return node_read_cloned_from(v, reading); });
    case kNodeSize:
      return detail::read_optional(f, n.size, [&](const Value& v) { return Size::deserialize(v, reading.clamp_sizes); });
    case kNodeMin: return node_read_extent(f, n.min, "min", reading);
    case kNodeMax: return node_read_extent(f, n.max, "max", reading);
    case kNodeHidden: return detail::assign(n.hidden, detail::read_bool(f));
    case kNodeTitle: return detail::read_optional(f, n.title, detail::read_string);
    case kNodeBackground: return detail::read_optional(f, n.background, Background::deserialize);
    case kNodeBorder:
      return detail::read_optional(f, n.border, [&](const Value& v) { return detail::read_line(v, reading); });
    case kNodeRadius: return detail::read_optional(f, n.radius, detail::read_f32);
    case kNodeShadow: return detail::read_optional(f, n.shadow, detail::read_string);
    case kNodePadding: return detail::read_optional(f, n.padding, Padding::deserialize);
    case kNodeFocus:
      return detail::read_optional(f, n.focus, [&](const Value& v) { return node_read_focus(v, reading); });
    case kNodeGap: return detail::read_optional(f, n.gap, detail::read_f32);
    case kNodeDivider:
      return detail::read_optional(f, n.divider, [&](const Value& v) { return detail::read_line(v, reading); });
    case kNodeMovable: return optional_bool(n.movable);
    case kNodeClosable: return optional_bool(n.closable);
    case kNodeResizable: return optional_bool(n.resizable);
    case kNodeFloating: {
      const Value::Array* items = f.as_array();
      if (!items) return support::json::invalid_type(f, "a sequence");
      // Floating blocks share the budget with child nodes and are counted before any is read: a
      // root with 3 floating blocks and 2 plain child blocks comes to 6. A list that is too long
      // is refused before memory is reserved for it.
      if (auto e = node_count(f, count, items->size())) return e;
      n.floating.clear();
      n.floating.reserve(items->size());
      for (const Value& item : *items) {
        auto block = detail::read_float(item, reading);
        if (!block) return std::move(block.error());
        n.floating.push_back(std::move(*block));
      }
      return std::nullopt;
    }
    case kNodeTitlebar:
      return detail::read_optional(f, n.titlebar, [&](const Value& v) -> ReadResult<Titlebar> {
        auto i = detail::read_word(v, kTitlebarWords, reading);
        if (!i) return std::unexpected(std::move(i.error()));
        // Position 0 is "system" in kTitlebarWords; serialize makes the same choice the other way
        // round.
        return *i == 0 ? Titlebar::System : Titlebar::None;
      });
    case kNodeTrafficLights:
      return detail::read_optional(f, n.traffic_lights, [&](const Value& v) { return detail::read_pair(v, reading); });
    case kNodePreview: return detail::read_optional(f, n.preview, detail::read_string);
    case kNodeTerminalMenu: return detail::read_optional(f, n.terminal_menu, detail::read_string);
    default: return detail::assign(n.window_drag, detail::read_bool(f));
  }
}

// Accepts the kind by name or by its position in kTypeNames, so "row" and 1 give the same type. A
// string that matches no name fails at once and is not tried as a number.
ReadResult<Kind::Type> node_read_type(const Value& v) {
  if (const std::string* name = v.as_string()) {
    for (size_t i = 0; i < std::size(kTypeNames); ++i)
      if (kTypeNames[i] == *name) return static_cast<Kind::Type>(i);
    return std::unexpected(detail::error_at(v, detail::unknown_variant(*name, kTypeNames)));
  }
  if (std::optional<uint64_t> index = v.as_u64()) {
    // Checked before the cast, so 4 or more never becomes a Type. The upper bound in the message
    // is written out by hand and has to follow the length of kTypeNames.
    if (*index < std::size(kTypeNames)) return static_cast<Kind::Type>(*index);
    return std::unexpected(detail::error_at(
        v, "invalid value: integer `" + std::to_string(*index) + "`, expected variant index 0 <= i < 4"));
  }
  return std::unexpected(support::json::invalid_type(v, "variant identifier"));
}

// Declared ahead because the two functions call each other: node_read reads a node's kind through
// node_read_kind, which reads every child through node_read.
ReadResult<Node> node_read(const Value& v, Reading reading, uint32_t depth, size_t& count);

// The kind, from the members set aside. Failures inside child nodes keep their own place.
std::optional<ReadError> node_read_kind(Node& n, const Value& object, const std::vector<const Member*>& aside,
                                        uint32_t depth, size_t& count, bool clamp_sizes) {
  // The type is looked for in a pass of its own, because members may come in any order: with
  // "children" written before "type", the second loop could not yet tell whether the node may have
  // children.
  const Member* type = nullptr;
  for (const Member* m : aside) {
    if (m->key != "type") continue;
    if (type) return detail::repeated_field(object, "type");
    type = m;
  }
  if (!type) return support::json::missing_field(object, "type");
  auto t = node_read_type(type->value);
  // Only the message is kept and the place becomes the node object's, as for the other failures in
  // the kind.
  if (!t) return detail::error_at(object, std::move(t.error().message));
  n.kind = Kind{};
  n.kind.type = *t;

  // Moves a failure to the node object. It is not used for the node count or for children, whose
  // errors are returned as they are so that they point at the list or the inner node at fault.
  auto at_end = [&](ReadError e) { return detail::error_at(object, std::move(e.message)); };
  // `seen` below points at one of these flags. The flag catches a member given twice, and its
  // address then tells which member is being read.
  bool seen_content = false, seen_children = false, seen_active = false, seen_header = false;
  for (const Member* m : aside) {
    const Value& f = m->value;
    bool* seen = nullptr;
    if (*t == Kind::Type::Block && m->key == "content") {
      seen = &seen_content;
    } else if (*t != Kind::Type::Block && m->key == "children") {
      seen = &seen_children;
    } else if (*t == Kind::Type::Stack && m->key == "active") {
      seen = &seen_active;
    } else if (*t == Kind::Type::Stack && m->key == "header") {
      seen = &seen_header;
    } else {
      // Members that do not belong to this kind are passed over unread, so "content" on a row or
      // "active" on a column causes no error, whatever its value. Look members also come through
      // here and are picked up afterwards by node_read_look.
      continue;
    }
    if (*seen) return detail::repeated_field(object, m->key);
    *seen = true;
    if (seen == &seen_content) {
      auto c = Content::deserialize(f);
      if (!c) return at_end(std::move(c.error()));
      n.kind.content = std::move(*c);
    } else if (seen == &seen_children) {
      const Value::Array* items = f.as_array();
      if (!items) return at_end(support::json::invalid_type(f, "a sequence"));
      // Counted before they are read, so that a huge list is refused at once.
      if (auto e = node_count(f, count, items->size())) return e;
      // The count has just been accepted, so this reserves room for fewer than max_nodes children.
      n.kind.children.reserve(items->size());
      for (const Value& item : *items) {
        // Each child is one level further down and adds its own lists to the same count, which
        // makes the limit hold for the whole tree and not per node. Of the reading options only
        // clamp_sizes is handed down; from_text is not.
        auto child = node_read(item, Reading{.clamp_sizes = clamp_sizes}, depth + 1, count);
        if (!child) return std::move(child.error());
        n.kind.children.push_back(std::move(*child));
      }
    } else if (seen == &seen_active) {
      if (auto e = detail::read_optional(f, n.kind.active, detail::read_string)) return at_end(std::move(*e));
    } else if (auto e = detail::read_optional(f, n.kind.header, Header::deserialize)) {
      return at_end(std::move(*e));
    }
  }
  // Asked after the loop, when all members have been looked at. It is the presence of the list
  // that counts: an empty "children" array is accepted and gives an empty container.
  if (*t == Kind::Type::Block && !seen_content) return support::json::missing_field(object, "content");
  if (*t != Kind::Type::Block && !seen_children) return support::json::missing_field(object, "children");
  return std::nullopt;
}

// Reads the look from the members set aside, which sit directly in the node object and not in an
// object of their own. Members left unset stay empty in `look`.
std::optional<ReadError> node_read_look(Look& look, const Value& object, const std::vector<const Member*>& aside) {
  uint32_t seen = 0;
  for (const Member* m : aside) {
    size_t i = 0;
    while (i < std::size(kLookNames) && kLookNames[i] != m->key) ++i;
    // Neither an error nor remembered: this is a member of the kind, already handled, or a name
    // that nothing claims.
    if (i == std::size(kLookNames)) continue;
    // One bit per name: "font" is position 2, so it sets bit 4 and a second "font" finds it set.
    if (seen & (1u << i)) return detail::repeated_field(object, m->key);
    seen |= 1u << i;
    const Value& f = m->value;
    std::optional<ReadError> e;
    switch (i) {
      case 0: e = detail::read_optional(f, look.theme, ThemeChoice::deserialize); break;
      case 1:
        e = detail::read_optional(f, look.colors, [](const Value& v) -> ReadResult<std::map<std::string, std::string>> {
          const Value::Object* members = v.as_object();
          // A colour value that is not a string fails the whole map, because the names are
          // gathered in a local map that is returned only when complete.
          if (!members) return std::unexpected(support::json::invalid_type(v, "a map"));
          std::map<std::string, std::string> colors;
          for (const Member& c : *members) {  // a name given twice keeps its last value
            auto text = detail::read_string(c.value);
            if (!text) return std::unexpected(std::move(text.error()));
            colors.insert_or_assign(c.key, std::move(*text));
          }
          return colors;
        });
        break;
      case 2: e = detail::read_optional(f, look.font, detail::read_string); break;
      case 3: e = detail::read_optional(f, look.font_size, detail::read_f32); break;
      case 4: e = detail::read_optional(f, look.ui_font, detail::read_string); break;
      case 5:
        e = detail::read_optional(f, look.terminal_padding,
                                  [](const Value& v) { return detail::read_pair(v, Reading{}); });
        break;
      default: e = detail::read_optional(f, look.terminal_opacity, detail::read_f32); break;
    }
    if (e) return detail::error_at(object, std::move(e->message));
  }
  return std::nullopt;
}

// `depth` is the node's level: the root is 1. Trees deeper than any writer makes are refused.
// `count` holds the nodes of the tree counted so far, this one included.
ReadResult<Node> node_read(const Value& v, Reading reading, uint32_t depth, size_t& count) {
  // Tested before anything of the node is read, so it also bounds the recursion: level 32 is read
  // and a node at level 33 is refused.
  if (depth > max_depth)
    return std::unexpected(detail::error_at(v, "nodes nest deeper than " + std::to_string(max_depth) + " levels"));
  const Value::Object* members = v.as_object();
  if (!members) return std::unexpected(support::json::invalid_type(v, "struct Node"));

  Node n;
  uint32_t seen = 0;
  // Points into the object held by `v`, which stays unchanged for the whole call, so nothing is
  // copied and the pointers remain valid for the kind and look passes.
  std::vector<const Member*> aside;
  for (const Member& m : *members) {
    size_t i = 0;
    while (i < kNodeOwnCount && kOwnNames[i] != m.key) ++i;
    if (i == kNodeOwnCount) {
      aside.push_back(&m);
      continue;
    }
    // Unlike a repeated kind or look member, this is reported at the second value itself, since
    // own members are read while walking the object.
    if (seen & (1u << i)) return std::unexpected(detail::repeated_field(m.value, m.key));
    seen |= 1u << i;
    // The first failure ends the reading, so a bad own member is reported before a missing "type",
    // wherever the two stand. It also means this node's floating blocks are counted before its
    // children, even when "floating" comes last.
    if (auto e = node_read_own(n, i, m.value, reading, count)) return std::unexpected(std::move(*e));
  }
  // The kind goes before the look, so when both are wrong the error is the one from the kind or
  // from a child.
  if (auto e = node_read_kind(n, v, aside, depth, count, reading.clamp_sizes)) return std::unexpected(std::move(*e));
  if (auto e = node_read_look(n.look, v, aside)) return std::unexpected(std::move(*e));
  return n;
}

Value node_pair_json(const std::array<float, 2>& pair) {
  return Value(Value::Array{number_json(pair[0]), number_json(pair[1])});
}

}  // namespace

ReadResult<Node> Node::deserialize(const Value& v) {
  // The root counts as 1 here because node_count adds only the items of children and floating
  // lists, and the root is in neither.
  size_t count = 1;
  return node_read(v, Reading{}, 1, count);
}

ReadResult<Node> Node::deserialize_kept(const Value& v) {
  size_t count = 1;
  // The option reaches every level through node_read_kind, so sizes of deep children are brought
  // within bounds as well. The limits on depth and node count still refuse the tree.
  return node_read(v, Reading{.clamp_sizes = true}, 1, count);
}

std::expected<Node, std::string> Node::parse(std::string_view text) {
  auto value = support::json::parse(text);
  // Text that is not valid JSON stops here; text that is valid but no layout fails below. Both
  // give their message through to_string.
  if (!value) return std::unexpected(value.error().to_string());
  size_t count = 1;
  auto node = node_read(*value, Reading{.from_text = true}, 1, count);
  if (!node) return std::unexpected(node.error().to_string());
  // The result has another error type than `node`, so the tree is moved across explicitly instead
  // of being copied.
  return std::move(*node);
}

Value Node::serialize() const {
  Value out = Value::object();
  // Written even when empty, so a node without an id comes out with an empty string and reads back
  // the same.
  out.set("id", Value(id));
  if (cloned_from) {
    Value c = Value::object();
    c.set("name", Value(cloned_from->name));
    c.set("version", Value(cloned_from->version));
    out.set("cloned_from", std::move(c));
  }
  out.set("type", Value(type_name(kind.type)));
  if (kind.type == Kind::Type::Block) {
    out.set("content", kind.content.serialize());
  } else {
    Value children = Value::array();
    // Recurses through the whole subtree. The array is written even when there are no children,
    // since reading a container without "children" fails.
    for (const Node& child : kind.children) children.push_back(child.serialize());
    out.set("children", std::move(children));
    // Only a stack gets these two, matching the reader, which ignores them on a row or column.
    // Values left in `active` or `header` of another kind are not written.
    if (kind.type == Kind::Type::Stack) {
      if (kind.active) out.set("active", Value(*kind.active));
      if (kind.header) out.set("header", kind.header->serialize());
    }
  }
  if (size) out.set("size", size->serialize());
  if (min) out.set("min", number_json(*min));
  if (max) out.set("max", number_json(*max));
  // A plain flag, written only when true; a node read without it keeps the default false.
  if (hidden) out.set("hidden", Value(true));
  if (title) out.set("title", Value(*title));
  if (background) out.set("background", background->serialize());
  if (border) out.set("border", border->serialize());
  if (radius) out.set("radius", number_json(*radius));
  if (shadow) out.set("shadow", Value(*shadow));
  if (padding) out.set("padding", padding->serialize());
  // A focus look with nothing set is still written, as an empty object, so that it reads back as
  // present.
  if (focus) {
    Value f = Value::object();
    if (focus->border) f.set("border", focus->border->serialize());
    if (focus->background) f.set("background", Value(*focus->background));
    out.set("focus", std::move(f));
  }
  // The look's members are set straight on the node object, where node_read_look expects them.
  if (look.theme) out.set("theme", look.theme->serialize());
  // An empty map is written too, keeping "no overrides" apart from colours left unset. The map is
  // sorted, so the names come out in the same order each time.
  if (look.colors) {
    Value colors = Value::object();
    for (const auto& [name, color] : *look.colors) colors.set(name, Value(color));
    out.set("colors", std::move(colors));
  }
  if (look.font) out.set("font", Value(*look.font));
  if (look.font_size) out.set("font_size", number_json(*look.font_size));
  if (look.ui_font) out.set("ui_font", Value(*look.ui_font));
  if (look.terminal_padding) out.set("terminal_padding", node_pair_json(*look.terminal_padding));
  if (look.terminal_opacity) out.set("terminal_opacity", number_json(*look.terminal_opacity));
  if (gap) out.set("gap", number_json(*gap));
  if (divider) out.set("divider", divider->serialize());
  // These three are written when false as well, because unset and false differ: an unset `movable`
  // is inherited from above, while false settles it for this node.
  if (movable) out.set("movable", Value(*movable));
  if (closable) out.set("closable", Value(*closable));
  if (resizable) out.set("resizable", Value(*resizable));
  if (!floating.empty()) {
    Value blocks = Value::array();
    for (const Float& block : floating) blocks.push_back(block.serialize());
    out.set("floating", std::move(blocks));
  }
  if (titlebar) out.set("titlebar", Value(kTitlebarWords[*titlebar == Titlebar::System ? 0 : 1]));
  if (traffic_lights) out.set("traffic_lights", node_pair_json(*traffic_lights));
  if (preview) out.set("preview", Value(*preview));
  if (terminal_menu) out.set("terminal_menu", Value(*terminal_menu));
  if (window_drag) out.set("window_drag", Value(true));
  return out;
}

// Returning data() as a C string works because each view covers a whole string literal, which ends
// in a zero and lives as long as the program.
const char* type_name(Kind::Type t) { return kTypeNames[static_cast<size_t>(t)].data(); }

}  // namespace mirvo_app::layout
