/*
 * Clones a mod's folder under a new name and holds the state that lets a mod's last kill requests
 * bypass the window's queue. Cloning claims the target by creating it, copies the tree while
 * rewriting the mod's references to itself in text files, then writes a mod.json that records the
 * origin; a failure after the claim removes the target again. Final clean-up keeps its core call
 * and deadline in a thread-local slot while the closing callback runs, and js_run looks there when
 * a mod asks for terminal.kill.
 */
#include "src/mods/clone.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "src/build_info/build_info.h"
#include "src/mods/home_files.h"
#include "src/persist/persist.h"
#include "support/text.h"
#include "zoda/base/error.h"

namespace mirvo_app::mods {

namespace fs = std::filesystem;
namespace json = support::json;

namespace {

std::string clone_failure(int code, std::string_view path) { return io_failure(code, path).message; }

// Replaces every occurrence of `from`, left to right, never looking into what it put in.
void clone_replace_all(std::string& text, std::string_view from, std::string_view to) {
  // An empty pattern matches everywhere without moving forward, so the loop below would never end.
  if (from.empty()) return;
  size_t at = text.find(from);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  size_t done = 0;
  for (; at != std::string::npos; at = text.find(from, done)) {
    out.append(text, done, at - done);
    out.append(to);
    done = at + from.size();
  }
  out.append(text, done, std::string::npos);
  text = std::move(out);
}

std::expected<void, std::string> clone_copy_file(const std::string& source, const std::string& target,
                                                 const struct stat& st, std::string_view from, std::string_view to) {
  // Pipes, sockets and devices make the whole clone fail instead of being skipped.
  if (!S_ISREG(st.st_mode)) return std::unexpected(source + ": not a regular file");
  // The path may have changed since lstat: O_NOFOLLOW refuses a link now in its place, and
  // O_NONBLOCK keeps a pipe from blocking the open.
  const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return std::unexpected(clone_failure(errno, source));
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first because close may overwrite errno.
      const int code = errno;
      ::close(in);
      return std::unexpected(clone_failure(code, source));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(in);
  // Bytes that are not UTF-8, such as images, are copied unchanged.
  if (support::text::is_utf8(bytes)) bytes = clone_rewrite(std::move(bytes), from, to);
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) return std::unexpected(clone_failure(errno, target));
  // The source's permission bits exactly, whatever the creation mask took away.
  int code = write_all(out, bytes);
  if (code == 0 && ::fchmod(out, st.st_mode & 07777) != 0) code = errno;
  ::close(out);
  if (code != 0) return std::unexpected(clone_failure(code, target));
  return {};
}

thread_local std::optional<FinalKills> t_final_kills;

}  // namespace

std::string clone_rewrite(std::string text, std::string_view from, std::string_view to) {
  const std::string f(from), t(to);
  clone_replace_all(text, "mods/" + f + "/", "mods/" + t + "/");
  clone_replace_all(text, "\"mods/" + f + "\"", "\"mods/" + t + "\"");
  clone_replace_all(text, "'mods/" + f + "'", "'mods/" + t + "'");
  // The quoted keys need entries of their own, because in "mod": a quote stands between the word
  // and the colon. The last character of each form is also the quote that must close the name.
  for (std::string_view key : {"mod", "\"mod\"", "'mod'"})
    for (std::string_view form : {":\"", ":'", ": \"", ": '"}) {
      const std::string head = std::string(key) + std::string(form);
      const char quote = form.back();
      clone_replace_all(text, head + f + quote, head + t + quote);
    }
  return text;
}

namespace clone_mod_at {

// Expects `target` to exist already and calls itself for subfolders. It stops at the first failure
// and leaves what it has copied, which clone_mod then removes.
std::expected<void, std::string> copy(const std::string& source, const std::string& target, std::string_view from,
                                      std::string_view to) {
  DIR* dir = ::opendir(source.c_str());
  if (!dir) return std::unexpected(clone_failure(errno, source));
  std::expected<void, std::string> result;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string from_path = source + "/" + std::string(name);
    const std::string to_path = target + "/" + std::string(name);
    struct stat st{};
    // lstat describes a link itself, so links reach their own branch below and are not followed
    // into what they name.
    if (::lstat(from_path.c_str(), &st) != 0) {
      result = std::unexpected(clone_failure(errno, from_path));
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      if (::mkdir(to_path.c_str(), 0777) != 0) {
        result = std::unexpected(clone_failure(errno, to_path));
        break;
      }
      result = copy(from_path, to_path, from, to);
    } else if (S_ISLNK(st.st_mode)) {
      // A link stays a link: what it points at is not the mod's to copy.
      std::error_code ec;
      const fs::path link = fs::read_symlink(from_path, ec);
      if (!ec) fs::create_symlink(link, to_path, ec);
      if (ec) result = std::unexpected(clone_failure(ec.value(), to_path));
    } else {
      result = clone_copy_file(from_path, to_path, st, from, to);
    }
    if (!result) break;
    // readdir returns null both at the end and on an error, and only errno tells them apart. The
    // calls in this loop may have set it, so it is cleared before the next read.
    errno = 0;
  }
  if (result && errno != 0) result = std::unexpected(clone_failure(errno, source));
  ::closedir(dir);
  return result;
}

}  // namespace clone_mod_at

std::expected<void, std::string> clone_mod(const std::string& home, std::string_view from, std::string_view to) {
  // Valid names hold no slash or point, so both paths stay directly inside the mods folder.
  if (!valid_mod_name(from) || !valid_mod_name(to)) return std::unexpected(std::string("names use letters, digits, - or _"));
  const std::string source = home + "/mods/" + std::string(from);
  const std::string target = home + "/mods/" + std::string(to);
  struct stat st{};
  // stat follows links, so a mod whose folder is a link to a folder can be cloned.
  if (::stat(source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::unexpected(std::string("no such mod"));
  // Creating the folder is the claim on the name: an existing one is never written into.
  if (::mkdir(target.c_str(), 0777) != 0) return std::unexpected(clone_failure(errno, target));

  // Gathers the steps after the claim, so that each early return reaches the one removal below.
  auto fill = [&]() -> std::expected<void, std::string> {
    if (auto copied = clone_mod_at::copy(source, target, from, to); !copied) return copied;
    const std::string manifest = target + "/mod.json";
    // A mod without a mod.json gets one holding only "cloned_from".
    json::Value mod = json::Value::object();
    if (entry_exists(manifest)) {
      auto text = persist::read_text_file(manifest);
      if (!text) return std::unexpected(manifest + ": " + text.error().message);
      auto parsed = json::parse(*text);
      if (!parsed) return std::unexpected(manifest + ": " + parsed.error().to_string());
      if (!parsed->is_object()) return std::unexpected(std::string("mod.json must be an object"));
      mod = std::move(*parsed);
    }
    json::Value origin = json::Value::object();
    origin.set("name", std::string(from));
    origin.set("version", std::string(build_info::version()));
    mod.set("cloned_from", std::move(origin));
    // A mod.json that was a link is read through it but replaced by the clone's own file: the
    // file it names is not the clone's to change.
    if (::unlink(manifest.c_str()) != 0 && errno != ENOENT) return std::unexpected(clone_failure(errno, manifest));
    if (auto written = persist::create_atomic(manifest, json::to_pretty_string(mod)); !written)
      return std::unexpected(at_path(written.error(), manifest).message);
    return {};
  };
  auto filled = fill();
  // Runs only once the mkdir above has succeeded, so a folder that was there before is not
  // removed. A failed removal is ignored to keep the first error for the caller.
  if (!filled) (void)remove_tree(target);
  return filled;
}

bool valid_mod_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

// Null except while final_cleanup runs on this thread. The pointer must not be kept after that
// call returns.
const FinalKills* final_kills() { return t_final_kills ? &*t_final_kills : nullptr; }

void final_cleanup(CoreCall core, int64_t deadline_ms, const std::function<void(int64_t deadline_ms)>& close_each) {
  if (t_final_kills) zoda::fatal("nested final cleanup");
  t_final_kills.emplace(FinalKills{std::move(core), deadline_ms});
  // The destructor empties the slot even when close_each throws; a slot left full would make the
  // next clean-up count as nested.
  struct Empty {
    ~Empty() { t_final_kills.reset(); }
  } empty;
  close_each(deadline_ms);
}

}  // namespace mirvo_app::mods
