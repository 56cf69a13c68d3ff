// `Combobox`: a select whose trigger is an editable text field. It behaves exactly as `Select`
// (role, expanded state, focus, keyboard, open and dismiss requests) under its own key context
// "Combobox", and has no accessible label of its own: the text field inside names it.
//
//   Combobox("city")
//       .focus_handle(field_focus)
//       .content_focus_handle(list)
//       .open(open)
//       .on_open_change([weak](bool open, Window&, App& cx) { ... })
//       .child(field)
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <string_view>
#include <utility>

#include "kit/base/select/select.h"

namespace dedo_rive::combobox {

using zoda::AnyElement;
using zoda::App;
using zoda::FocusHandle;
using zoda::Window;

inline constexpr std::string_view kComboboxContext = "Combobox";

class Combobox : public zoda::Styled<Combobox>, public zoda::element::ParentElement<Combobox> {
 public:
  template <class I>
  explicit Combobox(I&& element_id) : select_(std::forward<I>(element_id)) {
    select_.key_context_ = kComboboxContext;
  }
  Combobox(Combobox&&) noexcept = default;
  Combobox& operator=(Combobox&&) noexcept = default;

  zoda::StyleRefinement& style() { return select_.style(); }
  zoda::SmallVec<AnyElement, 2>& children_list() { return select_.children_list(); }

  // The same as the select's builders of these names.
  Combobox&& focus_handle(const FocusHandle& handle) && { return forward(std::move(select_).focus_handle(handle)); }
  Combobox&& content_focus_handle(const FocusHandle& handle) && {
    return forward(std::move(select_).content_focus_handle(handle));
  }
  Combobox&& on_open_change(zoda::Callback<void(bool open, Window&, App&)> callback) &&;
  Combobox&& on_dismiss(zoda::Callback<void(Window&, App&)> callback) &&;
  Combobox&& on_confirm(zoda::Callback<void(Window&, App&)> callback) &&;
  Combobox&& open(bool open) && { return forward(std::move(select_).open(open)); }
  Combobox&& disabled(bool disabled) && { return forward(std::move(select_).disabled(disabled)); }

  AnyElement render(Window& window, App& cx) &&;

 private:
  // The select's builders change it in place and hand it back.
  Combobox&& forward(select::Select&&) { return std::move(*this); }

  select::Select select_;
};

// Binds the select's keys (Up, Down, Enter, Ctrl+Enter, Escape) in "Combobox".
void init(App& cx);

}  // namespace dedo_rive::combobox

namespace dedo_rive {
using combobox::Combobox;
}  // namespace dedo_rive
