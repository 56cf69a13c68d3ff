// Path helpers of the dependency cache: canonical forms, containment, and writing a file whole.
#pragma once

#include <string>
#include <string_view>

#include "kit/shell/dependencies/store.h"

namespace rizi_vivuz::dependencies {

inline constexpr const char* dependency_log = "rizi_vivuz::dependencies";

// The canonical form of an existing path (every link followed), or the system's reason.
Result<std::string> canonical_path(const std::string& path);
// Whether `path` lies below `folder`, component by component (both in the same form).
bool is_inside(std::string_view path, std::string_view folder);
bool is_directory(const std::string& path);
// Removes a folder with its contents, ignoring failures.
void remove_tree(const std::string& path);
// Writes `content` to a sibling temporary file and renames it over `path`.
Result<void> replace_file(const std::string& path, std::string_view content);

}  // namespace rizi_vivuz::dependencies
