// File operations the home-folder installers share: each failure names the path it happened on.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/persist/persist.h"

namespace mirvo_app::mods {

// "<path>: <the system's description>", with the errno value.
persist::IoError io_failure(int code, std::string_view path);
// The same for a failure that has its text already; a text naming the path stays as it is.
persist::IoError at_path(persist::IoError failure, std::string_view path);

// Creates `path` and its missing parents (0777 less the creation mask).
std::expected<void, persist::IoError> create_folders(const std::string& path);
// Removes `path` with everything below it; links are removed, never followed. A missing path is
// no failure.
std::expected<void, persist::IoError> remove_tree(const std::string& path);
// Writes all of `bytes` to `fd`, as many calls as it takes: 0, or the errno of the failure.
int write_all(int fd, std::string_view bytes);
// Puts a file the application carries at `path` (whole, through a temporary file: a failure
// leaves the file as it was, or none), making its missing folders first. A folder that cannot be
// made for want of room counts the file among those not written (persist::note_no_room).
std::expected<void, persist::IoError> write_shipped_file(const std::string& path, std::string_view bytes);
// Whether a failure ends what the caller is writing: one for want of room does not, so that what
// still fits is written and the rest is counted, to be written by a later start.
bool ends_writing(const persist::IoError& failure);
// The home folder's shortfall as the window's status names it: "the home folder is full: N files
// not written", or none when every file written into `home` landed.
std::optional<std::string> home_full(const std::string& home);
// Removes what writes of processes now gone left behind (persist::remove_stale_temporaries) in
// the home folder, in the folders below it and in theirs, and in every folder below the mods
// named by `mods` (a shipped mod's files are written into its subfolders too). The person's
// other mods, and folders whose names begin with a dot below a mod, are not looked into.
void remove_stale_temporaries(const std::string& home, std::span<const std::string_view> mods);
// The hash text of the regular file at `path` itself (a link is not followed), read in pieces;
// none when it cannot be read.
std::optional<std::string> hash_own_file(const std::string& path);
// Whether the regular file at `path` itself holds exactly `bytes` (its size is looked at first).
bool own_file_equals(const std::string& path, std::string_view bytes);
// Whether it holds `bytes`, or what a write of them that was cut short left (persist::cut_short:
// an empty file, or their first bytes up to the end of a block).
bool own_file_or_cut(const std::string& path, std::string_view bytes);
// Whether anything (a dangling link included) is at `path`.
bool entry_exists(const std::string& path);
// Whether `name` names one entry of a folder: not empty, ".", "..", nor holding "/" or NUL.
bool single_name(std::string_view name);

}  // namespace mirvo_app::mods
