// The Linux platform: the run loop (poll on the X connection, the dispatcher's eventfd and the
// system bus), the X11 windows and displays, frame clocks, and the application's lifecycle:
// launch, quit, restart, sleep and wake from logind. Without $DISPLAY it is headless: it runs,
// answers no displays, and its windows are offscreen ones, whose frames are built but never
// rasterised (offscreen_window.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zoda/async/executor.h"
#include "zoda/platform/platform.h"
#include "zoda_linux/dispatcher.h"
#include "zoda_linux/frame_clock.h"
#include "zoda_linux/renderer.h"

namespace zoda_linux::x11 {
struct EventBytes;
}
namespace zoda_linux::services {
class Services;
}

namespace zoda_linux::platform {

using zoda::Callback;
using zoda::platform::ActivationPolicy;
using zoda::platform::WindowAppearance;

struct PlatformOptions {
  std::optional<std::string> display_name;  // none: $DISPLAY; an empty or unset one: headless
  bool headless = false;                    // never connect to a display
  RendererFactory renderer_factory;         // none: OpenGL renderers, one instance-buffer pool
  DispatcherOptions dispatcher;
  bool system_bus = true;                   // listen to logind for sleep and wake
  bool accessibility_bus = true;            // export the windows to assistive technology (AT-SPI)
  // The first window's GL renderer starts on its own thread; its frames show their quads until
  // it is ready (gl_renderer.h).
  bool start_renderer_in_background = false;
};

class LinuxPlatform final : public zoda::Platform {
 public:
  // On the main thread only (fatal otherwise: "Linux platform not created on main thread").
  explicit LinuxPlatform(PlatformOptions options = {});
  ~LinuxPlatform() override;

  LinuxDispatcher& dispatcher() { return *dispatcher_; }
  // The X connection's Xlib display; none when headless.
  struct _XDisplay* xlib_display() const;
  bool is_headless() const;

  zoda::BackgroundExecutor background_executor() override;
  zoda::ForegroundExecutor foreground_executor() override;
  std::shared_ptr<zoda::platform::PlatformTextSystem> text_system() override;

  void run(Callback<void() &&> on_launch) override;
  void quit() override;
  void activate(bool ignoring_other_apps) override;
  void hide() override;
  void hide_other_apps() override {}
  void unhide_other_apps() override {}

  std::vector<std::shared_ptr<zoda::PlatformDisplay>> displays() override;
  std::shared_ptr<zoda::PlatformDisplay> primary_display() override;
  std::optional<zoda::AnyWindowHandle> active_window() override;
  std::optional<std::vector<zoda::AnyWindowHandle>> window_stack() override;
  zoda::Result<std::unique_ptr<zoda::PlatformWindow>> open_window(zoda::AnyWindowHandle handle,
                                                                  zoda::platform::WindowParams params) override;
  WindowAppearance window_appearance() override;
  void set_window_appearance(std::optional<WindowAppearance> appearance) override;

  void open_url(const std::string& url) override;
  void set_cursor_style(zoda::style::CursorStyle style) override;
  void hide_cursor_until_mouse_moves() override;
  bool is_cursor_visible() override;
  zoda::oneshot::Receiver<zoda::platform::PathPromptResult> prompt_for_paths(
      zoda::platform::PathPromptOptions options) override;
  std::optional<zoda::ClipboardItem> read_from_clipboard() override;
  // Only our own contents: anything else means a round trip to the owner.
  std::optional<zoda::ClipboardItem> read_from_clipboard_without_waiting() override;
  // The transfer from another owner runs on a thread of its own ("mirvo-clipboard") over a
  // connection of its own, under the selection's step timeout.
  zoda::oneshot::Receiver<zoda::platform::ClipboardRead> read_from_clipboard_async() override;
  void write_to_clipboard(zoda::ClipboardItem item) override;
  std::optional<zoda::ClipboardItem> read_from_primary() override;
  void write_to_primary(zoda::ClipboardItem item) override;
  std::optional<zoda::ClipboardItem> read_from_find_pasteboard() override;
  void write_to_find_pasteboard(zoda::ClipboardItem item) override;
  zoda::ThermalState thermal_state() override { return zoda::ThermalState::Nominal; }
  std::unique_ptr<zoda::platform::PlatformKeyboardLayout> keyboard_layout() override;
  std::shared_ptr<zoda::platform::PlatformKeyboardMapper> keyboard_mapper() override;

  void on_quit(Callback<bool()> callback) override;
  void on_system_sleep(Callback<void()> callback) override;
  void on_system_wake(Callback<void()> callback) override;
  void on_thermal_state_change(Callback<void()> callback) override;
  void on_keyboard_layout_change(Callback<void()> callback) override;

  zoda::Result<void> request_windowing(bool windowed) override;
  void set_activation_policy(ActivationPolicy policy) override;
  void restart(std::optional<std::string> path, std::vector<std::string> arguments) override;
  bool graphical_environment() override;
  zoda::Result<std::string> app_path() override;
  zoda::Result<std::string> path_for_auxiliary_executable(const std::string& name) override;
  void on_open_urls(Callback<void(std::vector<std::string>)> callback) override;
  void on_reopen(Callback<void()> callback) override;

  // X11 has no global menu bar: the menus are kept for the application's in-window menu.
  void set_menus(std::vector<zoda::Menu> menus, const zoda::keymap::Keymap& keymap) override;
  std::optional<std::vector<zoda::OwnedMenu>> get_menus() const override;
  void set_dock_menu(std::vector<zoda::MenuItem> items, const zoda::keymap::Keymap& keymap) override;
  void on_app_menu_action(Callback<void(const zoda::Action&)> callback) override;
  void on_validate_app_menu_command(Callback<bool(const zoda::Action&)> callback) override;
  void on_will_open_app_menu(Callback<void()> callback) override;
  std::vector<zoda::platform::menu_bar::ShownMenu> shown_menus() const override;
  void perform_menu_item(size_t index) override;
  bool validate_menu_item(size_t index) override;
  void menu_will_open() override;
  // The dock menu as kept (nothing shows it).
  const std::vector<zoda::platform::menu_bar::ShownItem>& dock_menu() const;
  // Appends to $XDG_DATA_HOME/recently-used.xbel; failures are logged.
  void add_recent_document(const std::string& path) override;
  // The desktop services (zoda_linux/services/).
  zoda::Result<void> show_system_notification(zoda::SystemNotification notification) override;
  void dismiss_system_notification(const zoda::SharedString& id) override;
  void on_system_notification_response(Callback<void(zoda::SystemNotificationResponse)> callback) override;
  zoda::oneshot::Receiver<zoda::platform::NewPathPromptResult> prompt_for_new_path(
      std::string directory, std::optional<std::string> suggested_name) override;
  void reveal_path(const std::string& path) override;
  void open_with_system(const std::string& path) override;
  zoda::Task<zoda::Result<void>> register_url_scheme(std::string scheme) override;
  zoda::Task<zoda::Result<void>> write_credentials(std::string url, std::string user,
                                                   std::vector<uint8_t> password) override;
  zoda::Task<zoda::Result<std::optional<zoda::Credentials>>> read_credentials(std::string url) override;
  zoda::Task<zoda::Result<void>> delete_credentials(std::string url) override;
  // XSETTINGS Gtk/OverlayScrolling; false without it.
  bool should_auto_hide_scrollbars() override;
  // XSETTINGS Gtk/EnableAnimations: 0 asks for reduced motion; none without it.
  std::optional<bool> should_reduce_motion() override;
  zoda::Result<std::unique_ptr<zoda::IdleSleepGuard>> prevent_idle_sleep(std::string reason) override;

  // What the system would deliver; also the entry points of the logind listener.
  void deliver_open_urls(std::vector<std::string> urls) override;
  void deliver_sleep();
  void deliver_wake();
  // Re-reads the monitors (RandR change notifications call it).
  void refresh_displays();
  // Clocks of the displays, for tests.
  FrameClocks& frame_clocks();
  // The desktop services, for tests.
  services::Services& desktop_services();

 private:
  // Reads the X server's keymap again (at start, and when the keyboard or its map changed).
  void reload_keyboard();
  // An event of the XKB extension: state changes, a new keyboard or keymap.
  void keyboard_event(const x11::EventBytes& event);

  struct State;
  std::vector<uint32_t> stacking_order();  // our X11 windows, front to back

  std::shared_ptr<LinuxDispatcher> dispatcher_;
  std::unique_ptr<State> state_;
};

// The command that relaunches `program` with `arguments` once process `pid` has ended: `sh -c`
// with a fixed script; the pid, program and arguments are its positional parameters, never
// part of the script's text.
std::vector<std::string> restart_command(int pid, const std::string& program, const std::vector<std::string>& arguments);

}  // namespace zoda_linux::platform

namespace zoda_linux {
using platform::LinuxPlatform;
using platform::PlatformOptions;
}  // namespace zoda_linux
