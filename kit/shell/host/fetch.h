// The global `fetch(url, options)`: three options (method, headers, body), whole bodies of at
// most 8 MiB each way, the response as text. Every request and every redirect hop must be
// granted; redirects are followed here, one hop at a time, refusing HTTPS downgrades,
// cross-origin replays of other methods than GET and of the caller's headers.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/policy/capabilities.h"
#include "kit/shell/url/url.h"
#include "zoda/platform/http_client.h"

namespace rizi_vivuz::engine::quickjs::standard::fetch {

inline constexpr uint64_t body_limit = 8'388'608;  // each way
inline constexpr uint32_t redirect_limit = 10;
inline constexpr uint32_t hop_timeout_ms = 30'000;
// How many headers one call may give, and their bytes (names and values).
inline constexpr size_t header_entry_limit = 256;
inline constexpr size_t header_byte_limit = 65'536;

// Lower-case names in the order given; a name may come more than once.
using HeaderMap = std::vector<std::pair<std::string, std::string>>;

struct FetchOptions {
  std::string method = "GET";
  HeaderMap headers;
  std::string body;
  // The options of a script value, or the refusal thrown.
  static EngineResult<FetchOptions> from_js(JSContext* ctx, JSValueConst value);
};

EngineResult<HeaderMap> parse_headers(JSContext* ctx, JSValueConst value);

// How one call reads a header object: which names it refuses and the texts of its refusals
// (`refused_text` holds {} for the name as the script wrote it).
struct HeaderRules {
  std::string_view call;  // names the call in the limit's text
  bool (*refused)(std::string_view lowered);
  std::string_view refused_text;
  std::string_view not_object;
  std::string_view bad_name;
  std::string_view not_string;
  std::string_view bad_value;
};
// undefined or null: no headers; else an object of string values under token names, each name
// lower-cased, within 256 entries and 64 KiB of names and values.
EngineResult<HeaderMap> parse_header_object(JSContext* ctx, JSValueConst value, const HeaderRules& rules);
EngineResult<std::string> parse_body(JSContext* ctx, JSValueConst value);

struct FetchRequest {
  url::Url url;
  std::string method;
  HeaderMap headers;
  std::string body;
  capability::Capabilities capabilities;
  // Tests hand in their own; scripts never do, and each fetch makes its own client.
  std::shared_ptr<zoda::HttpClient> client;
};

struct FetchResponse {
  uint16_t status = 0;
  std::string url;
  std::string body;  // UTF-8, invalid sequences replaced
};

// The refusal text, when the capabilities do not grant the request.
std::optional<std::string> authorize_request(const capability::Capabilities& capabilities, std::string_view method,
                                             const url::Url& url);
bool same_origin(const url::Url& a, const url::Url& b);

// The roots https trusts: the system's, unless tests put their own (PEM) in place and restore
// them afterwards.
void set_trusted_roots(std::optional<std::string> pem);

// The whole exchange with its redirects. Blocks: runs on a background thread.
std::expected<FetchResponse, std::string> request(FetchRequest request);

// The response as scripts see it: status, ok, url, text(), json().
JSValue response_to_js(JSContext* ctx, const FetchResponse& response);

// Sets the global `fetch`.
EngineResult<void> install(JSContext* ctx);

}  // namespace rizi_vivuz::engine::quickjs::standard::fetch
