// A script application drawn through the materializer on the test platform: its folder holds the
// test's main.js, its view is mounted in a shell root, and the test gives input as the platform
// would and reads what the frame drew, what the script recorded and what was logged.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kit/base/init.h"
#include "kit/shell/app/application.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/temp_tree.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/platform/input.h"
#include "zoda/platform/keystroke.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/platform.h"

namespace shell_test {

class ScriptWindow {
 public:
  using Root = rizi_vivuz::root::ShellRoot;
  using View = rizi_vivuz::view::ScriptView;

  ScriptWindow() {
    rizi_vivuz::materialize::install();
    t.update([](zoda::App& app) { dedo_rive::init(app); });
  }
  ~ScriptWindow() {
    view.reset();
    root.reset();
    if (handle)
      t.update([&](zoda::App& app) {
        (void)app.update_window(*handle, [](zoda::AnyView, zoda::Window& w, zoda::App&) { w.remove_window(); });
      });
    t.run_until_parked();
    rt = {};
    t.dispatcher().shutdown();
    rizi_vivuz::view::build_view_port() = saved_build_;
    rizi_vivuz::view::materialize_port() = saved_materialize_;
  }
  ScriptWindow(const ScriptWindow&) = delete;
  ScriptWindow& operator=(const ScriptWindow&) = delete;

  // Loads `main` as the application's main.js, mounts it and draws the first frame.
  void open(std::string_view main, float width = 400, float height = 300, float scale = 1.0f) {
    std::ofstream(folder.at("main.js")) << main;
    handle = t.open_window<Root>([&](zoda::Window& window, zoda::App& app) {
      auto frame = scope::push(&window, &app, scope::Phase::Task, std::nullopt, rt.downgrade(), policy, {});
      auto type = qjs::load_app(*rt, folder.path(), "main.js");
      EXPECT_TRUE(type) << (type ? "" : type.error().message());
      auto object = qjs::construct(*rt, *type);
      EXPECT_TRUE(object) << (object ? "" : object.error().message());
      auto started = qjs::initialize(*rt, *object);
      EXPECT_TRUE(started) << (started ? "" : started.error().message());
      app_context = object->app();
      view = app.new_entity<View>([&](zoda::Context<View>&) { return View::make(rt, std::move(*object), policy); });
      root = app.new_entity<Root>([&](Root::Context& cx) {
        return Root::with_application(zoda::AnyView(*view), folder.path(), "main.js", policy, window, cx);
      });
      return *root;
    });
    platform().simulate_resize({zoda::px(width), zoda::px(height)}, scale);
    t.run_until_parked();
    draw();
  }

  zoda_test::TestPlatformWindow& platform() { return t.platform_window(*handle); }
  // A frame as the platform asks for one, and the work after it.
  void draw() {
    platform().simulate_frame_request();
    t.run_until_parked();
  }
  template <class F>
  void in_window(F&& f) {
    t.update([&](zoda::App& app) {
      (void)app.update_window(*handle, [&](zoda::AnyView, zoda::Window& w, zoda::App& a) { f(w, a); });
    });
  }
  // The script asks for a render (the next draw runs `render` again).
  void rerender() {
    t.update([&](zoda::App& app) { rizi_vivuz::view::mark_dirty(app, *view); });
    draw();
  }

  // ---- input, each followed by the work it causes and a frame
  void input(zoda::PlatformInput event) {
    (void)platform().simulate_input(std::move(event));
    t.run_until_parked();
    draw();
  }
  void move(float x, float y) { input(zoda::MouseMoveEvent{{zoda::px(x), zoda::px(y)}, std::nullopt, {}}); }
  void press(float x, float y, zoda::MouseButton button = zoda::MouseButton::Left) {
    input(zoda::MouseDownEvent{button, {zoda::px(x), zoda::px(y)}, {}, 1});
  }
  void release(float x, float y, zoda::MouseButton button = zoda::MouseButton::Left) {
    input(zoda::MouseUpEvent{button, {zoda::px(x), zoda::px(y)}, {}, 1});
  }
  void click(float x, float y, zoda::MouseButton button = zoda::MouseButton::Left) {
    move(x, y);
    press(x, y, button);
    release(x, y, button);
  }
  void key(std::string_view keystroke, bool held = false) {
    zoda::KeyDownEvent down{*zoda::Keystroke::parse(keystroke)};
    down.is_held = held;
    input(down);
    input(zoda::KeyUpEvent{*zoda::Keystroke::parse(keystroke)});
  }

  // The JSON of `expression` evaluated in the application's own context, or its error.
  std::string eval(std::string_view expression) {
    auto r = eval_json(*rt, *app_context, expression);
    return r ? *r : "error: " + r.error();
  }

  // The colour of the topmost solid quad drawn over the point, as 0xRRGGBB, or none.
  std::optional<uint32_t> color_at(float x, float y) {
    std::optional<uint32_t> found;
    in_window([&](zoda::Window& w, zoda::App&) {
      const zoda::scene::Quad* top = nullptr;
      for (const zoda::scene::Quad& q : w.rendered_frame().scene.quads()) {
        const auto& b = q.bounds;
        const bool inside = x >= b.origin.x.value && x < b.origin.x.value + b.size.width.value &&
                            y >= b.origin.y.value && y < b.origin.y.value + b.size.height.value;
        if (!inside || q.background.tag != zoda::color::BackgroundTag::Solid || q.background.solid.a == 0) continue;
        if (!top || q.order >= top->order) top = &q;
      }
      if (!top) return;
      zoda::Rgba c = top->background.solid.to_rgb();
      auto byte = [](float v) { return static_cast<uint32_t>(v * 255.0f + 0.5f); };
      found = byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
    });
    return found;
  }
  // Whether a quad over the point has a border of that colour.
  bool border_at(float x, float y, uint32_t rgb) {
    bool found = false;
    in_window([&](zoda::Window& w, zoda::App&) {
      for (const zoda::scene::Quad& q : w.rendered_frame().scene.quads()) {
        const auto& b = q.bounds;
        const bool inside = x >= b.origin.x.value && x < b.origin.x.value + b.size.width.value &&
                            y >= b.origin.y.value && y < b.origin.y.value + b.size.height.value;
        if (!inside || q.border_widths.top.value <= 0) continue;
        zoda::Rgba c = q.border_color.to_rgb();
        auto byte = [](float v) { return static_cast<uint32_t>(v * 255.0f + 0.5f); };
        if ((byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b)) == rgb) found = true;
      }
    });
    return found;
  }

  zoda_test::TestApp t;
  TempTree folder;
  zoda::Rc<qjs::ShellRuntime> rt = isolated_runtime();
  zoda::Rc<rizi_vivuz::policy::Policy> policy = zoda::make_rc<rizi_vivuz::policy::Policy>();
  qjs::ApplicationContext* app_context = nullptr;
  std::optional<zoda::Entity<View>> view;
  std::optional<zoda::Entity<Root>> root;
  std::optional<zoda::WindowHandle<Root>> handle;

 private:
  rizi_vivuz::view::BuildView saved_build_ = rizi_vivuz::view::build_view_port();
  rizi_vivuz::view::MaterializeSnapshot saved_materialize_ = rizi_vivuz::view::materialize_port();
};

}  // namespace shell_test
