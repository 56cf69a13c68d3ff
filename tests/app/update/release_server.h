// A release server on a free loopback port, plain or under the test authority's TLS: it answers
// GET requests from a table of paths and keeps the paths it was asked for. Each connection carries
// one exchange.
#pragma once

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/net/loopback_server.h"
#include "tests/net/test_authority.h"

namespace update_test {

struct Answer {
  int status = 200;
  std::string body;
  // Pasted as they stand in front of the blank line that ends the head, so a last line without its
  // "\r\n" would swallow that blank line.
  std::string headers;  // extra header lines, each ending in "\r\n"
};

class ReleaseServer {
 public:
  // Without an authority `tls_` holds null, and that null is what url() and serve() test to choose
  // plain HTTP.
  explicit ReleaseServer(const test_net::TestAuthority* authority = nullptr)
      : tls_(authority ? authority->server_context() : test_net::TestAuthority::ServerContext(nullptr, &SSL_CTX_free)) {}

  void route(const std::string& path, Answer answer) {
    std::lock_guard hold(lock_);
    routes_[path] = std::move(answer);
  }
  std::string url(std::string_view path = "") const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(server_.port()) + std::string(path);
  }
  std::vector<std::string> requested() const {
    std::lock_guard hold(lock_);
    return requested_;
  }
  size_t asked(std::string_view path) const {
    std::lock_guard hold(lock_);
    size_t n = 0;
    for (const std::string& seen : requested_) n += seen == path;
    return n;
  }

 private:
  using Read = std::function<long(char*, size_t)>;
  using Write = std::function<void(std::string_view)>;

  // Reads up to the blank line after the request head and ignores what follows. A peer that closes
  // or fails before that gets no answer and leaves no entry in `requested_`.
  void exchange(const Read& read, const Write& write) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const long n = read(buffer, sizeof buffer);
      if (n <= 0) return;
      head.append(buffer, size_t(n));
    }
    // For "GET /a HTTP/1.1" the first space is at 3, so `start` is 4, and the next space at 6
    // gives the two characters "/a". A query string stays part of the path.
    const size_t start = head.find(' ') + 1;
    const std::string path = head.substr(start, head.find(' ', start) - start);
    Answer answer{404, "not here", ""};
    {
      // The path is recorded before any byte is written, so a client holding its answer already
      // finds it in requested(). The answer is copied so that the writes run without the lock.
      std::lock_guard hold(lock_);
      requested_.push_back(path);
      if (auto found = routes_.find(path); found != routes_.end()) answer = found->second;
    }
    write("HTTP/1.1 " + std::to_string(answer.status) + " X\r\nContent-Length: " + std::to_string(answer.body.size()) +
          "\r\nConnection: close\r\n" + answer.headers + "\r\n");
    write(answer.body);
  }

  void serve(int fd) {
    if (!tls_) {
      exchange([fd](char* into, size_t size) { return long(::recv(fd, into, size, 0)); },
               [fd](std::string_view bytes) { test_net::LoopbackServer::send_all(fd, bytes); });
      return;
    }
    SSL* ssl = SSL_new(tls_.get());
    SSL_set_fd(ssl, fd);
    // A failed handshake skips the exchange, so such a connection is not counted as a request.
    if (SSL_accept(ssl) == 1) {
      exchange(
          [ssl](char* into, size_t size) {
            size_t got = 0;
            // Errors and an orderly close both become 0, which exchange() takes as the end.
            return SSL_read_ex(ssl, into, size, &got) == 1 ? long(got) : 0L;
          },
          [ssl](std::string_view bytes) {
            size_t sent = 0;
            while (!bytes.empty() && SSL_write_ex(ssl, bytes.data(), bytes.size(), &sent) == 1) bytes.remove_prefix(sent);
          });
      SSL_shutdown(ssl);
    }
    // The descriptor stays open here: SSL_set_fd() does not hand it over to the SSL object.
    SSL_free(ssl);
  }

  test_net::TestAuthority::ServerContext tls_;
  mutable std::mutex lock_;
  std::map<std::string, Answer> routes_;
  std::vector<std::string> requested_;
  test_net::LoopbackServer server_{[this](int fd) { serve(fd); }};  // last: it serves from the above
};

}  // namespace update_test
