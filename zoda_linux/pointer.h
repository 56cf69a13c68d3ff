// Pointer input of the X11 windows: buttons, motion, leaving and the wheel become the
// framework's `PlatformInput` events for the window's input callback; a held button that does
// not move repeats its last drag event every 16 ms; the pointer's shape (`cursors.cpp`); files
// dragged in and out with XDND (`xdnd.cpp`).
//
// Every window has a `WindowPointer`, shared with the tasks that repeat drags (they hold it
// weakly); the window hands it the pointer, crossing, selection and XDND events of its X11
// window. Everything here runs on the main thread; callbacks are taken out of their slot while
// they run, like the window's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zoda/base/callback.h"
#include "zoda/async/executor.h"
#include "zoda/platform/platform.h"
#include "zoda_linux/x11/connection.h"

struct xcb_cursor_context_t;

namespace zoda_linux::xdnd {
struct TargetDrag;
struct SourceDrag;
}  // namespace zoda_linux::xdnd

namespace zoda_linux::pointer {

using zoda::Callback;
using zoda::DispatchEventResult;
using zoda::MouseButton;
using zoda::Modifiers;
using zoda::PlatformInput;
using zoda::style::CursorStyle;

// The atoms of drag and drop and window moves, interned once per connection.
struct PointerAtoms {
  uint32_t XdndAware = 0, XdndEnter = 0, XdndPosition = 0, XdndStatus = 0, XdndLeave = 0, XdndDrop = 0,
           XdndFinished = 0, XdndSelection = 0, XdndTypeList = 0, XdndActionCopy = 0, XdndActionMove = 0,
           XdndActionPrivate = 0, text_uri_list = 0, TARGETS = 0, ZODA_XDND_DATA = 0, _NET_WM_MOVERESIZE = 0;
};

// What the windows of one connection share: atoms, loaded cursors, the pointer's visibility.
struct PointerSystem {
  explicit PointerSystem(std::shared_ptr<x11::Connection> connection);
  ~PointerSystem();
  PointerSystem(const PointerSystem&) = delete;
  PointerSystem& operator=(const PointerSystem&) = delete;

  // The X cursor of a style: the theme's cursor of its CSS name, else a shape of the core
  // cursor font. Loaded once.
  uint32_t cursor(CursorStyle style);
  // Hides the pointer until pointer activity shows it again; a second call while hidden does
  // nothing.
  void hide_until_moved();
  // Pointer activity: shows a hidden pointer.
  void pointer_active();
  bool visible() const { return visible_; }

  std::shared_ptr<x11::Connection> connection;
  PointerAtoms atoms;
  // The XInput extension's opcode when the server has a touch screen: windows take touch events.
  std::optional<uint8_t> touch_opcode;
  std::string hostname;  // for file URIs of this machine

 private:
  xcb_cursor_context_t* cursor_context_ = nullptr;
  std::map<CursorStyle, uint32_t> cursors_;
  uint32_t cursor_font_ = 0;
  bool xfixes_ = false;
  bool visible_ = true;
};

// The double-click rule: a press of the same button within `time_ms` of the last one and at
// most `distance` device pixels from it counts one more click.
struct ClickSettings {
  uint32_t time_ms = 400;
  int32_t distance = 5;
};

class ClickCounter {
 public:
  // The click count of a press; `time_ms` is the server's time, which wraps around.
  uint32_t press(MouseButton button, uint32_t time_ms, int32_t x, int32_t y, ClickSettings settings);

 private:
  std::optional<MouseButton> button_;
  uint32_t time_ms_ = 0;
  int32_t x_ = 0, y_ = 0;
  uint32_t count_ = 0;
};

// The framework's button of an X11 button number: 1 left, 2 middle, 3 right, 8 back, 9
// forward; none for the wheel (4 to 7) and the rest.
std::optional<MouseButton> button_from_x11(uint8_t detail);
// The modifiers of an X11 key-and-button state mask (Shift, Control, Mod1 as Alt, Mod4 as
// Super).
Modifiers modifiers_from_x11(uint16_t state);
// Lines per wheel notch.
inline constexpr float LINES_PER_NOTCH = 3;
// How often a held, unmoving button repeats its drag event.
inline constexpr zoda::Duration SYNTHETIC_DRAG_PERIOD = zoda::Duration::milliseconds(16);

struct WindowPointer {
  WindowPointer(std::shared_ptr<PointerSystem> system, uint32_t xid, zoda::ForegroundExecutor foreground);
  ~WindowPointer();

  std::shared_ptr<PointerSystem> system;
  uint32_t xid = 0;
  zoda::ForegroundExecutor foreground;
  zoda::BackgroundExecutor background;
  std::shared_ptr<std::atomic<bool>> closed = std::make_shared<std::atomic<bool>>(false);
  float scale = 1;

  Callback<DispatchEventResult(PlatformInput)> input;
  Callback<void(bool)> hover_status_change;
  Callback<std::optional<zoda::WindowControlArea>()> hit_test_window_control;

  bool hovered = false;
  uint32_t pressed = 0;  // bit n: MouseButton n is held (as delivered to the framework)
  ClickCounter clicks;
  uint32_t last_click_count = 1;
  // The left press held now: where on the screen and when; an outgoing drag starts from it.
  struct Press {
    int32_t root_x = 0, root_y = 0;
    uint32_t time = 0;
  };
  std::optional<Press> left_press;
  uint64_t synthetic_drag_counter = 0;
  std::optional<zoda::ModifiersChangedEvent> previous_modifiers_changed;
  bool external_files_dragged = false;
  CursorStyle cursor_style{};
  bool cursor_applied = false;  // the style was set on the X window
  std::unique_ptr<xdnd::TargetDrag> incoming;
  std::unique_ptr<xdnd::SourceDrag> outgoing;

  // Hands `event` to the input callback; none when there is none.
  std::optional<DispatchEventResult> send(PlatformInput event);
  // The pointer's shape over this window; the server is asked only when it changes.
  void set_cursor_style(CursorStyle style);
  // A modifier change for the input callback, passed on only when it differs from the last.
  void modifiers_changed(zoda::ModifiersChangedEvent event);
  // Ends any synthetic drag.
  void stop_synthetic_drag() { ++synthetic_drag_counter; }
};

// Handles a pointer, crossing, selection or XDND event of the window; answers whether it was one.
bool handle_event(const std::shared_ptr<WindowPointer>& pointer, const x11::EventBytes& event);
// Makes the window a drop target (XdndAware).
void announce_drop_target(WindowPointer& pointer);
// Asks the window manager to move the window with the held left press (the press's grab goes to
// it, and its release is the manager's); answers whether a press was held.
bool start_window_move(WindowPointer& pointer);
// Starts a drag of `paths` out of the window from the held left press; answers whether it began.
bool start_external_drag(WindowPointer& pointer, zoda::FileDragPaths paths);

}  // namespace zoda_linux::pointer
