/*
 * Builds the argument list that runs a command in the account's login shell, choosing the command
 * text by the shell's file name.
 */
#include "src/remote_shell/remote_shell.h"

namespace mirvo_app::remote_shell {

namespace {

// The command as it may stand between single quotes: each ' becomes '\''.
std::string remote_single_quoted_body(std::string_view command) {
  std::string out;
  out.reserve(command.size());
  for (char c : command) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out;
}

}  // namespace

std::vector<std::string> in_shell(std::string_view posix_command, std::string_view fish_command,
                                  std::string_view fallback_command, const std::vector<std::string>& args) {
  std::string script = "shell=${SHELL:-/bin/sh}\n";
  script += "case \"${shell##*/}\" in\n";
  // The command sits in single quotes, so the outer sh leaves its $ signs to the inner shell. The
  // "$shell" after it fills $0, so "$@" starts at $1.
  script += "  fish) exec \"$shell\" -lic '" + remote_single_quoted_body(fish_command) + "' \"$shell\" \"$@\" ;;\n";
  script += "  sh|bash|zsh|dash|ksh) exec \"$shell\" -lic '" + remote_single_quoted_body(posix_command) +
            "' \"$shell\" \"$@\" ;;\n";
  script += "  *) exec sh -c '" + remote_single_quoted_body(fallback_command) + "' sh \"$@\" ;;\n";
  script += "esac";
  // The last "sh" becomes $0 of the script; without it the first argument would be lost from "$@".
  std::vector<std::string> out = {"sh", "-c", std::move(script), "sh"};
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

}  // namespace mirvo_app::remote_shell
