#include "kit/shell/host/websocket_actor.h"

#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>

#include <chrono>
#include <random>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fmt/core.h>

#include "kit/shell/host/script_json.h"
#include "kit/shell/host/tcp_connect.h"
#include "zoda/async/time.h"

namespace rizi_vivuz::websocket {

// The Mozilla bundle of the build machine's ca-certificates, embedded at build time.
extern const char embedded_root_certificates[];

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;
using engine::quickjs::host::ActorCompletion;
using engine::quickjs::host::Outcome;
using engine::quickjs::host::ToScript;
using Clock = std::chrono::steady_clock;

constexpr auto command_wait = std::chrono::milliseconds(50);
constexpr auto read_slice = std::chrono::milliseconds(50);
constexpr auto write_timeout = std::chrono::seconds(30);
constexpr std::string_view closed_text = "WebSocket connection is closed";

std::mutex g_roots_lock;
std::optional<std::string> g_test_roots;

bool would_block_or_timed_out(const beast::error_code& ec) {
  return ec == beast::error::timeout || ec == asio::error::would_block || ec == asio::error::try_again ||
         ec == asio::error::timed_out;
}

Outcome success() {
  return ToScript([](JSContext*) { return JS_UNDEFINED; });
}

Outcome message_outcome(IncomingMessage message) {
  return ToScript([message = std::move(message)](JSContext* ctx) mutable {
    if (message.binary) return engine::quickjs::host::uint8_array(ctx, std::move(message.bytes));
    return JS_NewStringLen(ctx, message.bytes.data(), message.bytes.size());
  });
}

std::string operation_error(std::string_view operation, const beast::error_code& ec) {
  if (would_block_or_timed_out(ec)) return fmt::format("WebSocket {} timed out", operation);
  return fmt::format("WebSocket {} failed: {}", operation, ec.message());
}

struct PendingRead {
  ActorCompletion completion;
  std::shared_ptr<std::atomic<bool>> flag;
  // Clears the read flag first, so the script may read again once this read has its answer.
  void settle(Outcome outcome) {
    flag->store(false);
    completion->settle(std::move(outcome));
    completion.reset();
  }
};

// Runs the context until `done` or the deadline; false when the deadline came first.
bool run_until(asio::io_context& ioc, const bool& done, Clock::time_point deadline) {
  while (!done) {
    if (Clock::now() >= deadline) return false;
    ioc.restart();
    ioc.run_one_until(deadline);
  }
  return true;
}

// One open connection: the stream, the messages not yet read and the reads waiting for one.
// `Stream` is a plain or a TLS WebSocket stream.
template <class Stream>
class Actor {
 public:
  Actor(std::unique_ptr<asio::io_context> ioc, std::unique_ptr<ssl::context> tls, std::unique_ptr<Stream> stream,
        std::shared_ptr<CommandQueue> queue)
      : ioc_(std::move(ioc)), tls_(std::move(tls)), ws_(std::move(stream)), queue_(std::move(queue)) {}

  // Shared with the connection object: set while a read() is outstanding.
  std::shared_ptr<std::atomic<bool>> read_flag;

  void run() {
    // A command offered while the actor waits on the socket cuts that wait short.
    queue_->set_waker([ioc = ioc_.get()] { ioc->stop(); });
    start_read();
    while (!ended_) {
      Command command;
      auto wait = reads_.empty() ? command_wait : std::chrono::milliseconds(0);
      CommandQueue::Taken taken = queue_->take(command, wait);
      if (taken == CommandQueue::Taken::Disconnected) break;
      while (taken == CommandQueue::Taken::Command && !ended_) {
        handle(std::move(command));
        if (ended_) break;
        taken = queue_->take(command, std::chrono::milliseconds(0));
        if (taken == CommandQueue::Taken::Disconnected) ended_ = true;
      }
      if (ended_) break;
      // Incoming data, for at most one slice: a message half read goes on in the next slice.
      auto until = Clock::now() + (reads_.empty() ? std::chrono::milliseconds(0) : read_slice);
      ioc_->restart();
      if (reads_.empty())
        ioc_->poll();
      else
        ioc_->run_until(until);
      if (overflowed_) {
        send_close_frame(Clock::now() + write_timeout);  // a failure changes nothing
        break;
      }
    }
    end();
  }

 private:
  void start_read() {
    ws_->async_read(buffer_, [this](beast::error_code ec, size_t) { on_read(ec); });
  }

  void on_read(beast::error_code ec) {
    if (ended_ || closing_) return;  // a close of ours answers the reads itself
    if (ec == ws::error::closed) return finish_with("WebSocket closed by peer");
    if (ec) return finish_with(fmt::format("WebSocket read failed: {}", ec.message()));
    IncomingMessage message{!ws_->got_text(), beast::buffers_to_string(buffer_.data())};
    buffer_.consume(buffer_.size());
    if (!reads_.empty()) {
      reads_.front().settle(message_outcome(std::move(message)));
      reads_.pop_front();
    } else if (unread_.size() < unread_limit) {
      unread_.push_back(std::move(message));
    } else {
      // A ninth unread message: the script stopped reading, so the connection ends here.
      overflowed_ = true;  // the loop sends the close frame, outside this handler
      return;
    }
    start_read();
  }

  // Runs on the loop, never inside a completion handler (the context is run from here).
  void handle(Command command) {
    switch (command.kind) {
      case Command::Kind::Read: {
        PendingRead read{std::move(command.completion), read_flag};
        if (!unread_.empty()) {
          read.settle(message_outcome(std::move(unread_.front())));
          unread_.pop_front();
        } else {
          reads_.push_back(std::move(read));
        }
        return;
      }
      case Command::Kind::Send: {
        ws_->binary(command.message.binary);
        start_op();
        // The bytes stay with the command until the write ends or the actor does.
        outgoing_ = std::move(command.message.bytes);
        ws_->async_write(asio::buffer(outgoing_), [this](beast::error_code ec, size_t) { finish_op(ec); });
        beast::error_code result = run_until(*ioc_, op_done_, Clock::now() + write_timeout) ? op_result_
                                                                                             : beast::error::timeout;
        if (!result) {
          command.completion->settle(success());
          return;
        }
        command.completion->settle(std::unexpected(operation_error("write", result)));
        return finish_with(std::string(closed_text));
      }
      case Command::Kind::Close: {
        beast::error_code result = send_close_frame(Clock::now() + write_timeout);
        if (!result) {
          command.completion->settle(success());
          return finish_with("WebSocket closed by this endpoint");
        }
        std::string text = operation_error("close", result);
        command.completion->settle(std::unexpected(text));
        return finish_with(text);
      }
    }
  }

  // A close frame without a status code, written and flushed; the peer's answer is not awaited,
  // since the connection ends right after.
  beast::error_code send_close_frame(Clock::time_point deadline) {
    closing_ = true;
    std::random_device random;
    uint32_t key = random();
    close_frame_ = {char(0x88), char(0x80), char(key), char(key >> 8), char(key >> 16), char(key >> 24)};
    start_op();
    asio::async_write(ws_->next_layer(), asio::buffer(close_frame_),
                      [this](beast::error_code ec, size_t) { finish_op(ec); });
    return run_until(*ioc_, op_done_, deadline) ? op_result_ : beast::error_code(beast::error::timeout);
  }

  // One write or close at a time; its end is kept here, where a late completion can still land.
  void start_op() {
    op_done_ = false;
    op_result_ = {};
  }
  void finish_op(beast::error_code ec) {
    op_result_ = ec;
    op_done_ = true;
  }

  void finish_with(const std::string& text) {
    for (PendingRead& read : reads_) read.settle(std::unexpected(text));
    reads_.clear();
    ended_ = true;
  }

  void end() {
    ended_ = true;
    // A command the script gave while the connection was ending gets the answer one given later
    // gets, not the dropped actor's.
    for (Command& left : queue_->close_receiver())
      if (left.completion) left.completion->settle(std::unexpected(std::string(closed_text)));
    // What is left unanswered rejects as the actor drops it; the connection closes with the stream.
    reads_.clear();
    unread_.clear();
    beast::error_code ignored;
    beast::get_lowest_layer(*ws_).socket().close(ignored);
    ioc_->restart();
    ioc_->poll();  // lets the outstanding read see its cancellation
  }

  std::unique_ptr<asio::io_context> ioc_;
  std::unique_ptr<ssl::context> tls_;
  std::unique_ptr<Stream> ws_;
  std::shared_ptr<CommandQueue> queue_;
  beast::flat_buffer buffer_{message_limit + 16};
  std::deque<IncomingMessage> unread_;
  std::deque<PendingRead> reads_;
  std::string outgoing_;
  std::string close_frame_;
  bool op_done_ = false;
  beast::error_code op_result_;
  bool closing_ = false;
  bool overflowed_ = false;  // a ninth message came while eight waited unread
  bool ended_ = false;
};

template <class Stream>
void configure(Stream& stream, const OpenRequest& request) {
  stream.read_message_max(message_limit);
  stream.write_buffer_bytes(buffer_bytes);
  stream.auto_fragment(false);
  // The stack's standard client request, with the script's headers in place of any of theirs.
  stream.set_option(ws::stream_base::decorator([headers = request.headers](ws::request_type& req) {
    for (const auto& [name, value] : headers) req.erase(name);
    for (const auto& [name, value] : headers) req.insert(name, value);
  }));
  ws::stream_base::timeout timeouts = ws::stream_base::timeout::suggested(beast::role_type::client);
  timeouts.handshake_timeout = std::chrono::nanoseconds(request.budget.nanos);
  stream.set_option(timeouts);
}

std::string host_header(const OpenRequest& request) {
  uint16_t default_port = request.secure ? 443 : 80;
  return request.port == default_port ? request.host : fmt::format("{}:{}", request.host, request.port);
}

// Starts the actor thread over an opened stream.
template <class Stream>
std::expected<std::shared_ptr<Connection>, std::string> start_actor(std::unique_ptr<asio::io_context> ioc,
                                                                   std::unique_ptr<ssl::context> tls,
                                                                   std::unique_ptr<Stream> stream) {
  auto connection = std::make_shared<Connection>();
  auto actor = std::make_shared<Actor<Stream>>(std::move(ioc), std::move(tls), std::move(stream), connection->queue);
  actor->read_flag = connection->read_flag;
  try {
    std::thread thread([actor] { actor->run(); });
    pthread_setname_np(thread.native_handle(), "doze-rudizirez");
    thread.detach();
  } catch (const std::system_error& e) {
    return std::unexpected(fmt::format("starting WebSocket actor failed: {}", e.code().message()));
  }
  return connection;
}

// TLS then the WebSocket handshake, both within the deadline.
template <class Stream>
std::optional<std::string> handshake(asio::io_context& ioc, Stream& stream, const OpenRequest& request,
                                     Clock::time_point deadline) {
  beast::get_lowest_layer(stream).expires_at(deadline);
  bool done = false;
  beast::error_code result;
  if constexpr (!std::is_same_v<Stream, ws::stream<beast::tcp_stream>>) {
    stream.next_layer().async_handshake(ssl::stream_base::client, [&](beast::error_code ec) {
      result = ec;
      done = true;
    });
    if (!run_until(ioc, done, deadline + std::chrono::milliseconds(100)) || would_block_or_timed_out(result))
      return "WebSocket handshake timed out";
    if (result) return fmt::format("WebSocket handshake failed: {}", result.message());
    done = false;
  }
  stream.async_handshake(host_header(request), request.target, [&](beast::error_code ec) {
    result = ec;
    done = true;
  });
  if (!run_until(ioc, done, deadline + std::chrono::milliseconds(100)) || would_block_or_timed_out(result))
    return "WebSocket handshake timed out";
  if (result) return fmt::format("WebSocket handshake failed: {}", result.message());
  // From here on the actor's slices bound every wait; the stream itself never times out.
  beast::get_lowest_layer(stream).expires_never();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CommandQueue::offer(Command& command) {
  std::lock_guard hold(lock_);
  if (receiver_gone_) return std::string(closed_text);
  if (commands_.size() >= command_capacity)
    return std::string("WebSocket command queue is full; wait for an outstanding operation");
  commands_.push_back(std::move(command));
  changed_.notify_one();
  if (wake_) wake_();
  return std::nullopt;
}

void CommandQueue::set_waker(std::function<void()> wake) {
  std::lock_guard hold(lock_);
  wake_ = std::move(wake);
}

CommandQueue::Taken CommandQueue::take(Command& out, std::chrono::milliseconds wait) {
  std::unique_lock hold(lock_);
  if (commands_.empty() && !senders_gone_ && wait.count() > 0)
    changed_.wait_for(hold, wait, [&] { return !commands_.empty() || senders_gone_; });
  if (!commands_.empty()) {
    out = std::move(commands_.front());
    commands_.pop_front();
    return Taken::Command;
  }
  return senders_gone_ ? Taken::Disconnected : Taken::Empty;
}

void CommandQueue::disconnect_senders() {
  std::lock_guard hold(lock_);
  senders_gone_ = true;
  changed_.notify_all();
}

std::deque<Command> CommandQueue::close_receiver() {
  std::deque<Command> waiting;
  std::lock_guard hold(lock_);
  receiver_gone_ = true;
  wake_ = nullptr;
  waiting.swap(commands_);
  return waiting;
}

const std::string& root_certificates() {
  static const std::string embedded = embedded_root_certificates;
  std::lock_guard hold(g_roots_lock);
  return g_test_roots ? *g_test_roots : embedded;
}

void set_root_certificates(std::optional<std::string> pem) {
  std::lock_guard hold(g_roots_lock);
  g_test_roots = std::move(pem);
}

std::expected<std::shared_ptr<Connection>, std::string> open(OpenRequest request) {
  std::string address = request.host;
  if (address.size() > 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
  std::string label = fmt::format("WebSocket host {}:{}", request.host, request.port);
  auto connected = connect::connect_tcp(address, request.port, request.budget, label);
  if (!connected) return std::unexpected(fmt::format("WebSocket connection failed: {}", connected.error().message()));
  auto remaining = std::chrono::nanoseconds((connected->deadline - zoda::time::monotonic_now()).nanos);
  if (remaining.count() <= 0) return std::unexpected(std::string("WebSocket handshake timed out"));
  auto deadline = Clock::now() + remaining;

  auto ioc = std::make_unique<asio::io_context>(1);
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  ::getsockname(connected->socket.get(), reinterpret_cast<sockaddr*>(&local), &length);
  tcp::socket socket(*ioc);
  beast::error_code ec;
  socket.assign(local.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), connected->socket.get(), ec);
  if (ec) return std::unexpected(fmt::format("WebSocket connection failed: {}", ec.message()));
  (void)connected->socket.release();  // the stream owns the descriptor now

  if (!request.secure) {
    auto stream = std::make_unique<ws::stream<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)));
    configure(*stream, request);
    if (auto failure = handshake(*ioc, *stream, request, deadline)) return std::unexpected(std::move(*failure));
    return start_actor(std::move(ioc), nullptr, std::move(stream));
  }
  auto tls = std::make_unique<ssl::context>(ssl::context::tls_client);
  const std::string& roots = root_certificates();
  tls->add_certificate_authority(asio::buffer(roots), ec);
  if (ec) return std::unexpected(fmt::format("WebSocket handshake failed: {}", ec.message()));
  tls->set_verify_mode(ssl::verify_peer);
  using TlsStream = ws::stream<beast::ssl_stream<beast::tcp_stream>>;
  auto stream = std::make_unique<TlsStream>(beast::tcp_stream(std::move(socket)), *tls);
  // The server name from the URL, for the certificate's name check and, unless it is an address, SNI.
  boost::system::error_code not_address;
  asio::ip::make_address(address, not_address);
  if (not_address) SSL_set_tlsext_host_name(stream->next_layer().native_handle(), address.c_str());
  stream->next_layer().set_verify_callback(ssl::host_name_verification(address));
  configure(*stream, request);
  if (auto failure = handshake(*ioc, *stream, request, deadline)) return std::unexpected(std::move(*failure));
  return start_actor(std::move(ioc), std::move(tls), std::move(stream));
}

}  // namespace rizi_vivuz::websocket
