// The windows of a platform started headless: they have a size and take a root view like any
// other, and their frames are built in full (layout, prepaint, paint into the scene), but no X
// window, GL context or renderer exists behind them and no frame is ever rasterised. Glyph and
// image tiles are asked of their producers for their sizes and their pixels dropped. They are
// never on a display, never active and never ask for frames themselves: whoever opened one
// draws it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zoda/platform/platform.h"

namespace zoda_linux::offscreen_window {

using zoda::Bounds;
using zoda::Callback;
using zoda::Pixels;
using zoda::Point;
using zoda::Size;
using zoda::platform::FrameRequest;
using zoda::platform::WindowAppearance;
using zoda::platform::WindowBounds;
using zoda::platform::WindowVisibility;

class OffscreenWindow final : public zoda::PlatformWindow {
 public:
  explicit OffscreenWindow(zoda::platform::WindowParams params);
  ~OffscreenWindow() override;

  // The frames handed over to be shown, and the primitives of the last one.
  uint64_t frames_drawn() const { return frames_drawn_; }
  size_t last_primitive_count() const { return last_primitives_; }

  Bounds<Pixels> bounds() const override { return bounds_; }
  WindowBounds window_bounds() const override { return WindowBounds{WindowBounds::Kind::Windowed, bounds_}; }
  Size<Pixels> content_size() const override { return bounds_.size; }
  float scale_factor() const override { return 1.0f; }
  WindowAppearance appearance() const override { return WindowAppearance::Light; }
  std::shared_ptr<zoda::PlatformDisplay> display() const override { return nullptr; }
  Point<Pixels> mouse_position() const override { return {}; }
  bool is_active() const override { return false; }
  bool is_hovered() const override { return false; }
  WindowVisibility visibility() const override { return WindowVisibility::Occluded; }
  void activate() override {}
  void set_title(const std::string& title) override { title_ = title; }
  std::string get_title() const override { return title_; }
  void titlebar_double_click(bool, bool) override {}
  std::shared_ptr<zoda::platform::PlatformAtlas> sprite_atlas() override { return atlas_; }
  void draw(const zoda::Scene& scene) override;
  zoda::Result<zoda::RgbaImage> render_to_image(const zoda::Scene& scene) override;
  void resize(Size<Pixels> content_size) override;

  void on_request_frame(Callback<void(FrameRequest)>) override {}
  void on_active_status_change(Callback<void(bool)>) override {}
  void on_hover_status_change(Callback<void(bool)>) override {}
  void on_visibility_change(Callback<void(WindowVisibility)>) override {}
  void on_resize(Callback<void(Size<Pixels>, float)> callback) override { resized_ = std::move(callback); }
  void on_moved(Callback<void()>) override {}
  void on_should_close(Callback<bool()>) override {}
  void on_close(Callback<void() &&>) override {}
  void on_appearance_changed(Callback<void()>) override {}
  void on_move_tab_to_new_window(Callback<void()>) override {}
  void on_merge_all_windows(Callback<void()>) override {}
  void on_select_previous_tab(Callback<void()>) override {}
  void on_select_next_tab(Callback<void()>) override {}
  void on_toggle_tab_bar(Callback<void()>) override {}
  void on_input(Callback<zoda::DispatchEventResult(zoda::PlatformInput)>) override {}

 private:
  Bounds<Pixels> bounds_;
  std::string title_;
  std::shared_ptr<zoda::platform::PlatformAtlas> atlas_;
  Callback<void(Size<Pixels>, float)> resized_;
  uint64_t frames_drawn_ = 0;
  size_t last_primitives_ = 0;
};

}  // namespace zoda_linux::offscreen_window

namespace zoda_linux {
using offscreen_window::OffscreenWindow;
}
