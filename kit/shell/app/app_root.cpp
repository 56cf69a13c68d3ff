/*
 * Finds an application's root folder and derives from it a readable identity and a data folder.
 * `resolve_app_root` turns what the user named into a canonical folder; `path_identity` hashes the
 * text of the path it is given, so one folder keeps one identity only if that path is the
 * canonical one. `set_bundle_id` builds on `app_data_dir`, which checks the identity first, and
 * changes the thread's default policy only when that succeeds. The disk is only read here.
 */
#include "kit/shell/app/app_root.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unicode/ucasemap.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fmt/core.h>

#include "kit/shell/policy/limited_read.h"
#include "kit/shell/policy/policy.h"
#include "support/text.h"

namespace rizi_vivuz::app_root {

namespace {

namespace fs = std::filesystem;

bool names_regular_file(const fs::path& path) { return capability::is_regular_file(path.c_str()); }

std::string shown_path(const fs::path& path) { return support::text::from_utf8_lossy(path.native()); }

// Unicode lower case, with the full mappings (locale-independent).
std::string lower_case(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> map(ucasemap_open("", 0, &status), ucasemap_close);
  if (U_FAILURE(status)) return text;
  // Lower-casing can lengthen text: `İ` takes 2 bytes and becomes 3. A result that did not fit
  // would be a failure, which returns the text unchanged.
  std::string out(text.size() * 3 + 4, '\0');
  status = U_ZERO_ERROR;
  int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                   static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return text;
  out.resize(static_cast<size_t>(n));
  return out;
}

bool identity_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_'; }

// The absolute folder an environment variable names, if it does.
std::optional<fs::path> absolute_from_env(const char* name) {
  // Unset, empty and relative values all count as absent, so the caller moves on to its next
  // choice.
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// The children of `dir` that hold `entry`, in the order the folder lists them.
std::vector<fs::path> children_holding(const fs::path& dir, std::string_view entry) {
  std::vector<fs::path> found;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), ::closedir);
  // An unreadable folder gives no candidates, and the refusal that lists them just goes without a
  // hint.
  if (!listing) return found;
  while (const dirent* e = ::readdir(listing.get())) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    fs::path child = dir / name;
    if (names_regular_file(child / entry)) found.push_back(std::move(child));
  }
  return found;
}

}  // namespace

std::expected<fs::path, support::Error> resolve_app_root(const fs::path& path, std::string_view entry) {
  // A file names its folder; a bare file name names the current folder.
  fs::path dir = path;
  if (names_regular_file(path)) {
    dir = path.parent_path();
    if (dir.empty()) dir = ".";
  }
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0)
    return std::unexpected(support::Error(fmt::format("`{}` does not exist", shown_path(path))));
  std::error_code ec;
  // Symbolic links and `..` are resolved, so different spellings of one folder yield one root and
  // with it one identity hash.
  fs::path canonical = fs::canonical(dir, ec);
  if (ec) return std::unexpected(support::Error(fmt::format("cannot read `{}`: {}", shown_path(dir), ec.message())));
  if (names_regular_file(canonical / entry)) return canonical;
  // A main.js that is there but is no file to read (a pipe, a device, a folder), or a folder that
  // may not be looked into, says so rather than that nothing is there.
  if (struct stat entry_st{}; ::stat((canonical / entry).c_str(), &entry_st) == 0)
    return std::unexpected(support::Error(fmt::format("{} is not a regular file", shown_path(dir / entry))));
  else if (errno != ENOENT && errno != ENOTDIR)
    return std::unexpected(support::Error(fmt::format("cannot read {}: {}", shown_path(dir), std::strerror(errno))));

  std::string text = fmt::format(
      "no `{0}` in {1}\n\nAn application directory must contain {0},          which default-exports a view class.", entry,
      shown_path(canonical));
  // Only direct children are looked at. One match becomes a suggestion, several become a list.
  std::vector<fs::path> candidates = children_holding(canonical, entry);
  if (candidates.size() == 1) {
    text += fmt::format("\n\nDid you mean `{}`?", shown_path(candidates[0]));
  } else if (candidates.size() > 1) {
    text += "\n\nApplications found below this directory:";
    for (const fs::path& candidate : candidates) text += "\n  " + shown_path(candidate);
  }
  return std::unexpected(support::Error(std::move(text)));
}

// `/srv/My App..` gives `my app..`, then `my-app..`, then `my-app-` and, trimmed, `my-app`, before
// the hash is added. A trailing slash leaves the file name empty, so the parent's is used. The
// result keeps to the characters and the `..` rule that `app_data_dir` checks.
std::string path_identity(const fs::path& root) {
  std::string name;
  // One "-" for each character outside the set, however many bytes it takes.
  for (char c : lower_case(shown_path(root.filename().empty() ? root.parent_path().filename() : root.filename()))) {
    // Continuation bytes of UTF-8 are passed over, so `é` becomes one `-`, not two.
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
    name.push_back(identity_char(c) ? c : '-');
  }
  // Stepping past each new `-` cannot miss a pair: `...` becomes `-.`, which holds no `..`.
  for (size_t at = 0; (at = name.find("..", at)) != std::string::npos; ++at) name.replace(at, 2, "-");
  auto edge = [](char c) { return c == '.' || c == '-' || c == '_'; };
  size_t begin = 0, end = name.size();
  while (begin < end && edge(name[begin])) ++begin;
  while (end > begin && edge(name[end - 1])) --end;
  name = name.substr(begin, end - begin);
  if (name.empty()) name = "app";
  // The hash tells apart folders of the same name in different places, and is zero-padded so that
  // its length never varies.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : shown_path(root)) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return fmt::format("{}-{:016x}", name, hash);
}

std::expected<fs::path, support::Error> app_data_dir(std::string_view identity) {
  if (identity.empty()) return std::unexpected(support::Error("an application identity cannot be empty"));
  if (identity.find("..") != std::string_view::npos)
    return std::unexpected(support::Error(fmt::format(
        "`{}` is not a usable application identity: it contains `..`, which would reach outside the data directory",
        identity)));
  // `/` fails this test, so an identity cannot add folder levels. The first bad character is
  // reported whole, as a cut UTF-8 sequence would be unreadable.
  for (size_t i = 0; i < identity.size(); ++i) {
    if (identity_char(identity[i])) continue;
    // The whole character, however many bytes it takes.
    size_t n = 1;
    while (i + n < identity.size() && (static_cast<unsigned char>(identity[i + n]) & 0xC0) == 0x80) ++n;
    return std::unexpected(support::Error(fmt::format(
        "`{}` is not a usable application identity: `{}` is not allowed. Use lower-case letters, digits, `.`, `-` and `_`",
        identity, support::text::from_utf8_lossy(identity.substr(i, n)))));
  }
  std::optional<fs::path> base = absolute_from_env("XDG_DATA_HOME");
  if (!base) {
    std::optional<fs::path> home = absolute_from_env("HOME");
    if (!home) home = absolute_from_env("USERPROFILE");
    if (!home)
      return std::unexpected(support::Error(
          "cannot locate the application data folder: set HOME or XDG_DATA_HOME to an absolute folder"));
    base = *home / ".local" / "share";
  }
  return *base / "rizi-vivuz" / "apps" / std::string(identity);
}

std::expected<fs::path, support::Error> set_bundle_id(std::string_view identity) {
  auto dir = app_data_dir(identity);
  if (!dir) return dir;
  // Starting from a duplicate of the default policy carries its other settings over; only the
  // storage path and the application identity are replaced.
  policy::set_default(policy::default_policy()->duplicate().with_storage_path((*dir / "store.json").string()).with_application(identity));
  return dir;
}

}  // namespace rizi_vivuz::app_root
