/*
 * The request helpers build an HttpRequest and pass it to the virtual send, while send_blocking
 * drives the resulting future by hand with one resume.
 */
#include "zoda/platform/http_client.h"

namespace zoda::http_client {

Async<HttpResult> HttpClient::get(std::string url) {
  return send(HttpRequest{"GET", std::move(url), {}, {}});
}

Async<HttpResult> HttpClient::post_json(std::string url, std::string json) {
  return send(HttpRequest{"POST", std::move(url), {{"Content-Type", "application/json"}}, std::move(json)});
}

HttpResult send_blocking(HttpClient& client, HttpRequest request) {
  auto frame = client.send(std::move(request)).release();
  frame.resume();
  // A client that suspends to wait elsewhere ends here with an error, since nothing resumes the
  // frame again.
  if (!frame.done()) {
    frame.destroy();
    return std::unexpected(std::string("the HTTP client did not answer on this thread"));
  }
  // The promise lives inside the frame, so the result is taken out before destroy.
  auto result = frame.promise().take();
  frame.destroy();
  return result;
}

namespace {
Async<HttpResult> unavailable() { co_return HttpResult(std::unexpect, "No HttpClient available"); }
}  // namespace

Async<HttpResult> NullHttpClient::send(HttpRequest /*request: discarded*/) { return unavailable(); }

}  // namespace zoda::http_client
