/*
 * Hands paths and URLs to the desktop's helper programs and registers the running program as the
 * handler of a URL scheme. Arguments are checked first, then xdg-open runs on a background task so
 * the caller does not wait. Revealing a path asks the file manager over the bus and falls back to
 * opening the parent folder. Registration writes a desktop entry and then names it to xdg-mime, in
 * that order, since the second step refers to the file made by the first.
 */
#include "zoda_linux/services/opener.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "support/log.h"
#include "support/process.h"
#include "support/text.h"
#include "zoda/async/async.h"
#include "zoda_linux/services/session_bus.h"
#include "zoda_linux/uri_list.h"

namespace zoda_linux::services {

namespace {


bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_ascii_alpha(char c) { return is_ascii_lower(c) || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Runs `argv` to its end on a background task; a program that cannot start or fails is logged.
void run_detached(const zoda::BackgroundExecutor& background, std::vector<std::string> argv) {
  // The arguments are a parameter of the coroutine and not a capture: parameters are moved into
  // its frame, while captures would die with the temporary lambda.
  background
      .spawn([](std::vector<std::string> args) -> zoda::Async<void> {
        support::process::Options options;
        options.out = support::process::Stdio::Null;
        options.err = support::process::Stdio::Inherit;
        auto ran = support::process::run(args, options);
        if (!ran) MIRVO_ERROR(SERVICES_LOG_TARGET, "could not run {}: {}", args[0], ran.error().detailed());
        else if (!ran->exit.success())
          MIRVO_WARN(SERVICES_LOG_TARGET, "{} {} failed with status {}", args[0], args[1], ran->exit.status);
        co_return;
      }(std::move(argv)))
      .detach();
}

// A desktop entry's string value: its escapes for backslash and the control characters.
std::string desktop_entry_string(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// One argument of an Exec line: double-quoted with its reserved characters escaped, '%' doubled.
std::string exec_argument(std::string_view argument) {
  // Meant to go through desktop_entry_string afterwards, which escapes the backslashes once more:
  // a$b becomes "a\$b" here and "a\\$b" in the file.
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    // A single '%' would start a field code such as %u, so "50%" is written as "50%%".
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

std::string executable_path() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink adds no NUL, so the string is built from the returned length. Failure gives an empty
  // string, which register_url_scheme reports.
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

std::string data_home() {
  // A relative XDG_DATA_HOME is ignored, as the base directory rules require, and HOME is used
  // instead. An empty result means that neither gave a folder.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/.local/share" : std::string();
}

// Writes `content` to a sibling temporary file and renames it over `path`.
zoda::Result<void> replace_file(const std::string& path, std::string_view content) {
  // Placed beside the target so that the rename stays within one file system and swaps the file in
  // one step: readers see the old content or the new. The process id keeps two processes from
  // sharing a temporary file.
  std::string temporary = path + ".tmp-" + std::to_string(getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return zoda::err(zoda::Errc::io, temporary + ": " + std::strerror(errno));
  bool written = ::write(fd, content.data(), content.size()) == ssize_t(content.size());
  int saved = errno;
  bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    // Here the rename is what failed; its errno is kept before unlink can change it.
    if (written && closed) saved = errno;
    ::unlink(temporary.c_str());
    return zoda::err(zoda::Errc::io, path + ": " + std::strerror(saved));
  }
  return {};
}

}  // namespace

// The leading '/' also means that xdg-open cannot take the path for an option, as it would a name
// starting with '-'.
zoda::Result<std::string> opener_path_argument(std::string_view path) {
  if (path.empty() || path.front() != '/')
    return zoda::err(zoda::Errc::platform, "refusing to open a path that is not absolute: " + std::string(path));
  return std::string(path);
}

zoda::Result<std::string> opener_url_argument(std::string_view url) {
  // RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  size_t colon = url.find(':');
  // The scheme needs at least one character and must start with a letter: "mailto:x" passes, while
  // ":x", "1a:x" and "/tmp/a" are refused.
  bool scheme = colon != std::string_view::npos && colon > 0 && is_ascii_alpha(url[0]);
  // Looks only at the characters before the first colon and stops at the first bad one; what
  // follows the colon is not checked.
  for (size_t i = 1; scheme && i < colon; ++i) {
    char c = url[i];
    scheme = is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
  }
  if (!scheme) return zoda::err(zoda::Errc::platform, "refusing to open a URL without a scheme: " + std::string(url));
  return std::string(url);
}

// Stricter than opener_url_argument, which also takes capitals: here "Zoda" is refused and
// "zoda+x" accepted. The scheme goes unescaped into the desktop entry, so this check also keeps
// ';' and line breaks out of it.
bool is_registrable_url_scheme(std::string_view scheme) {
  if (scheme.empty() || !is_ascii_lower(scheme[0])) return false;
  for (char c : scheme)
    if (!is_ascii_lower(c) && !is_ascii_digit(c) && c != '+' && c != '.' && c != '-') return false;
  return true;
}

void open_with_system(const zoda::BackgroundExecutor& background, std::string_view path) {
  zoda::Result<std::string> argument = opener_path_argument(path);
  if (!argument) return zoda::error::log_error(argument.error(), SERVICES_LOG_TARGET);
  run_detached(background, {"xdg-open", std::move(*argument)});
}

void open_url(const zoda::BackgroundExecutor& background, std::string_view url) {
  zoda::Result<std::string> argument = opener_url_argument(url);
  if (!argument) return zoda::error::log_error(argument.error(), SERVICES_LOG_TARGET);
  run_detached(background, {"xdg-open", std::move(*argument)});
}

void reveal_path(const zoda::BackgroundExecutor& background, SessionBus* bus, std::string_view path) {
  zoda::Result<std::string> argument = opener_path_argument(path);
  if (!argument) return zoda::error::log_error(argument.error(), SERVICES_LOG_TARGET);
  std::string parent = std::filesystem::path(*argument).parent_path().string();
  if (parent.empty()) parent = "/";
  // Without a bus there is no file manager to ask, so the item's folder is opened without
  // selecting the item.
  if (!bus) return open_with_system(background, parent);

  // The file manager's answer comes back on the main thread; an error (no file manager) opens
  // the folder instead.
  struct Reveal {
    // Holds its own copies because the reply arrives after reveal_path has returned.
    zoda::BackgroundExecutor background;
    std::string parent;
  };
  auto* reveal = new Reveal{background, parent};
  sd_bus_slot* slot = nullptr;
  std::string uri = uri_list::file_uri(*argument);
  sd_bus_message* call = nullptr;
  int rc = sd_bus_message_new_method_call(bus->bus(), &call, "org.freedesktop.FileManager1",
                                          "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems");
  // ShowItems takes an array of URIs and a startup id: the 1 is the array's length, and the
  // startup id is left empty.
  if (rc >= 0) rc = sd_bus_message_append(call, "ass", 1, uri.c_str(), "");
  if (rc >= 0)
    rc = sd_bus_call_async(
        bus->bus(), &slot, call,
        [](sd_bus_message* reply, void* userdata, sd_bus_error*) -> int {
          auto* r = bus_context<Reveal>(userdata);
          // A successful reply needs nothing more. An error reply takes the same fallback as a
          // call that could not be sent.
          if (std::string error = reply_error_text(reply); !error.empty()) {
            MIRVO_DEBUG(SERVICES_LOG_TARGET, "no file manager to reveal in ({}); opening the folder", error);
            open_with_system(r->background, r->parent);
          }
          return 0;
        },
        reveal, 0);
  sd_bus_message_unref(call);
  if (rc < 0) {
    // No slot exists to own the context, so it is freed here; after a successful call the destroy
    // callback does that.
    delete reveal;
    return open_with_system(background, parent);
  }
  sd_bus_slot_set_destroy_callback(slot, delete_bus_context<Reveal>);
  sd_bus_slot_set_floating(slot, 1);
  sd_bus_slot_unref(slot);  // the bus holds the floating slot now; ours goes
  bus->process();
}

std::string url_scheme_desktop_entry(std::string_view scheme, std::string_view program) {
  std::string name = std::filesystem::path(program).filename().string();
  // The program is quoted as an argument first and escaped as an entry value second; the other
  // order would give a wrong command line. The %u stays outside the quotes because it is a field
  // code that the launcher replaces with the URL.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + desktop_entry_string(name) + "\n"
         "Exec=" + desktop_entry_string(exec_argument(program)) + " %u\n"
         "NoDisplay=true\n"
         "Terminal=false\n"
         "MimeType=x-scheme-handler/" + std::string(scheme) + ";\n";
}

std::string url_scheme_desktop_file_name(std::string_view program, std::string_view scheme) {
  // Desktop file ids keep to letters, digits, '-', '_' and '.'.
  std::string id = std::filesystem::path(program).filename().string() + "-url-" + std::string(scheme);
  // Replaces byte by byte, so a character of two UTF-8 bytes becomes "__". Program "/opt/my app"
  // with scheme "x+y" gives "my_app-url-x_y.desktop". Names that differ only in replaced
  // characters share one file.
  for (char& c : id)
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '-' && c != '_' && c != '.') c = '_';
  return id + ".desktop";
}

zoda::Task<zoda::Result<void>> register_url_scheme(const zoda::BackgroundExecutor& background, std::string scheme) {
  if (!is_registrable_url_scheme(scheme)) {
    MIRVO_ERROR(SERVICES_LOG_TARGET, "refusing to register the URL scheme \"{}\"", scheme);
    // A finished task, so the caller handles a refusal the same way as a failure of the background
    // work.
    return zoda::Task<zoda::Result<void>>::ready(zoda::err(zoda::Errc::platform, "invalid URL scheme: " + scheme));
  }
  return background.spawn(
      [](std::string scheme) -> zoda::Async<zoda::Result<void>> {
        std::string program = executable_path();
        if (program.empty())
          co_return zoda::err(zoda::Errc::platform, "cannot determine the path of the running executable");
        // A line break in the path is refused outright and not left to the escaping.
        if (program.find_first_of("\n\r") != std::string::npos)
          co_return zoda::err(zoda::Errc::platform, "the executable's path cannot be written into a desktop entry");
        std::string data = data_home();
        if (data.empty()) co_return zoda::err(zoda::Errc::platform, "no data folder: neither XDG_DATA_HOME nor HOME is set");
        std::string folder = data + "/applications";
        std::error_code error;
        // Folders that already exist are not an error, so registering again works.
        std::filesystem::create_directories(folder, error);
        if (error) co_return zoda::err(zoda::Errc::io, folder + ": " + error.message());
        // The same name serves twice: as the file written below and as the id given to xdg-mime,
        // which takes the bare name without its folder.
        std::string file = url_scheme_desktop_file_name(program, scheme);
        zoda::Result<void> written = replace_file(folder + "/" + file, url_scheme_desktop_entry(scheme, program));
        if (!written) co_return written;
        support::process::Options options;
        options.out = support::process::Stdio::Null;
        // Captured and not inherited, because the text becomes part of the returned error.
        options.err = support::process::Stdio::Pipe;
        auto ran = support::process::run({"xdg-mime", "default", file, "x-scheme-handler/" + scheme}, options);
        if (!ran) co_return zoda::err(zoda::Errc::platform, "could not run xdg-mime: " + ran.error().detailed());
        // The desktop entry stays on disk when this step fails; a later registration under the
        // same name replaces it.
        if (!ran->exit.success())
          co_return zoda::err(zoda::Errc::platform, "xdg-mime failed: " + std::string(support::text::trim(ran->err)));
        co_return zoda::Result<void>{};
      }(std::move(scheme)));
}

}  // namespace zoda_linux::services
