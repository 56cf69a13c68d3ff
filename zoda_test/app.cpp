#include "zoda_test/app.h"

namespace zoda_test::app {

TestApp::TestApp(uint64_t seed) : TestApp(nullptr, seed) {}

TestApp::TestApp(std::shared_ptr<zoda::platform::PlatformTextSystem> text_system, uint64_t seed)
    : dispatcher_(std::make_shared<TestDispatcher>(seed)),
      platform_(std::make_shared<TestPlatform>(dispatcher_, std::move(text_system))),
      application_(zoda::Application::with_platform(platform_)) {}

TestApp::~TestApp() {
  application_.reset();  // windows, entities and tasks go while the platform and dispatcher still exist
  // Work still queued may hold executors, and through them the dispatcher: drop it.
  dispatcher_->shutdown();
}

TestPlatformWindow& TestApp::platform_window(const zoda::AnyWindowHandle& handle) const {
  TestPlatformWindow* window = platform_->window(handle.window_id());
  if (!window) zoda::fatal("no platform window for this window");
  return *window;
}

bool TestApp::frame(const zoda::AnyWindowHandle& handle) {
  size_t before = platform_window(handle).drawn_frames();
  platform_window(handle).simulate_frame_request();
  run_until_parked();
  return platform_window(handle).drawn_frames() > before;
}

}  // namespace zoda_test::app
