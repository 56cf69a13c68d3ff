#include "tools/zoda_demo/app_window.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "zoda/app/app.h"
#include "zoda/async/ui_thread.h"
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
