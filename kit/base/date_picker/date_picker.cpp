/*
 * Builds the picker's root element and routes its Confirm and Cancel actions to the owner as
 * requests, without changing the open state itself. The new state shows only once the owner
 * renders again with another open value. The time field's key bindings are registered here as
 * well.
 */
#include "kit/base/date_picker/date_picker.h"

#include "kit/base/actions.h"
#include "kit/base/input/base/actions.h"
#include "zoda/accessibility/node.h"
#include "zoda/app/app.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/keymap/binding.h"
#include "zoda/window/window.h"

namespace dedo_rive::date_picker {

namespace {

void ask(const std::optional<OpenChange>& on_open_change, bool open, Window& window, App& cx) {
  // Without a callback the request is dropped, though the action still counts as handled by the
  // picker.
  if (!on_open_change) return;
  // Held for the call: the callback may drop the render that registered it.
  OpenChange callback = *on_open_change;
  (*callback)(open, window, cx);
}

}  // namespace

DatePicker&& DatePicker::on_open_change(zoda::Callback<void(bool open, Window&, App&)> callback) && {
  // Shared ownership lets the Confirm and Cancel handlers each keep the same callback.
  on_open_change_ = OpenChange::make(std::move(callback));
  return std::move(*this);
}

AnyElement DatePicker::render(Window&, App&) && {
  zoda::element::Stateful<zoda::Div> root = zoda::div().id(std::move(id_));
  zoda::Interactivity& record = root.interactivity();
  record.role = zoda::accessibility::node::Role::ComboBox;
  record.aria_mut().expanded = open_;
  record.tracked_focus_handle = FocusHandle(focus_handle_).tab_stop(!disabled_);

  // The handlers outlive this consumed builder, so they capture copies of its values rather than
  // the builder. Confirm therefore asks for the opposite of what this frame showed.
  const bool open = open_;
  const bool disabled = disabled_;
  const std::optional<OpenChange> on_open_change = std::move(on_open_change_);
  record.on_action<actions::Confirm>([on_open_change, open, disabled](const actions::Confirm&, Window& w, App& cx) {
    if (disabled) return cx.propagate();
    ask(on_open_change, !open, w, cx);
  });
  // Cancel doesn't look at the disabled flag: a picker disabled while open can still be closed.
  // When closed it passes the action on, so an enclosing element can act on it.
  record.on_action<actions::Cancel>([on_open_change, open](const actions::Cancel&, Window& w, App& cx) {
    if (!open) return cx.propagate();
    ask(on_open_change, false, w, cx);
  });

  // Refined after the root is set up, so the caller's style is merged over what is already there.
  root.style().refine(style_);
  for (AnyElement& child : children_) root.children_list().emplace_back(std::move(child));
  return zoda::element::into_any_element(std::move(root));
}

}  // namespace dedo_rive::date_picker

namespace dedo_rive::time_field {

void init(zoda::App& cx) {
  using zoda::KeyBinding;
  namespace text = input::state;
  // Each binding below is limited to this context, so the name must match the one the time field's
  // element declares.
  constexpr std::string_view kContext = "TimeField";
  cx.bind_keys({
      KeyBinding::make("up", number_input::Increment{}, kContext),
      KeyBinding::make("down", number_input::Decrement{}, kContext),
      KeyBinding::make("left", actions::SelectLeft{}, kContext),
      KeyBinding::make("right", actions::SelectRight{}, kContext),
      KeyBinding::make("tab", actions::SelectNextColumn{}, kContext),
      KeyBinding::make("shift-tab", actions::SelectPrevColumn{}, kContext),
      KeyBinding::make("backspace", text::Delete{}, kContext),
      KeyBinding::make("delete", text::Delete{}, kContext),
  });
}

}  // namespace dedo_rive::time_field
