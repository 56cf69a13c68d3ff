// The `capabilities` block of a manifest as written: folders to read and write (with the
// placeholders ${pluginDir} and ${dataDir}), programs to run, hosts and HTTP requests to reach,
// and whether storage (granted unless refused), the clipboard and process.exit() may be used.
// Reading refuses members it does not know; the two checks name the first bad entry; the
// conversion turns the block into the runtime's capability record for one application folder.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/plugin/problem.h"
#include "kit/shell/policy/capabilities.h"
#include "support/json.h"

namespace rizi_vivuz::plugin {

// `execute`: every program (one string, whatever it says), or exactly these.
struct ExecuteFile {
  bool every = false;
  std::vector<std::string> commands;
  friend bool operator==(const ExecuteFile&, const ExecuteFile&) = default;
};

struct FsGrantFile {
  std::vector<std::string> read;
  std::vector<std::string> write;
  std::optional<ExecuteFile> execute;
  friend bool operator==(const FsGrantFile&, const FsGrantFile&) = default;
};

struct NetworkGrantFile {
  std::vector<std::string> hosts;
  std::vector<capability::HttpRequestGrantFile> http;  // scheme "https" unless given
};

struct ClipboardGrantFile {
  bool read = false;
  bool write = false;
  friend bool operator==(const ClipboardGrantFile&, const ClipboardGrantFile&) = default;
};

struct ProcessGrantFile {
  bool exit = false;
  friend bool operator==(const ProcessGrantFile&, const ProcessGrantFile&) = default;
};

struct CapabilitiesFile {
  std::optional<FsGrantFile> fs;
  std::optional<NetworkGrantFile> network;
  bool storage = true;
  std::optional<ClipboardGrantFile> clipboard;
  std::optional<ProcessGrantFile> process;

  // An absent or null block is the default: storage and nothing else.
  static std::expected<CapabilitiesFile, support::json::ParseError> read(const support::json::Value& v);
  // The first `${...}` in fs.read, then fs.write, that is neither placeholder.
  std::optional<ManifestProblem> validate_placeholders() const;
  // The first host or HTTP grant the runtime could not honour.
  std::optional<ManifestProblem> validate_network() const;
};

// One root: the placeholders replaced, a relative result taken inside the application folder.
std::filesystem::path expand(std::string_view root, const std::filesystem::path& app_dir,
                             const std::filesystem::path& data_dir);

// The block as the runtime's record for an application in `app_dir` with its data in `data_dir`.
capability::Capabilities to_capabilities(const CapabilitiesFile& file, const std::filesystem::path& app_dir,
                                         const std::filesystem::path& data_dir);

}  // namespace rizi_vivuz::plugin
