// The server with clients that misbehave, and its own life: one server per environment, shared
// by every bridge, stopped cleanly, replaced after a crash.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>

#include "src/control/socket_io.h"
#include "src/mrc/wire.h"
#include "tests/core/core_env.h"

namespace {

using namespace mirvo_core::test_support;
namespace wire = mirvo_app::mrc::wire;

// A client on the server's socket directly, without a bridge.
class RawClient {
 public:
  explicit RawClient(const CoreEnv& env) {
    auto fd = mirvo_app::control::io::connect_unix(env.socket());
    EXPECT_TRUE(fd) << env.socket();
    if (fd) fd_ = std::move(*fd);
  }
  void write(std::string_view bytes) const {
    EXPECT_TRUE(mirvo_app::control::io::write_all(fd_.get(), bytes));
  }
  // Says hello; the hello reply's result.
  json::Value hello() {
    write(wire::hello_request);
    json::Value result = member(j(line()), "result");
    EXPECT_TRUE(result.is_object());
    return result;
  }
  void frame(uint32_t channel, uint8_t kind, std::string_view payload) const { write(wire::encode_frame(channel, kind, payload)); }
  // Bytes until a line feed (without it), or what came before the end or the time limit.
  std::string line(int timeout_ms = 10'000) {
    while (buffer_.find('\n') == std::string::npos && fill(timeout_ms)) {
    }
    const size_t feed = buffer_.find('\n');
    std::string out = buffer_.substr(0, feed);
    buffer_.erase(0, feed == std::string::npos ? buffer_.size() : feed + 1);
    return out;
  }
  // The next frame's payload on channel 0, or nothing.
  std::optional<json::Value> reply(int timeout_ms = 10'000) {
    for (;;) {
      if (buffer_.size() >= wire::header_size) {
        const wire::Header h = wire::decode_header(buffer_.data());
        if (buffer_.size() >= wire::header_size + h.length) {
          std::string payload = buffer_.substr(wire::header_size, h.length);
          buffer_.erase(0, wire::header_size + h.length);
          if (h.channel == 0) return j(payload);
          continue;
        }
      }
      if (!fill(timeout_ms)) return std::nullopt;
    }
  }
  // True when the server closed the connection.
  bool ended(int timeout_ms = 10'000) {
    while (fill(timeout_ms)) buffer_.clear();
    return eof_;
  }
  int fd() const { return fd_.get(); }

 private:
  bool fill(int timeout_ms) {
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) != 1) return false;
    char chunk[65536];
    const ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  mirvo_app::control::io::Fd fd_;
  std::string buffer_;
  bool eof_ = false;
};

TEST(CoreProtocol, AConnectionMustBeginWithAFramedHello) {
  CoreEnv env;
  ASSERT_TRUE(env.connect());  // starts the server
  struct Case {
    std::string first;
    std::string kind;
  };
  const Case cases[] = {
      {"not json\n", "invalid_request"},
      {R"({"jsonrpc":"2.0","id":0,"method":"terminal.list"})" "\n", "invalid_request"},
      {R"({"jsonrpc":"2.0","id":0,"method":"hello","params":{}})" "\n", "unsupported"},
      {std::string(70 << 10, 'x'), "invalid_request"},  // no line feed within the limit
  };
  for (const Case& c : cases) {
    RawClient client(env);
    client.write(c.first);
    const json::Value answer = j(client.line());
    EXPECT_EQ(text_of(member(member(member(answer, "error"), "data"), "kind")), c.kind) << c.first.substr(0, 60);
    EXPECT_TRUE(client.ended()) << c.first.substr(0, 60);
  }
}

TEST(CoreProtocol, BadRequestsAreAnsweredAndTheConnectionGoesOn) {
  CoreEnv env;
  ASSERT_TRUE(env.connect());
  RawClient client(env);
  client.hello();
  std::string deep(200, '[');
  deep += std::string(200, ']');
  client.frame(0, 0, R"({"jsonrpc":"2.0","id":1,"method":"terminal.list","params":)" + deep + "}");
  EXPECT_EQ(member(member(*client.reply(), "error"), "code"), json::Value(-32700));
  client.frame(0, 0, R"({"jsonrpc":"2.0","id":2})");
  EXPECT_EQ(text_of(member(member(member(*client.reply(), "error"), "data"), "kind")), "invalid_request");
  client.frame(0, 0, R"({"jsonrpc":"2.0","id":3,"method":"terminal.list","params":[1]})");
  EXPECT_EQ(text_of(member(member(member(*client.reply(), "error"), "data"), "kind")), "invalid_params");
  // Notifications get no answer; frames of unknown kinds or channels are passed over.
  client.frame(0, 0, R"({"jsonrpc":"2.0","method":"terminal.list"})");
  client.frame(77, 0, "stray input");
  client.frame(77, 9, "");
  client.frame(0, 0, R"({"jsonrpc":"2.0","id":4,"method":"machine.list"})");
  const json::Value machines = *client.reply();
  EXPECT_EQ(member(machines, "id"), json::Value(4));
  EXPECT_EQ(member(machines, "result"), j(R"({"machines":[]})"));
}

TEST(CoreProtocol, AMisbehavingOrStalledClientNeverHoldsUpAnother) {
  CoreEnv env;
  auto good = env.connect();
  ASSERT_TRUE(good);
  // One announces a frame far beyond the limit: it is disconnected.
  RawClient huge(env);
  huge.hello();
  char head[wire::header_size];
  wire::encode_header({0, 0, uint32_t(100) << 20}, head);
  huge.write(std::string_view(head, sizeof head));
  EXPECT_TRUE(huge.ended());
  // Another attaches to a flood of output and subscribes to events, and never reads.
  const std::string flood = text_of(member(call(*good, "terminal.run", j(R"({"argv":["yes"]})")), "address"));
  RawClient stalled(env);
  stalled.hello();
  stalled.frame(0, 0, R"({"jsonrpc":"2.0","id":1,"method":"terminal.attach","params":{"terminal":")" + flood + R"("}})");
  stalled.frame(0, 0, R"({"jsonrpc":"2.0","id":2,"method":"events.subscribe"})");
  const uint32_t lots = 1 << 30;
  stalled.frame(2, 1, std::string_view(reinterpret_cast<const char*>(&lots), 4));
  for (int i = 0; i < 200; ++i)
    stalled.frame(0, 0, R"({"jsonrpc":"2.0","id":3,"method":"terminal.list"})");
  // The stalled client reads nothing, so nothing tells when the core has taken all this in: this
  // gives it the time to, and to fill the client's socket.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Everyone else is served as usual.
  Started echo = run_attached(good, j(R"(["cat"])"));
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(good->call_timeout("terminal.list", json::Value::object(), 10'000));
  echo.viewer->type("still here\n");
  EXPECT_TRUE(echo.viewer->read_until_contains("still here\r\nstill here\r\n"));
  // The flood is held back by the stalled view's window, not buffered without end.
  const json::Value status = call(*good, "server.status", json::Value::object());
  EXPECT_EQ(member(status, "live"), json::Value(2));
}

TEST(CoreProtocol, BridgesShareOnePrivateServer) {
  CoreEnv env;
  // A folder left too open is made private before anything is served from it.
  std::filesystem::create_directories(env.runtime());
  ::chmod(env.runtime().c_str(), 0755);
  auto one = env.bridge_connect();  // starts it
  auto two = env.connect();
  ASSERT_TRUE(one && two);
  EXPECT_EQ(member(one->hello, "pid"), member(two->hello, "pid"));
  EXPECT_EQ(member(one->hello, "pid"), json::Value(static_cast<long long>(env.server_pid())));
  struct stat st{};
  ASSERT_EQ(::stat(env.runtime().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(env.socket().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A terminal started through one bridge is seen through the other.
  const std::string address = text_of(member(call(*one, "terminal.run", j(R"({"argv":["sleep","100"]})")), "address"));
  EXPECT_EQ(text_of(member((*member(call(*two, "terminal.list", json::Value::object()), "terminals").as_array())[0], "address")),
            address);
}

TEST(CoreProtocol, StoppingEndsTheTerminalsAndRemovesTheSocket) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  Started t = run_attached(core, j(R"(["sleep","100"])"));
  env.stop();
  EXPECT_EQ(text_of(member(t.viewer->read_to_close(), "reason")), "finished");
  EXPECT_FALSE(std::filesystem::exists(env.socket()));
}

TEST(CoreProtocol, AServerThatDiesIsALostCoreForItsClients) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  Started t = run_attached(core, j(R"(["sleep","100"])"));
  ::kill(env.server_pid(), SIGKILL);
  EXPECT_EQ(core->lost.recv(), std::nullopt);  // closes
  std::optional<mrc::Stream> item;
  while ((item = t.viewer->take(10'000)) && !std::holds_alternative<mrc::Stream::End>(item->item)) {
  }
  EXPECT_TRUE(item) << "the stream did not end";
  auto call_after = core->call_timeout("terminal.list", json::Value::object(), 10'000);
  ASSERT_FALSE(call_after);
  EXPECT_EQ(call_after.error().detailed(), "terminal.list: lost the core");
}

TEST(CoreProtocol, AServerThatDiedIsReplacedByTheNextBridge) {
  CoreEnv env;
  {
    auto core = env.connect();
    ASSERT_TRUE(core);
  }
  const pid_t dead = env.server_pid();
  ASSERT_GT(dead, 0);
  ::kill(dead, SIGKILL);
  int status;
  ::waitpid(dead, &status, 0);
  EXPECT_TRUE(std::filesystem::exists(env.socket()));  // left behind
  auto core = env.bridge_connect();
  ASSERT_TRUE(core);
  EXPECT_NE(member(core->hello, "pid"), json::Value(static_cast<long long>(dead)));
  EXPECT_TRUE(core->call_timeout("terminal.list", json::Value::object(), 10'000));
}

TEST(CoreProtocol, AServerThatCannotStartIsReportedAsEndedNotWaitedOut) {
  CoreEnv env;
  // The server the bridge starts cannot take its lock (a folder stands in its place) and gives
  // up at once; the bridge says so instead of waiting out its bound.
  const std::string lock = env.runtime() + "/server.lock";
  std::filesystem::create_directories(lock);
  ::chmod(env.runtime().c_str(), 0700);
  auto core = mrc::Core::connect_program(MIRVO_CORE_BIN, mirvo_test::core_start_bound_ms);
  ASSERT_FALSE(core);
  EXPECT_NE(core.error().detailed().find("the mirvo-core server ended before it listened; its log is " + env.state() +
                                         "/core.log"),
            std::string::npos)
      << core.error().detailed();
  // Once the lock can be taken, the next bridge starts one that serves.
  std::filesystem::remove(lock);
  EXPECT_TRUE(env.bridge_connect());
}

}  // namespace

namespace {

// A request on a raw client, and its answer's error kind ("ok" when it succeeded).
std::string raw_call_kind(RawClient& client, std::string_view method, const json::Value& params) {
  json::Value request = json::Value::object();
  request.set("jsonrpc", "2.0");
  request.set("id", 7);
  request.set("method", method);
  request.set("params", params);
  client.frame(0, 0, json::to_string(request));
  const std::optional<json::Value> reply = client.reply();
  if (!reply) return "no answer";
  if (!member(*reply, "error").is_object()) return "ok";
  return text_of(member(member(member(*reply, "error"), "data"), "kind"));
}

// Another client is still served, and the server has not restarted.
void expect_witness_served(const CoreEnv& env, pid_t server) {
  RawClient witness(env);
  EXPECT_EQ(member(witness.hello(), "pid"), json::Value(static_cast<long long>(server)));
  EXPECT_EQ(raw_call_kind(witness, "terminal.list", json::Value::object()), "ok");
}

TEST(CoreProtocol, OversizedRequestsAreRefusedAndTheServerStaysUp) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  const pid_t server = env.server_pid();
  const std::string address = text_of(member(call(*core, "terminal.run", j(R"({"argv":["sleep","100"]})")), "address"));
  json::Value many = json::Value::object();
  for (int i = 0; i < 65; ++i) many.set("k" + std::to_string(i), "v");
  struct Case {
    std::string what;
    std::string method;
    json::Value params;
  };
  const auto with = [&](std::string_view name, json::Value value) {
    json::Value p = terminal_params(address);
    p.set(name, std::move(value));
    return p;
  };
  const auto labels = [&](std::string_view key, std::string value) {
    json::Value l = json::Value::object();
    l.set(key, std::move(value));
    return with("labels", std::move(l));
  };
  const Case cases[] = {
      {"a screen of 65535 x 65535", "terminal.run", j(R"({"argv":["true"],"size":{"cols":65535,"rows":65535}})")},
      {"more than 4096 columns", "terminal.run", j(R"({"argv":["true"],"size":{"cols":4097,"rows":10}})")},
      {"more cells than the bound", "terminal.run", j(R"({"argv":["true"],"size":{"cols":4096,"rows":1025}})")},
      {"a view of 65535 x 65535", "terminal.attach", j(R"({"terminal":")" + address + R"(","cols":65535,"rows":65535})")},
      {"a 14 MiB label", "terminal.label", labels("big", std::string(size_t(14) << 20, 'x'))},
      {"a long label key", "terminal.label", labels(std::string(300, 'k'), "v")},
      {"65 labels", "terminal.label", with("labels", many)},
      {"labels at start", "terminal.run", [&] {
         json::Value p = j(R"({"argv":["true"]})");
         p.set("labels", many);
         return p;
       }()},
      {"a 5 MiB document", "doc.set", [] {
         json::Value p = j(R"({"name":"big","version":0})");
         p.set("value", std::string(size_t(5) << 20, 'd'));
         return p;
       }()},
  };
  for (const Case& c : cases) {
    RawClient hostile(env);
    hostile.hello();
    EXPECT_EQ(raw_call_kind(hostile, c.method, c.params), "invalid_params") << c.what;
    expect_witness_served(env, server);
  }
  // A resize beyond the bound is cut to the largest grid within it.
  Started view = run_attached(core, j(R"(["sleep","100"])"));
  view.viewer->resize(65535, 65535);
  json::Value record;
  for (int i = 0; i < 1500 && member(record, "cols") != json::Value(4096); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    record = call(*core, "terminal.get", terminal_params(view.address));
  }
  EXPECT_EQ(member(record, "cols"), json::Value(4096));
  EXPECT_EQ(member(record, "rows"), json::Value(1024));
  // Within the bounds, labels and documents are kept.
  json::Value fine = json::Value::object();
  fine.set("k", std::string(4096, 'v'));
  EXPECT_EQ(member(member(call(*core, "terminal.label", with("labels", fine)), "labels"), "k"), json::Value(std::string(4096, 'v')));
  expect_witness_served(env, server);
}

TEST(CoreProtocol, AnAnswerTooLargeToSendIsAnErrorNotADisconnect) {
  CoreEnv env;
  auto core = env.connect();
  ASSERT_TRUE(core);
  // 140 terminals with all the labels they may hold: their list is past what one answer takes.
  json::Value labels = json::Value::object();
  for (int i = 0; i < 64; ++i) labels.set("label" + std::to_string(i), std::string(4096, 'v'));
  json::Value params = j(R"({"argv":["sleep","100"]})");
  params.set("labels", labels);
  for (int i = 0; i < 140; ++i) call(*core, "terminal.run", params);
  auto list = core->call_timeout("terminal.list", json::Value::object(), 30'000);
  EXPECT_EQ(failure_kind(list), "too_large");
  EXPECT_EQ(failure_kind(core->call_timeout("events.subscribe", json::Value::object(), 30'000)), "too_large");
  EXPECT_EQ(member(call(*core, "server.status", json::Value::object()), "terminals"), json::Value(140));
}

TEST(CoreProtocol, SilentAndHalfSentClientsAreClosed) {
  CoreEnv env;
  // The hello and a begun frame are due this soon: short, yet long enough for the bridges of this
  // test and its witness to pass a hello on under load.
  constexpr int within_ms = 1000;
  env.set_server_env("MIRVO_CORE_CLIENT_WITHIN_MS", std::to_string(within_ms));
  ASSERT_TRUE(env.connect());
  const pid_t server = env.server_pid();
  const auto started = std::chrono::steady_clock::now();
  RawClient silent(env);  // never says hello
  RawClient half(env);
  half.hello();
  char head[wire::header_size];
  wire::encode_header({0, 0, 100}, head);
  half.write(std::string(head, sizeof head) + "{\"jsonrpc\":");  // and never the rest
  EXPECT_TRUE(silent.ended(60'000));
  EXPECT_TRUE(half.ended(60'000));
  // Closed for being late, not for anything sooner.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(within_ms));
  expect_witness_served(env, server);
}

TEST(CoreProtocol, AnUnreadableDocumentFileIsSetAsideNotOverwritten) {
  CoreEnv env;
  // docs.json that cannot be read as a file (a folder here: unreadable even for root).
  const std::string docs = env.state() + "/docs.json";
  std::filesystem::create_directories(docs);
  { std::ofstream(docs + "/precious") << "layout"; }
  auto core = env.connect();
  ASSERT_TRUE(core);
  EXPECT_TRUE(member(call(*core, "doc.get", j(R"({"name":"layout"})")), "value").is_null());
  EXPECT_EQ(member(call(*core, "doc.set", j(R"({"name":"layout","version":0,"value":{"a":1}})")), "version"), json::Value(1));
  std::vector<std::string> aside;
  for (const auto& entry : std::filesystem::directory_iterator(env.state()))
    if (entry.path().filename().string().starts_with("docs.json.corrupt-")) aside.push_back(entry.path());
  ASSERT_EQ(aside.size(), 1u);
  std::string kept;
  std::getline(std::ifstream(aside[0] + "/precious"), kept);
  EXPECT_EQ(kept, "layout");
  EXPECT_TRUE(std::filesystem::is_regular_file(docs));
  expect_witness_served(env, env.server_pid());
}

}  // namespace
