/*
 * Finds the core program, remembers it for the process, and installs or updates it. find goes
 * through candidate files and takes the first that answers --version as a core does; use_core
 * stores the choice and puts its folder first in PATH, and path gives it to later callers such as
 * update_to. fill_path separately completes PATH from the login shell when the process was not
 * started in a terminal. The shared state is the PATH variable and the stored program, of which
 * the mutex guards the program alone.
 */
#include "src/core_bin/core_bin.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "src/build_info/build_info.h"
#include "src/mods/app_dir.h"
#include "support/channel.h"
#include "support/json.h"
#include "support/process.h"
#include "support/text.h"

namespace mirvo_app::core_bin {

namespace process = support::process;

namespace {

// Longer answers to --version than this are not a version.
constexpr size_t version_output_limit = size_t(1) << 20;
constexpr int64_t login_shell_limit_ms = 3000;

// The core in use: set by the first use_core of the process, then read-only.
struct CoreInUse {
  std::mutex mutex;
  std::optional<std::string> program;
};

// Built on first use, so it does not depend on the order in which static objects are set up.
CoreInUse& core_in_use() {
  static CoreInUse cell;
  return cell;
}

// Unset and not valid UTF-8 give the same result, nothing; a variable that is set but empty gives
// an empty string.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !support::text::is_utf8(v)) return std::nullopt;
  return std::string(v);
}

// An absolute `name` replaces the folder, and an empty folder leaves the name bare: "/usr" and
// "bin" give "/usr/bin", "" and "mrc" give "mrc".
std::string join_path(std::string_view folder, std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out += name;
  return out;
}

// The folder holding `path`, by its components: "" for a bare name, nothing for "/" or "".
std::optional<std::string> parent_folder(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty() || path == "/") return std::nullopt;
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  std::string_view parent = path.substr(0, slash);
  while (!parent.empty() && parent.back() == '/') parent.remove_suffix(1);
  // For "/mrc" the part before the slash is empty, and the parent is the root.
  return parent.empty() ? std::string("/") : std::string(parent);
}

// A candidate as a program to start: a bare name runs the file in the working folder (the one
// that was checked), never a namesake found in PATH.
std::string runnable(const std::string& candidate) {
  return candidate.find('/') == std::string::npos ? "./" + candidate : candidate;
}

// stat follows links, so a link to a regular file passes. The cheap file test comes first, as
// version starts the candidate as a process.
bool accepted(const std::string& candidate) {
  struct stat st {};
  if (candidate.empty() || ::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return version(runnable(candidate)).has_value();
}

// Folder order outranks name order: both names are tried in one folder before the next folder is
// looked at.
std::optional<std::string> first_accepted_in(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders)
    for (std::string& candidate : names(folder))
      if (accepted(candidate)) return std::move(candidate);
  return std::nullopt;
}

std::vector<std::string> path_folders() {
  const char* path = std::getenv("PATH");
  return split_paths(path ? path : "");
}

// setenv changes the whole process and must not run while another thread reads the environment.
void set_path(const std::string& value) { ::setenv("PATH", value.c_str(), 1); }

// Takes what the pipe holds now; false once it reached its end or failed.
bool drain_pipe(int fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    // The descriptor must be non-blocking: the loop ends on EAGAIN, and on a blocking one this
    // read would wait for the writer.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

std::string output_text(std::string_view bytes) {
  return std::string(support::text::trim(support::text::from_utf8_lossy(bytes)));
}

// An empty `path` means that the folder could not be made. The destructor removes the two files
// named there and then the folder; rmdir fails on a folder that is not empty, so another file put
// here needs its name in that list.
struct TempFolder {
  std::string path;
  TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = join_path(tmp && *tmp ? tmp : "/tmp", "mirvo-install-XXXXXX");
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~TempFolder() {
    if (path.empty()) return;
    for (const char* name : {"install.sh", "install.sh.sha256"}) ::unlink(join_path(path, name).c_str());
    ::rmdir(path.c_str());
  }
};

bool is_https(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  // The bare scheme with nothing after it is turned down too.
  if (url.size() <= scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  return true;
}

// The first word of a checksum file, when it is 64 hexadecimal digits (lower-cased).
std::optional<std::string> sha256_word(std::string_view text) {
  text = support::text::trim(text);
  std::string word(text.substr(0, text.find_first_of(" \t\r\n")));
  if (word.size() != 64) return std::nullopt;
  for (char& c : word) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return word;
}

// Fetches `url` into `file` over https only (redirects included).
std::expected<void, std::string> download(const std::string& url, const std::string& file) {
  process::Options options;
  options.err = process::Stdio::Pipe;
  // With -f an HTTP error makes curl fail, so an error page is not taken for the file.
  auto ran = process::run({"curl", "-fsSL", "--proto", "=https", "--proto-redir", "=https", "-o", file, url}, options);
  if (!ran) return std::unexpected("cannot run the installer: " + ran.error().message());
  if (ran->exit.success()) return {};
  const std::string why = output_text(ran->err);
  return std::unexpected("cannot download " + url + (why.empty() ? "" : ": " + why));
}

// sha256sum prints the digits before the file name, the form sha256_word reads. Both sums are
// lower-cased there and can be compared as strings.
std::optional<std::string> file_sha256(const std::string& file) {
  auto ran = process::run({"sha256sum", "--", file}, {});
  if (!ran || !ran->exit.success()) return std::nullopt;
  return sha256_word(ran->out);
}

// Nothing is returned only when the file cannot be opened; a read error ends the text early. The
// limit is tested before each read, so the text can pass 65536 bytes by less than one buffer.
std::optional<std::string> read_small_file(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buffer[4096];
  ssize_t n;
  while (out.size() < 65536 && (n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

}  // namespace

// The order is the search order in find, and completed_path adds the first three entries to PATH,
// so moving an entry changes both.
std::vector<std::string> usual_dirs(std::string_view home) {
  return {
      join_path(home, ".local/bin"),
      "/home/linuxbrew/.linuxbrew/bin",
      "/usr/local/bin",
      join_path(home, ".local/share/mise/shims"),
      join_path(home, ".nix-profile/bin"),
      "/run/current-system/sw/bin",
      join_path(home, ".cargo/bin"),
  };
}

// "/usr/lib/mirvo-app/mirvo-app" gives "/usr/lib/mirvo-app" and "/usr/bin"; "/w/src/mirvo-app"
// gives "/w/src" and "/w/core". A program of another name, or a path without a folder, gives an
// empty list.
std::vector<std::string> app_dirs(std::string_view app) {
  const std::optional<std::string> folder = parent_folder(app);
  if (!folder || folder->empty() || app.substr(app.rfind('/') + 1) != "mirvo-app") return {};
  std::vector<std::string> out{*folder};
  const std::optional<std::string> above = parent_folder(*folder);
  const std::string_view name = std::string_view(*folder).substr(folder->rfind('/') + 1);
  if (above && name == "src") out.push_back(join_path(*above, "core"));
  if (above && name == "mirvo-app" && above->ends_with("/lib"))
    if (const std::optional<std::string> prefix = parent_folder(*above)) out.push_back(join_path(*prefix, "bin"));
  return out;
}

std::vector<std::string> names(std::string_view folder) {
  return {join_path(folder, "mirvo-core"), join_path(folder, "mrc")};
}

// Doubles as the test for a usable core: it must exit with success, stay under the output limit
// and print text starting with "mrc ". The space keeps out programs whose name merely begins with
// those letters. The prefix stays in the result.
std::optional<std::string> version(const std::string& program) {
  process::Options options;  // input and errors to the null device, output captured
  auto ran = process::run({program, "--version"}, options, version_output_limit);
  if (!ran || ran->truncated || !ran->exit.success()) return std::nullopt;
  std::string text = output_text(ran->out);
  if (!text.starts_with("mrc ")) return std::nullopt;
  return text;
}

// A setting that is not accepted is passed over, and the search goes on as if there were none.
// Folders can appear twice in the list; that costs a repeated test but does not change which
// candidate comes first.
std::optional<std::string> find(std::optional<std::string_view> setting) {
  const std::string home = mods::home_dir();
  if (setting) {
    const std::string candidate =
        setting->starts_with("~/") ? join_path(home, setting->substr(2)) : std::string(*setting);
    if (accepted(candidate)) return candidate;
  }
  // Once this variable is set, even to an empty value, the other places are not searched: an empty
  // list finds nothing.
  if (const char* dirs = std::getenv("MIRVO_CORE_DIRS")) return first_accepted_in(split_paths(dirs));
  // The core built or installed with this application comes before any other installed one.
  std::vector<std::string> folders;
  if (char resolved[PATH_MAX]; ::realpath("/proc/self/exe", resolved)) folders = app_dirs(resolved);
  for (std::string& folder : usual_dirs(home)) folders.push_back(std::move(folder));
  for (std::string& folder : path_folders()) folders.push_back(std::move(folder));
  if (auto found = first_accepted_in(folders)) return found;
  // Comes last because it runs the user's shell, which can hold the caller for up to
  // login_shell_limit_ms.
  if (auto login = login_shell_path()) return first_accepted_in(split_paths(*login));
  return std::nullopt;
}

// With PATH "/usr/bin:/opt/m:/bin", the program "/opt/m/mrc" makes it "/opt/m:/usr/bin:/bin": its
// folder moves to the front and is not listed twice.
void use_core(std::string program) {
  if (const std::optional<std::string> parent = parent_folder(program)) {
    std::vector<std::string> folders{*parent};
    for (std::string& folder : path_folders())
      if (!same_path(folder, *parent)) folders.push_back(std::move(folder));
    // A folder with a colon in its name cannot be written in PATH, which then stays as it was.
    if (auto joined = join_paths(folders)) set_path(*joined);
  }
  CoreInUse& cell = core_in_use();
  const std::lock_guard lock(cell.mutex);
  // A program already stored is kept until forget_core empties the cell.
  if (!cell.program) cell.program = std::move(program);
}

std::string path() {
  CoreInUse& cell = core_in_use();
  const std::lock_guard lock(cell.mutex);
  // Before use_core has stored a program this is a bare name, without a folder.
  return cell.program.value_or("mrc");
}

// Empties the cell so that the next use_core can store its program; PATH is not put back.
void forget_core() {
  CoreInUse& cell = core_in_use();
  const std::lock_guard lock(cell.mutex);
  cell.program.reset();
}

std::optional<std::string> login_shell_path() { return login_shell_path_within(login_shell_limit_ms); }

// Starts the shell and then, in turns, empties its pipe, asks whether it has ended and checks the
// deadline. Nothing is returned when the shell cannot be started, runs past the limit or writes
// something that is not UTF-8. Since the child is reaped here, nothing else in the process may
// wait for it.
std::optional<std::string> login_shell_path_within(int64_t limit_ms) {
  const std::string shell = env_text("SHELL").value_or("/bin/sh");
  process::Options options;
  options.own_group = true;  // a hanging profile script is killed along with the shell
  auto started = process::spawn({shell, "-lc", "printf %s \"$PATH\""}, options);
  if (!started) return std::nullopt;
  process::Child child = *started;
  // drain_pipe relies on this: a blocking read would hold the loop past its deadline.
  fcntl(child.out, F_SETFL, fcntl(child.out, F_GETFL) | O_NONBLOCK);
  // Milliseconds to nanoseconds: a limit of 3000 adds 3,000,000,000. A monotonic clock is not
  // moved by changes to the time of day.
  const int64_t deadline = support::monotonic_ns() + limit_ms * 1'000'000;
  std::string output;
  bool open = true;
  std::optional<std::string> answer;
  for (;;) {
    // Read as it comes, so a long answer cannot fill the pipe and stall the shell.
    if (open) open = drain_pipe(child.out, output);
    int status = 0;
    const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) {
      // The shell may have written between the read above and its end. One more read fetches that
      // without waiting for the pipe to close, which a background process left by a profile could
      // delay.
      if (open) drain_pipe(child.out, output);
      if (support::text::is_utf8(output)) answer = std::move(output);
      break;
    }
    if (done < 0 && errno != EINTR) {
      process::kill_and_reap(child.pid, true);
      break;
    }
    if (support::monotonic_ns() >= deadline) {
      process::kill_and_reap(child.pid, true);
      break;
    }
    // poll returns early when output arrives or the pipe closes. After the end of the pipe it
    // would return at once each time and the loop would spin, so the wait becomes a plain sleep.
    if (open) {
      pollfd p{child.out, POLLIN, 0};
      ::poll(&p, 1, 20);
    } else {
      ::usleep(20'000);
    }
  }
  process::close_pipes(child);
  return answer;
}

// Opening /dev/tty fails for a process without a controlling terminal, which is taken as a start
// from the desktop, as is having process 1 for a parent.
bool started_from_desktop() {
  if (::getppid() == 1) return true;
  const int terminal = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return true;
  ::close(terminal);
  return false;
}

void fill_path() {
  if (started_from_desktop()) fill_path_now();
}

// Works without an answer from the login shell too: the usual folders are then added in front of
// the current PATH.
void fill_path_now() {
  const std::optional<std::string> login = login_shell_path();
  const char* current = std::getenv("PATH");
  if (auto completed = completed_path(login, mods::home_dir(), current ? current : "")) set_path(*completed);
}

// Login folders come first, then the usual ones, then the current ones, and the first of equal
// folders stays. Login "/usr/bin:/bin", home "/h" and current "/bin/:/opt/b" give
// "/usr/bin:/bin:/h/.local/bin:/home/linuxbrew/.linuxbrew/bin:/usr/local/bin:/opt/b". Nothing is
// returned when a folder contains a colon, which the home folder can bring in.
std::optional<std::string> completed_path(std::optional<std::string_view> login_path, std::string_view home,
                                          std::string_view current_path) {
  std::vector<std::string> candidates = login_path ? split_paths(*login_path) : std::vector<std::string>{};
  std::vector<std::string> usual = usual_dirs(home);
  candidates.insert(candidates.end(), usual.begin(), usual.begin() + 3);
  for (std::string& folder : split_paths(current_path)) candidates.push_back(std::move(folder));
  std::vector<std::string> folders;
  for (std::string& folder : candidates) {
    bool seen = false;
    for (const std::string& kept : folders) seen = seen || same_path(kept, folder);
    if (!seen) folders.push_back(std::move(folder));
  }
  return join_paths(folders);
}

std::string releases_base() {
  return env_text("MIRVO_RELEASES_URL").value_or(std::string(build_info::releases_base()));
}

std::expected<std::string, std::string> install() {
  const std::string base = releases_base();
  // The installer is code from the network that runs as this user: only over https, and only
  // when it matches the checksum published beside it.
  if (!is_https(base)) return std::unexpected("refusing to install from " + base + ": only https addresses are used");
  // Must live until the installer has run; its destructor clears the folder on every return below.
  TempFolder temp;
  if (temp.path.empty()) return std::unexpected("cannot run the installer: " + support::Error::os(errno).message());
  const std::string script = join_path(temp.path, "install.sh");
  const std::string sum = join_path(temp.path, "install.sh.sha256");
  const std::string url = base + "/core/install.sh";
  if (auto got = download(url, script); !got) return std::unexpected(got.error());
  if (auto got = download(url + ".sha256", sum); !got) return std::unexpected(got.error());
  const std::optional<std::string> published = sha256_word(read_small_file(sum).value_or(""));
  if (!published) return std::unexpected("the installer has no valid published checksum");
  // file_sha256 gives nothing when the sum cannot be computed. That differs from a published
  // value, so a failed computation stops the install as well.
  if (file_sha256(script) != published) return std::unexpected("the installer does not match its published checksum");

  process::Options options;
  options.err = process::Stdio::Pipe;
  options.out = process::Stdio::Null;
  auto ran = process::run({"sh", script}, options);
  if (!ran) return std::unexpected("cannot run the installer: " + ran.error().message());
  if (!ran->exit.success()) {
    std::string why = output_text(ran->err);
    return std::unexpected(why.empty() ? std::string("the installer failed") : std::move(why));
  }
  const char* dir = std::getenv("MRC_INSTALL_DIR");
  const std::string installed = join_path(dir ? std::string(dir) : join_path(mods::home_dir(), ".local/bin"), "mirvo-core");
  // The installer's success is not taken as enough: the program has to be at the expected place
  // and answer --version.
  if (!version(runnable(installed))) return std::unexpected("installed, but mirvo-core doesn't run");
  return installed;
}

std::expected<std::string, std::string> update_to(std::optional<std::string_view> version) {
  return update_program(path(), version);
}

// On failure the core's error output is read as JSON: {"error":{"message":"no network","hint":"try
// later"}} becomes "no network (try later)". Output without a text message is passed on as it is,
// trimmed. On success the result is the text in `now`.
std::expected<std::string, std::string> update_program(const std::string& program,
                                                       std::optional<std::string_view> version) {
  std::vector<std::string> argv{program, "update", "--json"};
  if (version) {
    argv.emplace_back("--version");
    argv.emplace_back(*version);
  }
  process::Options options;
  options.err = process::Stdio::Pipe;
  auto ran = process::run(argv, options);
  if (!ran) return std::unexpected("cannot run mrc update: " + ran.error().message());
  if (!ran->exit.success()) {
    const auto answer = support::json::parse(ran->err);
    const support::json::Value* error = answer ? answer->find("error") : nullptr;
    const support::json::Value* message = error ? error->find("message") : nullptr;
    if (!message || !message->is_string()) return std::unexpected(output_text(ran->err));
    const support::json::Value* hint = error->find("hint");
    std::string text = *message->as_string();
    if (hint && hint->is_string()) text += " (" + *hint->as_string() + ")";
    return std::unexpected(std::move(text));
  }
  // The core is a bare program here: once it replaced itself there is nothing more to install.
  const auto answer = support::json::parse(ran->out);
  const support::json::Value* now = answer ? answer->find("now") : nullptr;
  if (now && now->is_string()) return *now->as_string();
  // The update has succeeded by this point, so an answer without a readable `now` gives a general
  // phrase and not an error.
  return std::string("the latest");
}

// Empty entries are kept: "a::b" gives "a", "" and "b", and "a:" gives "a" and "". In PATH an
// empty entry means the working folder, so dropping it would change the search.
std::vector<std::string> split_paths(std::string_view list) {
  std::vector<std::string> out;
  if (list.empty()) return out;  // no folders at all, not the working folder
  for (;;) {
    const size_t colon = list.find(':');
    out.emplace_back(list.substr(0, colon));
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return out;
}

// A list has no way to escape a colon, so a folder containing one would come back as two; the
// whole join is given up instead. No folders give an empty string, not a failure.
std::optional<std::string> join_paths(const std::vector<std::string>& folders) {
  std::string out;
  for (size_t i = 0; i < folders.size(); ++i) {
    if (folders[i].find(':') != std::string::npos) return std::nullopt;
    if (i) out.push_back(':');
    out += folders[i];
  }
  return out;
}

// Compares text without asking the file system: links and ".." are not resolved, so two names of
// one folder can count as different.
bool same_path(std::string_view a, std::string_view b) {
  // Components: the root, then every name; empty names and "." after the first are no part.
  const auto components = [](std::string_view p) {
    std::vector<std::string_view> out;
    if (p.starts_with('/')) out.emplace_back("/");
    bool first = true;
    while (!p.empty()) {
      const size_t slash = p.find('/');
      const std::string_view name = p.substr(0, slash);
      // A leading "." is kept, so "./a" differs from "a", while "/./a" equals "/a" because the
      // root is already in the list.
      if (!name.empty() && (name != "." || (first && out.empty()))) out.push_back(name);
      first = false;
      if (slash == std::string_view::npos) break;
      p.remove_prefix(slash + 1);
    }
    return out;
  };
  return components(a) == components(b);
}

}  // namespace mirvo_app::core_bin
