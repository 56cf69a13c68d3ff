/*
 * Carries calls and stream frames over one connection to the server, on one thread. `connect`
 * exchanges a hello first, after which both directions carry frames. `send` just queues bytes;
 * `wait` does the polling, writing and reading, so `flush` and `call` make progress by looping on
 * it. take_input sorts what arrives: answers go into a map by call id and stream frames into
 * `frames`, so those that come in during a call are kept for later.
 */
#include "core/cli/client.h"

#include <unistd.h>

#include <cerrno>

#include "core/bridge.h"
#include "core/terminal.h"
#include "src/mrc/io.h"
#include "src/mrc/wire.h"

namespace mirvo_core::cli {

namespace {

namespace json = support::json;
namespace wire = mirvo_app::mrc::wire;

// The empty kind is the mark that CallError::lost tests, which is why client_error fills in
// "refused" when the server names no kind.
CallError client_lost(std::string message) { return CallError{std::move(message), ""}; }

// "message (hint)" of the server's error object, and its kind.
CallError client_error(const json::Value& error) {
  const json::Value* message = error.find("message");
  const json::Value* data = error.find("data");
  const json::Value* hint = data ? data->find("hint") : nullptr;
  const json::Value* kind = data ? data->find("kind") : nullptr;
  CallError out;
  out.message = message && message->is_string() ? *message->as_string() : "the server refused";
  if (hint && hint->is_string() && !hint->as_string()->empty()) out.message += " (" + *hint->as_string() + ")";
  out.kind = kind && kind->is_string() && !kind->as_string()->empty() ? *kind->as_string() : "refused";
  return out;
}

}  // namespace

std::expected<Client, std::string> Client::connect() {
  auto fd = bridge::connect_or_start();
  if (!fd) return std::unexpected(fd.error());
  Client client{mirvo_app::control::io::Fd(*fd)};
  if (!mirvo_app::control::io::write_all(*fd, wire::hello_request))
    return std::unexpected("cannot talk to the mirvo-core server");
  // The answer is one line; frames follow it.
  std::string& in = client.in_;
  // One deadline covers the whole line, so an answer that trickles in does not restart the 30
  // seconds.
  const int64_t deadline = steady_ms() + answer_within_ms;
  size_t feed;
  while ((feed = in.find('\n')) == std::string::npos) {
    pollfd p{*fd, POLLIN, 0};
    const int64_t left = deadline - steady_ms();
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1)
      return std::unexpected("the mirvo-core server did not answer");
    char chunk[8192];
    const ssize_t n = ::read(*fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected("the mirvo-core server closed the connection");
    in.append(chunk, static_cast<size_t>(n));
  }
  auto hello = json::parse(std::string_view(in).substr(0, feed));
  // Bytes after the newline already belong to frames and stay in the buffer, which take_input
  // decodes from its start.
  in.erase(0, feed + 1);
  if (!hello || !hello->find("result")) {
    const json::Value* error = hello ? hello->find("error") : nullptr;
    return std::unexpected(error ? client_error(*error).message : "the mirvo-core server answered nonsense");
  }
  // take_input reads until nothing is left; on a blocking socket the read after an exactly full
  // chunk could hang.
  mirvo_app::mrc::set_nonblocking(*fd);
  return client;
}

void Client::send(uint32_t channel, uint8_t kind, std::string_view payload) {
  out_ += wire::encode_frame(channel, kind, payload);
}

// A wait that merely times out returns true, so the loop goes on until the queue is empty or the
// connection ends.
bool Client::flush() {
  while (!out_.empty()) {
    pollfd none[1];
    if (!wait(std::span<pollfd>(none, 0), answer_within_ms)) return false;
  }
  return true;
}

std::expected<json::Value, CallError> Client::call(std::string_view method, json::Value params) {
  const uint64_t id = next_id_++;
  json::Value request = json::Value::object();
  request.set("jsonrpc", "2.0");
  request.set("id", static_cast<unsigned long long>(id));
  request.set("method", method);
  request.set("params", std::move(params));
  send(wire::rpc_channel, 0, json::to_string(request));
  const int64_t deadline = steady_ms() + answer_within_ms;
  for (;;) {
    // Looked up before the deadline is tested, so an answer taken in by the last wait still
    // counts.
    if (auto it = replies_.find(id); it != replies_.end()) {
      json::Value reply = std::move(it->second);
      replies_.erase(it);
      if (const json::Value* error = reply.find("error")) return std::unexpected(client_error(*error));
      const json::Value* result = reply.find("result");
      return result ? *result : json::Value();
    }
    const int64_t left = deadline - steady_ms();
    if (left <= 0) return std::unexpected(client_lost(std::string(method) + ": no answer from the mirvo-core server"));
    if (!wait({}, static_cast<int>(left)))
      return std::unexpected(client_lost(std::string(method) + ": lost the mirvo-core server"));
  }
}

bool Client::wait(std::span<pollfd> others, int timeout_ms) {
  pollfd polls[8];
  // Slot 0 is the client's own socket, which leaves seven for the caller; descriptors beyond those
  // are not polled.
  const size_t count = std::min<size_t>(others.size(), 7);
  // POLLOUT is asked for just while bytes are queued, since an idle socket is usually writable and
  // poll would return at once.
  polls[0] = {fd_.get(), static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0};
  for (size_t i = 0; i < count; ++i) polls[i + 1] = {others[i].fd, others[i].events, 0};
  int n;
  do {
    n = ::poll(polls, count + 1, timeout_ms);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  for (size_t i = 0; i < count; ++i) others[i].revents = polls[i + 1].revents;
  if ((polls[0].revents & POLLOUT) && !out_.empty()) {
    const ssize_t written = ::write(fd_.get(), out_.data(), out_.size());
    // A write may take part of the queue: of 1000 bytes with 400 accepted, 600 stay for the next
    // wait.
    if (written > 0) out_.erase(0, static_cast<size_t>(written));
    else if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
  }
  // A hangup also goes through take_input, so that data sent before the end is still read.
  if (polls[0].revents & (POLLIN | POLLHUP | POLLERR)) return take_input();
  return true;
}

bool Client::take_input() {
  bool open = true;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd_.get(), chunk, sizeof chunk);
    if (n > 0) {
      in_.append(chunk, static_cast<size_t>(n));
      if (static_cast<size_t>(n) < sizeof chunk) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    open = n < 0 && errno == EAGAIN;
    break;
  }
  size_t at = 0;
  while (in_.size() - at >= wire::header_size) {
    const wire::Header h = wire::decode_header(in_.data() + at);
    // The payload is incomplete: with a length of 100 and 60 bytes there, the header and the part
    // stay in in_ until more arrives. The loop condition keeps this subtraction from wrapping.
    if (in_.size() - at - wire::header_size < h.length) break;
    std::string payload = in_.substr(at + wire::header_size, h.length);
    at += wire::header_size + h.length;
    if (h.channel != wire::rpc_channel) {
      frames.push_back(Frame{h.channel, h.kind, std::move(payload)});
      continue;
    }
    auto reply = json::parse(payload);
    const json::Value* id = reply ? reply->find("id") : nullptr;
    // `id` points into `reply`, and it is read as the key before the assignment moves the reply
    // out. Messages without a usable id are dropped.
    if (id && id->as_u64()) replies_[*id->as_u64()] = std::move(*reply);
  }
  in_.erase(0, at);
  return open;
}

}  // namespace mirvo_core::cli
