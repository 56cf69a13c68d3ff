/*
 * Loads JSON state files within size and depth limits and renames those that cannot be read or
 * nest too deeply. read_state hands such a file to set_aside, which moves it, logs, queues a note
 * and writes a report beside it. After a good parse, clear_report deletes that report unless the
 * copy it names is still there. The notes wait in a mutex-guarded list until take_set_aside_notes
 * empties it.
 */
#include "src/persist/state_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/persist/persist.h"
#include "support/log.h"

namespace mirvo_app::persist {

namespace {

std::mutex g_notes_mutex;
std::vector<std::string> g_notes;  // guarded by g_notes_mutex

// The parser's own words for nesting past its limit.
constexpr std::string_view too_deep_message = "recursion limit exceeded";

// The file's own name, for the report beside it.
std::string file_name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// set_aside writes this phrase and clear_report searches for it to find the copy's name, so both
// must use the same text.
constexpr std::string_view set_aside_as = " was set aside as ";

// A report that cannot be written is only logged; what set_aside returns does not depend on it.
void write_report(const std::string& path, const std::string& text, const char* log_target) {
  const std::string report = report_path(path);
  if (auto written = write_atomic(report, text + "\n"); !written)
    MIRVO_WARN(log_target, "cannot write {}: {}", report, written.error().message);
}

}  // namespace

StateError set_aside(const std::string& path, std::string why, const char* log_target, std::string aside) {
  if (aside.empty()) aside = bad_name(path);
  // rename replaces a file that already has the new name, so a caller passing its own `aside` must
  // pick a free one, as bad_name does.
  if (std::rename(path.c_str(), aside.c_str()) != 0) {
    // Taken first, because the logging and writing below may change errno.
    const std::string failure = std::strerror(errno);
    MIRVO_WARN(log_target, "{} cannot be used ({}) and cannot be moved aside: {}; it is left alone", path, why, failure);
    {
      std::lock_guard lock(g_notes_mutex);
      g_notes.push_back(path + ": " + why + "; it could not be moved aside (" + failure + ") and is left alone");
    }
    write_report(path, file_name_of(path) + " cannot be used (" + why + ") and could not be moved aside (" + failure +
                           "); Mirvo leaves it alone and does not save over it", log_target);
    return StateError{StateFault::Kept, std::move(why), {}};
  }
  MIRVO_WARN(log_target, "{} cannot be used ({}); kept as {}, starting from defaults", path, why, aside);
  {
    // Held only for the push, so that no other thread waits on the report's disk write.
    std::lock_guard lock(g_notes_mutex);
    g_notes.push_back(path + ": " + why + "; kept as " + aside);
  }
  write_report(path, file_name_of(path) + std::string(set_aside_as) + file_name_of(aside) + ": " + why, log_target);
  return StateError{StateFault::SetAside, std::move(why), std::move(aside)};
}

std::string report_path(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot in a folder name or at the start of the file name does not count: "/a.d/state" gives
  // "/a.d/state.error" and "/a/.conf" gives "/a/.conf.error".
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_extension ? path.substr(0, dot) : path) + ".error";
}

void clear_report(const std::string& path) {
  const std::string report = report_path(path);
  struct stat st {};
  if (::lstat(report.c_str(), &st) != 0) return;
  // "<name> was set aside as <aside>: <why>": kept while that copy is there.
  auto text = read_file(report, size_t(64) << 10);
  // A report that cannot be read, exceeds 64 KiB or names no copy falls through to the unlink.
  if (text) {
    const size_t at = text->find(set_aside_as);
    const size_t end = at == std::string::npos ? std::string::npos : text->find(": ", at + set_aside_as.size());
    if (end != std::string::npos) {
      // From "w.json was set aside as w.json.bad: why" this takes "w.json.bad", a bare name that
      // is then looked up in the folder of `path`.
      const std::string aside = text->substr(at + set_aside_as.size(), end - at - set_aside_as.size());
      const size_t slash = path.rfind('/');
      const std::string aside_path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + aside;
      if (::lstat(aside_path.c_str(), &st) == 0) return;
    }
  }
  (void)::unlink(report.c_str());
}

std::string bad_name(const std::string& path) {
  std::string candidate = path + ".bad";
  struct stat st {};
  // lstat makes even a dangling link count as taken.
  for (int n = 2; ::lstat(candidate.c_str(), &st) == 0; ++n) candidate = path + ".bad-" + std::to_string(n);
  return candidate;
}

std::expected<support::json::Value, StateError> read_state(const std::string& path, StateLimits limits,
                                                           const char* log_target) {
  if (struct stat st {}; ::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    return std::unexpected(StateError{StateFault::Missing, std::strerror(ENOENT), {}});
  }
  auto text = read_file(path, limits.max_size);
  if (!text) {
    // A file that came and went between the two looks is simply not there.
    if (struct stat st {}; ::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
      return std::unexpected(StateError{StateFault::Missing, text.error().message, {}});
    return std::unexpected(set_aside(path, text.error().message, log_target));
  }
  auto value = support::json::parse(*text, support::json::ParseOptions{limits.max_depth});
  if (!value) {
    // Recognised by exact text: a parser with other wording would make these files Invalid, which
    // stay where they are.
    if (value.error().message == too_deep_message)
      return std::unexpected(
          set_aside(path, "nested deeper than " + std::to_string(limits.max_depth) + " levels", log_target));
    return std::unexpected(StateError{StateFault::Invalid, value.error().to_string(), {}});
  }
  clear_report(path);
  return std::move(*value);
}

std::vector<std::string> take_set_aside_notes() {
  std::lock_guard lock(g_notes_mutex);
  // Swapped out under the lock, so each note is handed out once.
  return std::exchange(g_notes, {});
}

}  // namespace mirvo_app::persist
