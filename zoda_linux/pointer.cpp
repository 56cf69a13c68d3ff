/*
 * Turns the X events of one window into framework input events. handle_event picks a handler by
 * event type; the handler updates the shared WindowPointer and passes an event to send, which runs
 * the input callback. The mask of pressed buttons decides which releases are delivered, which
 * button a motion carries and whether a repeating drag goes on. A delivered left press also
 * records its place and time, and start_window_move and start_external_drag decline without that
 * record. While a drag out of the window is active, motion and the left release go to xdnd instead
 * of the input callback.
 */
#include "zoda_linux/pointer.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

#include "support/log.h"
#include "zoda/async/async.h"
#include "zoda/async/task.h"
#include "zoda_linux/uri_list.h"
#include "zoda_linux/xdnd.h"

namespace zoda_linux::pointer {

namespace {

constexpr const char* LOG_TARGET = "zoda::platform";
constexpr uint32_t NET_WM_MOVERESIZE_MOVE = 8;

uint32_t bit(MouseButton button) { return 1u << uint32_t(button); }

// X reports device pixels and the framework takes logical ones: x 300 at scale 2 becomes 150.
zoda::Point<zoda::Pixels> position(const WindowPointer& p, int16_t x, int16_t y) {
  return {zoda::px(float(x) / p.scale), zoda::px(float(y) / p.scale)};
}

// The button a move drags with: the first held one, in the framework's order.
std::optional<MouseButton> held_button(const WindowPointer& p) {
  // A button with a value above NavigateForward would need this bound raised, or drags with it
  // would carry no button.
  for (uint32_t b = 0; b <= uint32_t(MouseButton::NavigateForward); ++b)
    if (p.pressed & (1u << b)) return MouseButton(b);
  return std::nullopt;
}

ClickSettings click_settings(const x11::Connection& connection) {
  ClickSettings settings;
  std::map<std::string, x11::SettingValue> xsettings = connection.xsettings();
  auto number = [&](const char* name) -> std::optional<int32_t> {
    std::optional<int32_t> value = x11::setting_integer(xsettings, name);
    // A negative value keeps the default. Cast to unsigned, -1 ms would become 4294967295 and no
    // press would be too late to count as a double click.
    if (value && *value >= 0) return value;
    return std::nullopt;
  };
  if (auto time = number("Net/DoubleClickTime")) settings.time_ms = uint32_t(*time);
  if (auto distance = number("Net/DoubleClickDistance")) settings.distance = *distance;
  return settings;
}

// While the button stays down and nothing newer happened, the last drag event again every period.
void start_synthetic_drag(const std::shared_ptr<WindowPointer>& pointer, zoda::MouseMoveEvent event) {
  // Nothing cancels the task directly. It remembers the counter, and stop_synthetic_drag raises
  // it: a task started at 7 wakes, finds 8 and ends without sending.
  uint64_t drag_id = pointer->synthetic_drag_counter;
  pointer->foreground
      .spawn([weak = std::weak_ptr(pointer), drag_id, event,
              background = pointer->background]() mutable -> zoda::Async<void> {
        while (true) {
          // Waiting comes first, because the caller sends the real event itself; the first repeat
          // is due one period later.
          co_await background.timer(SYNTHETIC_DRAG_PERIOD);
          // The strong reference lasts for one turn of the loop, so the wait never keeps a closed
          // window's pointer state alive.
          std::shared_ptr<WindowPointer> p = weak.lock();
          if (!p || p->closed->load() || p->synthetic_drag_counter != drag_id) co_return;
          if (!event.pressed_button || !(p->pressed & bit(*event.pressed_button))) {
            p->stop_synthetic_drag();
            co_return;
          }
          p->send(event);
        }
      })
      .detach();
}

void ask_window_manager_to_move(WindowPointer& p, int32_t root_x, int32_t root_y, uint32_t time) {
  x11::Connection& connection = *p.system->connection;
  // The press's implicit grab would keep the pointer from the window manager.
  xcb_ungrab_pointer(connection.xcb(), time);
  // Negative root coordinates keep their bit pattern through the cast. The last two values are the
  // button, 1 for left, and the source, 1 for an ordinary application.
  connection.send_to_root(p.xid, p.system->atoms._NET_WM_MOVERESIZE,
                          {uint32_t(root_x), uint32_t(root_y), NET_WM_MOVERESIZE_MOVE, 1, 1});
}

// The window's own title-bar area under a first press: the window manager moves the window.
bool starts_window_move(WindowPointer& p, const xcb_button_press_event_t& e) {
  if (!p.hit_test_window_control) return false;
  auto taken = std::exchange(p.hit_test_window_control, nullptr);
  std::optional<zoda::WindowControlArea> area = taken();
  p.hit_test_window_control = std::move(taken);
  // An empty answer compares unequal to Drag, so a press outside the window's control areas stays
  // an ordinary press.
  if (area != zoda::WindowControlArea::Drag) return false;
  ask_window_manager_to_move(p, e.root_x, e.root_y, e.time);
  return true;
}

void button_press(const std::shared_ptr<WindowPointer>& pointer, const xcb_button_press_event_t& e) {
  WindowPointer& p = *pointer;
  p.system->pointer_active();
  Modifiers modifiers = modifiers_from_x11(e.state);
  auto at = position(p, e.event_x, e.event_y);
  if (e.detail >= 4 && e.detail <= 7) {
    // Wheel notches: up and left scroll towards the content's start.
    float notch = e.detail == 4 || e.detail == 6 ? LINES_PER_NOTCH : -LINES_PER_NOTCH;
    // Button 4 gives (0, 3), 5 gives (0, -3), 6 gives (3, 0) and 7 gives (-3, 0).
    zoda::ScrollDelta delta = e.detail <= 5 ? zoda::ScrollDelta::lines(0, notch) : zoda::ScrollDelta::lines(notch, 0);
    p.send(zoda::ScrollWheelEvent{at, delta, modifiers, zoda::TouchPhase::Moved});
    return;
  }
  std::optional<MouseButton> button = button_from_x11(e.detail);
  // A second press of a button already held is dropped before it reaches the click counter, so it
  // cannot raise the count.
  if (!button || (p.pressed & bit(*button))) return;
  if (p.incoming) xdnd::end_incoming(p);
  uint32_t count = p.clicks.press(*button, e.time, e.event_x, e.event_y, click_settings(*p.system->connection));
  // This returns before the pressed bit is set, so button_release drops a release that still
  // arrives. The second press of a double click has count 2 and is delivered even over the title
  // bar.
  if (*button == MouseButton::Left && count == 1 && starts_window_move(p, e)) return;
  p.pressed |= bit(*button);
  p.last_click_count = count;
  // Recorded before the event is sent, so the callback can already start a window move or an
  // external drag from this press.
  if (*button == MouseButton::Left) p.left_press = WindowPointer::Press{e.root_x, e.root_y, e.time};
  p.send(zoda::MouseDownEvent{*button, at, modifiers, count, false});
}

void button_release(const std::shared_ptr<WindowPointer>& pointer, const xcb_button_release_event_t& e) {
  WindowPointer& p = *pointer;
  std::optional<MouseButton> button = button_from_x11(e.detail);
  // Wheel releases mean nothing; releases of presses the framework never saw are dropped.
  if (!button || !(p.pressed & bit(*button))) return;
  // Cleared ahead of both exits below, so the button counts as up whether the release ends a drag
  // or is delivered.
  p.pressed &= ~bit(*button);
  p.stop_synthetic_drag();
  if (*button == MouseButton::Left) {
    p.left_press.reset();
    if (p.outgoing && p.outgoing->active) {
      // The drag took the gesture: it ends with the drop, not with a release.
      xdnd::outgoing_release(p, e.time);
      return;
    }
  }
  p.send(zoda::MouseUpEvent{*button, position(p, e.event_x, e.event_y), modifiers_from_x11(e.state),
                            p.last_click_count});
}

void motion(const std::shared_ptr<WindowPointer>& pointer, const xcb_motion_notify_event_t& e) {
  WindowPointer& p = *pointer;
  p.system->pointer_active();
  if (p.outgoing && p.outgoing->active) {
    xdnd::outgoing_motion(p, e.root_x, e.root_y, e.time);
    return;
  }
  zoda::MouseMoveEvent event{position(p, e.event_x, e.event_y), held_button(p), modifiers_from_x11(e.state)};
  if (event.pressed_button && !p.external_files_dragged) {
    // Stopping must come before starting: the new task reads the raised counter, and the other
    // order would end it at its first wake.
    p.stop_synthetic_drag();
    start_synthetic_drag(pointer, event);
  }
  // Sent after the repeat has started, so a callback that begins an external drag stops this
  // repeat too.
  p.send(event);
}

void crossing(WindowPointer& p, const xcb_enter_notify_event_t& e, bool entered) {
  // Crossings caused by grabs (the window manager's, a drag's) are no pointer movement.
  if (e.mode != XCB_NOTIFY_MODE_NORMAL) return;
  if (entered) p.system->pointer_active();
  // The hover callback runs only on a change, while the exit event below follows each normal
  // leave.
  if (entered != p.hovered) {
    p.hovered = entered;
    if (p.hover_status_change) {
      auto taken = std::exchange(p.hover_status_change, nullptr);
      taken(entered);
      p.hover_status_change = std::move(taken);
    }
  }
  if (!entered)
    p.send(zoda::MouseExitEvent{position(p, e.event_x, e.event_y), held_button(p), modifiers_from_x11(e.state)});
}

}  // namespace

// Each press is compared with the one before it, not with the first of the series, and distance is
// checked per axis. Unsigned subtraction survives the clock's wrap: from 4294967290 to 10 is 16
// ms.
uint32_t ClickCounter::press(MouseButton button, uint32_t time_ms, int32_t x, int32_t y, ClickSettings settings) {
  bool again = button_ == button && count_ > 0 && uint32_t(time_ms - time_ms_) <= settings.time_ms &&
               std::abs(x - x_) <= settings.distance && std::abs(y - y_) <= settings.distance;
  count_ = again ? count_ + 1 : 1;
  button_ = button;
  time_ms_ = time_ms;
  x_ = x;
  y_ = y;
  return count_;
}

std::optional<MouseButton> button_from_x11(uint8_t detail) {
  switch (detail) {
    case 1: return MouseButton::Left;
    case 2: return MouseButton::Middle;
    case 3: return MouseButton::Right;
    case 8: return MouseButton::NavigateBack;
    case 9: return MouseButton::NavigateForward;
    default: return std::nullopt;
  }
}

Modifiers modifiers_from_x11(uint16_t state) {
  Modifiers m;
  m.shift = state & XCB_MOD_MASK_SHIFT;
  m.control = state & XCB_MOD_MASK_CONTROL;
  m.alt = state & XCB_MOD_MASK_1;
  m.platform = state & XCB_MOD_MASK_4;
  return m;
}

// The background executor is made from the member, since fg has been moved from; this relies on
// foreground being declared before background.
WindowPointer::WindowPointer(std::shared_ptr<PointerSystem> s, uint32_t id, zoda::ForegroundExecutor fg)
    : system(std::move(s)), xid(id), foreground(std::move(fg)), background(foreground.dispatcher()) {}

// Defined here because the header only forward-declares the drag types that the unique_ptr members
// delete.
WindowPointer::~WindowPointer() = default;

// The slot is empty while the callback runs, so a nested send returns none and its event is
// dropped.
std::optional<DispatchEventResult> WindowPointer::send(PlatformInput event) {
  if (!input) return std::nullopt;
  auto taken = std::exchange(input, nullptr);
  DispatchEventResult result = taken(std::move(event));
  input = std::move(taken);
  return result;
}

void WindowPointer::modifiers_changed(zoda::ModifiersChangedEvent event) {
  if (previous_modifiers_changed == event) return;
  // Stored before sending, so the same state reported again from inside the callback is not passed
  // on.
  previous_modifiers_changed = event;
  send(event);
}

// Pointer and crossing events answer true even when their handler ignores them; for the others
// xdnd decides.
bool handle_event(const std::shared_ptr<WindowPointer>& pointer, const x11::EventBytes& event) {
  using x11::event_as;
  switch (event.type()) {
    case XCB_BUTTON_PRESS: button_press(pointer, event_as<xcb_button_press_event_t>(event)); return true;
    case XCB_BUTTON_RELEASE: button_release(pointer, event_as<xcb_button_release_event_t>(event)); return true;
    case XCB_MOTION_NOTIFY: motion(pointer, event_as<xcb_motion_notify_event_t>(event)); return true;
    case XCB_ENTER_NOTIFY: crossing(*pointer, event_as<xcb_enter_notify_event_t>(event), true); return true;
    case XCB_LEAVE_NOTIFY: crossing(*pointer, event_as<xcb_leave_notify_event_t>(event), false); return true;
    case XCB_CLIENT_MESSAGE: return xdnd::client_message(*pointer, event);
    case XCB_SELECTION_NOTIFY:
    case XCB_SELECTION_REQUEST: return xdnd::selection_event(*pointer, event);
    default: return false;
  }
}

void announce_drop_target(WindowPointer& p) {
  uint32_t version = xdnd::VERSION;
  xcb_change_property(p.system->connection->xcb(), XCB_PROP_MODE_REPLACE, p.xid, p.system->atoms.XdndAware,
                      XCB_ATOM_ATOM, 32, 1, &version);
}

bool start_window_move(WindowPointer& p) {
  if (!p.left_press || !p.system->connection) return false;
  WindowPointer::Press press = *p.left_press;
  ask_window_manager_to_move(p, press.root_x, press.root_y, press.time);
  // The release goes to the window manager: the framework's press ends here.
  p.pressed &= ~bit(MouseButton::Left);
  p.left_press.reset();
  p.stop_synthetic_drag();
  return true;
}

bool start_external_drag(WindowPointer& p, zoda::FileDragPaths paths) {
  if (paths.entries.empty()) {
    MIRVO_WARN(LOG_TARGET, "start_external_drag declined: no paths");
    return false;
  }
  if (!p.left_press) {
    MIRVO_WARN(LOG_TARGET, "start_external_drag declined: no retained left mouse down event");
    return false;
  }
  std::vector<std::string> items;
  for (zoda::FileDragPaths::Entry& entry : paths.entries) {
    if (entry.path.find('\0') != std::string::npos) {
      MIRVO_WARN(LOG_TARGET, "start_external_drag skipped path containing an interior nul byte");
      continue;
    }
    items.push_back(std::move(entry.path));
  }
  if (items.empty()) {
    MIRVO_WARN(LOG_TARGET, "start_external_drag declined: no dragging items");
    return false;
  }
  x11::Connection& connection = *p.system->connection;
  // Ownership is claimed with the time of the press that began the gesture, not with the time of
  // this call.
  xcb_set_selection_owner(connection.xcb(), p.xid, p.system->atoms.XdndSelection, p.left_press->time);
  connection.flush();
  p.outgoing = std::make_unique<xdnd::SourceDrag>();
  p.outgoing->data = uri_list::to_uri_list(items);
  // From here motion and button_release hand over to xdnd. The pressed bit and left_press stay
  // set, because button_release drops releases of buttons not marked as held and the drop would
  // never happen.
  p.outgoing->active = true;
  p.stop_synthetic_drag();
  MIRVO_DEBUG(LOG_TARGET, "start_external_drag completed: started=true, item_count={}", items.size());
  return true;
}

}  // namespace zoda_linux::pointer
