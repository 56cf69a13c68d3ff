// An application's manifest, `rizi-vivuz.json` at the top of its folder: who the application is,
// which module starts it, the oldest shell it runs on, the Git repositories it imports and what it
// may touch. Reading validates everything and stops at the first problem; nothing is logged or
// written. A folder without the file has no manifest: its entry is "main.js".
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kit/shell/plugin/capabilities_file.h"
#include "kit/shell/plugin/problem.h"
#include "kit/shell/policy/capabilities.h"

namespace rizi_vivuz::plugin {

// The most a manifest file may hold; a longer one is refused unread.
inline constexpr size_t manifest_byte_limit = 1u << 20;

// One declared Git dependency after conversion.
struct GitDependency {
  std::string git;                      // the repository URL (a GitHub shorthand expanded)
  std::string entry = "index.js";       // inside the repository
  std::optional<std::string> branch;    // object form
  std::optional<std::string> tag;       // object form
  std::optional<std::string> selector;  // string form: after `#`, or "main" for a shorthand
  bool from_string = false;
  friend bool operator==(const GitDependency&, const GitDependency&) = default;
};

struct PluginManifest {
  std::string id;
  std::string name;
  std::string version = "unknown";
  std::string shell_version = std::string(plugin::shell_version);
  std::string entry;
  std::map<std::string, GitDependency> dependencies;  // by name, in byte order
  CapabilitiesFile declared_capabilities;

  // `rizi-vivuz.json` of `folder`, read and validated; a missing file is `Unreadable` too.
  static std::expected<PluginManifest, ManifestError> read(const std::filesystem::path& folder);
  static std::expected<PluginManifest, ManifestProblem> parse_inner(std::string_view text);

  // The declared capabilities for this application folder and data folder.
  capability::Capabilities capabilities(const std::filesystem::path& app_dir, const std::filesystem::path& data_dir) const;
};

// Levenshtein distance over Unicode scalar values.
size_t edit_distance(std::string_view a, std::string_view b);
// Absolute paths, `..` components, a leading backslash and any colon are refused.
bool valid_entry_path(std::string_view entry);
// The rules of `git check-ref-format` for one name; a name beginning with "-" is refused too,
// since git would read it as an option.
bool valid_git_ref_name(std::string_view name);
bool valid_github_component(std::string_view part);

}  // namespace rizi_vivuz::plugin
