// The element-building natives: nodes, styles, children, recorded calls, state styles and the
// template protocol. Each converts its arguments first, then reaches its runtime (or throws the
// shut-down Error), then works; a refusal records nothing.
#include "kit/shell/engine/quickjs/natives.h"

#include <fmt/core.h>

#include <array>
#include <deque>
#include <unordered_map>
#include <cmath>
#include <string>
#include <vector>

#include "kit/shell/description/arena.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/component_data.h"
#include "kit/shell/engine/quickjs/context_natives.h"
#include "kit/shell/engine/quickjs/context_object.h"
#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/list_items.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/style/param_style.h"
#include "kit/shell/style/table.h"
#include "kit/shell/value.h"
#include "zoda/style/style.h"

namespace rizi_vivuz::engine::quickjs {

using spec::Component;
using spec::Kind;
using spec::SpecOp;

namespace {

// Thrown by push_param when a slot placeholder reaches a style call while no template is being
// defined.
constexpr std::string_view ESCAPED_ARGUMENT =
    "a template argument escaped the body that declared it. It can be passed to a builder call inside the template, "
    "and nowhere else";

// A name's position is the magic number behavior_method looks it up by. Scripts also get the list
// as __behaviorNames, with the registered behaviours appended after it.
constexpr std::string_view BEHAVIOR_NAMES[] = {
    "on_click", "on_link_click", "on_mouse_move", "on_hover", "on_key_down", "on_key_up", "on_modifiers_changed",
    "on_mouse_down", "on_mouse_up", "on_mouse_down_out", "on_drop", "on_scroll_wheel", "on_action", "key_context",
    "aria_level", "keep_mounted", "on_item_click", "on_item_secondary_click", "on_change", "token", "on_token_click",
    "on_token_hover", "on_open_change", "on_confirm", "on_dismiss", "on_step", "disabled", "selectable", "scrollable",
    "selected", "checked", "accessibility_label", "tooltip", "role", "aria_selected", "aria_active_descendant",
    "tab_index", "tab_stop", "href", "id", "overflow_scroll", "overflow_x_scroll", "overflow_y_scroll",
    "overflow_scrollbar", "overflow_x_scrollbar", "overflow_y_scrollbar", "viewport_from_layout", "controls_right",
    "on_resize", "on_size_change", "set_position", "pressed", "start", "value", "indeterminate", "row_count",
    "column_count", "open", "default_open", "overlay_closable", "with_item_to_measure_index"};
static_assert(std::size(BEHAVIOR_NAMES) == 61);

// Scripts receive these names in this order as __anchorNames.
constexpr std::string_view ANCHOR_NAMES[] = {"top_left",   "top_right",     "bottom_left", "bottom_right",
                                             "top_center", "bottom_center", "left_center", "right_center"};

// The recorded operation is given the table's own entry, not the script's string, which dies with
// the call. The error text in state_native spells out the same names, so a change here needs one
// there too.
constexpr std::string_view STATE_STYLES[] = {"hover",      "active",            "focus",      "range_style",
                                             "cell_style", "cell_active_style", "caret_style"};

// ---- reaching the runtime -------------------------------------------------------------------

ShellRuntime* runtime_record(JSContext* ctx) {
  // A context without an application record gives null, which reach turns into an empty weak
  // reference.
  ApplicationContext* app = ApplicationContext::of(ctx);
  return app ? app->runtime : nullptr;
}

// Holds a strong reference to the runtime for the length of the native, so it cannot go away
// during the call. A context with no record upgrades an empty weak reference and so fails the same
// way as one whose runtime is gone. On failure the exception is already pending and callers just
// return JS_EXCEPTION.
EngineResult<zoda::Rc<ShellRuntime>> reach(JSContext* ctx) {
  ShellRuntime* record = runtime_record(ctx);
  return upgrade(record ? record->weak_self() : zoda::WeakRc<ShellRuntime>(), ctx);
}

// Scripts hold a node as a plain number and pass it back as the first argument of later natives.
JSValue node_result(JSContext* ctx, uint32_t id) { return JS_NewUint32(ctx, id); }

// A plain Error (not a TypeError) with the full text.
JSValue throw_plain_error(JSContext* ctx, std::string_view text) {
  // JS_NewError makes an Error without a message. The message is set as a property because the
  // engine's own throw helpers format into a fixed-size buffer, which would cut a long text.
  JSValue error = JS_NewError(ctx);
  if (JS_IsException(error)) return error;
  JS_SetPropertyStr(ctx, error, "message", JS_NewStringLen(ctx, text.data(), text.size()));
  // JS_Throw takes over the error and returns JS_EXCEPTION, so callers can return this result
  // directly.
  return JS_Throw(ctx, error);
}

// ---- node natives ---------------------------------------------------------------------------

enum class Shape : uint8_t { None, Text, Indexed, Resizable };

// The shape says which arguments node_native reads: None reads nothing, Text a string, Indexed a
// string and then a whole number, Resizable a string, with the direction coming from flag instead
// of from the script.
struct NodeNative {
  const char* name;
  Kind kind;
  Shape shape;
  bool flag = false;  // resizable: horizontal
};

// The installer finds a row by name and passes its index as the function's magic number, so rows
// can move freely. A new row reaches scripts only once install_element_natives lists it as well.
constexpr NodeNative NODE_NATIVES[] = {
    {"__div", Kind::Div, Shape::None},
    {"__h_flex", Kind::HFlex, Shape::None},
    {"__v_flex", Kind::VFlex, Shape::None},
    {"__accordion_item", Kind::AccordionItem, Shape::None},
    {"__accordion_header", Kind::AccordionHeader, Shape::None},
    {"__accordion_panel", Kind::AccordionPanel, Shape::None},
    {"__avatar", Kind::Avatar, Shape::None},
    {"__avatar_fallback", Kind::AvatarFallback, Shape::None},
    {"__progress_track", Kind::ProgressTrack, Shape::None},
    {"__progress_indicator", Kind::ProgressIndicator, Shape::None},
    {"__fps_monitor", Kind::FpsMonitor, Shape::None},
    {"__resizable_panel", Kind::ResizablePanel, Shape::None},
    {"__collapsible", Kind::Collapsible, Shape::None},
    {"__text", Kind::Text, Shape::Text},
    {"__svg", Kind::Svg, Shape::Text},
    {"__image", Kind::Image, Shape::Text},
    {"__accordion", Kind::Accordion, Shape::Text},
    {"__accordion_trigger", Kind::AccordionTrigger, Shape::Text},
    {"__pagination", Kind::Pagination, Shape::Text},
    {"__avatar_image", Kind::AvatarImage, Shape::Text},
    {"__button", Kind::Button, Shape::Text},
    {"__link", Kind::Link, Shape::Text},
    {"__checkbox", Kind::Checkbox, Shape::Text},
    {"__switch", Kind::Switch, Shape::Text},
    {"__scrollbar", Kind::Scrollbar, Shape::Text},
    {"__tabs", Kind::Tabs, Shape::Text},
    {"__tab", Kind::Tab, Shape::Text},
    {"__progress", Kind::Progress, Shape::Text},
    {"__radio", Kind::Radio, Shape::Text},
    {"__toggle", Kind::Toggle, Shape::Text},
    {"__radio_group", Kind::RadioGroup, Shape::Text},
    {"__toggle_group", Kind::ToggleGroup, Shape::Text},
    {"__table", Kind::Table, Shape::Text},
    {"__table_header", Kind::TableHeader, Shape::Text},
    {"__table_body", Kind::TableBody, Shape::Text},
    {"__table_caption", Kind::TableCaption, Shape::Text},
    {"__popover", Kind::Popover, Shape::Text},
    {"__hover_card", Kind::HoverCard, Shape::Text},
    {"__popup", Kind::Popup, Shape::Text},
    {"__select", Kind::Select, Shape::Text},
    {"__combobox", Kind::Combobox, Shape::Text},
    {"__h_resizable", Kind::Resizable, Shape::Resizable, true},
    {"__v_resizable", Kind::Resizable, Shape::Resizable, false},
    {"__table_row", Kind::TableRow, Shape::Indexed},
    {"__table_head", Kind::TableHead, Shape::Indexed},
    {"__table_cell", Kind::TableCell, Shape::Indexed},
};

// Used while installing, so a linear search is enough. An unknown name gives -1, which node_native
// would use as a table index, so each name the installer passes must have a row above.
int node_native_index(std::string_view name) {
  for (size_t i = 0; i < std::size(NODE_NATIVES); ++i)
    if (NODE_NATIVES[i].name == name) return static_cast<int>(i);
  return -1;
}

// One body for all rows of NODE_NATIVES; magic picks the row. For example, __table_cell called
// with ("a", 3) has the Indexed shape: text becomes "a", index becomes 3, and the node is pushed
// with IndexedSpec{3, "a"}, number first although the script gives it second.
JSValue node_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int magic) {
  const NodeNative& n = NODE_NATIVES[magic];
  JSValueConst a0 = argc > 0 ? argv[0] : JS_UNDEFINED;
  JSValueConst a1 = argc > 1 ? argv[1] : JS_UNDEFINED;
  std::string text;
  uint64_t index = 0;
  // Every shape except None starts with a string, so the conversion is shared and the switch below
  // only decides how the text is stored.
  if (n.shape != Shape::None) {
    auto s = string_argument(ctx, a0);
    if (!s) return JS_EXCEPTION;
    text = std::move(*s);
  }
  if (n.shape == Shape::Indexed) {
    auto i = whole_argument(ctx, a1, MAX_EXACT_WHOLE);
    if (!i) return JS_EXCEPTION;
    index = *i;
  }
  // The runtime is reached after the last conversion, so a bad argument is reported even when the
  // runtime is gone, and no node is pushed for it.
  auto rt = reach(ctx);
  if (!rt) return JS_EXCEPTION;
  Component component;
  switch (n.shape) {
    case Shape::None: component = Component::plain(n.kind); break;
    case Shape::Text: component = Component::with_string(n.kind, std::move(text)); break;
    case Shape::Resizable: component = Component::resizable(n.flag, std::move(text)); break;
    case Shape::Indexed: component = {n.kind, spec::IndexedSpec{index, std::move(text)}}; break;
  }
  return node_result(ctx, (*rt)->push_node(std::move(component)));
}

// ---- module components and text views -------------------------------------------------------

// The policy what a node loads later is loaded under: the innermost call's, else the thread's.
scope::PolicyRef current_policy() {
  scope::PolicyRef policy = scope::policy();
  return policy ? policy : policy::default_policy();
}

// Takes module, component name, id and props. The strings are converted in argument order, so the
// first bad one decides which exception the script sees.
JSValue component_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  std::string strings[3];
  for (int i = 0; i < 3; ++i) {
    auto s = string_argument(ctx, i < argc ? argv[i] : JS_UNDEFINED);
    if (!s) return JS_EXCEPTION;
    strings[i] = std::move(*s);
  }
  // Each call starts with a fresh budget, so the props of one component do not count against those
  // of another.
  DataBudget budget;
  auto props = component_data_from_js(ctx, argc > 3 ? argv[3] : JS_UNDEFINED, 0, budget);
  if (!props) return JS_EXCEPTION;
  const auto& [module, name, id] = strings;
  // throw_type_error returns an engine error, not a JSValue; the comma throws first and then
  // yields JS_EXCEPTION. The same form is used throughout these natives.
  if (id.empty()) return throw_type_error(ctx, "a component needs a non-empty string id"), JS_EXCEPTION;
  // Taken once and used twice: the lookup below asks this policy's modules, and the node records
  // the same policy, so the component is later loaded under the one it was checked against.
  scope::PolicyRef policy = current_policy();
  // Resolution only checks that both exist; nothing of it is kept.
  zoda::Rc<::rizi_vivuz::host_modules::HostModules> registry = policy->modules();
  // An unknown module or component is refused here, at the script's own call, with the registry's
  // message in a plain Error, and before any node exists.
  auto found = registry->get(module);
  if (!found) return throw_plain_error(ctx, found.error().message);
  if (auto component = (*found)->resolve_component(name); !component)
    return throw_plain_error(ctx, component.error().message);
  auto rt = reach(ctx);
  if (!rt) return JS_EXCEPTION;
  spec::ModuleComponentSpec component{std::move(*props), zoda::SharedString(module), zoda::SharedString(name),
                                      zoda::SharedString(id), policy};
  return node_result(ctx, (*rt)->push_node(Component::module_component(std::move(component))));
}

JSValue text_view_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  std::string strings[3];
  for (int i = 0; i < 3; ++i) {
    auto s = string_argument(ctx, i < argc ? argv[i] : JS_UNDEFINED);
    if (!s) return JS_EXCEPTION;
    strings[i] = std::move(*s);
  }
  // Html stands when the third argument is exactly "html". Other spellings and a missing argument
  // are refused rather than defaulted, before the runtime is reached.
  spec::TextFormat format = spec::TextFormat::Html;
  if (strings[2] == "markdown")
    format = spec::TextFormat::Markdown;
  else if (strings[2] != "html")
    return throw_type_error(ctx, "TextView format must be html or markdown"), JS_EXCEPTION;
  auto rt = reach(ctx);
  if (!rt) return JS_EXCEPTION;
  // The policy is captured now because the view may load its content after this call and its frame
  // have ended.
  spec::TextViewSpec view{zoda::SharedString(strings[0]), zoda::SharedString(strings[1]), current_policy(), format};
  return node_result(ctx, (*rt)->push_node(Component::text_view(std::move(view))));
}

// ---- state styles, children, styles and recorded calls --------------------------------------

JSValue state_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  // Takes a node and a state name and returns the id of a new div. Whatever the script records on
  // that div becomes the node's style for that state.
  auto node = u32_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!node) return JS_EXCEPTION;
  auto name = string_argument(ctx, argc > 1 ? argv[1] : JS_UNDEFINED);
  if (!name) return JS_EXCEPTION;
  auto rt = reach(ctx);
  if (!rt) return JS_EXCEPTION;
  const std::string_view* state = nullptr;
  // Iterates by reference on purpose: state must point into the static table and not at a loop
  // copy.
  for (const std::string_view& s : STATE_STYLES)
    if (s == *name) state = &s;
  // An unknown name is refused before the div is pushed, so it leaves no stray node in the
  // description.
  if (!state)
    return throw_type_error(ctx, fmt::format("unknown state style `{}`; expected hover, active, focus, range_style, "
                                             "cell_style, cell_active_style or caret_style",
                                             *name)),
           JS_EXCEPTION;
  ShellRuntime& runtime = **rt;
  // The order matters: the div must exist before it can be claimed for the node, and the
  // StateStyle operation refers to it by id.
  uint32_t detached = runtime.push_node(Component::plain(Kind::Div));
  // The mutable borrow of the description ends with this statement, so it is no longer held when
  // push_op runs.
  spec::SpecResult claimed = runtime.recording().description.borrow_mut()->claim(detached, *node);
  if (!push_op_checked(ctx, claimed)) return JS_EXCEPTION;
  if (!push_op_checked(ctx, runtime.push_op(*node, SpecOp{spec::StateStyle{detached, *state}}))) return JS_EXCEPTION;
  return node_result(ctx, detached);
}

JSValue attach_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  auto parent = u32_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!parent) return JS_EXCEPTION;
  auto child = u32_argument(ctx, argc > 1 ? argv[1] : JS_UNDEFINED);
  if (!child) return JS_EXCEPTION;
  auto rt = reach(ctx);
  if (!rt) return JS_EXCEPTION;
  // attach gets ctx so that it can throw its own refusal; here the failure only has to be passed
  // on.
  if (!(*rt)->attach(ctx, *parent, *child)) return JS_EXCEPTION;
  return JS_UNDEFINED;
}

// Shared by __applyNullaryStyle, where the script passes the style index, and by the generated
// methods, where the index is the function's magic number.
EngineResult<void> push_nullary(JSContext* ctx, uint32_t node, uint16_t style) {
  auto rt = reach(ctx);
  if (!rt) return std::unexpected(rt.error());
  return push_op_checked(ctx, (*rt)->push_op(node, SpecOp{spec::NullaryStyle{style}}));
}

JSValue nullary_style_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  auto node = u32_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!node) return JS_EXCEPTION;
  auto style = u16_argument(ctx, argc > 1 ? argv[1] : JS_UNDEFINED);
  if (!style) return JS_EXCEPTION;
  if (!push_nullary(ctx, *node, *style)) return JS_EXCEPTION;
  return JS_UNDEFINED;
}

// Records one style that takes an argument; only argv[0] is read. A plain value is checked and
// recorded as it is, a function is refused, and a template slot is recorded as a nil together with
// a site saying which slot fills it. Both __applyParamStyle and the generated methods end here.
EngineResult<void> push_param(JSContext* ctx, uint32_t node, uint32_t position, int argc, JSValueConst* argv) {
  // Stays empty when the script passed nothing. The complaint waits until the position has been
  // checked, because its text needs the style's name.
  std::optional<StyleArgument> argument;
  if (argc > 0) {
    auto converted = StyleArgument::from_js(ctx, argv[0]);
    if (!converted) return std::unexpected(converted.error());
    argument = std::move(*converted);
  }
  auto rt = reach(ctx);
  if (!rt) return std::unexpected(rt.error());
  std::span<const style::ParamStyleEntry> styles = style::param_styles();
  // __applyParamStyle passes a number chosen by the script, so the position is bounded before it
  // indexes the table.
  if (position >= styles.size()) return std::unexpected(throw_type_error(ctx, "unknown element method"));
  std::string_view name = styles[position].name;
  // Reached only with no argument at all, so the counts are constants and the message reads
  // "expects at least 1 argument(s), got 0".
  if (!argument)
    return std::unexpected(throw_type_error(ctx, fmt::format("`{}` expects at least {} argument(s), got {}", name, 1, 0)));
  ShellRuntime& runtime = **rt;
  if (std::holds_alternative<StyleArgument::Function>(argument->value))
    return std::unexpected(throw_type_error(ctx, fmt::format("`{}` does not take a function", name)));
  if (const auto* value = std::get_if<value::Bridged>(&argument->value)) {
    // A trial run on an empty refinement whose result is dropped. It makes a bad value throw at
    // the script's own call instead of surfacing when the recorded operation is applied later.
    auto checked = style::apply_param(name, std::span<const value::Bridged>(value, 1), zoda::style::StyleRefinement{});
    if (!checked) return std::unexpected(throw_type_error(ctx, checked.error()));
    spec::OpArguments args;
    args.push_back(*value);
    return push_op_checked(ctx, runtime.push_op(node, SpecOp{spec::ParamStyle{name, std::move(args)}}));
  }
  // Functions and plain values have returned by now, so a slot is what is left; std::get would
  // throw on any other alternative.
  uint16_t slot = std::get<StyleArgument::Slot>(argument->value).index;
  // The nil keeps the argument's place in the operation. Its real value is known only when the
  // template is instantiated.
  spec::OpArguments placeholder;
  placeholder.push_back(value::Bridged::nil());
  if (auto r = push_op_checked(ctx, runtime.push_op(node, SpecOp{spec::ParamStyle{name, std::move(placeholder)}})); !r)
    return r;
  // A slot has a meaning only inside the body that declared it. Outside a definition there is no
  // template whose sites could take it.
  if (!runtime.recording().defining()) return std::unexpected(throw_type_error(ctx, ESCAPED_ARGUMENT));
  // The site must name the operation just pushed, so nothing else may be recorded on this node
  // between that push and this query.
  auto operation = runtime.last_op_index(ctx, node);
  if (!operation) return std::unexpected(operation.error());
  // The site ties a slot to one argument of one operation. If the operation has index 4 on node 7
  // and the script passed slot 2, the entry is {Value, 0, 4, 7, 2}: argument 0 of operation 4 of
  // node 7 takes the value of slot 2.
  auto discovery = runtime.recording().discovery.borrow_mut();
  if (!discovery->has_value()) return std::unexpected(throw_type_error(ctx, "no template is being defined"));
  (*discovery)->sites.push_back(spec::SlotTarget{spec::SlotTarget::Kind::Value, 0, *operation, node, slot});
  return {};
}

JSValue param_style_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  auto node = u32_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!node) return JS_EXCEPTION;
  auto position = u32_argument(ctx, argc > 1 ? argv[1] : JS_UNDEFINED);
  if (!position) return JS_EXCEPTION;
  // The style's own arguments follow the node and the position. With argc 3, push_param sees one
  // argument at argv[2]; with argc 2 it sees none and throws the missing-argument error.
  if (!push_param(ctx, *node, *position, argc > 2 ? argc - 2 : 0, argv + 2)) return JS_EXCEPTION;
  return JS_UNDEFINED;
}

// The arguments of one call as the recorded operation takes them.
EngineResult<Arguments> arguments_of(JSContext* ctx, int argc, JSValueConst* argv) {
  Arguments out;
  // Declared outside the loop so that one count runs through all arguments of the call instead of
  // starting again at each.
  ArgumentCount count;
  for (int i = 0; i < argc; ++i) {
    auto converted = component_argument_from_js(ctx, argv[i], 0, count);
    // The first argument that cannot be converted ends the call; those already converted are
    // released with out.
    if (!converted) return std::unexpected(converted.error());
    out.items.push_back(std::move(*converted));
  }
  return out;
}

// The generic form of the behaviour methods: the method comes by name and its arguments as one
// array in the third place. Whether the name is known is left to the runtime's apply.
JSValue apply_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  auto node = u32_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!node) return JS_EXCEPTION;
  auto method = string_argument(ctx, argc > 1 ? argv[1] : JS_UNDEFINED);
  if (!method) return JS_EXCEPTION;
  auto args = Arguments::from_js(ctx, argc > 2 ? argv[2] : JS_UNDEFINED);
  if (!args) return JS_EXCEPTION;
  auto rt = reach(ctx);
  if (!rt) return JS_EXCEPTION;
  if (!(*rt)->apply(ctx, *node, *method, *args)) return JS_EXCEPTION;
  return JS_UNDEFINED;
}

// Ends in an exception on each path: either the name does not convert, or the TypeError names the
// unknown method with the suggestion from the style table. It needs no runtime, so the message is
// the same after shut-down.
JSValue unknown_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  auto name = string_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!name) return JS_EXCEPTION;
  throw_type_error(ctx, unknown_method(*name, style::suggest(*name)));
  return JS_EXCEPTION;
}

// ---- templates ------------------------------------------------------------------------------

JSValue template_begin_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  // Opens a definition. The script then runs the template body, which records nodes and slot
  // sites, and closes it with __template_end, which gives the template's id, or drops it with
  // __template_abort. The id is what __template_instantiate takes.
  auto count = u32_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!count) return JS_EXCEPTION;
  auto rt = reach(ctx);
  if (!rt || !(*rt)->begin_template(ctx, *count)) return JS_EXCEPTION;
  return JS_UNDEFINED;
}

JSValue template_end_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  // An absent or undefined argument means the body gave no root. It is passed on as empty, so the
  // runtime decides what that means.
  std::optional<uint32_t> root;
  if (argc > 0 && !JS_IsUndefined(argv[0])) {
    auto id = u32_argument(ctx, argv[0]);
    if (!id) return JS_EXCEPTION;
    root = *id;
  }
  auto rt = reach(ctx);
  if (!rt) return JS_EXCEPTION;
  auto id = (*rt)->end_template(ctx, root);
  if (!id) return JS_EXCEPTION;
  // This number identifies a template, not a node, so it must not be passed to the natives that
  // take a node id.
  return JS_NewUint32(ctx, *id);
}

JSValue template_abort_native(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  // With no definition open this does nothing and still returns undefined, so a cleanup path may
  // call it without knowing how far the definition got.
  auto rt = reach(ctx);
  if (!rt) return JS_EXCEPTION;
  // Only this call's own definition: one an ended call left behind is dropped, not restored.
  if ((*rt)->recording().defining()) (*rt)->abort_template();
  return JS_UNDEFINED;
}

JSValue template_instantiate_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  // Takes a template id and an array with the slot values, and returns the root node of the new
  // copy.
  auto id = u32_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!id) return JS_EXCEPTION;
  JSValueConst list = argc > 1 ? argv[1] : JS_UNDEFINED;
  auto length = bridge_array_len(ctx, list);
  if (!length) return JS_EXCEPTION;
  std::vector<JSValue> values;
  values.reserve(*length);
  // Each fetched element is an owned reference, so every exit after the loop has begun must run
  // this first. It frees exactly what was collected so far: if element 2 throws, elements 0 and 1
  // are freed.
  auto release = [&] {
    for (JSValue v : values) JS_FreeValue(ctx, v);
  };
  for (uint32_t i = 0; i < *length; ++i) {
    // Reading an element can run script, for instance a getter, so the values are all collected
    // before the runtime starts to build nodes.
    JSValue v = JS_GetPropertyUint32(ctx, list, i);
    if (JS_IsException(v)) return release(), JS_EXCEPTION;
    values.push_back(v);
  }
  auto rt = reach(ctx);
  if (!rt) return release(), JS_EXCEPTION;
  // The span only lends the values; the references stay with this function and are dropped right
  // after, whether or not the call succeeded.
  auto root = (*rt)->instantiate_template(ctx, *id, std::span<const JSValueConst>(values.data(), values.size()));
  release();
  if (!root) return JS_EXCEPTION;
  return node_result(ctx, *root);
}

JSValue text_slot_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  // A text slot is a node of its own and not a style argument, so it goes through the runtime's
  // text_slot instead of push_param.
  auto slot = u16_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!slot) return JS_EXCEPTION;
  auto rt = reach(ctx);
  if (!rt) return JS_EXCEPTION;
  auto node = (*rt)->text_slot(ctx, *slot);
  if (!node) return JS_EXCEPTION;
  return node_result(ctx, *node);
}

JSValue async_cx_native(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  // Works without a runtime or a frame, since the Async binding carries neither a window nor an
  // app of the current call.
  auto cx = context_object(ctx, ContextBinding{ContextBinding::Async{}});
  return cx ? *cx : JS_EXCEPTION;
}

// ---- the interaction layer's natives --------------------------------------------------------

constexpr const char* PORT_NAMES[] = {"__date_picker", "__view_new",   "__view_set_props",
                                      "__view_release", "__child_view", "__pagination_items"};

// The body is looked up at each call and not at installation, so the interaction layer may fill
// its table after the globals are set. The array below must keep the order of PORT_NAMES, because
// magic indexes both.
JSValue port_native(JSContext* ctx, JSValueConst this_val, int argc, JSValueConst* argv, int magic) {
  InteractionNatives& port = interaction_natives();
  JSCFunction* bodies[] = {port.date_picker, port.view_new,   port.view_set_props,
                           port.view_release, port.child_view, port.pagination_items};
  if (JSCFunction* body = bodies[magic]) return body(ctx, this_val, argc, argv);
  return throw_plain_error(
      ctx, fmt::format("{} is not available: the interaction layer has not installed it", PORT_NAMES[magic]));
}

// ---- token calls on the text states --------------------------------------------------------

JSValue token_call_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int textarea) {
  // Must come first and live to the end of the function: the phase check and with_current below
  // read the innermost frame, which this may replace with one of the calling application.
  ServeApplication serve(ctx);
  auto handle = whole_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED, MAX_EXACT_WHOLE);
  if (!handle) return JS_EXCEPTION;
  auto operation = string_argument(ctx, argc > 1 ? argv[1] : JS_UNDEFINED);
  if (!operation) return JS_EXCEPTION;
  // The arguments arrive as one script array and are converted as a single value, so one budget
  // covers the whole list.
  DataBudget budget;
  auto arguments = component_data_from_js(ctx, argc > 2 ? argv[2] : JS_UNDEFINED, 0, budget);
  if (!arguments) return JS_EXCEPTION;
  if (!std::holds_alternative<component_registry::ComponentDataValue::Array>(arguments->value))
    return throw_type_error(ctx, "state operation expects an argument array"), JS_EXCEPTION;
  // These operations only look at the state and are therefore allowed in any phase. A new reading
  // operation must be added here, or it will be refused during render and layout.
  bool read = *operation == "value" || *operation == "tokens" || *operation == "content";
  // Without a frame the phase is empty and equals neither Render nor Layout, so the call passes
  // this check and is stopped at with_current, which has no window to give.
  std::optional<scope::Phase> phase = scope::current_phase();
  if (!read && (phase == scope::Phase::Render || phase == scope::Phase::Layout))
    return throw_type_error(ctx, fmt::format("{} cannot run during render or layout; mutate state from an event "
                                             "handler or task",
                                             *operation)),
           JS_EXCEPTION;
  ShellRuntime* record = runtime_record(ctx);
  if (!record || !record->weak_self().upgrade()) return throw_plain_error(ctx, "the runtime has shut down");
  // Null until the text states set it, so a call that comes too early gets a clear message instead
  // of a jump through a null pointer.
  TokenCall call = interaction_natives().token_call;
  if (!call)
    return throw_plain_error(ctx, fmt::format("{} is not available: the text states have not installed it",
                                              textarea ? "__textarea_token_call" : "__input_token_call"));
  // The result has two layers. An empty outer one means there was no live host call to take window
  // and app from; an error in the inner one means that the operation itself failed and is turned
  // into the script's exception.
  auto outcome = scope::with_current([&](zoda::Window& window, zoda::App& app) {
    return call(textarea != 0, window, app, *handle, *operation, *arguments);
  });
  if (!outcome) return throw_type_error(ctx, "input operation requires a live host call"), JS_EXCEPTION;
  if (!*outcome) return state_operation_error(ctx, outcome->error());
  auto result = component_data_into_js(ctx, **outcome);
  return result ? *result : JS_EXCEPTION;
}

// A registered component's constructor, given the argument list as one array (the generated
// module passes its rest arguments): the component and constructor travel as its data.
JSValue registered_constructor_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int, JSValue* data) {
  auto args = Arguments::from_js(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!args) return JS_EXCEPTION;
  auto rt = reach(ctx);
  if (!rt) return JS_EXCEPTION;
  // data[0] and data[1] are the positions of the component and its constructor in the registry, as
  // install_registered_natives stored them. Both were made as int32 values, so the conversions
  // need no check.
  int32_t registry_id = 0, constructor = 0;
  JS_ToInt32(ctx, &registry_id, data[0]);
  JS_ToInt32(ctx, &constructor, data[1]);
  auto node = (*rt)->construct_registered(ctx, static_cast<uint32_t>(registry_id), static_cast<uint32_t>(constructor), *args);
  if (!node) return JS_EXCEPTION;
  return node_result(ctx, *node);
}

// A retained state of a registered state class (the class travels as the data): its handle.
JSValue registered_state_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int, JSValue* data) {
  auto args = Arguments::from_js(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!args) return JS_EXCEPTION;
  auto rt = reach(ctx);
  if (!rt) return JS_EXCEPTION;
  // The class position was stored by the installer as an int32, so this conversion cannot throw.
  int32_t state = 0;
  JS_ToInt32(ctx, &state, data[0]);
  auto handle = (*rt)->create_registered_state(ctx, static_cast<uint32_t>(state), *args);
  if (!handle) return JS_EXCEPTION;
  // The handle travels as a double, which holds whole numbers exactly up to 2^53. Scripts pass it
  // back to the operations of the class.
  return JS_NewFloat64(ctx, static_cast<double>(*handle));
}

// One method of a registered state class (class and method travel as the data), given the
// runtime's proof, the state's handle and the arguments as plain data.
JSValue state_operation_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int, JSValue* data) {
  // The runtime is reached before any argument is converted, since the proof in the first argument
  // has to be compared with this runtime's own.
  auto rt = reach(ctx);
  if (!rt) return JS_EXCEPTION;
  auto proof = string_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!proof) return JS_EXCEPTION;
  // A handle is a bare number and could equal one from another runtime. The proof tells them
  // apart, so it is compared before the handle is even read.
  if (*proof != (*rt)->state_proof_name()) return throw_type_error(ctx, "state belongs to another runtime"), JS_EXCEPTION;
  auto handle = whole_argument(ctx, argc > 1 ? argv[1] : JS_UNDEFINED, MAX_EXACT_WHOLE);
  if (!handle) return JS_EXCEPTION;
  auto arguments = PlainDataArguments::from_js(ctx, argc > 2 ? argv[2] : JS_UNDEFINED);
  if (!arguments) return JS_EXCEPTION;
  int32_t state = 0, method = 0;
  JS_ToInt32(ctx, &state, data[0]);
  JS_ToInt32(ctx, &method, data[1]);
  auto result = (*rt)->run_state_operation(ctx, static_cast<uint32_t>(state), static_cast<uint32_t>(method), *proof,
                                           *handle, arguments->items);
  return result ? *result : JS_EXCEPTION;
}

// Callers give one number for a state class or two for a method or constructor; the array below
// has room for no more than two.
EngineResult<void> set_registered_native(JSContext* ctx, JSValueConst target, const std::string& name, JSCFunctionData* fn,
                                         std::initializer_list<int32_t> data) {
  JSValue values[2] = {JS_UNDEFINED, JS_UNDEFINED};
  int count = 0;
  for (int32_t d : data) values[count++] = JS_NewInt32(ctx, d);
  // The engine keeps its own copies of the data values, and plain integers need no freeing, so the
  // local array can simply go out of scope.
  JSValue native = JS_NewCFunctionData(ctx, fn, 0, 0, count, values);
  // The property call takes over the new function on success and on failure, so neither path frees
  // it.
  if (JS_IsException(native) || JS_SetPropertyStr(ctx, target, name.c_str(), native) < 0)
    return std::unexpected(EngineError::exception());
  return {};
}

}  // namespace

// Per state class, its methods ("Class.method") and then the class; then every component's
// constructors, under their names.
EngineResult<void> install_registered_natives(JSContext* ctx, JSValueConst target,
                                              const component_registry::FrozenComponentRegistry& registry) {
  // The data are positions in this registry, so they are valid only for a runtime that uses the
  // same one in the same order. A class S at position 1 whose method m is at position 2 gives
  // "S.m" with data {1, 2} and then "S" with data {1}.
  for (size_t s = 0; s < registry.states.size(); ++s) {
    const component_registry::StateDescriptor& state = registry.states[s];
    auto index = static_cast<int32_t>(s);
    for (size_t m = 0; m < state.methods.size(); ++m)
      if (auto r = set_registered_native(ctx, target, state.name + "." + state.methods[m].name, &state_operation_native,
                                         {index, static_cast<int32_t>(m)});
          !r)
        return r;
    if (auto r = set_registered_native(ctx, target, state.name, &registered_state_native, {index}); !r) return r;
  }
  // Constructors of all components share one flat set of names on target; setting an equal name
  // again replaces the function set before.
  for (size_t r = 0; r < registry.components.size(); ++r) {
    const auto& constructors = registry.components[r].constructors;
    for (size_t c = 0; c < constructors.size(); ++c)
      if (auto set = set_registered_native(ctx, target, constructors[c].name, &registered_constructor_native,
                                           {static_cast<int32_t>(r), static_cast<int32_t>(c)});
          !set)
        return set;
  }
  return {};
}

// Both names run token_call_native. The loop variable doubles as the magic number, which arrives
// there as its textarea argument: 0 for the input, 1 for the textarea.
EngineResult<void> install_token_natives(JSContext* ctx) {
  JSValue global = JS_GetGlobalObject(ctx);
  bool ok = true;
  for (int textarea = 0; ok && textarea < 2; ++textarea) {
    const char* name = textarea ? "__textarea_token_call" : "__input_token_call";
    JSValue fn = JS_NewCFunctionMagic(ctx, &token_call_native, name, 3, JS_CFUNC_generic_magic, textarea);
    ok = !JS_IsException(fn) && JS_SetPropertyStr(ctx, global, name, fn) >= 0;
  }
  JS_FreeValue(ctx, global);
  if (!ok) return std::unexpected(EngineError::exception());
  return {};
}

// Defined with the list and path natives.
JSValue path_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv);
// The magic number is 0 for __v_virtual_list and 1 for __h_virtual_list.
JSValue virtual_list_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int horizontal);
// The magic number is 0 for __list and 1 for __uniform_list.
JSValue lazy_list_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int uniform);

// The spans view constant tables, so callers may keep them for the life of the process.
std::span<const std::string_view> behavior_names() { return BEHAVIOR_NAMES; }
std::span<const std::string_view> anchor_names() { return ANCHOR_NAMES; }

EngineResult<zoda::Rc<ShellRuntime>> reach_runtime(JSContext* ctx) { return reach(ctx); }

// One table for the whole process, shared by all runtimes. The date picker and pagination items
// are set from the start; the other entries are null until their owner writes them through this
// reference, and calls to them throw until then.
InteractionNatives& interaction_natives() {
  static InteractionNatives natives{.date_picker = &date_picker_native, .pagination_items = &pagination_items_native};
  return natives;
}

namespace {

// Accepts the result of a JS_New call unchecked: an exception value is reported as the failure it
// is. Ownership of value passes to the global object.
EngineResult<void> set_global(JSContext* ctx, JSValueConst global, const char* name, JSValue value) {
  if (JS_IsException(value) || JS_SetPropertyStr(ctx, global, name, value) < 0)
    return std::unexpected(EngineError::exception());
  return {};
}

// Writes both spans into one array with continuous indexes. For __behaviorNames the first span has
// 61 names, so the first registered behaviour lands at index 61.
EngineResult<void> set_string_array(JSContext* ctx, JSValueConst global, const char* name,
                                    std::span<const std::string_view> first, std::span<const std::string_view> rest = {}) {
  JSValue array = JS_NewArray(ctx);
  if (JS_IsException(array)) return std::unexpected(EngineError::exception());
  uint32_t i = 0;
  for (auto part : {first, rest})
    for (std::string_view s : part)
      if (JS_SetPropertyUint32(ctx, array, i++, JS_NewStringLen(ctx, s.data(), s.size())) < 0) {
        // The array has not been handed to the global object yet, so it must be freed by hand
        // here; after set_global it no longer belongs to this function.
        JS_FreeValue(ctx, array);
        return std::unexpected(EngineError::exception());
      }
  return set_global(ctx, global, name, array);
}

}  // namespace

EngineResult<void> install_name_tables(JSContext* ctx, std::span<const std::string_view> registered_behaviors) {
  JSValue global = JS_GetGlobalObject(ctx);
  // Every return after this point goes through done, which drops the reference to the global
  // object and passes the result on.
  auto done = [&](EngineResult<void> r) {
    JS_FreeValue(ctx, global);
    return r;
  };
  const auto& nullary = style::nullary_styles();
  std::vector<std::string_view> names;
  names.reserve(nullary.size());
  // Runs parallel to names: entry i of __nullaryStyles is a name, and entry i of
  // __nullaryStyleIndexes is the number to pass to __applyNullaryStyle for it. That number comes
  // from the style table and need not equal i.
  JSValue indexes = JS_NewArray(ctx);
  if (JS_IsException(indexes)) return done(std::unexpected(EngineError::exception()));
  for (uint32_t i = 0; i < nullary.size(); ++i) {
    names.push_back(nullary[i].first);
    if (JS_SetPropertyUint32(ctx, indexes, i, JS_NewUint32(ctx, nullary[i].second)) < 0) {
      JS_FreeValue(ctx, indexes);
      return done(std::unexpected(EngineError::exception()));
    }
  }
  if (auto r = set_string_array(ctx, global, "__nullaryStyles", names); !r) return done(r);
  if (auto r = set_global(ctx, global, "__nullaryStyleIndexes", indexes); !r) return done(r);
  // For these styles the position in the list is itself the number __applyParamStyle takes, so no
  // second array is needed. The order must stay that of param_styles().
  std::vector<std::string_view> params;
  for (const style::ParamStyleEntry& entry : style::param_styles()) params.push_back(entry.name);
  if (auto r = set_string_array(ctx, global, "__paramStyles", params); !r) return done(r);
  if (auto r = set_string_array(ctx, global, "__behaviorNames", BEHAVIOR_NAMES, registered_behaviors); !r) return done(r);
  return done(set_string_array(ctx, global, "__anchorNames", ANCHOR_NAMES));
}

EngineResult<void> install_element_natives(JSContext* ctx) {
  // The natives in the order the globals are documented in.
  struct Entry {
    // An entry sets either plain or magic. The loop below takes plain when it is there and
    // otherwise passes value as the magic number, so an entry with neither would install a null
    // function.
    const char* name;
    JSCFunction* plain = nullptr;
    JSCFunctionMagic* magic = nullptr;
    int value = 0;
  };
  // Resolves the row by name at installation, so the order of the entries below is independent of
  // that of NODE_NATIVES.
  auto node = [](const char* name) {
    return Entry{name, nullptr, &node_native, node_native_index(name)};
  };
  // The index selects both the global's name and the body port_native runs; port(5), for example,
  // is __pagination_items.
  auto port = [](int i) { return Entry{PORT_NAMES[i], nullptr, &port_native, i}; };
  const Entry entries[] = {
      node("__div"), node("__h_flex"), node("__v_flex"), {"__component", &component_native},
      node("__text"), {"__text_view", &text_view_native}, node("__svg"), node("__image"), node("__accordion"),
      node("__accordion_item"), node("__accordion_header"), node("__accordion_panel"), node("__accordion_trigger"),
      node("__pagination"), port(5), node("__avatar"), node("__avatar_image"), node("__avatar_fallback"),
      {"__path", &path_native}, node("__button"), node("__link"), node("__checkbox"), node("__switch"),
      node("__scrollbar"), node("__tabs"), node("__tab"), node("__progress"), node("__progress_track"),
      node("__progress_indicator"), node("__fps_monitor"), node("__radio"), node("__toggle"), node("__radio_group"),
      node("__toggle_group"), node("__table"), node("__table_header"), node("__table_body"), node("__table_caption"),
      node("__table_row"), node("__table_head"), node("__table_cell"), node("__h_resizable"), node("__v_resizable"),
      node("__resizable_panel"), node("__collapsible"), node("__popover"), node("__hover_card"),
      {"__v_virtual_list", nullptr, &virtual_list_native, 0}, {"__h_virtual_list", nullptr, &virtual_list_native, 1},
      {"__list", nullptr, &lazy_list_native, 0}, {"__uniform_list", nullptr, &lazy_list_native, 1}, node("__popup"),
      node("__select"), node("__combobox"), port(0), port(1), port(2), port(3), port(4), {"__state", &state_native},
      {"__unknown", &unknown_native}, {"__async_cx", &async_cx_native}, {"__attach", &attach_native},
      {"__applyNullaryStyle", &nullary_style_native}, {"__applyParamStyle", &param_style_native},
      {"__apply", &apply_native}, {"__template_begin", &template_begin_native},
      {"__template_end", &template_end_native}, {"__template_abort", &template_abort_native},
      {"__template_instantiate", &template_instantiate_native}, {"__text_slot", &text_slot_native},
  };
  // A global added or dropped by accident stops the build here; change the count together with the
  // list.
  static_assert(std::size(entries) == 71);
  JSValue global = JS_GetGlobalObject(ctx);
  EngineResult<void> r;
  for (const Entry& e : entries) {
    JSValue fn = e.plain ? JS_NewCFunction(ctx, e.plain, e.name, 0)
                         : JS_NewCFunctionMagic(ctx, e.magic, e.name, 0, JS_CFUNC_generic_magic, e.value);
    // The first failure ends the loop with its error in r. Globals set before it remain, so a
    // context whose installation failed should not be used.
    if (r = set_global(ctx, global, e.name, fn); !r) break;
  }
  JS_FreeValue(ctx, global);
  return r;
}

// ---- generated element methods --------------------------------------------------------------

namespace {

// The element's node id, read through the context's interned "__id".
EngineResult<uint32_t> this_node(JSContext* ctx, JSValueConst self) {
  // The interned atom spares a string lookup on each method call. A context without a record, or
  // whose atom has not been made, falls back to the property name and reads the same property.
  ApplicationContext* app = ApplicationContext::of(ctx);
  JSValue id = app && app->id_atom != JS_ATOM_NULL ? JS_GetProperty(ctx, self, app->id_atom)
                                                   : JS_GetPropertyStr(ctx, self, "__id");
  if (JS_IsException(id)) return std::unexpected(EngineError::exception());
  auto node = u32_argument(ctx, id);
  JS_FreeValue(ctx, id);
  return node;
}

// The magic number is the style index. It is stored as an int16_t, and the cast to uint16_t
// restores large ones: index 40000 is stored as -25536 and comes back as 40000.
JSValue nullary_method(JSContext* ctx, JSValueConst self, int, JSValueConst*, int style) {
  auto node = this_node(ctx, self);
  if (!node || !push_nullary(ctx, *node, static_cast<uint16_t>(style))) return JS_EXCEPTION;
  // Methods return the element itself so that calls can be chained. The engine expects an owned
  // reference, while self is only lent, hence the duplicate.
  return JS_DupValue(ctx, self);
}

JSValue param_method(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv, int position) {
  auto node = this_node(ctx, self);
  // Passes on at most the first argument and ignores further ones; with none, push_param throws
  // the error that names the style.
  if (!node || !push_param(ctx, *node, static_cast<uint32_t>(position), argc > 0 ? 1 : 0, argv)) return JS_EXCEPTION;
  return JS_DupValue(ctx, self);
}

// Shared by the built-in and the registered behaviours. Unlike __apply, the script's arguments
// come directly and not as one array, so arguments_of collects them.
EngineResult<void> apply_behavior(JSContext* ctx, JSValueConst self, std::string_view name, int argc, JSValueConst* argv) {
  auto node = this_node(ctx, self);
  if (!node) return std::unexpected(node.error());
  auto args = arguments_of(ctx, argc, argv);
  if (!args) return std::unexpected(args.error());
  auto rt = reach(ctx);
  if (!rt) return std::unexpected(rt.error());
  return (*rt)->apply(ctx, *node, name, *args);
}

JSValue behavior_method(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv, int index) {
  if (!apply_behavior(ctx, self, BEHAVIOR_NAMES[index], argc, argv)) return JS_EXCEPTION;
  return JS_DupValue(ctx, self);
}

// A registered component's method: its name travels as the function's data.
JSValue registered_method(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv, int, JSValue* data) {
  // Registered names are not in BEHAVIOR_NAMES, so there is no index to use as magic and the
  // function carries the name itself.
  auto name = string_argument(ctx, data[0]);
  if (!name || !apply_behavior(ctx, self, *name, argc, argv)) return JS_EXCEPTION;
  return JS_DupValue(ctx, self);
}

// The generated methods of every context, built once: the style table is fixed for the life of
// the process. A later name replaces an earlier one; the engine makes each function on first use.
const std::vector<JSCFunctionListEntry>& generated_method_list() {
  static const std::vector<JSCFunctionListEntry> list = [] {
    std::vector<JSCFunctionListEntry> out;
    // Maps a name to its place in out, so that a repeated name overwrites its entry instead of
    // adding a second. It is needed only while the list is built.
    std::unordered_map<std::string_view, size_t> position;
    // The engine keeps the entries' names as C strings; these live as long as the list.
    static std::deque<std::string> names;
    auto add = [&](std::string_view name, JSCFunctionMagic* fn, int magic, uint8_t length) {
      JSCFunctionListEntry e{};
      e.prop_flags = JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE;
      e.def_type = JS_DEF_CFUNC;
      e.magic = static_cast<int16_t>(magic);
      e.u.func.length = length;
      e.u.func.cproto = JS_CFUNC_generic_magic;
      e.u.func.cfunc.generic_magic = fn;
      auto [at, inserted] = position.try_emplace(name, out.size());
      if (inserted) {
        // A deque leaves its elements in place as it grows, so the pointer stays valid. In a
        // vector, short strings stored inside the object would move when it reallocates.
        e.name = names.emplace_back(name).c_str();
        out.push_back(e);
      } else {
        // The replacement reuses the stored C string and the place of the first entry, so only the
        // function, magic number and length change.
        e.name = out[at->second].name;
        out[at->second] = e;
      }
    };
    // The order decides who wins a shared name: styles with an argument replace those without, and
    // behaviours replace both.
    for (const auto& [name, index] : style::nullary_styles()) add(name, &nullary_method, index, 0);
    auto params = style::param_styles();
    for (size_t i = 0; i < params.size(); ++i) add(params[i].name, &param_method, static_cast<int>(i), 1);
    for (size_t i = 0; i < std::size(BEHAVIOR_NAMES); ++i) add(BEHAVIOR_NAMES[i], &behavior_method, static_cast<int>(i), 0);
    return out;
  }();
  return list;
}

}  // namespace

EngineResult<void> install_generated_methods(JSContext* ctx, JSValueConst methods,
                                             std::span<const std::string_view> registered_behaviors) {
  // The engine refers back to these entries when it creates a function on first use, so the list
  // must outlive the contexts; that is why it is static and never changed after it is built.
  const auto& list = generated_method_list();
  JS_SetPropertyFunctionList(ctx, methods, list.data(), static_cast<int>(list.size()));
  // Set after the generated list, so a registered behaviour replaces a generated method of the
  // same name.
  for (std::string_view name : registered_behaviors) {
    // A string_view need not end in a NUL, but JS_SetPropertyStr reads a C string, so the name is
    // copied.
    std::string owned(name);
    JSValue data = JS_NewStringLen(ctx, owned.data(), owned.size());
    if (JS_IsException(data)) return std::unexpected(EngineError::exception());
    JSValue fn = JS_NewCFunctionData(ctx, &registered_method, 0, 0, 1, &data);
    // The function holds its own reference to the name, so this one is dropped at once, even when
    // creating the function failed.
    JS_FreeValue(ctx, data);
    if (JS_IsException(fn) || JS_SetPropertyStr(ctx, methods, owned.c_str(), fn) < 0)
      return std::unexpected(EngineError::exception());
  }
  return {};
}

}  // namespace rizi_vivuz::engine::quickjs
