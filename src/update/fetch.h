// What the update module fetches from the release server: texts held in memory, and files
// streamed to disk with their digest taken as they arrive. Only https addresses are fetched, or
// http ones to this machine (127.0.0.1, ::1, localhost); redirects are followed to https only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mirvo_app::update {

// The release server's base address: MIRVO_RELEASES_URL when set (valid UTF-8, taken as it
// stands), else the build's. Paths are appended after a "/".
std::string releases();

// Whether the address may be fetched.
bool fetchable(std::string_view url);

// The most a fetched metadata file and a changelog may hold.
inline constexpr size_t metadata_limit = size_t(1) << 20;
inline constexpr size_t changelog_limit = size_t(4) << 20;

// The body of a successful answer as UTF-8 text, at most `limit` bytes, within 30 seconds. The
// error names the address and why: "<url>: ..." ("...: only https addresses are fetched, or http
// ones on this machine", "...: the server answered 404", curl's own reason, "...: the answer is
// over N bytes"), or "stream did not contain valid UTF-8".
std::expected<std::string, std::string> fetch_text(std::string_view url, size_t limit);

struct Download {
  uint64_t bytes = 0;
  std::string sha256;
};

// Streams the body of a successful answer into a new file at `file` (mode 0600), at most `limit`
// bytes within `timeout_ms`, and gives its size and SHA-256. On failure the file is removed and
// the error is as fetch_text's (a file that cannot be made or written: its path and why).
std::expected<Download, std::string> download(std::string_view url, const std::string& file, uint64_t limit,
                                              uint32_t timeout_ms);

// For tests: certificates (PEM) https trusts in place of the system's (none: the system's).
void set_trusted_roots(std::optional<std::string> pem);

}  // namespace mirvo_app::update
