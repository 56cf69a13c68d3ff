/*
 * Reads and writes whole text files, with a size limit and a check against the text the caller
 * last saw. `read` and `write` block and report failures as text; `read_with` and `write_text` run
 * such work on a thread of its own and turn the answer into a host value or error. A write
 * compares the file with the expected text, fills a temporary file in the same folder and renames
 * it into place, so the path never shows a half-written text. Writes take turns on one lock;
 * `read` does not take it, which lets `write` call it while holding it.
 */
#include "src/mod_files/mod_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "src/mods/exec.h"
#include "src/mods/home_files.h"
#include "src/persist/persist.h"
#include "support/channel.h"
#include "support/text.h"
#include "zoda/async/oneshot.h"

namespace mirvo_app::mod_files {

namespace host = rizi_vivuz::host_modules;

namespace {

constexpr std::string_view files_changed_outside =
    "The file changed outside Mirvo. Reload before saving; your draft is still here.";
constexpr std::string_view files_changed_while_saving = "The file changed while saving. Reload before saving.";
constexpr std::string_view files_too_big = "Text file exceeds 1 MiB";
constexpr std::string_view files_no_result = "receiving from an empty and closed channel";

// Every write holds it from its size check to its last file operation.
std::mutex WRITES;

// Code 13, for example, gives "Permission denied (os error 13)".
std::string files_os_error(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
std::string files_folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string files_temporary_in(const std::string& folder) {
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  return (folder == "/" ? std::string() : folder) + "/.mirvo-app-write-" + std::to_string(nanos);
}

// A new temporary file in `folder` holding `text` with permission bits `mode` (none: 0666 less
// the creation mask), flushed to disk; its path, or the failure.
std::expected<std::string, std::string> files_make_temporary(const std::string& folder, const std::string& text,
                                                              std::optional<mode_t> mode) {
  const std::string temporary = files_temporary_in(folder);
  // O_EXCL makes a name that already exists, even as a symbolic link, a failure rather than a file
  // to overwrite.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(files_os_error(errno));
  // The mode given to `open` is cut by the creation mask, so exact bits need `fchmod`. From here
  // the first failure is kept and the later steps are skipped, except the close.
  int failure = mode && ::fchmod(fd, *mode) != 0 ? errno : 0;
  if (failure == 0) failure = mods::write_all(fd, text);
  // Flushed before the caller renames it, so that after a crash the final name does not stand for
  // text that never reached the disk.
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  // Linux has released the descriptor even when `close` reports EINTR, so that counts as closed.
  if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected(files_os_error(failure));
  }
  return temporary;
}

zoda::Async<host::HostResult<host::HostValue>> files_settle(
    zoda::oneshot::Receiver<host::HostResult<host::HostValue>> answer) {
  // The result is empty when the sender was destroyed without sending; that becomes an error, so
  // the awaiting side does not hang.
  std::optional<host::HostResult<host::HostValue>> result = co_await answer;
  if (!result) co_return std::unexpected(host::HostError{std::string(files_no_result)});
  co_return std::move(*result);
}

// Hands a blocking call to a worker thread of its own; the future settles with its answer.
template <class Work>
zoda::Async<host::HostResult<host::HostValue>> files_on_worker(Work work) {
  // This is a plain function, not a coroutine, so the worker starts at the call and not when the
  // future is first awaited.
  auto [sender, receiver] = zoda::oneshot::channel<host::HostResult<host::HostValue>>();
  try {
    std::thread([sender = std::move(sender), work = std::move(work)]() mutable { std::move(sender).send(work()); })
        .detach();
  } catch (const std::system_error&) {
    // Never started: the sender went with the closure, and the future hears so.
  }
  return files_settle(std::move(receiver));
}

}  // namespace

// Three results are possible: the text, an empty optional for a file that does not exist, or a
// failure. An existing empty file gives an empty text, which `write` tells apart from an absent
// file.
std::expected<std::optional<std::string>, std::string> read(const std::string& path) {
  // Non-blocking, so that a pipe or a device never holds the worker: neither is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // ENOENT also covers a missing parent folder, which lets `write` go on to create it.
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(files_os_error(errno));
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    // Saved first because `close` may change `errno`.
    const int code = errno;
    ::close(fd);
    return std::unexpected(files_os_error(code));
  }
  // Folders are let through so that the read below fails with the system's own message for them.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string("not a regular file"));
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    // Reads at most one byte past the limit, enough to tell a file that just fits from one too
    // big. At exactly `max_text` bytes `want` is 1: end of file means it fits, another byte makes
    // `want` 0 and ends the loop. The subtraction cannot wrap, as the text never grows beyond
    // `max_text + 1`.
    const size_t want = std::min(sizeof buffer, max_text + 1 - text.size());
    if (want == 0) break;
    const ssize_t n = ::read(fd, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;  // a folder: "Is a directory"
      ::close(fd);
      return std::unexpected(files_os_error(code));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  // Tested before the encoding, since a text cut off at the limit may end inside a character.
  if (text.size() > max_text) return std::unexpected(std::string(files_too_big));
  if (!support::text::is_utf8(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return std::optional<std::string>(std::move(text));
}

std::expected<void, std::string> write(const std::string& path, const std::string& text,
                                       const std::optional<std::string>& expected) {
  // This orders the writes of this process only; changes by other programs are caught by the
  // comparisons below.
  std::lock_guard lock(WRITES);
  if (text.size() > max_text) return std::unexpected(std::string(files_too_big));
  auto current = read(path);
  if (!current) return std::unexpected(current.error());
  // An existing file needs an equal `expected`, an absent one needs none. So `expected` "" matches
  // an empty file but not a missing one, and no `expected` means create only.
  const bool as_seen = *current ? expected && *expected == **current : !expected;
  if (!as_seen) return std::unexpected(std::string(files_changed_outside));

  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // An empty path can get this far: opening it gives ENOENT, which looks like a new file.
  if (path.empty() || parent == path) return std::unexpected(std::string("File needs a parent directory"));
  // A bare name such as "a.txt" has an empty parent and goes into the working directory, which
  // needs no creating.
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec && ec != std::errc::file_exists) return std::unexpected(files_os_error(ec.value()));
  }

  if (expected) {
    auto target = persist::resolve_target(path);
    if (!target) return std::unexpected(target.error().code ? files_os_error(target.error().code) : target.error().message);
    struct stat st{};
    if (::stat(target->c_str(), &st) != 0) return std::unexpected(files_os_error(errno));
    // The rename puts a new file in the old one's place, so the permission bits are carried over;
    // the mask drops the file type. The temporary sits in the target's folder because a rename
    // cannot cross file systems.
    auto temporary = files_make_temporary(files_folder_of(*target), text, st.st_mode & 07777);
    if (!temporary) return std::unexpected(temporary.error());
    std::expected<void, std::string> result;
    // Read again because the file may have changed while the temporary was written and flushed.
    // The failures below only set `result`, so that each still reaches the `unlink`; after a
    // successful rename that finds nothing to remove.
    auto again = read(*target);
    if (!again) result = std::unexpected(again.error());
    else if (!*again || **again != *expected) result = std::unexpected(std::string(files_changed_while_saving));
    else if (std::rename(temporary->c_str(), target->c_str()) != 0) result = std::unexpected(files_os_error(errno));
    ::unlink(temporary->c_str());
    return result;
  }

  // A new file appears whole or not at all, and never over one that appeared meanwhile.
  auto temporary = files_make_temporary(files_folder_of(path), text, std::nullopt);
  if (!temporary) return std::unexpected(temporary.error());
  std::expected<void, std::string> result;
  // The kernel checks and renames in one step, where a plain rename would replace a file created
  // since the first read. A dangling symbolic link reads as absent above but counts as existing
  // here, so the write fails.
  if (::renameat2(AT_FDCWD, temporary->c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0)
    result = std::unexpected(files_os_error(errno));
  ::unlink(temporary->c_str());
  return result;
}

zoda::Async<host::HostResult<host::HostValue>> read_with(std::string path, std::optional<std::string> machine) {
  return files_on_worker([path = std::move(path), machine = std::move(machine)]() -> host::HostResult<host::HostValue> {
    auto text = machine ? mods::read_remote(*machine, path) : read(path);
    if (!text) return std::unexpected(host::HostError{std::move(text.error())});
    // An absent file becomes a default host value, distinct from the empty string of an empty
    // file.
    if (!*text) return host::HostValue();
    return host::HostValue(std::move(**text));
  });
}

zoda::Async<host::HostResult<host::HostValue>> write_text(std::string path, std::string text,
                                                          std::optional<std::string> expected) {
  return files_on_worker([path = std::move(path), text = std::move(text),
                          expected = std::move(expected)]() -> host::HostResult<host::HostValue> {
    auto written = write(path, text, expected);
    if (!written) return std::unexpected(host::HostError{std::move(written.error())});
    return host::HostValue();
  });
}

}  // namespace mirvo_app::mod_files
