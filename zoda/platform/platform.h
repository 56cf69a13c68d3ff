// The framework's view of the operating system: one `Platform` per process (application,
// displays, clipboard, prompts, power and keyboard events) and one `PlatformWindow` per native
// window. Implementations: zoda_linux (X11) and zoda_test (headless, in memory).
//
// Every operation is called on the main thread. Registrations (the `on_` operations) replace
// the callback stored before; the platform calls them on the main thread and never while it
// holds a lock of its own, so a callback may call back into the platform.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zoda/base/box.h"
#include "zoda/base/callback.h"
#include "zoda/base/error.h"
#include "zoda/fwd.h"
#include "zoda/gestures/physics.h"
#include "zoda/base/geometry.h"
#include "zoda/platform/app_menu.h"
#include "zoda/platform/clipboard.h"
#include "zoda/platform/input.h"
#include "zoda/platform/keystroke.h"
#include "zoda/platform/menu_bar.h"
#include "zoda/platform/services.h"
#include "zoda/platform/values.h"
#include "zoda/image/image.h"
#include "zoda/image/rgba_image.h"
#include "zoda/async/time.h"
#include "zoda/window/handle.h"

namespace zoda::style {
enum class CursorStyle : uint8_t;  // zoda/style/style.h
}

namespace zoda::oneshot {
template <class T>
class Receiver;
}
namespace zoda::window::input_handler {
class PlatformInputHandler;  // zoda/window/input/input_handler.h
}
namespace zoda::scene {
class Scene;
}
namespace zoda {
using scene::Scene;
}

namespace zoda::platform {

// What an open-paths prompt may choose, and the label of its confirm button.
struct PathPromptOptions {
  bool files = true;
  bool directories = false;
  bool multiple = false;
  std::optional<std::string> prompt;
};

// The answer of a path prompt: the chosen paths, nothing when cancelled, or an error.
using PathPromptResult = Result<std::optional<std::vector<std::string>>>;
// The answer of a save prompt: the chosen path, nothing when cancelled, or an error.
using NewPathPromptResult = Result<std::optional<std::string>>;
// What an asynchronous clipboard read ends with: an item, nothing on the clipboard, or why the
// read failed.
using ClipboardRead = Result<std::optional<ClipboardItem>>;

enum class WindowBackgroundAppearance : uint8_t { Opaque = 0, Transparent = 1, Blurred = 2 };

// How a window is placed among the others: Overlay and Floating are utility windows (Floating
// stays above the rest), a Dialog belongs to the active window. Popups are not supported.
enum class WindowKind : uint8_t { Normal = 0, Overlay = 1, Popup = 2, Floating = 3, Dialog = 4 };

// A window's title bar. Absent (in `WindowParams`) or transparent: the window manager is asked
// for no decorations and the application draws its own.
struct TitlebarOptions {
  bool transparent = false;
  std::optional<Point<Pixels>> traffic_light_position;
};

// Everything needed to open a native window. `bounds` is relative to the chosen display's
// top-left corner and its size is the content size.
struct WindowParams {
  Bounds<Pixels> bounds;
  std::optional<std::string> title;
  std::optional<DisplayId> display_id;
  std::optional<std::string> app_id;
  bool focus = true;
  bool show = true;
  bool resizable = true;
  bool minimizable = true;
  WindowKind kind = WindowKind::Normal;
  std::optional<TitlebarOptions> titlebar = TitlebarOptions{};
  std::optional<Size<Pixels>> window_min_size;
  bool is_movable = true;
  std::optional<std::string> tabbing_identifier;
  // A window that may later be transparent or blurred must say so when it opens: on X11 the
  // visual (with or without alpha) is chosen once.
  WindowBackgroundAppearance background = WindowBackgroundAppearance::Opaque;
  // 0xRRGGBB the window system fills an opaque window with until the first frame is presented
  // (and where a frame has not reached yet); absent: black.
  std::optional<uint32_t> background_rgb;
};

// The refusal of a popup window.
inline constexpr std::string_view POPUP_NOT_SUPPORTED = "popups are not supported on this platform";

// What a window's frame callback is asked to do.
struct FrameRequest {
  bool force_render = false;
  bool require_presentation = false;
  // The display's refresh this frame is for; none when the frame was not asked for by a tick.
  std::optional<Instant> target;
  bool signal_flag = false;  // bit 0 of the frame signal's pending value
};

// Between a display's frame clock (any thread) and a window's main thread: the earliest frame
// time not yet taken. The pending value is the maximum when nothing is pending, otherwise the
// nanoseconds from `base` to the frame time shifted left by one, with a flag in bit 0, so that
// an atomic minimum keeps the earliest of several ticks.
class PlatformFrameSignal {
 public:
  static constexpr uint64_t NOTHING_PENDING = ~uint64_t{0};

  PlatformFrameSignal() : base_(time::monotonic_now()) {}
  Instant base() const { return base_; }
  // Any thread: lowers the pending value to this frame time (earlier ones win).
  void signal(Instant frame_time, bool flag = false);
  // Main thread: takes the pending frame time and its flag, leaving nothing pending.
  std::optional<std::pair<Instant, bool>> take();
  void reset() { pending_.store(NOTHING_PENDING, std::memory_order_release); }

 private:
  std::atomic<uint64_t> pending_{NOTHING_PENDING};
  Instant base_;
};

class PlatformDisplay {
 public:
  virtual ~PlatformDisplay() = default;
  virtual DisplayId id() const = 0;
  // The whole display, in the global screen space.
  virtual Bounds<Pixels> bounds() const = 0;
  // The part windows may use, in the display's own coordinates.
  virtual Bounds<Pixels> visible_bounds() const = 0;
  // Where a new window goes when nothing else decides: at most 1536 x 1095, centred, relative
  // to the display's top-left corner.
  virtual Bounds<Pixels> default_bounds() const;
  // A stable identity of the display across runs.
  virtual Result<std::array<uint8_t, 16>> uuid() const { return err(Errc::platform, "the display has no UUID"); }
  // The current mode's refresh rate in hertz; none when the display does not report one.
  virtual std::optional<double> refresh_rate() const { return std::nullopt; }
};

class PlatformKeyboardLayout {
 public:
  virtual ~PlatformKeyboardLayout() = default;
  virtual std::string id() const = 0;
  virtual std::string name() const = 0;
};

// Key equivalents of the current layout.
class PlatformKeyboardMapper {
 public:
  virtual ~PlatformKeyboardMapper() = default;
  // The keystroke a binding's keystroke stands for on this layout; unchanged by default.
  virtual Keystroke map_key_equivalent(Keystroke keystroke, bool /*use_key_equivalents*/) const { return keystroke; }
  // The layout's table of key equivalents (a typed character for the key a binding names), when
  // it has one.
  virtual std::optional<std::unordered_map<char32_t, char32_t>> get_key_equivalents() const { return std::nullopt; }
};

// Wakes a window's frame source; a copy may be called from any thread, and calls made before the
// main thread runs coalesce into one wake.
class FrameWaker {
 public:
  struct Target {
    virtual ~Target() = default;
    virtual void wake() = 0;
  };
  FrameWaker() = default;
  explicit FrameWaker(std::shared_ptr<Target> target) : target_(std::move(target)) {}
  void operator()() const {
    if (target_) target_->wake();
  }

 private:
  std::shared_ptr<Target> target_;
};

enum class PromptLevel : uint8_t { Info = 0, Warning = 1, Critical = 2 };

struct PromptButton {
  std::string label;
  bool cancel = false;
};

// What the window gives the platform's accessibility bridge. The bridge may call them on any
// thread; they only set the window's accessibility flag and queue work for the UI thread.
struct AccessibilityHandlers {
  // An assistive client started listening: answers the tree to show first (a Box holding an
  // accessibility::TreeUpdate).
  Callback<Box()> initial_tree;
  // A client asks a node for an action (a Box holding an accessibility::ActionRequest).
  Callback<void(Box request)> action;
  // The last client stopped listening.
  Callback<void()> deactivation;
};

// A window's bridge to the system's accessibility interface. Updates apply only while the
// system's accessibility is active; otherwise they are dropped.
class AccessibilityAdapter {
 public:
  virtual ~AccessibilityAdapter() = default;
  virtual bool is_active() const = 0;
  virtual void apply(Box update) = 0;
  // The window's handlers, which the adapter calls when a client first asks for the tree, asks
  // a node for an action, or goes away.
  virtual void set_handlers(AccessibilityHandlers /*handlers*/) {}
};
// The identity mapper every binding of this system is read with.
class DummyKeyboardMapper final : public PlatformKeyboardMapper {};

class PlatformWindow {
 public:
  using InputHandlerBox = std::unique_ptr<window::input_handler::PlatformInputHandler>;

  PlatformWindow();
  virtual ~PlatformWindow();

  virtual Bounds<Pixels> bounds() const = 0;
  virtual WindowBounds window_bounds() const = 0;
  virtual Size<Pixels> content_size() const = 0;
  virtual float scale_factor() const = 0;
  virtual WindowAppearance appearance() const = 0;
  virtual std::shared_ptr<PlatformDisplay> display() const = 0;
  virtual Point<Pixels> mouse_position() const = 0;
  virtual bool is_active() const = 0;
  virtual bool is_hovered() const = 0;
  virtual WindowVisibility visibility() const = 0;
  virtual void activate() = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual std::string get_title() const = 0;
  virtual bool tab_bar_visible() const { return false; }
  virtual void titlebar_double_click(bool zoom_allowed, bool minimize_allowed) = 0;
  virtual std::shared_ptr<PlatformAtlas> sprite_atlas() = 0;
  // Whether glyphs may be drawn with per-channel (subpixel) coverage in this window.
  virtual bool is_subpixel_text_allowed() const { return false; }
  // Renders the finished scene and presents it; a frame that fails is logged and the window
  // keeps showing its previous frame.
  virtual void draw(const scene::Scene& scene) = 0;
  // The finished scene rendered off screen at the window's drawable size.
  virtual Result<RgbaImage> render_to_image(const scene::Scene& scene) = 0;
  // Asks for a frame; platforms whose frame source asks by itself keep this default.
  virtual void schedule_frame(FrameRequest /*request*/) {}
  // Asked at the start of every draw: true asks for a redraw of every view.
  virtual bool prepare_frame() { return false; }

  virtual void on_request_frame(Callback<void(FrameRequest)> callback) = 0;
  virtual void on_active_status_change(Callback<void(bool)> callback) = 0;
  virtual void on_hover_status_change(Callback<void(bool)> callback) = 0;
  virtual void on_visibility_change(Callback<void(WindowVisibility)> callback) = 0;
  virtual void on_resize(Callback<void(Size<Pixels>, float)> callback) = 0;
  virtual void on_moved(Callback<void()> callback) = 0;
  virtual void on_should_close(Callback<bool()> callback) = 0;
  virtual void on_close(Callback<void() &&> callback) = 0;
  virtual void on_appearance_changed(Callback<void()> callback) = 0;
  virtual void on_move_tab_to_new_window(Callback<void()> callback) = 0;
  virtual void on_merge_all_windows(Callback<void()> callback) = 0;
  virtual void on_select_previous_tab(Callback<void()> callback) = 0;
  virtual void on_select_next_tab(Callback<void()> callback) = 0;
  virtual void on_toggle_tab_bar(Callback<void()> callback) = 0;
  // Every input event of the window: keys, the pointer, files dragged over it.
  virtual void on_input(Callback<DispatchEventResult(PlatformInput)> callback) = 0;
  // Asked on a button press: which of the window's own controls (drawn by the application in
  // an undecorated window) is under the pointer, if any.
  virtual void on_hit_test_window_control(Callback<std::optional<WindowControlArea>()> /*callback*/) {}

  // ---- Window-system operations. The defaults are the neutral answers of a platform that has
  // no such thing: nothing done, false, none.
  virtual bool is_maximized() const { return false; }
  virtual WindowDecorations window_decorations() const { return {}; }
  virtual bool is_fullscreen() const { return false; }
  virtual WindowBackgroundAppearance background_appearance() const { return WindowBackgroundAppearance::Opaque; }
  virtual void set_background_appearance(WindowBackgroundAppearance /*appearance*/) {}
  virtual void minimize() {}
  virtual void zoom() {}
  virtual void resize(Size<Pixels> /*content_size*/) {}
  virtual void toggle_fullscreen() {}
  // Simple full screen: the window covers its monitor without becoming a full-screen window of
  // the desktop, and goes back to its frame when toggled again; refused in full screen.
  virtual void toggle_simple_fullscreen() {}
  virtual bool is_simple_fullscreen() const { return false; }
  // The window's placement as opaque bytes for a later `restore_native_window_state`; none in
  // full screen or simple full screen.
  virtual std::optional<std::vector<uint8_t>> native_window_state() const { return std::nullopt; }
  // Puts the window where the bytes say; empty bytes do nothing, and bytes that cannot be
  // restored are logged and leave the window as it is.
  virtual void restore_native_window_state(const std::vector<uint8_t>& /*state*/) {}
  virtual void request_attention() {}
  virtual void set_edited(bool /*edited*/) {}
  virtual void set_document_path(std::optional<std::string> /*path*/) {}
  virtual void set_app_id(const std::string& /*app_id*/) {}
  virtual void play_system_bell() {}
  virtual Result<void> map_window() { return {}; }
  virtual WindowBounds inner_window_bounds() const { return window_bounds(); }
  virtual void start_window_move() {}
  // A drag of files out of the window, started from the button press that is held now; answers
  // whether a drag began.
  virtual bool can_start_external_drag() const { return false; }
  virtual bool start_external_drag(FileDragPaths /*paths*/) { return false; }
  virtual std::optional<std::string> gpu_specs() const { return std::nullopt; }
  // A modal alert answering the chosen button's index; none: the framework draws its own.
  virtual std::optional<oneshot::Receiver<size_t>> prompt(PromptLevel /*level*/, std::string /*message*/,
                                                          std::optional<std::string> /*detail*/,
                                                          std::vector<PromptButton> /*answers*/);
  virtual FrameWaker frame_waker() { return {}; }
  // Replaces the accessibility bridge; updates apply while the bridge reports the system's
  // accessibility active, and are dropped otherwise or without a bridge.
  virtual void a11y_init(std::unique_ptr<AccessibilityAdapter> /*adapter*/) {}
  virtual void a11y_tree_update(Box /*update*/) {}
  // Gives the bridge the window's handlers; a platform without a bridge drops them.
  virtual void a11y_set_handlers(AccessibilityHandlers /*handlers*/) {}

  // ---- text input: the focused text element's handler, given with every frame (none when no
  // text element is focused). The window takes it out and puts it back around its own uses.
  void set_input_handler(InputHandlerBox handler);
  InputHandlerBox take_input_handler();
  bool has_input_handler() const { return input_handler_ != nullptr; }
  // The focused text element's text-input settings (four reserved bytes), told when they change.
  virtual void set_text_input_configuration(std::array<uint8_t, 4> /*settings*/) {}
  // Told when text input turns off (true: the focused element takes no text) or on again.
  virtual void text_input_state_changed(bool /*disabled*/) {}
  // The composition's on-screen spot may have moved (the text under it changed or scrolled).
  virtual void update_ime_position() {}
  // The system's character picker; nothing where the platform has none.
  virtual void show_character_palette() {}
  // The modifier keys held now, and whether Caps Lock is on, as the keyboard reports them.
  virtual Modifiers modifiers() const { return {}; }
  virtual bool capslock() const { return false; }

 protected:
  // Platforms call the handler through this; null when there is none.
  window::input_handler::PlatformInputHandler* input_handler() const { return input_handler_.get(); }

 private:
  InputHandlerBox input_handler_;
};

// Whether the application shows in the task bar (regular) or not (accessory).
enum class ActivationPolicy : uint8_t { Regular = 0, Accessory = 1 };

class Platform {
 public:
  virtual ~Platform() = default;

  virtual BackgroundExecutor background_executor() = 0;
  virtual ForegroundExecutor foreground_executor() = 0;
  virtual std::shared_ptr<PlatformTextSystem> text_system() = 0;

  // Enters the run loop; `on_launch` runs once, on the main thread, when launching finished.
  virtual void run(Callback<void() &&> on_launch) = 0;
  // Asks the application to terminate; the quit callback runs before the process ends.
  virtual void quit() = 0;
  virtual void activate(bool ignoring_other_apps) = 0;
  virtual void hide() = 0;
  virtual void hide_other_apps() = 0;
  virtual void unhide_other_apps() = 0;

  virtual std::vector<std::shared_ptr<PlatformDisplay>> displays() = 0;
  virtual std::shared_ptr<PlatformDisplay> primary_display() = 0;
  virtual std::optional<AnyWindowHandle> active_window() = 0;
  virtual Result<std::unique_ptr<PlatformWindow>> open_window(AnyWindowHandle handle, WindowParams params) = 0;
  virtual WindowAppearance window_appearance() = 0;

  virtual void open_url(const std::string& url) = 0;

  // The pointer's shape over the window the pointer is in.
  virtual void set_cursor_style(style::CursorStyle /*style*/) {}
  // Hides the pointer until it moves again (a second call while hidden does nothing).
  virtual void hide_cursor_until_mouse_moves() {}
  virtual bool is_cursor_visible() { return true; }
  virtual oneshot::Receiver<PathPromptResult> prompt_for_paths(PathPromptOptions options) = 0;

  virtual std::optional<ClipboardItem> read_from_clipboard() = 0;
  // The clipboard when it can be had without waiting on another program (this process owns it);
  // none otherwise. The default is the synchronous read.
  virtual std::optional<ClipboardItem> read_from_clipboard_without_waiting() { return read_from_clipboard(); }
  // Reads the clipboard without blocking the caller where that means waiting on another program
  // (the transfer runs elsewhere, under the platform's timeout). The default answers at once
  // with the synchronous read.
  virtual oneshot::Receiver<ClipboardRead> read_from_clipboard_async();
  virtual void write_to_clipboard(ClipboardItem item) = 0;
  // The primary selection: what was selected last, which the middle button pastes on X11. The
  // default keeps nothing.
  virtual std::optional<ClipboardItem> read_from_primary() { return std::nullopt; }
  virtual void write_to_primary(ClipboardItem /*item*/) {}
  // The find buffer: the text last searched for, which find fields start from. The default keeps
  // nothing.
  virtual std::optional<ClipboardItem> read_from_find_pasteboard() { return std::nullopt; }
  virtual void write_to_find_pasteboard(ClipboardItem /*item*/) {}

  virtual ThermalState thermal_state() = 0;
  virtual std::unique_ptr<PlatformKeyboardLayout> keyboard_layout() = 0;
  virtual std::shared_ptr<PlatformKeyboardMapper> keyboard_mapper() = 0;
  // Taps, long presses and flings as the system sets them; none: the defaults.
  virtual std::optional<gestures::GestureSettings> gestures() const { return std::nullopt; }

  // Answers whether the quit request was handled.
  virtual void on_quit(Callback<bool()> callback) = 0;
  virtual void on_system_sleep(Callback<void()> callback) = 0;
  virtual void on_system_wake(Callback<void()> callback) = 0;
  virtual void on_thermal_state_change(Callback<void()> callback) = 0;
  virtual void on_keyboard_layout_change(Callback<void()> callback) = 0;

  // ---- Application lifecycle and paths. The defaults are the neutral answers of a platform
  // that has no such thing.
  virtual void set_initial_windowing(bool windowed) {
    set_activation_policy(windowed ? ActivationPolicy::Regular : ActivationPolicy::Accessory);
  }
  virtual Result<void> request_windowing(bool /*windowed*/) {
    return err(Errc::platform, "a platform created headless has no application to switch windowing modes");
  }
  virtual void set_activation_policy(ActivationPolicy /*policy*/) {}
  // Relaunches the program (`path`, else this executable) with `arguments` once this process
  // has ended, then quits.
  virtual void restart(std::optional<std::string> /*path*/, std::vector<std::string> /*arguments*/) {}
  virtual void set_window_appearance(std::optional<WindowAppearance> /*appearance*/) {}
  virtual std::optional<std::vector<AnyWindowHandle>> window_stack() { return std::nullopt; }
  virtual bool is_screen_capture_supported() { return false; }
  virtual bool can_select_mixed_files_and_dirs() { return false; }
  virtual std::string_view compositor_name() { return {}; }
  // True when the application shows windows: a display is reachable and the policy is regular.
  virtual bool graphical_environment() { return false; }
  virtual Result<std::string> app_path() { return err(Errc::platform, "app is not running inside a bundle"); }
  virtual Result<std::string> path_for_auxiliary_executable(const std::string& /*name*/) {
    return err(Errc::platform, "app is not running inside a bundle");
  }
  virtual void on_open_urls(Callback<void(std::vector<std::string>)> /*callback*/) {}
  // Runs the open-URLs callback with `urls` (dropped when none is set). Where the system hands
  // URLs to the application itself this is how they arrive; on X11 the application's own start
  // passes on the URL its scheme handler was started with.
  virtual void deliver_open_urls(std::vector<std::string> /*urls*/) {}
  virtual void on_reopen(Callback<void()> /*callback*/) {}
  // Nothing calls these two on the desktop: the callbacks are dropped.
  virtual void on_app_lifecycle(Callback<void()> /*callback*/) {}
  virtual void on_memory_warning(Callback<void()> /*callback*/) {}
  virtual void perform_dock_menu_action(size_t /*index*/) {}
  // ---- application menus. A platform without a menu of its own keeps these defaults.

  // Shows the menus (each action item with the key equivalent `app_menu::menu_key_equivalent`
  // finds in the keymap) and keeps their owned form, replacing the previous menus.
  virtual void set_menus(std::vector<app_menu::Menu> /*menus*/, const keymap::Keymap& /*keymap*/) {}
  virtual std::optional<std::vector<app_menu::OwnedMenu>> get_menus() const { return std::nullopt; }
  // A menu is about to open.
  virtual void on_will_open_app_menu(Callback<void()> /*callback*/) {}
  // Whether an item's action can run now (false shows the item disabled).
  virtual void on_validate_app_menu_command(Callback<bool(const Action&)> /*callback*/) {}
  // An item was chosen (items of the first four system editing commands excepted).
  virtual void on_app_menu_action(Callback<void(const Action&)> /*callback*/) {}
  // Replaces the dock menu (kept with the same key equivalents and item indexes as the menus).
  virtual void set_dock_menu(std::vector<app_menu::MenuItem> /*items*/, const keymap::Keymap& /*keymap*/) {}
  // Records a document among the system's recently used ones.
  virtual void add_recent_document(const std::string& /*path*/) {}

  // ---- the application's own menu, where the platform shows none: the menus as set, each action
  // item with its index and key label, and the item callbacks reached by that index.
  virtual std::vector<menu_bar::ShownMenu> shown_menus() const { return {}; }
  virtual void perform_menu_item(size_t /*index*/) {}
  virtual bool validate_menu_item(size_t /*index*/) { return false; }
  virtual void menu_will_open() {}

  // ---- system services (zoda/platform/services.h). The defaults are the neutral answers of a
  // platform without them; those that return a task or a receiver answer an error at once.

  // Shows a notification; the user's answers go to the response callback.
  virtual Result<void> show_system_notification(SystemNotification /*notification*/) { return {}; }
  virtual void dismiss_system_notification(const SharedString& /*id*/) {}
  virtual void on_system_notification_response(Callback<void(SystemNotificationResponse)> /*callback*/) {}
  // A save prompt in `directory`, its name field filled with `suggested_name`.
  virtual oneshot::Receiver<NewPathPromptResult> prompt_for_new_path(std::string directory,
                                                                     std::optional<std::string> suggested_name);
  // Shows the path in the file manager.
  virtual void reveal_path(const std::string& /*path*/) {}
  // Opens the path with its default application.
  virtual void open_with_system(const std::string& /*path*/) {}
  // Makes this application the default handler of URLs of `scheme`.
  virtual task::Task<Result<void>> register_url_scheme(std::string scheme);
  // Stores a password for `url` (replacing the one stored before), reads it (none when there is
  // none), deletes it (an error when there is none).
  virtual task::Task<Result<void>> write_credentials(std::string url, std::string user, std::vector<uint8_t> password);
  virtual task::Task<Result<std::optional<Credentials>>> read_credentials(std::string url);
  virtual task::Task<Result<void>> delete_credentials(std::string url);
  // Whether the system prefers scroll bars that show only while scrolling.
  virtual bool should_auto_hide_scrollbars() { return false; }
  // Whether the system asks for reduced motion (true) or full motion (false); none when the
  // system does not say.
  virtual std::optional<bool> should_reduce_motion() { return std::nullopt; }
  // Keeps the machine from idle sleep until the guard is dropped.
  virtual Result<std::unique_ptr<IdleSleepGuard>> prevent_idle_sleep(std::string /*reason*/);
};

}  // namespace zoda::platform

namespace zoda {
using platform::FrameWaker;
using platform::WindowKind;
using platform::DummyKeyboardMapper;
}  // namespace zoda
