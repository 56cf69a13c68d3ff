// `Tabs` and `Tab`: a tab list and its tabs.
//
// The list announces the tab list role and holds no selection: the owner marks one tab
// `selected` and keeps which. A tab announces the tab role, selected as `selected`, its label and
// its position and set size when given. Tabs are never focused and never Tab stops. A tab stops
// every left press over it from reaching its ancestors, enabled or not; an enabled tab calls
// `on_click` with the click event. Its children are centred (display flex, centred both ways,
// line height 1.0) unless the caller's style says otherwise.
//
//   Tabs("views").child(Tab("views-list").selected(view == 0).on_click(show_list).child("List"))
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <source_location>
#include <utility>

#include "kit/base/button/control.h"

namespace dedo_rive::tabs {

using control::ClickCallback;
using control::StateStyle;

// Merged over the style in this order while the state holds.
struct TabStyles {
  StateStyle selected;
  StateStyle disabled;
};

class Tab : public control::ControlBuilder<Tab, false, false> {
 public:
  template <class I>
  explicit Tab(I&& element_id, std::source_location location = std::source_location::current())
      : ControlBuilder(std::forward<I>(element_id), location) {}
  Tab(Tab&&) noexcept = default;
  Tab& operator=(Tab&&) noexcept = default;

  Tab&& selected(bool selected) && {
    selected_ = selected;
    return std::move(*this);
  }
  // One-based.
  Tab&& position_in_set(size_t position) && {
    position_in_set_ = position;
    return std::move(*this);
  }
  Tab&& size_of_set(size_t size) && {
    size_of_set_ = size;
    return std::move(*this);
  }
  // Replaces an earlier callback.
  Tab&& on_click(ClickCallback callback) && {
    on_click_ = zoda::make_rc<ClickCallback>(std::move(callback));
    return std::move(*this);
  }
  // State refinements, `f(StyleRefinement) -> StyleRefinement`; each replaces an earlier one.
  template <class F>
  Tab&& selected_style(F f) && {
    styles_.selected = control::state_style(f);
    return std::move(*this);
  }
  template <class F>
  Tab&& disabled_style(F f) && {
    styles_.disabled = control::state_style(f);
    return std::move(*this);
  }

  zoda::AnyElement render(zoda::Window& window, zoda::App& app) &&;

 private:
  TabStyles styles_;
  std::optional<control::SharedClick> on_click_;
  std::optional<size_t> position_in_set_;
  std::optional<size_t> size_of_set_;
  bool selected_ = false;
};

class Tabs : public control::ContainerBuilder<Tabs> {
 public:
  template <class I>
  explicit Tabs(I&& element_id, std::source_location location = std::source_location::current())
      : ContainerBuilder(std::forward<I>(element_id), location) {}
  Tabs(Tabs&&) noexcept = default;
  Tabs& operator=(Tabs&&) noexcept = default;

  zoda::AnyElement render(zoda::Window& window, zoda::App& app) &&;
};

}  // namespace dedo_rive::tabs

namespace dedo_rive {
using tabs::Tab;
using tabs::Tabs;
using tabs::TabStyles;
}  // namespace dedo_rive
