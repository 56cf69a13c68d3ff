/*
 * Reads the pinned commits, materializes each dependency with its pin where that still applies,
 * and writes the pins back if they differ. `materialize_application` drives the rest: the old pins
 * are only consulted, while a new set is built from what the store actually delivered. The file is
 * therefore replaced only after every dependency has succeeded, and entries for names no longer
 * declared drop out with the rewrite.
 */
#include "kit/shell/dependencies/lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cerrno>

#include "kit/shell/dependencies/git.h"
#include "kit/shell/dependencies/paths.h"
#include "kit/shell/plugin/manifest.h"
#include "kit/shell/policy/limited_read.h"
#include "support/json.h"
#include "support/log.h"

namespace rizi_vivuz::dependencies {

namespace {

constexpr uint64_t lock_file_limit = 1u << 20;

support::Error entry_problem(std::string_view name) {
  return support::Error(fmt::format("`{}` must be an object with the texts `git`, `selector` and `commit`", name));
}

// The lock file's text; none when there is no such file.
Result<std::optional<std::string>> read_lock_text(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging if the path is a FIFO, which the regular-file check
  // then refuses.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(support::Error::os(errno));
  }
  auto bytes = capability::read_regular_file(fd, lock_file_limit);
  ::close(fd);
  if (!bytes) {
    using Kind = capability::LimitedReadError::Kind;
    if (bytes.error().kind == Kind::io) return std::unexpected(support::Error::os(bytes.error().error));
    if (bytes.error().kind == Kind::not_regular) return std::unexpected(support::Error("not a regular file"));
    return std::unexpected(support::Error(fmt::format("it is over the {}-byte limit", lock_file_limit)));
  }
  return std::optional<std::string>(std::string(bytes->begin(), bytes->end()));
}

}  // namespace

Result<Pins> parse_lock_file(std::string_view text) {
  auto parsed = support::json::parse(text);
  if (!parsed) return std::unexpected(support::Error(parsed.error().to_string()));
  const support::json::Value::Object* members = parsed->as_object();
  if (!members) return std::unexpected(support::Error("it must hold one object of dependency names"));
  // Checked up front, since `emplace` below keeps the first entry for a name and would silently
  // ignore a second.
  if (auto repeated = support::json::duplicate_field(*parsed)) return std::unexpected(support::Error(repeated->to_string()));
  Pins pins;
  for (const support::json::Member& m : *members) {
    const support::json::Value::Object* fields = m.value.as_object();
    // Exactly three distinct fields, with all three names found below, leaves no room for an
    // unknown one.
    if (!fields || fields->size() != 3 || support::json::duplicate_field(m.value)) return std::unexpected(entry_problem(m.key));
    const std::string* git = m.value.find("git") ? m.value.find("git")->as_string() : nullptr;
    const std::string* selector = m.value.find("selector") ? m.value.find("selector")->as_string() : nullptr;
    const std::string* commit = m.value.find("commit") ? m.value.find("commit")->as_string() : nullptr;
    if (!git || !selector || !commit) return std::unexpected(entry_problem(m.key));
    auto id = commit_id(m.key, *commit);
    // `commit_id` trims white space, so comparing its answer with the stored text refuses a padded
    // id that would otherwise pass.
    if (!id || *id != *commit)
      return std::unexpected(support::Error(fmt::format("`{}.commit` must be a full commit id", m.key)));
    pins.emplace(m.key, Pin{*git, *selector, *commit});
  }
  return pins;
}

std::string lock_file_text(const Pins& pins) {
  support::json::Value out = support::json::Value::object();
  for (const auto& [name, pin] : pins) {
    support::json::Value entry = support::json::Value::object();
    entry.set("git", pin.git);
    entry.set("selector", pin.selector);
    entry.set("commit", pin.commit);
    out.set(name, std::move(entry));
  }
  return support::json::to_pretty_string(out) + "\n";
}

Result<Materialized> materialize_application(GitDependencyStore& store, const std::string& root,
                                             const std::map<std::string, plugin::GitDependency>& dependencies) {
  // Returns before the lock file is looked at, so with nothing declared a stale or broken one is
  // neither reported nor changed.
  if (dependencies.empty()) return Materialized{};
  const std::string path = root + "/" + std::string(lock_file_name);
  auto text = read_lock_text(path);
  // Holds empty pins when there is no file, the parsed pins when there is one, and an error if
  // reading or parsing failed.
  Result<Pins> old = Pins{};
  if (!text) old = std::unexpected(std::move(text.error()));
  else if (*text) old = parse_lock_file(**text);
  if (!old)
    return std::unexpected(support::Error(
        fmt::format("invalid {}: {}; remove it to pin the dependencies again", path, old.error().detailed())));

  Materialized out;
  Pins pins;
  for (const auto& [name, dependency] : dependencies) {
    std::string selector = refspec(dependency);
    std::optional<std::string> pinned;
    // A pin counts only for the same URL and refspec. If the selector changes from one branch to
    // another, `pinned` stays empty and the store gets no commit to honour.
    if (auto it = old->find(name); it != old->end() && it->second.git == dependency.git && it->second.selector == selector)
      pinned = it->second.commit;
    auto made = store.materialize(name, dependency, pinned);
    if (!made) return std::unexpected(std::move(made.error()));
    pins.emplace(name, Pin{dependency.git, std::move(selector), made->commit});
    out.emplace(name, std::move(*made));
  }
  if (pins != *old) {
    // The dependencies are already materialized here, so a failed write costs only the pinning.
    if (auto written = replace_file(path, lock_file_text(pins)); !written)
      MIRVO_WARN(dependency_log, "could not write {}: {}", path, written.error().message());
  }
  return out;
}

}  // namespace rizi_vivuz::dependencies
