// A server on a free loopback port for the network tests: each accepted connection is handed to
// the test's function on the server's own thread, one after the other. Stopped and joined when
// it goes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <thread>

namespace test_net {

class LoopbackServer {
 public:
  explicit LoopbackServer(std::function<void(int connection)> serve) : serve_(std::move(serve)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;  // shut down
        serve_(connection);
        ::close(connection);
      }
    });
  }
  ~LoopbackServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  uint16_t port() const { return port_; }

  // Sends every byte, ignoring a peer that has gone.
  static void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  // Sends back what arrives until the peer closes.
  static void echo(int fd) {
    char buffer[65536];
    for (;;) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      send_all(fd, std::string_view(buffer, static_cast<size_t>(n)));
    }
  }

 private:
  std::function<void(int)> serve_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

// A server that accepts and then neither sends nor reads until it goes, for the time-outs of a
// silent peer (a close of the test's side could not reach it past unread writes). Later
// connections wait in its backlog.
class SilentServer {
 public:
  SilentServer() : server_([finished = done_.get_future().share()](int) { finished.wait(); }) {}
  ~SilentServer() { done_.set_value(); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  uint16_t port() const { return server_.port(); }

 private:
  std::promise<void> done_;  // before the server: its function waits on it
  LoopbackServer server_;
};

}  // namespace test_net
