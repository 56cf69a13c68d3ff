// Arbitrary overlay requests: never a crash, and every overlay gets a size and place the drawing
// can use: finite, and never negative.
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "src/window/window.h"
#include "support/json.h"
#include "support/log.h"

namespace {

void window_overlay_expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "overlay request: %s\n", what);
  std::abort();
}

mirvo_app::window::AppWindow& window_overlay_window() {
  // Built on the first input and kept for the whole run, so whatever one input leaves in the
  // window is still there for the next.
  static std::unique_ptr<mirvo_app::window::AppWindow> window = [] {
    support::log::set_sink([](void*, support::log::Level, std::string_view) {}, nullptr);
    std::string pattern = (std::filesystem::temp_directory_path() / "overlay-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so from here on the string holds the real folder's name,
    // which becomes the home below.
    if (!::mkdtemp(pattern.data())) std::abort();
    mirvo_app::window::Ports ports;
    ports.home = pattern;
    // The configuration readers take the home folder from the environment: never the person's.
    ::setenv("MIRVO_APP_HOME", pattern.c_str(), 1);
    return std::make_unique<mirvo_app::window::AppWindow>(std::move(ports));
  }();
  return *window;
}

// The comparison alone would let positive infinity through; NaN fails both tests, and zero passes.
bool window_overlay_usable(float v) { return std::isfinite(v) && v >= 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto request = support::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!request) return 0;
  mirvo_app::window::AppWindow& w = window_overlay_window();
  w.open_overlay("f", *request);
  // If the request opened no overlay, the loop has nothing to check and the input passes.
  for (const mirvo_app::window::Overlay& o : w.overlays) {
    window_overlay_expect(window_overlay_usable(o.width) && window_overlay_usable(o.height), "a size is unusable");
    // Unlike sizes and the offset, an anchor coordinate may be negative, such as -5.
    window_overlay_expect(std::isfinite(o.anchor.x) && std::isfinite(o.anchor.y), "an anchor is not finite");
    window_overlay_expect(window_overlay_usable(o.offset), "an offset is unusable");
  }
  // Closes under the name used to open, so the shared window starts the next input without
  // overlays.
  w.close_overlay("f");
  window_overlay_expect(w.overlays.empty(), "an overlay stayed open");
  return 0;
}
