// URLs as browsers read them (the WHATWG URL standard): the special schemes (http, https, ws,
// wss, ftp, file) with their hosts, IPv4 and IPv6 addresses and international domain names, and
// the other schemes with opaque hosts or paths. A parsed URL serialises to a text that parses
// back to the same URL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rizi_vivuz::url {

class Url {
 public:
  // The whole URL serialised.
  const std::string& href() const { return href_; }

  // Lower-case scheme without the ":".
  std::string_view scheme() const { return view(0, scheme_end_); }
  std::string_view username() const { return username_; }
  std::string_view password() const { return password_; }
  // The serialised host: a domain (ASCII), "[v6]", a dotted IPv4 address, an opaque host, or ""
  // (an empty host, as in "file:///"). Absent for URLs without an authority ("mailto:x").
  const std::optional<std::string>& host() const { return host_; }
  // Absent when the URL names none or names its scheme's default port.
  std::optional<uint16_t> port() const { return port_; }
  // The serialised path: "/a/b" or, for an opaque path, the text after the scheme.
  std::string_view path() const { return path_; }
  // Without the "?" and "#"; absent when the URL has none.
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  bool is_special() const { return special_; }
  bool has_opaque_path() const { return opaque_path_; }

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend struct UrlBuilder;
  std::string_view view(size_t begin, size_t end) const { return std::string_view(href_).substr(begin, end - begin); }

  std::string href_;
  size_t scheme_end_ = 0;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<uint16_t> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  bool special_ = false;
  bool opaque_path_ = false;
};

// `input` read as a URL, relative to `base` when one is given; nothing when it is not a valid URL
// (a relative reference without a base, a bad host or port, ...).
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The scheme's default port: 80 for http and ws, 443 for https and wss, 21 for ftp.
std::optional<uint16_t> default_port(std::string_view scheme);

}  // namespace rizi_vivuz::url
