// Bytes from a fake peer, after a proper opening handshake, reach a connection's actor: every
// read ends with a message or a failure text, nothing crashes, and memory stays within the
// message limits.
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "kit/shell/host/websocket_actor.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = rizi_vivuz::websocket;
using rizi_vivuz::engine::quickjs::host::Outcome;

// Plays both ends of a WebSocket connection: a peer thread serves one client on a loopback port
// while the main thread drives the connection's command queue. Reads are queued one at a time, up
// to 16, each with a settler that fills an answer on the main thread's stack and wakes it. The
// loop ends early at the first failed read or refused command.
void ws_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

struct WsFuzzAnswer {
  std::mutex lock;
  std::condition_variable changed;
  bool settled = false;
  bool failed = false;
  std::string text;
};

class WsFuzzSettler final : public rizi_vivuz::engine::quickjs::host::ActorSettler {
 public:
  explicit WsFuzzSettler(WsFuzzAnswer& answer) : answer_(answer) {}
  // A settler dropped unused still reports a failure, so the thread waiting on the answer is not
  // left hanging.
  ~WsFuzzSettler() override {
    if (!done_) settle(std::unexpected(std::string("actor stopped before completing the operation")));
  }
  void settle(Outcome outcome) override {
    done_ = true;
    std::lock_guard hold(answer_.lock);
    answer_.settled = true;
    answer_.failed = !outcome.has_value();
    if (!outcome) answer_.text = outcome.error();
    // Notified with the lock held: the answer lives on the waiter's stack and may be gone soon
    // after the waiter sees `settled`.
    answer_.changed.notify_all();
  }

 private:
  WsFuzzAnswer& answer_;
  bool done_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  asio::io_context server_io;
  // Port 0 lets the system pick a free one. The acceptor listens from here on, so the client may
  // connect before the peer thread reaches `accept`.
  asio::ip::tcp::acceptor acceptor(server_io, {asio::ip::make_address("127.0.0.1"), 0});
  uint16_t port = acceptor.local_endpoint().port();
  std::thread peer([&] {
    beast::error_code ec;
    asio::ip::tcp::socket socket(server_io);
    acceptor.accept(socket, ec);
    if (ec) return;
    beast::websocket::stream<asio::ip::tcp::socket> stream(std::move(socket));
    stream.accept(ec);
    if (ec) return;
    asio::write(stream.next_layer(), asio::buffer(bytes), ec);  // raw frames, as a peer might send them
    stream.next_layer().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    char sink[4096];
    while (!ec) stream.next_layer().read_some(asio::buffer(sink), ec);  // until the client goes
  });
  auto connection = ws::open({"127.0.0.1", port, false, "/", {}});
  ws_fuzz_check(connection.has_value());
  for (int reads = 0; reads < 16; ++reads) {
    // Declared before `read`, so that when the command is refused its settler's destructor still
    // has an answer to write to.
    WsFuzzAnswer answer;
    (*connection)->read_flag->store(true);
    ws::Command read{ws::Command::Kind::Read, {}, std::make_unique<WsFuzzSettler>(answer)};
    if (auto refused = (*connection)->queue->offer(read)) break;  // the actor has ended
    std::unique_lock hold(answer.lock);
    answer.changed.wait(hold, [&] { return answer.settled; });
    if (answer.failed) {
      ws_fuzz_check(!answer.text.empty());
      break;
    }
  }
  // Dropping the connection must come before the join, because the peer keeps reading until its
  // socket reports an error.
  connection->reset();
  peer.join();
  return 0;
}
