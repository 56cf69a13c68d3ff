// The JSON reader and the compact writer of the saved dock state.
#include "kit/base/dock/state.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <concepts>
#include <span>
#include <type_traits>
#include <utility>

namespace dedo_rive::dock::state {

namespace {

using support::json::Member;
using support::json::ParseError;
using support::json::Value;

// The positions are what `read_area` switches on and what its optional-field mask counts by:
// "center" is index 1 and so bit 1. They are also the order of the values in the array form, so a
// new name has to be matched in the switch and in the mask.
constexpr std::string_view kDockAreaFields[] = {"version", "center", "left_dock", "right_dock", "bottom_dock"};
constexpr std::string_view kDockFields[] = {"panel", "placement", "size", "open"};
constexpr std::string_view kPanelFields[] = {"panel_name", "children", "info"};
constexpr std::string_view kStackFields[] = {"sizes", "axis"};
constexpr std::string_view kTabsFields[] = {"active_index"};
// `read_info` tells the variants apart by position in this list (0 stack, 1 tabs, anything else
// panel), so the order is part of its logic.
constexpr std::string_view kInfoVariants[] = {"stack", "tabs", "panel"};
// The order follows the values of `DockPlacement`, Bottom (2) before Right (3): reading casts the
// position to the enum and writing indexes the list with the enum. Reordering only one of the two
// would swap sides in saved states.
constexpr std::string_view kPlacementVariants[] = {"center", "left", "bottom", "right"};

// Panel records nested deeper than this are refused, also in values made in memory, so that
// reading and everything built from a state stays within the stack.
constexpr uint32_t kMaxPanelDepth = 128;

using FieldError = std::optional<ParseError>;

// The readers run over a value made in memory (`const Value`: payloads and names are copied) or
// over a text's own parsed value (`Value`: they are moved out of it, which leaves it unfit for
// reading again).
template <class V>
concept JsonValue = std::same_as<V, Value> || std::same_as<V, const Value>;

// Called once per payload: after the move the source no longer holds the data, while a const
// source is copied and stays whole.
template <JsonValue V>
Value take_value(V& v) {
  if constexpr (std::is_const_v<V>)
    return v;
  else
    return std::move(v);
}

// A record of this format: an object (its keys matched exactly, unknown ones skipped, a key given
// twice refused, every field not marked optional required) or an array of all its field values in
// declaration order. `field(index, value)` reads one field.
struct DockRecord {
  std::string_view type;  // "struct DockState"
  std::span<const std::string_view> fields;
  uint32_t optional_fields = 0;  // bit i: field i may be left out of an object
};

// The first error ends the reading. The callback fills the caller's record as it goes, so after an
// error that record is half filled and callers drop it.
template <JsonValue V, class F>
FieldError read_dock_record(V& v, const DockRecord& record, F&& field) {
  if (auto* members = v.as_object()) {
    // One bit for each field, so a record can have at most 32 fields.
    uint32_t seen = 0;
    for (auto& m : *members) {
      auto known = std::ranges::find(record.fields, m.key);
      // Unknown keys leave before the duplicate check, so an unknown key given twice is skipped
      // twice and is no error.
      if (known == record.fields.end()) continue;
      uint32_t bit = uint32_t{1} << (known - record.fields.begin());
      // Tested before the callback runs, so a second value never overwrites the first.
      if (seen & bit) return support::json::duplicate_field(m);
      seen |= bit;
      if (FieldError e = field(static_cast<size_t>(known - record.fields.begin()), m.value)) return e;
    }
    // Reached only when every field that was present has read well; of several missing fields the
    // first in declaration order is reported.
    for (size_t i = 0; i < record.fields.size(); ++i) {
      uint32_t bit = uint32_t{1} << i;
      if (!(seen & bit) && !(record.optional_fields & bit)) return support::json::missing_field(v, record.fields[i]);
    }
    return std::nullopt;
  }
  // The array form has no optional fields: the length must match exactly, and an absent dock is
  // given as null. Elements are read before the length is judged, so a bad element is reported
  // ahead of a wrong length. A dock given as three good values reads all three, then fails with
  // "struct DockState with 4 elements".
  if (auto* items = v.as_array()) {
    for (size_t i = 0; i < items->size() && i < record.fields.size(); ++i)
      if (FieldError e = field(i, (*items)[i])) return e;
    if (items->size() < record.fields.size())
      return support::json::invalid_length(
          v, std::string(record.type) + " with " + std::to_string(record.fields.size()) + " elements");
    // Surplus elements are counted but never read.
    if (items->size() > record.fields.size()) return support::json::invalid_length(v, "fewer elements in array");
    return std::nullopt;
  }
  return support::json::invalid_type(v, record.type);
}

// Joins a reader's result to the error style of `read_dock_record`: the value moves into `out`, or
// the error is handed on and `out` keeps what it had.
template <class T>
FieldError store(T& out, StateResult<T> read) {
  if (!read) return std::move(read.error());
  out = std::move(*read);
  return std::nullopt;
}

// Non-negative integers only: no sign, no fraction, no exponent.
StateResult<uint64_t> read_u64(const Value& v) {
  // An integer for which `as_u64` has no answer falls through to the same error as a value of
  // another type.
  if (v.is_integer())
    if (std::optional<uint64_t> n = v.as_u64()) return *n;
  return std::unexpected(support::json::invalid_type(v, "u64"));
}

// Any number, integers included, as the nearest 32-bit float; beyond the float range the largest
// float of that sign.
StateResult<float> read_f32(const Value& v) {
  std::optional<double> n = v.is_number() ? v.as_f64() : std::nullopt;
  if (!n) return std::unexpected(support::json::invalid_type(v, "f32"));
  // The clamp is done in double, before narrowing, because converting a double beyond the float
  // range is undefined behaviour. 1e39 becomes FLT_MAX, about 3.4e38.
  return static_cast<float>(std::clamp(*n, -double{FLT_MAX}, double{FLT_MAX}));
}

StateResult<bool> read_bool(const Value& v) {
  if (std::optional<bool> b = v.as_bool()) return *b;
  return std::unexpected(support::json::invalid_type(v, "a boolean"));
}

// With a mutable value the text is moved out, which spares a copy of each panel name when a whole
// text is parsed.
template <JsonValue V>
StateResult<std::string> read_string(V& v) {
  auto* s = v.as_string();
  if (!s) return std::unexpected(support::json::invalid_type(v, "a string"));
  if constexpr (std::is_const_v<V>)
    return *s;
  else
    return std::move(*s);
}

StateResult<std::vector<float>> read_sizes(const Value& v) {
  const Value::Array* items = v.as_array();
  if (!items) return std::unexpected(support::json::invalid_type(v, "a sequence"));
  std::vector<float> out;
  out.reserve(items->size());
  for (const Value& item : *items) {
    StateResult<float> size = read_f32(item);
    // One bad element refuses the whole list; null counts as bad, since it is not a number.
    if (!size) return std::unexpected(std::move(size.error()));
    out.push_back(*size);
  }
  return out;
}

// The tag of a union or an enumeration: a string, or an object with exactly one key (the tag)
// whose value is the payload. Gives the tag's index and the payload (none for a string).
template <JsonValue V>
struct Tagged {
  size_t index;
  // Points into the value being read, so it is good only while that value lives and is not
  // changed. Null means the tag came as a bare string.
  V* payload;
};

// Accepts the tag only when it is in `variants`, matched exactly, and leaves it to the caller to
// decide whether a payload is needed or allowed.
template <JsonValue V>
StateResult<Tagged<V>> read_tag(V& v, std::span<const std::string_view> variants) {
  if (const std::string* name = v.as_string()) {
    auto known = std::ranges::find(variants, *name);
    if (known == variants.end()) return std::unexpected(support::json::unknown_variant(v, variants));
    return Tagged<V>{static_cast<size_t>(known - variants.begin()), nullptr};
  }
  auto* members = v.as_object();
  if (!members) return std::unexpected(support::json::invalid_type(v, "variant identifier"));
  // An empty object has no tag and one with several keys has no single one; this check also makes
  // the `front()` below valid.
  if (members->size() != 1)
    return std::unexpected(ParseError{"invalid value: map, expected map with a single key", v.pos()});
  auto& only = members->front();
  auto known = std::ranges::find(variants, only.key);
  if (known == variants.end()) {
    Value tag(only.key);  // named where its value ends, as the reader places member errors
    tag.set_pos(only.value.pos());
    return std::unexpected(support::json::unknown_variant(tag, variants));
  }
  return Tagged<V>{static_cast<size_t>(known - variants.begin()), &only.value};
}

// Declared ahead because `read_children` and `read_panel_at` call each other.
template <JsonValue V>
StateResult<PanelState> read_panel_at(V& v, uint32_t depth);

// Settles the tag first, then reads the payload by the rules of that variant.
template <JsonValue V>
StateResult<PanelInfo> read_info(V& v) {
  StateResult<Tagged<V>> tag = read_tag(v, kInfoVariants);
  if (!tag) return std::unexpected(std::move(tag.error()));
  // Every variant here carries data, so a bare string such as "tabs" is refused; only the wording
  // differs between the panel variant and the two with fields.
  if (!tag->payload) {
    std::string_view expected = tag->index == 2 ? "newtype variant" : "struct variant";
    return std::unexpected(ParseError{"invalid type: unit variant, expected " + std::string(expected), v.pos()});
  }
  V& payload = *tag->payload;
  PanelInfo out;
  if (tag->index == 0) {
    PanelInfo::Stack stack;
    // The payload may take either record form: `{"sizes": [200, 0], "axis": 1}` and `[[200, 0],
    // 1]` both give sizes 200 and 0 and axis 1. The number of sizes is not compared with the
    // number of children, which this reader does not see.
    FieldError e = read_dock_record(payload, {"struct variant PanelInfo::Stack", kStackFields},
                                    [&](size_t i, const Value& f) -> FieldError {
                                      if (i == 0) return store(stack.sizes, read_sizes(f));
                                      return store(stack.axis, read_u64(f));
                                    });
    if (e) return std::unexpected(std::move(*e));
    out.variant = std::move(stack);
  } else if (tag->index == 1) {
    PanelInfo::Tabs tabs;
    FieldError e = read_dock_record(payload, {"struct variant PanelInfo::Tabs", kTabsFields},
                                    [&](size_t, const Value& f) { return store(tabs.active_index, read_u64(f)); });
    if (e) return std::unexpected(std::move(*e));
    out.variant = tabs;
  } else {
    // Panel data is taken whole, whatever its JSON type, null included; its meaning is left to the
    // panel.
    out.variant = PanelInfo::Panel{take_value(payload)};
  }
  return out;
}

// `depth` is that of the record owning the list, so its children are read one level deeper.
template <JsonValue V>
StateResult<std::vector<PanelState>> read_children(V& v, uint32_t depth) {
  auto* items = v.as_array();
  if (!items) return std::unexpected(support::json::invalid_type(v, "a sequence"));
  std::vector<PanelState> out;
  out.reserve(items->size());
  for (auto& item : *items) {
    StateResult<PanelState> child = read_panel_at(item, depth + 1);
    if (!child) return std::unexpected(std::move(child.error()));
    out.push_back(std::move(*child));
  }
  return out;
}

// The outermost record has depth 0, so depths 0 to 128 are read and a record at 129 is refused.
template <JsonValue V>
StateResult<PanelState> read_panel_at(V& v, uint32_t depth) {
  // Tested before any field is read, so the recursion through `read_children` ends here however
  // deep the input goes.
  if (depth > kMaxPanelDepth) return std::unexpected(ParseError{"recursion limit exceeded", v.pos()});
  PanelState out;
  FieldError e = read_dock_record(v, {"struct PanelState", kPanelFields}, [&](size_t i, V& f) -> FieldError {
    switch (i) {
      case 0: return store(out.panel_name, read_string(f));
      case 1: return store(out.children, read_children(f, depth));
      default: return store(out.info, read_info(f));
    }
  });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

// Takes "left" and {"left": null} alike, while {"left": 1} is refused because a placement carries
// no data.
StateResult<DockPlacement> read_placement(const Value& v) {
  StateResult<Tagged<const Value>> tag = read_tag(v, kPlacementVariants);
  if (!tag) return std::unexpected(std::move(tag.error()));
  if (tag->payload && !tag->payload->is_null())
    return std::unexpected(support::json::invalid_type(*tag->payload, "unit variant"));
  // The cast holds because the index comes from `kPlacementVariants`, which is in the enum's
  // order.
  return static_cast<DockPlacement>(tag->index);
}

// A dock's own placement: the centre is no dock (such a dock would be neither drawn nor saved
// again, and its panels lost at the next save).
StateResult<DockPlacement> read_dock_side(const Value& v) {
  // Kept apart from `read_placement` because "center" is a valid placement on its own and
  // `read_dock_placement` accepts it; only a dock record refuses it.
  StateResult<DockPlacement> placement = read_placement(v);
  if (placement && *placement == DockPlacement::Center)
    return std::unexpected(
        ParseError{"invalid value: dock placement `center`, expected `left`, `bottom` or `right`", v.pos()});
  return placement;
}

template <JsonValue V>
StateResult<DockState> read_dock(V& v) {
  DockState out;
  FieldError e = read_dock_record(v, {"struct DockState", kDockFields}, [&](size_t i, V& f) -> FieldError {
    switch (i) {
      // Depth starts again at 0, so each dock and the centre has the full nesting allowance to
      // itself.
      case 0: return store(out.panel, read_panel_at(f, 0));
      case 1: return store(out.placement, read_dock_side(f));
      case 2: return store(out.size, read_f32(f));
      default: return store(out.open, read_bool(f));
    }
  });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

// Null clears the field without calling `read`, so null and a left-out key give the same empty
// optional.
template <class T, JsonValue V, class F>
FieldError store_optional(std::optional<T>& out, V& v, F&& read) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  StateResult<T> r = read(v);
  if (!r) return std::move(r.error());
  out = std::move(*r);
  return std::nullopt;
}

template <JsonValue V>
StateResult<DockAreaState> read_area(V& v) {
  DockAreaState out;
  // `version` and the docks may be left out.
  constexpr uint32_t kOptional = 0b11101;
  auto dock = [](V& f) { return read_dock(f); };
  // In the mask only bit 1 is clear, which makes `center` the one required field. An object
  // holding nothing but a centre is a complete area.
  FieldError e = read_dock_record(v, {"struct DockAreaState", kDockAreaFields, kOptional},
                                  [&](size_t i, V& f) -> FieldError {
                                    switch (i) {
                                      case 0: return store_optional(out.version, f, read_u64);
                                      case 1: return store(out.center, read_panel_at(f, 0));
                                      case 2: return store_optional(out.left_dock, f, dock);
                                      case 3: return store_optional(out.right_dock, f, dock);
                                      default: return store_optional(out.bottom_dock, f, dock);
                                    }
                                  });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

// ---- writer

void write_u64(std::string& out, uint64_t n) {
  char buf[24];
  // The largest 64-bit value has 20 digits, so the buffer always suffices and the error code of
  // `to_chars` needs no look.
  auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, end);
}


}  // namespace

// These entry points take a const value, which selects the copying readers: the caller's value is
// unchanged and can be read again.
StateResult<DockAreaState> read_dock_area_state(const Value& v) { return read_area(v); }
StateResult<DockState> read_dock_state(const Value& v) { return read_dock(v); }
StateResult<PanelState> read_panel_state(const Value& v) { return read_panel_at(v, 0); }
StateResult<PanelInfo> read_panel_info(const Value& v) { return read_info(v); }
StateResult<DockPlacement> read_dock_placement(const Value& v) { return read_placement(v); }

StateResult<DockAreaState> parse_dock_area_state(std::string_view text) {
  auto parsed = support::json::parse(text);
  // A syntax error is passed on as the parser gave it; errors of shape come from `read_area` and
  // have the same type.
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return read_area(*parsed);  // the parsed value is ours: its payloads move into the state
}

void write(std::string& out, DockPlacement placement) {
  // The enum value is used as an index unchecked, so it must be one of the four named placements.
  support::json::write_string(out, kPlacementVariants[static_cast<size_t>(placement)]);
}

void write(std::string& out, const PanelInfo& info) {
  if (const PanelInfo::Stack* stack = info.stack()) {
    out += "{\"stack\":{\"sizes\":[";
    for (size_t i = 0; i < stack->sizes.size(); ++i) {
      if (i) out += ',';
      out += support::json::format_f32(stack->sizes[i]);  // null when not finite
    }
    out += "],\"axis\":";
    write_u64(out, stack->axis);
    out += "}}";
  } else if (const PanelInfo::Tabs* tabs = info.tabs()) {
    out += "{\"tabs\":{\"active_index\":";
    write_u64(out, tabs->active_index);
    out += "}}";
  } else {
    out += "{\"panel\":";
    // With the other two alternatives ruled out above, `panel()` is not null here.
    support::json::write(out, info.panel()->value, false);
    out += '}';
  }
}

// Recurses through the children. A record named "A" with nothing else set gives
// `{"panel_name":"A","children":[],"info":{"panel":null}}`; empty lists are written too, because
// the reader requires all three fields.
void write(std::string& out, const PanelState& state) {
  out += "{\"panel_name\":";
  support::json::write_string(out, state.panel_name);
  out += ",\"children\":[";
  for (size_t i = 0; i < state.children.size(); ++i) {
    if (i) out += ',';
    write(out, state.children[i]);
  }
  out += "],\"info\":";
  write(out, state.info);
  out += '}';
}

void write(std::string& out, const DockState& state) {
  out += "{\"panel\":";
  write(out, state.panel);
  out += ",\"placement\":";
  write(out, state.placement);
  out += ",\"size\":";
  out += support::json::format_f32(state.size);
  out += ",\"open\":";
  out += state.open ? "true" : "false";
  out += '}';
}

void write(std::string& out, const DockAreaState& state) {
  out += "{\"version\":";
  // Null reads back as no version, so an absent version survives a round trip.
  if (state.version)
    write_u64(out, *state.version);
  else
    out += "null";
  out += ",\"center\":";
  write(out, state.center);
  // Each key comes with its leading comma, so an absent dock leaves no stray one; this works
  // because `center` is always written before the docks.
  auto dock = [&](std::string_view key, const std::optional<DockState>& d) {
    if (!d) return;
    out += key;
    write(out, *d);
  };
  dock(",\"left_dock\":", state.left_dock);
  dock(",\"right_dock\":", state.right_dock);
  dock(",\"bottom_dock\":", state.bottom_dock);
  out += '}';
}

}  // namespace dedo_rive::dock::state
