// Where a script application lives and where it keeps its data. A folder or a file names an
// application root (the folder that holds its entry module, made canonical); a root has a stable
// identity (its folder's sanitised name and a hash of the whole path), and an identity maps to a
// data folder under the user's data directory, which holds the scripts' `store.json`.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/error.h"

namespace rizi_vivuz::app_root {

// `path` itself when it is no regular file, else its folder; canonical, and holding `entry`.
// The refusal explains what is missing and names the subfolders that do hold the entry.
std::expected<std::filesystem::path, support::Error> resolve_app_root(const std::filesystem::path& path,
                                                                      std::string_view entry);

// "<name>-<16 hex digits>": the root's last component lower-cased with every character outside
// [a-z0-9._-] and every ".." made "-" and the ends trimmed ("app" when nothing is left), then
// the 64-bit FNV-1a hash of the whole path.
std::string path_identity(const std::filesystem::path& root);

// `$XDG_DATA_HOME` (when absolute), else `$HOME/.local/share` (or `$USERPROFILE`), then
// rizi-vivuz/apps/<identity>. Nothing is created. Refused for an identity that could name another
// folder, and when no absolute base folder is known.
std::expected<std::filesystem::path, support::Error> app_data_dir(std::string_view identity);

// The data folder of `identity`, bound into the thread's default script policy: its storage file
// (`store.json` inside it) and its application identity. Nothing is created.
std::expected<std::filesystem::path, support::Error> set_bundle_id(std::string_view identity);

}  // namespace rizi_vivuz::app_root
