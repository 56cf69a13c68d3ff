// The net module against the tests' own loopback servers: the host grant, connecting, reads and
// writes with their bounds, end of stream, and close while a read waits.
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "kit/shell/host/net_module.h"
#include "tests/shell/host_fixture.h"
#include "tests/net/loopback_server.h"

namespace shell_test {

using test_net::LoopbackServer;
using test_net::SilentServer;

namespace {

using rizi_vivuz::capability::Capabilities;
using rizi_vivuz::capability::ListGrant;
using rizi_vivuz::policy::Policy;
namespace net = rizi_vivuz::net;
namespace connect = rizi_vivuz::connect;

// By default only the two loopback names are granted, so a test that passes other capabilities,
// such as an empty set, replaces that grant instead of adding to it.
struct NetServices : HostServices {
  explicit NetServices(Capabilities caps = Capabilities().network_hosts({"localhost", "127.0.0.1"}))
      : HostServices(Policy().with_capabilities(std::move(caps))) {
    // The import is asynchronous, so it is settled here; only then can later scripts use `net` as
    // a plain global. The callback returns nothing, hence the undefined result.
    EXPECT_EQ(settle("import('net').then(m => { globalThis.net = m; })"), "\"<undefined>\"");
  }
  // Connects to `port` and keeps the socket as the global `sock`.
  std::string open(uint16_t port, std::string_view host = "127.0.0.1") {
    // Resolves to the socket's keys, so one comparison with the expected list tells a test both
    // that the connection was made and which methods the object has. A refusal gives a different
    // text.
    return settle(fmt::format("net.connect('{}', {}).then(s => {{ globalThis.sock = s; return Object.keys(s); }})",
                              host, port));
  }
};

TEST(NetModule, ConnectNeedsTheHostGrantInLowerCase) {
  LoopbackServer server(&LoopbackServer::echo);
  NetServices h;
  // The default export carries the same function object as the named one.
  EXPECT_EQ(h.eval("Object.keys(net).sort().join() + ' ' + (net.default.connect === net.connect)"),
            "\"connect,default true\"");
  // The host is refused in lower case although the script wrote capitals, so the comparison with
  // the grant and the message both use the lowered name.
  EXPECT_EQ(h.eval("net.connect('EXAMPLE.com', 80)"),
            "TypeError: network access to `example.com` is not granted; add it to capabilities.network.hosts");
  // This host is granted, so the port is the only thing wrong: 70000 is above 65535.
  EXPECT_EQ(h.eval("net.connect('127.0.0.1', 70000)"), "TypeError: expected a whole number from 0 to 65535, got Int(70000)");
  EXPECT_TRUE(h.ops.labels.empty());  // nothing started
  // Mixed case still matches the granted `localhost`.
  EXPECT_EQ(h.open(server.port(), "LocalHost"), "[\"write\",\"read\",\"close\"]");
  EXPECT_EQ(h.ops.labels.back(), "net.connect(host, port)");
  NetServices none{Capabilities()};
  EXPECT_EQ(none.eval("net.connect('LOCALHOST', 1)"),
            "TypeError: network access to `localhost` is not granted; add it to capabilities.network.hosts");
  // A grant for all hosts lets the address through without naming it.
  NetServices all{Capabilities().network(ListGrant::all())};
  EXPECT_EQ(all.open(server.port()), "[\"write\",\"read\",\"close\"]");
}

TEST(NetModule, EchoAndTheTransferBounds) {
  LoopbackServer server(&LoopbackServer::echo);
  NetServices h;
  ASSERT_EQ(h.open(server.port()), "[\"write\",\"read\",\"close\"]");
  // The text has five characters, but `é` takes two bytes in UTF-8, so six bytes come back.
  EXPECT_EQ(h.settle("sock.write('héllo').then(() => sock.read()).then(b => [b instanceof Uint8Array, b.length])"),
            "[true,6]");
  // A read of zero bytes gives null, the same value as the end of the stream, so null alone does
  // not prove that the peer has closed.
  EXPECT_EQ(h.settle("sock.read(0)"), "null");
  EXPECT_EQ(h.eval("sock.read(1048577)"), "RangeError: socket read exceeded the 1048576 byte limit");
  // 524288 times two bytes is exactly 1048576, and the `x` makes it one too many. The string has
  // only 524289 characters, so the limit must count encoded bytes.
  EXPECT_EQ(h.eval("sock.write('é'.repeat(524288) + 'x')"), "RangeError: socket write exceeded the 1048576 byte limit");
  // After a local close a read ends quietly with null, while a write is rejected. Only the start
  // of that rejection is compared, as the rest is the system's own error text.
  EXPECT_EQ(h.settle("(sock.close(), sock.read())"), "null");
  std::string after = h.settle("sock.write('x')");
  EXPECT_TRUE(after.starts_with("rejected: socket write failed: ")) << after;
  EXPECT_EQ(h.eval("sock.close()"), "undefined");  // closing again changes nothing
}

TEST(NetModule, WholeMebibyteWritesAndReads) {
  // Takes a whole MiB, then sends one back.
  LoopbackServer server([](int fd) {
    std::string in(1'048'576, '\0');
    // MSG_WAITALL keeps the call waiting for the full MiB. A short count means the stream ended or
    // failed, and then nothing is sent back.
    if (::recv(fd, in.data(), in.size(), MSG_WAITALL) != static_cast<ssize_t>(in.size())) return;
    LoopbackServer::send_all(fd, in);
  });
  NetServices h;
  ASSERT_EQ(h.open(server.port()), "[\"write\",\"read\",\"close\"]");
  // A write of exactly the limit must pass. One read may return fewer bytes than it asked for, so
  // the loop adds up lengths until the whole MiB has arrived.
  EXPECT_EQ(h.settle("sock.write('é'.repeat(524288)).then(async () => { let n = 0;"
                     "while (n < 1048576) n += (await sock.read(1048576)).length; return n; })"),
            "1048576");
  EXPECT_EQ(h.ops.labels.back(), "socket.read(size)");
}

TEST(NetModule, DefaultReadSizeAndPeerClose) {
  // 100000 bytes are more than one default read of at most 65536 can hold, so the script needs at
  // least two reads before null ends its loop.
  LoopbackServer server([](int fd) { LoopbackServer::send_all(fd, std::string(100'000, 'z')); });
  NetServices h;
  ASSERT_EQ(h.open(server.port()), "[\"write\",\"read\",\"close\"]");
  EXPECT_EQ(h.settle("(async () => { const sizes = []; for (;;) { const b = await sock.read();"
                     "if (b === null) return [Math.max(...sizes) <= 65536, sizes.reduce((a, c) => a + c, 0)];"
                     "sizes.push(b.length); } })()"),
            "[true,100000]");
}

TEST(NetSocketWork, ReadAndWriteAtOnceAndCloseEndsAWaitingRead) {
  std::atomic<bool> release{false};
  LoopbackServer server([&](int fd) {
    char byte = 0;
    (void)::recv(fd, &byte, 1, MSG_WAITALL);  // holds the line until the test's write arrives
    // The reply is sent only after the test's byte arrives, and the connection is then held until
    // `release`. The end of stream seen later therefore comes from the local shutdown, not from
    // the peer.
    LoopbackServer::send_all(fd, "got it");
    while (!release) std::this_thread::yield();
  });
  auto socket = net::connect("127.0.0.1", server.port());
  ASSERT_TRUE(socket.has_value()) << socket.error();
  // The read waits inside its lock while the write, under the other lock, goes through.
  std::expected<std::optional<std::string>, std::string> got;
  // `got` is written on the reader's thread, so the test looks at it only after the join.
  std::thread reader([&] { got = net::read(*socket->reader, 64); });
  EXPECT_TRUE(net::write(*socket->writer, "!").has_value());
  reader.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->value_or("<end>"), "got it");
  // The order of this read and the shutdown does not matter: a read that starts on a socket
  // already shut down ends at once as well.
  std::thread waiting([&] { got = net::read(*socket->reader, 64); });
  ::shutdown(socket->control->get(), SHUT_RDWR);
  waiting.join();
  ASSERT_TRUE(got.has_value()) << got.error();
  // The outer value says the read did not fail; the empty inner one says there was no more data.
  EXPECT_FALSE(got->has_value());  // end of stream
  release = true;
}

TEST(NetSocketWork, ReadsAndWritesTimeOutOnASilentPeer) {
  SilentServer server;
  // The time-outs net.connect sets (30 s each), shortened for the test.
  const net::Timeouts brief{zoda::Duration::seconds(30), zoda::Duration::milliseconds(50)};
  // The resolver is spelled out only because the time-outs come after it in the parameter list.
  auto socket = net::connect("127.0.0.1", server.port(), connect::system_resolver, brief);
  ASSERT_TRUE(socket.has_value()) << socket.error();
  auto got = net::read(*socket->reader, 64);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), "socket read failed: Connection timed out");
  // The peer's buffers fill, then a write waits out its time-out.
  const std::string mebibyte(1 << 20, 'w');
  std::expected<void, std::string> written;
  // `written` starts out as a success, so the loop is entered. It stops at the first failed write,
  // or after 256 MiB if none fails.
  for (int i = 0; i < 256 && written; ++i) written = net::write(*socket->writer, mebibyte);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "socket write failed: Connection timed out");
}

std::vector<connect::Address> g_no_addresses;
// Succeeds with an empty list, which is a different case from a lookup that fails.
std::expected<std::vector<connect::Address>, std::string> empty_resolver(const std::string&, uint16_t) {
  return g_no_addresses;
}

TEST(NetSocketWork, HostWithoutAddresses) {
  auto socket = net::connect("nowhere.test", 9, &empty_resolver);
  ASSERT_FALSE(socket.has_value());
  EXPECT_EQ(socket.error(), "connecting to nowhere.test:9 failed: host resolved to no addresses");
}

}  // namespace
}  // namespace shell_test
