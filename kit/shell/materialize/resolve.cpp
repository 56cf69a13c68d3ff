#include "kit/shell/materialize/resolve.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "kit/shell/description/roles.h"
#include "kit/shell/materialize/motion.h"
#include "kit/shell/materialize/names.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/style/param_style.h"
#include "kit/shell/style/table.h"

namespace rizi_vivuz::materialize {

namespace {

using value::Bridged;
using Args = std::span<const Bridged>;

// ---- numbers

// Toward zero, saturated; NaN gives none.
std::optional<int64_t> saturating_i64(double d) {
  if (std::isnan(d)) return std::nullopt;
  if (d >= 9223372036854775807.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}
// Toward zero, saturated; NaN and negatives give 0.
uint64_t saturating_u64(double d) {
  if (!(d > 0)) return 0;
  if (d >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<uint64_t>(d);
}

const Bridged* arg_at(Args args, size_t i) { return i < args.size() ? &args[i] : nullptr; }
const double* number_at(Args args, size_t i) { return i < args.size() ? args[i].if_number() : nullptr; }
std::optional<float> f32_at(Args args, size_t i) {
  const double* n = number_at(args, i);
  return n ? std::optional<float>(static_cast<float>(*n)) : std::nullopt;
}
std::optional<std::string_view> text_at(Args args, size_t i) {
  const std::string* s = i < args.size() ? args[i].if_string() : nullptr;
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}
// A whole number of at least 0 that fits 64 bits.
std::optional<uint64_t> whole_at(Args args, size_t i) {
  const double* n = number_at(args, i);
  if (!n || !std::isfinite(*n) || *n < 0 || std::trunc(*n) != *n || *n >= 18446744073709551616.0) return std::nullopt;
  return static_cast<uint64_t>(*n);
}

// ---- the name readers

std::optional<MouseButton> mouse_button_named(std::string_view text) {
  if (text == "left") return MouseButton::Left;
  if (text == "right") return MouseButton::Right;
  if (text == "middle") return MouseButton::Middle;
  return std::nullopt;
}
std::optional<ScrollbarMode> mode_named(std::string_view text) {
  if (text == "scrolling") return ScrollbarMode::Scrolling;
  if (text == "hover") return ScrollbarMode::Hover;
  if (text == "always") return ScrollbarMode::Always;
  return std::nullopt;
}
std::optional<Axis> axis_named(std::string_view text) {
  if (text == "vertical") return Axis::Vertical;
  if (text == "horizontal") return Axis::Horizontal;
  return std::nullopt;
}
template <class T, class F>
std::optional<T> named(Args args, F read) {
  auto text = text_at(args, 0);
  return text ? read(*text) : std::nullopt;
}

// ---- the behaviour table

enum class Op : uint8_t {
  Open, TabStop, Selectable, Scrollable, PanelVisible, AriaSelected, OverlayClosable,
  Disabled, Selected, Checked, Pressed, KeepMounted, Indeterminate, Start, DefaultOpen,
  ControlsRight, ViewportFromLayout, AriaActiveDescendant,
  OverflowXScroll, OverflowYScroll, OverflowScroll, OverflowScrollbar, OverflowXScrollbar, OverflowYScrollbar,
  Id, AccessibilityLabel, Href, KeyContext, Tooltip,
  AxisOp, Mode, MouseButtonOp, AnchorOp, Role,
  Value, PanelSize, TabIndex, AriaLevel, RowCount, ColumnCount, WithItemToMeasureIndex,
  TrackFocus, TrackScroll, ContentFocusHandle, SetPosition, ScrollSize, SizeRange,
  OpenDelay, CloseDelay, FrameBudget,
  SelectTab, ClosePanel, ToggleZoom, DragTab, DropTab, ToggleDock, ResizeDock,
  Motion, PathCommand,
};

struct Named {
  std::string_view name;
  Op op;
};

constexpr Named BEHAVIORS[] = {
    {"open", Op::Open}, {"tab_stop", Op::TabStop}, {"selectable", Op::Selectable}, {"scrollable", Op::Scrollable},
    {"panel_visible", Op::PanelVisible}, {"aria_selected", Op::AriaSelected}, {"overlay_closable", Op::OverlayClosable},
    {"disabled", Op::Disabled}, {"selected", Op::Selected}, {"checked", Op::Checked}, {"pressed", Op::Pressed},
    {"keep_mounted", Op::KeepMounted}, {"indeterminate", Op::Indeterminate}, {"start", Op::Start},
    {"default_open", Op::DefaultOpen}, {"controls_right", Op::ControlsRight},
    {"viewport_from_layout", Op::ViewportFromLayout}, {"aria_active_descendant", Op::AriaActiveDescendant},
    {"overflow_x_scroll", Op::OverflowXScroll}, {"overflow_y_scroll", Op::OverflowYScroll},
    {"overflow_scroll", Op::OverflowScroll}, {"overflow_scrollbar", Op::OverflowScrollbar},
    {"overflow_x_scrollbar", Op::OverflowXScrollbar}, {"overflow_y_scrollbar", Op::OverflowYScrollbar},
    {"id", Op::Id}, {"accessibility_label", Op::AccessibilityLabel}, {"href", Op::Href},
    {"key_context", Op::KeyContext}, {"tooltip", Op::Tooltip}, {"axis", Op::AxisOp}, {"mode", Op::Mode},
    {"mouse_button", Op::MouseButtonOp}, {"anchor", Op::AnchorOp}, {"role", Op::Role}, {"value", Op::Value},
    {"panel_size", Op::PanelSize}, {"tab_index", Op::TabIndex}, {"aria_level", Op::AriaLevel},
    {"row_count", Op::RowCount}, {"column_count", Op::ColumnCount},
    {"with_item_to_measure_index", Op::WithItemToMeasureIndex}, {"track_focus", Op::TrackFocus},
    {"track_scroll", Op::TrackScroll}, {"content_focus_handle", Op::ContentFocusHandle},
    {"set_position", Op::SetPosition}, {"scroll_size", Op::ScrollSize}, {"size_range", Op::SizeRange},
    {"open_delay", Op::OpenDelay}, {"close_delay", Op::CloseDelay}, {"frame_budget", Op::FrameBudget},
    {"select_tab", Op::SelectTab}, {"close_panel", Op::ClosePanel}, {"toggle_zoom", Op::ToggleZoom},
    {"drag_tab", Op::DragTab}, {"drop_tab", Op::DropTab}, {"toggle_dock", Op::ToggleDock},
    {"resize_dock", Op::ResizeDock},
    {"spin", Op::Motion}, {"loop", Op::Motion}, {"spring", Op::Motion}, {"frames", Op::Motion},
    {"transition", Op::Motion},
    {"move_to", Op::PathCommand}, {"line_to", Op::PathCommand}, {"curve_to", Op::PathCommand},
    {"cubic_bezier_to", Op::PathCommand}, {"arc_to", Op::PathCommand}, {"close", Op::PathCommand},
    {"dash_array", Op::PathCommand},
};

// The handler fields by name; the six per-button names append to the button lists.
using HandlerField = std::optional<CallbackId> Behavior::*;
struct NamedHandler {
  std::string_view name;
  HandlerField field = nullptr;
  bool down = false;  // with `button`, a per-button handler
  std::optional<MouseButton> button;
};

constexpr NamedHandler HANDLERS[] = {
    {"dock", &Behavior::dock}, {"token", &Behavior::token}, {"on_drop", &Behavior::on_drop},
    {"on_step", &Behavior::on_step}, {"tab_bar", &Behavior::tab_bar}, {"on_click", &Behavior::on_click},
    {"on_hover", &Behavior::on_hover}, {"on_key_up", &Behavior::on_key_up}, {"on_resize", &Behavior::on_resize},
    {"on_change", &Behavior::on_change}, {"on_confirm", &Behavior::on_confirm},
    {"on_dismiss", &Behavior::on_dismiss}, {"on_key_down", &Behavior::on_key_down},
    {"empty_group", &Behavior::empty_group}, {"on_link_click", &Behavior::on_link_click},
    {"on_mouse_move", &Behavior::on_mouse_move}, {"on_item_click", &Behavior::on_item_click},
    {"on_size_change", &Behavior::on_size_change}, {"on_token_click", &Behavior::on_token_click},
    {"on_token_hover", &Behavior::on_token_hover}, {"on_open_change", &Behavior::on_open_change},
    {"drop_indicator", &Behavior::drop_indicator}, {"on_scroll_wheel", &Behavior::on_scroll_wheel},
    {"on_mouse_down_out", &Behavior::on_mouse_down_out}, {"on_modifiers_changed", &Behavior::on_modifiers_changed},
    {"on_item_secondary_click", &Behavior::on_item_secondary_click},
    {"on_mouse_down_left", nullptr, true, MouseButton::Left},
    {"on_mouse_down_right", nullptr, true, MouseButton::Right},
    {"on_mouse_down_middle", nullptr, true, MouseButton::Middle},
    {"on_mouse_up_left", nullptr, false, MouseButton::Left},
    {"on_mouse_up_right", nullptr, false, MouseButton::Right},
    {"on_mouse_up_middle", nullptr, false, MouseButton::Middle},
};

// Names matched by length first, then by bytes among the few names of that length.
template <class T, size_t N>
class ByLength {
 public:
  explicit ByLength(const T (&table)[N]) {
    for (const T& entry : table)
      if (entry.name.size() < slots_.size()) slots_[entry.name.size()].push_back(&entry);
  }
  const T* find(std::string_view name) const {
    if (name.size() >= slots_.size()) return nullptr;
    for (const T* entry : slots_[name.size()])
      if (entry->name == name) return entry;
    return nullptr;
  }

 private:
  std::array<std::vector<const T*>, 32> slots_;
};

const Named* find_behavior(std::string_view name) {
  static const ByLength<Named, std::size(BEHAVIORS)> index(BEHAVIORS);
  return index.find(name);
}
const NamedHandler* find_handler(std::string_view name) {
  static const ByLength<NamedHandler, std::size(HANDLERS)> index(HANDLERS);
  return index.find(name);
}

// ---- dock commands

// The second argument as a placement name (logged by `dock_placement` when it names none).
std::optional<DockPlacement> command_place(Args args) {
  auto text = text_at(args, 1);
  return text ? dock_placement(*text) : std::nullopt;
}
std::optional<uint64_t> non_negative_at(Args args, size_t i) {
  const double* n = number_at(args, i);
  if (!n || !(*n >= 0)) return std::nullopt;
  return saturating_u64(*n);
}
// A number of at least 0 from the third argument, read whole: a panel id is as wide as a handle.
std::optional<uint64_t> command_index(Args args) { return non_negative_at(args, 2); }

std::optional<DockCommand> dock_command(DockCommand::Kind kind, Args args) {
  using K = DockCommand::Kind;
  auto dock = non_negative_at(args, 0);
  if (!dock) return std::nullopt;
  DockCommand command{kind, *dock};
  switch (kind) {
    case K::SelectTab:
    case K::DragTab:
    case K::ClosePanel: {
      auto group = non_negative_at(args, 1);
      auto index = command_index(args);
      if (!group || !index) return std::nullopt;
      command.group = *group;
      command.index = index;
      return command;
    }
    case K::ToggleZoom: {
      auto group = non_negative_at(args, 1);
      if (!group) return std::nullopt;
      command.group = *group;
      return command;
    }
    case K::DropTab: {
      auto group = non_negative_at(args, 1);
      if (!group) return std::nullopt;
      command.group = *group;
      command.index = command_index(args);
      return command;
    }
    case K::ToggleDock:
    case K::ResizeDock: {
      auto placement = command_place(args);
      if (!placement) return std::nullopt;
      command.placement = *placement;
      return command;
    }
  }
  return std::nullopt;
}

DockCommand::Kind command_kind(Op op) {
  switch (op) {
    case Op::ClosePanel: return DockCommand::Kind::ClosePanel;
    case Op::ToggleZoom: return DockCommand::Kind::ToggleZoom;
    case Op::DragTab: return DockCommand::Kind::DragTab;
    case Op::DropTab: return DockCommand::Kind::DropTab;
    case Op::ToggleDock: return DockCommand::Kind::ToggleDock;
    case Op::ResizeDock: return DockCommand::Kind::ResizeDock;
    default: return DockCommand::Kind::SelectTab;
  }
}

// ---- one behaviour operation

void set_text(std::optional<zoda::SharedString>& field, Args args) {
  auto text = text_at(args, 0);
  field = text ? std::optional<zoda::SharedString>(zoda::SharedString(*text)) : std::nullopt;
}

void apply_behavior(Behavior& b, const spec::BehaviorCall& call) {
  const Named* named_op = find_behavior(call.name);
  if (!named_op) {
    error(TARGET, "unhandled component method `{}` reached materialize", call.name);
    return;
  }
  Args args(call.args.data(), call.args.size());
  const bool flag = truthy(args);
  switch (named_op->op) {
    case Op::Open: b.open = flag; break;
    case Op::TabStop: b.tab_stop = flag; break;
    case Op::Selectable: b.selectable = flag; break;
    case Op::Scrollable: b.scrollable = flag; break;
    case Op::PanelVisible: b.panel_visible = flag; break;
    case Op::AriaSelected: b.aria_selected = flag; break;
    case Op::OverlayClosable: b.overlay_closable = flag; break;
    case Op::Disabled: b.disabled = flag; break;
    case Op::Selected: b.selected = flag; break;
    case Op::Checked: b.checked = flag; break;
    case Op::Pressed: b.pressed = flag; break;
    case Op::KeepMounted: b.keep_mounted = flag; break;
    case Op::Indeterminate: b.indeterminate = flag; break;
    case Op::Start: b.start = flag; break;
    case Op::DefaultOpen: b.default_open = flag; break;
    case Op::ControlsRight: b.controls_right = true; break;
    case Op::ViewportFromLayout: b.viewport_from_layout = true; break;
    case Op::AriaActiveDescendant: b.aria_active_descendant = true; break;
    case Op::OverflowXScroll: b.overflow_x_scroll = true; break;
    case Op::OverflowYScroll: b.overflow_y_scroll = true; break;
    case Op::OverflowScroll: b.overflow_x_scroll = b.overflow_y_scroll = true; break;
    case Op::OverflowScrollbar: b.overflow_x_scroll = b.overflow_y_scroll = b.scroll_area = true; break;
    case Op::OverflowXScrollbar: b.overflow_x_scroll = b.scroll_area = true; break;
    case Op::OverflowYScrollbar: b.overflow_y_scroll = b.scroll_area = true; break;
    case Op::Id: set_text(b.id, args); break;
    case Op::AccessibilityLabel: set_text(b.accessibility_label, args); break;
    case Op::Href: set_text(b.href, args); break;
    case Op::KeyContext: set_text(b.key_context, args); break;
    case Op::Tooltip: set_text(b.tooltip, args); break;
    case Op::AxisOp: b.axis = named<Axis>(args, axis_named); break;
    case Op::Mode: b.mode = named<ScrollbarMode>(args, mode_named); break;
    case Op::MouseButtonOp: b.mouse_button = named<MouseButton>(args, mouse_button_named); break;
    case Op::AnchorOp: b.anchor = named<Anchor>(args, anchor_from_name); break;
    case Op::Role: b.role = named<zoda::accessibility::Role>(args, a11y::role_from_name); break;
    case Op::Value: b.value = f32_at(args, 0); break;
    case Op::PanelSize: b.panel_size = f32_at(args, 0); break;
    case Op::TabIndex: {
      const double* n = number_at(args, 0);
      b.tab_index = n ? saturating_i64(*n) : std::nullopt;
      break;
    }
    case Op::AriaLevel: {
      const double* n = number_at(args, 0);
      b.aria_level = n ? std::optional<uint64_t>(saturating_u64(*n >= 1 ? *n : 1)) : std::nullopt;
      break;
    }
    case Op::RowCount: b.row_count = whole_count(args); break;
    case Op::ColumnCount: b.column_count = whole_count(args); break;
    case Op::WithItemToMeasureIndex: b.with_item_to_measure_index = whole_at(args, 0); break;
    case Op::TrackFocus: b.track_focus = whole_at(args, 0); break;
    case Op::TrackScroll: b.track_scroll = whole_at(args, 0); break;
    case Op::ContentFocusHandle: b.content_focus_handle = whole_at(args, 0); break;
    case Op::SetPosition: {
      auto position = f32_at(args, 0), size = f32_at(args, 1);
      if (position && size) b.set_position = {saturating_u64(*position), saturating_u64(*size)};
      break;
    }
    case Op::ScrollSize: {
      auto width = f32_at(args, 0), height = f32_at(args, 1);
      if (width && height) b.scroll_size = {*width, *height};
      break;
    }
    case Op::SizeRange: {
      auto minimum = f32_at(args, 0);
      if (!minimum) break;
      b.size_range = {*minimum, f32_at(args, 1).value_or(LARGEST_SIZE)};
      break;
    }
    case Op::OpenDelay: b.open_delay = milliseconds(arg_at(args, 0)); break;
    case Op::CloseDelay: b.close_delay = milliseconds(arg_at(args, 0)); break;
    case Op::FrameBudget: b.frame_budget = milliseconds(arg_at(args, 0)); break;
    case Op::SelectTab:
    case Op::ClosePanel:
    case Op::ToggleZoom:
    case Op::DragTab:
    case Op::DropTab:
    case Op::ToggleDock:
    case Op::ResizeDock:
      if (auto command = dock_command(command_kind(named_op->op), args)) {
        b.dock_commands.push_back(*command);
      } else {
        error(TARGET, "`{}` did not name a container in a dock area; the command is dropped", call.name);
      }
      break;
    case Op::Motion: b.motion.push_back(&call); break;
    case Op::PathCommand: break;  // read by the path element
  }
}

void apply_handler(Behavior& b, const spec::Handler& handler) {
  const NamedHandler* named_handler = find_handler(handler.name);
  if (!named_handler) {
    error(TARGET, "unhandled callback `{}` reached materialize", handler.name);
    return;
  }
  if (named_handler->field) {
    b.*(named_handler->field) = handler.callback;
    return;
  }
  auto& list = named_handler->down ? b.on_mouse_down : b.on_mouse_up;
  list.push_back({*named_handler->button, handler.callback});
}

// The style operations of a state style's target, folded into one refinement; a failing
// parameter style is skipped without a message.
std::unique_ptr<zoda::StyleRefinement> state_refinement(const spec::SpecArena& arena, uint32_t target) {
  auto refinement = std::make_unique<zoda::StyleRefinement>();
  const spec::SpecNode* node = arena.node(target);
  if (!node) return refinement;
  for (const spec::SpecOp& op : node->ops) {
    if (const auto* nullary = std::get_if<spec::NullaryStyle>(&op.op)) {
      style::apply_nullary(nullary->style, *refinement);
    } else if (const auto* param = std::get_if<spec::ParamStyle>(&op.op)) {
      (void)style::apply_param_to(param->name, Args(param->args.data(), param->args.size()), *refinement);
    }
  }
  return refinement;
}

void apply_state_style(Resolved& r, const spec::SpecArena& arena, const spec::StateStyle& state) {
  const std::string_view name = state.state;
  std::unique_ptr<zoda::StyleRefinement>* slot = nullptr;
  if (name == "hover") slot = &r.states.hover;
  else if (name == "active") slot = &r.states.active;
  else if (name == "focus") slot = &r.states.focus;
  else if (name == "range_style") slot = &r.behavior.range_style;
  else if (name == "cell_style") slot = &r.behavior.cell_style;
  else if (name == "cell_active_style") slot = &r.behavior.cell_active_style;
  else if (name == "caret_style") slot = &r.behavior.caret_style;
  if (!slot) {
    error(TARGET, "unhandled state style `{}`", name);
    return;
  }
  *slot = state_refinement(arena, state.target);
}

void add_slot(SlotList& slots, const spec::Slot& slot) {
  for (auto& [name, target] : slots) {
    if (name == slot.name) {
      target = slot.target;
      return;
    }
  }
  slots.push_back({slot.name, slot.target});
}

}  // namespace

bool plain_container(const Behavior& b, const StateStyles& states) {
  return !b.id && !states.active && !states.focus && !b.track_focus && !b.tooltip && !b.tab_index && !b.tab_stop &&
         !b.role && !b.aria_selected && !b.aria_active_descendant && !b.on_click && !b.on_mouse_move && !b.on_hover &&
         !b.on_key_down && !b.on_key_up && !b.on_modifiers_changed && !b.on_drop && !b.on_mouse_down_out &&
         !b.on_scroll_wheel && !b.on_size_change && b.on_mouse_down.empty() && b.on_mouse_up.empty() &&
         b.on_action.empty() && !b.key_context && !b.overflow_x_scroll && !b.overflow_y_scroll &&
         b.dock_commands.empty();
}

bool truthy(std::span<const value::Bridged> arguments) {
  if (arguments.empty()) return true;
  const auto& v = arguments.front().value;
  if (std::holds_alternative<Bridged::Nil>(v)) return false;
  if (const bool* b = std::get_if<bool>(&v)) return *b;
  if (const double* n = std::get_if<double>(&v)) return *n != 0 && !std::isnan(*n);
  return !std::get<std::string>(v).empty();
}

std::optional<uint64_t> whole_count(std::span<const value::Bridged> arguments) {
  auto n = f32_at(arguments, 0);
  return n ? std::optional<uint64_t>(saturating_u64(*n)) : std::nullopt;
}

Resolved resolve_ops(const spec::SpecArena& arena, const spec::SpecNode& node) {
  Resolved r;
  for (const spec::SpecOp& op : node.ops) {
    switch (op.kind()) {
      case spec::OpKind::NullaryStyle:
        style::apply_nullary(std::get<spec::NullaryStyle>(op.op).style, r.base);
        break;
      case spec::OpKind::ParamStyle: {
        const auto& param = std::get<spec::ParamStyle>(op.op);
        auto applied = style::apply_param_to(param.name, Args(param.args.data(), param.args.size()), r.base);
        if (!applied) error(TARGET, "style `{}` failed during materialize: {}", param.name, applied.error());
        break;
      }
      case spec::OpKind::BehaviorCall: apply_behavior(r.behavior, std::get<spec::BehaviorCall>(op.op)); break;
      case spec::OpKind::RegisteredCallback: break;  // registered components read their own
      case spec::OpKind::Handler: apply_handler(r.behavior, std::get<spec::Handler>(op.op)); break;
      case spec::OpKind::ActionHandler: {
        const auto& action = std::get<spec::ActionHandler>(op.op);
        r.behavior.on_action.push_back({action.action, action.callback});
        break;
      }
      case spec::OpKind::StateStyle: apply_state_style(r, arena, std::get<spec::StateStyle>(op.op)); break;
      case spec::OpKind::Slot: add_slot(r.slots, std::get<spec::Slot>(op.op)); break;
    }
  }
  r.plain = plain_container(r.behavior, r.states);
  auto fades = [](const std::unique_ptr<zoda::StyleRefinement>& s) { return s && (s->opacity || s->visibility); };
  r.states_fade = fades(r.states.hover) || fades(r.states.active) || fades(r.states.focus);
  r.opacity = fade_factor(r.base);
  r.text_color = r.base.text.color;
  return r;
}

float fade_factor(const zoda::StyleRefinement& base) {
  if (base.visibility == zoda::style::Visibility::Hidden) return 0.0f;
  return base.opacity.value_or(1.0f);
}

SlotParts resolve_slot(const spec::SpecArena& arena, uint32_t node, std::string_view part, zoda::Window&, zoda::App&) {
  const spec::SpecNode* target = arena.node(node);
  if (!target) return {};
  Resolved r = resolve_ops(arena, *target);
  if (r.states.any())
    warn(TARGET,
         "state styles on a {} are ignored: it is rebuilt from its description as a value, so there is no "
         "interactive element here for a hover or a press to land on. Put them on an element around it",
         part);
  return {std::move(r.base), std::move(r.behavior), std::move(r.slots)};
}

}  // namespace rizi_vivuz::materialize
