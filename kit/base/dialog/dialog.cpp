/*
 * Renders a modal dialog and funnels its three ways of closing, cancel, OK and backdrop press,
 * through one shared routine. That routine asks a guard first, then updates the handle or tells
 * the open listener, and last tells the owner. The open flag and callback live in shared cells, so
 * copies of a handle held by the owner and by the event handlers stay in step.
 */
#include "kit/base/dialog/dialog.h"

#include <string>

#include "kit/base/actions.h"
#include "kit/base/dialog/overlay_host.h"
#include "kit/base/focus_trap/focus_trap.h"
#include "zoda/accessibility/node.h"
#include "zoda/app/app.h"
#include "zoda/elements/div_element.h"
#include "zoda/keymap/context.h"
#include "zoda/window/window.h"

namespace dedo_rive::dialog {

DialogHandle::DialogHandle(bool open)
    : open_(zoda::Rc<bool>::make(open)), slot_(zoda::Rc<zoda::RefCell<zoda::Rc<Callback>>>::make()) {}

void DialogHandle::set_callback(std::optional<Callback> callback) const {
  zoda::Rc<Callback> next;
  if (callback) next = zoda::Rc<Callback>::make(std::move(*callback));
  // The previous callback is released after the slot is, so its captures may reach this handle.
  zoda::Rc<Callback> previous = std::exchange(*slot_->borrow_mut(), std::move(next));
}

void DialogHandle::set_open(bool open, uint8_t reason, Window& window, App& cx) const {
  // The flag is stored before anyone is told, so is_open gives the new value inside the callback,
  // and a nested call with the same value stops here.
  if (std::exchange(*open_, open) == open) return;
  // A copy of the callback runs with the slot free: it may replace itself.
  zoda::Rc<Callback> callback = *slot_->borrow();
  if (callback) (*callback)(open, reason, window, cx);
  window.refresh();
}

Dialog::Dialog(App& cx) : role(zoda::accessibility::node::Role::Dialog), focus_handle_(cx.focus_handle()) {}

Dialog&& Dialog::on_ok(zoda::Callback<bool(const ClickEvent&, Window&, App&)> callback) && {
  on_ok_ = CloseGuard::make(std::move(callback));
  return std::move(*this);
}

Dialog&& Dialog::request_close(zoda::Callback<void(bool confirmed, Window&, App&)> callback) && {
  request_close_ = RequestClose::make(std::move(callback));
  return std::move(*this);
}

namespace {

// How a dialog closes, shared by its cancel, OK and backdrop handlers.
struct Closing {
  // When present, the handle takes precedence and on_open_change isn't called.
  std::optional<DialogHandle> handle;
  std::optional<OpenChange> on_open_change;
  RequestClose request_close;
  CloseListener on_close;

  // Runs the close when `guard` (if any) agrees.
  void close(const CloseGuard& guard, uint8_t reason, Window& window, App& cx) const {
    // A default event, not the actual press: guards and listeners can't read a position or button
    // from it.
    ClickEvent event;
    if (guard && !(*guard)(event, window, cx)) return;
    // If the handle is already closed, set_open does nothing, but request_close and on_close below
    // still run.
    if (handle)
      handle->set_open(false, reason, window, cx);
    else if (on_open_change && *on_open_change)
      (**on_open_change)(false, reason, window, cx);
    // Confirmed is true for OK alone; a cancel and a backdrop press both report false.
    if (request_close) (*request_close)(reason == close_reason::OK, window, cx);
    if (on_close) (*on_close)(event, window, cx);
  }
};

}  // namespace

AnyElement Dialog::render(Window& window, App&) && {
  bool open = handle ? handle->is_open() : default_open;
  // A closed dialog leaves an empty div, with no handlers and no focus trap.
  if (!open) return zoda::element::into_any_element(zoda::div());

  // One allocation serves all the handlers, which outlive this consumed builder. The handle is
  // copied, and the copy shares its flag with the owner's.
  zoda::Rc<Closing> closing = zoda::Rc<Closing>::make(
      Closing{handle, std::move(on_open_change), std::move(request_close_), std::move(on_close)});
  zoda::element::Stateful<zoda::Div> host = overlay_host(zoda::ElementId::named_integer("dialog-host", id), window);
  host.flex();
  host.items_center();
  host.justify_center();
  zoda::Interactivity& record = host.interactivity();
  record.role = role;
  // A fixed name: parsed once.
  static const zoda::KeyContext kDialogContext = zoda::KeyContext::try_from("Dialog");
  // Turning keyboard off drops only the key context; the two action handlers below are registered
  // either way.
  if (keyboard) record.key_context = kDialogContext;
  record.on_action<actions::Cancel>([closing, guard = on_cancel](const actions::Cancel&, Window& w, App& app) {
    closing->close(guard, close_reason::CANCEL, w, app);
  });
  record.on_action<actions::Confirm>([closing, guard = on_ok_](const actions::Confirm&, Window& w, App& app) {
    closing->close(guard, close_reason::OK, w, app);
  });

  zoda::SmallVec<AnyElement, 2>& kids = host.children_list();
  if (backdrop) {
    zoda::Pixels top = backdrop_top;
    bool dismiss = backdrop_dismissable && overlay_closable;
    auto press = [closing, guard = on_cancel, top, dismiss](const zoda::MouseDownEvent& event, Window& w, App& app) {
      // Returns before propagation is stopped, so the press can go on to what lies beneath. With a
      // top of 30, a press at y 29 passes and one at y 30 is caught.
      if (event.position.y < top) return;
      // Nothing beneath the dialog sees a press on its backdrop, whatever the button.
      app.stop_propagation();
      if (event.button != zoda::MouseButton::Left || !dismiss) return;
      closing->close(guard, close_reason::BACKDROP, w, app);
    };
    // Added first so that the content and children are drawn over it.
    kids.emplace_back(press_layer(std::move(backdrop), std::move(press)));
  }
  if (content) kids.emplace_back(std::move(*content));
  for (AnyElement& child : children_) kids.emplace_back(std::move(child));
  // Comes after the centring defaults, so the owner's style can override them.
  host.style().refine(style_);
  // The trap goes around the finished host, with a key made from the id: 7 gives "dialog-7".
  // Dialogs shown together need different ids to keep their keys apart.
  return in_window_anchor(focus_trap::focus_trap(std::move(host), "dialog-" + std::to_string(id), std::move(focus_handle_)));
}

}  // namespace dedo_rive::dialog
