// HTTP servers on free loopback ports for the tests of clients: one HTTP/1.1 exchange per
// connection (the request's head and body in, the handler's answer out, then the connection
// closes), plain or through TLS under the test authority. Every request is recorded.
#pragma once

#include <fmt/core.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/net/loopback_server.h"
#include "tests/net/test_authority.h"

namespace test_net {

// Reads one request from a connection, records it, and sends back whatever the handler returns.
// The two servers differ only in the Wire they build: serve_http parses through it, calls back
// into keep, and writes the answer through the same Wire. All of that runs on the LoopbackServer's
// thread, while a test reads the record from its own thread, so the list of requests is shared
// under a mutex. A request that breaks off early is neither recorded nor answered.
struct HttpRequestSeen {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;

  // The first header of that (lower-case) name; empty when there is none.
  std::string header(std::string_view name) const {
    for (const auto& [key, value] : headers)
      if (key == name) return value;
    return {};
  }
};
using HttpHandler = std::function<std::string(const HttpRequestSeen&)>;

// How an exchange moves its bytes: over the plain connection, or through TLS.
struct Wire {
  // Returns the number of bytes read; zero or less means that no more will come, and read_http
  // then gives up.
  std::function<ssize_t(char* into, size_t size)> receive;
  std::function<void(std::string_view bytes)> send;
};

inline Wire plain_wire(int fd) {
  // The descriptor is only borrowed: LoopbackServer closes it once the serving function returns.
  return {[fd](char* into, size_t size) { return ::recv(fd, into, size, 0); },
          [fd](std::string_view bytes) { LoopbackServer::send_all(fd, bytes); }};
}

// Reads one request; false when the peer went before it was whole.
inline bool read_http(const Wire& wire, HttpRequestSeen& seen) {
  std::string in;
  char buffer[65536];
  size_t head_end = std::string::npos;
  // The search covers the whole buffer after each receive, so a blank line split across two
  // receives is still found.
  while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = wire.receive(buffer, sizeof buffer);
    if (n <= 0) return false;
    in.append(buffer, static_cast<size_t>(n));
  }
  std::string_view head(in.data(), head_end);
  size_t line_end = head.find("\r\n");
  std::string_view request_line = head.substr(0, line_end);
  seen.method = std::string(request_line.substr(0, request_line.find(' ')));
  // For "GET /a HTTP/1.1" the first space is at 3 and the last at 6, so the target starts at 4 and
  // is 2 long: "/a".
  size_t target_start = request_line.find(' ') + 1;
  seen.target = std::string(request_line.substr(target_start, request_line.rfind(' ') - target_start));
  size_t length = 0;
  for (size_t at = line_end + 2; at < head.size();) {
    size_t end = head.find("\r\n", at);
    // The head was cut before its closing blank line, so the last header has no line break of its
    // own and runs to the end.
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(at, end - at);
    size_t colon = line.find(':');
    std::string name(line.substr(0, colon));
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string_view value = line.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
    if (name == "content-length") length = std::stoul(std::string(value));
    seen.headers.emplace_back(std::move(name), std::string(value));
    at = end + 2;
  }
  // The receive that completed the head may have brought part of the body too; the 4 skips the
  // blank line's "\r\n\r\n". Without a Content-Length, whatever is already here is the whole body.
  seen.body = in.substr(head_end + 4);
  while (seen.body.size() < length) {
    ssize_t n = wire.receive(buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.body.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

inline void serve_http(const Wire& wire, const HttpHandler& handler) {
  HttpRequestSeen seen;
  if (read_http(wire, seen)) wire.send(handler(seen));
}

// Content-Length is counted from the body, so "ok" gives 2. Each extra header must end in "\r\n"
// itself, because the blank line follows directly.
inline std::string http_answer(uint16_t status, std::string_view body = "", std::string_view extra_headers = "") {
  return fmt::format("HTTP/1.1 {} X\r\nContent-Length: {}\r\nConnection: close\r\n{}\r\n{}", status, body.size(),
                     extra_headers, body);
}

// Keeps every request it saw.
struct HttpRecord {
  std::mutex lock;
  std::vector<HttpRequestSeen> seen;

  std::vector<HttpRequestSeen> requests() {
    // The copy is made under the lock, so a test can look through it while the server thread goes
    // on recording.
    std::lock_guard l(lock);
    return seen;
  }
  std::string keep(const HttpRequestSeen& request, const HttpHandler& handler) {
    // The lock is held while the handler runs, so a handler must not call requests(): the mutex is
    // not recursive and the thread would wait for itself. Recording comes before the answer, so a
    // client that has its answer finds its request in the record.
    std::lock_guard l(lock);
    seen.push_back(request);
    return handler(request);
  }
};

struct HttpServer : HttpRecord {
  // Declared before the server, whose thread uses it: the thread starts after the handler is set
  // and is joined before the handler goes.
  HttpHandler handler;
  LoopbackServer server{[this](int fd) {
    serve_http(plain_wire(fd), [this](const HttpRequestSeen& r) { return keep(r, handler); });
  }};
  explicit HttpServer(HttpHandler h) : handler(std::move(h)) {}
  std::string url(std::string_view path = "/") const { return fmt::format("http://127.0.0.1:{}{}", server.port(), path); }
};

// The same under the test authority's certificate.
struct HttpsServer : HttpRecord {
  // Like the handler, it must outlive the server's thread, which makes a session from it for each
  // connection.
  TestAuthority::ServerContext tls;
  HttpHandler handler;
  LoopbackServer server{[this](int fd) {
    SSL* ssl = SSL_new(tls.get());
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      Wire wire{[ssl](char* into, size_t size) -> ssize_t {
                  size_t got = 0;
                  // A failed read and an orderly end both become 0, which read_http takes as the
                  // peer having gone.
                  return SSL_read_ex(ssl, into, size, &got) == 1 ? static_cast<ssize_t>(got) : 0;
                },
                [ssl](std::string_view bytes) {
                  size_t sent = 0;
                  // Goes on after a partial write and stops quietly at the first failure, as
                  // send_all does on a plain connection.
                  while (!bytes.empty() && SSL_write_ex(ssl, bytes.data(), bytes.size(), &sent) == 1)
                    bytes.remove_prefix(sent);
                }};
      serve_http(wire, [this](const HttpRequestSeen& r) { return keep(r, handler); });
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
  }};
  HttpsServer(const TestAuthority& authority, HttpHandler h) : tls(authority.server_context()), handler(std::move(h)) {}
  std::string url(std::string_view path) const { return fmt::format("https://127.0.0.1:{}{}", server.port(), path); }
};

}  // namespace test_net
