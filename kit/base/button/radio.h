// `Radio` and `RadioGroup`.
//
// A radio announces the radio button role, selected and toggled as `checked`, and its position
// and set size when given. An unchecked radio asks for true when clicked; a checked one does
// nothing, as a radio never unchecks itself: the owner clears it when another radio of its group
// reports true. It is a Tab stop unless disabled; a disabled radio lets presses through.
//
// A radio group announces the radio group role and its axis (vertical by default); it holds no
// selection and lays nothing out.
//
//   RadioGroup("size").child(Radio("size-s").checked(size == 0).position_in_set(1).size_of_set(3)
//       .on_change([](bool, Window&, App&) { ... }))
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <source_location>
#include <utility>

#include "kit/base/button/control.h"

namespace dedo_rive::radio {

using control::Axis;
using control::ChangeCallback;
using control::StateStyle;

// Merged over the style in this order while the state holds.
struct RadioStyles {
  StateStyle checked;
  StateStyle disabled;
};

class Radio : public control::ControlBuilder<Radio> {
 public:
  template <class I>
  explicit Radio(I&& element_id, std::source_location location = std::source_location::current())
      : ControlBuilder(std::forward<I>(element_id), location) {}
  Radio(Radio&&) noexcept = default;
  Radio& operator=(Radio&&) noexcept = default;

  Radio&& checked(bool checked) && {
    checked_ = checked;
    return std::move(*this);
  }
  // One-based.
  Radio&& position_in_set(size_t position) && {
    position_in_set_ = position;
    return std::move(*this);
  }
  Radio&& size_of_set(size_t size) && {
    size_of_set_ = size;
    return std::move(*this);
  }
  // Called with true; replaces an earlier callback.
  Radio&& on_change(ChangeCallback callback) && {
    on_change_ = zoda::make_rc<ChangeCallback>(std::move(callback));
    return std::move(*this);
  }
  // State refinements, `f(StyleRefinement) -> StyleRefinement`; each replaces an earlier one.
  template <class F>
  Radio&& checked_style(F f) && {
    styles_.checked = control::state_style(f);
    return std::move(*this);
  }
  template <class F>
  Radio&& disabled_style(F f) && {
    styles_.disabled = control::state_style(f);
    return std::move(*this);
  }

  zoda::AnyElement render(zoda::Window& window, zoda::App& app) &&;

 private:
  RadioStyles styles_;
  std::optional<control::SharedChange> on_change_;
  std::optional<size_t> position_in_set_;
  std::optional<size_t> size_of_set_;
  bool checked_ = false;
};

class RadioGroup : public control::ContainerBuilder<RadioGroup> {
 public:
  template <class I>
  explicit RadioGroup(I&& element_id, std::source_location location = std::source_location::current())
      : ContainerBuilder(std::forward<I>(element_id), location) {}
  RadioGroup(RadioGroup&&) noexcept = default;
  RadioGroup& operator=(RadioGroup&&) noexcept = default;

  // Announced only.
  RadioGroup&& axis(Axis axis) && {
    axis_ = axis;
    return std::move(*this);
  }

  zoda::AnyElement render(zoda::Window& window, zoda::App& app) &&;

 private:
  Axis axis_ = Axis::Vertical;
};

}  // namespace dedo_rive::radio

namespace dedo_rive {
using radio::Radio;
using radio::RadioGroup;
using radio::RadioStyles;
}  // namespace dedo_rive
