// Writing the declarations into an application: which folders get a file, jsconfig.json once,
// and a declaration file replaced only when its text changed, through a sibling temporary file
// renamed over it (so a link placed there after the check is replaced, never written through).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "kit/shell/dependencies/paths.h"
#include "kit/shell/typings/declarations.h"

namespace rizi_vivuz::typings {

namespace {

namespace fs = std::filesystem;

constexpr int max_depth = 8;
constexpr size_t max_files = 4096;
// A script larger than this is not read for its imports.
constexpr uint64_t script_read_limit = 8u << 20;

constexpr std::string_view jsconfig_text = R"({
  "// why": [
    "Written once by rizi-vivuz; from now on it is yours and is never replaced.",
    "moduleResolution bundler: bare specifiers resolve through node_modules, where Git dependencies are linked.",
    "lib ES2022 only: the browser's globals would collide with those of zoda-deck.d.ts.",
    "strictNullChecks off: a view assigns its state in init, which the checker cannot see as definite assignment."
  ],
  "compilerOptions": {
    "target": "ES2022",
    "module": "ES2022",
    "moduleResolution": "bundler",
    "lib": [
      "ES2022"
    ],
    "checkJs": true,
    "strict": true,
    "strictNullChecks": false,
    "noEmit": true
  }
}
)";

bool is_script(std::string_view name) { return name.ends_with(".js") || name.ends_with(".mjs"); }

// Whether a built-in module's name stands between two equal quotes: one pass over the quotes.
bool mentions_builtin(std::string_view text) {
  for (size_t at = text.find_first_of("\"'"); at != std::string_view::npos; at = text.find_first_of("\"'", at + 1)) {
    const char quote = text[at];
    std::string_view rest = text.substr(at + 1);
    for (std::string_view name : builtin_module_names)
      if (rest.size() > name.size() && rest.starts_with(name) && rest[name.size()] == quote) return true;
  }
  return false;
}

// The text of a regular file (links not followed) into `out`, at most the read limit; false when
// it cannot be read. The walk reads thousands of files at a load: a short read ends a regular
// file, so a small script costs an open, one read and a close.
bool read_text_into(int dir_fd, const char* name, std::string& out) {
  int fd = ::openat(dir_fd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  constexpr size_t chunk = 64 * 1024;
  size_t filled = 0;
  bool ok = true;
  for (;;) {
    if (filled + chunk > out.size()) out.resize(filled + chunk);
    ssize_t n = ::read(fd, out.data() + filled, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;  // a folder, or nothing readable
      break;
    }
    filled += static_cast<size_t>(n);
    if (static_cast<size_t>(n) < chunk) break;
    if (filled > script_read_limit) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  out.resize(ok ? filled : 0);
  return ok;
}

std::optional<std::string> read_text(int dir_fd, const char* name) {
  std::string out;
  if (!read_text_into(dir_fd, name, out)) return std::nullopt;
  return out;
}

struct Walk {
  size_t files = 0;
  std::string buffer;  // one file's text at a time
  std::vector<fs::path> targets;

  bool full() const { return files >= max_files; }

  void visit(const fs::path& folder, int depth, bool is_root) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> folders;
    bool target = false;
    while (dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name.starts_with('.') || name == "node_modules" || name == "target") continue;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st{};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
      }
      if (type == DT_LNK) continue;
      if (type == DT_DIR) {
        folders.emplace_back(name);
        continue;
      }
      if (full()) break;
      ++files;
      if (target || !is_script(name)) continue;
      if (read_text_into(::dirfd(dir), entry->d_name, buffer) && mentions_builtin(buffer)) target = true;
    }
    ::closedir(dir);
    if (target && !is_root) targets.push_back(folder);
    if (depth >= max_depth) return;
    for (const std::string& name : folders) {
      if (full()) return;
      visit(folder / name, depth + 1, false);
    }
  }
};

bool exists_without_following(const fs::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<fs::path> declaration_targets(const fs::path& directory) {
  Walk walk;
  walk.targets.push_back(directory);
  walk.visit(directory, 0, true);
  return std::move(walk.targets);
}

std::expected<std::vector<fs::path>, support::Error> write_application_with_components(
    const fs::path& directory, const component_registry::FrozenComponentRegistry& components) {
  std::error_code ec;
  fs::create_directories(directory, ec);
  if (ec) return std::unexpected(support::Error(ec.message()).context(fmt::format("creating {}", directory.string())));
  std::vector<fs::path> targets = declaration_targets(directory);

  if (!exists_without_following(directory / "jsconfig.json") && !exists_without_following(directory / "tsconfig.json")) {
    const fs::path path = directory / "jsconfig.json";
    if (auto written = dependencies::replace_file(path.string(), jsconfig_text); !written)
      return std::unexpected(std::move(written.error()).context(fmt::format("writing {}", path.string())));
  }

  std::vector<fs::path> written;
  const std::string* text = nullptr;
  for (const fs::path& target : targets) {
    const fs::path path = target / declarations_file_name;
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return std::unexpected(support::Error(fmt::format("refusing to replace symlink {}", path.string())));
    if (!text) text = &declarations_for_policy(components);
    int dir_fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::optional<std::string> current = dir_fd >= 0 ? read_text(dir_fd, declarations_file_name.data()) : std::nullopt;
    if (dir_fd >= 0) ::close(dir_fd);
    if (current == *text) continue;
    if (auto replaced = dependencies::replace_file(path.string(), *text); !replaced)
      return std::unexpected(std::move(replaced.error()).context(fmt::format("writing {}", path.string())));
    written.push_back(path);
  }
  return written;
}

}  // namespace rizi_vivuz::typings
