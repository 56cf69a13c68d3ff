// The headless window the kit's frame benchmarks draw in: the kit set up, one view of a fixed size
// on the test platform, and whole frames on demand (the view notified, a frame requested, the
// executors run until nothing is left).
#pragma once

#include <optional>
#include <utility>

#include "kit/base/init.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace kit_bench {

template <class V>
class SceneWindow {
 public:
  // `make(App&)` gives the view's entity.
  template <class Make>
  SceneWindow(zoda::Size<zoda::Pixels> size, Make make) {
    app_.update([](zoda::App& app) { dedo_rive::init(app); });
    handle_ = app_.open_window<V>([&](zoda::Window&, zoda::App& app) {
      view_ = make(app);
      return *view_;
    });
    app_.platform_window(*handle_).simulate_resize(size, 1.0f);
  }

  void frame() {
    app_.update([&](zoda::App& app) { app.notify(view_->entity_id()); });
    app_.platform_window(*handle_).simulate_frame_request();
    app_.run_until_parked();
  }

  zoda_test::TestApp& app() { return app_; }
  zoda::WindowHandle<V> handle() const { return *handle_; }

 private:
  zoda_test::TestApp app_;
  std::optional<zoda::Entity<V>> view_;
  std::optional<zoda::WindowHandle<V>> handle_;
};

}  // namespace kit_bench
