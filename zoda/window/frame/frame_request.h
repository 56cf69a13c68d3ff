// The frame-request callback a window installs on its platform window, and the frame timing
// switch: when DOZ_IRAROVAVIROZ is "1" or "true", each drawn frame writes its duration to
// standard error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zoda/base/callback.h"
#include "zoda/fwd.h"
#include "zoda/base/rc.h"
#include "zoda/async/time.h"
#include "zoda/window/handle.h"

namespace zoda::platform {
class PlatformWindow;
}

namespace zoda::window {

class WindowInvalidator;
struct FrameShared;

void install_frame_request_callback(platform::PlatformWindow& native, AnyWindowHandle handle,
                                    const WindowInvalidator& invalidator, const Rc<FrameShared>& shared, App& app);

namespace frame_request {
// Read once per process.
bool frame_timing_enabled();
// Nanoseconds as "850ns", "12.5µs", "3.25ms" or "1.5s".
std::string debug_duration(Duration d);
// Runs `f`; with the switch on, writes "<name>: <duration>\n" to standard error.
void measure(std::string_view name, FnRef<void()> f);
}  // namespace frame_request

}  // namespace zoda::window
