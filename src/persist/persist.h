// Writing the application's files so that no reader, no second copy of the application and no
// crash ever sees a half-written file.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace mirvo_app::persist {

// An operating-system I/O failure: the errno value (0 for failures made up here, such as a
// link chain that is too long) and its text.
struct IoError {
  int code = 0;
  std::string message;
  friend bool operator==(const IoError&, const IoError&) = default;
};

// The file that a write to `path` must replace: symbolic links are followed (relative targets
// against the link's folder, nothing made canonical) for at most 39 links; a longer chain or a
// loop fails with "Too many symlinks". A missing file, or the missing end of a dangling link,
// is the answer itself.
[[nodiscard]] std::expected<std::string, IoError> resolve_target(std::string_view path);

// Replaces the file at the end of `path`'s link chain with exactly `contents`: written to a
// sibling temporary file ("<target>.tmp.<pid>.<n>"), flushed to disk, then renamed over the
// target. The replaced file's permission bits are kept. On failure the target is unchanged and
// no temporary file is left behind. Safe to call from any thread.
[[nodiscard]] std::expected<void, IoError> write_atomic(std::string_view path, std::string_view contents);
[[nodiscard]] std::expected<void, IoError> write_atomic(std::string_view path, std::span<const uint8_t> contents);

// A free name beside `path` for putting the file out of the way:
// "<name>.<word>-<unix seconds>", then "-2", "-3", ... while that name is taken.
// The words in use are "corrupt", "reset" and "old".
std::string aside(std::string_view path, std::string_view word);
// The same with a given time, for callers that already have one (and for tests).
std::string aside_at(std::string_view path, std::string_view word, int64_t unix_seconds);

}  // namespace mirvo_app::persist
