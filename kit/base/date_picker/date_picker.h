// `DatePicker`: the root of a date picker. It holds no date: it announces a combo box with its
// open state, gives the trigger's handle its place in the Tab order and turns `ui::Confirm` into a
// request to toggle and `ui::Cancel` into a request to close. The calendar drawn inside it, and
// the open state, are the owner's; the picker asks through `on_open_change`.
//
// It declares no key context: Enter and Escape reach it through the bindings of an ancestor's
// context, or the owner opens and closes it from a press on its trigger.
//
//   DatePicker("due", trigger_focus)
//       .open(open)
//       .on_open_change([weak](bool open, Window&, App& cx) { ... })
//       .child(trigger)
//       .children(open ? std::optional(popup) : std::nullopt)
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <optional>
#include <utility>

#include "zoda/base/callback.h"
#include "zoda/base/rc.h"
#include "zoda/base/small_vec.h"
#include "zoda/element/any_element.h"
#include "zoda/style/style.h"
#include "zoda/style/styled.h"
#include "zoda/window/frame/element_id.h"
#include "zoda/window/input/focus.h"

namespace dedo_rive::date_picker {

using zoda::AnyElement;
using zoda::App;
using zoda::FocusHandle;
using zoda::Window;

using OpenChange = zoda::Rc<zoda::Callback<void(bool open, Window&, App&)>>;

class DatePicker : public zoda::Styled<DatePicker>, public zoda::element::ParentElement<DatePicker> {
 public:
  template <class I>
  DatePicker(I&& element_id, const FocusHandle& focus_handle)
      : id_(zoda::ElementId(std::forward<I>(element_id))), focus_handle_(focus_handle) {}
  DatePicker(DatePicker&&) noexcept = default;
  DatePicker& operator=(DatePicker&&) noexcept = default;

  zoda::StyleRefinement& style() { return style_; }
  zoda::SmallVec<AnyElement, 2>& children_list() { return children_; }

  // Replaces an earlier callback.
  DatePicker&& on_open_change(zoda::Callback<void(bool open, Window&, App&)> callback) &&;
  DatePicker&& open(bool open) && {
    open_ = open;
    return std::move(*this);
  }
  // A disabled picker still tracks its handle but leaves the Tab order, and lets Enter pass.
  DatePicker&& disabled(bool disabled) && {
    disabled_ = disabled;
    return std::move(*this);
  }

  AnyElement render(Window& window, App& app) &&;

 private:
  zoda::ElementId id_;
  zoda::StyleRefinement style_;
  zoda::SmallVec<AnyElement, 2> children_;
  FocusHandle focus_handle_;
  std::optional<OpenChange> on_open_change_;
  bool open_ = false;
  bool disabled_ = false;
};

}  // namespace dedo_rive::date_picker

namespace dedo_rive::time_field {

// The key bindings of the context "TimeField": Up and Down step, Left and Right move, Tab and
// Shift-Tab change columns, Backspace and Delete delete.
void init(zoda::App& cx);

}  // namespace dedo_rive::time_field

namespace dedo_rive {
using date_picker::DatePicker;
}  // namespace dedo_rive
