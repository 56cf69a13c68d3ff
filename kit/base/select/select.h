// `Select`: the root of a pick-one control. It owns what the control means and how the keyboard
// moves through it, and nothing of its picture: it announces a combo box with its expanded state,
// label and value, takes Tab focus through the trigger's handle, and turns Up, Down, Enter and
// Escape into requests to open, confirm or dismiss. It holds no options and no selected value;
// the trigger and the popup holding the list are the caller's children.
//
// The open state is the owner's: the select never changes it. It asks through `on_open_change`
// and expects to be built again with the new `open`. Opening moves the keyboard onto
// `content_focus_handle`; dismissing gives it back to the trigger's `focus_handle`. Moving a
// highlight inside the open list is the content's own business: actions the content does not stop
// travel on through the select (Escape closes, Enter confirms, Up and Down focus the content).
//
//   Select("fruit")
//       .focus_handle(trigger)
//       .content_focus_handle(list)
//       .open(open)
//       .accessibility_label("Fruit")
//       .on_open_change([weak](bool open, Window&, App& cx) { ... })
//       .on_confirm([weak](Window&, App& cx) { ... })
//       .child(trigger_row)
//       .children(open ? std::optional(popup) : std::nullopt)
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "zoda/base/callback.h"
#include "zoda/base/rc.h"
#include "zoda/base/shared_string.h"
#include "zoda/base/small_vec.h"
#include "zoda/element/any_element.h"
#include "zoda/style/style.h"
#include "zoda/style/styled.h"
#include "zoda/window/frame/element_id.h"
#include "zoda/window/input/focus.h"

namespace dedo_rive::combobox {
class Combobox;
}

namespace dedo_rive::select {

using zoda::AnyElement;
using zoda::App;
using zoda::FocusHandle;
using zoda::Window;

// The key context of a select's root; its bindings are installed by `init`.
inline constexpr std::string_view kSelectContext = "Select";

// Shared: one render hands the same callback to several handlers.
using OpenChange = zoda::Rc<zoda::Callback<void(bool open, Window&, App&)>>;
using Notify = zoda::Rc<zoda::Callback<void(Window&, App&)>>;

class Select : public zoda::Styled<Select>, public zoda::element::ParentElement<Select> {
 public:
  template <class I>
  explicit Select(I&& element_id) : id_(zoda::ElementId(std::forward<I>(element_id))) {}
  Select(Select&&) noexcept = default;
  Select& operator=(Select&&) noexcept = default;

  // Merged over the root's style at render, so the caller's styling wins.
  zoda::StyleRefinement& style() { return style_; }
  zoda::SmallVec<AnyElement, 2>& children_list() { return children_; }

  // The trigger's handle: tracked by the root as a Tab stop, focused again on a dismissal.
  Select&& focus_handle(const FocusHandle& handle) && {
    focus_handle_ = handle;
    return std::move(*this);
  }
  // The list's handle: focused when the select opens and when the keyboard moves into the list.
  Select&& content_focus_handle(const FocusHandle& handle) && {
    content_focus_handle_ = handle;
    return std::move(*this);
  }
  Select&& accessibility_label(zoda::SharedString label) && {
    accessibility_label_ = std::move(label);
    return std::move(*this);
  }
  // What assistive technology reads as the control's value (the chosen option's text).
  Select&& accessibility_value(zoda::SharedString value) && {
    accessibility_value_ = std::move(value);
    return std::move(*this);
  }
  // Each callback setter replaces the previous callback.
  Select&& on_open_change(zoda::Callback<void(bool open, Window&, App&)> callback) &&;
  Select&& on_dismiss(zoda::Callback<void(Window&, App&)> callback) &&;
  Select&& on_confirm(zoda::Callback<void(Window&, App&)> callback) &&;
  Select&& open(bool open) && {
    open_ = open;
    return std::move(*this);
  }
  // A disabled select takes no focus and no accessibility press; it still closes on Escape.
  Select&& disabled(bool disabled) && {
    disabled_ = disabled;
    return std::move(*this);
  }

  AnyElement render(Window& window, App& cx) &&;

 private:
  friend class combobox::Combobox;

  zoda::ElementId id_;
  zoda::StyleRefinement style_;
  zoda::SmallVec<AnyElement, 2> children_;
  std::optional<FocusHandle> focus_handle_;
  std::optional<FocusHandle> content_focus_handle_;
  std::optional<zoda::SharedString> accessibility_label_;
  std::optional<zoda::SharedString> accessibility_value_;
  std::string_view key_context_ = kSelectContext;
  std::optional<OpenChange> on_open_change_;
  std::optional<Notify> on_dismiss_;
  std::optional<Notify> on_confirm_;
  bool open_ = false;
  bool disabled_ = false;
};

// Binds Up and Down to "ui::SelectUp" and "ui::SelectDown", Enter and Ctrl+Enter to "ui::Confirm"
// (without and with `secondary`) and Escape to "ui::Cancel" in "Select".
void init(App& cx);

}  // namespace dedo_rive::select

namespace dedo_rive {
using select::Select;
}  // namespace dedo_rive
