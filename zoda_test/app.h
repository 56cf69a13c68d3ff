// The App of headless tests: built on the test thread over a TestPlatform, with the test
// dispatcher's virtual clock.
//
//   zoda_test::TestApp t;
//   auto counter = t.update([](App& app) { return app.new_entity<Counter>(...); });
//   t.run_until_parked();
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "zoda/app/app.h"
#include "zoda_test/dispatcher.h"
#include "zoda_test/expect_fatal.h"
#include "zoda_test/platform.h"

namespace zoda_test::app {

class TestApp {
 public:
  explicit TestApp(uint64_t seed = TestDispatcher::seed_from_env());
  // The App over a platform whose text system is `text_system` (real fonts, say).
  explicit TestApp(std::shared_ptr<zoda::platform::PlatformTextSystem> text_system,
                   uint64_t seed = TestDispatcher::seed_from_env());
  ~TestApp();
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  // Runs `f(App&)` as one update of the App (its effects are flushed when it ends).
  template <class F>
  decltype(auto) update(F&& f) {
    auto app = cell()->borrow_mut();
    return app->update(std::forward<F>(f));
  }
  // Runs `f(App&)` with the App borrowed but outside any update, as the launch callback does.
  template <class F>
  decltype(auto) with_app(F&& f) {
    auto app = cell()->borrow_mut();
    return std::forward<F>(f)(*app);
  }
  template <class F>
  decltype(auto) read(F&& f) const {
    auto app = cell()->borrow();
    return std::forward<F>(f)(*app);
  }

  // Opens a window whose root view `build(Window&, App&) -> Entity<V>` makes; a failure is fatal.
  template <class V, class F>
  zoda::WindowHandle<V> open_window(F&& build, zoda::WindowOptions options = {}) {
    auto app = cell()->borrow_mut();
    zoda::Result<zoda::WindowHandle<V>> handle = app->template open_window<V>(std::move(options), std::forward<F>(build));
    if (!handle) zoda::fatal("a test window did not open: " + handle.error().to_string());
    return *handle;
  }

  // Runs `f(Window&, App&)` as one update inside the window; false when the window is gone.
  template <class F>
  bool in_window(const zoda::AnyWindowHandle& handle, F&& f) {
    return update([&](zoda::App& app) {
      return app.update_window(handle, [&](auto, zoda::Window& window, zoda::App& inner) { f(window, inner); })
          .has_value();
    });
  }
  // The platform asks the window for a frame and the work that follows runs; whether the window
  // drew one.
  bool frame(const zoda::AnyWindowHandle& handle);

  void run_until_parked() { dispatcher_->run_until_parked(); }
  void advance_clock(zoda::Duration by) { dispatcher_->advance_clock(by); }

  TestPlatform& platform() const { return *platform_; }
  TestDispatcher& dispatcher() const { return *dispatcher_; }
  const zoda::Rc<zoda::AppCell>& cell() const { return application_->cell(); }
  // The platform window of an open window.
  TestPlatformWindow& platform_window(const zoda::AnyWindowHandle& handle) const;
  // Drops the App; only the handles that outlived it remain.
  void drop_app() { application_.reset(); }
  // Installs the application's embedded files (and the SVG renderer that reads them).
  void set_assets(std::shared_ptr<zoda::assets::AssetSource> source) {
    application_ = std::move(*application_).with_assets(std::move(source));
  }

 private:
  UiThreadScope ui_thread_;
  std::shared_ptr<TestDispatcher> dispatcher_;
  std::shared_ptr<TestPlatform> platform_;
  std::optional<zoda::Application> application_;
};

}  // namespace zoda_test::app

namespace zoda_test {
using app::TestApp;
}
