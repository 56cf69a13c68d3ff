// What the pages that run as an application share: the X11 platform, one window of the page's
// view, and the exit status.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zoda/base/error.h"
#include "zoda/base/geometry.h"
#include "zoda/app/app.h"
#include "zoda/image/rgba_image.h"
#include "zoda/window/window.h"

namespace zoda_demo {

// The options of a page's window: titled "zoda-demo: <page>", at `position` (else the origin).
zoda::WindowOptions page_window_options(std::string_view page, zoda::Size<zoda::Pixels> size,
                                        std::optional<zoda::Point<zoda::Pixels>> position);

// What every application of the demo gets as it launches, before its windows open: the HTTP
// client over libcurl, so images load from http and https URLs.
void install_services(zoda::App& app);

// Whether the windows a page opens get the element inspector, picking (--inspect).
void set_inspect_windows(bool inspect);

// How long a page's window runs: until it has drawn `frames` frames, then `hold_ms` more
// milliseconds (--frames, --hold-ms).
struct RunLimit {
  int frames = 1;
  int hold_ms = 0;
};

// Ends the application once the window has drawn `limit.frames` frames and `limit.hold_ms` more
// milliseconds have passed. Each of those frames asks for the next; the hold is a timer, so it
// ends whether or not the window draws meanwhile. `each_frame`, when given, runs before each
// frame with the count of frames begun so far (1 before the first); answering false ends the
// application at once.
void quit_after(zoda::Window& window, RunLimit limit, std::function<bool(int, zoda::Window&)> each_frame = nullptr);

// The limit the windows of the pages run by `run_application` get; none (the default): they run
// until closed.
void set_run_limit(std::optional<RunLimit> limit);

// Runs an application on $DISPLAY and calls `open` once it has launched, until the application
// ends (or the run limit of its windows). Answers 1 when there is no display or `open` fails (its
// error printed), else 0.
int run_application(const std::function<zoda::Result<void>(zoda::App&)>& open);

// Runs an application whose one window shows `view` under the page's options.
template <class V>
int run_view_page(std::string_view page, zoda::Size<zoda::Pixels> size,
                  std::optional<zoda::Point<zoda::Pixels>> position, V view) {
  return run_application([&](zoda::App& app) -> zoda::Result<void> {
    auto opened = app.open_window<V>(page_window_options(page, size, position), [&](zoda::Window&, zoda::App& inner) {
      return inner.new_entity<V>([&](zoda::Context<V>&) { return std::move(view); });
    });
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
}

// Writes the image as a PNG file; prints why not and answers false when it cannot.
bool write_png(const zoda::RgbaImage& image, const std::string& path);

}  // namespace zoda_demo
