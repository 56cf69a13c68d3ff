// The window process's start-up before a window exists: the settings in effect, and the core
// found, connected and checked. Without a setup window, a core that cannot be used is explained
// on standard error, and its fix (installing or updating it) is offered when someone can answer.
#pragma once

#include <expected>
#include <functional>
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
// record, or from the defaults when it did not load. The home folder is made when missing, so
// that a first start writes the default file.
struct StartSettings {
  std::expected<settings::Person, std::string> person;
  settings::Settings effective;
};
StartSettings load_settings();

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

// What the setup window would offer, for a start that has none.
struct CoreFix {
  // Asks a yes-or-no question; false when nobody can answer.
  std::function<bool(std::string_view question)> ask;
  // Installs the core: its path, or a text for the person.
  std::function<std::expected<std::string, std::string>()> install;
  // Updates the given core program in place: the version now installed, or a text for the person.
  std::function<std::expected<std::string, std::string>(const std::string& program)> update;
};
// Asks on the terminal when standard input and `console.err` are terminals; installs and updates
// with core_bin.
CoreFix terminal_fix(const control::Console& console);

// Explains, on `console.err`, why the core cannot be used and, when asked for it, installs or
// updates it, then connects and checks again. The state comes back ready when that worked.
CoreState settle_core(CoreState state, const control::Console& console, const CoreFix& fix);

}  // namespace mirvo_app::cli
