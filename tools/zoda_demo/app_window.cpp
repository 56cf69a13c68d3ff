#include "tools/zoda_demo/app_window.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/async/ui_thread.h"
#include "zoda/inspector/inspector.h"
#include "zoda/platform/curl_http_client.h"
#include "zoda_linux/platform.h"

namespace zoda_demo {

zoda::WindowOptions page_window_options(std::string_view page, zoda::Size<zoda::Pixels> size,
                                        std::optional<zoda::Point<zoda::Pixels>> position) {
  zoda::WindowOptions options;
  options.window_bounds =
      zoda::platform::WindowBounds::windowed({position.value_or(zoda::Point<zoda::Pixels>{}), size});
  options.title = "zoda-demo: " + std::string(page);
  options.app_id = "zoda-demo";
  return options;
}

void install_services(zoda::App& app) { app.set_http_client(std::make_shared<zoda::CurlHttpClient>()); }

namespace {
bool g_inspect_windows = false;
std::optional<RunLimit> g_run_limit;

struct Countdown {
  RunLimit limit;
  std::function<bool(int, zoda::Window&)> each_frame;
  int frames_begun = 0;
};

void next_frame(const std::shared_ptr<Countdown>& countdown, zoda::Window& window, zoda::App& app) {
  ++countdown->frames_begun;
  if (countdown->each_frame && !countdown->each_frame(countdown->frames_begun, window)) {
    app.quit();
    return;
  }
  // The frame before which this runs follows `frames_begun - 1` presented ones.
  if (countdown->frames_begun > countdown->limit.frames) {
    if (countdown->limit.hold_ms <= 0) {
      app.quit();
      return;
    }
    app.spawn([hold_ms = countdown->limit.hold_ms](zoda::AsyncApp acx) -> zoda::Async<void> {
         zoda::Task<void> hold = acx.background_executor().timer(zoda::Duration::milliseconds(hold_ms));
         co_await hold;
         acx.update_when_free([](zoda::App& inner) { inner.quit(); });
       }).detach();
    return;
  }
  window.refresh();  // draws the page again: the frames keep coming
  window.on_next_frame([countdown](zoda::Window& w, zoda::App& a) { next_frame(countdown, w, a); });
}
}  // namespace

void set_inspect_windows(bool inspect) { g_inspect_windows = inspect; }
void set_run_limit(std::optional<RunLimit> limit) { g_run_limit = limit; }

void quit_after(zoda::Window& window, RunLimit limit, std::function<bool(int, zoda::Window&)> each_frame) {
  auto countdown = std::make_shared<Countdown>(Countdown{limit, std::move(each_frame)});
  window.on_next_frame([countdown](zoda::Window& w, zoda::App& a) { next_frame(countdown, w, a); });
}

int run_application(const std::function<zoda::Result<void>(zoda::App&)>& open) {
  zoda::ui_thread::mark_ui_thread(true);
  zoda_linux::PlatformOptions platform_options;
  platform_options.system_bus = false;
  auto platform = std::make_shared<zoda_linux::LinuxPlatform>(std::move(platform_options));
  if (platform->is_headless()) {
    std::fprintf(stderr, "zoda-demo: no X display (is DISPLAY set?)\n");
    return 1;
  }
  int status = 0;
  zoda::Application::with_platform(platform).run([&](zoda::App& app) {
    install_services(app);
    if (zoda::Result<void> opened = open(app); !opened) {
      std::fprintf(stderr, "zoda-demo: %s\n", opened.error().to_string().c_str());
      status = 1;
      app.quit();
      return;
    }
    for (const zoda::AnyWindowHandle& handle : app.windows()) {
      (void)app.update_window(handle, [](zoda::AnyView, zoda::Window& window, zoda::App& inner) {
        if (g_run_limit) quit_after(window, *g_run_limit);
        if (g_inspect_windows) (void)zoda::inspector::open_inspector(window, inner);
      });
    }
  });
  return status;
}

bool write_png(const zoda::RgbaImage& image, const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) return true;
  std::fprintf(stderr, "zoda-demo: could not write %s: %s\n", path.c_str(), png.message);
  return false;
}

}  // namespace zoda_demo
