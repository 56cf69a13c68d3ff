// The websocket module against the tests' own WebSocket server: options and grants, messages
// both ways, one read at a time, eight unread messages and a ninth, closing from either side.
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <condition_variable>
#include <mutex>

#include "kit/shell/host/websocket.h"
#include "kit/shell/host/websocket_actor.h"
#include "tests/shell/host_fixture.h"
#include "tests/net/loopback_server.h"
#include "tests/net/test_authority.h"

namespace shell_test {

using test_net::LoopbackServer;
using test_net::SilentServer;
using test_net::TestAuthority;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bws = beast::websocket;
using rizi_vivuz::capability::Capabilities;
using rizi_vivuz::policy::Policy;
using WsStream = bws::stream<asio::ip::tcp::socket>;

// A WebSocket server on a loopback port: each connection's handshake is accepted (its request
// kept), then the test's behaviour runs on it.
struct WsServer {
  // Guards `events` and `last_token`, which the connection handler writes while the test body
  // reads them.
  std::mutex lock;
  std::condition_variable changed;
  // Entries are never removed, so `wait_for` also succeeds for an event reported before the wait
  // began. Two reports of the same text can't be told apart by it.
  std::vector<std::string> events;  // what the behaviours report
  std::string last_token;
  // Declared before `server` on purpose: members are initialised in declaration order and
  // destroyed in reverse, so the handler, which calls `behave`, can't start before it is set, and
  // `server` is gone before it is destroyed.
  std::function<void(WsStream&, WsServer&)> behave;
  LoopbackServer server{[this](int fd) {
    asio::io_context ioc;
    asio::ip::tcp::socket socket(ioc);
    beast::error_code ec;
    // The asio socket closes the descriptor it owns when it goes out of scope. Handing it a
    // duplicate leaves `fd` itself open for the LoopbackServer that passed it in.
    socket.assign(asio::ip::tcp::v4(), ::dup(fd), ec);
    beast::flat_buffer buffer;
    beast::http::request<beast::http::string_body> request;
    // The upgrade request is read by hand so that its headers can be inspected;
    // `ws.accept(request, ec)` below then answers this already consumed request instead of reading
    // another one.
    beast::http::read(socket, buffer, request, ec);
    if (ec) return;
    {
      // The token is stored before the handshake is answered, so a client whose connect has
      // resolved can rely on it. The inner scope releases the mutex before `behave` runs, because
      // behaviours call `report`, which takes the same mutex and would deadlock.
      std::lock_guard l(lock);
      last_token = std::string(request["x-token"]);
    }
    WsStream ws(std::move(socket));
    ws.accept(request, ec);
    if (!ec) behave(ws, *this);
  }};
  explicit WsServer(std::function<void(WsStream&, WsServer&)> b) : behave(std::move(b)) {}
  std::string url() const { return fmt::format("ws://127.0.0.1:{}/chat?room=1", server.port()); }
  void report(std::string event) {
    std::lock_guard l(lock);
    events.push_back(std::move(event));
    changed.notify_all();
  }
  bool wait_for(const std::string& event) {
    std::unique_lock l(lock);
    // Answers false after ten seconds without the event, so a missing event fails the test instead
    // of hanging it.
    return changed.wait_for(l, std::chrono::seconds(10),
                            [&] { return std::find(events.begin(), events.end(), event) != events.end(); });
  }
  // Sends back each message, as text or binary as it came, until the connection ends.
  static void echo(WsStream& ws, WsServer& self) {
    beast::flat_buffer buffer;
    for (;;) {
      beast::error_code ec;
      ws.read(buffer, ec);
      // A clean close and a broken connection both arrive as an error here, so "ended" says only
      // that the connection is over, not how.
      if (ec) return self.report("ended");
      ws.binary(!ws.got_text());
      ws.write(buffer.data(), ec);
      // `read` appends to the buffer. Without this, the second reply would carry the first message
      // followed by the second.
      buffer.consume(buffer.size());
    }
  }
};

struct WsServices : HostServices {
  // The default grant names both loopback hosts, the IPv6 one in the bracketed form a URL uses,
  // since the grant is matched against that text.
  explicit WsServices(Capabilities caps = Capabilities().network_hosts({"127.0.0.1", "[::1]"}))
      : HostServices(Policy().with_capabilities(std::move(caps))) {
    // Keeps the imported class on `globalThis` so that each later script can use it without
    // importing. The callback returns nothing, which `settle` shows as the text `<undefined>`.
    EXPECT_EQ(settle("import('websocket').then(m => { globalThis.WebSocket = m.WebSocket; })"), "\"<undefined>\"");
  }
  // Both arguments are pasted into the script as source text: `url` lands inside single quotes and
  // must not contain one, and `options` is any JavaScript expression. On success the connection
  // stays in the global `conn` for later scripts, and the answer is the list of its property
  // names; on failure it is the text "rejected: " and the message.
  std::string open(const std::string& url, std::string_view options = "undefined") {
    return settle(fmt::format("WebSocket.connect('{}', {}).then(c => {{ globalThis.conn = c; return Object.keys(c); }})",
                              url, options));
  }
};

TEST(WebSocketModule, RefusalsBeforeAnyConnection) {
  WsServices h;
  struct Case {
    const char* call;
    const char* thrown;
  } cases[] = {
      {"WebSocket.connect('http://127.0.0.1/')", "TypeError: WebSocket.connect(url) expects a ws:// or wss:// URL"},
      {"WebSocket.connect('nope')", "TypeError: invalid WebSocket URL: `nope` is not an absolute URL"},
      {"WebSocket.connect('ws://127.0.0.1/', 5)", "TypeError: WebSocket.connect(url, options) expects an object with headers"},
      {"WebSocket.connect('ws://127.0.0.1/', { protocols: [] })",
       "TypeError: unknown option `protocols` for WebSocket.connect(url, options); expected headers"},
      {"WebSocket.connect('ws://127.0.0.1/', { headers: 'x' })",
       "TypeError: WebSocket.connect(url, options).headers expects a plain object of string values"},
      {"WebSocket.connect('ws://127.0.0.1/', { headers: { 'Sec-WebSocket-Protocol': 'x' } })",
       "TypeError: WebSocket.connect(url, options).headers may not set handshake-control or credential header "
       "`Sec-WebSocket-Protocol`"},
      {"WebSocket.connect('ws://127.0.0.1/', { headers: { Cookie: 'x' } })",
       "TypeError: WebSocket.connect(url, options).headers may not set handshake-control or credential header `Cookie`"},
      {"WebSocket.connect('ws://127.0.0.1/', { headers: { Authorization: 'x' } })",
       "TypeError: WebSocket.connect(url, options).headers may not set handshake-control or credential header "
       "`Authorization`"},
      {"WebSocket.connect('ws://127.0.0.1/', { headers: { 'a b': 'x' } })",
       "TypeError: WebSocket.connect received an invalid header name"},
      {"WebSocket.connect('ws://127.0.0.1/', { headers: { a: 'x\\r' } })",
       "TypeError: WebSocket.connect received an invalid header value"},
      {"WebSocket.connect('ws://127.0.0.1/', { headers: { a: 1 } })",
       "TypeError: WebSocket.connect(url, options).headers expects string header values"},
      {"WebSocket.connect('ws://example.com:8080/')",
       "TypeError: network access to `example.com` is not granted; add it to capabilities.network.hosts"},
      {"WebSocket.connect('wss://[::2]/')",
       "TypeError: network access to `[::2]` is not granted; add it to capabilities.network.hosts"},
  };
  // `eval` rather than `settle`: these errors are thrown by the call itself, not delivered through
  // a rejected promise.
  for (const Case& c : cases) EXPECT_EQ(h.eval(c.call), c.thrown) << c.call;
  // A label is recorded per started host operation, so an empty list shows that every refusal came
  // before any work was begun.
  EXPECT_TRUE(h.ops.labels.empty());
  // The grant sees the bracketed host text and no port.
  EXPECT_EQ(h.eval("WebSocket.connect('ws://[::1]:1/').catch(() => 0); 0"), "0");
  // Exactly one label, from the granted `[::1]` call alone. Whether that connection succeeds
  // doesn't matter, as the script swallows its rejection.
  EXPECT_EQ(h.ops.labels, std::vector<std::string>{"WebSocket.connect(url)"});
}

TEST(WebSocketModule, MessagesBothWaysAndOneReadAtATime) {
  WsServer server(&WsServer::echo);
  WsServices h;
  ASSERT_EQ(h.open(server.url(), "{ headers: { 'X-Token': 'abc' } }"), "[\"write\",\"read\",\"close\"]");
  {
    std::lock_guard l(server.lock);
    EXPECT_EQ(server.last_token, "abc");
  }
  EXPECT_EQ(h.settle("conn.write('héllo').then(() => conn.read())"), "\"héllo\"");
  // The view starts one byte into its backing buffer. Getting [2,3] back shows that the view's own
  // range is sent and not all three bytes, and the `instanceof` check that a binary message comes
  // back as bytes rather than text.
  EXPECT_EQ(h.settle("conn.write(new Uint8Array([1, 2, 3]).subarray(1)).then(() => conn.read())"
                     ".then(b => [b instanceof Uint8Array, Array.from(b)])"),
            "[true,[2,3]]");
  // The second read throws at once and must not disturb the first, which stays pending in `first`
  // and receives "again" in the next step.
  EXPECT_EQ(h.eval("globalThis.first = conn.read(); conn.read()"),
            "TypeError: WebSocket.read() already has an outstanding read");
  EXPECT_EQ(h.settle("conn.write('again').then(() => globalThis.first)"), "\"again\"");
  EXPECT_EQ(h.settle("conn.write('x').then(() => conn.read())"), "\"x\"");  // a new read is accepted
  // The limit is 8 * 1024 * 1024 = 8388608 bytes and is inclusive: one byte more throws for
  // strings and for byte arrays, while the write of exactly 8388608 further down makes the round
  // trip.
  EXPECT_EQ(h.eval("conn.write('x'.repeat(8388609))"), "RangeError: WebSocket write exceeded the 8388608 byte limit");
  EXPECT_EQ(h.eval("conn.write(new Uint8Array(8388609))"), "RangeError: WebSocket write exceeded the 8388608 byte limit");
  EXPECT_EQ(h.eval("conn.write(5)"), "TypeError: WebSocket.write(data) expects a string or Uint8Array");
  EXPECT_EQ(h.settle("conn.write('x'.repeat(8388608)).then(() => conn.read()).then(t => t.length)"), "8388608");
  // Closing with a read outstanding: the close resolves, the read learns why it ends.
  EXPECT_EQ(h.settle("Promise.all([conn.read().catch(e => e.message), conn.close()])"),
            "[\"WebSocket closed by this endpoint\",null]");
  // After the close, writes and reads return rejected promises instead of throwing, hence `settle`
  // here.
  EXPECT_EQ(h.settle("conn.write('late')"), "rejected: WebSocket connection is closed");
  EXPECT_EQ(h.settle("conn.read()"), "rejected: WebSocket connection is closed");
  EXPECT_TRUE(server.wait_for("ended"));
}

TEST(WebSocketModule, EightUnreadMessagesWaitAndANinthEndsTheConnection) {
  // Builds a behaviour that sends `count` messages, "m0" upwards, without waiting for the client
  // to read. `count` is captured by value because the inner lambda outlives this call.
  auto sends = [](int count) {
    return [count](WsStream& ws, WsServer& self) {
      beast::error_code ec;
      for (int i = 0; i < count; ++i) ws.write(asio::buffer("m" + std::to_string(i)), ec);
      self.report("sent");
      beast::flat_buffer buffer;
      // Keeps the connection open after the last message. Returning straight away would destroy
      // the stream, and the test could no longer tell the client's closing from the server's.
      ws.read(buffer, ec);  // until the client closes or goes
      self.report("ended");
    };
  };
  {
    WsServer server(sends(8));
    WsServices h;
    ASSERT_EQ(h.open(server.url()), "[\"write\",\"read\",\"close\"]");
    // Wait until all eight writes are done before the first read, so that the messages come in
    // with no read outstanding. They must then be handed out in the order sent.
    ASSERT_TRUE(server.wait_for("sent"));
    EXPECT_EQ(h.settle("(async () => { const got = []; for (let i = 0; i < 8; i++) got.push(await conn.read());"
                       "return got.join(); })()"),
              "\"m0,m1,m2,m3,m4,m5,m6,m7\"");
  }
  WsServer server(sends(9));
  WsServices h;
  ASSERT_EQ(h.open(server.url()), "[\"write\",\"read\",\"close\"]");
  // This behaviour never closes by itself; it reaches "ended" only when its blocking read fails,
  // so the event proves that the client gave up the connection.
  ASSERT_TRUE(server.wait_for("ended"));  // the client closed when the ninth came
  // The first read after the overflow is already rejected: the eight messages that did fit are not
  // handed out.
  EXPECT_EQ(h.settle("conn.read()"), "rejected: WebSocket connection is closed");
}

TEST(WebSocketModule, PeerCloseEndsAWaitingRead) {
  WsServer server([](WsStream& ws, WsServer& self) {
    beast::error_code ec;
    beast::flat_buffer buffer;
    // Blocking for "bye" fixes the order: the script calls `conn.read()` before
    // `conn.write('bye')`, so the read is outstanding when the close frame arrives.
    ws.read(buffer, ec);  // the client's "bye"
    ws.close(bws::close_code::normal, ec);
    self.report("closed");
  });
  WsServices h;
  ASSERT_EQ(h.open(server.url()), "[\"write\",\"read\",\"close\"]");
  EXPECT_EQ(h.settle("Promise.all([conn.read().catch(e => e.message), conn.write('bye')])"),
            "[\"WebSocket closed by peer\",null]");
  // Only the read that was waiting learns that the peer closed; a later one gets the general
  // message.
  EXPECT_EQ(h.settle("conn.read()"), "rejected: WebSocket connection is closed");
}

TEST(WebSocketModule, ConnectFailures) {
  WsServices h;
  // The TCP connection succeeds here, so the failure belongs to the handshake step and carries a
  // different message from the refused connection below.
  LoopbackServer refusing([](int) {});  // accepts, then closes without a handshake
  std::string closed = h.settle(fmt::format("WebSocket.connect('ws://127.0.0.1:{}/')", refusing.port()));
  EXPECT_TRUE(closed.starts_with("rejected: WebSocket handshake failed: ")) << closed;
  // Borrow a port number from a server that is destroyed at the end of the inner scope, so that
  // the connection attempt afterwards finds no listener.
  uint16_t unused = 0;
  {
    LoopbackServer gone([](int) {});
    unused = gone.port();
  }
  std::string refused = h.settle(fmt::format("WebSocket.connect('ws://127.0.0.1:{}/')", unused));
  EXPECT_TRUE(refused.starts_with("rejected: WebSocket connection failed: connecting to WebSocket host 127.0.0.1:"))
      << refused;
}

TEST(WebSocketOpening, ASilentServerTimesTheHandshakeOut) {
  SilentServer server;  // neither TLS nor HTTP
  // Without TLS the wait is for the answer to the HTTP upgrade, with TLS it is already for the
  // server's side of the TLS handshake. Both must end in the same message.
  for (bool secure : {false, true}) {
    rizi_vivuz::websocket::OpenRequest request{"127.0.0.1", server.port(), secure, "/", {}};
    // Check the default budget of 30 s first, then shorten it to 100 ms so that the test needn't
    // sit through it.
    EXPECT_EQ(request.budget.nanos, zoda::Duration::seconds(30).nanos);  // what scripts get
    request.budget = zoda::Duration::milliseconds(100);
    auto opened = rizi_vivuz::websocket::open(std::move(request));
    ASSERT_FALSE(opened.has_value()) << secure;
    EXPECT_EQ(opened.error(), "WebSocket handshake timed out") << secure;
  }
}

// A wss echo server for one connection at a time, under the authority's certificate.
struct WssServer {
  // Held by reference and read on every connection, so the authority must outlive the server.
  TestAuthority& authority;
  LoopbackServer server{[this](int fd) {
    asio::io_context ioc;
    asio::ssl::context tls(asio::ssl::context::tls_server);
    tls.use_certificate_chain(asio::buffer(authority.server_cert_pem));
    tls.use_private_key(asio::buffer(authority.server_key_pem), asio::ssl::context::pem);
    asio::ip::tcp::socket socket(ioc);
    beast::error_code ec;
    socket.assign(asio::ip::tcp::v4(), ::dup(fd), ec);
    bws::stream<beast::ssl_stream<asio::ip::tcp::socket>> ws(std::move(socket), tls);
    // TLS comes first, on the layer below the WebSocket stream. A handshake that fails ends only
    // this connection; the test connects to the same server again afterwards.
    ws.next_layer().handshake(asio::ssl::stream_base::server, ec);
    if (ec) return;
    // No header is inspected here, so `accept` reads the upgrade request itself. If it fails, `ec`
    // is set and the echo loop is skipped.
    ws.accept(ec);
    beast::flat_buffer buffer;
    while (!ec) {
      ws.read(buffer, ec);
      if (ec) break;
      ws.text(ws.got_text());
      ws.write(buffer.data(), ec);
      buffer.consume(buffer.size());
    }
  }};
  explicit WssServer(TestAuthority& a) : authority(a) {}
  std::string url() const { return fmt::format("wss://127.0.0.1:{}/", server.port()); }
};

TEST(WebSocketModule, WssTrustsOnlyItsOwnRoots) {
  TestAuthority authority;
  WssServer server(authority);
  WsServices h;
  // The built-in public roots do not know the test authority.
  std::string untrusted = h.settle(fmt::format("WebSocket.connect('{}')", server.url()));
  EXPECT_TRUE(untrusted.starts_with("rejected: WebSocket handshake failed: ")) << untrusted;
  // Takes effect for the next connection, even though `h` was built and had already failed to
  // connect under the old roots.
  rizi_vivuz::websocket::set_root_certificates(authority.ca_pem);
  EXPECT_EQ(h.open(server.url()), "[\"write\",\"read\",\"close\"]");
  EXPECT_EQ(h.settle("conn.write('secure').then(() => conn.read())"), "\"secure\"");
  EXPECT_EQ(h.settle("conn.close()"), "\"<undefined>\"");
  // The roots are set through a free function and don't belong to `h`, so they are put back for
  // the tests that follow.
  rizi_vivuz::websocket::set_root_certificates(std::nullopt);
}

}  // namespace
}  // namespace shell_test
