/*
 * Fetches an image body over HTTP under an application's grants. fetch_image follows redirects
 * itself: each address goes through image_url, is sent with the time that remains, and either
 * yields a body or a new address from redirect_target. The loop ends with the body of a 2xx answer
 * or a message saying why not. fetch_image_body runs the same coroutine to its end on the calling
 * thread.
 */
#include "kit/shell/materialize/text_view/image_fetch.h"

#include <fmt/core.h>

#include <algorithm>
#include <utility>

namespace rizi_vivuz::materialize::text_view {

namespace {

// Other 3xx statuses, such as 304, are not followed and end as failed requests in fetch_image.
bool is_redirect(uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// `name` must be given in lower case, since only the response's keys are folded. The first match
// wins, and the returned view points into the response, so it must not outlive it.
std::optional<std::string_view> header(const zoda::http_client::HttpResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < key.size() && same; ++i) {
      char c = key[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == name[i];
    }
    if (same) return std::string_view(value);
  }
  return std::nullopt;
}

// Empty for a status not listed here. Success codes and the redirects that fetch_image follows are
// absent because it never builds an error text from them.
std::string_view reason_phrase(uint16_t status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 300: return "Multiple Choices";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 306: return "Unused";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return {};
  }
}

std::unexpected<std::string> refuse(std::string_view message) { return std::unexpected(std::string(message)); }

}  // namespace

// Each failed check gives the same refusal, so the message does not tell which rule stopped the
// address. The order matters: the host is dereferenced for the grant only after it is known to
// exist.
std::expected<url::Url, std::string> image_url(const capability::Capabilities& capabilities, std::string_view text) {
  if (!capability::is_openable_url(text)) return refuse(IMAGE_GRANT_REFUSED);
  std::optional<url::Url> parsed = url::parse(text);
  if (!parsed || !parsed->host()) return refuse(IMAGE_GRANT_REFUSED);
  // An address that carries a user name or password is refused even if its host is granted.
  if (!parsed->username().empty() || !parsed->password().empty()) return refuse(IMAGE_GRANT_REFUSED);
  if (!capabilities.may_request(parsed->scheme(), *parsed->host(), parsed->port(), "GET", parsed->path()))
    return refuse(IMAGE_GRANT_REFUSED);
  return std::move(*parsed);
}

std::expected<url::Url, std::string> redirect_target(const url::Url& current, std::string_view location) {
  for (char c : location) {
    // Plain char may be signed, in which case bytes from 0x80 up would be negative; the cast makes
    // the range test treat them as large values and refuse them.
    const auto byte = static_cast<unsigned char>(c);
    if (!(byte == '\t' || (byte >= 0x20 && byte < 0x7f))) return refuse(INVALID_REDIRECT);
  }
  // Parsed against the current address, so a relative location works: "b.png" received from
  // "/img/a.png" leads to "/img/b.png".
  std::optional<url::Url> next = url::parse(location, &current);
  if (!next) return refuse(INVALID_REDIRECT);
  // Only the step from https to http is refused here. The new address still has to pass image_url
  // on the next hop.
  if (current.scheme() == "https" && next->scheme() == "http") return refuse(HTTPS_DOWNGRADE);
  return std::move(*next);
}

std::string request_target(const url::Url& url) {
  const std::string& href = url.href();
  // The fragment is meant for the client side and is not sent: "/a.png?x=1#top" is requested as
  // "/a.png?x=1".
  if (!url.fragment()) return href;
  // A '#' in the path or query is escaped, so the first one starts the fragment.
  return href.substr(0, href.find('#'));
}

std::string status_text(uint16_t status) {
  // 404 gives "404 Not Found", while an unlisted status such as 599 gives just "599".
  const std::string_view reason = reason_phrase(status);
  return reason.empty() ? fmt::format("{}", status) : fmt::format("{} {}", status, reason);
}

// The client is held by reference across suspensions, so the caller must keep it alive until the
// coroutine ends. The other arguments are copies owned by the frame.
zoda::Async<ImageResult> fetch_image(std::optional<capability::Capabilities> capabilities, zoda::HttpClient& client,
                                     std::string text, std::chrono::steady_clock::time_point deadline) {
  if (!capabilities) co_return refuse(IMAGE_GRANT_REFUSED);
  std::expected<url::Url, std::string> current = image_url(*capabilities, text);
  if (!current) co_return std::unexpected(std::move(current.error()));
  // `hop` counts the redirects already followed, so at most MAX_IMAGE_REDIRECTS + 1 requests are
  // sent.
  for (uint32_t hop = 0;; ++hop) {
    // Every hop needs a grant of its own.
    std::expected<url::Url, std::string> checked = image_url(*capabilities, current->href());
    if (!checked) co_return std::unexpected(std::move(checked.error()));
    zoda::http_client::HttpRequest request;
    request.method = "GET";
    request.url = request_target(*checked);
    // Zero keeps the client from following redirects on its own, which would skip the grant check
    // made for each hop.
    request.max_redirects = 0;
    // The redirects share the load's one allowance of time.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Tested before the conversion to unsigned, where a negative remainder would turn into a huge
    // timeout. Less than one whole millisecond rounds to zero and also counts as timed out.
    if (left <= 0) co_return refuse(IMAGE_TIMED_OUT);
    request.timeout_ms = static_cast<uint32_t>(std::min<int64_t>(left, IMAGE_LOAD_MS));
    request.max_body_bytes = MAX_IMAGE_BYTES;
    zoda::http_client::HttpResult response = co_await client.send(std::move(request));
    if (!response) co_return std::unexpected(std::move(response.error()));
    if (is_redirect(response->status)) {
      if (hop == MAX_IMAGE_REDIRECTS) co_return refuse(TOO_MANY_REDIRECTS);
      std::optional<std::string_view> location = header(*response, "location");
      if (!location) co_return refuse(INVALID_REDIRECT);
      // Resolved against the address just requested, not the first one, so a chain of relative
      // redirects works. `location` still points into the response, which lives until this pass
      // ends.
      std::expected<url::Url, std::string> next = redirect_target(*checked, *location);
      if (!next) co_return std::unexpected(std::move(next.error()));
      current = std::move(*next);
      continue;
    }
    if (response->status < 200 || response->status > 299)
      co_return std::unexpected(fmt::format("TextView image request returned {}", status_text(response->status)));
    // The client's flag and the actual size are both tested, so the limit holds even if only one
    // of them shows the excess.
    if (response->body_too_large || response->body.size() > MAX_IMAGE_BYTES) co_return refuse(BODY_TOO_LARGE);
    co_return std::move(response->body);
  }
}

ImageResult fetch_image_body(const std::optional<capability::Capabilities>& capabilities, zoda::HttpClient& client,
                             std::string_view text, std::chrono::steady_clock::time_point deadline) {
  // Releasing the handle makes this function the owner of the coroutine frame, so both ways out
  // below have to destroy it.
  auto frame = fetch_image(capabilities, client, std::string(text), deadline).release();
  frame.resume();
  // A single resume runs to the end only if the client answers without suspending. Otherwise
  // nothing here would resume it again, so the frame is destroyed and an error returned.
  if (!frame.done()) {
    frame.destroy();
    return std::unexpected(std::string("the HTTP client did not answer on this thread"));
  }
  // The result lives in the promise inside the frame, so it is moved out before the frame is
  // destroyed.
  ImageResult result = frame.promise().take();
  frame.destroy();
  return result;
}

}  // namespace rizi_vivuz::materialize::text_view
