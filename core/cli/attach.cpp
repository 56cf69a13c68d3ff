// `mrc run` and `mrc attach`: a core terminal shown in the terminal the command runs in. That
// terminal is put in raw mode; the core's replay and output are written to it as they come, what
// is typed goes to the program, its size follows the calling terminal, and the detach key (or
// the end of the program) gives it back as it was.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/cli/commands.h"
#include "core/cli/keys.h"
#include "core/cli/table.h"
#include "core/terminal.h"
#include "src/control/socket_io.h"
#include "src/mrc/wire.h"

extern char** environ;

namespace mirvo_core::cli {

namespace {

namespace wire = mirvo_app::mrc::wire;

// Lines of scrollback the replay brings into the calling terminal.
constexpr uint32_t attach_history = 2000;

// What the program may have changed in the calling terminal, put back to how a terminal starts:
// the main screen, normal cursor and keypad keys, no mouse, focus or paste reports, the keyboard
// protocols off, the cursor shown, wrapping on, origin and insert mode off, the whole screen
// scrolling, the plain pen, cursor shape and character set.
constexpr std::string_view attach_restore =
    "\x1b[?1049l\x1b[?1l\x1b>"
    "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l\x1b[?1016l"
    "\x1b[?1004l\x1b[?2004l\x1b[?2026l\x1b[=0u\x1b[>4m"
    "\x1b[?25h\x1b[?7h\x1b[?6l\x1b[4l\x1b[r\x1b[0m\x1b[0 q\x1b(B";

// The replay opens with a full reset, which would also wipe what the calling terminal keeps of
// its own: the modes and a cleared screen do instead.
constexpr std::string_view attach_full_reset = "\x1b" "c";

// Everything to the calling terminal (which may take its time: the program waits meanwhile).
void attach_write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else if (!(n < 0 && errno == EINTR)) {
      return;  // the calling terminal is gone
    }
  }
}

// The calling terminal in raw mode for as long as this lives.
class RawMode {
 public:
  RawMode() {
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    ::cfmakeraw(&raw);
    active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawMode() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// Where the bytes typed end, when they hold the detach key: its position, else npos.
size_t attach_detach_at(std::string_view typed, const DetachKey& key) {
  const size_t plain = typed.find(key.byte);
  const size_t kitty = typed.find(key.kitty);
  return std::min(plain, kitty);
}

}  // namespace

std::pair<uint16_t, uint16_t> own_size() {
  winsize ws{};
  if (::ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return {0, 0};
  return clamp_size(ws.ws_col, ws.ws_row);
}

int attach_here(Client& client, const std::string& address, bool as_json, const std::string& detach_name) {
  const std::optional<DetachKey> detach = parse_detach_key(detach_name);
  if (!detach) return usage("attach", "--detach-key takes ctrl and one character, such as ctrl-] (not " + detach_name + ")");
  const auto [cols, rows] = own_size();
  auto joined = join(client, address, cols, rows, attach_history);
  if (!joined) return fail(as_json, joined.error());

  // Size changes and requests to stop arrive as descriptors; the signals themselves wait.
  sigset_t watched;
  sigemptyset(&watched);
  for (int s : {SIGWINCH, SIGTERM, SIGHUP, SIGINT}) sigaddset(&watched, s);
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &watched, &before);
  mirvo_app::control::io::Fd signals(::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK));

  std::optional<json::Value> ended;  // the core's close: the program ended
  bool lost = false;
  {
    RawMode raw;
    bool opened = false;  // the replay's first bytes were seen
    for (bool detached = false; !detached && !ended;) {
      while (!client.frames.empty()) {
        Frame frame = std::move(client.frames.front());
        client.frames.pop_front();
        if (frame.channel != joined->channel) continue;
        if (frame.kind == static_cast<uint8_t>(wire::Kind::Close)) {
          auto value = json::parse(frame.payload);
          ended = value ? std::move(*value) : json::Value();
          break;
        }
        std::string_view bytes = frame.payload;
        if (!opened) {
          opened = true;
          if (bytes.starts_with(attach_full_reset)) {
            bytes.remove_prefix(attach_full_reset.size());
            attach_write(std::string(attach_restore) + "\x1b[H\x1b[2J");
          }
        }
        attach_write(bytes);
        const auto n = static_cast<uint32_t>(frame.payload.size());
        const char le[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                            static_cast<char>(n >> 24)};
        client.send(joined->channel, static_cast<uint8_t>(wire::Kind::Acknowledgement), std::string_view(le, 4));
      }
      if (ended) break;
      pollfd others[2] = {{STDIN_FILENO, POLLIN, 0}, {signals.get(), POLLIN, 0}};
      if (!client.wait(others, -1)) {
        lost = true;
        break;
      }
      if (others[1].revents) {
        signalfd_siginfo info;
        while (::read(signals.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
          if (info.ssi_signo != SIGWINCH) {
            detached = true;
            continue;
          }
          const auto [c, r] = own_size();
          const char size[4] = {static_cast<char>(c), static_cast<char>(c >> 8), static_cast<char>(r),
                                static_cast<char>(r >> 8)};
          if (c > 0 && r > 0) client.send(joined->channel, static_cast<uint8_t>(wire::Kind::Resize), std::string_view(size, 4));
        }
      }
      if (others[0].revents) {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN))) {
          detached = true;  // the calling terminal is gone
        } else if (n > 0) {
          // A key arrives whole in one read, the detach key too.
          const std::string_view typed(chunk, static_cast<size_t>(n));
          const size_t at = attach_detach_at(typed, *detach);
          if (at > 0) client.send(joined->channel, static_cast<uint8_t>(wire::Kind::Data), typed.substr(0, at));
          detached = at != std::string_view::npos;
        }
      }
    }
    if (!ended && !lost) {
      client.send(joined->channel, static_cast<uint8_t>(wire::Kind::Close), "");
      client.flush();
    }
    attach_write(std::string(attach_restore) + "\x1b[9999;1H\r\n");
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (lost) return fail(as_json, "lost the mirvo-core server", "", "unavailable", exit_usage);
  if (!ended) {
    std::fprintf(stderr, "[detached from %s; it goes on]\n", address.c_str());
    return 0;
  }
  // The close carries how it ended, as the record does.
  std::fprintf(stderr, "[%s %s]\n", address.c_str(), state_text([&] {
                 json::Value r = *ended;
                 r.set("state", "finished");
                 return r;
               }()).c_str());
  const json::Value* code = ended->find("exit_code");
  const json::Value* signal = ended->find("signal");
  if (code && code->as_i64()) return static_cast<int>(*code->as_i64() & 0xFF);
  if (signal && signal->as_i64()) return 128 + static_cast<int>(*signal->as_i64());
  return 0;
}

int terminals_attach(const std::vector<std::string>& args) {
  auto options = parse(args, 2, {"--json"}, {"--detach-key"});
  if (!options) return usage("attach", options.error());
  if (options->words.size() > 1) return usage("attach", "takes one terminal");
  const std::optional<std::string> address = options->words.empty() ? std::nullopt : std::optional(options->words[0]);
  if (!address) return usage("attach", "say which terminal");
  if (!::isatty(STDIN_FILENO)) return usage("attach", "standard input must be a terminal");
  const bool as_json = options->has("--json");
  auto client = connect(as_json);
  if (!client) return client.error();
  return attach_here(*client, *address, as_json, options->value("--detach-key").value_or("ctrl-\\"));
}

int terminals_run(const std::vector<std::string>& args) {
  auto options = parse(args, 2, {"--bg", "--json", "--keep", "--no-parent"}, {"--name", "--cwd", "--label", "--detach-key"},
                       true);
  if (!options) return usage("run", options.error());
  if (options->words.empty()) return usage("run", "nothing to run");
  const bool background = options->has("--bg");
  if (!background && !::isatty(STDIN_FILENO)) return usage("run", "without --bg, standard input must be a terminal");
  const bool as_json = options->has("--json");

  json::Value params = json::Value::object();
  json::Value argv = json::Value::array();
  for (const std::string& a : options->words) argv.push_back(a);
  params.set("argv", std::move(argv));
  std::string cwd = options->value("--cwd").value_or(current_folder());
  if (!cwd.starts_with("/")) cwd = current_folder() + "/" + cwd;
  params.set("cwd", cwd);
  // The program runs with the environment of the command that started it.
  json::Value env = json::Value::object();
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos || entry.substr(0, equals) == "MRC_TERMINAL_ID") continue;
    env.set(entry.substr(0, equals), entry.substr(equals + 1));
  }
  params.set("env", std::move(env));
  json::Value labels = json::Value::object();
  for (const std::string& label : options->all("--label")) {
    const size_t equals = label.find('=');
    if (equals == std::string::npos || equals == 0) return usage("run", "--label takes <key>=<value>");
    labels.set(std::string_view(label).substr(0, equals), std::string_view(label).substr(equals + 1));
  }
  params.set("labels", std::move(labels));
  params.set("keep", options->has("--keep"));
  if (std::optional<std::string> name = options->value("--name")) params.set("name", *name);
  const char* parent = std::getenv("MRC_TERMINAL_ID");
  if (parent && *parent && !options->has("--no-parent")) params.set("parent", parent);
  if (!background) {
    // It starts at the size it will be shown at.
    const auto [cols, rows] = own_size();
    if (cols > 0 && rows > 0) {
      json::Value size = json::Value::object();
      size.set("cols", cols);
      size.set("rows", rows);
      params.set("size", std::move(size));
    }
  }

  auto client = connect(as_json);
  if (!client) return client.error();
  auto started = client->call("terminal.run", std::move(params));
  if (!started) return fail(as_json, started.error());
  const json::Value* address = started->find("address");
  if (!address || !address->is_string()) return fail(as_json, "the server answered without an address");
  if (!background) return attach_here(*client, *address->as_string(), as_json, options->value("--detach-key").value_or("ctrl-\\"));
  if (as_json) {
    json::Value out = json::Value::object();
    out.set("address", *address);
    print_json(out);
  } else {
    std::printf("%s\n", address->as_string()->c_str());
  }
  return 0;
}

}  // namespace mirvo_core::cli
