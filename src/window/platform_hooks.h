// What the executable's platform layer takes from the window beyond the framework's own
// interfaces: the executable fills these, the window calls them as its settings change (and the
// start-up, to tell the desktop why no window opened).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace mirvo_app::settings {
enum class OptionAsAlt : uint8_t;
}

namespace mirvo_app::window {

struct PlatformHooks {
  // How Option (Alt) acts in terminals, handed to the platform's key handling.
  std::function<void(settings::OptionAsAlt)> option_as_alt;
  // Gives the allocator's free pages back to the system; called off the UI thread.
  std::function<void()> trim_memory;
  // Shows a desktop notification (a title and a line) for a start that ends before any window
  // opens; returns once the desktop took it, or at once when there is no desktop to tell.
  std::function<void(std::string_view title, std::string_view body)> notify;
};

}  // namespace mirvo_app::window
