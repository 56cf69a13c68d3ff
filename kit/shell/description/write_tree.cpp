// The description dump the checker prints: one line per node with its kind, what identifies it
// and its operations in recording order, slots as "@name" lines before the children. Handler
// callback indexes and argument values of handlers are never written, so two runs compare equal.
#include <fmt/core.h>

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "kit/shell/description/arena.h"
#include "kit/shell/style/table.h"
#include "kit/shell/value.h"

namespace rizi_vivuz::spec {

namespace {

// The debug form of a string: double quotes, with quotes, backslashes and control characters escaped.
void quoted(std::string_view text, std::string& out) {
  out += '"';
  // Read as unsigned so that UTF-8 bytes from 0x80 up fall outside the control range and are
  // copied as they are. With a signed char they would be negative and be escaped.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f)
          out += fmt::format("\\u{{{:x}}}", c);
        else
          out += static_cast<char>(c);
    }
  }
  out += '"';
}

// The shortest digits that read back exactly, with ".0" on whole numbers: 4.0, 0.5, 1e21.
void debug_number(double n, std::string& out) {
  // NaN and the infinities are dealt with first: their texts hold neither a point nor an exponent
  // letter to stop the ".0" at the end from being added.
  if (std::isnan(n)) {
    out += "NaN";
    return;
  }
  if (std::isinf(n)) {
    out += n < 0 ? "-inf" : "inf";
    return;
  }
  // The shortest form of a double needs at most 24 characters, so the buffer has ample room.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  std::string_view digits(buf, ec == std::errc() ? size_t(end - buf) : 0);
  out += digits;
  // 4 is produced as "4" and gains ".0", while 0.5 and 1e21 already show that they are
  // floating-point numbers.
  if (digits.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

// The type is written along with the value, so the number 1 and the text "1" stay distinct:
// Number(1.0) against Str("1").
void debug_value(const value::Bridged& v, std::string& out) {
  if (v.is_nil()) {
    out += "Nil";
  } else if (const bool* b = std::get_if<bool>(&v.value)) {
    out += *b ? "Bool(true)" : "Bool(false)";
  } else if (const double* d = v.if_number()) {
    out += "Number(";
    debug_number(*d, out);
    out += ')';
  } else if (const std::string* s = v.if_string()) {
    out += "Str(";
    quoted(*s, out);
    out += ')';
  }
}

void debug_arguments(const OpArguments& args, std::string& out) {
  out += '[';
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    debug_value(args[i], out);
  }
  out += ']';
}

// Recurses through arrays and objects. Object entries keep their stored order, so the same
// properties stored in another order give a different dump.
void debug_data(const component_registry::ComponentDataValue& v, std::string& out) {
  using Data = component_registry::ComponentDataValue;
  if (std::holds_alternative<Data::Null>(v.value)) {
    out += "Null";
  } else if (const bool* b = std::get_if<bool>(&v.value)) {
    out += *b ? "Bool(true)" : "Bool(false)";
  } else if (const double* d = std::get_if<double>(&v.value)) {
    out += "Number(";
    debug_number(*d, out);
    out += ')';
  } else if (const std::string* s = std::get_if<std::string>(&v.value)) {
    out += "Str(";
    quoted(*s, out);
    out += ')';
  } else if (const auto* array = std::get_if<Data::Array>(&v.value)) {
    out += "Array([";
    for (size_t i = 0; i < array->size(); ++i) {
      if (i) out += ", ";
      debug_data((*array)[i], out);
    }
    out += "])";
  } else if (const auto* object = std::get_if<Data::Object>(&v.value)) {
    out += "Object({";
    for (size_t i = 0; i < object->size(); ++i) {
      if (i) out += ", ";
      quoted((*object)[i].key, out);
      out += ": ";
      debug_data((*object)[i].value, out);
    }
    out += "})";
  }
}

// Writes what follows the kind's name, starting with a space. Cases with a form of their own
// return, so the tail after the switch sees only the remaining kinds. A payload that does not
// match its kind adds nothing.
void summary(const Component& c, std::string& out) {
  const Component::Payload& p = c.payload;
  switch (c.kind) {
    case Kind::ModuleComponent:
      if (const auto* m = std::get_if<std::shared_ptr<const ModuleComponentSpec>>(&p)) {
        // Module m, name n, id x and null properties give: m.n "x" props=Null.
        out += fmt::format(" {}.{} ", (*m)->module.view(), (*m)->name.view());
        quoted((*m)->id.view(), out);
        out += " props=";
        debug_data((*m)->props, out);
      }
      return;
    case Kind::TextView:
      if (const auto* v = std::get_if<std::shared_ptr<const TextViewSpec>>(&p)) {
        out += (*v)->format == TextFormat::Markdown ? " markdown " : " html ";
        quoted((*v)->id.view(), out);
        out += ' ';
        quoted((*v)->text.view(), out);
      }
      return;
    case Kind::ChildView:
      if (const ChildViewSpec* v = c.child_view_spec()) out += fmt::format(" #{}", v->handle);
      return;
    case Kind::TableRow:
    case Kind::TableHead:
    case Kind::TableCell:
      if (const auto* indexed = std::get_if<IndexedSpec>(&p)) {
        out += ' ';
        quoted(indexed->id, out);
        out += fmt::format(" #{}", indexed->index);
      }
      return;
    case Kind::Resizable:
      if (const auto* group = std::get_if<ResizableSpec>(&p)) {
        out += ' ';
        quoted(group->id, out);
      }
      return;
    case Kind::DatePicker:
      if (const auto* picker = std::get_if<DatePickerSpec>(&p)) {
        out += ' ';
        quoted(picker->id, out);
        // The focus handle is part of the dump here, while `listing` shows only the id of a date
        // picker.
        out += fmt::format(" #{}", picker->focus_handle);
      }
      return;
    case Kind::VirtualList:
      if (const auto* list = std::get_if<std::shared_ptr<const VirtualListSpec>>(&p)) {
        out += ' ';
        quoted((*list)->id, out);
        // A missing size vector counts as zero items.
        out += fmt::format(" \u00d7{}", (*list)->item_sizes ? (*list)->item_sizes->size() : 0);
      }
      return;
    case Kind::LazyList:
      if (const auto* list = std::get_if<std::shared_ptr<const ListSpec>>(&p)) {
        out += ' ';
        quoted((*list)->id, out);
        out += fmt::format(" \u00d7{}", (*list)->item_count);
      }
      return;
    default: break;
  }
  // Entity handles (inputs, editors, sliders) and the kinds of one string; every other kind has none.
  if (const auto* entity = std::get_if<EntityHandle>(&p)) {
    out += fmt::format(" #{}", entity->handle);
  } else if (const std::string* text = c.string_payload()) {
    out += ' ';
    quoted(*text, out);
  }
}

bool is_string(const value::Bridged& v) { return v.if_string() != nullptr; }
bool is_number(const value::Bridged& v) { return v.if_number() != nullptr; }

// " :spring(width, 250ms, 1, 0.001)" and " :transition(width, 200ms, 0ms, ease_out)"; "(?)"
// when the arguments are not of the recorded forms.
void motion_call(const BehaviorCall& call, std::string& out) {
  // Reached only for "spring" and "transition", so a call that is not a spring is read as a
  // transition below.
  const OpArguments& a = call.args;
  out += " :";
  out += call.name;
  const bool spring = call.name == "spring";
  // The two forms differ in the last argument: a number for a spring, a text for a transition. The
  // size is tested first so that no index goes past the list.
  const bool shaped = a.size() == 4 && is_string(a[0]) && is_number(a[1]) && is_number(a[2]) &&
                      (spring ? is_number(a[3]) : is_string(a[3]));
  if (!shaped) {
    out += "(?)";
    return;
  }
  // Dereferences without a test, which holds only because `shaped` has already established that
  // these arguments are numbers.
  auto plain = [](const value::Bridged& v) { return value::number_text(*v.if_number()); };
  if (spring)
    out += fmt::format("({}, {}ms, {}, {})", *a[0].if_string(), plain(a[1]), plain(a[2]), plain(a[3]));
  else
    out += fmt::format("({}, {}ms, {}ms, {})", *a[0].if_string(), plain(a[1]), plain(a[2]), *a[3].if_string());
}

// Writes the styles of a state's target node inline, without spaces, so that they fit inside the
// owner's parentheses. A `ParamStyle` named w with the argument 4 gives .w[Number(4.0)]. Other
// operations on the target, and its children, are passed over.
void style_entries(const SpecArena& arena, uint32_t target, std::string& out) {
  const SpecNode* node = arena.node(target);
  if (!node) {
    // The target id resolves to no node.
    out += '?';
    return;
  }
  for (const SpecOp& op : node->ops) {
    if (const auto* nullary = std::get_if<NullaryStyle>(&op.op)) {
      out += '.';
      out += style::nullary_name(nullary->style).value_or("<unknown style>");
    } else if (const auto* param = std::get_if<ParamStyle>(&op.op)) {
      out += '.';
      out += param->name;
      debug_arguments(param->args, out);
    }
  }
}

// Appends one operation to the node's line, each with its own leading space. Styles start with a
// point and everything else with a colon. A slot matches no branch and adds nothing, because
// `write_tree` gives it lines of its own.
void operation(const SpecArena& arena, const SpecOp& op, std::string& out) {
  std::visit(
      [&](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, NullaryStyle>) {
          if (std::optional<std::string_view> name = style::nullary_name(o.style)) {
            out += " .";
            out += *name;
          } else {
            out += " .<unknown style>";
          }
        } else if constexpr (std::is_same_v<T, ParamStyle>) {
          out += " .";
          out += o.name;
          debug_arguments(o.args, out);
        } else if constexpr (std::is_same_v<T, BehaviorCall>) {
          // These two carry durations, which `motion_call` prints with their units instead of as a
          // typed argument list.
          if (o.name == "spring" || o.name == "transition") {
            motion_call(o, out);
          } else {
            out += " :";
            out += o.name;
            debug_arguments(o.args, out);
          }
        } else if constexpr (std::is_same_v<T, RegisteredCallback>) {
          out += fmt::format(" :{}(registered)", o.name);
        } else if constexpr (std::is_same_v<T, Handler>) {
          // A fixed word stands in for the callback index, which can differ between two runs of
          // the same script.
          out += fmt::format(" :{}(fn)", o.name);
        } else if constexpr (std::is_same_v<T, ActionHandler>) {
          out += fmt::format(" :on_action({}, fn)", o.action.view());
        } else if constexpr (std::is_same_v<T, StateStyle>) {
          // The target's styles are expanded in place, so the dump shows what the state changes
          // and not the node id.
          out += fmt::format(" :{}(", o.state);
          style_entries(arena, o.target, out);
          out += ')';
        }
      },
      op.op);
}

// A script can nest elements thousands deep: past this indentation the dump says so instead of
// recursing on.
constexpr size_t DEEPEST = 1024;

}  // namespace

// Writes a node and everything below it. Nothing records which nodes were printed, so one reached
// by two paths appears twice, unlike in `listing`. An id without a node writes nothing, not even
// an indent.
void SpecArena::write_tree(NodeId id, size_t depth, std::string& out) const {
  const SpecNode* n = node(id);
  if (!n) return;
  out.append(depth * 2, ' ');
  // Depth 1024 is still written in full. A child below it arrives at 1025 and is replaced by the
  // notice, which bounds the recursion.
  if (depth > DEEPEST) {
    out += "… (nested deeper than the dump shows)\n";
    return;
  }
  out += n->component.name();
  summary(n->component, out);
  for (const SpecOp& op : n->ops) operation(*this, op, out);
  out += '\n';
  // The operations are walked a second time because slot subtrees need lines of their own, which
  // can only start once the node's line has ended.
  for (const SpecOp& op : n->ops) {
    if (const auto* slot = std::get_if<Slot>(&op.op)) {
      out.append((depth + 1) * 2, ' ');
      out += '@';
      out += slot->name;
      out += '\n';
      // Two levels deeper, to sit beneath the "@name" line. For a node at depth 1 that line is
      // indented by 4 spaces and the slot's node by 6, while ordinary children get 4.
      write_tree(slot->target, depth + 2, out);
    }
  }
  for (NodeId child : n->children) write_tree(child, depth + 1, out);
}

}  // namespace rizi_vivuz::spec
