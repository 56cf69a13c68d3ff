// Writing the application's files so that no reader, no second copy of the application and no
// crash ever sees a half-written file, and reading them without trusting what is found there.
#pragma once

#include <cstddef>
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
// sibling temporary file ("<target>.tmp.<pid>.<n>", mode 0600 while it fills), flushed to disk,
// given its final mode, then renamed over the target. The replaced file's permission bits are
// kept; a new file gets 0666 less the file-creation mask. A target that is a pipe, device or
// socket is refused ("<target> is not a regular file"). On failure the target is unchanged and
// no temporary file is left behind. Safe to call from any thread.
//
// `Durability::unsynced` skips the two waits for the disk (the content, then the rename): for
// files the application writes again from what it carries whenever they are missing or differ
// (the shipped icons), which after a crash may be missing or empty until the next start.
enum class Durability : uint8_t { synced, unsynced };
[[nodiscard]] std::expected<void, IoError> write_atomic(std::string_view path, std::string_view contents,
                                                        Durability durability = Durability::synced);
[[nodiscard]] std::expected<void, IoError> write_atomic(std::string_view path, std::span<const uint8_t> contents,
                                                        Durability durability = Durability::synced);

// Makes a new file at `path` itself with exactly `contents`, the same way (a temporary file beside
// it, flushed, then put in place whole), but only where nothing is: an entry already there, a
// link included, is never replaced or followed and fails with EEXIST, also when it appears
// while the content is written. Mode 0666 less the file-creation mask.
[[nodiscard]] std::expected<void, IoError> create_atomic(std::string_view path, std::string_view contents);
[[nodiscard]] std::expected<void, IoError> create_atomic(std::string_view path, std::span<const uint8_t> contents);

// Whether a failure is the file system having no room left: ENOSPC, or EDQUOT for a quota.
bool no_room(const IoError& error);

// A write the disk cut short (a full disk, a crash, by writers before write_atomic) stops at the
// end of a block of the disk: its length is a multiple of this, nothing at all included.
inline constexpr size_t write_block = 512;
// Whether `found` is what such a write of `whole` left: fewer of its first bytes, block-aligned.
bool cut_short(std::string_view found, std::string_view whole);

// The files that could not be written for want of room. Every write_atomic (or create_atomic)
// that fails so notes its path, and a later one of the same path that lands takes it off
// again; a caller that could not even try (the file's folder could not be made for the same
// reason) notes it itself. Process-wide, safe from any thread.
void note_no_room(std::string_view path);
// How many of them lie below `folder`.
size_t no_room_count(std::string_view folder);
// Forgets them all (tests).
void forget_no_room();

// Removes the temporary files that writes of processes now gone left in `folder` (not below it):
// "<name>.tmp.<pid>.<n>" files, as write_atomic names them, whose process no longer exists.
// This process's own, and those of any process still running (or whose pid was taken again),
// are left alone; so is anything that is not a regular file. Returns how many were removed.
size_t remove_stale_temporaries(const std::string& folder);

// Tests watch a write in progress: the observer sees the temporary file's path once all content
// is in it, before its final mode is set. None by default.
using WriteObserver = void (*)(const std::string& temporary);
void set_write_observer(WriteObserver observer);
// Tests make writes fail as a full disk does: while `code` is not 0, writing the content of every
// temporary file fails with that errno (ENOSPC, EROFS, EDQUOT, ...). 0 by default.
void set_write_fault(int code);

// Reading the application's files from the home folder.

// The most a configuration or state file of the home folder may hold (fonts excepted). Real ones are a few KiB;
// a bigger file is a mistake or an attack, and reading it whole would cost seconds and memory.
inline constexpr size_t max_file_size = size_t(4) << 20;

// How big and how deeply nested a state file the application keeps for itself may be (see
// state_file.h for reading one).
struct StateLimits {
  size_t max_size = 0;
  uint32_t max_depth = 0;
};

// Why a file could not be had. `refused` marks a file that exists but is no place to read
// settings from: not a regular file (a pipe would never end, a device never stop), or larger
// than max_file_size. Such files are reported even where a missing or unreadable one is not.
struct FileError {
  std::string message;
  bool refused = false;
};

// The whole file as UTF-8 text, or the reason it cannot be had: the operating system's
// description ("No such file or directory (os error 2)"), "stream did not contain valid UTF-8",
// "<path> is not a regular file" or "<path> is larger than 4 MiB". Links are followed; nothing
// waits on a pipe.
std::expected<std::string, FileError> read_text_file(const std::string& path);
// The same without the UTF-8 check and with another size limit, for binary files.
std::expected<std::string, FileError> read_file(const std::string& path, size_t limit = max_file_size);

// A size as the messages above give it: "4 MiB", "64 KiB", "100 bytes".
std::string size_text(size_t bytes);

// A free name beside `path` for putting the file out of the way:
// "<name>.<word>-<unix seconds>", then "-2", "-3", ... while that name is taken.
// The words in use are "corrupt", "reset" and "old".
std::string aside(std::string_view path, std::string_view word);
// The same with a given time, for callers that already have one (and for tests).
std::string aside_at(std::string_view path, std::string_view word, int64_t unix_seconds);

}  // namespace mirvo_app::persist
