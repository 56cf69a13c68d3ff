/*
 * Keeps one "<name>.error" file per configuration name: report() logs the problem and replaces the
 * file, clear_report() deletes it, and both build the same path, so one undoes the other.
 */
#include "src/settings/report.h"

#include <fmt/core.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "src/persist/persist.h"
#include "src/settings/files.h"
#include "support/log.h"

namespace mirvo_app::settings {

void report(std::string_view name, std::string_view error) {
  MIRVO_WARN("mirvo_app::settings", "{}.json was not applied: {}", name, error);
  std::string path = home_path(fmt::format("{}.error", name));
  auto written = persist::write_atomic(path, fmt::format("{}.json was not applied: {}\n", name, error));
  // A failed write ends as a second log line; the caller is not told.
  if (!written) MIRVO_WARN("mirvo_app::settings", "cannot write {}: {}", path, written.error().message);
}

void clear_report(std::string_view name) {
  std::string path = home_path(fmt::format("{}.error", name));
  // ENOENT counts as success, so clearing twice stays quiet.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    MIRVO_WARN("mirvo_app::settings", "cannot remove {}: {}", path, std::strerror(errno));
}

}  // namespace mirvo_app::settings
