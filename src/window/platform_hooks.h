// What the executable's platform layer takes from the window beyond the framework's own
// interfaces: the executable fills these, the window calls them as its settings change.
#pragma once

#include <cstdint>
#include <functional>

namespace mirvo_app::settings {
enum class OptionAsAlt : uint8_t;
}

namespace mirvo_app::window {

struct PlatformHooks {
  // How Option (Alt) acts in terminals, handed to the platform's key handling.
  std::function<void(settings::OptionAsAlt)> option_as_alt;
  // Gives the allocator's free pages back to the system; called off the UI thread.
  std::function<void()> trim_memory;
};

}  // namespace mirvo_app::window
