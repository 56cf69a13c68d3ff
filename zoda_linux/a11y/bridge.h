// The AT-SPI bridge: exports the windows' accessibility trees on the accessibility bus, so that
// screen readers and other assistive clients can read and act on them.
//
// The application registers itself with the bus's registry when its first window opens (the
// bus's address comes from org.a11y.Bus on the session bus), named after the program. Each
// window is a frame object under the application; each node of its tree an object with the
// Accessible, Component and Action interfaces. A window builds its tree only once a client
// asked for one of its objects, and stops when the bus goes away. Everything here runs on the
// main thread, inside the main loop; the bus is read as its descriptor becomes readable.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "zoda/base/callback.h"
#include "zoda/base/geometry.h"
#include "zoda/platform/platform.h"

namespace zoda_linux::main_loop {
class MainLoop;
}

namespace zoda_linux::a11y::bridge {

// Where a window's content lies on the screen: its origin in logical pixels and its scale.
using WindowPlacement = zoda::Callback<std::pair<zoda::Point<zoda::Pixels>, float>()>;

class AtspiBridge {
 public:
  struct State;

  // Starts connecting (nothing blocks): without a session bus or an accessibility bus the
  // bridge stays idle and every window's adapter inactive.
  static std::shared_ptr<AtspiBridge> start(main_loop::MainLoop& loop, std::string app_name);
  explicit AtspiBridge(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ~AtspiBridge();

  // A window's adapter, exported under the application while it lives.
  std::unique_ptr<zoda::platform::AccessibilityAdapter> add_window(WindowPlacement placement);

  bool is_connected() const;
  bool is_registered() const;  // the registry took the application

 private:
  std::shared_ptr<State> state_;
};

}  // namespace zoda_linux::a11y::bridge

namespace zoda_linux::a11y {
using bridge::AtspiBridge;
}
