// File operations the home-folder installers share: each failure names the path it happened on.
#pragma once

#include <expected>
#include <optional>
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
// Creates or truncates the file at `path` and writes `bytes` into it.
std::expected<void, persist::IoError> write_file(const std::string& path, std::string_view bytes);
// The hash text of the regular file at `path` itself (a link is not followed), read in pieces;
// none when it cannot be read.
std::optional<std::string> hash_own_file(const std::string& path);
// Whether the regular file at `path` itself holds exactly `bytes` (its size is looked at first).
bool own_file_equals(const std::string& path, std::string_view bytes);
// Whether anything (a dangling link included) is at `path`.
bool entry_exists(const std::string& path);
// Whether `name` names one entry of a folder: not empty, ".", "..", nor holding "/" or NUL.
bool single_name(std::string_view name);

}  // namespace mirvo_app::mods
