/*
 * Picks the module a Git dependency is entered through. An entry given in the manifest's object
 * form is returned untouched; otherwise the checkout's package.json is located, confined to the
 * checkout, read up to a size limit and handed to `package_main`. A missing file or a missing
 * `main` falls back to the default entry, while a file that is present but unusable is an error.
 */
#include "kit/shell/dependencies/entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cerrno>
#include <cstdlib>

#include "kit/shell/dependencies/paths.h"
#include "kit/shell/plugin/manifest.h"
#include "kit/shell/policy/limited_read.h"
#include "support/json.h"

namespace rizi_vivuz::dependencies {

namespace {

// A package.json larger than this is not a package description.
constexpr uint64_t package_json_limit = 1u << 20;

support::Error not_inside(std::string_view name) {
  return support::Error(fmt::format("Git dependency `{}` package.json is not a file inside its checkout", name));
}

}  // namespace

Result<std::string> package_main(std::string_view name, std::string_view package_json) {
  auto parsed = support::json::parse(package_json);
  if (!parsed)
    return std::unexpected(support::Error(
        fmt::format("Git dependency `{}` package.json must contain valid JSON: {}", name, parsed.error().to_string())));
  if (!parsed->is_object())
    return std::unexpected(support::Error(fmt::format("Git dependency `{}` package.json must contain a JSON object", name)));
  const support::json::Value* main = parsed->find("main");
  if (!main) return std::string(default_package_entry);
  const std::string* text = main->as_string();
  if (!text)
    return std::unexpected(support::Error(fmt::format("Git dependency `{}` package.json `main` must be a string", name)));
  // An empty `main` is refused and does not count as absent. Backslashes are refused as well, so
  // `lib\index.js` fails where `lib/index.js` goes on to the path check.
  if (text->empty() || text->find('\\') != std::string::npos || !plugin::valid_entry_path(*text))
    return std::unexpected(support::Error(
        fmt::format("Git dependency `{}` package.json `main` `{}` must be a path inside its checkout", name, *text)));
  return *text;
}

Result<std::string> dependency_entry_name(std::string_view name, const plugin::GitDependency& dependency,
                                          const std::string& checkout) {
  if (!dependency.from_string) return dependency.entry;
  const std::string path = checkout + "/package.json";
  struct stat st{};
  // lstat sees the link itself, so a dangling package.json link fails at the resolving step and is
  // not mistaken for a missing file.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::string(default_package_entry);
    return std::unexpected(
        support::Error::os(errno).context(fmt::format("inspecting package.json for Git dependency `{}`", name)));
  }
  auto canonical = canonical_path(path);
  if (!canonical)
    return std::unexpected(
        std::move(canonical.error()).context(fmt::format("resolving package.json for Git dependency `{}`", name)));
  // A link is accepted when its target lies in the checkout, because the resolved path is what
  // gets checked and opened.
  if (!is_inside(*canonical, checkout)) return std::unexpected(not_inside(name));
  // O_NONBLOCK keeps a FIFO in this place from blocking the open, and O_NOFOLLOW yields ELOOP if
  // the last component has become a link since it was resolved.
  int fd = ::open(canonical->c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return std::unexpected(not_inside(name));
    return std::unexpected(
        support::Error::os(errno).context(fmt::format("reading package.json for Git dependency `{}`", name)));
  }
  auto bytes = capability::read_regular_file(fd, package_json_limit);
  ::close(fd);
  if (!bytes) {
    using Kind = capability::LimitedReadError::Kind;
    if (bytes.error().kind == Kind::not_regular) return std::unexpected(not_inside(name));
    support::Error cause = bytes.error().kind == Kind::io
                               ? support::Error::os(bytes.error().error)
                               : support::Error(fmt::format("it is over the {}-byte limit", package_json_limit));
    return std::unexpected(
        std::move(cause).context(fmt::format("reading package.json for Git dependency `{}`", name)));
  }
  return package_main(name, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace rizi_vivuz::dependencies
