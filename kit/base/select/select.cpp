#include "kit/base/select/select.h"

#include <string>

#include "kit/base/actions.h"
#include "kit/base/select/combobox.h"
#include "kit/base/select/select_internal.h"
#include "zoda/accessibility/node.h"
#include "zoda/app/app.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/keymap/binding.h"
#include "zoda/keymap/context.h"
#include "zoda/window/window.h"

namespace dedo_rive::select {

namespace {

// What the handlers of one render share: the owner's callbacks and handles, and the two fixed
// sequences built from them.
struct SelectSequences {
  std::optional<OpenChange> on_open_change;
  std::optional<Notify> on_dismiss;
  std::optional<Notify> on_confirm;
  std::optional<FocusHandle> trigger;
  std::optional<FocusHandle> content;

  void focus_content(Window& window, App& cx) const {
    if (content) content->focus(window, cx);
  }
  // Asks to open, then moves the keyboard into the list (also when nobody listens to the ask).
  void open_request(Window& window, App& cx) const {
    if (on_open_change) {
      // Held for the call: the callback may drop the last render's handlers.
      OpenChange callback = *on_open_change;
      (*callback)(true, window, cx);
    }
    focus_content(window, cx);
  }
  void dismiss(Window& window, App& cx) const {
    if (on_dismiss) {
      Notify callback = *on_dismiss;
      (*callback)(window, cx);
    }
    if (on_open_change) {
      OpenChange callback = *on_open_change;
      (*callback)(false, window, cx);
    }
    if (trigger) trigger->focus(window, cx);
  }
  void confirm(Window& window, App& cx) const {
    if (on_confirm) {
      Notify callback = *on_confirm;
      (*callback)(window, cx);
    }
    focus_content(window, cx);
  }
};

using Sequences = zoda::Rc<SelectSequences>;

// The two contexts are fixed names: each is parsed once.
const zoda::KeyContext& parsed_context(std::string_view name) {
  static const zoda::KeyContext kSelect = zoda::KeyContext::try_from(kSelectContext);
  static const zoda::KeyContext kCombobox = zoda::KeyContext::try_from(combobox::kComboboxContext);
  return name == kSelectContext ? kSelect : kCombobox;
}

}  // namespace

Select&& Select::on_open_change(zoda::Callback<void(bool open, Window&, App&)> callback) && {
  on_open_change_ = OpenChange::make(std::move(callback));
  return std::move(*this);
}
Select&& Select::on_dismiss(zoda::Callback<void(Window&, App&)> callback) && {
  on_dismiss_ = Notify::make(std::move(callback));
  return std::move(*this);
}
Select&& Select::on_confirm(zoda::Callback<void(Window&, App&)> callback) && {
  on_confirm_ = Notify::make(std::move(callback));
  return std::move(*this);
}

AnyElement Select::render(Window&, App&) && {
  zoda::element::Stateful<zoda::Div> root = zoda::div().id(std::move(id_));
  zoda::Interactivity& record = root.interactivity();

  record.role = zoda::accessibility::node::Role::ComboBox;
  record.aria_mut().expanded = open_;
  if (accessibility_label_) record.aria_mut().label = std::move(*accessibility_label_);
  if (accessibility_value_) record.aria_mut().value = std::move(*accessibility_value_);

  record.key_context = parsed_context(key_context_);

  if (focus_handle_ && !disabled_) {
    record.focusable = true;
    record.tracked_focus_handle = FocusHandle(*focus_handle_).tab_stop(true);
  }

  const Sequences sequences = Sequences::make(SelectSequences{std::move(on_open_change_), std::move(on_dismiss_),
                                                              std::move(on_confirm_), std::move(focus_handle_),
                                                              std::move(content_focus_handle_)});
  // Handlers see the flags of the frame that registered them.
  const bool open = open_;
  const bool disabled = disabled_;

  if (!disabled) {
    record.a11y_action_handlers.emplace_back(
        zoda::accessibility::node::A11yAction::Click,
        [sequences, open](std::optional<std::string>, Window& window, App& cx) {
          if (open) {
            sequences->dismiss(window, cx);
          } else {
            sequences->open_request(window, cx);
          }
        });
  }

  // Up and Down open a closed select and move the keyboard into an open one; either way outer
  // handlers hear them too.
  auto move_into_list = [sequences, open, disabled](Window& window, App& cx) {
    if (!disabled) {
      if (open) {
        sequences->focus_content(window, cx);
      } else {
        sequences->open_request(window, cx);
      }
    }
    cx.propagate();
  };
  record.on_action<actions::SelectUp>(
      [move_into_list](const actions::SelectUp&, Window& window, App& cx) { move_into_list(window, cx); });
  record.on_action<actions::SelectDown>(
      [move_into_list](const actions::SelectDown&, Window& window, App& cx) { move_into_list(window, cx); });
  // Either flavour of Enter: the select has no use for `secondary`.
  record.on_action<actions::Confirm>([sequences, open, disabled](const actions::Confirm&, Window& window, App& cx) {
    if (!disabled) {
      if (open) {
        // The select stays open: closing after a choice is the owner's call.
        sequences->confirm(window, cx);
      } else {
        sequences->open_request(window, cx);
      }
    }
    cx.propagate();
  });
  // Escape closes an open select even when it is disabled, and then goes no further.
  record.on_action<actions::Cancel>([sequences, open](const actions::Cancel&, Window& window, App& cx) {
    if (open) {
      sequences->dismiss(window, cx);
    } else {
      cx.propagate();
    }
  });

  for (AnyElement& child : children_) root.children_list().emplace_back(std::move(child));
  root.style().refine(style_);
  return zoda::element::into_any_element(std::move(root));
}

void bind_select_keys(App& cx, std::string_view context) {
  using zoda::KeyBinding;
  cx.bind_keys({
      KeyBinding::make("up", actions::SelectUp{}, context),
      KeyBinding::make("down", actions::SelectDown{}, context),
      KeyBinding::make("enter", actions::Confirm(false), context),
      KeyBinding::make("secondary-enter", actions::Confirm(true), context),
      KeyBinding::make("escape", actions::Cancel{}, context),
  });
}

void init(App& cx) { bind_select_keys(cx, kSelectContext); }

}  // namespace dedo_rive::select
