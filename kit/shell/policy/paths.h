// Path text helpers behind the folder grants. Paths are handled as text; only resolved_root and
// create_folders ask the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rizi_vivuz::capability::paths {

bool is_absolute(std::string_view path);

// The path with "." components and empty components dropped and each ".." removing the
// component before it (nothing at the root); symbolic links are not consulted. A relative path
// stays relative ("" when nothing is left).
std::string normalize(std::string_view path);

// `base` and `path` joined with one "/"; an absolute `path` replaces `base`.
std::string join(std::string_view base, std::string_view path);

// The real path of `path`'s deepest existing ancestor, followed by the components that do not
// exist yet (in their order), normalised; nothing when no ancestor resolves.
std::optional<std::string> resolved_root(std::string_view path);

// The remainder of `path` below `root` when `path` lies under it component by component ("."
// for the root itself), else nothing. Both are normalised absolute paths.
std::optional<std::string> relative_to(std::string_view path, std::string_view root);

// The folder and its missing parents made (permissions 0777 before the process mask); failures
// are left to whoever opens the folder next.
void create_folders(const std::string& path);

}  // namespace rizi_vivuz::capability::paths
