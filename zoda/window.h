// One window: the platform window it drives, its root view, focus, the observers of its
// bounds, activation, appearance and focus, and the invalidator that decides when it needs a
// frame. The application owns every window and lends it out for one update at a time
// (zoda/app.h); nothing else holds a `Window`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zoda/app/entity_map.h"
#include "zoda/callback.h"
#include "zoda/error.h"
#include "zoda/fwd.h"
#include "zoda/geometry.h"
#include "zoda/platform/values.h"
#include "zoda/rc.h"
#include "zoda/scene.h"
#include "zoda/shared_string.h"
#include "zoda/text_system/font.h"
#include "zoda/view.h"
#include "zoda/window/focus.h"
#include "zoda/window/handle.h"

namespace zoda::action {
class Action;
}
namespace zoda::platform::keystroke {
struct Keystroke;
}
namespace zoda::assets {
class RenderImage;
}
namespace zoda::style {
struct BoxShadow;
}
namespace zoda::text_system {
class WindowTextSystem;
}
namespace zoda::platform::atlas {
class PlatformAtlas;
}
namespace zoda::platform::text_system {
enum class TextRenderingMode : uint8_t;
}

namespace zoda::window {

using app::entity_map::AccessedSet;

struct WindowOptions {
  // Where and how the window opens; the primary display's default bounds when absent.
  std::optional<platform::WindowBounds> window_bounds;
  std::optional<std::string> title;
  std::optional<platform::DisplayId> display_id;
  std::optional<std::string> app_id;
  bool focus = true;
  bool show = true;
  bool resizable = true;
  bool minimizable = true;
};

// A keystroke as interceptors and observers see it. The key system gives it its keystroke,
// action and key-context types.
struct KeystrokeEvent {
  std::string keystroke;
  // False only when the keystroke went to text input without consulting the key bindings.
  bool consulted_bindings = true;
};

struct WindowFocusEvent {
  std::vector<FocusId> previous_focus_path;
  std::vector<FocusId> current_focus_path;
};

// Decides whether a window needs a frame: a dirty flag, the views to draw again, and whether a
// draw is running (notifications during a draw only mark the view). Shared between the window
// and the application, which invalidates the windows that last read a notified entity.
class WindowInvalidator {
 public:
  WindowInvalidator();

  // Records the view as dirty; unless the window is drawing, marks the window dirty and queues
  // a notification of the entity.
  void invalidate_view(EntityId id, App& app) const;
  bool is_dirty() const;
  void set_dirty(bool dirty) const;
  bool is_drawing() const;
  void set_drawing(bool drawing) const;
  bool is_view_dirty(EntityId id) const;
  AccessedSet take_dirty_views() const;
  friend bool ptr_eq(const WindowInvalidator& a, const WindowInvalidator& b) { return ptr_eq(a.state_, b.state_); }

 private:
  struct State {
    bool dirty = true;
    bool drawing = false;
    AccessedSet dirty_views;
  };
  Rc<RefCell<State>> state_;
};

// What a draw leaves to its caller: clearing the element arena once the frame is done with it.
struct [[nodiscard]] ArenaClearNeeded {
  void clear(App& app) const;
};

namespace detail {
struct WindowState;
struct PaintState;
}  // namespace detail

// A box as `Window::paint_quad` draws it, in logical pixels.
struct QuadParams {
  Bounds<Pixels> bounds;
  Corners<Pixels> corner_radii;
  Background background;
  Edges<Pixels> border_widths;
  Hsla border_color;
  scene::BorderStyle border_style = scene::BorderStyle::Solid;
};


class Window {
 public:
  using ui_thread_only = void;
  using WindowCallback = Callback<bool(Window&, App&)>;
  using FocusCallback = Callback<bool(const WindowFocusEvent&, Window&, App&)>;

  // Opens the platform window and builds the window around it; the platform's error otherwise.
  static Result<std::unique_ptr<Window>> new_window(AnyWindowHandle handle, WindowOptions options, App& app);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  AnyWindowHandle handle() const;
  WindowId window_id() const { return handle().window_id(); }
  const std::optional<AnyView>& root() const;
  void set_root(AnyView root);
  platform::PlatformWindow& platform_window() const;
  const WindowInvalidator& invalidator() const;

  // Asks the application to close the window at the end of the current update.
  void remove_window();
  bool is_removed() const;

  Bounds<Pixels> bounds() const;
  Size<Pixels> viewport_size() const;
  float scale_factor() const;
  platform::WindowAppearance appearance() const;
  std::optional<platform::DisplayId> display_id() const;
  bool is_window_active() const;
  // Brings the window to the front and gives it the input focus.
  void activate_window();

  // ---- focus

  std::optional<FocusId> focused_id() const;
  void focus(const FocusHandle& handle);
  // Drops the focus (and refreshes) when there is one.
  void blur();
  uint64_t focus_counter() const;

  // ---- frames

  // The next draw renders every view again.
  void refresh();
  bool is_refreshing() const;
  // Runs `callback` at the next frame.
  void on_next_frame(Callback<void(Window&, App&) &&> callback);
  // Dirty, drawn and not presented, or callbacks waiting for the next frame.
  bool needs_frame() const;
  // Draws one frame. Nothing renders yet: it takes the window's dirty state and records what the
  // frame read.
  ArenaClearNeeded draw(App& app);
  uint64_t draw_count() const;
  // Removes every frame of the image from the sprite atlas.
  Result<void> drop_image(std::shared_ptr<assets::RenderImage> image);

  // ---- actions and pending keystrokes

  // Dispatches the action from the focused element at the end of the current effect cycle; the
  // App's own listeners take part.
  void dispatch_action(std::unique_ptr<action::Action> action, App& app);
  // Whether something on the focus path or the App listens for the action.
  bool is_action_available(const action::Action& action, const App& app) const;
  // The keystrokes of a multi-keystroke binding typed so far.
  const std::vector<platform::keystroke::Keystroke>& pending_keystrokes() const;
  void set_pending_keystrokes(std::vector<platform::keystroke::Keystroke> keystrokes);
  void clear_pending_keystrokes();

  // ---- observers, each answering whether it stays

  Subscription observe_bounds(WindowCallback callback);
  Subscription observe_activation(WindowCallback callback);
  Subscription observe_appearance(WindowCallback callback);
  Subscription on_focus_lost(WindowCallback callback);
  // Inactive until the returned action runs.
  std::pair<Subscription, Callback<void()>> new_focus_listener(FocusCallback callback);
  std::pair<Subscription, Callback<void()>> new_focus_lost_listener(WindowCallback callback);

  // At the end of a frame, with the focus path and active state the replaced frame had: when
  // either changed, runs the focus-lost listeners if the focus went away, then the focus
  // listeners (a path is empty for an inactive window). Paths end with the focused element.
  void emit_focus_changes(const std::vector<FocusId>& previous_path, bool was_active,
                          const std::vector<FocusId>& current_path, App& app);

  // ==== painting (zoda/window/paint.cpp)
  // Vector and sprite primitives for the frame being built. They read the painting context
  // (content mask, element opacity, scale factor), round logical pixels to device pixels and
  // insert into `next_frame_scene()`.

  // The painting context: the innermost content mask (the whole viewport outside any), the
  // product of the painting ancestors' opacities, and the rem size.
  scene::ContentMask<Pixels> content_mask() const;
  float element_opacity() const;
  Pixels rem_size() const;
  void set_rem_size(Pixels rem_size);
  // Runs `f(Window&)` with the mask intersected with the current one pushed (nothing pushed for
  // none).
  template <class F>
  decltype(auto) with_content_mask(std::optional<scene::ContentMask<Pixels>> mask, F&& f) {
    bool pushed = mask.has_value();
    if (pushed) push_content_mask(*mask);
    PaintScopeExit pop{this, pushed ? &Window::pop_content_mask : nullptr};
    return f(*this);
  }
  // Runs `f(Window&)` with the element opacity multiplied by the factor (unchanged for none).
  template <class F>
  decltype(auto) with_element_opacity(std::optional<float> opacity, F&& f) {
    float saved = element_opacity();
    if (opacity) set_element_opacity(saved * *opacity);
    PaintScopeExit restore{this, nullptr, saved};
    return f(*this);
  }

  scene::Scene& next_frame_scene();
  const std::shared_ptr<platform::atlas::PlatformAtlas>& sprite_atlas() const;
  text_system::WindowTextSystem& text_system() const;
  platform::text_system::TextRenderingMode text_rendering_mode() const;
  void set_text_rendering_mode(platform::text_system::TextRenderingMode mode);

  // One to four quads: a box whose background is invisible is split into strips around its
  // interior so the hole is never shaded.
  void paint_quad(const QuadParams& quad);
  // The shadows of the list whose `inset` is false, or true, around or inside the element box.
  void paint_drop_shadows(const Bounds<Pixels>& bounds, const Corners<Pixels>& corner_radii,
                          std::span<const style::BoxShadow> shadows);
  void paint_inset_shadows(const Bounds<Pixels>& bounds, const Corners<Pixels>& corner_radii,
                           std::span<const style::BoxShadow> shadows);
  // The underline record for text at `origin`; the caller inserts it.
  scene::Underline underline(Point<Pixels> origin, Pixels width, const text_system::UnderlineStyle& style) const;
  void paint_strikethrough(Point<Pixels> origin, Pixels width, const text_system::StrikethroughStyle& style);
  void paint_path(scene::Path<Pixels> path, const Background& color);
  void paint_path(scene::Path<Pixels> path, Hsla color);
  // Runs `f(Window&)` with everything it paints clipped into one layer of the bounds (no layer
  // when the bounds lie outside the content mask); returns its result.
  template <class F>
  decltype(auto) paint_layer(const Bounds<Pixels>& bounds, F&& f) {
    bool pushed = push_paint_layer(bounds);
    PaintScopeExit pop{this, pushed ? &Window::pop_paint_layer : nullptr};
    return f(*this);
  }

  // Sprites from the atlas, rasterised on the first use of their key. Errors of the text system,
  // the atlas and the SVG renderer are returned; nothing is painted then.
  Result<void> paint_glyph(Point<Pixels> origin, FontId font_id, GlyphId glyph_id, Pixels font_size, Hsla color);
  Result<void> paint_emoji_with_color(Point<Pixels> origin, FontId font_id, GlyphId glyph_id, Pixels font_size,
                                      Hsla color);
  // `bounds`: where the image may show; `image_bounds`: where the whole fitted image lies.
  Result<void> paint_image(const Bounds<Pixels>& bounds, const Bounds<Pixels>& image_bounds,
                           const Corners<Pixels>& corner_radii, std::shared_ptr<assets::RenderImage> image,
                           size_t frame_index, bool grayscale);
  // An icon rasterised at twice its shown size and centred on `bounds`; from `bytes` when given,
  // else from the application's assets by `path`.
  Result<void> paint_svg(const Bounds<Pixels>& bounds, const SharedString& path,
                         std::optional<std::span<const uint8_t>> bytes, const scene::TransformationMatrix& transformation,
                         Hsla color, App& app);
  // Removes every rasterisation of the icon and refreshes the window.
  void invalidate_svg(const SharedString& path);

  // ---- tasks

  // `f(AsyncWindowContext) -> Async<R>` as a foreground task of this window (zoda/app/async_app.h).
  template <class F>
  auto spawn(App& app, F f);

  // Platform reports: re-read the state and run the matching observers.
  void appearance_changed(App& app);
  void bounds_changed(App& app);
  // Re-reads the visibility; answers whether it changed.
  bool refresh_visibility(App& app);
  platform::WindowVisibility visibility() const;
  void activation_changed(bool active, App& app);

 private:
  explicit Window(std::unique_ptr<detail::WindowState> state);

  // ---- painting internals
  struct PaintScopeExit {
    Window* window;
    void (Window::*pop)();
    std::optional<float> opacity = std::nullopt;
    ~PaintScopeExit() {
      if (pop) (window->*pop)();
      if (opacity) window->set_element_opacity(*opacity);
    }
  };
  detail::PaintState& paint_state() const;
  void push_content_mask(const scene::ContentMask<Pixels>& mask);
  void pop_content_mask();
  void set_element_opacity(float opacity);
  bool push_paint_layer(const Bounds<Pixels>& bounds);
  void pop_paint_layer();

  std::unique_ptr<detail::WindowState> state_;
};

}  // namespace zoda::window

namespace zoda {
using window::ArenaClearNeeded;
using window::QuadParams;
using window::KeystrokeEvent;
using window::Window;
using window::WindowFocusEvent;
using window::WindowInvalidator;
using window::WindowOptions;
}  // namespace zoda
