#include "src/control/client.h"

#include "support/text.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <thread>

#include "src/commands/commands.h"
#include "src/control/claim.h"
#include "src/control/open_urls.h"
#include "src/control/server.h"
#include "src/control/shot.h"
#include "src/control/socket_io.h"
#include "src/feedback/draft.h"
#include "support/json.h"

namespace mirvo_app::control {

namespace {

namespace json = support::json;

constexpr std::string_view client_usage =
    "usage: mirvo-app ls | mirvo-app commands | mirvo-app status | mirvo-app shot [file.png] | "
    "mirvo-app do <command> [--arg value ... | json]";
constexpr size_t client_max_answer = 64u << 20;

void client_fail_line(const Console& console, std::string_view message) {
  std::fprintf(console.err, "mirvo-app: %.*s\n", static_cast<int>(message.size()), message.data());
}

void client_print(const Console& console, const json::Value& value) {
  std::string text = json::to_pretty_string(value);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), console.out);
}

std::optional<std::string> client_cwd(const ClientOptions& options, std::string& error) {
  if (!options.cwd.empty()) return options.cwd;
  std::string buffer(PATH_MAX, '\0');
  if (!::getcwd(buffer.data(), buffer.size())) {
    error = io::error_text(errno);
    return std::nullopt;
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

// The arguments of `do` after the command name: null, one JSON object, or --name value pairs.
std::expected<json::Value, std::string> client_do_args(std::span<const std::string> rest) {
  if (rest.empty()) return json::Value();
  if (rest.size() == 1) {
    std::string_view text = rest[0];
    size_t start = text.find_first_not_of(" \t\n\r\v\f");
    if (start != std::string_view::npos && text[start] == '{') {
      auto parsed = json::parse(text);
      if (!parsed) return std::unexpected("args are not JSON: " + parsed.error().to_string());
      return std::move(*parsed);
    }
  }
  json::Value args = json::Value::object();
  for (size_t i = 0; i < rest.size(); i += 2) {
    std::string_view flag = rest[i];
    if (flag.size() < 2 || !flag.starts_with("--")) return std::unexpected("expected --<arg>, got " + support::text::quote(flag));
    std::string_view name = flag.substr(2);
    if (i + 1 == rest.size()) return std::unexpected("--" + std::string(name) + " needs a value");
    const std::string& text = rest[i + 1];
    // JSON when it reads as a number, boolean, null, array or object; the text itself otherwise.
    auto parsed = json::parse(text);
    args.set(name, parsed && !parsed->is_string() ? std::move(*parsed) : json::Value(text));
  }
  return args;
}

// Feedback that no window took: the draft is printed here, so the text is not lost.
int client_local_feedback(const Console& console, const std::string& text) {
  client_print(console, feedback::draft(text, "", 0, "agent", "other"));
  std::fputs(
      "Mirvo must be open to review and send this feedback. Nothing was sent; core version and layout "
      "will reflect the open window.\n",
      console.err);
  return 1;
}

// Connected to the window of this home folder, or the reason there is none. A socket served by
// another user is no window of ours: nothing is sent to it.
// A connection made, once it is known to be this user's window.
std::expected<io::Fd, std::string> client_checked(std::expected<io::Fd, int> fd) {
  if (!fd) return std::unexpected(io::error_text(fd.error()));
  if (io::peer_uid(fd->get()) != ::geteuid()) return std::unexpected(std::string("the socket belongs to another user"));
  return std::move(*fd);
}

std::expected<io::Fd, std::string> client_connect(const std::string& path) { return client_checked(io::connect_unix(path)); }

// A window started a moment ago may not serve its socket yet: while a start holds the home
// folder's claim, the connection is tried again until it serves or `start_ms` have passed.
std::expected<io::Fd, std::string> client_connect_or_wait(const std::string& path, uint32_t start_ms) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(start_ms);
  auto fd = io::connect_unix(path);
  while (!fd && std::chrono::steady_clock::now() < give_up && HomeClaim::held_elsewhere(socket_folder())) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fd = io::connect_unix(path);
  }
  return client_checked(std::move(fd));
}

}  // namespace

std::expected<std::string, std::string> shot_path(std::string_view arg, std::string_view cwd) {
  if (arg.empty()) return std::unexpected("cannot resolve screenshot path: cannot make an empty path absolute");
  if (!support::text::is_utf8(arg)) return std::unexpected("screenshot path is not valid UTF-8 text");
  std::string path;
  if (arg.front() == '/') {
    path = arg;
  } else {
    path = cwd;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path += arg;
  }
  if (!has_png_extension(path)) return std::unexpected("screenshot path must end in .png");
  return path;
}

int client(std::span<const std::string> args, Console console, const ClientOptions& options) {
  const size_t n = args.size();
  const std::string_view word = n ? std::string_view(args[0]) : std::string_view();
  auto usage = [&] {
    client_fail_line(console, client_usage);
    return 2;
  };

  if (word == "commands") {
    if (n != 1) return usage();
    client_print(console, commands::listing());
    return 0;
  }

  json::Value request = json::Value::object();
  if (word == "shot" && (n == 1 || n == 2)) {
    std::string error;
    auto cwd = client_cwd(options, error);
    if (!cwd) {
      client_fail_line(console, "cannot resolve screenshot path: " + error);
      return 2;
    }
    auto path = shot_path(n == 2 ? std::string_view(args[1]) : "mirvo-shot.png", *cwd);
    if (!path) {
      client_fail_line(console, path.error());
      return 2;
    }
    request.set("shot", *path);
  } else if ((word == "ls" || word == "status") && n == 1) {
    request.set(word, true);
  } else if (word == "feedback" && n == 2) {
    json::Value feedback_args = json::Value::object();
    feedback_args.set("message", args[1]);
    feedback_args.set("from", "agent");
    request.set("do", "app.feedback");
    request.set("args", std::move(feedback_args));
  } else if (word == "do" && n >= 2) {
    auto command_args = client_do_args(args.subspan(2));
    if (!command_args) {
      client_fail_line(console, command_args.error());
      return 2;
    }
    request.set("do", args[1]);
    request.set("args", std::move(*command_args));
  } else {
    return usage();
  }
  // JSON carries text: a name, value or message that is not UTF-8 cannot be sent as it stands.
  for (const std::string& arg : args.subspan(1)) {
    if (!support::text::is_utf8(arg)) {
      client_fail_line(console, "argument " + support::text::quote(arg) + " is not valid UTF-8 text");
      return 2;
    }
  }

  const std::string path = socket_path();
  auto connection = client_connect_or_wait(path, options.start_ms);
  if (!connection) {
    if (word == "feedback") return client_local_feedback(console, args[1]);
    client_fail_line(console, "no Mirvo window at " + path + ": " + connection.error());
    return 2;
  }
  // A window too busy to take the request answers before it has read it, and may close first.
  const bool sent = io::write_all(connection->get(), json::to_string(request) + "\n");
  auto line = io::read_line(connection->get(), client_max_answer, static_cast<int>(options.read_ms));
  if (!line || (!sent && line->empty())) {
    client_fail_line(console, window_hung_up);
    return 2;
  }
  auto parsed = json::parse(*line);
  json::Value reply = parsed ? std::move(*parsed) : json::Value();

  if (word == "shot") {
    if (const json::Value* error = reply.find("error")) {
      client_fail_line(console, error->is_string() ? std::string_view(*error->as_string()) : "screenshot failed");
      return 2;
    }
    if (const json::Value* saved = reply.find("path"); saved && saved->is_string()) {
      std::string text = *saved->as_string() + "\n";
      std::fwrite(text.data(), 1, text.size(), console.out);
      return 0;
    }
    client_fail_line(console, "the window returned no screenshot path");
    return 2;
  }
  const json::Value* error = reply.is_object() ? reply.find("error") : nullptr;
  if (word == "feedback" && error) {
    // The process there could not open the feedback form (no window yet, or it did not answer).
    client_fail_line(console, error->is_string() ? std::string_view(*error->as_string()) : "the feedback form did not open");
    return client_local_feedback(console, args[1]);
  }
  client_print(console, reply);
  return error ? 1 : 0;
}

Raised raise_window() {
  auto connection = client_connect(socket_path());
  if (!connection) return Raised::Nobody;
  // Whatever happens now, a window was there: it raises itself when it can.
  if (!io::write_all(connection->get(), "{\"raise\":true}\n")) return Raised::Silent;
  auto line = io::read_line(connection->get(), 4096, 3'000);
  if (!line || line->empty()) return Raised::Silent;
  // An error in place of the window's answer ("the window did not answer", "busy: ...") is the
  // server's: the window itself said nothing.
  auto reply = json::parse(*line);
  const json::Value* ok = reply && reply->is_object() ? reply->find("ok") : nullptr;
  return ok && *ok == json::Value(true) ? Raised::Answered : Raised::Silent;
}

bool raise_running() { return raise_window() != Raised::Nobody; }

std::optional<std::expected<void, std::string>> hand_over_urls(const std::vector<std::string>& urls,
                                                               const ClientOptions& options) {
  auto connection = client_connect(socket_path());
  if (!connection) return std::nullopt;
  if (!io::write_all(connection->get(), json::to_string(open_urls_request(urls)) + "\n"))
    return std::unexpected(std::string(window_hung_up));
  auto line = io::read_line(connection->get(), client_max_answer, static_cast<int>(options.read_ms));
  if (!line || line->empty()) return std::unexpected(std::string(window_hung_up));
  auto reply = json::parse(*line);
  const json::Value* error = reply && reply->is_object() ? reply->find("error") : nullptr;
  if (error) return std::unexpected(error->is_string() ? *error->as_string() : json::to_string(*error));
  // Anything but {"ok": true} (an empty answer included) leaves the URLs untaken.
  const json::Value* ok = reply && reply->is_object() ? reply->find("ok") : nullptr;
  if (!ok || *ok != json::Value(true)) return std::unexpected(std::string("the window gave no answer"));
  return std::expected<void, std::string>{};
}

}  // namespace mirvo_app::control
