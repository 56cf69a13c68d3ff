// URLs the desktop hands to the application. The scheme handler the platform registers starts
// `mirvo-app <url>` (one URL per start); a start while a window serves this home folder passes
// the URL on to that window over the control socket, as {"open_urls": [url]}. The URLs come from
// anywhere a link can be clicked: they are only ever passed on as data, and only in the shape a
// scheme handler receives, bounded in size.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"

namespace mirvo_app::control {

inline constexpr size_t max_open_url_bytes = 32 * 1024;
// In one request; a start passes one.
inline constexpr size_t max_open_urls = 16;

// Whether a command-line argument is meant as a URL: a scheme (a letter, then letters, digits,
// '+', '-' or '.') and a colon. Words of the command line never are.
bool looks_like_url(std::string_view arg);

// Why `url` is not taken, or nothing: it must be a URL as above, UTF-8 text of at most
// max_open_url_bytes, with no white space or control characters.
std::optional<std::string> open_url_refusal(std::string_view url);

// The URLs of a request's `open_urls` member (a list of 1 to max_open_urls URLs), or why they are
// refused.
std::expected<std::vector<std::string>, std::string> open_urls_of(const support::json::Value& member);

// {"open_urls": [...]}: the request that hands URLs to the running window.
support::json::Value open_urls_request(const std::vector<std::string>& urls);

}  // namespace mirvo_app::control
