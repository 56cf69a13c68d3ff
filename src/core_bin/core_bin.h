// Finding the core program (`mirvo-core`, command-line name `mrc`), proving a candidate is the
// core by asking for its version, remembering which one is in use, completing PATH for an
// application started from the desktop, and installing the core when none is found.
//
// Everything here blocks its caller while child programs run.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvo_app::core_bin {

// The folders where the core is usually installed, in the order they are searched. The first
// three are also added to PATH by fill_path.
std::vector<std::string> usual_dirs(std::string_view home);

// Where the application `app` (the canonical path of the running program) finds the core it was
// built or installed with: its own folder (both installed into one bin/), <build>/core for a
// build tree's <build>/src/mirvo-app, and <prefix>/bin for <prefix>/lib/mirvo-app/mirvo-app.
// Nothing for a program not named mirvo-app.
std::vector<std::string> app_dirs(std::string_view app);

// The two candidates of a folder: "<folder>/mirvo-core", then "<folder>/mrc".
std::vector<std::string> names(std::string_view folder);

// The program's trimmed answer to `--version` when it exits with success and the answer begins
// with "mrc "; nothing otherwise (it is not the core, or cannot run).
std::optional<std::string> version(const std::string& program);

// The first accepted candidate: the `core` setting (a leading "~/" means the home folder),
// then the folders of MIRVO_CORE_DIRS when set (and nothing else), else the running
// application's own folders (app_dirs), the usual folders, PATH, and the login shell's PATH.
// A candidate is accepted when it is a regular file whose version probe answers.
std::optional<std::string> find(std::optional<std::string_view> setting);

// Records the program in use (only the first call of the process is kept) and puts its folder
// first in PATH, so programs started later find the same core.
void use_core(std::string program);

// The program to start: the recorded one, or "mrc" (looked up in PATH) before any use_core.
std::string path();
// Forgets the recorded program, so that the next use_core records again. A process records its
// core once; only tests, which start up many times in one process, take it back.
void forget_core();

// Forgets the recorded program, as before the first use_core. For tests, which must leave the
// process as they found it.
void forget_core();

// The PATH that the user's login shell sets up, or nothing when it does not answer in 3 seconds.
std::optional<std::string> login_shell_path();
// The same with another time limit.
std::optional<std::string> login_shell_path_within(int64_t limit_ms);

// Whether the desktop started this process rather than a shell: its parent is process 1, or it
// has no controlling terminal (launchers start programs outside every terminal session).
// Standard input says nothing here: `mirvo-app < /dev/null` typed in a shell is a shell start.
bool started_from_desktop();

// Started from the desktop, the process inherits a bare PATH: completes it (fill_path_now). Does
// nothing when started from a shell, which set PATH up already.
void fill_path();
// Sets PATH to completed_path of the login shell's PATH, the home folder and the current PATH.
void fill_path_now();
// The PATH fill_path sets: the login shell's folders, the first three usual folders, then the
// current folders, each folder once (the first occurrence kept); nothing when a folder cannot
// be joined into a PATH.
std::optional<std::string> completed_path(std::optional<std::string_view> login_path, std::string_view home,
                                          std::string_view current_path);

// The release server's base address: MIRVO_RELEASES_URL when set (valid UTF-8), else the build's
// (build_info::releases_base).
std::string releases_base();

// Downloads the release installer over https, checks it against its published SHA-256 checksum,
// runs it, and returns the installed program, or a text for the person.
std::expected<std::string, std::string> install();

// Brings the core in use (path()) up to date with its own `update --json` subcommand, to
// `version` when given, while its terminals keep running. Answers the version now installed
// (the core's text, or "the latest" when it did not say), or the core's reason as a text for
// the person: its JSON "/error/message" with " (<hint>)", else its trimmed standard error.
std::expected<std::string, std::string> update_to(std::optional<std::string_view> version);
// The same with a given program.
std::expected<std::string, std::string> update_program(const std::string& program,
                                                       std::optional<std::string_view> version);

// Helpers over PATH-style lists (":"-separated): splitting, joining (fails when an entry holds
// ":") and comparing folders by their components ("/a//b/" is "/a/b").
std::vector<std::string> split_paths(std::string_view list);
std::optional<std::string> join_paths(const std::vector<std::string>& folders);
bool same_path(std::string_view a, std::string_view b);

}  // namespace mirvo_app::core_bin
