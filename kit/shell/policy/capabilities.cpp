/*
 * Holds what an application has been granted and answers whether a file, request, host or program
 * falls under it. The builders store the lists, bringing schemes, hosts and methods to one letter
 * case where the later comparisons rely on it. File access gives more than a yes or no: `open`
 * finds the root that covers a path and returns an open folder handle with the path beneath it,
 * for the confined opener to use. Network checks try the host list first and the narrower request
 * grants after it.
 */
#include "kit/shell/policy/capabilities.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "kit/shell/policy/paths.h"
#include "kit/shell/url/url.h"
#include "support/text.h"

namespace rizi_vivuz::capability {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Bytes outside A to Z stay as they are, whatever the process locale, so UTF-8 text is not
// damaged.
std::string to_ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), ascii_lower);
  return out;
}

std::string to_ascii_upper(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), ascii_upper);
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, {}, ascii_lower, ascii_lower);
}

// The root locale keeps the result independent of the user's language; under Turkish rules "I"
// would become a dotless letter and a host such as "API.example" would no longer match.
std::string to_unicode_lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// Compares exactly, so only the lower-case spelling finds a port.
std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

// A path matches when it is listed exactly or lies under a prefix at a folder boundary. Prefix
// "/api" covers "/api" and "/api/users" but not "/apiary"; "/api/" covers what follows the slash,
// but not "/api" itself.
bool path_matches(const HttpRequestGrant& grant, std::string_view path) {
  if (std::ranges::find(grant.paths, path) != grant.paths.end()) return true;
  return std::ranges::any_of(grant.path_prefixes, [&](std::string_view prefix) {
    if (path == prefix) return true;
    if (!path.starts_with(prefix)) return false;
    // `path` is longer than `prefix` here, since equality was handled above, so the index is in
    // range.
    return prefix.ends_with('/') || path[prefix.size()] == '/';
  });
}

// Scheme, host, port, method and path must all match the same grant; parts of two grants are never
// combined.
bool grant_allows(const HttpRequestGrant& grant, std::string_view scheme, std::string_view host,
                  std::optional<uint16_t> port, std::string_view method, std::string_view path) {
  if (!equal_ignoring_ascii_case(grant.scheme, scheme) || !equal_ignoring_ascii_case(grant.host, host)) return false;
  // Absent ports are filled in on both sides before comparing, so a grant for https without a port
  // matches a request naming 443. For a scheme with no known default, two absent ports count as
  // equal.
  std::optional<uint16_t> granted_port = grant.port ? grant.port : default_port(grant.scheme);
  std::optional<uint16_t> requested_port = port ? port : default_port(scheme);
  if (granted_port != requested_port) return false;
  bool method_ok = std::ranges::any_of(grant.methods,
                                       [&](std::string_view m) { return equal_ignoring_ascii_case(m, method); });
  return method_ok && path_matches(grant, path);
}

bool list_grants(const ListGrant& grant, std::string_view host) {
  switch (grant.kind) {
    case ListGrant::Kind::everything:
      return true;
    case ListGrant::Kind::only_these:
      return std::ranges::any_of(grant.entries,
                                 [&](std::string_view entry) { return equal_ignoring_ascii_case(entry, host); });
    case ListGrant::Kind::nothing:
      return false;
  }
  return false;
}

// Paths no file can have: a NUL byte, bytes that are not UTF-8 (scripts only make UTF-8), a
// component longer than a file name may be, or more than a path may hold.
bool is_impossible_path(std::string_view path) {
  // PATH_MAX counts the closing NUL, hence `>=`, while NAME_MAX does not, hence `>` below.
  if (path.size() >= PATH_MAX || path.find('\0') != std::string_view::npos || !support::text::is_utf8(path))
    return true;
  size_t start = 0;
  // `<=` lets the last component be measured even when it is empty; `start` then passes the end
  // and the loop stops.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end - start > NAME_MAX) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string CapabilityError::message() const {
  std::string_view w = write ? "write" : "read";
  switch (kind) {
    case Kind::no_roots:
      return "filesystem " + std::string(w) + " is not granted; declare capabilities.fs." + std::string(w) +
             " in the manifest";
    case Kind::outside:
      return "`" + path + "` is outside every granted " + std::string(w) + " root";
    case Kind::execute:
      return "running `" + program + "` is not granted; add it to capabilities.fs.execute in the manifest";
    case Kind::storage:
      return "storage is not granted; set capabilities.storage to true";
  }
  return {};
}

// Callable on an rvalue only, so builders are chained on a temporary or a moved record. Each call
// replaces the earlier list instead of adding to it.
Capabilities Capabilities::read_roots(std::vector<std::string> roots) && {
  read_roots_ = std::move(roots);
  return std::move(*this);
}

Capabilities Capabilities::write_roots(std::vector<std::string> roots) && {
  write_roots_ = std::move(roots);
  return std::move(*this);
}

Capabilities Capabilities::http_requests(std::vector<HttpRequestGrantFile> grants) && {
  http_requests_.clear();
  http_requests_.reserve(grants.size());
  for (auto& grant : grants) {
    // Methods start empty and are added in upper case below. Paths and prefixes are moved in
    // unchanged, as they are compared with letter case.
    HttpRequestGrant stored{to_ascii_lower(grant.scheme), to_ascii_lower(grant.host), {}, std::move(grant.paths),
                            std::move(grant.path_prefixes), grant.port};
    for (const auto& method : grant.methods) stored.methods.push_back(to_ascii_upper(method));
    http_requests_.push_back(std::move(stored));
  }
  return std::move(*this);
}

Capabilities Capabilities::network_hosts(std::vector<std::string> hosts) && {
  // The later comparison folds ASCII letters only, so other letters must be lowered here:
  // "MÜNCHEN.example" is stored as "münchen.example" and then matches "München.example".
  for (auto& host : hosts) host = to_unicode_lower(host);
  network_hosts_ = ListGrant::only(std::move(hosts));
  return std::move(*this);
}

// Takes the grant as it is, without the lowering that network_hosts does.
Capabilities Capabilities::network(ListGrant grant) && {
  network_hosts_ = std::move(grant);
  return std::move(*this);
}

Capabilities Capabilities::execute(ExecuteGrant grant) && {
  execute_ = std::move(grant);
  return std::move(*this);
}

// Roots are tried in their stored order and the first usable one wins. With no roots the answer is
// `no_roots`, even for an impossible path; other failures, including a root that cannot be opened,
// end as `outside`.
std::expected<Grant, CapabilityError> Capabilities::open(std::string_view path, bool write) const {
  const auto& roots = write ? write_roots_ : read_roots_;
  if (roots.empty()) return std::unexpected(CapabilityError::no_roots(write));
  if (!is_impossible_path(path)) {
    for (const auto& root : roots) {
      std::optional<std::string> resolved = paths::resolved_root(root);
      if (!resolved) continue;
      std::string candidate;
      if (paths::is_absolute(path)) {
        // An absolute path is resolved the way the root was, so the two are compared in the same
        // form. If that yields nothing, the normalized text is compared instead.
        std::optional<std::string> resolved_path = paths::resolved_root(path);
        candidate = resolved_path ? std::move(*resolved_path) : paths::normalize(path);
      } else {
        // A relative path is tried under each root in turn until one takes it.
        candidate = paths::normalize(paths::join(*resolved, path));
      }
      std::optional<std::string> relative = paths::relative_to(candidate, *resolved);
      if (!relative) continue;
      // Done only after the path is known to lie under this root, so a refused path creates no
      // folders.
      if (write) paths::create_folders(*resolved);  // a failure only makes the open below fail
      int fd = ::open(resolved->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) continue;
      return Grant{std::move(*relative), OwnedFd(fd)};
    }
  }
  return std::unexpected(CapabilityError::outside(std::string(path), write));
}

bool Capabilities::may_request(std::string_view scheme, std::string_view host, std::optional<uint16_t> port,
                               std::string_view method, std::string_view path) const {
  // A granted host allows any scheme, port, method and path on it; the request grants matter only
  // for other hosts.
  if (list_grants(network_hosts_, host)) return true;
  return std::ranges::any_of(http_requests_, [&](const HttpRequestGrant& grant) {
    return grant_allows(grant, scheme, host, port, method, path);
  });
}

bool Capabilities::host_allowed(std::string_view host) const { return list_grants(network_hosts_, host); }

bool Capabilities::execute_allowed(std::string_view program) const {
  switch (execute_.kind) {
    case ListGrant::Kind::everything:
      return true;
    case ListGrant::Kind::only_these:
      // Letter case counts here, unlike for hosts: granting "git" does not allow "Git" or
      // "/usr/bin/git".
      return std::ranges::find(execute_.entries, program) != execute_.entries.end();
    case ListGrant::Kind::nothing:
      return false;
  }
  return false;
}

bool is_openable_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return false;
  // The scheme test keeps out links such as "mailto:" or "file:" even when they parse.
  return (parsed->scheme() == "http" || parsed->scheme() == "https") && parsed->host().has_value();
}

}  // namespace rizi_vivuz::capability
