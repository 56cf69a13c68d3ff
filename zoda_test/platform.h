// The headless platform of tests: everything the framework asks of the operating system, kept
// in memory, with triggers for what the system would otherwise do by itself (a keyboard layout
// change, sleep, a window resized by the user...). Executors run on the test dispatcher.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zoda/async/executor.h"
#include "zoda/async/oneshot.h"
#include "zoda/platform/platform.h"
#include "zoda/scene/scene.h"
#include "zoda/style/style.h"
#include "zoda/platform/atlas.h"
#include "zoda_test/dispatcher.h"

namespace zoda_test::platform {

using zoda::Bounds;
using zoda::Callback;
using zoda::Pixels;
using zoda::Point;
using zoda::Size;
using zoda::WindowId;
using zoda::platform::atlas::AtlasKey;
using zoda::platform::ClipboardItem;
using zoda::platform::DisplayId;
using zoda::platform::FrameRequest;
using zoda::platform::PathPromptOptions;
using zoda::platform::PathPromptResult;
using zoda::platform::ThermalState;
using zoda::platform::WindowAppearance;
using zoda::platform::WindowBounds;
using zoda::platform::WindowVisibility;

class TestDisplay final : public zoda::platform::PlatformDisplay {
 public:
  TestDisplay(DisplayId id, Bounds<Pixels> bounds, Bounds<Pixels> visible_bounds, float scale_factor)
      : id_(id), bounds_(bounds), visible_bounds_(visible_bounds), scale_factor_(scale_factor) {}
  DisplayId id() const override { return id_; }
  Bounds<Pixels> bounds() const override { return bounds_; }
  Bounds<Pixels> visible_bounds() const override { return visible_bounds_; }
  float scale_factor() const { return scale_factor_; }
  // None by default, as on a display the platform cannot identify.
  zoda::Result<std::array<uint8_t, 16>> uuid() const override {
    if (!uuid_) return PlatformDisplay::uuid();
    return *uuid_;
  }
  void set_uuid(std::optional<std::array<uint8_t, 16>> uuid) { uuid_ = uuid; }
  std::optional<double> refresh_rate() const override { return refresh_rate_; }
  void set_refresh_rate(std::optional<double> hertz) { refresh_rate_ = hertz; }

 private:
  DisplayId id_;
  std::optional<std::array<uint8_t, 16>> uuid_;
  std::optional<double> refresh_rate_;
  Bounds<Pixels> bounds_;
  Bounds<Pixels> visible_bounds_;
  float scale_factor_;
};

// Keeps its tiles in memory, one below the other in one texture per kind; counts the tiles it
// built and records the keys taken out of it.
class TestAtlas final : public zoda::platform::atlas::PlatformAtlas {
 public:
  zoda::Result<std::optional<zoda::AtlasTile>> get_or_insert_with(
      const AtlasKey& key, zoda::FnRef<zoda::platform::atlas::AtlasBuildResult()> build) override;
  void remove(const AtlasKey& key) override;
  void remove_svg(std::string_view path) override;

  std::vector<AtlasKey> removed() const;
  size_t tile_count() const;
  // How many tiles were built (producer calls that gave pixels).
  size_t build_count() const;
  bool contains(const AtlasKey& key) const;
  // The pixels a key's tile was built from.
  std::optional<zoda::AtlasPixels> pixels(const AtlasKey& key) const;

 private:
  struct Entry {
    zoda::AtlasTile tile;
    zoda::AtlasPixels pixels;
  };
  mutable std::mutex mutex_;
  std::unordered_map<AtlasKey, Entry> tiles_;
  std::vector<AtlasKey> removed_;
  size_t build_count_ = 0;
  uint32_t next_tile_id_ = 1;
  int32_t next_row_[3] = {0, 0, 0};
};

class TestKeyboardLayout final : public zoda::platform::PlatformKeyboardLayout {
 public:
  TestKeyboardLayout(std::string id, std::string name) : id_(std::move(id)), name_(std::move(name)) {}
  std::string id() const override { return id_; }
  std::string name() const override { return name_; }

 private:
  std::string id_;
  std::string name_;
};

// Remembers which layout it was made for, so tests can tell mappers apart.
class TestKeyboardMapper final : public zoda::platform::PlatformKeyboardMapper {
 public:
  explicit TestKeyboardMapper(std::string layout_id) : layout_id_(std::move(layout_id)) {}
  const std::string& layout_id() const { return layout_id_; }

 private:
  std::string layout_id_;
};

struct WindowRegistry;

class TestPlatformWindow final : public zoda::platform::PlatformWindow {
 public:
  TestPlatformWindow(WindowId id, zoda::platform::WindowParams params, std::shared_ptr<TestDisplay> display,
                     std::shared_ptr<WindowRegistry> registry);
  ~TestPlatformWindow() override;

  Bounds<Pixels> bounds() const override { return bounds_; }
  WindowBounds window_bounds() const override { return WindowBounds{kind_, bounds_}; }
  Size<Pixels> content_size() const override { return bounds_.size; }
  float scale_factor() const override { return scale_factor_; }
  WindowAppearance appearance() const override { return appearance_; }
  std::shared_ptr<zoda::platform::PlatformDisplay> display() const override { return display_; }
  Point<Pixels> mouse_position() const override { return mouse_position_; }
  bool is_active() const override { return active_; }
  bool is_hovered() const override { return hovered_; }
  WindowVisibility visibility() const override { return visibility_; }
  void activate() override;
  void set_title(const std::string& title) override { title_ = title; }
  std::string get_title() const override { return title_; }
  bool tab_bar_visible() const override { return tab_bar_visible_; }
  void titlebar_double_click(bool zoom_allowed, bool minimize_allowed) override;
  // The test atlas, unless the window was given another one to draw with.
  std::shared_ptr<zoda::platform::PlatformAtlas> sprite_atlas() override {
    return drawing_atlas_ ? drawing_atlas_ : atlas_;
  }
  void draw(const zoda::Scene& scene) override;
  zoda::Result<zoda::RgbaImage> render_to_image(const zoda::Scene& scene) override;
  void schedule_frame(FrameRequest request) override;
  bool is_subpixel_text_allowed() const override { return subpixel_text_allowed_; }
  void set_subpixel_text_allowed(bool allowed) { subpixel_text_allowed_ = allowed; }

  void on_request_frame(Callback<void(FrameRequest)> callback) override { request_frame_ = std::move(callback); }
  void on_active_status_change(Callback<void(bool)> callback) override { active_status_change_ = std::move(callback); }
  void on_hover_status_change(Callback<void(bool)> callback) override { hover_status_change_ = std::move(callback); }
  void on_visibility_change(Callback<void(WindowVisibility)> callback) override { visibility_change_ = std::move(callback); }
  void on_resize(Callback<void(Size<Pixels>, float)> callback) override { resize_ = std::move(callback); }
  void on_moved(Callback<void()> callback) override { moved_ = std::move(callback); }
  void on_should_close(Callback<bool()> callback) override { should_close_ = std::move(callback); }
  void on_close(Callback<void() &&> callback) override { close_ = std::move(callback); }
  void on_appearance_changed(Callback<void()> callback) override { appearance_changed_ = std::move(callback); }
  void on_move_tab_to_new_window(Callback<void()> callback) override { move_tab_to_new_window_ = std::move(callback); }
  void on_merge_all_windows(Callback<void()> callback) override { merge_all_windows_ = std::move(callback); }
  void on_select_previous_tab(Callback<void()> callback) override { select_previous_tab_ = std::move(callback); }
  void on_select_next_tab(Callback<void()> callback) override { select_next_tab_ = std::move(callback); }
  void on_toggle_tab_bar(Callback<void()> callback) override { toggle_tab_bar_ = std::move(callback); }
  void on_hit_test_window_control(Callback<std::optional<zoda::WindowControlArea>()> callback) override {
    hit_test_window_control_ = std::move(callback);
  }
  void on_input(Callback<zoda::DispatchEventResult(zoda::PlatformInput)> callback) override {
    input_ = std::move(callback);
  }

  void zoom() override;
  void minimize() override { ++minimizes_; }
  bool can_start_external_drag() const override { return external_drags_allowed_; }
  // Records the drag; refused unless external drags are allowed.
  bool start_external_drag(zoda::FileDragPaths paths) override;
  void toggle_fullscreen() override;
  void set_app_id(const std::string& app_id) override { app_id_ = app_id; }
  void set_background_appearance(zoda::platform::WindowBackgroundAppearance appearance) override {
    background_ = appearance;
  }
  zoda::platform::WindowBackgroundAppearance background_appearance() const override { return background_; }
  zoda::Result<void> map_window() override;
  // Server-side until a test sets client-side decorations with an inset and tiled sides.
  zoda::WindowDecorations window_decorations() const override { return decorations_; }
  void set_window_decorations(zoda::WindowDecorations decorations) { decorations_ = decorations; }
  void set_text_input_configuration(std::array<uint8_t, 4> settings) override {
    text_input_configurations_.push_back(settings);
  }
  void text_input_state_changed(bool disabled) override { text_input_state_changes_.push_back(disabled); }
  // What the window told of text input, oldest first.
  const std::vector<std::array<uint8_t, 4>>& text_input_configurations() const { return text_input_configurations_; }
  const std::vector<bool>& text_input_state_changes() const { return text_input_state_changes_; }
  // Counts its wakes in `frame_wakes`.
  zoda::platform::FrameWaker frame_waker() override;
  void a11y_set_handlers(zoda::platform::AccessibilityHandlers handlers) override { a11y_ = std::move(handlers); }
  zoda::Modifiers modifiers() const override { return modifiers_; }
  bool capslock() const override { return capslock_; }
  // Keeps every tree update (Boxes holding an accessibility::TreeUpdate).
  void a11y_tree_update(zoda::Box update) override { a11y_updates_.push_back(std::move(update)); }

  // ---- what the system would do
  void simulate_resize(Size<Pixels> size, float scale_factor);
  void simulate_move(Point<Pixels> origin);
  void simulate_activation(bool active);
  // What the keyboard reports as held now; the window reads it back when it is activated.
  void set_keyboard_state(zoda::Modifiers modifiers, bool capslock) {
    modifiers_ = modifiers;
    capslock_ = capslock;
  }
  void simulate_hover(bool hovered);
  void simulate_appearance(WindowAppearance appearance);
  void simulate_visibility(WindowVisibility visibility);
  // The user closes the window: asks should-close (when registered); answers whether it closed.
  bool simulate_close();
  void simulate_frame_request(FrameRequest request = {});
  void simulate_select_next_tab();
  void simulate_select_previous_tab();
  void simulate_merge_all_windows();
  void simulate_move_tab_to_new_window();
  void simulate_toggle_tab_bar();
  // Hands `input` to the input callback; none when nothing is registered.
  std::optional<zoda::DispatchEventResult> simulate_input(zoda::PlatformInput input);
  // The window-control area the framework answers for the pointer; none without a callback.
  std::optional<zoda::WindowControlArea> simulate_hit_test_window_control();

  // An assistive client starts listening: answers the initial tree (an empty Box without handlers).
  zoda::Box simulate_a11y_activation();
  void simulate_a11y_action(zoda::Box request);
  void simulate_a11y_deactivation();
  // Drops the handlers as a bridge does when it goes away.
  void drop_a11y_handlers() { a11y_ = {}; }

  // ---- what the framework did
  bool has_a11y_handlers() const { return static_cast<bool>(a11y_.initial_tree); }
  // The tree updates handed over so far, oldest first.
  std::vector<zoda::Box>& a11y_updates() { return a11y_updates_; }
  const std::string& title() const { return title_; }
  const zoda::platform::WindowParams& params() const { return params_; }
  size_t scheduled_frames() const { return scheduled_frames_; }
  // The frames drawn so far and the primitive count of the last one.
  size_t drawn_frames() const { return drawn_frames_; }
  size_t last_frame_primitives() const { return last_frame_primitives_; }
  size_t titlebar_double_clicks() const { return titlebar_double_clicks_; }
  size_t zooms() const { return zooms_; }
  size_t fullscreen_toggles() const { return fullscreen_toggles_; }
  size_t minimizes() const { return minimizes_; }
  size_t frame_wakes() const { return *frame_wakes_; }
  size_t maps() const { return maps_; }
  // Whether the window may hand drags to the system (false until set), and the drags it handed.
  void allow_external_drags(bool allowed) { external_drags_allowed_ = allowed; }
  const std::vector<zoda::FileDragPaths>& external_drags() const { return external_drags_; }
  const std::optional<std::string>& app_id() const { return app_id_; }
  // The next map_window fails with `error`.
  void fail_map(zoda::Error error) { map_error_ = std::move(error); }
  const TestAtlas& atlas() const { return *atlas_; }
  // Tiles go into `atlas` instead of the test atlas (a renderer's, to draw the frames for real).
  void use_sprite_atlas(std::shared_ptr<zoda::platform::PlatformAtlas> atlas) { drawing_atlas_ = std::move(atlas); }

 private:
  WindowId id_;
  zoda::platform::WindowParams params_;
  std::shared_ptr<TestDisplay> display_;
  std::shared_ptr<WindowRegistry> registry_;
  std::shared_ptr<TestAtlas> atlas_ = std::make_shared<TestAtlas>();
  std::shared_ptr<zoda::platform::PlatformAtlas> drawing_atlas_;
  Bounds<Pixels> bounds_;
  float scale_factor_;
  WindowAppearance appearance_ = WindowAppearance::Light;
  Point<Pixels> mouse_position_;
  bool active_ = false;
  bool hovered_ = false;
  zoda::WindowDecorations decorations_;
  bool tab_bar_visible_ = false;
  WindowVisibility visibility_ = WindowVisibility::Visible;
  std::string title_;
  size_t scheduled_frames_ = 0;
  size_t drawn_frames_ = 0;
  size_t last_frame_primitives_ = 0;
  size_t titlebar_double_clicks_ = 0;
  WindowBounds::Kind kind_ = WindowBounds::Kind::Windowed;
  size_t zooms_ = 0;
  size_t minimizes_ = 0;
  size_t fullscreen_toggles_ = 0;
  size_t maps_ = 0;
  bool external_drags_allowed_ = false;
  std::vector<zoda::FileDragPaths> external_drags_;
  std::shared_ptr<size_t> frame_wakes_ = std::make_shared<size_t>(0);
  std::optional<std::string> app_id_;
  std::optional<zoda::Error> map_error_;
  zoda::platform::AccessibilityHandlers a11y_;
  std::vector<zoda::Box> a11y_updates_;
  zoda::platform::WindowBackgroundAppearance background_ = zoda::platform::WindowBackgroundAppearance::Opaque;
  bool subpixel_text_allowed_ = false;
  zoda::Modifiers modifiers_;
  bool capslock_ = false;
  std::vector<std::array<uint8_t, 4>> text_input_configurations_;
  std::vector<bool> text_input_state_changes_;

  Callback<void(FrameRequest)> request_frame_;
  Callback<void(bool)> active_status_change_;
  Callback<void(bool)> hover_status_change_;
  Callback<void(WindowVisibility)> visibility_change_;
  Callback<void(Size<Pixels>, float)> resize_;
  Callback<void()> moved_;
  Callback<bool()> should_close_;
  Callback<void() &&> close_;
  Callback<void()> appearance_changed_;
  Callback<void()> move_tab_to_new_window_;
  Callback<void()> merge_all_windows_;
  Callback<void()> select_previous_tab_;
  Callback<void()> select_next_tab_;
  Callback<void()> toggle_tab_bar_;
  Callback<zoda::DispatchEventResult(zoda::PlatformInput)> input_;
  Callback<std::optional<zoda::WindowControlArea>()> hit_test_window_control_;
};

// The platform windows that are open, by window id.
struct WindowRegistry {
  std::map<uint64_t, TestPlatformWindow*> windows;
};

class TestPlatform final : public zoda::Platform {
 public:
  // Without a text system, a `TestTextSystem`.
  explicit TestPlatform(std::shared_ptr<TestDispatcher> dispatcher,
                        std::shared_ptr<zoda::platform::PlatformTextSystem> text_system = nullptr);
  ~TestPlatform() override;

  zoda::BackgroundExecutor background_executor() override { return background_; }
  zoda::ForegroundExecutor foreground_executor() override { return foreground_; }
  // A `TestTextSystem` (fixed advances, no font files) unless another was given.
  std::shared_ptr<zoda::platform::PlatformTextSystem> text_system() override { return text_system_; }
  // Calls `on_launch`, then runs until nothing is left to run.
  void run(Callback<void() &&> on_launch) override;
  void quit() override { ++quit_requests_; }
  void activate(bool) override { ++activations_; }
  void hide() override { hidden_ = true; }
  void hide_other_apps() override {}
  void unhide_other_apps() override {}

  std::vector<std::shared_ptr<zoda::PlatformDisplay>> displays() override;
  std::shared_ptr<zoda::PlatformDisplay> primary_display() override;
  std::optional<zoda::AnyWindowHandle> active_window() override { return active_window_; }
  zoda::Result<std::unique_ptr<zoda::PlatformWindow>> open_window(zoda::AnyWindowHandle handle,
                                                                  zoda::platform::WindowParams params) override;
  WindowAppearance window_appearance() override { return appearance_; }

  void open_url(const std::string& url) override { opened_urls_.push_back(url); }
  zoda::oneshot::Receiver<PathPromptResult> prompt_for_paths(PathPromptOptions options) override;

  std::optional<ClipboardItem> read_from_clipboard() override { return clipboard_; }
  // While reads are asynchronous, nothing can be had without waiting.
  std::optional<ClipboardItem> read_from_clipboard_without_waiting() override {
    return async_clipboard_reads_ ? std::nullopt : clipboard_;
  }
  // Answered at once, or (while reads are asynchronous) when the test says.
  zoda::oneshot::Receiver<zoda::platform::ClipboardRead> read_from_clipboard_async() override;
  void write_to_clipboard(ClipboardItem item) override { clipboard_ = std::move(item); }
  // Makes clipboard reads asynchronous, as on a platform whose clipboard belongs to another
  // program: they wait until `answer_clipboard_reads` or `fail_clipboard_reads`.
  void set_async_clipboard_reads(bool on) { async_clipboard_reads_ = on; }
  size_t pending_clipboard_reads() const { return clipboard_reads_.size(); }
  // Answers every waiting read with the clipboard as it is now.
  void answer_clipboard_reads();
  void fail_clipboard_reads(const std::string& reason);
  const std::optional<ClipboardItem>& clipboard() const { return clipboard_; }
  std::optional<ClipboardItem> read_from_primary() override { return primary_; }
  void write_to_primary(ClipboardItem item) override { primary_ = std::move(item); }

  ThermalState thermal_state() override { return thermal_state_; }
  // What set_should_reduce_motion gave; none at first, as on a system that does not say.
  std::optional<bool> should_reduce_motion() override { return reduce_motion_; }
  void set_cursor_style(zoda::style::CursorStyle style) override {
    cursor_style_ = style;
    ++cursor_style_requests_;
  }
  // The last cursor style the framework asked for.
  std::optional<zoda::style::CursorStyle> cursor_style() const { return cursor_style_; }
  size_t cursor_style_requests() const { return cursor_style_requests_; }
  void hide_cursor_until_mouse_moves() override { ++cursor_hides_; }
  // How often the framework asked to hide the pointer until it moves.
  size_t cursor_hides() const { return cursor_hides_; }
  std::unique_ptr<zoda::platform::PlatformKeyboardLayout> keyboard_layout() override;
  std::shared_ptr<zoda::platform::PlatformKeyboardMapper> keyboard_mapper() override;

  void on_quit(Callback<bool()> callback) override { quit_ = std::move(callback); }
  void on_system_sleep(Callback<void()> callback) override { sleep_ = std::move(callback); }
  void on_system_wake(Callback<void()> callback) override { wake_ = std::move(callback); }
  void on_thermal_state_change(Callback<void()> callback) override { thermal_state_change_ = std::move(callback); }
  void on_keyboard_layout_change(Callback<void()> callback) override { keyboard_layout_change_ = std::move(callback); }

  void set_menus(std::vector<zoda::Menu> menus, const zoda::keymap::Keymap& keymap) override;
  std::optional<std::vector<zoda::OwnedMenu>> get_menus() const override { return menus_; }
  void on_will_open_app_menu(Callback<void()> callback) override { will_open_menu_ = std::move(callback); }
  void on_validate_app_menu_command(Callback<bool(const zoda::Action&)> callback) override {
    validate_menu_command_ = std::move(callback);
  }
  void on_app_menu_action(Callback<void(const zoda::Action&)> callback) override { menu_action_ = std::move(callback); }

  // ---- set-up
  TestDispatcher& dispatcher() { return *dispatcher_; }
  // Replaces the displays; the first is the primary one.
  void set_displays(std::vector<std::shared_ptr<TestDisplay>> displays) { displays_ = std::move(displays); }
  void set_active_window(std::optional<zoda::AnyWindowHandle> window) { active_window_ = window; }
  void set_system_appearance(WindowAppearance appearance) { appearance_ = appearance; }
  // The system's reduced-motion setting from now on (none: the system does not say).
  void set_should_reduce_motion(std::optional<bool> reduce) { reduce_motion_ = reduce; }
  // What the keyboard reports as held from now on; windows opened later start with it.
  void set_keyboard_state(zoda::Modifiers modifiers, bool capslock) {
    keyboard_modifiers_ = modifiers;
    keyboard_capslock_ = capslock;
  }
  // The next open_window fails with `error`.
  void fail_next_window(zoda::Error error) { next_window_error_ = std::move(error); }
  // The next window opened fails to map itself with `error`.
  void fail_next_map(zoda::Error error) { next_map_error_ = std::move(error); }
  // Windows opened from now on put their tiles into `atlas` (see TestPlatformWindow::use_sprite_atlas).
  void set_window_atlas(std::shared_ptr<zoda::platform::PlatformAtlas> atlas) { window_atlas_ = std::move(atlas); }
  // The platform windows not yet released.
  size_t open_platform_windows() const { return windows_->windows.size(); }
  // The next path prompt answers this; an unscripted prompt is cancelled.
  void push_path_prompt_answer(PathPromptResult answer) { prompt_answers_.push_back(std::move(answer)); }

  // ---- what the system would do
  void simulate_keyboard_layout_change(std::string id, std::string name);
  void simulate_thermal_state(ThermalState state);
  void simulate_sleep();
  void simulate_wake();
  // Answers what the quit callback answered (false without one).
  bool simulate_quit_request();
  // A menu opens.
  void simulate_menu_open();
  // The platform validates an item's action (false without a callback).
  bool simulate_validate_menu_command(const zoda::Action& action);
  // The user chooses the action item with that title in the current menus: its system editing
  // command when it has one of the first four, else its action through the menu callback.
  // False when there is no such item.
  bool simulate_menu_choice(std::string_view title);
  // The menu callback with any action.
  void simulate_menu_action(const zoda::Action& action);

  // ---- what the framework did
  TestPlatformWindow* window(WindowId id) const;
  const std::vector<std::string>& opened_urls() const { return opened_urls_; }
  const std::vector<PathPromptOptions>& path_prompts() const { return path_prompts_; }
  size_t quit_requests() const { return quit_requests_; }
  size_t activations() const { return activations_; }
  bool hidden() const { return hidden_; }
  size_t launches() const { return launches_; }
  // The key equivalent shown for each action item of the last menus, by item title.
  const std::map<std::string, std::optional<zoda::Keystroke>, std::less<>>& menu_key_equivalents() const {
    return menu_key_equivalents_;
  }
  // The system editing commands sent by menu choices, in order.
  const std::vector<zoda::OsAction>& os_actions() const { return os_actions_; }

 private:
  std::shared_ptr<TestDispatcher> dispatcher_;
  zoda::BackgroundExecutor background_;
  zoda::ForegroundExecutor foreground_;
  std::shared_ptr<zoda::platform::PlatformTextSystem> text_system_;
  std::vector<std::shared_ptr<TestDisplay>> displays_;
  std::shared_ptr<WindowRegistry> windows_ = std::make_shared<WindowRegistry>();
  std::optional<zoda::AnyWindowHandle> active_window_;
  WindowAppearance appearance_ = WindowAppearance::Light;
  std::optional<zoda::Error> next_window_error_;
  std::optional<zoda::Error> next_map_error_;
  zoda::Modifiers keyboard_modifiers_;
  bool keyboard_capslock_ = false;
  std::shared_ptr<zoda::platform::PlatformAtlas> window_atlas_;
  std::optional<ClipboardItem> clipboard_;
  bool async_clipboard_reads_ = false;
  std::vector<zoda::oneshot::Sender<zoda::platform::ClipboardRead>> clipboard_reads_;
  std::optional<ClipboardItem> primary_;
  std::vector<std::string> opened_urls_;
  std::vector<PathPromptOptions> path_prompts_;
  std::deque<PathPromptResult> prompt_answers_;
  ThermalState thermal_state_ = ThermalState::Nominal;
  std::optional<bool> reduce_motion_;
  std::optional<zoda::style::CursorStyle> cursor_style_;
  size_t cursor_style_requests_ = 0;
  size_t cursor_hides_ = 0;
  std::string layout_id_ = "us";
  std::string layout_name_ = "English (US)";
  std::shared_ptr<TestKeyboardMapper> mapper_ = std::make_shared<TestKeyboardMapper>("us");
  size_t quit_requests_ = 0;
  size_t activations_ = 0;
  size_t launches_ = 0;
  bool hidden_ = false;

  Callback<bool()> quit_;
  Callback<void()> sleep_;
  Callback<void()> wake_;
  Callback<void()> thermal_state_change_;
  Callback<void()> keyboard_layout_change_;

  std::optional<std::vector<zoda::OwnedMenu>> menus_;
  std::map<std::string, std::optional<zoda::Keystroke>, std::less<>> menu_key_equivalents_;
  std::vector<zoda::OsAction> os_actions_;
  Callback<void()> will_open_menu_;
  Callback<bool(const zoda::Action&)> validate_menu_command_;
  Callback<void(const zoda::Action&)> menu_action_;
};

}  // namespace zoda_test::platform

namespace zoda_test {
using platform::TestAtlas;
using platform::TestDisplay;
using platform::TestKeyboardMapper;
using platform::TestPlatform;
using platform::TestPlatformWindow;
}  // namespace zoda_test
