// Running git for the dependency cache, and reading what it answers. Every run finds `git` on
// the search path, adds GIT_TERMINAL_PROMPT=0, GCM_INTERACTIVE=Never and
// GIT_ALLOW_PROTOCOL=file:git:http:https:ssh to the environment (the last overrides whatever the
// user's configuration allows, so a URL cannot name a command-running transport), reads nothing,
// captures both outputs and is killed with what it started once its time limit passes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/dependencies/store.h"
#include "support/process.h"

namespace rizi_vivuz::dependencies {

// A prepared git run: the arguments after `git`, and the folder it runs in (empty: inherited).
struct GitCommand {
  std::vector<std::string> args;
  std::string cwd;
};

GitCommand git_command(std::vector<std::string> args, std::string cwd = {});

// The run's output whatever its exit status; the error says git could not be started, waited
// for, or finished within the limit.
Result<support::process::Output> run_git(const GitCommand& command, std::string_view name, std::string_view operation,
                                         const Limits& limits);
// The same, and a non-zero exit is "could not <operation> Git dependency `<name>`: <stderr>".
Result<support::process::Output> run_command(const GitCommand& command, std::string_view name,
                                             std::string_view operation, const Limits& limits);
// Standard output as UTF-8 text, from a run whose operation is "resolve fetched commit".
Result<std::string> output_text(const GitCommand& command, std::string_view name, const Limits& limits);

// The mirror's one configured origin URL.
Result<std::string> configured_origin(std::string_view name, const std::string& mirror, const Limits& limits);
// The URL in the NUL-framed output of `git config --null --get-all remote.origin.url`.
Result<std::string> origin_from_output(std::string_view name, std::string_view output, const std::string& mirror);
// The commit id in git's output: 40 or 64 hex digits once white space is trimmed.
Result<std::string> commit_id(std::string_view name, std::string_view output);

}  // namespace rizi_vivuz::dependencies
