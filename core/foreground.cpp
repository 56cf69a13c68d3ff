/*
 * Asks the terminal for its foreground process group, then reads the command line and folder of
 * the process with that id. A missing group or an unreadable command line gives nothing, while an
 * unknown folder only leaves cwd empty.
 */
#include "core/foreground.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "src/process_cwd/process_cwd.h"
#include "support/text.h"

namespace mirvo_core {

namespace {

std::optional<std::string> foreground_read_file(const std::string& path, size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
    // Checked after appending, so the result can pass the limit by up to 4,095 bytes.
    if (out.size() >= limit) break;
  }
  ::close(fd);
  return out;
}

}  // namespace

support::json::Value Foreground::to_json() const {
  support::json::Value out = support::json::Value::object();
  out.set("pid", static_cast<long long>(pid));
  support::json::Value args = support::json::Value::array();
  // Arguments are arbitrary bytes, while JSON text has to be valid Unicode.
  for (const std::string& arg : argv) args.push_back(support::text::from_utf8_lossy(arg));
  out.set("argv", std::move(args));
  out.set("cwd", cwd.empty() ? support::json::Value() : support::json::Value(support::text::from_utf8_lossy(cwd)));
  return out;
}

std::optional<Foreground> foreground_of(int master) {
  // A group's id is the process id of its leader, so it serves for the /proc lookup as well.
  const pid_t group = ::tcgetpgrp(master);
  if (group <= 0) return std::nullopt;
  Foreground fg;
  fg.pid = group;
  const std::optional<std::string> cmdline = foreground_read_file("/proc/" + std::to_string(group) + "/cmdline", 1 << 16);
  if (!cmdline) return std::nullopt;
  // Each argument ends in a zero byte: "ls\0-l\0" gives "ls" and "-l". Empty arguments are kept,
  // and a last one without its zero runs to the end.
  for (size_t start = 0; start < cmdline->size();) {
    size_t end = cmdline->find('\0', start);
    if (end == std::string::npos) end = cmdline->size();
    fg.argv.push_back(cmdline->substr(start, end - start));
    start = end + 1;
  }
  fg.cwd = mirvo_app::process_cwd::read(static_cast<uint64_t>(group)).value_or("");
  return fg;
}

}  // namespace mirvo_core
