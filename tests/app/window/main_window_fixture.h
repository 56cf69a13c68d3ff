// The main window's view over a window core with faked ports, under the root the application
// gives it, drawn on the headless test platform, with the pointer and keys driven through the
// platform window.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/root/shell_root.h"
#include "src/window/join.h"
#include "src/window/main_window.h"
#include "tests/app/forwarding_text_system.h"
#include "tests/app/window/window_fixture.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/platform.h"

namespace window_test {

using window::MainWindow;
using window::Rect;

// The test text system, noting every text laid out.
class NotingTextSystem final : public mirvo_test::ForwardingTextSystem {
 public:
  NotingTextSystem() : ForwardingTextSystem({".SystemUIFont", "Geist", ".VavMono"}) {}
  zoda::text_system::LineLayout layout_line(std::string_view text, zoda::Pixels size,
                                            std::span<const zoda::text_system::FontRun> runs) override {
    laid_out += std::string(text) + "\n";
    return ForwardingTextSystem::layout_line(text, size, runs);
  }

  std::string laid_out;
};

class MainWindowFixture : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    core_window = open(false);
    zoda::WindowOptions options;
    options.window_bounds = zoda::WindowBounds::windowed({{}, {zoda::px(900), zoda::px(600)}});
    handle = t.open_window<window::MainRoot>(
        [&](zoda::Window& window, zoda::App& app) {
          zoda::Entity<MainWindow> view = app.new_entity<MainWindow>([&](MainWindow::Context& cx) {
            MainWindow made{nullptr, cx.app().focus_handle()};
            made.attach(core_window, window, cx);
            return made;
          });
          return window::main_root(std::move(view), window, app);
        },
        std::move(options));
  }
  void TearDown() override {
    core_window.reset();
    WindowFixture::TearDown();
  }

  // Shows `text` as the layout and draws one frame.
  void show(std::string_view text) {
    auto parsed = layout::Node::parse(text);
    ASSERT_TRUE(parsed) << parsed.error();
    core_window->layout = std::move(*parsed);
    draw();
  }
  void draw() {
    draw_frame();
    t.run_until_parked();
  }
  // One frame, drawn before the work the last event left for later (such as a focus change) runs.
  // The faked drawing port does not notify the view when the core asks for a redraw, so every
  // frame draws the view anew, as it would after such a redraw.
  void draw_frame() {
    t.update([&](zoda::App& app) {
      (void)update_main(app, [](MainWindow&, zoda::Window&, MainWindow::Context& cx) { cx.notify(); });
      (void)app.update_window(*handle, [](zoda::AnyView, zoda::Window& w, zoda::App& inner) { w.draw(inner).clear(inner); });
    });
  }
  Rect bounds(const std::string& id) { return core_window->drawn(id).value_or(Rect{-1, -1, -1, -1}); }
  // The pointer and the keyboard, each event followed by a frame as the window would draw it.
  // Answers whether the event went on past the window's handlers.
  bool input(zoda::PlatformInput event) {
    const auto result = t.platform_window(*handle).simulate_input(std::move(event));
    t.run_until_parked();
    draw();
    return result && result->propagate;
  }
  // The event alone, with no frame after it: as the window takes events that come faster than
  // it draws.
  void between_frames(zoda::PlatformInput event) {
    (void)t.platform_window(*handle).simulate_input(std::move(event));
    t.run_until_parked();
  }
  bool move_to(float x, float y, bool left_held = false) {
    std::optional<zoda::MouseButton> held;
    if (left_held) held = zoda::MouseButton::Left;
    return input(zoda::MouseMoveEvent{{zoda::px(x), zoda::px(y)}, held, {}});
  }
  bool press(float x, float y) { return input(zoda::MouseDownEvent{zoda::MouseButton::Left, {zoda::px(x), zoda::px(y)}, {}, 1}); }
  bool release(float x, float y) { return input(zoda::MouseUpEvent{zoda::MouseButton::Left, {zoda::px(x), zoda::px(y)}, {}, 1}); }
  bool key(std::string_view name) {
    zoda::KeyDownEvent down;
    down.keystroke.key = std::string(name);
    return input(std::move(down));
  }
  // Gives the keyboard to the window's root box.
  void focus_root() {
    t.update([&](zoda::App& app) {
      (void)update_main(app, [](MainWindow& view, zoda::Window& window, MainWindow::Context&) { window.focus(view.focus_handle); });
    });
    draw();
  }
  // f(MainWindow&, Window&, MainWindow::Context&) on the window's view, found through its root;
  // false when the window or its view is gone.
  template <class F>
  bool update_main(zoda::App& app, F&& f) {
    bool found = false;
    (void)app.update_window(*handle, [&](zoda::AnyView root, zoda::Window& window, zoda::App& inner) {
      std::optional<zoda::Entity<MainWindow>> view = window::main_view(root, inner);
      if (!view) return;
      found = true;
      inner.update_entity(*view, [&](MainWindow& main, MainWindow::Context& cx) { f(main, window, cx); });
    });
    return found;
  }
  // The boxes of the last frame with that corner radius: the filled ones, or with a border
  // width the bordered ones (a border is painted apart from its box's fill), each once.
  std::vector<Rect> quads(float radius, float border = 0) {
    std::vector<Rect> seen;
    t.update([&](zoda::App& app) {
      (void)app.update_window(*handle, [&](zoda::AnyView, zoda::Window& window, zoda::App&) {
        for (const zoda::scene::Quad& q : window.rendered_frame().scene.quads()) {
          if (q.corner_radii.top_left.value != radius || q.border_widths.top.value != border) continue;
          if (border == 0 && !(q.background.solid.a > 0)) continue;
          const Rect r{q.bounds.origin.x.value, q.bounds.origin.y.value, q.bounds.size.width.value,
                       q.bounds.size.height.value};
          if (seen.empty() || seen.back().x != r.x || seen.back().y != r.y || seen.back().width != r.width ||
              seen.back().height != r.height)
            seen.push_back(r);
        }
      });
    });
    return seen;
  }
  // The cursor the window asked for last.
  std::optional<zoda::style::CursorStyle> cursor() { return t.platform().cursor_style(); }

  // Every text laid out so far, one line each.
  std::string painted_text() const { return texts->laid_out; }

  std::shared_ptr<NotingTextSystem> texts = std::make_shared<NotingTextSystem>();
  zoda_test::TestApp t{texts};
  std::shared_ptr<window::AppWindow> core_window;
  std::optional<window::MainWindowHandle> handle;
};

}  // namespace window_test
