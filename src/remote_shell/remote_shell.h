// Running a command on another machine in the account's login shell, so that the PATH its
// profile sets applies there too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirvo_app::remote_shell {

// "sh", "-c", a script, "sh", then `args`. The script starts the login shell named by SHELL
// (default /bin/sh) as a login, interactive shell running `fish_command` for fish and
// `posix_command` for sh, bash, zsh, dash and ksh; any other shell runs `fallback_command` in a
// plain sh. Each command sees `args` as its positional parameters.
std::vector<std::string> in_shell(std::string_view posix_command, std::string_view fish_command,
                                  std::string_view fallback_command, const std::vector<std::string>& args);

}  // namespace mirvo_app::remote_shell
