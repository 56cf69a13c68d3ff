// The framework's view of the operating system: one `Platform` per process (application,
// displays, clipboard, prompts, power and keyboard events) and one `PlatformWindow` per native
// window. Implementations: zoda_linux (X11) and zoda_test (headless, in memory).
//
// Every operation is called on the main thread. Registrations (the `on_` operations) replace
// the callback stored before; the platform calls them on the main thread and never while it
// holds a lock of its own, so a callback may call back into the platform.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zoda/callback.h"
#include "zoda/error.h"
#include "zoda/fwd.h"
#include "zoda/geometry.h"
#include "zoda/platform/values.h"
#include "zoda/window/handle.h"

namespace zoda::oneshot {
template <class T>
class Receiver;
}

namespace zoda::platform {

// Text on the clipboard, with the framework's metadata (JSON) when it wrote the text itself.
struct ClipboardString {
  std::string text;
  std::optional<std::string> metadata;
  friend bool operator==(const ClipboardString&, const ClipboardString&) = default;
};

// Files on the clipboard, as paths.
struct ExternalPaths {
  std::vector<std::string> paths;
  friend bool operator==(const ExternalPaths&, const ExternalPaths&) = default;
};

using ClipboardEntry = std::variant<ClipboardString, ExternalPaths>;

// One clipboard content: its representations in order.
struct ClipboardItem {
  std::vector<ClipboardEntry> entries;

  static ClipboardItem new_string(std::string text);
  // The text of every string entry; when there is none, the paths of every path entry, joined
  // with nothing between them; nothing when that is empty too.
  std::optional<std::string> text() const;
  friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};

// What an open-paths prompt may choose, and the label of its confirm button.
struct PathPromptOptions {
  bool files = true;
  bool directories = false;
  bool multiple = false;
  std::optional<std::string> prompt;
};

// The answer of a path prompt: the chosen paths, nothing when cancelled, or an error.
using PathPromptResult = Result<std::optional<std::vector<std::string>>>;

// Everything needed to open a native window.
struct WindowParams {
  Bounds<Pixels> bounds;
  std::optional<std::string> title;
  std::optional<DisplayId> display_id;
  std::optional<std::string> app_id;
  bool focus = true;
  bool show = true;
  bool resizable = true;
  bool minimizable = true;
};

// What a window's frame callback is asked to do.
struct FrameRequest {
  bool force_render = false;
  bool require_presentation = false;
};

// A tile of a window's sprite atlas that holds one frame of a decoded image.
struct RenderImageParams {
  uint64_t image_id = 0;
  uint32_t frame_index = 0;
  friend bool operator==(const RenderImageParams&, const RenderImageParams&) = default;
};

// The key of an atlas tile. Glyph and SVG tiles join the image tiles with the renderer.
using AtlasKey = std::variant<RenderImageParams>;

// The renderer's store of rasterised tiles; shared, usable from any thread.
class PlatformAtlas {
 public:
  virtual ~PlatformAtlas() = default;
  virtual void remove(const AtlasKey& key) = 0;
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
};

class PlatformKeyboardLayout {
 public:
  virtual ~PlatformKeyboardLayout() = default;
  virtual std::string id() const = 0;
  virtual std::string name() const = 0;
};

// Key equivalents of the current layout; the keystroke operations come with the key system.
class PlatformKeyboardMapper {
 public:
  virtual ~PlatformKeyboardMapper() = default;
};

class PlatformWindow {
 public:
  virtual ~PlatformWindow() = default;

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
  // Asks for a frame; platforms whose frame source asks by itself keep this default.
  virtual void schedule_frame(FrameRequest /*request*/) {}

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
};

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
  virtual oneshot::Receiver<PathPromptResult> prompt_for_paths(PathPromptOptions options) = 0;

  virtual std::optional<ClipboardItem> read_from_clipboard() = 0;
  virtual void write_to_clipboard(ClipboardItem item) = 0;

  virtual ThermalState thermal_state() = 0;
  virtual std::unique_ptr<PlatformKeyboardLayout> keyboard_layout() = 0;
  virtual std::shared_ptr<PlatformKeyboardMapper> keyboard_mapper() = 0;

  // Answers whether the quit request was handled.
  virtual void on_quit(Callback<bool()> callback) = 0;
  virtual void on_system_sleep(Callback<void()> callback) = 0;
  virtual void on_system_wake(Callback<void()> callback) = 0;
  virtual void on_thermal_state_change(Callback<void()> callback) = 0;
  virtual void on_keyboard_layout_change(Callback<void()> callback) = 0;
};

}  // namespace zoda::platform

namespace zoda {
using platform::ClipboardItem;
}  // namespace zoda
