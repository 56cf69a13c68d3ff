/*
 * Turns the program's arguments into a mode or a refusal, words the help and error texts, carries
 * a check's verdict to the exit status and prints log events. Parsing only returns data, so the
 * caller acts on the kind it gets. A check records its result through succeed or fail, and exit
 * then words it and ends the process. Reports and log lines both go out through write_all, past
 * stdio's buffers.
 */
#include "kit/shell/host/command_line.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <fmt/core.h>

namespace rizi_vivuz::host {

namespace {

// write may take only part of the text, so the loop goes on with what is left. A failed write
// drops the rest silently.
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// `context` is not a pointer to anything: install packs the minimum level into it as an integer. A
// greater level value is a less severe event, hence the comparison.
void stderr_sink(void* context, support::log::Level level, std::string_view target, std::string_view message,
                 std::span<const support::log::Field> fields) {
  const auto minimum = static_cast<support::log::Level>(reinterpret_cast<uintptr_t>(context));
  if (level == support::log::Level::Off || level > minimum) return;
  write_all(STDERR_FILENO, StderrSubscriber::format(level, target, message, fields) + "\n");
}

}  // namespace

ParsedArguments parse_command_line(std::span<const std::string> args, std::string_view brand_name) {
  ParsedArguments out;
  // Help and then version are looked for before anything else, so `app --bogus --help` prints the
  // help instead of refusing the flag.
  for (const std::string& a : args)
    if (a == "-h" || a == "--help") return {ParsedArguments::Kind::help, {}, {}};
  for (const std::string& a : args)
    if (a == "-V" || a == "--version") return {ParsedArguments::Kind::version, {}, {}};
  auto refuse = [&](std::string message) { return ParsedArguments{ParsedArguments::Kind::refused, {}, std::move(message)}; };
  bool command_seen = false;
  for (const std::string& a : args) {
    // A command word counts only once and only before the directory. In `check types` the second
    // word is therefore the directory, while in `app types` it is refused as a second one.
    if ((a == "check" || a == "types") && !out.line.directory && !command_seen) {
      out.line.command = a == "check" ? Command::check : Command::types;
      command_seen = true;
    } else if (a == "--dev") {
      out.line.development = true;
    } else if (a == "--watch") {
      out.line.watch = true;
    } else if (a == "--print-spec") {
      out.line.print_spec = true;
    } else if (a.starts_with('-')) {
      return refuse(fmt::format("unknown flag `{}`", a));
    } else if (out.line.directory) {
      return refuse(fmt::format("unexpected argument `{}`; {} runs one application directory", a, brand_name));
    } else {
      out.line.directory = a;
    }
  }
  if (!out.line.directory) return refuse("expected an application directory");
  return out;
}

std::string refusal_text(std::string_view brand_name, std::string_view message) {
  return fmt::format("{}: {}\nTry `{} --help` for the accepted arguments.\n", brand_name, message, brand_name);
}

// The numbered placeholders let the brand appear several times. A literal brace added to this text
// must be doubled, or fmt takes it for a placeholder.
std::string help(std::string_view b, std::string_view v) {
  return fmt::format(R"({0} {1}

Usage: {0} <directory> [options]
       {0} check <directory> [--print-spec]
       {0} types <directory>

Arguments:
  <directory>  The application root, or the main.js inside it.

Commands:
  types        Write zoda-deck.d.ts next to the application, so an editor — or a
               model writing the code — sees the whole API and catches a
               mistyped style method before it runs.
  check        Load the application, build its description, and materialize its
               eager native elements in a hidden window. Exit 0 on success or
               1 on load, render, or registered-component materialization errors.
               Does not check layout, paint, deferred slots, nested view renders,
               or later interaction and asynchronous states.

Options:
  --watch      Reload the application when its sources change.
  --dev        Development mode: implies --watch, and relaxes the sandbox.
  --print-spec With check, also print the element description that was built.
  --help       Print this message and exit.
  --version    Print the version and exit.)",
                     b, v);
}

void CheckOutcome::succeed(std::string dump, bool print_description) {
  ran = true;
  if (print_description) description_dump = std::move(dump);
}

void CheckOutcome::fail(std::string text) {
  ran = true;
  if (!failure) failure = std::move(text);
}

// A failure outweighs an earlier or later success, and the status stays at its default of 1 unless
// the check passed.
CheckOutcome::Report CheckOutcome::report(std::string_view directory) const {
  Report r;
  if (failure) {
    r.err = fmt::format("{}\n\ncheck failed: {}\n", *failure, directory);
  } else if (!ran) {
    r.err = "check did not run: the window never opened\n";
  } else {
    if (description_dump) r.out = *description_dump + "\n";
    r.out += fmt::format("check passed: {}\n", directory);
    r.status = 0;
  }
  return r;
}

void CheckOutcome::exit(std::string_view directory) const {
  Report r = report(directory);
  // Flushed first, so that buffered output comes before the report written straight to the
  // descriptors, and because _Exit runs no atexit handlers or destructors and need not flush.
  std::fflush(stdout);
  std::fflush(stderr);
  write_all(STDOUT_FILENO, r.out);
  write_all(STDERR_FILENO, r.err);
  // The check ends here, inside the application loop: nothing of it needs tearing down.
  std::_Exit(r.status);
}

std::string StderrSubscriber::format(support::log::Level level, std::string_view target, std::string_view message,
                                     std::span<const support::log::Field> fields) {
  std::string line = fmt::format("{:<5} {}: {}", support::log::level_name(level), target, message);
  // The debug form quotes and escapes string values, so a line break inside one does not split the
  // log line.
  for (const support::log::Field& f : fields) line += fmt::format(" {}={:?}", f.name, f.value);
  return line;
}

void StderrSubscriber::install(support::log::Level minimum) {
  static std::atomic<bool> installed{false};
  // exchange returns the old value, so just one caller gets past, even with several threads; a
  // later call's minimum is ignored.
  if (installed.exchange(true)) return;
  support::log::set_filter(support::log::Filter::parse(support::log::level_name(minimum)));
  support::log::set_event_sink(&stderr_sink, reinterpret_cast<void*>(static_cast<uintptr_t>(minimum)));
}

void install_log_sink() { StderrSubscriber::install(support::log::Level::Warn); }

}  // namespace rizi_vivuz::host
