/*
 * Turns requested asset paths into relative ones, opens them beneath a freshly opened handle on
 * the application folder, and returns file bytes or sorted names. Loading and listing both
 * normalize the path first, so a rejected path never reaches the file system. ENOENT alone counts
 * as absence; other failures become errors. Missing files are logged through a per-thread memory
 * that keeps the warning from repeating on each request.
 */
#include "kit/shell/assets/app_assets.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <unordered_set>

#include <fmt/core.h>

#include "kit/shell/policy/confined.h"
#include "kit/shell/policy/limited_read.h"
#include "kit/shell/policy/owned_fd.h"
#include "support/log.h"
#include "support/text.h"

namespace rizi_vivuz::assets {

namespace {

namespace fs = std::filesystem;
constexpr const char* kAssetsLog = "rizi_vivuz::assets";

// Failures here all carry the io code, so only the text tells a refused path from a failed read.
zoda::Error asset_error(std::string text) { return zoda::Error(zoda::Errc::io, std::move(text)); }

// An error that holds no operating system code counts as a real failure, not as absence.
bool not_found(const support::Error& e) {
  const support::OsErrorCode* code = e.find<support::OsErrorCode>();
  return code && code->code == ENOENT;
}

// O_PATH is enough because the handle serves only as the base for later opens. On failure the
// result tests false, which listing treats as an empty folder and loading as an error.
capability::OwnedFd open_root(const fs::path& root) {
  return capability::OwnedFd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Both containers hold the same keys: the set answers lookups, the queue keeps insertion order for
// eviction. They must change together.
struct MissingReports {
  std::unordered_set<std::string> remembered;
  std::deque<std::string> order;
};
thread_local MissingReports t_missing;

}  // namespace

// Works on the text alone. "/icons//./a.svg" gives "icons/a.svg", while "icons/../a.svg" is
// refused although it would stay inside. "", "/" and "." leave nothing and give none, so the root
// folder itself cannot be named.
std::optional<std::string> AppAssets::relative_path(std::string_view path) {
  std::string out;
  for (size_t at = 0; at <= path.size();) {
    size_t slash = std::min(path.find('/', at), path.size());
    std::string_view part = path.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    if (!out.empty()) out += '/';
    out += part;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

zoda::SharedString AppAssets::cache_key(std::string_view path) {
  if (std::optional<std::string> relative = relative_path(path))
    return zoda::SharedString(support::text::from_utf8_lossy(*relative));
  return zoda::SharedString(path);
}

zoda::Result<std::vector<std::string>> AppAssets::list(const std::string& path) const {
  std::optional<std::string> relative = relative_path(path);
  // A rejected path leaves the handle empty, so the check below covers both that and a root that
  // cannot be opened.
  capability::OwnedFd root = relative ? open_root(root_) : capability::OwnedFd();
  if (!root) return std::vector<std::string>{};
  auto folder = capability::open_beneath(root.get(), *relative, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
  if (!folder) {
    if (not_found(folder.error())) return std::vector<std::string>{};
    return std::unexpected(asset_error(folder.error().message()));
  }
  // The stream is closed on every return below, including the limit errors.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(folder->get()), ::closedir);
  if (!dir) return std::unexpected(asset_error(support::Error::os(errno).message()));
  folder->release();  // the stream owns it now
  std::vector<std::string> names;
  size_t name_bytes = 0;
  for (;;) {
    // readdir returns null both at the end and on failure; clearing errno before each call is what
    // tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return std::unexpected(asset_error(support::Error::os(errno).message()));
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Checked before adding, so exactly 10,000 names pass and the next one fails the whole listing
    // rather than shortening it.
    if (names.size() == list_entry_limit)
      return std::unexpected(asset_error(fmt::format("asset list `{}` exceeded its entry limit", path)));
    // Counts the raw bytes, before invalid UTF-8 is replaced; a total equal to the limit still
    // passes.
    name_bytes += name.size();
    if (name_bytes > list_name_byte_limit)
      return std::unexpected(asset_error(fmt::format("asset list `{}` exceeded its name-byte limit", path)));
    names.push_back(support::text::from_utf8_lossy(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

zoda::Result<std::optional<std::vector<uint8_t>>> AppAssets::load(const std::string& path) const {
  std::optional<std::string> relative = relative_path(path);
  capability::OwnedFd root = relative ? open_root(root_) : capability::OwnedFd();
  if (!root) return std::unexpected(asset_error(fmt::format("`{}` is outside the application directory", path)));
  // Non-blocking: a FIFO in a file's place is refused below, never waited on.
  auto file = capability::open_beneath(root.get(), *relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!file) {
    if (!not_found(file.error())) return std::unexpected(asset_error(file.error().message()));
    // Once per file looked for: another application's directory missing the same path is told too.
    const std::string location = (root_ / *relative).string();
    // Only the warning depends on this memory; the result is the same for a repeated miss.
    if (MissingAssetReports::insert(location))
      MIRVO_WARN(kAssetsLog,
                 "asset `{}` was not found at {}; asset paths resolve against the application directory, not against "
                 "the file that asked for them",
                 path, location);
    return std::nullopt;
  }
  auto bytes = capability::read_regular_file(file->get(), load_byte_limit);
  if (!bytes) {
    using Kind = capability::LimitedReadError::Kind;
    const capability::LimitedReadError& e = bytes.error();
    switch (e.kind) {
      case Kind::io: return std::unexpected(asset_error(support::Error::os(e.error).message()));
      case Kind::not_regular: return std::unexpected(asset_error(fmt::format("asset `{}` is not a regular file", path)));
      case Kind::too_large:
        return std::unexpected(
            asset_error(fmt::format("asset `{}` is {} bytes, over the {}-byte limit", path, e.size, load_byte_limit)));
      case Kind::grew:
        return std::unexpected(asset_error(fmt::format("asset `{}` grew over the {}-byte limit", path, load_byte_limit)));
    }
  }
  return std::optional<std::vector<uint8_t>>(std::move(*bytes));
}

// A repeated path does not renew its place, so eviction goes by first report. With 256 remembered,
// a new path drops the oldest one, which would be reported again if it were missed later.
bool MissingAssetReports::insert(std::string_view path) {
  MissingReports& r = t_missing;
  std::string key(path);
  if (r.remembered.contains(key)) return false;
  if (r.order.size() == missing_reports_remembered) {
    r.remembered.erase(r.order.front());
    r.order.pop_front();
  }
  r.order.push_back(key);
  r.remembered.insert(std::move(key));
  return true;
}

}  // namespace rizi_vivuz::assets
