// `ShellRoot`: the view at the root of every window surface that shows script content. It wraps
// the application's root view and draws above it the window-wide layers: the text-selection
// layer, the spin layer, the sheet, the dialogs, the toasts, the tooltip overlay and, on request,
// the frame-rate display. It owns the window's keyboard focus behaviour (Tab and Shift-Tab with
// focus traps, blurring on a background press, copying the window's text selection) and the
// application it mounts: dropping the root retires that application's generation and cancels its
// policy's tasks.
//
// Other code finds the root through the window's root view (`ShellRoot::update`,
// `ShellRoot::tooltip_overlay`). UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "kit/base/toast/toast_manager.h"
#include "kit/base/toast/toast_stack.h"
#include "kit/base/tooltip/tooltip_overlay.h"
#include "kit/fps/overlay.h"
#include "kit/shell/runtime/application_generation.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/base/shared_string.h"
#include "zoda/keymap/action.h"
#include "zoda/view.h"
#include "zoda/window/input/focus.h"

namespace rizi_vivuz::policy {
class Policy;
}
namespace dedo_rive::theme {
struct Theme;
}
namespace rizi_vivuz::view {
class ScriptView;
}
namespace rizi_vivuz::engine::quickjs {
class ShellRuntime;
}

namespace rizi_vivuz::root {

using zoda::AnyElement;
using zoda::App;
using zoda::Duration;
using zoda::Window;

ZODA_UNIT_ACTION(Tab, "shell_root::Tab");
ZODA_UNIT_ACTION(TabPrev, "shell_root::TabPrev");
ZODA_UNIT_ACTION(Copy, "shell_root::Copy");

inline constexpr Duration kToastEnter = Duration::milliseconds(400);
inline constexpr Duration kToastExit = Duration::milliseconds(200);
inline constexpr Duration kToastClock = Duration::milliseconds(50);
inline constexpr Duration kDefaultToastTimeout = Duration::seconds(5);
inline constexpr size_t kVisibleToasts = 3;
inline constexpr float kToastWidth = 320;
// Tab moves at most this many times past the first looking for a stop inside the active trap.
inline constexpr uint32_t kMaxTrapSteps = 100;
inline constexpr const char* kReloadToastId = "shell-reload";

// What a caller asks a toast to show.
struct ToastRequest {
  zoda::SharedString title;
  std::optional<std::string> description;
  std::optional<std::string> id;  // a generated one when none
  uint8_t level = 0;              // 0 info, 1 success, 2 warning, 3 error
  std::optional<Duration> timeout = kDefaultToastTimeout;  // none: until removed

  ToastRequest with_description(std::string text) && {
    description = std::move(text);
    return std::move(*this);
  }
  ToastRequest with_id(std::string text) && {
    id = std::move(text);
    return std::move(*this);
  }
};

// The application a root shows.
struct MountedApplication {
  zoda::Entity<view::ScriptView> view;
  std::filesystem::path root;
  std::string entry;
};

// The frame-rate display's request.
struct FpsHudOptions {
  std::optional<Duration> frame_budget;
  vave_vav::Anchor anchor = vave_vav::Anchor::TopRight;
  friend bool operator==(const FpsHudOptions&, const FpsHudOptions&) = default;
};

class DialogLayer;  // overlays.cpp

struct ActiveDialog {
  std::optional<zoda::WeakFocusHandle> restore_focus;
  zoda::AnyView content;
  zoda::FocusHandle focus_handle;
  bool escape_dismissable = true;
  bool backdrop_dismissable = true;
  // The view that draws the dialog, so that root frames in which it did not change replay it.
  std::optional<zoda::Entity<DialogLayer>> layer;
};

enum class SheetPlacement : uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };

class SheetLayer;  // overlays.cpp

struct ActiveSheet {
  std::optional<zoda::WeakFocusHandle> restore_focus;
  zoda::AnyView content;
  zoda::FocusHandle focus_handle;
  SheetPlacement placement = SheetPlacement::Right;
  // The view that draws the sheet, so that root frames in which it did not change replay it.
  std::optional<zoda::Entity<SheetLayer>> layer;
};

using Toasts = dedo_rive::ToastManager<zoda::SharedString, ToastRequest>;

// What the toast layer shows of one toast.
struct ToastCard {
  zoda::SharedString id;
  zoda::SharedString title;
  std::optional<zoda::SharedString> description;
  uint8_t level = 0;
  friend bool operator==(const ToastCard&, const ToastCard&) = default;
};
class ToastLayer;  // overlays.cpp
class OverlayStack;  // overlays.cpp

// Whether overlays may change now: not while a script renders or lays out (then a warning names
// the operation and the phase).
bool overlay_mutation_allowed(std::string_view name);

class ShellRoot {
 public:
  using ui_thread_only = void;
  using Context = zoda::Context<ShellRoot>;

  ShellRoot(zoda::AnyView view, Window& window, Context& cx);
  // A root around a loaded application: `view` is its root script view.
  static ShellRoot with_application(zoda::AnyView view, std::filesystem::path root, std::string entry,
                                    zoda::Rc<policy::Policy> policy, Window& window, Context& cx);
  ShellRoot(ShellRoot&&) noexcept = default;
  ShellRoot& operator=(ShellRoot&&) noexcept = default;

  AnyElement render(Window& window, Context& cx);

  // f(ShellRoot&, Window&, Context&) inside an update of the window's root view when it is a
  // ShellRoot; none (and nothing runs) otherwise. A void f gives std::monostate.
  template <class F>
  static auto update(Window& window, App& app, F&& f);
  static std::optional<zoda::Entity<dedo_rive::TooltipOverlay>> tooltip_overlay(const Window& window, const App& app);

  void set_fit_content(bool on, Context& cx);

  // ---- dialogs, sheet and toasts (overlays.cpp)
  void open_dialog_with(zoda::AnyView content, bool escape_dismissable, bool backdrop_dismissable, Window& window,
                        Context& cx);
  bool close_dialog(Window& window, Context& cx);
  // How many dialogs it closed: 0 when refused or none was open.
  size_t close_all_dialogs(Window& window, Context& cx);
  void open_sheet(SheetPlacement placement, zoda::AnyView content, Window& window, Context& cx);
  bool close_sheet(Window& window, Context& cx);
  void push_toast(ToastRequest request, Window& window, Context& cx);
  bool remove_toast(std::string_view id, Context& cx);
  void clear_toasts(Context& cx);
  // The shell host's word on a reload: a failure shows the "Reload failed" toast with the error's
  // text (replacing an earlier one), a success removes it.
  void report_reload(const std::optional<std::string>& failure, Window& window, Context& cx);
  // One 50 ms step of the toast clock.
  void tick_toasts(Context& cx);

  // ---- the frame-rate display
  void show_fps_monitor(FpsHudOptions options, Context& cx);
  bool hide_fps_monitor(Context& cx);

  // ---- focus and copying
  static void cycle_focus(bool forward, Window& window, App& app);
  static void blur_on_background_press(Window& window, App& app);
  // The trimmed selection to the clipboard; false when there was nothing to copy.
  static bool copy_selection(Window& window, App& app);

  const zoda::AnyView& view() const { return view_; }
  const std::optional<MountedApplication>& application() const { return application_; }
  const std::optional<zoda::Rc<policy::Policy>>& policy() const { return release_.policy; }
  const runtime::ApplicationGenerationRef& generation() const { return release_.generation; }
  const std::vector<ActiveDialog>& dialogs() const { return dialogs_; }
  const std::optional<ActiveSheet>& sheet() const { return sheet_; }
  const Toasts& toasts() const { return toasts_; }
  const dedo_rive::ToastStackCells& toast_stack() const { return toast_stack_; }
  const std::optional<FpsHudOptions>& fps_hud() const { return fps_hud_; }
  const zoda::FocusHandle& focus_handle() const { return focus_handle_; }
  bool fit_content() const { return fit_content_; }
  // The toasts the stack shows, in queue order: the newest three settled ones and every leaving one.
  std::vector<const dedo_rive::ManagedToast<zoda::SharedString, ToastRequest>*> visible_toasts() const;

 private:
  // What the root gives up when it goes: the view's spins are forgotten, the generation retired
  // and the policy's tasks cancelled. Moving disarms the source.
  struct Release {
    zoda::EntityId view;
    runtime::ApplicationGenerationRef generation;
    std::optional<zoda::Rc<policy::Policy>> policy;
    zoda::WeakRc<engine::quickjs::ShellRuntime> runtime;  // the mounted view's, for its records
    bool armed = false;
    Release() = default;
    Release(Release&& other) noexcept;
    Release& operator=(Release&& other) noexcept;
    ~Release();
  };

  // The layers above the application as one view; registers the overlays' traps in every frame.
  AnyElement overlay_stack(Window& window, Context& cx);
  // Starts the toast clock's 50 ms steps unless they run; they stop with the last toast.
  void run_toast_clock(Context& cx);
  // Hands the overlay stack the layers it shows, after any change to them.
  void sync_overlay_stack(App& app);
  zoda::Entity<SheetLayer> make_sheet_layer(const ActiveSheet& sheet, Context& cx);
  zoda::Entity<DialogLayer> make_dialog_layer(const ActiveDialog& dialog, Context& cx);
  // Tells the topmost dialog's layer whether it is still the topmost one.
  void set_topmost_dialog(bool topmost, App& app);
  // Hands the toasts now shown to the toast layer, which draws again only when they changed.
  void sync_toast_layer(Context& cx);
  void make_toast_layer(Context& cx);

  zoda::AnyView view_;
  std::optional<MountedApplication> application_;
  std::vector<ActiveDialog> dialogs_;
  std::optional<ActiveSheet> sheet_;
  Toasts toasts_{kToastEnter, kToastExit};
  dedo_rive::ToastStackCells toast_stack_;
  uint64_t next_toast_ = 0;
  bool toast_clock_ = false;  // its steps are running
  std::optional<zoda::Entity<dedo_rive::TooltipOverlay>> tooltip_;
  // The toast stack, a view of its own that draws again only when the shown toasts change.
  std::optional<zoda::Entity<ToastLayer>> toast_layer_;
  // The sheet, dialogs, toasts, tooltip and frame-rate display as one cached view: a root frame
  // in which none of them changed replays them at once.
  std::optional<zoda::Entity<OverlayStack>> overlay_stack_;
  std::optional<FpsHudOptions> fps_hud_;
  zoda::FocusHandle focus_handle_;
  bool fit_content_ = false;
  Release release_;  // last: it runs before the fields above are released
};

// How a tooltip comes in: a first show rises by 4 px and fades in over 150 ms; moving on along
// the same row (tops less than 10 px apart) slides over 200 ms from the previous anchor's centre
// (`slide_from` px); moving to another row shows it without motion.
enum class TooltipMotion : uint8_t { Enter, Slide, Still };
struct TooltipMove {
  TooltipMotion kind = TooltipMotion::Enter;
  float slide_from = 0;
};
TooltipMove tooltip_motion(std::optional<zoda::Bounds<zoda::Pixels>> previous, zoda::Bounds<zoda::Pixels> anchor);

// A script view drawn as a sheet's or a dialog's content asks its script again in this frame.
void rebuild_script_overlay(const zoda::AnyView& content, App& app);

// The materializer's spin layer, installed by the materializer: it registers a view as a spin
// root, draws the view's spinning paths and forgets them. Empty: no spin layer is drawn.
struct SpinLayerPort {
  void (*insert_root)(zoda::EntityId view) = nullptr;
  std::optional<AnyElement> (*layer)(zoda::EntityId view, Window& window, App& app) = nullptr;
  void (*forget)(zoda::EntityId view) = nullptr;
};
SpinLayerPort& spin_layer_port();

// Key bindings in the context "ShellRoot": Tab, Shift-Tab, and the copy on Ctrl+Shift+C, and on
// Ctrl+C where no terminal holds the focus (a terminal program always receives its Ctrl-C).
// A focused terminal keeps every one of these keys: its program gets Tab and Shift-Tab, and its own
// bindings decide what Ctrl+Shift+C does there.
inline constexpr const char* kKeysContext = "ShellRoot && !Terminal";
inline constexpr const char* kCopyContext = "ShellRoot && !Terminal";

template <class F>
auto ShellRoot::update(Window& window, App& app, F&& f) {
  using R = std::invoke_result_t<F&, ShellRoot&, Window&, Context&>;
  using Out = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  std::optional<Out> out;
  const std::optional<zoda::AnyView>& root = window.root();
  if (!root) return out;
  std::optional<zoda::Entity<ShellRoot>> entity = root->template downcast<ShellRoot>();
  if (!entity) return out;
  entity->update(app, [&](ShellRoot& r, Context& cx) {
    if constexpr (std::is_void_v<R>) {
      f(r, window, cx);
      out.emplace();
    } else {
      out.emplace(f(r, window, cx));
    }
  });
  return out;
}

}  // namespace rizi_vivuz::root
