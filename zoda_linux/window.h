// A native X11 window. The window is described to the window manager through ICCCM and EWMH
// properties (class, name, protocols, type, state, decorations); its state lives in a record
// shared with the platform's event pump, which hands it the events of its X11 window.
//
// Stored callbacks are called the same way everywhere: taken out of their slot, called, and put
// back unless the slot was closed meanwhile (a callback registered while the old one ran is
// dropped when the running one is put back). Commands that move the window (resize, zoom,
// activate, attention) are deferred to the foreground executor and skipped once the window has
// closed. Everything here runs on the main thread, except the frame waker.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zoda/async/executor.h"
#include "zoda/platform/platform.h"
#include "zoda_linux/display.h"
#include "zoda_linux/frame_clock.h"
#include "zoda_linux/main_loop.h"
#include "zoda_linux/memory_trim.h"
#include "zoda_linux/pointer.h"
#include "zoda_linux/renderer.h"
#include "zoda_linux/compose.h"
#include "zoda_linux/keyboard.h"
#include "zoda_linux/xim.h"
#include "zoda_linux/x11/connection.h"


namespace zoda_linux::window {

using zoda::Bounds;
using zoda::Callback;
using zoda::Pixels;
using zoda::Point;
using zoda::Size;
using zoda::platform::FrameRequest;
using zoda::platform::WindowAppearance;
using zoda::platform::WindowBackgroundAppearance;
using zoda::platform::WindowBounds;
using zoda::platform::WindowVisibility;

struct WindowState;

// What the platform shares with its windows.
struct WindowSystem {
  explicit WindowSystem(zoda::ForegroundExecutor foreground) : foreground(std::move(foreground)) {}
  std::shared_ptr<x11::Connection> connection;
  std::shared_ptr<FrameClocks> clocks;
  MainLoop* main_loop = nullptr;
  zoda::ForegroundExecutor foreground;
  RendererFactory* renderer_factory = nullptr;
  std::vector<std::shared_ptr<LinuxDisplay>> displays;  // primary first; refreshed on RandR changes
  std::map<uint32_t, std::weak_ptr<WindowState>> windows;  // by X11 window id
  std::optional<uint32_t> focused;                         // the X11 window with the input focus
  bool skip_taskbar = false;                                // accessory policy
  std::optional<WindowAppearance> forced_appearance;
  std::shared_ptr<pointer::PointerSystem> pointer;  // made with the first window
  // The core keyboard through xkbcommon (none without the XKB extension), the keys held down
  // (a press of a held key is the key repeating), and the modifiers last reported.
  std::unique_ptr<keyboard::Keyboard> keyboard;
  std::set<uint32_t> held_keys;
  // Dead keys and Compose sequences, from the locale's table (loaded with the first key press).
  std::unique_ptr<compose::Composer> composer;
  bool composer_tried = false;
  // The input method server XMODIFIERS names, when it answered: each window gets a context.
  std::unique_ptr<xim::InputMethod> input_method;
  // The memory of a burst of resizes goes back to the system once they stop (none: kept).
  std::unique_ptr<memory_trim::TrimAfterBursts> trim_after_resizes;

  // Keys the input method server gave back without taking them go on through their window.
  void input_method_returned(const xim::ReturnedKey& key);
  zoda::Modifiers modifiers;
  bool capslock = false;

  // The X server's keyboard state changed: the focused window hears of new modifiers.
  void keyboard_state_changed();

  std::shared_ptr<LinuxDisplay> display_by_id(zoda::DisplayId id) const;
  // The display holding the point (device pixels on the X screen); the primary one otherwise.
  std::shared_ptr<LinuxDisplay> display_at(int32_t x, int32_t y) const;
  WindowAppearance appearance() const;
};

class X11Window final : public zoda::PlatformWindow {
 public:
  // Makes, describes and (when asked) maps the window. A refusal of the X server or of the
  // renderer answers an error and leaves nothing behind.
  static zoda::Result<std::unique_ptr<X11Window>> open(std::shared_ptr<WindowSystem> system, zoda::AnyWindowHandle handle,
                                                       zoda::platform::WindowParams params);
  ~X11Window() override;

  uint32_t xid() const;
  zoda::AnyWindowHandle handle() const;
  WindowRenderer& renderer();
  bool is_closed() const;
  bool frame_source_running() const;

  Bounds<Pixels> bounds() const override;
  WindowBounds window_bounds() const override;
  Size<Pixels> content_size() const override;
  float scale_factor() const override;
  WindowAppearance appearance() const override;
  std::shared_ptr<zoda::PlatformDisplay> display() const override;
  Point<Pixels> mouse_position() const override;
  bool is_active() const override;
  bool is_hovered() const override;
  WindowVisibility visibility() const override;
  void activate() override;
  void set_title(const std::string& title) override;
  std::string get_title() const override;
  void titlebar_double_click(bool zoom_allowed, bool minimize_allowed) override;
  std::shared_ptr<zoda::platform::PlatformAtlas> sprite_atlas() override;
  void draw(const zoda::Scene& scene) override;
  zoda::Result<zoda::RgbaImage> render_to_image(const zoda::Scene& scene) override;
  // The window's pixels as the X server holds them (the parts another window covers are
  // undefined); an error when the window is not viewable.
  zoda::Result<zoda::RgbaImage> screen_pixels() const;

  void on_request_frame(Callback<void(FrameRequest)> callback) override;
  void on_active_status_change(Callback<void(bool)> callback) override;
  void on_hover_status_change(Callback<void(bool)> callback) override;
  void on_visibility_change(Callback<void(WindowVisibility)> callback) override;
  void on_resize(Callback<void(Size<Pixels>, float)> callback) override;
  void on_moved(Callback<void()> callback) override;
  void on_should_close(Callback<bool()> callback) override;
  void on_close(Callback<void() &&> callback) override;
  void on_appearance_changed(Callback<void()> callback) override;
  void on_move_tab_to_new_window(Callback<void()> callback) override;
  void on_merge_all_windows(Callback<void()> callback) override;
  void on_select_previous_tab(Callback<void()> callback) override;
  void on_select_next_tab(Callback<void()> callback) override;
  void on_toggle_tab_bar(Callback<void()> callback) override;
  void on_input(Callback<zoda::DispatchEventResult(zoda::PlatformInput)> callback) override;
  void on_hit_test_window_control(Callback<std::optional<zoda::WindowControlArea>()> callback) override;

  bool is_maximized() const override;
  // The window manager's frame, when there is one, lies outside the content: server-side, no inset.
  zoda::WindowDecorations window_decorations() const override { return {}; }
  bool is_fullscreen() const override;
  WindowBackgroundAppearance background_appearance() const override;
  void set_background_appearance(WindowBackgroundAppearance appearance) override;
  void minimize() override;
  void zoom() override;
  void resize(Size<Pixels> content_size) override;
  void toggle_fullscreen() override;
  void toggle_simple_fullscreen() override;
  bool is_simple_fullscreen() const override;
  void start_window_move() override;
  std::optional<std::vector<uint8_t>> native_window_state() const override;
  void restore_native_window_state(const std::vector<uint8_t>& state) override;
  void request_attention() override;
  void set_app_id(const std::string& app_id) override;
  void play_system_bell() override;
  bool can_start_external_drag() const override { return true; }
  bool start_external_drag(zoda::FileDragPaths paths) override;
  zoda::FrameWaker frame_waker() override;
  void a11y_init(std::unique_ptr<zoda::platform::AccessibilityAdapter> adapter) override;
  void a11y_tree_update(zoda::Box update) override;
  void a11y_set_handlers(zoda::platform::AccessibilityHandlers handlers) override;
  zoda::Modifiers modifiers() const override;
  bool capslock() const override;
  // Over-the-spot input methods draw their composition at the focused text's selection.
  void update_ime_position() override;
  // X11 has no character picker: `show_character_palette` keeps the default, which does nothing.

 private:
  explicit X11Window(std::shared_ptr<WindowState> state) : state_(std::move(state)) {}
  std::shared_ptr<WindowState> state_;
};

// The platform's event pump hands every event of a window here; answers false for events of
// windows it does not know.
bool handle_window_event(WindowSystem& system, const x11::EventBytes& event);
// The framework's handle of the X11 window `xid`, when it is one of ours, open and of the normal
// kind: floating, overlay and dialog windows are panels, never the application's active window
// nor part of its window stack.
std::optional<zoda::AnyWindowHandle> normal_window_handle(const WindowSystem& system, uint32_t xid);
// Puts the application's mapped overlay windows back on top of its other windows.
void raise_overlays(WindowSystem& system);
// Asks the window manager to bring the window forward and gives it the focus, at once or, for a
// window not mapped yet, once it is.
void activate_window(WindowSystem& system, uint32_t xid);
// The pointer's shape over the window the pointer is in (else the focused one).
void set_cursor_style(WindowSystem& system, zoda::style::CursorStyle style);
// The desktop settings changed: appearance and scale of every window are read again.
void settings_changed(WindowSystem& system);

}  // namespace zoda_linux::window

namespace zoda_linux {
using window::WindowSystem;
using window::X11Window;
}  // namespace zoda_linux
