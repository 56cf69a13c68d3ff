// A stand-in for the core program, driven by a script, for the connection's tests and benchmark.
//
// Started as `<program> connect`, it runs the script in FAKE_CORE_SCRIPT line by line and
// appends what it receives to the file FAKE_CORE_LOG (when set): "pid <n>", "hello <line>",
// "frame <channel> <kind> <payload>", payloads and lines escaped (\n, \\, \xHH).
//
// Script lines ("#" starts a comment; payloads take the escapes above):
//   hello <text>              read the hello line, answer <text> and a line feed
//   read-hello                read the hello line, answer nothing
//   raw <bytes>               write bytes as they are
//   frame <ch> <kind> <bytes> write one frame
//   header <ch> <kind> <len>  write only a frame header announcing <len> payload bytes
//   await <method>            read frames until a request for <method> has come (at once when
//                             one came already); its id is remembered
//   reply <method> <json>     answer the remembered request: <json> with ID replaced by its id
//   on <method> <json>        queue an answer for a later request of <method> while serving,
//                             <json> with ID replaced by the request's id; answers queued for
//                             one method go out in order, one per request
//   sleep <ms>
//   wait-file <path>          read nothing until the file exists (the test makes it)
//   die                       end at once by SIGKILL
//   exit <code>
//   serve                     answer requests until the input ends: "echo" replies with its
//                             params as result, "fail" with its params as error, "flood"
//                             ({channel, bytes, chunk, window}) replies {"channel": n} and sends
//                             that many bytes on the channel within the credit the application
//                             acknowledges; a method with queued answers (`on`) gets the next
//                             one; "doc.get" and "doc.set" keep documents in the store
//                             FAKE_CORE_DOCS names (see `docs`); other methods get no reply
// At the end of the script the program exits with status 0. Started as `<program> --version`, it
// prints FAKE_CORE_VERSION (default "mrc 0.1.13"), as a core answers its version probe.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "src/mrc/io.h"
#include "src/mrc/wire.h"
#include "support/json.h"

namespace {

namespace wire = mirvo_app::mrc::wire;
namespace json = support::json;

int g_log = -1;

std::string escape(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

std::string unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char next = text[++i];
    if (next == 'n') {
      out.push_back('\n');
    } else if (next == 'x' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(next);
    }
  }
  return out;
}

void log_line(const std::string& line) {
  if (g_log < 0) return;
  const std::string text = line + "\n";
  if (::write(g_log, text.data(), text.size()) < 0) std::exit(4);
}

void put(std::string_view bytes) {
  if (mirvo_app::mrc::write_all(STDOUT_FILENO, bytes) != 0) std::exit(0);
}

void put_frame(uint32_t channel, uint8_t kind, std::string_view payload) {
  put(wire::encode_frame(channel, kind, payload));
}

// Splits "a b rest of line" into its first `n` words and the rest.
// The answer text with its first "ID" replaced by the request's id.
std::string with_id(std::string text, const std::string& id) {
  const size_t at = text.find("ID");
  if (at != std::string::npos) text.replace(at, 2, id);
  return text;
}

std::vector<std::string> words(std::string_view line, size_t n) {
  std::vector<std::string> out;
  while (out.size() < n) {
    const size_t space = line.find(' ');
    out.emplace_back(line.substr(0, space));
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  }
  out.emplace_back(line);
  return out;
}

struct Peer {
  mirvo_app::mrc::FdReader in{STDIN_FILENO, -1};
  std::map<std::string, std::string> ids;  // method -> id text of its latest request
  std::set<std::string> unawaited;          // methods requested but not yet awaited
  std::map<std::string, std::deque<std::string>> queued;  // method -> answers for `serve`

  void read_hello() {
    std::string line;
    in.read_line(line, 1 << 20, -1);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    log_line("hello " + escape(line));
  }

  // The next frame; the program ends with the input.
  wire::Frame next() {
    std::optional<wire::Frame> frame = mirvo_app::mrc::read_frame(in);
    if (!frame) std::exit(0);
    return std::move(*frame);
  }

  // A request on channel 0: its method and its id; frames of other channels are logged.
  bool request(const wire::Frame& frame, std::string& method, json::Value& message) {
    if (g_log >= 0)
      log_line("frame " + std::to_string(frame.channel) + " " + std::to_string(frame.kind) + " " + escape(frame.payload));
    if (frame.channel != 0) return false;
    auto parsed = json::parse(frame.payload);
    if (!parsed || !parsed->find("method") || !parsed->find("method")->is_string()) return false;
    method = *parsed->find("method")->as_string();
    message = std::move(*parsed);
    const json::Value* id = message.find("id");
    ids[method] = id ? json::to_string(*id) : "null";
    unawaited.insert(method);
    return true;
  }

  void answer(const json::Value& message, std::string_view member, json::Value value) {
    json::Value reply = json::Value::object();
    reply.set("jsonrpc", "2.0");
    reply.set("id", message.find("id") ? *message.find("id") : json::Value());
    reply.set(member, std::move(value));
    put_frame(0, 0, json::to_string(reply));
  }

  void flood(const json::Value& message, const json::Value& params) {
    const auto number = [&](const char* name) { return params.find(name) ? params.find(name)->as_u64().value_or(0) : 0; };
    const uint32_t channel = static_cast<uint32_t>(number("channel"));
    uint64_t left = number("bytes");
    const uint64_t chunk = number("chunk");
    uint64_t credit = number("window");
    json::Value result = json::Value::object();
    result.set("channel", static_cast<unsigned long long>(channel));
    answer(message, "result", std::move(result));
    const std::string block(chunk, 'x');
    while (left > 0) {
      const uint64_t n = std::min({left, chunk, credit});
      if (n > 0) {
        put_frame(channel, 0, std::string_view(block).substr(0, n));
        left -= n;
        credit -= n;
        continue;
      }
      const wire::Frame frame = next();
      if (frame.channel == channel && frame.kind == 1 && frame.payload.size() == 4) {
        uint32_t back = 0;
        for (int i = 0; i < 4; ++i) back |= static_cast<uint32_t>(static_cast<unsigned char>(frame.payload[i])) << (8 * i);
        credit += back;
      }
    }
  }

  // Versioned documents shared by every fake core started with the same FAKE_CORE_DOCS file: one
  // JSON object of machine name ("" for the local one) to {"value", "version"}, locked while a
  // request uses it. A write based on another version than the stored one is refused with the
  // kind "conflict". Without the variable these methods get no reply.
  void docs(const json::Value& message, const std::string& method, const json::Value& params) {
    const char* path = std::getenv("FAKE_CORE_DOCS");
    if (!path) return;
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) std::exit(5);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    json::Value store = text.empty() ? json::Value::object() : json::parse(text).value_or(json::Value::object());
    const json::Value* on = params.find("on");
    const std::string machine = on && on->as_string() ? *on->as_string() : "";
    const json::Value* entry = store.find(machine);
    const uint64_t version = entry && entry->find("version") ? entry->find("version")->as_u64().value_or(0) : 0;

    if (method == "doc.get") {
      json::Value result = json::Value::object();
      result.set("value", entry && entry->find("value") ? *entry->find("value") : json::Value());
      result.set("version", static_cast<unsigned long long>(version));
      answer(message, "result", std::move(result));
    } else if (const json::Value* base = params.find("version"); !base || base->as_u64() != version) {
      json::Value data = json::Value::object();
      data.set("kind", "conflict");
      json::Value error = json::Value::object();
      error.set("message", "the document changed");
      error.set("data", std::move(data));
      answer(message, "error", std::move(error));
    } else {
      json::Value stored = json::Value::object();
      stored.set("value", params.find("value") ? *params.find("value") : json::Value());
      stored.set("version", static_cast<unsigned long long>(version + 1));
      store.set(machine, std::move(stored));
      const std::string out = json::to_string(store);
      if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size()))
        std::exit(5);
      json::Value result = json::Value::object();
      result.set("version", static_cast<unsigned long long>(version + 1));
      answer(message, "result", std::move(result));
    }
    ::close(fd);
  }

  void serve() {
    for (;;) {
      const wire::Frame frame = next();
      std::string method;
      json::Value message;
      if (!request(frame, method, message)) continue;
      const json::Value* params = message.find("params");
      const json::Value value = params ? *params : json::Value();
      if (auto it = queued.find(method); it != queued.end() && !it->second.empty()) {
        put_frame(0, 0, with_id(std::move(it->second.front()), ids[method]));
        it->second.pop_front();
        continue;
      }
      if (method == "echo") answer(message, "result", value);
      if (method == "fail") answer(message, "error", value);
      if (method == "flood") flood(message, value);
      if (method == "doc.get" || method == "doc.set") docs(message, method, value);
    }
  }

  void run_line(std::string_view line) {
    const std::vector<std::string> w = words(line, 1);
    const std::string& command = w[0];
    const std::string& rest = w[1];
    if (command.empty() || command[0] == '#') return;
    if (command == "hello") {
      read_hello();
      put(unescape(rest) + "\n");
    } else if (command == "read-hello") {
      read_hello();
    } else if (command == "raw") {
      put(unescape(rest));
    } else if (command == "frame") {
      const std::vector<std::string> f = words(rest, 2);
      put_frame(static_cast<uint32_t>(std::stoul(f[0])), static_cast<uint8_t>(std::stoul(f[1])), unescape(f[2]));
    } else if (command == "header") {
      const std::vector<std::string> f = words(rest, 3);
      char head[wire::header_size];
      wire::encode_header({static_cast<uint32_t>(std::stoul(f[0])), static_cast<uint8_t>(std::stoul(f[1])),
                           static_cast<uint32_t>(std::stoul(f[2]))},
                          head);
      put(std::string_view(head, sizeof head));
    } else if (command == "await") {
      while (!unawaited.contains(rest)) {
        std::string method;
        json::Value message;
        request(next(), method, message);
      }
      unawaited.erase(rest);
    } else if (command == "reply") {
      const std::vector<std::string> f = words(rest, 1);
      put_frame(0, 0, with_id(f[1], ids[f[0]]));
    } else if (command == "on") {
      const std::vector<std::string> f = words(rest, 1);
      queued[f[0]].push_back(f[1]);
    } else if (command == "sleep") {
      ::usleep(static_cast<useconds_t>(std::stoul(rest) * 1000));
    } else if (command == "wait-file") {
      while (::access(rest.c_str(), F_OK) != 0) ::usleep(1000);
    } else if (command == "die") {
      ::raise(SIGKILL);
    } else if (command == "exit") {
      std::exit(std::stoi(rest));
    } else if (command == "serve") {
      serve();
    } else {
      std::fprintf(stderr, "fake core: unknown script line: %.*s\n", static_cast<int>(line.size()), line.data());
      std::exit(3);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    const char* version = std::getenv("FAKE_CORE_VERSION");
    std::printf("%s\n", version ? version : "mrc 0.1.13");
    return 0;
  }
  if (argc != 2 || std::string_view(argv[1]) != "connect") {
    std::fputs("usage: fake-core connect\n", stderr);
    return 2;
  }
  if (const char* log = std::getenv("FAKE_CORE_LOG")) g_log = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  log_line("pid " + std::to_string(::getpid()));
  const char* script = std::getenv("FAKE_CORE_SCRIPT");
  std::string_view text = script ? script : "";
  Peer peer;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    peer.run_line(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return 0;
}
