/*
 * Turns the parsed `capabilities` value of a manifest into typed grants, checks them, and then
 * builds the runtime record. CapabilitiesFile::read hands the members to the readers in the
 * anonymous namespace; a reader fills a local struct and either returns it whole or passes the
 * first error up. The two validators run on the finished struct and report problems that parsing
 * lets through. to_capabilities comes last: it expands the folder roots and repeats none of the
 * checks, so the validators need to have passed before it is called.
 */
#include "kit/shell/plugin/capabilities_file.h"

#include <fmt/core.h>

#include "kit/shell/plugin/record.h"
#include "support/text.h"

namespace rizi_vivuz::plugin {

namespace {

namespace fs = std::filesystem;
namespace json = support::json;
using record::ParseError;
using record::Read;
using record::Value;

// The position of a name in these tables is the index `i` that the matching reader's callback
// receives, so a reordered or inserted name needs the same change in that callback: `clipboard` is
// at 3 and lands in `case 3` of CapabilitiesFile::read.
constexpr std::string_view kCapabilitiesFields[] = {"fs", "network", "storage", "clipboard", "process"};
constexpr std::string_view kFsFields[] = {"read", "write", "execute"};
constexpr std::string_view kNetworkFields[] = {"hosts", "http"};
constexpr std::string_view kHttpFields[] = {"scheme", "host", "port", "methods", "paths", "path_prefixes"};
constexpr std::string_view kClipboardFields[] = {"read", "write"};
constexpr std::string_view kProcessFields[] = {"exit"};

constexpr std::string_view kPluginDir = "${pluginDir}";
constexpr std::string_view kDataDir = "${dataDir}";

Read<ExecuteFile> execute_file(const Value& v) {
  // The text itself is not looked at: "git" grants every program, while ["git"] grants that one
  // alone.
  if (v.is_string()) return ExecuteFile{true, {}};
  if (Read<std::vector<std::string>> commands = record::texts(v)) return ExecuteFile{false, std::move(*commands)};
  return std::unexpected(record::no_variant(v, "ExecuteFile"));
}

Read<FsGrantFile> fs_grant(const Value& v) {
  FsGrantFile out;
  auto e = record::read(v, {"FsGrantFile", kFsFields}, [&](size_t i, const Value& f) -> std::optional<ParseError> {
    if (i == 0) return record::store(out.read, record::texts(f));
    if (i == 1) return record::store(out.write, record::texts(f));
    if (f.is_null()) return std::nullopt;
    return record::store(out.execute, execute_file(f));
  });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

Read<std::optional<uint16_t>> port_of(const Value& v) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_integer()) return std::unexpected(json::invalid_type(v, "u16"));
  std::optional<uint64_t> n = v.as_u64();
  // The range test has to come before the cast, which would wrap 65536 to 0; 0 and 65535 both
  // pass.
  if (!n || *n > 65535) return std::unexpected(json::invalid_value(v, "u16"));
  return static_cast<uint16_t>(*n);
}

Read<capability::HttpRequestGrantFile> http_grant(const Value& v) {
  capability::HttpRequestGrantFile out;
  // Set before the read, so it survives when no `scheme` is stored; set afterwards it would
  // overwrite the manifest's choice.
  out.scheme = "https";
  auto e = record::read(v, {"HttpRequestGrantFile", kHttpFields, 0b1010},
                        [&](size_t i, const Value& f) -> std::optional<ParseError> {
                          switch (i) {
                            case 0: return record::store(out.scheme, record::text(f));
                            case 1: return record::store(out.host, record::text(f));
                            case 2: return record::store(out.port, port_of(f));
                            case 3: return record::store(out.methods, record::texts(f));
                            case 4: return record::store(out.paths, record::texts(f));
                            default: return record::store(out.path_prefixes, record::texts(f));
                          }
                        });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

Read<NetworkGrantFile> network_grant(const Value& v) {
  NetworkGrantFile out;
  auto e = record::read(v, {"NetworkGrantFile", kNetworkFields}, [&](size_t i, const Value& f) -> std::optional<ParseError> {
    if (i == 0) return record::store(out.hosts, record::texts(f));
    const Value::Array* items = f.as_array();
    if (!items) return json::invalid_type(f, "a sequence");
    for (const Value& item : *items) {
      Read<capability::HttpRequestGrantFile> grant = http_grant(item);
      // One bad item fails the whole block; grants already collected in `out` are dropped with it.
      if (!grant) return std::move(grant.error());
      out.http.push_back(std::move(*grant));
    }
    return std::nullopt;
  });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

Read<ClipboardGrantFile> clipboard_grant(const Value& v) {
  ClipboardGrantFile out;
  auto e = record::read(v, {"ClipboardGrantFile", kClipboardFields},
                        [&](size_t i, const Value& f) { return record::store(i == 0 ? out.read : out.write, record::flag(f)); });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

Read<ProcessGrantFile> process_grant(const Value& v) {
  ProcessGrantFile out;
  auto e = record::read(v, {"ProcessGrantFile", kProcessFields},
                        [&](size_t, const Value& f) { return record::store(out.exit, record::flag(f)); });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

std::optional<ManifestProblem> placeholder_problem(const std::vector<std::string>& roots, std::string_view label) {
  for (std::string_view root : roots) {
    size_t at = 0;
    // One root can hold several placeholders, so the scan resumes after each closing brace. In
    // `${pluginDir}/a/${home}` the first match ends at offset 11, the search goes on from 12,
    // finds `${home}` at 15 and reports it.
    while ((at = root.find("${", at)) != std::string_view::npos) {
      size_t close = root.find('}', at);
      // A `${` with no closing brace is not taken as a placeholder: the rest of this root is
      // passed over and the next root is scanned.
      if (close == std::string_view::npos) break;
      std::string_view placeholder = root.substr(at, close + 1 - at);
      if (placeholder != kPluginDir && placeholder != kDataDir)
        return ManifestProblem{ProblemKind::UnknownPlaceholder, "capabilities.fs." + std::string(label),
                               std::string(placeholder), std::nullopt};
      at = close + 1;
    }
  }
  return std::nullopt;
}

ManifestProblem capabilities_problem(std::string message) {
  return ManifestProblem{ProblemKind::Capabilities, {}, std::move(message), std::nullopt};
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // Stepping over the inserted text keeps a replacement that itself contains `from` from being
  // replaced again without end. `from` must not be empty, or the search would match at every
  // position.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

}  // namespace

std::expected<CapabilitiesFile, ParseError> CapabilitiesFile::read(const Value& v) {
  CapabilitiesFile out;
  if (v.is_null()) return out;
  auto e = record::read(v, {"CapabilitiesFile", kCapabilitiesFields}, [&](size_t i, const Value& f) -> std::optional<ParseError> {
    // Skipping null keeps the member's default, so `"storage": null` still leaves storage granted
    // while `false` refuses it.
    if (f.is_null()) return std::nullopt;  // absent
    switch (i) {
      case 0: return record::store(out.fs, fs_grant(f));
      case 1: return record::store(out.network, network_grant(f));
      case 2: return record::store(out.storage, record::flag(f));
      case 3: return record::store(out.clipboard, clipboard_grant(f));
      default: return record::store(out.process, process_grant(f));
    }
  });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

std::optional<ManifestProblem> CapabilitiesFile::validate_placeholders() const {
  if (!fs) return std::nullopt;
  // `execute` is not scanned: to_capabilities passes its commands on unexpanded, so `${` has no
  // special meaning there.
  if (auto p = placeholder_problem(fs->read, "read")) return p;
  return placeholder_problem(fs->write, "write");
}

std::optional<ManifestProblem> CapabilitiesFile::validate_network() const {
  if (!network) return std::nullopt;
  // Only emptiness and slashes count here: `localhost:8080` passes, `localhost/v1` is refused.
  auto bad_host = [](std::string_view host) {
    return host.empty() || host.find("://") != std::string_view::npos || host.find('/') != std::string_view::npos;
  };
  auto host_problem = [](std::string_view host) {
    return capabilities_problem(fmt::format("network host `{}` must be a hostname without a scheme or path", host));
  };
  for (const std::string& host : network->hosts)
    if (bad_host(host)) return host_problem(host);
  for (const capability::HttpRequestGrantFile& grant : network->http)
    if (bad_host(grant.host)) return host_problem(grant.host);
  // Hosts of both lists have been checked by now, so a bad host in the fourth HTTP grant is
  // reported ahead of a bad scheme in the first. From here on each grant is checked in full before
  // the next.
  for (size_t i = 0; i < network->http.size(); ++i) {
    const capability::HttpRequestGrantFile& grant = network->http[i];
    // Comparison is by exact case: `HTTPS` is refused, as is the method `get` below.
    if (grant.scheme != "http" && grant.scheme != "https")
      return capabilities_problem(fmt::format("network.http[{}].scheme must be `http` or `https`", i));
    if (grant.methods.empty())
      return capabilities_problem(fmt::format("network.http[{}].methods must contain at least one HTTP method", i));
    for (const std::string& method : grant.methods)
      if (method != "GET" && method != "POST")
        return capabilities_problem(fmt::format("network.http[{}].methods contains invalid HTTP method `{}`", i, method));
    for (auto [list, label] : {std::pair{&grant.paths, "paths"}, std::pair{&grant.path_prefixes, "path_prefixes"}})
      for (const std::string& path : *list)
        if (!path.starts_with('/'))
          return capabilities_problem(fmt::format("network.http[{}].{} entry `{}` must start with `/`", i, label, path));
  }
  return std::nullopt;
}

fs::path expand(std::string_view root, const fs::path& app_dir, const fs::path& data_dir) {
  std::string text(root);
  replace_all(text, kPluginDir, support::text::from_utf8_lossy(app_dir.native()));
  replace_all(text, kDataDir, support::text::from_utf8_lossy(data_dir.native()));
  fs::path expanded(text);
  // Tested after the replacement, because `${dataDir}/cache` only shows itself as absolute once an
  // absolute data folder is filled in. An absolute root is returned without being joined to
  // `app_dir`.
  if (expanded.is_absolute()) return expanded;
  fs::path out = app_dir;
  // Dropping `.` and empty parts makes `.` and the empty root come out as `app_dir` itself, and
  // `./assets/` as `assets` under it with no trailing slash.
  for (const fs::path& part : expanded)
    if (part != "." && !part.empty()) out /= part;
  return out;
}

// Expects a validated block: an unknown placeholder would stay in the path as literal text.
capability::Capabilities to_capabilities(const CapabilitiesFile& file, const fs::path& app_dir, const fs::path& data_dir) {
  capability::Capabilities out;
  if (file.fs) {
    auto expanded = [&](const std::vector<std::string>& roots) {
      std::vector<std::string> paths;
      for (const std::string& root : roots) paths.push_back(expand(root, app_dir, data_dir).string());
      return paths;
    };
    out = std::move(out).read_roots(expanded(file.fs->read)).write_roots(expanded(file.fs->write));
    if (file.fs->execute)
      out = std::move(out).execute(file.fs->execute->every ? capability::ListGrant::all()
                                                           : capability::ListGrant::only(file.fs->execute->commands));
  }
  if (file.network) out = std::move(out).network_hosts(file.network->hosts).http_requests(file.network->http);
  out.storage = file.storage;
  // An absent block reads as a refusal; the optional is tested before it is dereferenced.
  out.clipboard_read = file.clipboard && file.clipboard->read;
  out.clipboard_write = file.clipboard && file.clipboard->write;
  out.process_exit = file.process && file.process->exit;
  return out;
}

}  // namespace rizi_vivuz::plugin
