// Builder calls on elements: the checks each method makes before anything is recorded, and the
// operations and handlers they leave in the description under way.
#include <fmt/core.h>

#include <array>
#include <cmath>
#include <string>

#include "kit/shell/engine/quickjs/callbacks.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/policy/capabilities.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/description/roles.h"
#include "kit/shell/style/param_style.h"
#include "kit/shell/style/table.h"
#include "zoda/base/error.h"
#include "zoda/style/style.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

using spec::SpecOp;

// Thrown by apply when a template argument reaches a builder call while no template is being
// defined.
constexpr std::string_view ESCAPED_ARGUMENT =
    "a template argument escaped the body that declared it. It can be passed to a builder call inside the template, "
    "and nowhere else";

// The names of element slots, in no particular order.
constexpr std::array<std::string_view, 10> SLOT_NAMES = {"content", "trigger", "input",  "header", "footer",
                                                         "panel",   "image",   "fallback", "decrement_button",
                                                         "increment_button"};

// The way apply treats a method name. Style has no entry in ARMS: it is what apply assumes when
// find_arm finds nothing, and the style tables then decide whether the name exists at all.
enum class Arm : uint8_t { Handler, MouseButton, Action, Child, Slot, Path, DockChrome, Behavior, Style };

struct NamedArm {
  std::string_view name;
  Arm arm;
};

// Every name that is not a style method. Matched by length first, then by bytes.
constexpr NamedArm ARMS[] = {
    {"on_click", Arm::Handler}, {"on_hover", Arm::Handler}, {"on_change", Arm::Handler},
    {"on_resize", Arm::Handler}, {"on_size_change", Arm::Handler}, {"on_confirm", Arm::Handler},
    {"on_dismiss", Arm::Handler}, {"on_step", Arm::Handler}, {"on_item_click", Arm::Handler},
    {"on_item_secondary_click", Arm::Handler}, {"on_link_click", Arm::Handler}, {"on_mouse_move", Arm::Handler},
    {"on_mouse_down_out", Arm::Handler}, {"on_key_down", Arm::Handler}, {"on_key_up", Arm::Handler},
    {"on_modifiers_changed", Arm::Handler}, {"on_drop", Arm::Handler}, {"on_scroll_wheel", Arm::Handler},
    {"on_open_change", Arm::Handler}, {"token", Arm::Handler}, {"on_token_click", Arm::Handler},
    {"on_token_hover", Arm::Handler}, {"tab_bar", Arm::Handler}, {"empty_group", Arm::Handler},
    {"drop_indicator", Arm::Handler}, {"dock", Arm::Handler},
    {"on_mouse_down", Arm::MouseButton}, {"on_mouse_up", Arm::MouseButton},
    {"on_action", Arm::Action},
    {"child", Arm::Child},
    {"content", Arm::Slot}, {"trigger", Arm::Slot}, {"input", Arm::Slot}, {"header", Arm::Slot},
    {"footer", Arm::Slot}, {"panel", Arm::Slot}, {"image", Arm::Slot}, {"fallback", Arm::Slot},
    {"decrement_button", Arm::Slot}, {"increment_button", Arm::Slot},
    {"move_to", Arm::Path}, {"line_to", Arm::Path}, {"curve_to", Arm::Path}, {"cubic_bezier_to", Arm::Path},
    {"arc_to", Arm::Path}, {"close", Arm::Path}, {"dash_array", Arm::Path},
    {"select_tab", Arm::DockChrome}, {"close_panel", Arm::DockChrome}, {"toggle_zoom", Arm::DockChrome},
    {"toggle_dock", Arm::DockChrome}, {"resize_dock", Arm::DockChrome}, {"drag_tab", Arm::DockChrome},
    {"drop_tab", Arm::DockChrome},
    {"id", Arm::Behavior}, {"role", Arm::Behavior}, {"href", Arm::Behavior}, {"tooltip", Arm::Behavior},
    {"accessibility_label", Arm::Behavior}, {"aria_selected", Arm::Behavior},
    {"aria_active_descendant", Arm::Behavior}, {"aria_level", Arm::Behavior}, {"checked", Arm::Behavior},
    {"disabled", Arm::Behavior}, {"selected", Arm::Behavior}, {"pressed", Arm::Behavior},
    {"indeterminate", Arm::Behavior}, {"selectable", Arm::Behavior}, {"scrollable", Arm::Behavior},
    {"tab_stop", Arm::Behavior}, {"tab_index", Arm::Behavior}, {"key_context", Arm::Behavior},
    {"keep_mounted", Arm::Behavior}, {"track_focus", Arm::Behavior}, {"track_scroll", Arm::Behavior},
    {"content_focus_handle", Arm::Behavior}, {"overflow_scroll", Arm::Behavior},
    {"overflow_x_scroll", Arm::Behavior}, {"overflow_y_scroll", Arm::Behavior},
    {"overflow_scrollbar", Arm::Behavior}, {"overflow_x_scrollbar", Arm::Behavior},
    {"overflow_y_scrollbar", Arm::Behavior}, {"scroll_size", Arm::Behavior},
    {"viewport_from_layout", Arm::Behavior}, {"with_item_to_measure_index", Arm::Behavior},
    {"controls_right", Arm::Behavior}, {"overlay_closable", Arm::Behavior}, {"panel_visible", Arm::Behavior},
    {"panel_size", Arm::Behavior}, {"size_range", Arm::Behavior}, {"set_position", Arm::Behavior},
    {"start", Arm::Behavior}, {"value", Arm::Behavior}, {"row_count", Arm::Behavior},
    {"column_count", Arm::Behavior}, {"open", Arm::Behavior}, {"default_open", Arm::Behavior},
    {"open_delay", Arm::Behavior}, {"close_delay", Arm::Behavior}, {"mode", Arm::Behavior},
    {"axis", Arm::Behavior}, {"anchor", Arm::Behavior}, {"mouse_button", Arm::Behavior},
    {"frame_budget", Arm::Behavior}, {"transition", Arm::Behavior}, {"spring", Arm::Behavior},
    {"frames", Arm::Behavior}, {"loop", Arm::Behavior}, {"spin", Arm::Behavior},
};

// The length of "with_item_to_measure_index". A longer name added to ARMS needs this raised with
// it, because the index uses each name's length as an array position without a check.
constexpr size_t LONGEST_NAME = 26;

// Per length, the names of that length: a call compares only names as long as its own.
struct ArmIndex {
  // Holds pointers into ARMS, which has static storage, so they stay valid for the whole run. The
  // extra place makes a length equal to LONGEST_NAME a valid position.
  std::array<std::vector<const NamedArm*>, LONGEST_NAME + 1> by_length;
  ArmIndex() {
    for (const NamedArm& a : ARMS) by_length[a.name.size()].push_back(&a);
  }
};

const NamedArm* find_arm(std::string_view name) {
  // Built at the first call and only read afterwards.
  static const ArmIndex index;
  // Keeps the position below within the array. A name this long can't be in ARMS, so nullptr is
  // already the right answer and apply goes on to the style tables.
  if (name.size() > LONGEST_NAME) return nullptr;
  for (const NamedArm* a : index.by_length[name.size()])
    if (a->name == name) return a;
  return nullptr;
}

// SLOT_NAMES and the Arm::Slot entries of ARMS must hold the same names. One found only in ARMS
// would reach fill_slot and be refused there; one found only here would pass the registered
// component step and then be looked up as a style.
bool is_slot_name(std::string_view name) {
  for (std::string_view s : SLOT_NAMES)
    if (s == name) return true;
  return false;
}

// Leaves a type error pending in ctx, with the nearest style suggestion in its text, and gives the
// value the caller returns.
EngineError unknown(JSContext* ctx, std::string_view name) {
  return throw_type_error(ctx, unknown_method(name, style::suggest(name)));
}

// Rows of a virtual list are rebuilt every frame: handlers registered there would pile up.
bool in_list_row(const Recording& recording) {
  // Recording in the layout phase counts as a list row unless the recording is marked for inline
  // callbacks, in which case handlers are accepted.
  return scope::current_phase() == scope::Phase::Layout && !recording.inline_callback_recording;
}

std::string list_row_refusal(std::string_view name) {
  return fmt::format(
      "`{}` cannot be registered from a virtual list's item renderer: the rows are rebuilt every frame, so a handler "
      "registered there would pile up for as long as the view stood. Use `on_item_click((key, cx) => ...)` or "
      "`on_item_secondary_click((key, event, cx) => ...)` on the list itself, and read the row out of your own data "
      "with the stable key it gives you",
      name);
}

// Null stands for a missing argument and for one that is not a number, so callers need a single
// test for both.
const double* number_at(const spec::OpArguments& values, size_t i) {
  return i < values.size() ? values[i].if_number() : nullptr;
}

// 3.0 passes and 3.5 does not. The finite test is needed because infinity equals its own
// truncation.
bool whole(double d) { return std::isfinite(d) && std::trunc(d) == d; }

// A power of two, so a double holds it exactly. It is the upper limit for counts and positions
// below.
constexpr double TWO_TO_64 = 18446744073709551616.0;

// The id a plain number names: truncated toward zero and saturated to the id range.
uint32_t node_id_of(double d) {
  // Written as a negated comparison so that NaN gives 0 too, along with zero and the negatives.
  if (!(d > 0)) return 0;
  // Checked before the cast, because converting a double outside the range of uint32_t is
  // undefined. For values that reach the cast, 7.9 gives 7 and 0.5 gives 0.
  if (d >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(d);
}

// Gives the text of the refusal, or nullopt when the call may be recorded. Names without a rule
// here, such as "checked" or "axis", pass with whatever plain values they were given. range_error
// tells the caller which kind of error to throw.
std::optional<std::string> check_behavior(std::string_view name, const spec::OpArguments& values,
                                          bool& range_error) {
  // All three pointers are null when the argument is missing, and text and number are also null
  // when it has another type, so the rules below need no separate count check.
  const value::Bridged* first = values.size() > 0 ? &values[0] : nullptr;
  const std::string* text = first ? first->if_string() : nullptr;
  const double* number = number_at(values, 0);
  if (name == "id" && !text)
    return "id(name) expects a string; it is the element's stable identity, so it must not change between renders";
  if (name == "role") {
    if (!text) return "role(name) expects a string; see the Role type in zoda-deck.d.ts";
    // Tested ahead of the lookup so that this name gets its own explanation instead of the general
    // one for unknown roles.
    if (*text == "generic_container")
      return "role(\"generic_container\") announces nothing: ZODA filters that role out of the accessibility tree. "
             "Leave the role off instead, or name the role the element really has";
    if (!a11y::role_from_name(*text))
      return fmt::format(
          "unknown accessibility role `{}`; the names mirror zoda::Role in snake_case — see the Role type in "
          "zoda-deck.d.ts",
          *text);
  }
  if (name == "href") {
    if (!text) return "href(url) expects a string";
    if (!capability::is_openable_url(*text)) return "href(url) expects an absolute HTTP(S) URL with a host";
  }
  if (name == "tooltip" && !text) return "tooltip(text) expects a string; a tooltip built from an element is not bound yet";
  if (name == "tab_index" && !(number && whole(*number))) return "tab_index(index) expects a whole number";
  if (name == "value" && !(number && std::isfinite(*number))) return "value(percent) expects a number between 0 and 100";
  if (name == "set_position") {
    const double* size = number_at(values, 1);
    // The position needs no upper limit of its own, since it may not exceed the size. With a size
    // of 10, position 3 passes while 0, 11 and 2.5 are refused.
    if (!(number && size && whole(*number) && whole(*size) && *number >= 1 && *number <= *size && *size <= TWO_TO_64))
      return "set_position(position, size) expects whole finite numbers with 1 <= position <= size";
  }
  if ((name == "row_count" || name == "column_count") && !(number && whole(*number) && *number >= 0 && *number <= TWO_TO_64))
    return fmt::format("{}(count) expects a non-negative whole finite number", name);
  if (name == "size_range") {
    // Set before the tests so that every refusal in this block is thrown as a range error; it is
    // cleared again once they have all passed.
    range_error = true;
    if (!(number && std::isfinite(*number))) return "size_range minimum does not fit the native pixel range";
    // A missing or nil second argument means no maximum. (100, 200) and (100, 100) pass, while
    // (100, 50) is refused.
    if (values.size() > 1 && !values[1].is_nil()) {
      const double* maximum = number_at(values, 1);
      if (!(maximum && std::isfinite(*maximum))) return "size_range maximum does not fit the native pixel range";
      if (*maximum < *number) return "size_range maximum must be greater than or equal to its minimum";
    }
    range_error = false;
  }
  return std::nullopt;
}

}  // namespace

namespace {

// The engine formats thrown messages into a short buffer; the full text goes in afterwards.
EngineError with_full_message(JSContext* ctx, std::string_view text) {
  // Takes the pending exception out of the context; this function then owns it until JS_Throw
  // takes it back.
  JSValue error = JS_GetException(ctx);
  // JS_SetPropertyStr takes over the new string, so it must not be freed here. If the engine left
  // something other than an object, that value is rethrown without a new message.
  if (JS_IsObject(error)) JS_SetPropertyStr(ctx, error, "message", JS_NewStringLen(ctx, text.data(), text.size()));
  JS_Throw(ctx, error);
  return EngineError::exception();
}

}  // namespace

EngineError throw_type_error(JSContext* ctx, std::string_view text) {
  // Only the error's type comes from this call. The text never passes through the engine's
  // printf-style format, so a percent sign in it stays a plain character.
  JS_ThrowTypeError(ctx, "%s", "");
  return with_full_message(ctx, text);
}

EngineError throw_range_error(JSContext* ctx, std::string_view text) {
  JS_ThrowRangeError(ctx, "%s", "");
  return with_full_message(ctx, text);
}

// Turns a refusal by the description into a pending type error, so that the builder methods can
// return one kind of result whether the engine or the description refused.
EngineResult<void> push_op_checked(JSContext* ctx, const spec::SpecResult& result) {
  if (result.error) return std::unexpected(throw_type_error(ctx, result.error->message()));
  return {};
}

EngineResult<Arguments> Arguments::from_js(JSContext* ctx, JSValueConst value) {
  if (!JS_IsArray(ctx, value)) return std::unexpected(throw_type_error(ctx, "expected an argument list"));
  JSValue length_value = JS_GetPropertyStr(ctx, value, "length");
  uint32_t length = 0;
  int read = JS_ToUint32(ctx, &length, length_value);
  // Freed before the result is tested, so that the failing path does not leak it.
  JS_FreeValue(ctx, length_value);
  if (read < 0) return std::unexpected(EngineError::exception());
  Arguments out;
  // Declared outside the loop, so one count serves the whole list instead of starting again for
  // each item.
  ArgumentCount count;
  for (uint32_t i = 0; i < length; ++i) {
    JSValue item = JS_GetPropertyUint32(ctx, value, i);
    if (JS_IsException(item)) return std::unexpected(EngineError::exception());
    auto converted = component_argument_from_js(ctx, item, 0, count);
    // The item is owned here and is released whether or not the conversion worked; the test for
    // failure has to come after it.
    JS_FreeValue(ctx, item);
    if (!converted) return std::unexpected(converted.error());
    out.items.push_back(std::move(*converted));
  }
  return out;
}

// Copies the plain values out in order and stops at the first argument of another kind. The
// message names that kind, so a function, a template argument and an object are told apart. An
// empty list gives an empty result.
EngineResult<spec::OpArguments> Arguments::values(JSContext* ctx, std::string_view method) const {
  spec::OpArguments out;
  for (const Argument& item : items) {
    if (const auto* bridged = std::get_if<value::Bridged>(&item.value)) {
      out.push_back(*bridged);
    } else if (std::holds_alternative<Kept>(item.value)) {
      return std::unexpected(throw_type_error(ctx, fmt::format("`{}` does not take a function", method)));
    } else if (std::holds_alternative<Argument::Slot>(item.value)) {
      return std::unexpected(throw_type_error(
          ctx, fmt::format("`{}` cannot take a template argument yet; a template fills text children, style arguments "
                           "and handlers. Compute the value where the template is called and pass the result",
                           method)));
    } else {
      return std::unexpected(throw_type_error(ctx, fmt::format("`{}` does not take an object or array", method)));
    }
  }
  return out;
}

// Looks at the second argument only, where on_mouse_down, on_mouse_up and on_action take their
// function. A missing argument and one that isn't a function both give nullopt.
std::optional<Kept> Arguments::handler_at() const {
  if (items.size() < 2) return std::nullopt;
  if (const Kept* f = std::get_if<Kept>(&items[1].value)) return *f;
  return std::nullopt;
}

EngineResult<std::vector<component_registry::ComponentArgument>> ShellRuntime::apply_registered(
    JSContext* ctx, uint32_t node, const component_registry::MethodDescriptor& descriptor, const Arguments& args) {
  {
    // The borrow lasts only for this block, so it is no longer held when claim_registered runs.
    auto description = recording_->description.borrow();
    const spec::SpecNode* n = description->node(node);
    if (!n) return std::unexpected(throw_type_error(ctx, spec::SpecError{spec::SpecError::Kind::StaleElement, {}}.message()));
    // An element that already has a parent takes no more methods. This is tested before the
    // arguments are claimed, so a refused call has claimed nothing.
    if (description->is_attached(node))
      return std::unexpected(throw_type_error(
          ctx, spec::SpecError{spec::SpecError::Kind::AlreadyAttached, n->component.name()}.message()));
  }
  auto check = [&](const std::vector<component_registry::ComponentArgument>& validated) -> std::optional<std::string> {
    // A descriptor without a check of its own accepts whatever passed the declared argument types.
    return descriptor.check ? descriptor.check(validated) : std::nullopt;
  };
  return claim_registered(ctx, descriptor.name, descriptor.arguments, args, check, node);
}

uint32_t ShellRuntime::push_node(spec::Component component) {
  return recording_->description.borrow_mut()->push(std::move(component));
}

// Only reports a refusal and throws nothing; callers pass the result to push_op_checked to raise
// it.
spec::SpecResult ShellRuntime::push_op(uint32_t node, spec::SpecOp op) {
  return recording_->description.borrow_mut()->push_op(node, std::move(op));
}

EngineResult<void> ShellRuntime::attach(JSContext* ctx, uint32_t parent, uint32_t child) {
  spec::SpecResult result;
  {
    auto description = recording_->description.borrow_mut();
    const spec::SpecNode* c = description->node(child);
    // The rule binds the panel and not the group: a resizable panel needs a resizable parent,
    // while other children are not restricted here. A child id that names no node skips this test
    // and is left for the description's own attach to judge.
    if (c && c->component.kind == spec::Kind::ResizablePanel) {
      const spec::SpecNode* p = description->node(parent);
      if (!p || p->component.kind != spec::Kind::Resizable)
        return std::unexpected(throw_type_error(
            ctx, "resizable_panel() belongs to an h_resizable() or v_resizable(): its size and its drag handle are the "
                 "group's. Use a div() here instead"));
    }
    // Assigned inside the block and tested after it, so the mutable borrow has ended by the time
    // an error object is made.
    result = description->attach(parent, child);
  }
  return push_op_checked(ctx, result);
}

EngineResult<void> ShellRuntime::fill_slot(JSContext* ctx, uint32_t node, std::string_view slot, uint32_t element) {
  if (!is_slot_name(slot)) return std::unexpected(throw_type_error(ctx, fmt::format("unknown element slot `{}`", slot)));
  // The element is claimed for this node before the slot is recorded, so an element that cannot be
  // claimed leaves no slot operation behind. The borrow ends with this initializer, which lets
  // push_op borrow the description again on the next line.
  if (auto r = push_op_checked(ctx, recording_->description.borrow_mut()->claim(element, node)); !r) return r;
  return push_op_checked(ctx, push_op(node, SpecOp{spec::Slot{element, spec::intern(slot)}}));
}

// Records one builder call on a node. A refusal leaves an exception pending in ctx and returns an
// error. The steps must keep their order: template arguments would be rejected as values further
// down, and registered components must meet their own descriptors before the general names.
EngineResult<void> ShellRuntime::apply(JSContext* ctx, uint32_t node, std::string_view method, const Arguments& args) {
  const auto& items = args.items;
  auto kind_of_node = [&]() -> std::optional<spec::Kind> {
    const spec::SpecNode* n = recording_->description.borrow()->node(node);
    if (!n) return std::nullopt;
    return n->component.kind;
  };
  // False for an id that names no node, since an empty optional equals no kind. Such a call
  // carries on as an ordinary one and the description answers for the id when the operation is
  // pushed.
  bool registered = kind_of_node() == spec::Kind::Registered;

  // 1. Template arguments: only handlers take them here.
  bool has_slot = false;
  // Looks through all the arguments, so a template argument in any position is dealt with here and
  // none gets past this step.
  for (const Argument& item : items) has_slot |= std::holds_alternative<Argument::Slot>(item.value);
  if (has_slot) {
    if (registered)
      return std::unexpected(throw_type_error(
          ctx, fmt::format("`{}` cannot take a template argument yet; registered component methods are validated when "
                           "their values are recorded",
                           method)));
    if (!recording_->defining()) return std::unexpected(throw_type_error(ctx, ESCAPED_ARGUMENT));
    // Reading the first item is sound because has_slot implies the list is not empty. A template
    // argument in a later place leaves slot null and is refused below.
    const auto* slot = std::get_if<Argument::Slot>(&items[0].value);
    std::optional<std::string_view> handler_name = callback_op_name(method);
    if (!slot || !handler_name)
      return std::unexpected(throw_type_error(
          ctx, fmt::format("`{}` cannot take a template argument: a template fills text children, style arguments and "
                           "handlers. Compute the value where the template is called and pass the result",
                           method)));
    // The function is not known while the template is being defined, so the operation is recorded
    // with a placeholder callback.
    if (auto r = push_op_checked(ctx, push_op(node, SpecOp{spec::Handler{spec::UNBOUND_CALLBACK, *handler_name}})); !r)
      return r;
    // Must directly follow the push: it finds the index of the operation just added. The site
    // stored below joins that index and the node to the template argument's number, so the
    // placeholder can be found again.
    auto operation = last_op_index(ctx, node);
    if (!operation) return std::unexpected(operation.error());
    auto discovery = recording_->discovery.borrow_mut();
    if (!discovery->has_value()) return std::unexpected(throw_type_error(ctx, "no template is being defined"));
    (*discovery)->sites.push_back(spec::SlotTarget{spec::SlotTarget::Kind::Handler, 0, *operation, node, slot->index});
    return {};
  }

  // 2. Registered components take their declared methods and the slot names.
  if (registered) {
    uint32_t registry_id = 0;
    {
      // The node exists, because registered is true only for a node that was found. The borrow
      // ends with the block, before apply_registered borrows the description itself.
      auto description = recording_->description.borrow();
      if (const spec::RegisteredSpec* r = description->node(node)->component.registered_spec()) registry_id = r->registry_id;
    }
    // A declared method wins over a slot or general name of the same spelling. Its arguments are
    // validated first, whatever is then recorded.
    if (const component_registry::MethodDescriptor* descriptor = components_.method(registry_id, method)) {
      auto validated = apply_registered(ctx, node, *descriptor, args);
      if (!validated) return std::unexpected(validated.error());
      if (method == "on_click") {
        // on_click is recorded as an ordinary handler operation, which has room for one callback.
        // A descriptor that declares more arguments, or one that is not a function, is therefore
        // refused.
        const auto* f = validated->size() == 1 ? std::get_if<component_registry::ComponentArgument::Function>(&(*validated)[0].value) : nullptr;
        if (!f) return std::unexpected(throw_type_error(ctx, "on_click descriptor must declare exactly one callback argument"));
        return push_op_checked(ctx, push_op(node, SpecOp{spec::Handler{f->callback, spec::intern("on_click")}}));
      }
      // These two are validated against the descriptor but recorded further down as ordinary
      // behavior calls, from the original arguments. Every other declared method is recorded here
      // and returns.
      if (method != "disabled" && method != "selected") {
        auto shared = std::make_shared<std::vector<component_registry::ComponentArgument>>(std::move(*validated));
        return push_op_checked(ctx, push_op(node, SpecOp{spec::RegisteredCallback{spec::intern(method), std::move(shared)}}));
      }
    } else if (!is_slot_name(method)) {
      // A registered component has no general styles or behaviors unless its descriptor declares
      // them; only the slot names go on to the next step undeclared.
      return std::unexpected(unknown(ctx, method));
    }
  }

  // 3. Everything else by name.
  const NamedArm* named = find_arm(method);
  // A name outside the table is not an error yet, as it may be a style.
  Arm arm = named ? named->arm : Arm::Style;
  switch (arm) {
    case Arm::Handler: {
      // Tested before the function is registered, so a refused row handler leaves no callback
      // behind.
      if (in_list_row(*recording_)) return std::unexpected(throw_type_error(ctx, list_row_refusal(method)));
      const Kept* f = items.size() > 0 ? std::get_if<Kept>(&items[0].value) : nullptr;
      if (!f) return std::unexpected(throw_type_error(ctx, fmt::format("{}(handler) expects a function", method)));
      std::optional<std::string_view> name = callback_op_name(method);
      // Every name listed under Arm::Handler must also be known to callback_op_name. A name added
      // to one and not the other ends the program here at its first use.
      if (!name) zoda::fatal("a handler name missing from this arm's own list");
      // Comes after every test of this arm, so a call with bad arguments registers nothing.
      uint64_t id = register_callback(*f);
      return push_op_checked(ctx, push_op(node, SpecOp{spec::Handler{id, *name}}));
    }
    case Arm::MouseButton: {
      if (in_list_row(*recording_)) return std::unexpected(throw_type_error(ctx, list_row_refusal(method)));
      const auto* bridged = items.size() > 0 ? std::get_if<value::Bridged>(&items[0].value) : nullptr;
      const std::string* button = bridged ? bridged->if_string() : nullptr;
      if (!button)
        return std::unexpected(throw_type_error(
            ctx, fmt::format("{}(button, handler) expects a button first: \"left\", \"right\" or \"middle\"", method)));
      // The function is fetched now but registered only once the button's name has passed as well.
      std::optional<Kept> f = args.handler_at();
      if (!f)
        return std::unexpected(
            throw_type_error(ctx, fmt::format("{}(button, handler) expects a function second", method)));
      if (*button != "left" && *button != "right" && *button != "middle")
        return std::unexpected(throw_type_error(
            ctx, fmt::format("`{}` is not a mouse button; expected \"left\", \"right\" or \"middle\"", *button)));
      uint64_t id = register_callback(std::move(*f));
      // The button becomes part of the operation's name: on_mouse_down with "left" is recorded as
      // "on_mouse_down_left". The string is local to this call, so the operation gets the interned
      // name.
      std::string compound = fmt::format("{}_{}", method, *button);
      return push_op_checked(ctx, push_op(node, SpecOp{spec::Handler{id, spec::intern(compound)}}));
    }
    case Arm::Action: {
      if (in_list_row(*recording_))
        return std::unexpected(throw_type_error(
            ctx, "`on_action` cannot be registered from a virtual list's item renderer: the rows are rebuilt every "
                 "frame, so a handler registered there would pile up for as long as the view stood"));
      const auto* bridged = items.size() > 0 ? std::get_if<value::Bridged>(&items[0].value) : nullptr;
      const std::string* action = bridged ? bridged->if_string() : nullptr;
      // Only an empty or missing name is refused; there is no list of known actions to test it
      // against here.
      if (!action || action->empty())
        return std::unexpected(
            throw_type_error(ctx, "on_action(action, handler) expects the action's name first, as a non-empty string"));
      std::optional<Kept> f = args.handler_at();
      if (!f) return std::unexpected(throw_type_error(ctx, "on_action(action, handler) expects a function second"));
      uint64_t id = register_callback(std::move(*f));
      return push_op_checked(ctx, push_op(node, SpecOp{spec::ActionHandler{id, zoda::SharedString(*action)}}));
    }
    case Arm::Child:
    case Arm::Slot: {
      const auto* bridged = items.size() > 0 ? std::get_if<value::Bridged>(&items[0].value) : nullptr;
      // An element arrives as a number, its node id in the description under way. child(7)
      // therefore attaches node 7 to this one.
      const double* number = bridged ? bridged->if_number() : nullptr;
      if (!number)
        return std::unexpected(throw_type_error(ctx, fmt::format("{}(element) expects an element", method)));
      if (arm == Arm::Child) return attach(ctx, node, node_id_of(*number));
      return fill_slot(ctx, node, method, node_id_of(*number));
    }
    case Arm::Path:
    case Arm::DockChrome:
    case Arm::Behavior: {
      // These three arms share one form of operation, the method's name with its plain values, and
      // differ only in the tests made before it is recorded. Path calls get no test beyond their
      // values being plain.
      auto values = args.values(ctx, method);
      if (!values) return std::unexpected(values.error());
      if (arm == Arm::DockChrome) {
        const double* target = number_at(*values, 0);
        // A missing target, one that is not a number, a negative one and NaN all fail this test.
        // Whether the group or dock exists is not asked here.
        if (!(target && *target >= 0))
          return std::unexpected(throw_type_error(
              ctx, fmt::format("{}(...) expects the group or dock its chrome handler was given as its first argument",
                               method)));
      }
      if (arm == Arm::Behavior) {
        // check_behavior switches this on for refusals that should reach the script as a range
        // error instead of a type error.
        bool range = false;
        if (auto refusal = check_behavior(method, *values, range))
          return std::unexpected(range ? throw_range_error(ctx, *refusal) : throw_type_error(ctx, *refusal));
      }
      return push_op_checked(ctx, push_op(node, SpecOp{spec::BehaviorCall{spec::intern(method), std::move(*values)}}));
    }
    case Arm::Style:
      break;
  }
  // Styles without parameters are looked up first and recorded as a bare table index.
  if (std::optional<uint16_t> index = style::nullary_index(method))
    return push_op_checked(ctx, push_op(node, SpecOp{spec::NullaryStyle{*index}}));
  const style::ParamStyleEntry* param = style::find_param_style(method);
  // The last place a name can be found, so a miss here means the method does not exist.
  if (!param) return std::unexpected(unknown(ctx, method));
  auto values = args.values(ctx, method);
  if (!values) return std::unexpected(values.error());
  // A trial run on a throwaway refinement: only its error matters and the styled result is
  // dropped. It makes a bad value fail at the script's own call instead of later, when the
  // recorded style is put to use.
  auto checked = style::apply_param(param->name, std::span<const value::Bridged>(values->begin(), values->size()),
                                    zoda::style::StyleRefinement{});
  if (!checked) return std::unexpected(throw_type_error(ctx, checked.error()));
  // Keeps the name from the style table rather than method, which belongs to the caller. The
  // values are moved only now, because the trial run above reads them.
  return push_op_checked(ctx, push_op(node, SpecOp{spec::ParamStyle{param->name, std::move(*values)}}));
}

}  // namespace rizi_vivuz::engine::quickjs
