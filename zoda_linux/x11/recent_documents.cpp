/*
 * Edits the shared list of recent documents as plain text, without an XML parser. add drives the
 * work: it makes the folder, reads the old list, has with_document build the new text and gives
 * that to replace_file. with_document touches no file and takes the time as an argument, so its
 * result depends on its arguments alone. An error at any step ends add before the old list has
 * been replaced.
 */
#include "zoda_linux/x11/recent_documents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "zoda_linux/uri_list.h"

namespace zoda_linux::x11::recent_documents {

namespace {

// Escapes the five characters XML reserves, so a value can stand inside a quoted attribute: a&b
// becomes a&amp;b. The search for an older bookmark relies on the same escaping being used every
// time.
std::string xml_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// with_document inserts before the closing tag, so a new list needs both tags from the start. The
// two namespaces declare the bookmark: and mime: prefixes that each entry uses.
constexpr std::string_view EMPTY_LIST =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\"\n"
    "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
    "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
    ">\n"
    "</xbel>\n";

std::string now_utc() {
  time_t seconds = time(nullptr);
  struct tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// A missing file reads as empty text, which with_document turns into a new list. Any other failure
// is an error, so an unreadable list is not taken for an empty one and overwritten.
zoda::Result<std::string> read_file(const std::string& file) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::string();
    return zoda::err(zoda::Errc::io, file + ": " + std::strerror(errno));
  }
  std::string text;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  // close may change errno, so the value left by read is kept first.
  int error = errno;
  close(fd);
  if (n < 0) return zoda::err(zoda::Errc::io, file + ": " + std::strerror(error));
  return text;
}

// Creates each missing level in turn: for /home/a/.local it tries /home, /home/a and
// /home/a/.local. Starting at 1 skips the leading slash, which would give an empty prefix. Levels
// that exist answer EEXIST and are passed over.
zoda::Result<void> make_folders(const std::string& folder) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    std::string prefix = folder.substr(0, at);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
      return zoda::err(zoda::Errc::io, prefix + ": " + std::strerror(errno));
  }
  return {};
}

// Writes a new file beside `file` and renames it over it.
zoda::Result<void> replace_file(const std::string& file, std::string_view text) {
  // The temporary file is in the same folder, hence on the same file system, which rename needs.
  // mkostemp fills in the six X's, so `temporary` then holds the real name.
  std::string temporary = file + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return zoda::err(zoda::Errc::io, temporary + ": " + std::strerror(errno));
  bool ok = true;
  // write may take only part of the text, so `at` advances by what was accepted; an interrupted
  // call is repeated from the same place.
  for (size_t at = 0; ok && at < text.size();) {
    ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) at += size_t(n);
  }
  int error = errno;
  // The data is synced before the rename, so that a crash does not leave the list's name on a file
  // whose contents never reached the disk.
  ok = ok && fchmod(fd, 0600) == 0 && fsync(fd) == 0;
  if (!ok) error = errno;
  close(fd);
  if (ok && rename(temporary.c_str(), file.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    return zoda::err(zoda::Errc::io, file + ": " + std::strerror(error));
  }
  return {};
}

}  // namespace

// A relative XDG_DATA_HOME is ignored, as if it were unset, and HOME decides.
std::optional<std::string> default_file() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/recently-used.xbel";
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) return std::nullopt;
  return std::string(home) + "/.local/share/recently-used.xbel";
}

std::optional<std::string> with_document(std::string_view xbel, std::string_view path, std::string_view app,
                                         std::string_view now) {
  std::string text(xbel.empty() ? EMPTY_LIST : xbel);
  size_t end = text.rfind("</xbel>");
  if (text.find("<xbel") == std::string::npos || end == std::string::npos) return std::nullopt;
  std::string href = xml_escaped(uri_list::file_uri(path));
  // An older bookmark of the same document goes; the new one is the last, the newest.
  std::string opening = "<bookmark href=\"" + href + "\"";
  // The opening includes the closing quote of href, so /a/b does not match a bookmark of /a/bc.
  if (size_t old = text.find(opening); old != std::string::npos) {
    size_t close = text.find("</bookmark>", old);
    if (close == std::string::npos || close > end) return std::nullopt;
    size_t line = text.rfind('\n', old);
    // When only blanks precede the bookmark on its line, the cut starts at the line's beginning;
    // otherwise at the tag itself, keeping what shares the line. With the newline after the
    // closing tag also taken, no blank line is left behind.
    size_t from = line != std::string::npos && text.find_first_not_of(" \t", line + 1) == old ? line + 1 : old;
    size_t to = close + std::string_view("</bookmark>").size();
    if (to < text.size() && text[to] == '\n') ++to;
    text.erase(from, to - from);
    // The erased text lay before the closing tag, so the earlier offset is stale and must be found
    // again before the insert.
    end = text.rfind("</xbel>");
  }
  std::string stamp = xml_escaped(now);
  std::string name = xml_escaped(app);
  std::string bookmark = "  " + opening + " added=\"" + stamp + "\" modified=\"" + stamp + "\" visited=\"" + stamp +
                         "\">\n"
                         "    <info>\n"
                         "      <metadata owner=\"http://freedesktop.org\">\n"
                         "        <mime:mime-type type=\"application/octet-stream\"/>\n"
                         "        <bookmark:applications>\n"
                         "          <bookmark:application name=\"" + name + "\" exec=\"&apos;" + name +
                         " %u&apos;\" modified=\"" + stamp + "\" count=\"1\"/>\n"
                         "        </bookmark:applications>\n"
                         "      </metadata>\n"
                         "    </info>\n"
                         "  </bookmark>\n";
  text.insert(end, bookmark);
  return text;
}

zoda::Result<void> add(const std::string& file, const std::string& path, std::string_view app) {
  if (path.empty() || path[0] != '/') return zoda::err(zoda::Errc::invalid_data, "not an absolute path: " + path);
  size_t slash = file.rfind('/');
  if (slash != std::string::npos && slash > 0)
    if (zoda::Result<void> made = make_folders(file.substr(0, slash)); !made) return made;
  zoda::Result<std::string> old = read_file(file);
  if (!old) return std::unexpected(old.error());
  std::optional<std::string> text = with_document(*old, path, app, now_utc());
  if (!text) return zoda::err(zoda::Errc::invalid_data, file + " is not a desktop bookmark file: left as it is");
  return replace_file(file, *text);
}

}  // namespace zoda_linux::x11::recent_documents
