// TCP connections within one deadline: the addresses tried in order, the failure texts, and the
// shared resolver pool that never lets a caller wait past its deadline.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/shell/host/tcp_connect.h"

namespace rizi_vivuz::connect {
namespace {

using zoda::Duration;

// A loopback socket bound to a free port; listening or not (then connections are refused).
struct LoopbackPort {
  explicit LoopbackPort(bool listening) : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        (listening && ::listen(fd.get(), 8) != 0) ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
      abort();
    port = ntohs(address.sin_port);
  }
  Address address() const {
    Address a;
    auto* in = reinterpret_cast<sockaddr_in*>(&a.storage);
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in->sin_port = htons(port);
    a.length = sizeof(sockaddr_in);
    return a;
  }
  capability::OwnedFd fd;
  uint16_t port = 0;
};

// The addresses the injected resolver answers with, set by each test.
std::vector<Address> g_answer;
std::expected<std::vector<Address>, std::string> answer_resolver(const std::string&, uint16_t) { return g_answer; }
std::expected<std::vector<Address>, std::string> failing_resolver(const std::string&, uint16_t) {
  return std::unexpected(std::string("no such host"));
}

std::string error_of(const std::expected<Connected, support::Error>& result) {
  return result ? "(connected)" : result.error().message();
}

TEST(TcpConnect, TriesTheAddressesInOrderWithinTheDeadline) {
  LoopbackPort refusing(false), listening(true);
  struct Case {
    const char* name;
    std::vector<Address> answer;
    std::string error;  // empty: connects
  };
  const Case cases[] = {
      {"second after a refused first", {refusing.address(), listening.address()}, ""},
      {"the first answers", {listening.address(), refusing.address()}, ""},
      {"all refused", {refusing.address(), refusing.address()}, "connecting to h:1 failed: Connection refused"},
      {"no address", {}, "connecting to h:1 failed: host resolved to no addresses"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_answer = c.answer;
    const zoda::Instant before = zoda::time::monotonic_now();
    auto result = connect_tcp("h", 1, Duration::seconds(30), "h:1", answer_resolver);
    if (!c.error.empty()) {
      EXPECT_EQ(error_of(result), c.error);
      continue;
    }
    ASSERT_TRUE(result) << error_of(result);
    EXPECT_GE(result->deadline, before + Duration::seconds(30));
    capability::OwnedFd peer(::accept4(listening.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(peer);
    ASSERT_EQ(::write(result->socket.get(), "x", 1), 1);
    char byte = 0;
    EXPECT_EQ(::read(peer.get(), &byte, 1), 1);
  }
  g_answer.clear();
}

TEST(TcpConnect, ResolverFailuresAndTheSystemResolver) {
  EXPECT_EQ(error_of(connect_tcp("bad", 1, Duration::seconds(30), "bad:1", failing_resolver)),
            "resolving bad:1 failed: no such host");
  // localhost may answer ::1 first, which this IPv4 listener refuses: the next address serves.
  LoopbackPort listening(true);
  auto result = connect_tcp("localhost", listening.port, Duration::seconds(30), "localhost");
  ASSERT_TRUE(result) << error_of(result);
  EXPECT_TRUE(capability::OwnedFd(::accept4(listening.fd.get(), nullptr, nullptr, SOCK_CLOEXEC)));
  // The pool's two named threads now run.
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.starts_with("zedo-zid-")) names.push_back(name);
  }
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"zedo-zid-0", "zedo-zid-1"}));
}

// A resolver that holds both pool workers until the test opens the gate.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int held = 0;
  bool open = false;
  std::atomic<int> stale_resolved{0};
} g_gate;

std::expected<std::vector<Address>, std::string> gated_resolver(const std::string& host, uint16_t) {
  if (host != "held") {
    ++g_gate.stale_resolved;
    return std::vector<Address>{};
  }
  std::unique_lock lock(g_gate.mutex);
  ++g_gate.held;
  g_gate.changed.notify_all();
  g_gate.changed.wait(lock, [] { return g_gate.open; });
  return std::vector<Address>{};
}

TEST(TcpConnect, CallersNeverWaitPastTheirDeadlineForTheResolverPool) {
  g_gate.held = 0;
  g_gate.open = false;
  g_gate.stale_resolved = 0;
  std::vector<std::thread> holders;
  for (int i = 0; i < 2; ++i)
    holders.emplace_back([] { (void)connect_tcp("held", 1, Duration::seconds(600), "held:1", gated_resolver); });
  {
    std::unique_lock lock(g_gate.mutex);
    g_gate.changed.wait(lock, [] { return g_gate.held == 2; });
  }
  // Both workers are busy: jobs wait in the queue and their callers give up at the deadline.
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(error_of(connect_tcp("stale", 1, Duration::milliseconds(1), "stale:1", gated_resolver)),
              "resolving stale:1 timed out");
  // The queue is full: a caller waits for room only until its deadline.
  EXPECT_EQ(error_of(connect_tcp("stale", 2, Duration::milliseconds(20), "stale:2", gated_resolver)),
            "resolving stale:2 timed out");
  {
    std::lock_guard lock(g_gate.mutex);
    g_gate.open = true;
  }
  g_gate.changed.notify_all();
  for (std::thread& t : holders) t.join();
  // First in, first out: once this one is answered, every stale job before it has been taken,
  // and each was answered with its time-out without reaching the resolver.
  EXPECT_EQ(error_of(connect_tcp("held", 2, Duration::seconds(600), "held:2", gated_resolver)),
            "connecting to held:2 failed: host resolved to no addresses");
  EXPECT_EQ(g_gate.stale_resolved.load(), 0);
}

}  // namespace
}  // namespace rizi_vivuz::connect
