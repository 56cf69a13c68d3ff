// What the kit's controls share: the fields and builders of a focusable control (`Button`,
// `Checkbox`, `Switch`, `Toggle`, `Radio`, `Link`, and `Tab` without focus), the one render they
// all go through, and the base of the containers (`RadioGroup`, `ToggleGroup`, `Tabs`).
//
// The controls are headless and controlled: they draw nothing of their own (apart from the
// centring of buttons, toggles and tabs), they are told their state every frame and they report
// a wished change through a callback. Each is built for one frame and consumed by its render,
// which gives a `div` carrying the control's id. Styling methods write the control's style,
// which is merged over the base element last, so the caller's styles win; `interactivity()`
// reaches the base element's own record (a key context, a role for `RoleOverride::inherit`).
//
// A control without a given focus handle keeps one per id in the state the window keeps for its
// base element: it keeps focus while it is rendered under the same id, and a new id starts
// without it. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <utility>

#include "zoda/accessibility/node.h"
#include "zoda/base/callback.h"
#include "zoda/base/rc.h"
#include "zoda/base/shared_string.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/style/style.h"
#include "zoda/style/styled.h"
#include "zoda/window/frame/element_id.h"
#include "zoda/window/input/focus.h"

namespace dedo_rive::control {

using zoda::AnyElement;
using zoda::App;
using zoda::ClickEvent;
using zoda::FocusHandle;
using zoda::SharedString;
using zoda::StyleRefinement;
using zoda::Window;
using zoda::accessibility::Role;
using zoda::accessibility::Toggled;

// Told the value a control asks for: (new value, window, app).
using ChangeCallback = zoda::Callback<void(bool value, Window&, App&)>;
// Told of a click: (click event, window, app).
using ClickCallback = zoda::Callback<void(const ClickEvent&, Window&, App&)>;
using SharedChange = zoda::Rc<ChangeCallback>;
using SharedClick = zoda::Rc<ClickCallback>;

// A refinement merged while a state holds; absent until the caller writes one.
using StateStyle = std::unique_ptr<StyleRefinement>;
// `f(StyleRefinement) -> StyleRefinement`, applied to an empty refinement now.
template <class F>
StateStyle state_style(F& f) {
  return zoda::element::interactive_element::boxed_refinement(f);
}

// The axis a group announces; it lays nothing out.
enum class Axis : uint8_t { Horizontal, Vertical };

// What a `Button` or a `Checkbox` announces as its role: its own (button, check box), whatever
// the base element already carries (none unless the caller gave it one), or a chosen role.
class RoleOverride {
 public:
  static constexpr RoleOverride standard() { return RoleOverride(Kind::Standard, Role::Unknown); }
  static constexpr RoleOverride inherit() { return RoleOverride(Kind::Inherit, Role::Unknown); }
  static constexpr RoleOverride with(Role role) { return RoleOverride(Kind::Explicit, role); }

  // The role to set for a control whose own role is `own`; absent: leave the base's.
  constexpr std::optional<Role> resolve(Role own) const {
    switch (kind_) {
      case Kind::Standard: return own;
      case Kind::Inherit: return std::nullopt;
      case Kind::Explicit: return role_;
    }
    return own;
  }
  friend constexpr bool operator==(RoleOverride, RoleOverride) = default;

 private:
  enum class Kind : uint8_t { Standard, Inherit, Explicit };
  constexpr RoleOverride(Kind kind, Role role) : kind_(kind), role_(role) {}
  Kind kind_;
  Role role_;
};

// The fields every control holds. `base` carries the control's id from the start (the one place
// it is kept: a control moves several times on its way to its render), and where the control
// was built for the inspector; the caller's style and children are written straight into it.
struct ControlFields {
  template <class I>
  ControlFields(I&& element_id, std::source_location location)
      : base(zoda::div(location).id(std::forward<I>(element_id))) {}

  const zoda::ElementId& id() { return *base.interactivity().element_id; }

  zoda::element::Stateful<zoda::Div> base;
  std::optional<FocusHandle> focus_handle;
  std::optional<SharedString> accessibility_label;
  int32_t tab_index = 0;
  bool tab_stop = true;
  bool disabled = false;
};

// How the shared render treats a control in this frame.
struct RenderPlan {
  // Absent: the base element keeps the role it has.
  std::optional<Role> role;
  std::optional<Toggled> toggled;
  std::optional<bool> selected;
  // Merged over the style in this order; null ones are skipped.
  std::array<const StyleRefinement*, 3> state_styles{};
  // Registered as the click handler when present.
  std::optional<SharedClick> click;
  // The control has a focus handle at all (a tab has none).
  bool keeps_focus = true;
  // It tracks that handle and is a Tab stop.
  bool focusable = true;
  // Display flex, centred both ways, line height 1.0 relative, under the caller's style.
  bool centred = false;
  // Left presses over it never reach the handlers behind or around it.
  bool swallow_left_press = false;
};

// Renders a control: its focus handle (given, else kept under its id), the merged style, the
// centring, what it announces, focus tracking, the press swallow, the click handler.
AnyElement render_control(ControlFields&& fields, RenderPlan&& plan, Window& window, App& app);

// A click handler that tells `callback` the value `value`.
SharedClick click_reporting(SharedChange callback, bool value);

// Whether to take the control's given or kept focus handle, its Tab settings and its label.
template <class Self, bool kTakesFocus = true, bool kTracksFocus = true>
class ControlBuilder : public zoda::Styled<Self>, public zoda::element::ParentElement<Self> {
 public:
  StyleRefinement& style() { return fields_.base.style(); }
  auto& children_list() { return fields_.base.children_list(); }
  // The base element's record: what is written here is the base's own, under the control's.
  zoda::Interactivity& interactivity() { return fields_.base.interactivity(); }
  const zoda::ElementId& element_id() { return fields_.id(); }

  Self&& accessibility_label(SharedString label) && {
    fields_.accessibility_label = std::move(label);
    return self();
  }
  Self&& disabled(bool disabled) && {
    fields_.disabled = disabled;
    return self();
  }
  // The position in Tab navigation (default 0).
  Self&& tab_index(int32_t index) &&
    requires kTakesFocus
  {
    fields_.tab_index = index;
    return self();
  }
  // Whether Tab navigation stops here (default true).
  Self&& tab_stop(bool stop) &&
    requires kTakesFocus
  {
    fields_.tab_stop = stop;
    return self();
  }
  // Tracks this handle (a copy) instead of the one kept under the id.
  Self&& track_focus(const FocusHandle& handle) &&
    requires kTracksFocus
  {
    fields_.focus_handle = handle;
    return self();
  }

 protected:
  template <class I>
  ControlBuilder(I&& element_id, std::source_location location) : fields_(std::forward<I>(element_id), location) {}
  ControlBuilder(ControlBuilder&&) noexcept = default;
  ControlBuilder& operator=(ControlBuilder&&) noexcept = default;

  Self&& self() { return static_cast<Self&&>(*this); }

  ControlFields fields_;
};

// A group or tab list: the base div with its id, the caller's style and children.
template <class Self>
class ContainerBuilder : public zoda::Styled<Self>, public zoda::element::ParentElement<Self> {
 public:
  StyleRefinement& style() { return base_.style(); }
  auto& children_list() { return base_.children_list(); }
  zoda::Interactivity& interactivity() { return base_.interactivity(); }

 protected:
  template <class I>
  ContainerBuilder(I&& element_id, std::source_location location)
      : base_(zoda::div(location).id(std::forward<I>(element_id))) {}
  ContainerBuilder(ContainerBuilder&&) noexcept = default;
  ContainerBuilder& operator=(ContainerBuilder&&) noexcept = default;

  zoda::element::Stateful<zoda::Div> base_;
};

// Announces `role` (and the axis as the orientation when given) on a container's base; nothing
// else.
AnyElement render_container(zoda::element::Stateful<zoda::Div>&& base, Role role, std::optional<Axis> axis);

// Sets the set position and size that are given, leaving the others as the base has them.
void announce_set_position(zoda::Interactivity& record, std::optional<size_t> position_in_set,
                           std::optional<size_t> size_of_set);

}  // namespace dedo_rive::control

namespace dedo_rive {
using control::Axis;
using control::RoleOverride;
}  // namespace dedo_rive
