// The App's HTTP client. The framework ships none that talks to the network: the default one
// fails every request, and the program installs a real client where it needs one.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zoda/async/async.h"

namespace zoda::http_client {

struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct HttpResponse {
  uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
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
