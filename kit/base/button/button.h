// `Button`: a pressable control. It announces the button role (or its `RoleOverride`), is a Tab
// stop unless disabled or built with `focusable(false)`, and calls `on_click` with the click
// event when it is enabled. A disabled button swallows left presses: neither its ancestors nor
// what lies beneath it see them. Its children are centred (display flex, centred both ways,
// line height 1.0) unless the caller's style says otherwise.
//
//   Button("save").px_3().hover([](auto s) { return s.bg(hover_colour); })
//       .on_click([](const ClickEvent&, Window&, App&) { ... })
//       .child("Save")
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <source_location>
#include <utility>

#include "kit/base/button/control.h"

namespace dedo_rive::button {

using control::ClickCallback;
using control::RoleOverride;
using control::StateStyle;

// Merged over the style in this order while the state holds.
struct ButtonStyles {
  StateStyle selected;
  StateStyle disabled;
};

class Button : public control::ControlBuilder<Button> {
 public:
  template <class I>
  explicit Button(I&& element_id, std::source_location location = std::source_location::current())
      : ControlBuilder(std::forward<I>(element_id), location) {}
  Button(Button&&) noexcept = default;
  Button& operator=(Button&&) noexcept = default;

  Button&& selected(bool selected) && {
    selected_ = selected;
    return std::move(*this);
  }
  // False: never focused and never a Tab stop; it still clicks.
  Button&& focusable(bool focusable) && {
    focusable_ = focusable;
    return std::move(*this);
  }
  Button&& role(RoleOverride role) && {
    role_ = role;
    return std::move(*this);
  }
  // Replaces an earlier callback.
  Button&& on_click(ClickCallback callback) && {
    on_click_ = zoda::make_rc<ClickCallback>(std::move(callback));
    return std::move(*this);
  }

  // State refinements, `f(StyleRefinement) -> StyleRefinement`; each replaces an earlier one.
  template <class F>
  Button&& selected_style(F f) && {
    styles_.selected = control::state_style(f);
    return std::move(*this);
  }
  template <class F>
  Button&& disabled_style(F f) && {
    styles_.disabled = control::state_style(f);
    return std::move(*this);
  }
  // The base element's interaction styles: while hovered, pressed, focused.
  template <class F>
  Button&& hover(F f) && {
    interactivity().hover_style = control::state_style(f);
    return std::move(*this);
  }
  template <class F>
  Button&& active(F f) && {
    interactivity().active_style = control::state_style(f);
    return std::move(*this);
  }
  template <class F>
  Button&& focus(F f) && {
    interactivity().focus_style = control::state_style(f);
    return std::move(*this);
  }

  zoda::AnyElement render(zoda::Window& window, zoda::App& app) &&;

 private:
  ButtonStyles styles_;
  std::optional<control::SharedClick> on_click_;
  RoleOverride role_ = RoleOverride::standard();
  bool selected_ = false;
  bool focusable_ = true;
};

}  // namespace dedo_rive::button

namespace dedo_rive {
using button::Button;
using button::ButtonStyles;
}  // namespace dedo_rive
