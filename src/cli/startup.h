// The window process's start-up before a window exists: the settings in effect, and the core
// found, connected and checked. A core that cannot be used is explained, and fixed, by the setup
// window.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "src/control/client.h"
#include "src/mrc/core.h"
#include "src/settings/effective.h"
#include "src/setup/need.h"

namespace mirvo_app::cli {

// settings.json as the start-up reads it: the person's record or why it did not load (reported
// in settings.error, which a good read removes), and the settings in effect, composed from the
// record, or from the defaults when it did not load, for a dark or a light appearance. The home
// folder is made when missing, so that a first start writes the default file.
struct StartSettings {
  std::expected<settings::Person, std::string> person;
  settings::Settings effective;
};
StartSettings load_settings(bool dark = true);

// The core as the start-up found it.
struct CoreState {
  std::shared_ptr<mrc::Core> core;     // connected and checked: the core is ready
  std::optional<setup::Need> need;     // why it is not
  std::string program;                 // the program found; empty when none was
  std::optional<std::string> failure;  // connecting failed: the error with its causes
};

// Finds the core program (`setting`, the `core` of settings.json, first), records it as the core
// in use, connects and checks it. A failed connection is printed as one "mirvo-app: " line.
CoreState connect_core(std::optional<std::string_view> setting, const control::Console& console);

}  // namespace mirvo_app::cli
