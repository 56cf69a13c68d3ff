/*
 * Turns a declared Git dependency into a checkout on disk and the path of its entry module.
 * materialize locates the cache, derives a key from the URL, and returns early when the pinned
 * checkout is already published. Otherwise it takes the key's lock, makes sure a mirror exists,
 * fetches the wanted commit into it and clones a checkout from that mirror. Both folders are built
 * under temporary names and renamed into place, so a final name stands for a finished folder.
 * Either way the last step is finish, which checks that the entry is a regular file within the
 * checkout.
 */
#include "kit/shell/dependencies/store.h"

#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "kit/shell/dependencies/cache_lock.h"
#include "kit/shell/dependencies/entry.h"
#include "kit/shell/dependencies/git.h"
#include "kit/shell/dependencies/paths.h"
#include "kit/shell/plugin/manifest.h"
#include "support/log.h"
#include "support/text.h"

namespace rizi_vivuz::dependencies {

namespace {


// Tells apart the temporary folders of one process; the process id in the name does so between
// processes.
std::atomic<uint64_t> temporary_counter{0};

// An empty variable counts as unset, so HOME="" falls through to USERPROFILE in for_user.
const char* non_empty_variable(const char* name) {
  const char* value = ::getenv(name);
  return value && *value ? value : nullptr;
}

// Shifts the lowest byte out first, so the bytes do not depend on the host's byte order: 3 becomes
// 03 followed by seven zero bytes.
void append_u64_le(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A folder that already exists is not a failure, which lets materialize call this on every run.
Result<void> create_folders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected(support::Error(ec.message()));
  return {};
}

// Moves a finished temporary folder to its final name. Losing the race to another process is
// fine: its folder is as good as ours.
Result<void> publish(const std::string& temporary, const std::string& final_path, std::string_view what) {
  if (::rename(temporary.c_str(), final_path.c_str()) == 0) return {};
  // errno is read before is_directory and remove_tree run, since their system calls may overwrite
  // it.
  support::Error error = support::Error::os(errno);
  // rename does not replace a folder that has contents, so a published one is kept and the
  // temporary copy dropped. If no folder stands at the final name, the failure was a real one and
  // is reported.
  if (is_directory(final_path)) {
    remove_tree(temporary);
    MIRVO_DEBUG(dependency_log, "another process published {}: {}", final_path, error.message());
    return {};
  }
  return std::unexpected(std::move(error).context(fmt::format("publishing Git dependency {}", what)));
}

// Runs `steps` against a fresh temporary folder beside `final_path`, and publishes it; a failed
// step takes the temporary folder away.
template <class Steps>
Result<void> make_and_publish(const std::string& parent, std::string_view base, const std::string& final_path,
                              std::string_view what, Steps steps) {
  // The temporary folder must sit on the same file system as final_path, because rename cannot
  // cross from one to another.
  std::string temporary = temporary_path(parent, base);
  if (auto made = steps(temporary); !made) {
    remove_tree(temporary);
    return made;
  }
  return publish(temporary, final_path, what);
}

// The string form is tested first, then branch, then tag. The full prefix keeps a branch and a tag
// of the same name apart: branch `v1` asks for refs/heads/v1, tag `v1` for refs/tags/v1.
std::string refspec_of(const plugin::GitDependency& dependency) {
  if (dependency.from_string) return dependency.selector.value_or("HEAD");
  if (dependency.branch) return "refs/heads/" + *dependency.branch;
  if (dependency.tag) return "refs/tags/" + *dependency.tag;
  std::fputs("internal error: entered unreachable code: manifest validation requires one supported Git selector\n",
             stderr);
  std::abort();
}

// Each fetch rewrites FETCH_HEAD, so this has to follow its fetch directly, under the same lock;
// otherwise it could read the commit of someone else's fetch.
Result<std::string> resolve_fetch_head(std::string_view name, const std::string& mirror, const Limits& limits) {
  auto text = output_text(git_command({"rev-parse", "FETCH_HEAD"}, mirror), name, limits);
  if (!text) return std::unexpected(std::move(text.error()));
  return commit_id(name, *text);
}

// The pinned commit from the mirror: its own copy, else fetched by id.
Result<std::string> pinned_commit(std::string_view name, const std::string& mirror, const std::string& pin,
                                  const Limits& limits) {
  // A missing commit shows up as an unsuccessful exit, not as an error, and leads to the fetch
  // below. The `^{commit}` suffix makes git follow an annotated tag to its commit and reject other
  // objects.
  auto present = run_git(git_command({"rev-parse", "--verify", "--quiet", "--end-of-options", pin + "^{commit}"}, mirror),
                         name, "resolve pinned commit", limits);
  if (!present) return std::unexpected(std::move(present.error()));
  Result<std::string> commit = std::unexpected(support::Error(""));
  if (present->exit.success()) {
    commit = commit_id(name, present->out);
  } else {
    auto fetched = run_command(git_command({"fetch", "--force", "--depth", "1", "--end-of-options", "origin", pin}, mirror),
                               name, "fetch", limits);
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    commit = resolve_fetch_head(name, mirror, limits);
  }
  // The pin must be the full commit id. A shortened id, or the id of a tag object, resolves to a
  // different string and is refused here.
  if (commit && *commit != pin)
    return std::unexpected(support::Error(
        fmt::format("Git dependency `{}` resolved {} but the lock file pins {}", name, *commit, pin)));
  return commit;
}

// The checkout's canonical root and entry.
Result<MaterializedDependency> finish(std::string_view name, const plugin::GitDependency& dependency,
                                      const std::string& checkout, std::string commit) {
  auto root = canonical_path(checkout);
  if (!root) return std::unexpected(std::move(root.error()).context(fmt::format("resolving dependency checkout {}", checkout)));
  auto entry_name = dependency_entry_name(name, dependency, *root);
  if (!entry_name) return std::unexpected(std::move(entry_name.error()));
  // Following links before the containment test matters: an entry that is a link to a file
  // elsewhere gets its real path here, and is_inside then refuses it.
  auto entry = canonical_path(*root + "/" + *entry_name);
  if (!entry)
    return std::unexpected(std::move(entry.error()).context(fmt::format("Git dependency `{}` has no entry `{}`", name, *entry_name)));
  struct stat st{};
  if (!is_inside(*entry, *root) || ::stat(entry->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::unexpected(support::Error(
        fmt::format("Git dependency `{}` entry `{}` is not a file inside its checkout", name, *entry_name)));
  return MaterializedDependency{std::move(*root), std::move(*entry), std::move(commit)};
}

}  // namespace

Result<GitDependencyStore> GitDependencyStore::for_user() {
  const char* variable = "HOME";
  const char* home = non_empty_variable("HOME");
  if (!home) {
    variable = "USERPROFILE";
    home = non_empty_variable("USERPROFILE");
  }
  // Reached only when both variables are unset or empty. A relative HOME is an error of its own
  // below and does not fall back to USERPROFILE.
  if (!home)
    return std::unexpected(support::Error(
        "cannot locate the Git dependency cache: HOME or USERPROFILE must name an absolute user directory"));
  if (home[0] != '/')
    return std::unexpected(support::Error(
        fmt::format("cannot locate the Git dependency cache: {} must be an absolute path, got `{}`", variable, home)));
  // Normalizing works on the text alone and touches no disk: a home of /home/a/../b gives
  // /home/b/.rizi-vivuz/cache/dependencies.
  std::filesystem::path root = std::filesystem::path(home) / ".rizi-vivuz" / "cache" / "dependencies";
  return GitDependencyStore(root.lexically_normal().string());
}

// Remembers the root after the first success. A failure is not stored, so the next call reads the
// environment again. Only the root is taken from the temporary store; this store keeps its own
// limits and switches.
Result<std::string> GitDependencyStore::located() {
  if (root_) return *root_;
  auto user = for_user();
  if (!user) return std::unexpected(std::move(user.error()));
  root_ = *user->root_;
  return *root_;
}

std::string cache_key(std::string_view url) {
  std::string bytes;
  // The 19 extra bytes are two 8-byte lengths and the three letters of "git"; a URL of 20 bytes
  // makes 39. Any change to this layout gives every URL a new key, and existing mirrors and
  // checkouts would no longer be found.
  bytes.reserve(url.size() + 19);
  append_u64_le(bytes, 3);
  bytes += "git";
  append_u64_le(bytes, url.size());
  bytes += url;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

std::string temporary_path(const std::string& parent, std::string_view name) {
  // Only uniqueness matters here, and the atomic increment gives that without any ordering of
  // other memory.
  uint64_t n = temporary_counter.fetch_add(1, std::memory_order_relaxed);
  return (std::filesystem::path(parent) / fmt::format(".{}.tmp-{}-{}", name, ::getpid(), n)).string();
}

Result<MaterializedDependency> GitDependencyStore::materialize(std::string_view name,
                                                               const plugin::GitDependency& dependency,
                                                               const std::optional<std::string>& pinned) {
  auto cache = located();
  if (!cache) return std::unexpected(std::move(cache.error()));
  const std::string& root = *cache;
  // The key comes from the URL alone, so dependencies that differ only in selector share one
  // mirror and one lock.
  const std::string key = cache_key(dependency.git);
  // Commits of one URL lie side by side here. The pinned lookup below takes no lock, as a commit's
  // folder gets its name only once it is finished.
  const std::string checkouts = root + "/checkouts/" + key;

  // A pinned commit whose checkout was published needs no git at all.
  if (pinned && is_directory(checkouts + "/" + *pinned + "/.git"))
    return finish(name, dependency, checkouts + "/" + *pinned, *pinned);
  // Stops before any folder is created or any lock waited for.
  if (!runs_git_) return std::unexpected(support::Error(fmt::format(fmt::runtime(not_fetched_text), name)));

  if (auto made = create_folders(root); !made)
    return std::unexpected(std::move(made.error()).context(fmt::format("creating Git dependency cache {}", root)));
  for (const std::string& folder : {root + "/locks", root + "/mirrors", checkouts})
    if (auto made = create_folders(folder); !made)
      return std::unexpected(std::move(made.error()).context(fmt::format("creating Git dependency cache {}", folder)));
  // The locks folder has to exist by now. The lock object stays in scope until the return,
  // covering the fetch, the reading of FETCH_HEAD and the checkout.
  auto lock = CacheLock::acquire(root + "/locks/" + key + ".lock", name, limits_);
  if (!lock) return std::unexpected(std::move(lock.error()));

  const std::string mirror = root + "/mirrors/" + key + ".git";
  // Tested after the lock is taken, so a mirror made by another process during the wait is found
  // and not cloned again.
  if (!is_directory(mirror)) {
    auto cloned = make_and_publish(root + "/mirrors", key, mirror, "mirror", [&](const std::string& temporary) -> Result<void> {
      auto ran = run_command(git_command({"clone", "--mirror", "--", dependency.git, temporary}), name, "clone", limits_);
      if (!ran) return std::unexpected(std::move(ran.error()));
      return {};
    });
    if (!cloned) return std::unexpected(std::move(cloned.error()));
  }

  // The fetches below name the remote `origin`, not the URL, so a mirror configured for another
  // address would deliver the wrong repository.
  auto origin = configured_origin(name, mirror, limits_);
  if (!origin) return std::unexpected(std::move(origin.error()));
  if (*origin != dependency.git)
    return std::unexpected(support::Error(fmt::format("Git dependency `{}` cache origin is `{}`, expected `{}`; remove {} and retry",
                                                      name, support::text::excerpt(*origin), dependency.git, mirror)));

  Result<std::string> commit = std::unexpected(support::Error(""));
  if (pinned) {
    commit = pinned_commit(name, mirror, *pinned, limits_);
  } else {
    // Without a pin the fetch runs on every call, even when the mirror exists, so a branch follows
    // its remote.
    auto fetched = run_command(
        git_command({"fetch", "--force", "--depth", "1", "--end-of-options", "origin", refspec_of(dependency)}, mirror), name,
        "fetch", limits_);
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    commit = resolve_fetch_head(name, mirror, limits_);
  }
  if (!commit) return std::unexpected(std::move(commit.error()));

  const std::string checkout = checkouts + "/" + *commit;
  // A branch that has not moved resolves to the same commit and reuses the checkout already there.
  if (!is_directory(checkout + "/.git")) {
    auto made = make_and_publish(checkouts, *commit, checkout, "checkout", [&](const std::string& temporary) -> Result<void> {
      // The clone leaves its work tree empty because its default branch may not be the wanted
      // commit; the next command fills it, detached at exactly that commit.
      auto cloned = run_command(git_command({"clone", "--no-checkout", "--", mirror, temporary}), name,
                                "create immutable checkout", limits_);
      if (!cloned) return std::unexpected(std::move(cloned.error()));
      auto checked = run_command(git_command({"checkout", "--force", "--detach", *commit}, temporary), name,
                                 "checkout fetched commit", limits_);
      if (!checked) return std::unexpected(std::move(checked.error()));
      return {};
    });
    if (!made) return std::unexpected(std::move(made.error()));
  }
  return finish(name, dependency, checkout, std::move(*commit));
}

// Gives the very string the unpinned fetch sends, and aborts in the same case as refspec_of.
std::string refspec(const plugin::GitDependency& dependency) { return refspec_of(dependency); }

}  // namespace rizi_vivuz::dependencies
