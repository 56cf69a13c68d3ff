// Fetching the images a script's text view names: every URL, the first and each redirect target,
// must be an absolute http(s) URL without credentials that the application's network grants allow
// a GET to; redirects are followed here, at most ten, never from https down to http, and a body
// longer than 8 MiB is refused. Every refusal is one fixed message the view shows as that image's
// error. For the background executor.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kit/shell/policy/capabilities.h"
#include "kit/shell/url/url.h"
#include "zoda/async/async.h"
#include "zoda/platform/http_client.h"

namespace rizi_vivuz::materialize::text_view {

inline constexpr std::string_view IMAGE_GRANT_REFUSED =
    "TextView images require an absolute HTTP(S) URL and a capabilities.network GET grant";
inline constexpr std::string_view TOO_MANY_REDIRECTS = "Too many TextView image redirects";
inline constexpr std::string_view INVALID_REDIRECT = "Invalid TextView image redirect";
inline constexpr std::string_view HTTPS_DOWNGRADE = "TextView image HTTPS downgrade refused";
inline constexpr std::string_view BODY_TOO_LARGE = "TextView image exceeds the 8 MiB limit";
inline constexpr std::string_view IMAGE_TIMED_OUT = "TextView image request timed out";

inline constexpr uint32_t MAX_IMAGE_REDIRECTS = 10;
inline constexpr size_t MAX_IMAGE_BYTES = 8 * 1024 * 1024;
inline constexpr uint32_t IMAGE_LOAD_MS = 30000;

using ImageResult = std::expected<std::string, std::string>;

// `text` as a URL a text view may fetch under `capabilities`, or the grant refusal.
std::expected<url::Url, std::string> image_url(const capability::Capabilities& capabilities, std::string_view text);

// Where a redirect from `current` with this `location` header leads: visible ASCII (tabs
// allowed), resolved against `current`, never from https to http. Not checked against grants.
std::expected<url::Url, std::string> redirect_target(const url::Url& current, std::string_view location);

// The URL as it goes on the wire: without its fragment.
std::string request_target(const url::Url& url);

// "404 Not Found": the status and its reason phrase; the bare number for a code without one.
std::string status_text(uint16_t status);

// The body of the image at `text` as a future: each hop checked, redirects followed by hand,
// every request awaited on `client` (which must outlive the future) and given only the time left
// before `deadline`. Without capabilities (the view's image state is gone) nothing is requested.
zoda::Async<ImageResult> fetch_image(std::optional<capability::Capabilities> capabilities, zoda::HttpClient& client,
                                     std::string text, std::chrono::steady_clock::time_point deadline);

// The same, driven on the calling thread, for a client that answers there (the curl client, which
// then blocks it): a client that does not answer at once fails the load.
ImageResult fetch_image_body(const std::optional<capability::Capabilities>& capabilities,
                             zoda::HttpClient& client, std::string_view text,
                             std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                                              std::chrono::milliseconds(IMAGE_LOAD_MS));

}  // namespace rizi_vivuz::materialize::text_view
