/*
 * Converts between `text/uri-list` text and local paths, in both directions. Reading goes from
 * `parse`, which splits the lines, through `parse_file_uri`, which checks scheme and host, to
 * `percent_decode`; one bad entry is counted and the rest still read. Writing goes from
 * `to_uri_list` through `file_uri`, which escapes byte by byte. Nothing is shared between calls:
 * the host name is passed in by the caller.
 */
#include "zoda_linux/uri_list.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

namespace zoda_linux::uri_list {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? char(x + 32) : x) == (y >= 'A' && y <= 'Z' ? char(y + 32) : y);
         });
}

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The percent-decoded text; nothing for a bad escape or an encoded NUL.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // Both digits must exist: "%4" has size 2, and 0 + 2 >= 2 refuses it, while "%41" passes and
    // gives 'A'.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    char decoded = char(high * 16 + low);
    if (decoded == '\0') return std::nullopt;
    out += decoded;
    i += 2;
  }
  return out;
}

}  // namespace

std::optional<std::string> parse_file_uri(std::string_view uri, std::string_view hostname) {
  constexpr std::string_view scheme = "file:";
  if (uri.size() < scheme.size() || !iequals(uri.substr(0, scheme.size()), scheme)) return std::nullopt;
  // Tested before decoding, so an escaped "%20" or "%23" still gets through. The cast keeps UTF-8
  // bytes, negative where char is signed, from counting as control characters.
  for (char c : uri)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '?' || c == '#') return std::nullopt;
  std::string_view rest = uri.substr(scheme.size());
  if (rest.starts_with("//")) {
    // An authority: this host only.
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !iequals(host, "localhost") && (hostname.empty() || !iequals(host, hostname)))
      return std::nullopt;
    // The slash stays: "//localhost/tmp" leaves "/tmp".
    rest.remove_prefix(slash);
  }
  // "file:/path" (no authority) is the short form of the same.
  if (!rest.starts_with('/')) return std::nullopt;
  return percent_decode(rest);
}

Parsed parse(std::string_view text, std::string_view hostname) {
  Parsed parsed;
  if (text.size() > MAX_BYTES) {
    parsed.too_large = true;
    return parsed;
  }
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a final newline `end` is npos, and `end + 1` would wrap to 0 and read the same line
    // forever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    // Only accepted paths count towards the limit. Comments and blank lines are skipped earlier,
    // so they never set `truncated`.
    if (parsed.paths.size() == MAX_ENTRIES) {
      parsed.truncated = true;
      break;
    }
    if (std::optional<std::string> path = parse_file_uri(line, hostname)) parsed.paths.push_back(std::move(*path));
    else ++parsed.rejected;
  }
  return parsed;
}

std::string file_uri(std::string_view path) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out = "file://";
  // Worst case: each byte becomes three characters.
  out.reserve(out.size() + path.size() * 3);
  for (char c : path) {
    // Unsigned, so that the shift gives an index from 0 to 15: byte 0xC3 becomes "%C3".
    auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte) || c == '/') {
      out += c;
    } else {
      out += '%';
      out += HEX[byte >> 4];
      out += HEX[byte & 15];
    }
  }
  return out;
}

std::string to_uri_list(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& path : paths) {
    out += file_uri(path);
    out += "\r\n";
  }
  return out;
}

std::string local_hostname() {
  char name[HOST_NAME_MAX + 1] = {};
  // A truncated name may come back unterminated; the zeroed last byte, kept out of the size, ends
  // it.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace zoda_linux::uri_list
