// node_modules links that let an editor resolve the same bare names the runtime does. Only what
// this code made is ever replaced or pruned: a link into the cache, or a folder marked with
// `.rizi-vivuz-link`; a package manager's install of the same name is left alone.
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>

#include "kit/shell/dependencies/paths.h"
#include "kit/shell/dependencies/store.h"
#include "support/json.h"
#include "support/log.h"

namespace rizi_vivuz::dependencies {

namespace {

namespace fs = std::filesystem;

// Its presence as a regular file is what later allows the whole folder to be deleted, so a changed
// name would strand folders written under the old one.
constexpr const char* marker_name = ".rizi-vivuz-link";

// Uses lstat, so a symbolic link with the marker's name does not count as the marker.
bool is_regular(const fs::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A folder this code wrote: it holds the marker file.
bool is_marked_folder(const fs::path& path, const fs::file_status& status) {
  return fs::is_directory(status) && is_regular(path / marker_name);
}

// Compares whole components, so `/a/cache2/x` is not under `/a/cache` although the text matches. A
// trailing slash on `folder` yields an empty component, which is skipped. The test is purely
// lexical: `..` is not resolved, and a path equal to `folder` passes.
bool has_components_of(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (const fs::path& component : folder) {
    if (component.empty()) continue;
    if (p == path.end() || *p != component) return false;
    ++p;
  }
  return true;
}

Result<void> with_context(std::error_code ec, std::string_view what, const fs::path& path) {
  if (!ec) return {};
  return std::unexpected(support::Error(ec.message()).context(fmt::format("{} {}", what, path.string())));
}

Result<void> write_file(const fs::path& path, std::string_view content) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::unexpected(support::Error::os(errno).context(fmt::format("writing {}", path.string())));
  bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) return std::unexpected(support::Error("write failed").context(fmt::format("writing {}", path.string())));
  return {};
}

// The three files that stand in for a link.
Result<void> write_reexport(const fs::path& link, std::string_view name, const MaterializedDependency& dependency) {
  std::error_code ec;
  fs::create_directory(link, ec);
  if (auto r = with_context(ec, "creating", link); !r) return r;
  // The marker goes in before the other files, so a folder left half written by a later failure is
  // still recognised and replaced on the next run.
  if (auto r = write_file(link / marker_name, dependency.root + "\n"); !r) return r;
  support::json::Value package = support::json::Value::object();
  package.set("name", std::string(name));
  package.set("private", true);
  package.set("type", "module");
  package.set("main", "index.js");
  if (auto r = write_file(link / "package.json", support::json::to_pretty_string(package) + "\n"); !r) return r;
  std::string entry = dependency.entry;
  for (char& c : entry)
    if (c == '\\') c = '/';
  std::string quoted;
  support::json::write_string(quoted, entry);
  return write_file(link / "index.js",
                    fmt::format("// Written by rizi-vivuz so an editor can resolve `{}`.\n"
                                "             // The runtime resolves the manifest entry directly and never reads this file.\n"
                                "             export * from {};\n",
                                name, quoted));
}

}  // namespace

// Works in two passes: the first creates or refreshes a link for each declared dependency and
// notes it in `current`, the second deletes this code's leftovers that are not noted there. An
// error in the first pass returns before anything is pruned.
Result<void> GitDependencyStore::link_for_editor(const std::string& application,
                                                 const std::map<std::string, MaterializedDependency, std::less<>>& dependencies) {
  const fs::path modules = fs::path(application) / "node_modules";
  std::error_code ec;
  // With nothing declared, an existing node_modules is still walked so old links go away, but a
  // missing one is not created just for that.
  if (dependencies.empty() && !fs::is_directory(fs::symlink_status(modules, ec))) return {};
  fs::create_directories(modules, ec);
  if (auto r = with_context(ec, "creating", modules); !r) return r;
  auto located_cache = located();
  // Without a known cache location the path stays empty and `in_cache` answers false, so no
  // symbolic link is replaced or pruned as ours.
  const fs::path cache = located_cache ? fs::path(*located_cache) : fs::path();
  auto in_cache = [&](const fs::path& target) { return !cache.empty() && has_components_of(target, cache); };

  std::set<fs::path> current;
  for (const auto& [name, dependency] : dependencies) {
    const fs::path link = modules / name;
    // A name containing a slash, such as `@scope/pkg`, needs its parent folder first.
    fs::create_directories(link.parent_path(), ec);
    if (auto r = with_context(ec, "creating", link.parent_path()); !r) return r;
    fs::file_status status = fs::symlink_status(link, ec);
    // symlink_status may report a missing link through `ec` as well; that is the normal case for a
    // new dependency, not a failure.
    if (ec && status.type() != fs::file_type::not_found) return with_context(ec, "inspecting", link);
    ec.clear();
    bool create = status.type() == fs::file_type::not_found;
    if (fs::is_symlink(status)) {
      fs::path target = fs::read_symlink(link, ec);
      if (auto r = with_context(ec, "reading", link); !r) return r;
      if (target == fs::path(dependency.root)) {
        current.insert(link);
      } else if (in_cache(target)) {
        fs::remove(link, ec);
        if (auto r = with_context(ec, "replacing", link); !r) return r;
        create = true;
      } else {
        MIRVO_DEBUG(dependency_log, "leaving {} alone: it already points outside the dependency cache", link.string());
      }
    } else if (!create) {
      if (is_marked_folder(link, status)) {
        // A marked folder is rebuilt each time, so a changed root or entry reaches it.
        fs::remove_all(link, ec);
        if (auto r = with_context(ec, "replacing", link); !r) return r;
        create = true;
      } else {
        MIRVO_DEBUG(dependency_log, "leaving {} alone: an installed package already claims that name", link.string());
      }
    }
    if (!create) continue;
    bool linked = false;
    if (symbolic_links_) {
      fs::create_directory_symlink(dependency.root, link, ec);
      linked = !ec;
    } else {
      // Gives the message below a reason when links were never attempted.
      ec = std::make_error_code(std::errc::operation_not_supported);
    }
    if (!linked) {
      MIRVO_DEBUG(dependency_log, "linking dependency `{}` failed ({}); writing a re-export instead", name, ec.message());
      if (auto r = write_reexport(link, name, dependency); !r) return r;
    }
    // Entries left alone do not reach this set, yet pruning spares them by the same tests: no
    // marker, and no target in the cache.
    current.insert(link);
  }

  // Links of dependencies no longer declared, one level into scope folders.
  auto prune = [&](const fs::path& folder, bool descend, auto& self) -> void {
    // Pruning is best effort: a folder that cannot be read ends its walk quietly, and failed
    // removals are ignored.
    std::error_code walk;
    for (fs::directory_iterator it(folder, walk), end; !walk && it != end; it.increment(walk)) {
      const fs::path entry = it->path();
      if (current.contains(entry)) continue;
      std::error_code ignored;
      fs::file_status status = fs::symlink_status(entry, ignored);
      // Checked before the plain-directory case, otherwise a marked folder would be descended into
      // instead of removed.
      if (is_marked_folder(entry, status)) {
        fs::remove_all(entry, ignored);
      } else if (fs::is_symlink(status)) {
        fs::path target = fs::read_symlink(entry, ignored);
        if (!ignored && in_cache(target)) fs::remove(entry, ignored);
      } else if (descend && fs::is_directory(status)) {
        self(entry, false, self);
      }
    }
  };
  prune(modules, true, prune);
  return {};
}

}  // namespace rizi_vivuz::dependencies
