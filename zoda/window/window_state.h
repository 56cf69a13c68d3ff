// The fields of a `Window`, for the window's own sources (zoda/window/window.cpp and zoda/window/*.cpp).
// View code sees the methods of zoda/window/window.h only.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "zoda/element/identity.h"
#include "zoda/app/app.h"
#include "zoda/gestures/touch.h"
#include "zoda/inspector/conditional.h"
#include "zoda/style/layout_engine.h"
#include "zoda/platform/platform.h"
#include "zoda/profiler/profiler.h"
#include "zoda/base/small_vec.h"
#include "zoda/elements/image_cache.h"
#include "zoda/style/style.h"
#include "zoda/async/subscription_impl.h"
#include "zoda/async/task.h"
#include "zoda/window/window.h"
#include "zoda/window/a11y.h"
#include "zoda/window/frame/debug_overlay.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/input/key_dispatch.h"
#include "zoda/window/frame/paint_state.h"

namespace zoda::window {

using WindowCallbacks = subscription::SubscriberSet<subscription::Unit, Window::WindowCallback>;
using FocusCallbacks = subscription::SubscriberSet<subscription::Unit, Window::FocusCallback>;

// Runs the callbacks over a copy of the set's handle, so they may change the window; a callback
// that answers false is removed.
void run_window_callbacks(WindowCallbacks set, Window& window, App& app);

// Installs the callbacks through which the platform window reaches the window (callbacks.cpp).
void install_window_callbacks(platform::PlatformWindow& native, AnyWindowHandle handle, App& app);

// The frame-request callback's view of how fast input arrives: six invalidating inputs within
// 100 ms keep frames presented for a second.
struct InputRate {
  std::vector<Instant> recent_inputs;
  Duration rate_window = Duration::milliseconds(100);
  Instant sustain_until;
  Duration sustain_duration = Duration::seconds(1);
  uint32_t inputs_per_second = 60;

  // An input that invalidated the window arrived at `now`.
  void record_input(Instant now);
  bool is_in_burst(Instant now) const { return now < sustain_until; }
};

// What the window shares with its frame-request callback, which reaches it outside window
// updates.
struct FrameShared {
  bool needs_present = false;
  bool active = false;
  InputRate input_rate;
  // While the window is inactive and no input burst runs, frames come no closer than this.
  std::optional<Duration> min_frame_interval;
  std::vector<Callback<void(Window&, App&) &&>> next_frame_callbacks;
};

// A started time-out of held-back keystrokes; dropping it cancels the timer.
struct PendingInputTimeout {
  Task<void> task;
  Instant started_at;
};

// The keystrokes of an unfinished multi-keystroke binding, and the focus they were typed under.
struct PendingInput {
  dispatch::Keystrokes keystrokes;
  std::optional<FocusId> focus;
  std::optional<PendingInputTimeout> timer;
};

namespace detail {

struct WindowState {
  AnyWindowHandle handle;
  std::unique_ptr<platform::PlatformWindow> platform_window;
  std::optional<platform::DisplayId> display_id;
  std::shared_ptr<platform::PlatformAtlas> sprite_atlas;
  platform::FrameWaker frame_waker;

  // Accessibility: the tree state, whether the window may offer a tree at all, whether the frame
  // being drawn builds one, and the flag the platform's handlers set from any thread.
  A11y a11y;
  // Times the draws, presents, inputs and action handlers; made with the window.
  std::optional<profiler::WindowProfiler> profiler;
  bool a11y_disabled = false;
  bool a11y_building = false;
  std::shared_ptr<std::atomic<bool>> a11y_active = std::make_shared<std::atomic<bool>>(false);
  bool removed = false;
  WindowInvalidator invalidator;
  std::optional<AnyView> root;
  std::optional<AnyView> prompt;  // drawn over the root, in place of a drag or tooltip

  Size<Pixels> viewport_size;
  float scale_factor = 1.0f;
  platform::WindowAppearance appearance = platform::WindowAppearance::Light;
  Point<Pixels> mouse_position;
  bool hovered = false;
  platform::WindowVisibility visibility = platform::WindowVisibility::Visible;
  bool resizable = true;
  bool minimizable = true;

  std::optional<FocusId> focus;
  uint64_t focus_counter = 0;
  std::vector<FocusId> focus_lost_path;  // only while the focus-lost listeners run
  PaintState paint;

  // ---- frames
  std::optional<Frame> rendered_frame;  // made with the window, never absent afterwards
  std::optional<Frame> next_frame;
  std::optional<layout_engine::LayoutEngine> layout_engine{std::in_place};  // lent out while computing
  Rc<FrameShared> shared = make_rc<FrameShared>();
  AccessedSet dirty_views;  // views to render again in this draw
  bool refreshing = false;
  // This draw began refreshing: every view renders, self-contained cached views too. (An
  // enclosing view that renders sets `refreshing` only for the views it encloses.)
  bool redrawing_whole = false;
  uint64_t draw_count = 0;
  std::optional<std::pair<Size<Pixels>, float>> rendered_geometry;
  HitTest mouse_hit_test;
  std::optional<HitboxId> hover_override_hitbox;
  HitboxId next_hitbox_id = 0;
  // A rectangle an element asked its scrolling ancestor to bring into view, until one takes it.
  std::optional<Bounds<Pixels>> requested_autoscroll;
  uint64_t next_tooltip_id = 0;

  // ---- input
  Modifiers modifiers;
  bool capslock = false;
  InputModality input_modality = InputModality::Mouse;
  bool default_prevented = false;  // of the event being dispatched
  // The pointer gesture in progress: one bit per held button (bit n for `MouseButton` n), and
  // the listeners registered for it (mouse_listeners.cpp), dropped when the last button is up.
  uint8_t held_buttons = 0;
  std::vector<std::optional<MouseListener>> gesture_listeners;
  std::optional<Window::KeyDispatch> key_dispatch;
  // ---- keys (key_input.cpp)
  std::optional<PendingInput> pending_input;
  WindowCallbacks pending_input_observers;
  // The pending-input observers still have to hear that the input was dropped.
  bool pending_input_cleared = false;
  Modifiers tap_modifiers;  // as the key path last saw them
  bool tap_interrupted = false;  // the next release of a modifier is no tap
  std::optional<std::pair<Bounds<Pixels>, uint64_t>> tooltip_bounds;
  std::optional<Bounds<Pixels>> recorded_bounds;
  std::optional<std::array<uint8_t, 4>> text_input_configuration;
  bool accepts_text_input = false;
  // ---- touch (touch.cpp)
  gestures::TouchGestureRecognizer gesture_recognizer;
  std::optional<Task<void>> long_press_timer;
  std::optional<EntityId> long_press_owner;  // the view that took the current long press
  // The last 1,000 draw durations, the frames drawn, and the panel that shows them.
  debug_overlay::DebugFrameOverlay debug_overlay;

  FocusCallbacks focus_listeners;
  WindowCallbacks focus_lost_listeners;
  WindowCallbacks bounds_observers;
  WindowCallbacks appearance_observers;
  WindowCallbacks activation_observers;
  WindowCallbacks hover_observers;
  WindowCallbacks visibility_observers;

  // ---- element ids and element context stacks
  SmallVec<ElementId, 32> element_id_stack;
  // The paths of the stack's first entries (`element_id_paths[i]` ends with `element_id_stack[i]`),
  // filled as paths are asked for: an element's path then costs the look-up of its own id. Pops
  // shorten it; whoever replaces the stack clears it.
  SmallVec<element::GlobalElementId, 32> element_id_paths;
  std::optional<AnyEntity> inspector;
  std::optional<bool> inspector_picking;  // read at the start of a draw, for its length
  std::vector<style::TextStyleRefinement> text_style_stack;
  std::vector<EntityId> rendered_entity_stack;
  std::vector<Point<Pixels>> element_offset_stack;
  std::vector<scene::ContentMask<Pixels>> content_mask_stack;
  std::vector<element::img::AnyImageCache> image_cache_stack;
  SmallVec<Pixels, 8> rem_size_override_stack;
  Pixels rem_size = px(16);
  float element_opacity = 1.0f;
  // Counts the changes to what paint operations turn into device pixels: the content mask stack,
  // the element opacity, the scale factor and the viewport. Whatever sets them counts one.
  uint64_t paint_context_changes = 0;
  // The device-pixel content mask of the last paint operation, and the count it was made at:
  // operations one after another mostly share it.
  uint64_t device_mask_changes = UINT64_MAX;
  scene::ContentMask<ScaledPixels> device_mask;

  Frame& next() { return *next_frame; }
  Frame& rendered() { return *rendered_frame; }
};

}  // namespace detail

}  // namespace zoda::window
