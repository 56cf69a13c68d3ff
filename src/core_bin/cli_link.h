// The command-line link: ~/.local/bin/mirvo-app, a symbolic link to the installed application's
// program, so that `mirvo-app` can be typed in a terminal. Made on every start of the window, and
// repointed after the application moved; anything else at that place is left alone.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace mirvo_app::core_bin {

// Starts the "cli-link" thread that checks the link, and returns at once. Failures are logged.
void install_cli_link();

namespace cli_link {

// The installed program, component by component at the end of its path:
// <prefix>/lib/mirvo-app/mirvo-app.
inline constexpr std::string_view app_suffix = "lib/mirvo-app/mirvo-app";

// Makes `home`/.local/bin/mirvo-app point to `exe` when `exe` is an installed copy of the
// application (absolute, ending with app_suffix, not on removable media nor in a build folder)
// and the place is empty or holds a link to another copy. The error is a file-system failure.
std::expected<void, std::string> ensure(std::string_view home, std::string_view exe);

}  // namespace cli_link

}  // namespace mirvo_app::core_bin
