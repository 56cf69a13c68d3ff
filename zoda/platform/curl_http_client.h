// An HTTP client over libcurl: http and https only (redirects included, or https only when the
// request says so), with the request's redirect limit, time-out, body limit and body sink. The transfer runs on the thread that first polls the
// returned future, blocking it: await it from background work, never on the UI thread.
#pragma once

#include <optional>
#include <string>

#include "zoda/platform/http_client.h"

namespace zoda::http_client {

class CurlHttpClient final : public HttpClient {
 public:
  // `trusted_roots`: certificates (PEM) https trusts in place of the system's.
  explicit CurlHttpClient(std::optional<std::string> user_agent = std::nullopt,
                          std::optional<std::string> trusted_roots = std::nullopt);

  std::optional<std::string> user_agent() const override { return user_agent_; }
  Async<HttpResult> send(HttpRequest request) override;

 private:
  std::optional<std::string> user_agent_;
  std::optional<std::string> trusted_roots_;
};

}  // namespace zoda::http_client

namespace zoda {
using http_client::CurlHttpClient;
}  // namespace zoda
