// What `mirvo-core connect` costs between the application and the server, beside a plain copy
// between two descriptors (two threads, each a blocking read and write) and no relay at all,
// with a client that does nothing but write a frame and read the answer:
//   - a call's round trip (machine.list),
//   - a keystroke's round trip: one byte to `cat` on a raw terminal and its echo back,
// and how long a client waits for the first hello, with the server running and without.
// Runs its own server in a private environment, stopped at the end. MIRVO_RELAY_BENCH_CORE names
// another mirvo-core to measure (an older build, say).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/common/smoke.h"
#include "core/paths.h"
#include "src/control/socket_io.h"
#include "src/mrc/wire.h"
#include "support/json.h"

namespace {

namespace json = support::json;
namespace wire = mirvo_app::mrc::wire;

std::string relay_root;

// The plain copy: this program started again as `--plain-copy`, between its standard input and
// output and the server's socket.
int relay_plain_copy() {
  auto socket = mirvo_app::control::io::connect_unix(mirvo_core::paths::socket_path());
  if (!socket) return 1;
  const int fd = socket->get();
  const auto copy = [](int from, int to) {
    char buffer[65536];
    for (ssize_t n; (n = ::read(from, buffer, sizeof buffer)) > 0;)
      for (ssize_t at = 0; at < n;) {
        const ssize_t w = ::write(to, buffer + at, static_cast<size_t>(n - at));
        if (w <= 0) return;
        at += w;
      }
  };
  std::thread up([&] {
    copy(STDIN_FILENO, fd);
    ::shutdown(fd, SHUT_WR);
  });
  copy(fd, STDOUT_FILENO);
  up.join();
  return 0;
}

// A synchronous client: writes to one descriptor, reads from another.
class RelayClient {
 public:
  enum class Path { Bridge, PlainCopy, Direct };

  explicit RelayClient(Path path) {
    if (path == Path::Direct) {
      auto socket = mirvo_app::control::io::connect_unix(mirvo_core::paths::socket_path());
      if (!socket) return;
      out_ = in_ = ::dup(socket->get());
    } else {
      int down[2], up[2];
      if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0) return;
      child_ = ::fork();
      if (child_ == 0) {
        ::dup2(up[0], STDIN_FILENO);
        ::dup2(down[1], STDOUT_FILENO);
        if (path == Path::Bridge) {
          // Another build's program may be measured beside this one.
          const char* other = std::getenv("MIRVO_RELAY_BENCH_CORE");
          ::execl(other && *other ? other : MIRVO_CORE_BIN, "mirvo-core", "connect", nullptr);
        } else {
          char self[4096];
          const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
          self[n > 0 ? n : 0] = '\0';
          ::execl(self, self, "--plain-copy", nullptr);
        }
        _exit(127);
      }
      ::close(up[0]);
      ::close(down[1]);
      out_ = up[1];
      in_ = down[0];
    }
    write(wire::hello_request);
    std::string line;
    char c;
    while (::read(in_, &c, 1) == 1 && c != '\n') line += c;
    ok_ = line.find("\"result\"") != std::string::npos;
  }
  ~RelayClient() { finish(); }
  // Ends the relay; the processor time it spent, in microseconds (0 without one).
  double finish() {
    if (out_ >= 0) ::close(out_);
    if (in_ >= 0 && in_ != out_) ::close(in_);
    out_ = in_ = -1;
    rusage used{};
    if (child_ > 0) ::wait4(child_, nullptr, 0, &used);
    child_ = -1;
    return (used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1e6 + used.ru_utime.tv_usec + used.ru_stime.tv_usec;
  }
  RelayClient(const RelayClient&) = delete;
  RelayClient& operator=(const RelayClient&) = delete;

  bool ok() const { return ok_; }

  void write(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = ::write(out_, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  void frame(uint32_t channel, uint8_t kind, std::string_view payload) const { write(wire::encode_frame(channel, kind, payload)); }

  // The next frame.
  wire::Frame next() {
    for (;;) {
      if (buffer_.size() >= wire::header_size) {
        const wire::Header h = wire::decode_header(buffer_.data());
        if (buffer_.size() >= wire::header_size + h.length) {
          wire::Frame f{h.channel, h.kind, buffer_.substr(wire::header_size, h.length)};
          buffer_.erase(0, wire::header_size + h.length);
          return f;
        }
      }
      char chunk[65536];
      const ssize_t n = ::read(in_, chunk, sizeof chunk);
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  json::Value call(std::string_view method, const json::Value& params) {
    json::Value request = json::Value::object();
    request.set("jsonrpc", "2.0");
    request.set("id", static_cast<unsigned long long>(++id_));
    request.set("method", method);
    request.set("params", params);
    frame(0, 0, json::to_string(request));
    for (;;) {
      const wire::Frame f = next();
      if (f.channel != 0) continue;
      auto reply = json::parse(f.payload);
      return reply && reply->find("result") ? *reply->find("result") : json::Value();
    }
  }

 private:
  pid_t child_ = -1;
  int out_ = -1;
  int in_ = -1;
  bool ok_ = false;
  uint64_t id_ = 0;
  std::string buffer_;
};

constexpr RelayClient::Path relay_paths[] = {RelayClient::Path::Bridge, RelayClient::Path::PlainCopy,
                                             RelayClient::Path::Direct};

void BM_CallRoundTrip(benchmark::State& state) {
  RelayClient client(relay_paths[state.range(0)]);
  if (!client.ok()) return state.SkipWithError("cannot connect");
  const json::Value params = json::Value::object();
  for (auto _ : state) benchmark::DoNotOptimize(client.call("machine.list", params));
  // What the relay process itself spent per round trip (the part no scheduling noise hides).
  state.counters["relay_cpu_us"] = client.finish() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CallRoundTrip)->ArgName("bridge0_copy1_direct2")->DenseRange(0, 2)->UseRealTime()->MinTime(1.0);

void BM_KeystrokeRoundTrip(benchmark::State& state) {
  RelayClient client(relay_paths[state.range(0)]);
  if (!client.ok()) return state.SkipWithError("cannot connect");
  const json::Value run = client.call("terminal.run", *json::parse(R"({"argv":["sh","-c","stty raw -echo; echo ready; exec cat"]})"));
  const std::string address = run.find("address") ? *run.find("address")->as_string() : "";
  json::Value attach = json::Value::object();
  attach.set("terminal", address);
  attach.set("cols", 80);
  attach.set("rows", 24);
  attach.set("history", 0);
  const json::Value attached = client.call("terminal.attach", attach);
  const auto channel = static_cast<uint32_t>(attached.find("channel") ? attached.find("channel")->as_u64().value_or(0) : 0);
  const auto acknowledge = [&](size_t bytes) {
    const auto n = static_cast<uint32_t>(bytes);
    client.frame(channel, 1, std::string_view(reinterpret_cast<const char*>(&n), 4));
  };
  // The replay and "ready": the program reads raw keys from here on.
  for (std::string seen; seen.find("ready") == std::string::npos;) {
    const wire::Frame f = client.next();
    if (f.channel == channel) {
      seen += f.payload;
      acknowledge(f.payload.size());
    }
  }
  for (auto _ : state) {
    client.frame(channel, 0, "x");
    for (bool echoed = false; !echoed;) {
      const wire::Frame f = client.next();
      if (f.channel != channel) continue;
      echoed = f.payload.find('x') != std::string::npos;
      acknowledge(f.payload.size());
    }
  }
  const auto iterations = static_cast<double>(state.iterations());
  json::Value kill = json::Value::object();
  kill.set("terminal", address);
  client.call("terminal.kill", kill);
  state.counters["relay_cpu_us"] = client.finish() / iterations;
}
BENCHMARK(BM_KeystrokeRoundTrip)->ArgName("bridge0_copy1_direct2")->DenseRange(0, 2)->UseRealTime()->MinTime(1.0);

// From starting `mirvo-core connect` to its first hello, the server already running.
void BM_FirstHelloWarm(benchmark::State& state) {
  for (auto _ : state) {
    RelayClient client(RelayClient::Path::Bridge);
    if (!client.ok()) return state.SkipWithError("cannot connect");
  }
}
BENCHMARK(BM_FirstHelloWarm)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same with no server: the bridge starts one and waits for its socket.
void BM_FirstHelloCold(benchmark::State& state) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string root = relay_root + "/cold" + std::to_string(round++);
    std::filesystem::create_directories(root);
    ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    state.ResumeTiming();
    {
      RelayClient client(RelayClient::Path::Bridge);
      if (!client.ok()) state.SkipWithError("cannot start");
    }
    state.PauseTiming();
    long pid = 0;
    std::ifstream(root + "/mirvo-core/server.lock") >> pid;
    if (pid > 0) {
      ::kill(static_cast<pid_t>(pid), SIGTERM);
      while (::kill(static_cast<pid_t>(pid), 0) == 0) ::usleep(1000);
    }
    ::setenv("XDG_RUNTIME_DIR", relay_root.c_str(), 1);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstHelloCold)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(20));

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--plain-copy") return relay_plain_copy();
  char pattern[] = "/tmp/mrc-relay-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  relay_root = pattern;
  ::setenv("XDG_RUNTIME_DIR", relay_root.c_str(), 1);
  ::setenv("XDG_STATE_HOME", relay_root.c_str(), 1);
  ::signal(SIGPIPE, SIG_IGN);
  { RelayClient start(RelayClient::Path::Bridge); }  // the server
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  long pid = 0;
  std::ifstream(relay_root + "/mirvo-core/server.lock") >> pid;
  if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
  ::usleep(200'000);
  std::error_code ignored;
  std::filesystem::remove_all(relay_root, ignored);
  return 0;
}
