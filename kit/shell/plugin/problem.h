// What is wrong with an application's manifest, `rizi-vivuz.json`: one problem (the first one
// found) and, for a manifest read from a folder, the file's path. The texts are what authors see.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rizi_vivuz::plugin {

// The seven keys of a manifest, in the order every message lists them.
inline constexpr std::string_view manifest_keys[] = {"id",    "name",         "version",     "shell-version",
                                                     "entry", "dependencies", "capabilities"};
// The shell's own version: the default `shell-version` and the newest one a manifest may ask for.
inline constexpr std::string_view shell_version = "0.7.1";
inline constexpr std::string_view manifest_file_name = "rizi-vivuz.json";

enum class ProblemKind : uint8_t {
  Unreadable,                // value: the I/O error's text
  NotJson,                   // value: the JSON reader's error, with line and column
  NotAnObject,               // value: what was found ("an array")
  MissingField,              // field
  EmptyField,                // field
  WrongType,                 // field, value: what was found ("a number")
  UnknownField,              // field, detail: the suggestion, when there is one
  DuplicateField,            // field, value: " at line L column C"
  InvalidId,                 // value: the id, detail: the reason
  InvalidVersion,            // value: the text
  InvalidShellVersion,       // value: the text
  IncompatibleShellVersion,  // value: the version required
  InvalidEntry,              // value: the text
  UnknownPlaceholder,        // field, value: the placeholder
  Capabilities,              // value: the inner message
  Dependencies,              // value: the inner message
};

struct ManifestProblem {
  ProblemKind kind = ProblemKind::Unreadable;
  std::string field;
  std::string value;
  std::optional<std::string> detail;

  std::string text() const;
  friend bool operator==(const ManifestProblem&, const ManifestProblem&) = default;
};

struct ManifestError {
  std::optional<std::filesystem::path> path;  // always set by PluginManifest::read
  ManifestProblem problem;

  // "<path>: <problem>", or the problem alone without a path.
  std::string text() const;
};

// What a field holds, as the problem texts say it.
std::string_view field_expectation(std::string_view key);

}  // namespace rizi_vivuz::plugin
