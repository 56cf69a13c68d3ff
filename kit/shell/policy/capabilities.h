// What a script application may touch outside its runtime: folders to read and write, programs
// to run, hosts and HTTP requests, and four yes/no permissions. Everything is denied unless
// granted. The host services ask these checks on a copy taken when a script calls them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/policy/owned_fd.h"

namespace rizi_vivuz::capability {

// A grant of nothing, of exactly the listed texts, or of everything.
struct ListGrant {
  enum class Kind : uint8_t { nothing, only_these, everything };

  Kind kind = Kind::nothing;
  std::vector<std::string> entries;  // used by only_these

  static ListGrant none() { return {}; }
  static ListGrant only(std::vector<std::string> entries) { return {Kind::only_these, std::move(entries)}; }
  static ListGrant all() { return {Kind::everything, {}}; }

  friend bool operator==(const ListGrant&, const ListGrant&) = default;
};
using ExecuteGrant = ListGrant;

// An HTTP request grant as the manifest writes it.
struct HttpRequestGrantFile {
  std::string scheme;
  std::string host;
  std::vector<std::string> methods;
  std::vector<std::string> paths;
  std::vector<std::string> path_prefixes;
  std::optional<uint16_t> port;
};

// Requests allowed although their host is not granted as a whole. Scheme and host are kept in
// ASCII lower case, methods in ASCII upper case.
struct HttpRequestGrant {
  std::string scheme;
  std::string host;
  std::vector<std::string> methods;
  std::vector<std::string> paths;
  std::vector<std::string> path_prefixes;
  std::optional<uint16_t> port;  // absent: the scheme's default port

  friend bool operator==(const HttpRequestGrant&, const HttpRequestGrant&) = default;
};

// A granted file access: an open handle of the granted root folder and the path beneath it
// ("." for the root itself). File operations go through the confined opener (confined.h),
// which refuses to leave that folder.
struct Grant {
  std::string relative_path;
  OwnedFd root;
};

// A refusal whose text names the manifest entry the script author has to add.
struct CapabilityError {
  enum class Kind : uint8_t { no_roots, outside, execute, storage };

  Kind kind = Kind::no_roots;
  bool write = false;     // no_roots, outside
  std::string path;       // outside: the path as the script gave it
  std::string program;    // execute

  static CapabilityError no_roots(bool write) { return {Kind::no_roots, write, {}, {}}; }
  static CapabilityError outside(std::string path, bool write) { return {Kind::outside, write, std::move(path), {}}; }
  static CapabilityError execute(std::string program) { return {Kind::execute, false, {}, std::move(program)}; }
  static CapabilityError storage() { return {Kind::storage, false, {}, {}}; }

  std::string message() const;
  friend bool operator==(const CapabilityError&, const CapabilityError&) = default;
};

class Capabilities {
 public:
  // Builders: each takes the record by value and returns it changed.
  Capabilities read_roots(std::vector<std::string> roots) &&;  // stored unchanged
  Capabilities write_roots(std::vector<std::string> roots) &&;
  Capabilities http_requests(std::vector<HttpRequestGrantFile> grants) &&;
  Capabilities network_hosts(std::vector<std::string> hosts) &&;  // only these, Unicode lower case
  Capabilities network(ListGrant grant) &&;
  Capabilities execute(ExecuteGrant grant) &&;

  const std::vector<std::string>& read_roots() const { return read_roots_; }
  const std::vector<std::string>& write_roots() const { return write_roots_; }
  const std::vector<HttpRequestGrant>& http_requests() const { return http_requests_; }
  const ListGrant& network() const { return network_hosts_; }
  const ExecuteGrant& execute() const { return execute_; }

  // The folder of the first root (write roots when `write`, else read roots) under which `path`
  // lies, opened, with the path relative to it. A missing write root is created first.
  std::expected<Grant, CapabilityError> open(std::string_view path, bool write) const;

  // Whether an HTTP request may be made: its host is granted, or a request grant matches it.
  bool may_request(std::string_view scheme, std::string_view host, std::optional<uint16_t> port,
                   std::string_view method, std::string_view path) const;

  // Whether TCP and WebSocket may reach `host` (ASCII case ignored).
  bool host_allowed(std::string_view host) const;
  // Whether the program named exactly so may run; a refusal is CapabilityError::execute.
  bool execute_allowed(std::string_view program) const;

  // Set directly by the code that builds the record.
  bool storage = false;
  bool clipboard_read = false;
  bool clipboard_write = false;
  bool process_exit = false;

  friend bool operator==(const Capabilities&, const Capabilities&) = default;

 private:
  std::vector<std::string> read_roots_;
  std::vector<std::string> write_roots_;
  std::vector<HttpRequestGrant> http_requests_;
  ExecuteGrant execute_;
  ListGrant network_hosts_;
};

// True when `text` is an absolute URL whose scheme is exactly "http" or "https" and which has a
// host: the only links the shell hands to the platform opener.
bool is_openable_url(std::string_view text);

}  // namespace rizi_vivuz::capability
