// The App's HTTP client. The framework ships none that talks to the network: the default one
// fails every request, and the program installs a real client where it needs one.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zoda/async/async.h"

namespace zoda::http_client {

// Where a response body goes piece by piece as it arrives, in place of HttpResponse::body: a large
// download then never sits in memory whole.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // Takes the next piece; false ends the transfer, which then fails.
  virtual bool write(std::string_view bytes) = 0;
};

struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Redirects are followed, over http and https only, at most this many times.
  uint32_t max_redirects = 10;
  // The whole exchange, in milliseconds.
  uint32_t timeout_ms = 30000;
  // A longer body is not read past this many bytes: the response then has `body_too_large`.
  std::optional<size_t> max_body_bytes;
  // Redirects are followed to https addresses only.
  bool https_redirects_only = false;
  // None: the body is held in the response.
  std::shared_ptr<BodySink> body_sink;
  // Asked now and then while the exchange runs (at least once a second); true stops it, and the
  // request fails. A plain function, so requests stay copyable values: it reads whatever
  // process-wide state says the exchange is no longer wanted.
  bool (*cancelled)() = nullptr;
};

struct HttpResponse {
  uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // empty when the request had a body sink
  bool body_too_large = false;  // the body went past the request's limit; `body` is cut there
};

// A response, or why there is none.
using HttpResult = std::expected<HttpResponse, std::string>;

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual std::optional<std::string> user_agent() const = 0;
  // The response comes when the returned future is awaited.
  virtual Async<HttpResult> send(HttpRequest request) = 0;

  Async<HttpResult> get(std::string url);
  Async<HttpResult> post_json(std::string url, std::string json);
};

// The answer of a client that does its exchange on the thread that first polls the future (the
// curl client), waited for by blocking the calling thread: for worker threads only. A client
// that does not answer there fails the request.
HttpResult send_blocking(HttpClient& client, HttpRequest request);

// Fails every request with "No HttpClient available" on the first poll, without any network.
class NullHttpClient final : public HttpClient {
 public:
  std::optional<std::string> user_agent() const override { return std::nullopt; }
  Async<HttpResult> send(HttpRequest request) override;
};

}  // namespace zoda::http_client

namespace zoda {
using http_client::HttpClient;
using http_client::NullHttpClient;
}  // namespace zoda
