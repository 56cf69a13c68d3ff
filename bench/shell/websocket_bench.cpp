// A 1 KiB WebSocket message to a loopback echo server and back, through the connection's actor:
// the command queue, the write, the echo and the pending read's answer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "kit/shell/host/websocket_actor.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = rizi_vivuz::websocket;

// Answers of the actor, waited for by the benchmark thread.
struct BenchAnswers {
  std::mutex lock;
  std::condition_variable changed;
  // Guarded by lock. It counts reads and sends together and is never reset.
  int settled = 0;
};

class BenchSettler final : public rizi_vivuz::engine::quickjs::host::ActorSettler {
 public:
  explicit BenchSettler(BenchAnswers& answers) : answers_(answers) {}
  // The outcome is not looked at, so a command that failed counts as settled too and the waiting
  // thread still wakes.
  void settle(rizi_vivuz::engine::quickjs::host::Outcome) override {
    std::lock_guard hold(answers_.lock);
    ++answers_.settled;
    answers_.changed.notify_all();
  }

 private:
  BenchAnswers& answers_;
};

void BM_WsEcho1KiB(benchmark::State& state) {
  asio::io_context server_io;
  // Port 0 lets the system pick a free port, read back on the next line. The acceptor already
  // listens here, so the client may connect before the server thread reaches accept.
  asio::ip::tcp::acceptor acceptor(server_io, {asio::ip::make_address("127.0.0.1"), 0});
  uint16_t port = acceptor.local_endpoint().port();
  std::thread server([&] {
    beast::error_code ec;
    asio::ip::tcp::socket socket(server_io);
    acceptor.accept(socket, ec);
    beast::websocket::stream<asio::ip::tcp::socket> peer(std::move(socket));
    peer.accept(ec);
    beast::flat_buffer buffer;
    while (!ec) {
      peer.read(buffer, ec);
      if (!ec) peer.write(buffer.data(), ec);
      // Beast's read appends to the buffer, so without this the second echo would carry 2,048
      // bytes.
      buffer.consume(buffer.size());
    }
  });
  auto connection = ws::open({"127.0.0.1", port, false, "/", {}});
  if (!connection) {
    state.SkipWithError(connection.error().c_str());
    acceptor.close();
    server.join();
    return;
  }
  BenchAnswers answers;
  const std::string payload(1024, 'w');
  int expected = 0;
  for (auto _ : state) {
    // The read is offered before the send, so it is already queued when the echo comes back.
    ws::Command read{ws::Command::Kind::Read, {}, std::make_unique<BenchSettler>(answers)};
    ws::Command send{ws::Command::Kind::Send, {false, payload}, std::make_unique<BenchSettler>(answers)};
    (*connection)->read_flag->store(true);
    // A true result means the command was refused; the send is not offered if the read was.
    if ((*connection)->queue->offer(read) || (*connection)->queue->offer(send)) {
      state.SkipWithError("the actor refused a command");
      break;
    }
    expected += 2;
    std::unique_lock hold(answers.lock);
    // The predicate is checked under the lock before sleeping, so answers that came early are not
    // missed. Two commands settle per round: after round 3 the count must reach 6.
    answers.changed.wait(hold, [&] { return answers.settled >= expected; });
  }
  connection->reset();  // the actor ends and closes the connection
  // Closing the connection makes the server's read fail, which ends its loop and lets the join
  // return.
  server.join();
}
// Much of the round trip runs on other threads, so wall time is measured and not this thread's CPU
// time.
BENCHMARK(BM_WsEcho1KiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
