// `text/uri-list`, the form files travel in between X11 applications (drag and drop): one URI a
// line, CRLF-terminated, lines starting with '#' are comments.
//
// Reading is strict, because the text comes from any other client: only `file:` URIs of this
// host (empty, "localhost" or this machine's name), absolute, percent-decoded; an entry with an
// invalid escape, an encoded NUL, a query, a fragment or a raw control character is rejected.
// A list over 16 MiB is refused whole; entries after the 4,096th are dropped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zoda_linux::uri_list {

inline constexpr size_t MAX_BYTES = size_t{16} << 20;
inline constexpr size_t MAX_ENTRIES = 4096;

struct Parsed {
  std::vector<std::string> paths;  // decoded, in order
  size_t rejected = 0;             // entries that were not local file URIs or were malformed
  bool truncated = false;          // entries past MAX_ENTRIES were dropped
  bool too_large = false;          // the text was over MAX_BYTES: nothing was read
};

// The paths of the list's file URIs for `hostname` (this machine's name).
Parsed parse(std::string_view text, std::string_view hostname);
// One URI: the decoded path, or nothing when it is not a local file URI or is malformed.
std::optional<std::string> parse_file_uri(std::string_view uri, std::string_view hostname);

// "file://" and the path with every byte outside the unreserved set and '/' percent-encoded.
std::string file_uri(std::string_view path);
// The list of `paths` as file URIs, each line ended with CRLF.
std::string to_uri_list(const std::vector<std::string>& paths);

// This machine's name, as file URIs of this host may carry it.
std::string local_hostname();

}  // namespace zoda_linux::uri_list
