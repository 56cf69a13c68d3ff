// What folding a description node's operations gives (resolve.h): every non-style operation as
// one `Behavior` record, the hover, active and focus refinements, and the node's slots. Every
// element builder reads these, never the operations; they move into the builder that uses them.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "kit/base/dock/state.h"
#include "kit/base/theme/scrollbar_theme.h"
#include "kit/shell/description/description_op.h"
#include "zoda/accessibility/node.h"
#include "zoda/async/time.h"
#include "zoda/base/shared_string.h"
#include "zoda/base/small_vec.h"
#include "zoda/elements/anchored.h"
#include "zoda/platform/input.h"
#include "zoda/style/style.h"

namespace rizi_vivuz::materialize {

using CallbackId = uint64_t;
using zoda::MouseButton;
using Anchor = zoda::element::anchored_element::Anchor;
using DockPlacement = dedo_rive::dock::DockPlacement;
using ScrollbarMode = dedo_rive::theme::ScrollbarMode;

enum class Axis : uint8_t { Vertical, Horizontal };

// A dock chrome command recorded on a node, carried out by the dock component.
struct DockCommand {
  enum class Kind : uint8_t { SelectTab, ClosePanel, ToggleZoom, DragTab, DropTab, ToggleDock, ResizeDock };
  Kind kind = Kind::SelectTab;
  uint64_t dock = 0;  // the retained dock area's handle
  // The tab group's node for the five group commands; a placement for the two dock ones.
  uint64_t group = 0;
  DockPlacement placement = DockPlacement::Center;
  // An index (select, drag, drop) or a panel id (close); absent for a drop at the end.
  std::optional<uint64_t> index;
  friend bool operator==(const DockCommand&, const DockCommand&) = default;
};

struct Behavior {
  std::optional<zoda::SharedString> id, accessibility_label, href, key_context, tooltip;
  std::optional<bool> open, tab_stop, selectable, scrollable, panel_visible, aria_selected, overlay_closable;
  bool disabled = false, controls_right = false, selected = false, checked = false, pressed = false,
       keep_mounted = false, overflow_x_scroll = false, overflow_y_scroll = false, scroll_area = false,
       viewport_from_layout = false, indeterminate = false, start = false, default_open = false,
       aria_active_descendant = false;
  std::optional<Axis> axis;
  std::optional<ScrollbarMode> mode;
  std::optional<MouseButton> mouse_button;
  std::optional<Anchor> anchor;
  std::optional<zoda::accessibility::Role> role;
  std::optional<float> value, panel_size;
  std::optional<int64_t> tab_index;
  std::optional<uint64_t> aria_level, row_count, column_count, with_item_to_measure_index;
  std::optional<uint64_t> track_focus, track_scroll, content_focus_handle;
  std::optional<std::pair<uint64_t, uint64_t>> set_position;
  std::optional<std::pair<float, float>> scroll_size;
  std::optional<std::pair<float, float>> size_range;  // minimum, maximum
  std::optional<zoda::Duration> open_delay, close_delay, frame_budget;

  // One per handler name; the per-button lists and the actions accumulate instead.
  std::optional<CallbackId> dock, token, on_drop, on_step, tab_bar, on_click, on_hover, on_key_up, on_resize,
      on_change, on_confirm, on_dismiss, on_key_down, empty_group, on_link_click, on_mouse_move, on_item_click,
      on_size_change, on_token_click, on_token_hover, on_open_change, drop_indicator, on_scroll_wheel,
      on_mouse_down_out, on_modifiers_changed, on_item_secondary_click;
  zoda::SmallVec<std::pair<MouseButton, CallbackId>, 2> on_mouse_down, on_mouse_up;
  zoda::SmallVec<std::pair<zoda::SharedString, CallbackId>, 2> on_action;
  zoda::SmallVec<DockCommand, 2> dock_commands;

  // Detached styles for the parts of a few components; rare, so boxed.
  std::unique_ptr<zoda::StyleRefinement> range_style, cell_style, cell_active_style, caret_style;

  // The motion operations (transition, spring, frames, loop, spin) in recording order, read by
  // the motion builders; they point into the description, which outlives the fold's results.
  zoda::SmallVec<const spec::BehaviorCall*, 2> motion;
};

// The refinements that apply while the element is hovered, pressed or focused; boxed, as a
// refinement is large and most nodes have none.
struct StateStyles {
  std::unique_ptr<zoda::StyleRefinement> hover, active, focus;
  bool any() const { return hover || active || focus; }
};

// A node's slots in the order their names were first given; a repeated name keeps its place.
using SlotList = zoda::SmallVec<std::pair<std::string_view, uint32_t>, 2>;

inline constexpr float LARGEST_SIZE = std::numeric_limits<float>::max();

}  // namespace rizi_vivuz::materialize
