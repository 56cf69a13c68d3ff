// The Git dependencies of script applications: one cache per user under
// `~/.rizi-vivuz/cache/dependencies`, shared by every application and process. Each repository URL
// has a bare mirror and an immutable checkout per commit; everything for one URL happens under an
// advisory lock of its own, and mirrors and checkouts appear by renaming a finished temporary
// folder. `git` does the fetching, run with its terminal prompts off, no standard input, a time
// limit per run, only the file, git, http(s) and ssh transports, and every manifest-given argument
// after an end-of-options marker, so no manifest can make it run a program.
//
// A store that was not given a root finds the user's cache the first time it is used, so a
// process without a usable home folder fails only the loads that declare dependencies.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"

namespace rizi_vivuz::plugin {
struct GitDependency;
}

namespace rizi_vivuz::dependencies {

template <class T>
using Result = std::expected<T, support::Error>;

// How long one git run and the wait for another process's lock may take, and how often the lock
// is tried again.
struct Limits {
  int64_t git_timeout_ms = 30'000;
  int64_t lock_wait_ms = 120'000;
  int64_t lock_poll_ms = 25;
};

// A dependency ready to import: its checkout and entry module (both canonical, the entry inside
// the checkout) and the commit checked out.
struct MaterializedDependency {
  std::string root;
  std::string entry;
  std::string commit;
};

class GitDependencyStore {
 public:
  // Located at first use, from the environment.
  GitDependencyStore() = default;
  explicit GitDependencyStore(std::string root, Limits limits = {}) : root_(std::move(root)), limits_(limits) {}

  // The cache of the user named by `HOME`, else `USERPROFILE`; nothing is created.
  static Result<GitDependencyStore> for_user();

  // The cache root, once located.
  const std::optional<std::string>& root() const { return root_; }
  const Limits& limits() const { return limits_; }
  void set_limits(Limits limits) { limits_ = limits; }
  // Whether this store may run git (and wait for another process's lock) at all. A window's
  // store says no: its loads take what a worker fetched ahead of them (`fetch_ahead` of the
  // application loader), pinned and checked out, and a dependency that still needs git fails
  // with `not_fetched_text` instead of holding the window.
  void set_runs_git(bool on) { runs_git_ = on; }
  bool runs_git() const { return runs_git_; }

  // Fetches `dependency` and checks out the commit its selector names, or, with `pinned`, that
  // commit (without running git when its checkout is already there).
  Result<MaterializedDependency> materialize(std::string_view name, const plugin::GitDependency& dependency,
                                             const std::optional<std::string>& pinned = std::nullopt);

  // Links each dependency into `application`/node_modules for editors, and prunes the links of
  // dependencies no longer declared. Where no symbolic link can be made, a re-export folder
  // stands in; `symbolic_links` false makes that form everywhere, as on a file system without links.
  Result<void> link_for_editor(const std::string& application,
                               const std::map<std::string, MaterializedDependency, std::less<>>& dependencies);
  void set_symbolic_links(bool on) { symbolic_links_ = on; }

 private:
  Result<std::string> located();

  std::optional<std::string> root_;
  Limits limits_;
  bool symbolic_links_ = true;
  bool runs_git_ = true;
};

// Why a store that runs no git could not materialize a dependency: "... `<name>` ...".
inline constexpr std::string_view not_fetched_text =
    "Git dependency `{}` was not fetched ahead of this load, and fetching it here would block";

// 64 lower-case hex digits: SHA-256 of the 64-bit little-endian 3, "git", the URL's 64-bit
// little-endian byte length and its bytes.
std::string cache_key(std::string_view url);
// `parent`/.<name>.tmp-<pid>-<counter>, the counter shared by the whole process.
std::string temporary_path(const std::string& parent, std::string_view name);
// What the fetch asks for: the string form's selector (HEAD without one), refs/heads/<branch> or
// refs/tags/<tag>.
std::string refspec(const plugin::GitDependency& dependency);
// The file every entry defaults to.
inline constexpr std::string_view default_package_entry = "index.js";

}  // namespace rizi_vivuz::dependencies
