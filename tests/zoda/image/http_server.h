// A small HTTP/1.1 server for tests, on 127.0.0.1 at a port the system picks: each path answers
// with a fixed reply, one connection at a time, every connection closed after its answer. It
// stops (and its thread ends) when it is destroyed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zoda_image_test {

// The constructor takes the routes, binds and listens, and then starts one thread that runs
// serve(), which hands accepted connections to answer(). Nothing writes the route map after that,
// so the thread reads it without a lock, while the stop flag and the request count are atomic
// because the test's thread uses them too. The destructor sets the flag, joins, and closes the
// listener last, so the loop does not poll a closed descriptor. Check started() before using
// url(): a failed setup leaves the port at 0.
class TestHttpServer {
 public:
  struct Reply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Streamed after the body without a length, until the client hangs up or this much is sent.
    size_t endless_bytes = 0;
    // Sent as HTTP chunks of this size instead of with a length.
    size_t chunk_size = 0;
  };

  explicit TestHttpServer(std::map<std::string, Reply> routes) : routes_(std::move(routes)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Binding to port 0 lets the system choose, so getsockname has to read the real port back. A
    // failure at any step returns with port_ still 0 and no thread started, a state the destructor
    // copes with.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~TestHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  bool started() const { return port_ != 0; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int requests() const { return requests_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd ready{listener_, POLLIN, 0};
      // The 20 ms limit bounds how long an idle loop takes to notice stop_.
      if (poll(&ready, 1, 20) <= 0) continue;
      int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      answer(client);
      close(client);
    }
  }

  static bool send_all(int fd, const char* data, size_t size) {
    while (size > 0) {
      // send may take part of the data, hence the loop. MSG_NOSIGNAL turns a client's hang-up into
      // an error return instead of a SIGPIPE that would end the test process.
      ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= size_t(n);
    }
    return true;
  }

  void answer(int client) {
    std::string request;
    char buffer[4096];
    // A request may arrive in pieces, so this reads up to the blank line that ends the headers. A
    // silent or closed client returns before the request is counted.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      pollfd readable{client, POLLIN, 0};
      if (poll(&readable, 1, 2000) <= 0) return;
      ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, size_t(n));
    }
    ++requests_;
    // For "GET /red.png HTTP/1.1" start is 4 and the next space is at 12, so the path is the 8
    // characters between.
    size_t start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    auto route = routes_.find(path);
    Reply reply = route != routes_.end() ? route->second : Reply{404, {}, "no such path\n"};
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\nConnection: close\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    if (reply.chunk_size) {
      head += "Transfer-Encoding: chunked\r\n\r\n";
      if (!send_all(client, head.data(), head.size())) return;
      // A 17-byte body with chunk_size 7 goes out as chunks of 7, 7 and 3, since substr clips the
      // last one.
      for (size_t at = 0; at < reply.body.size(); at += reply.chunk_size) {
        std::string part = reply.body.substr(at, reply.chunk_size);
        char size_line[32];
        snprintf(size_line, sizeof size_line, "%zx\r\n", part.size());
        std::string chunk = size_line + part + "\r\n";
        if (!send_all(client, chunk.data(), chunk.size())) return;
      }
      send_all(client, "0\r\n\r\n", 5);
      return;
    }
    if (!reply.endless_bytes) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    head += "\r\n";
    if (!send_all(client, head.data(), head.size()) || !send_all(client, reply.body.data(), reply.body.size())) return;
    std::string zeros(1 << 20, '\0');
    // Zeros go out in whole 1 MiB blocks, so even endless_bytes of 1 sends a full block.
    for (size_t sent = 0; sent < reply.endless_bytes && !stop_; sent += zeros.size())
      if (!send_all(client, zeros.data(), zeros.size())) return;
  }

  std::map<std::string, Reply> routes_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace zoda_image_test
