/*
 * Runs git as a child process and turns its output into checked values. `run_git` reports only
 * failures of the run itself, `run_command` adds the exit status, and `output_text` and
 * `configured_origin` build on that to get at standard output. `origin_from_output` and
 * `commit_id` start no process; they judge text already captured and refuse what is malformed.
 */
#include "kit/shell/dependencies/git.h"

#include <fmt/core.h>

#include <algorithm>

#include "support/text.h"

namespace rizi_vivuz::dependencies {

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Seconds as the time-out message says them: 30, or 0.2 for a shorter limit.
std::string seconds_text(int64_t ms) {
  if (ms % 1000 == 0) return std::to_string(ms / 1000);
  return fmt::format("{}", static_cast<double>(ms) / 1000.0);
}

}  // namespace

GitCommand git_command(std::vector<std::string> args, std::string cwd) {
  return GitCommand{std::move(args), std::move(cwd)};
}

Result<support::process::Output> run_git(const GitCommand& command, std::string_view name, std::string_view operation,
                                         const Limits& limits) {
  namespace process = support::process;
  std::vector<std::string> argv;
  argv.reserve(command.args.size() + 1);
  argv.emplace_back("git");
  argv.insert(argv.end(), command.args.begin(), command.args.end());
  process::Options options;
  // With no input and with prompting turned off, a repository that needs credentials makes git
  // fail instead of waiting for someone to answer.
  options.in = process::Stdio::Null;
  options.out = process::Stdio::Pipe;
  options.err = process::Stdio::Pipe;
  options.own_group = true;
  options.cwd = command.cwd;
  options.env = {{"GIT_TERMINAL_PROMPT", "0"},
                 {"GCM_INTERACTIVE", "Never"},
                 {"GIT_ALLOW_PROTOCOL", "file:git:http:https:ssh"}};
  auto ran = process::run(argv, options, size_t(16) << 20, limits.git_timeout_ms);
  if (ran) return ran;
  // A timeout gets a fresh message without the underlying error; the other cases keep that error
  // and add context. Whatever is neither a timeout nor a wait failure is reported as a failure to
  // start.
  const process::RunFailure* failure = ran.error().find<process::RunFailure>();
  if (failure && *failure == process::RunFailure::timeout)
    return std::unexpected(support::Error(fmt::format("git timed out after {} seconds while trying to {} dependency `{}`",
                                                      seconds_text(limits.git_timeout_ms), operation, name)));
  if (failure && *failure == process::RunFailure::wait)
    return std::unexpected(std::move(ran.error()).context(fmt::format("waiting for git to {} dependency `{}`", operation, name)));
  return std::unexpected(std::move(ran.error()).context(fmt::format("starting git to {} dependency `{}`", operation, name)));
}

Result<support::process::Output> run_command(const GitCommand& command, std::string_view name,
                                             std::string_view operation, const Limits& limits) {
  auto ran = run_git(command, name, operation, limits);
  if (!ran) return ran;
  // Git's message may hold bytes in another encoding, such as a file name, so it is converted
  // lossily here; a strict check would hide the real failure.
  if (!ran->exit.success())
    return std::unexpected(support::Error(fmt::format("could not {} Git dependency `{}`: {}", operation, name,
                                                      support::text::trim(support::text::from_utf8_lossy(ran->err)))));
  return ran;
}

Result<std::string> output_text(const GitCommand& command, std::string_view name, const Limits& limits) {
  constexpr std::string_view operation = "resolve fetched commit";
  auto ran = run_command(command, name, operation, limits);
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (!support::text::is_utf8(ran->out))
    return std::unexpected(support::Error(
        fmt::format("git returned non-UTF-8 output while trying to {} `{}`", operation, name),
        support::Error("invalid UTF-8")));
  return std::move(ran->out);
}

Result<std::string> origin_from_output(std::string_view name, std::string_view output, const std::string& mirror) {
  // The final NUL shows that git ended the value and it was not cut short; empty output fails here
  // too.
  if (output.empty() || output.back() != '\0')
    return std::unexpected(support::Error(
        fmt::format("Git dependency `{}` cache origin config is malformed; remove {} and retry", name, mirror)));
  std::string_view value = output.substr(0, output.size() - 1);
  // One URL arrives as `url\0`. Two arrive as `a\0b\0`, which leaves `a\0b` after the last NUL is
  // dropped, and the inner NUL gives the second value away.
  if (value.empty() || value.find('\0') != std::string_view::npos)
    return std::unexpected(support::Error(fmt::format(
        "Git dependency `{}` cache origin config must contain exactly one non-empty URL; remove {} and retry", name,
        mirror)));
  if (!support::text::is_utf8(value))
    return std::unexpected(support::Error(
        fmt::format("git returned a non-UTF-8 cached origin URL while inspecting `{}`", name),
        support::Error("invalid UTF-8")));
  return std::string(value);
}

Result<std::string> configured_origin(std::string_view name, const std::string& mirror, const Limits& limits) {
  // `--get-all` prints repeated values that a plain `--get` would reduce to the last one. If the
  // key is unset, git exits with a non-zero status and the error comes from `run_command`.
  auto ran = run_command(git_command({"config", "--null", "--get-all", "remote.origin.url"}, mirror), name,
                         "inspect cached origin", limits);
  if (!ran) return std::unexpected(std::move(ran.error()));
  return origin_from_output(name, ran->out, mirror);
}

Result<std::string> commit_id(std::string_view name, std::string_view output) {
  std::string_view id = support::text::trim(output);
  // Abbreviated ids fail the length test; the two lengths are those of full SHA-1 and SHA-256 ids.
  // Letter case is kept as given.
  if ((id.size() != 40 && id.size() != 64) || !std::all_of(id.begin(), id.end(), is_hex_digit))
    return std::unexpected(support::Error(fmt::format("Git dependency `{}` resolved an invalid commit id `{}`", name,
                                                      support::text::excerpt(id))));
  return std::string(id);
}

}  // namespace rizi_vivuz::dependencies
