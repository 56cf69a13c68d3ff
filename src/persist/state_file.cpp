#include "src/persist/state_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "src/persist/persist.h"
#include "support/log.h"

namespace mirvo_app::persist {

namespace {

std::mutex g_notes_mutex;
std::vector<std::string> g_notes;  // guarded by g_notes_mutex

// The parser's own words for nesting past its limit.
constexpr std::string_view too_deep_message = "recursion limit exceeded";

StateError set_aside(const std::string& path, std::string why, const char* log_target) {
  const std::string aside = bad_name(path);
  if (std::rename(path.c_str(), aside.c_str()) != 0) {
    const std::string failure = std::strerror(errno);
    MIRVO_WARN(log_target, "{} cannot be used ({}) and cannot be moved aside: {}; it is left alone", path, why, failure);
    std::lock_guard lock(g_notes_mutex);
    g_notes.push_back(path + ": " + why + "; it could not be moved aside (" + failure + ") and is left alone");
    return StateError{StateFault::Kept, std::move(why), {}};
  }
  MIRVO_WARN(log_target, "{} cannot be used ({}); kept as {}, starting from defaults", path, why, aside);
  {
    std::lock_guard lock(g_notes_mutex);
    g_notes.push_back(path + ": " + why + "; kept as " + aside);
  }
  return StateError{StateFault::SetAside, std::move(why), aside};
}

}  // namespace

std::string bad_name(const std::string& path) {
  std::string candidate = path + ".bad";
  struct stat st {};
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
    if (value.error().message == too_deep_message)
      return std::unexpected(
          set_aside(path, "nested deeper than " + std::to_string(limits.max_depth) + " levels", log_target));
    return std::unexpected(StateError{StateFault::Invalid, value.error().to_string(), {}});
  }
  return std::move(*value);
}

std::vector<std::string> take_set_aside_notes() {
  std::lock_guard lock(g_notes_mutex);
  return std::exchange(g_notes, {});
}

}  // namespace mirvo_app::persist
