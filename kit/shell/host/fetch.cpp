/*
 * Gives scripts a global `fetch` that checks its arguments and the application's capabilities on
 * the script's side, then does the HTTP work in a blocking task. fetch_native turns script values
 * into a FetchRequest holding plain C++ data, request sends it and follows redirects itself, and
 * response_to_js turns the FetchResponse back into a script object. Every redirect target goes
 * through authorize_request again, so a grant for the first URL does not extend to where it leads.
 * The one piece of shared mutable state is the optional root certificate text, kept behind a
 * mutex.
 */
#include "kit/shell/host/fetch.h"

#include <algorithm>
#include <mutex>

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/host/background.h"
#include "kit/shell/host/host_natives.h"
#include "kit/shell/host/script_json.h"
#include "support/text.h"
#include "zoda/platform/curl_http_client.h"

namespace rizi_vivuz::engine::quickjs::standard::fetch {

namespace {

// Names are compared after lowering, so an entry here must be in lower case to match.
constexpr std::string_view refused_header_names[] = {
    "te", "host", "expect", "trailer", "upgrade", "connection", "content-length", "transfer-encoding",
    "proxy-authenticate", "proxy-authorization"};

// Throws a TypeError in the context and returns the marker for it, which converts to an
// EngineResult of whatever type the caller returns.
std::unexpected<EngineError> refuse(JSContext* ctx, std::string_view text) {
  return std::unexpected(throw_type_error(ctx, text));
}

// Changes A to Z only and does not depend on the locale; bytes of multi-byte UTF-8 characters stay
// as they are.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// RFC 9110 tokens: methods and header names.
bool is_token(std::string_view text) {
  // all_of is true for an empty range, so without this test an empty method or header name would
  // pass.
  if (text.empty()) return false;
  return std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

std::string_view scheme_of(const url::Url& u) { return u.scheme(); }

EngineResult<std::string> read_method(JSContext* ctx, JSValueConst value) {
  if (JS_IsUndefined(value) || JS_IsNull(value)) return std::string("GET");
  auto text = string_argument(ctx, value);
  if (!text) return std::unexpected(text.error());
  // The argument is kept unchanged for the error text, and the copy is put in upper case: `patch`
  // becomes `PATCH`, and the later comparisons with \"POST\" or \"HEAD\" can be exact.
  std::string method = *text;
  for (char& c : method)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (!is_token(method)) return refuse(ctx, fmt::format("fetch(url, options).method `{}` is not an HTTP method", *text));
  return method;
}

// A promise settled at once with `value` (taken), as resolve or as reject.
JSValue settled_promise(JSContext* ctx, JSValue value, bool resolve) {
  JSValue functions[2];
  JSValue promise = JS_NewPromiseCapability(ctx, functions);
  if (JS_IsException(promise)) {
    // The value belongs to this function from the call on, so it is freed on this path too.
    JS_FreeValue(ctx, value);
    return promise;
  }
  // functions[0] resolves the promise and functions[1] rejects it.
  JSValue r = JS_Call(ctx, functions[resolve ? 0 : 1], JS_UNDEFINED, 1, &value);
  JS_FreeValue(ctx, value);
  JS_FreeValue(ctx, functions[0]);
  JS_FreeValue(ctx, functions[1]);
  if (JS_IsException(r)) {
    JS_FreeValue(ctx, promise);
    return r;
  }
  JS_FreeValue(ctx, r);
  return promise;
}

// data[0] is the body string bound by response_to_js. settled_promise takes its argument, so it
// gets a new reference and the bound one stays for the next call of text().
JSValue response_text(JSContext* ctx, JSValueConst, int, JSValueConst*, int, JSValue* data) {
  return settled_promise(ctx, JS_DupValue(ctx, data[0]), true);
}

// Parses the bound body anew on each call, so two calls of json() give two separate objects. A
// failed lookup of JSON.parse is thrown at once, whereas a failed parse gives a rejected promise.
JSValue response_json(JSContext* ctx, JSValueConst, int, JSValueConst*, int, JSValue* data) {
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue json = JS_GetPropertyStr(ctx, global, "JSON");
  JS_FreeValue(ctx, global);
  if (JS_IsException(json)) return json;
  JSValue parse = JS_GetPropertyStr(ctx, json, "parse");
  if (JS_IsException(parse) || !JS_IsFunction(ctx, parse)) {
    JS_FreeValue(ctx, json);
    JS_FreeValue(ctx, parse);
    return JS_IsException(parse) ? JS_EXCEPTION : JS_ThrowTypeError(ctx, "JSON.parse is not a function");
  }
  JSValue parsed = JS_Call(ctx, parse, json, 1, &data[0]);
  JS_FreeValue(ctx, parse);
  JS_FreeValue(ctx, json);
  // JS_GetException also takes the pending exception off the context; it then lives on only as the
  // promise's rejection reason.
  if (JS_IsException(parsed)) return settled_promise(ctx, JS_GetException(ctx), false);
  return settled_promise(ctx, parsed, true);
}

std::mutex g_roots_lock;
std::optional<std::string> g_test_roots;

// Returns a copy, so the caller can use the text after the lock is gone.
std::optional<std::string> trusted_roots() {
  std::lock_guard hold(g_roots_lock);
  return g_test_roots;
}

// `name` must be in lower case, since only the response's keys are lowered. The first match wins,
// and the pointer is good only as long as the response lives.
const std::string* header(const zoda::http_client::HttpResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (ascii_lower(key) == name) return &value;
  return nullptr;
}

// Other 3xx statuses, such as 304, are not followed and reach the script as ordinary responses.
bool is_redirect(uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

JSValue fetch_native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  auto text = string_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!text) return JS_EXCEPTION;
  auto options = FetchOptions::from_js(ctx, argc > 1 ? argv[1] : JS_UNDEFINED);
  if (!options) return JS_EXCEPTION;
  std::optional<url::Url> parsed = url::parse(*text);
  if (!parsed) {
    throw_type_error(ctx, fmt::format("invalid fetch URL: `{}` is not an absolute URL", *text));
    return JS_EXCEPTION;
  }
  capability::Capabilities caps = host::capabilities();
  // Checked before any work is started, so a refusal is thrown straight from the call to fetch. A
  // refusal of a redirect target comes later, as the error of the background task.
  if (auto refusal = authorize_request(caps, options->method, *parsed)) {
    throw_type_error(ctx, *refusal);
    return JS_EXCEPTION;
  }
  // The capabilities travel with the request because request checks redirect targets against them.
  // The null client makes request create a curl client.
  FetchRequest r{std::move(*parsed), std::move(options->method), std::move(options->headers), std::move(options->body),
                 std::move(caps), nullptr};
  // The task captures no script value and no context; the script object is built only in the
  // ToScript callback, with the context passed to it.
  return host::start_blocking(ctx, "fetch(url, options)", [r = std::move(r)]() mutable -> host::Outcome {
    auto response = request(std::move(r));
    if (!response) return std::unexpected(std::move(response.error()));
    return host::ToScript([response = std::move(*response)](JSContext* c) { return response_to_js(c, response); });
  });
}

}  // namespace

EngineResult<FetchOptions> FetchOptions::from_js(JSContext* ctx, JSValueConst value) {
  FetchOptions out;
  if (JS_IsUndefined(value) || JS_IsNull(value)) return out;
  if (!JS_IsObject(value)) return refuse(ctx, "fetch(url, options) expects an object with method, headers and/or body");
  JSPropertyEnum* names = nullptr;
  uint32_t count = 0;
  if (JS_GetOwnPropertyNames(ctx, &names, &count, value, JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) < 0)
    return std::unexpected(EngineError::exception());
  // Holds a copy of the key, because the C string is freed before the error text is made.
  std::optional<std::string> unknown;
  for (uint32_t i = 0; i < count && !unknown; ++i) {
    const char* key = JS_AtomToCString(ctx, names[i].atom);
    if (!key) break;
    std::string_view k = key;
    if (k != "method" && k != "headers" && k != "body") unknown = std::string(k);
    JS_FreeCString(ctx, key);
  }
  host::free_property_names(ctx, names, count);
  if (unknown)
    return refuse(ctx, fmt::format("unknown option `{}` for fetch(url, options); expected method, headers or body", *unknown));
  // Each value read is owned here and is freed before its parsed result is tested, so the error
  // returns leak nothing. The order is method, headers, body: if several are bad, the first of
  // these gives the error.
  auto member = [&](const char* name) { return JS_GetPropertyStr(ctx, value, name); };
  JSValue method = member("method");
  if (JS_IsException(method)) return std::unexpected(EngineError::exception());
  auto m = read_method(ctx, method);
  JS_FreeValue(ctx, method);
  if (!m) return std::unexpected(m.error());
  out.method = std::move(*m);
  JSValue headers = member("headers");
  if (JS_IsException(headers)) return std::unexpected(EngineError::exception());
  auto h = parse_headers(ctx, headers);
  JS_FreeValue(ctx, headers);
  if (!h) return std::unexpected(h.error());
  out.headers = std::move(*h);
  JSValue body = member("body");
  if (JS_IsException(body)) return std::unexpected(EngineError::exception());
  auto b = parse_body(ctx, body);
  JS_FreeValue(ctx, body);
  if (!b) return std::unexpected(b.error());
  out.body = std::move(*b);
  return out;
}

// Shared parser for header objects: `rules` supplies the refused names and the error texts, while
// the limits and the checks of characters are the same for each caller. Names come out in lower
// case, which request relies on when it looks for `authorization` and `content-type`.
EngineResult<HeaderMap> parse_header_object(JSContext* ctx, JSValueConst value, const HeaderRules& rules) {
  HeaderMap map;
  if (JS_IsUndefined(value) || JS_IsNull(value)) return map;
  if (!JS_IsObject(value)) return refuse(ctx, rules.not_object);
  JSPropertyEnum* names = nullptr;
  uint32_t count = 0;
  if (JS_GetOwnPropertyNames(ctx, &names, &count, value, JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) < 0)
    return std::unexpected(EngineError::exception());
  // Frees the property names on every way out, as the loop below has many early returns.
  struct Release {
    JSContext* ctx;
    JSPropertyEnum* names;
    uint32_t count;
    ~Release() { host::free_property_names(ctx, names, count); }
  } release{ctx, names, count};
  const std::string limit_text = fmt::format("{}.headers exceeded the {}-entry or {}-byte limit", rules.call,
                                             header_entry_limit, header_byte_limit);
  if (count > header_entry_limit) return refuse(ctx, limit_text);
  size_t bytes = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const char* key = JS_AtomToCString(ctx, names[i].atom);
    if (!key) return std::unexpected(EngineError::exception());
    std::string name = key;
    JS_FreeCString(ctx, key);
    std::string lowered = ascii_lower(name);
    // The rule sees the lowered name, but the message shows it as the script wrote it.
    // fmt::runtime is needed because the format text comes from the rules and is not known at
    // compile time.
    if (rules.refused(lowered)) return refuse(ctx, fmt::format(fmt::runtime(rules.refused_text), name));
    if (!is_token(lowered)) return refuse(ctx, rules.bad_name);
    JSValue v = JS_GetProperty(ctx, value, names[i].atom);
    if (JS_IsException(v)) return std::unexpected(EngineError::exception());
    if (!JS_IsString(v)) {
      JS_FreeValue(ctx, v);
      return refuse(ctx, rules.not_string);
    }
    auto text = string_argument(ctx, v);
    JS_FreeValue(ctx, v);
    if (!text) return std::unexpected(text.error());
    // Control characters other than tab are refused, which includes CR and LF: a value holding a
    // line break could otherwise start a header line of its own. Bytes from 0x80 up pass.
    bool bad = std::ranges::any_of(*text, [](char c) {
      auto b = static_cast<unsigned char>(c);
      return (b < 0x20 && b != '\t') || b == 0x7F;
    });
    if (bad) return refuse(ctx, rules.bad_value);
    // The limit covers names and values together over the whole object: `accept` with `text/html`
    // adds 6 + 9 = 15 bytes.
    bytes += lowered.size() + text->size();
    if (bytes > header_byte_limit) return refuse(ctx, limit_text);
    map.emplace_back(std::move(lowered), std::move(*text));
  }
  return map;
}

EngineResult<HeaderMap> parse_headers(JSContext* ctx, JSValueConst value) {
  static constexpr HeaderRules rules{
      "fetch(url, options)",
      [](std::string_view lowered) {
        // With the name already lowered, `Host` and `HOST` both match `host`.
        return std::ranges::find(refused_header_names, lowered) != std::end(refused_header_names);
      },
      "fetch(url, options).headers may not set `{}`",
      "fetch(url, options).headers expects a plain object of string values",
      "fetch(url, options).headers has an invalid header name",
      "fetch(url, options).headers expects string header values",
      "fetch(url, options).headers has an invalid header value"};
  return parse_header_object(ctx, value, rules);
}

EngineResult<std::string> parse_body(JSContext* ctx, JSValueConst value) {
  std::string bytes;
  if (JS_IsUndefined(value) || JS_IsNull(value)) return bytes;
  if (JS_IsString(value)) {
    auto text = string_argument(ctx, value);
    if (!text) return std::unexpected(text.error());
    bytes = std::move(*text);
  } else {
    // Fills `bytes` only from a Uint8Array; the other outcomes return here, so the size check
    // below sees either the string's bytes or the array's.
    switch (host::uint8_array_bytes(ctx, value, bytes)) {
      case host::BytesOf::Bytes: break;
      case host::BytesOf::Failed: return std::unexpected(EngineError::exception());
      case host::BytesOf::Detached: return refuse(ctx, "fetch(url, options).body received a detached Uint8Array");
      case host::BytesOf::NotUint8Array: return refuse(ctx, "fetch(url, options).body expects a string or Uint8Array");
    }
  }
  if (bytes.size() > body_limit)
    return std::unexpected(throw_range_error(ctx, fmt::format("fetch request body exceeded the {} byte limit", body_limit)));
  return bytes;
}

// Returns nullopt when the request is granted, otherwise the text of the refusal. The decision
// rests on scheme, lowered host, port, method and path; a query string shows up in the message but
// is not passed to the check.
std::optional<std::string> authorize_request(const capability::Capabilities& capabilities, std::string_view method,
                                             const url::Url& u) {
  std::string host = u.host() ? ascii_lower(*u.host()) : std::string();
  if (capabilities.may_request(u.scheme(), host, u.port(), method, u.path())) return std::nullopt;
  return fmt::format(
      "HTTP request {} {} is not granted; add it to capabilities.network.hosts or capabilities.network.http", method,
      u.href());
}

bool same_origin(const url::Url& a, const url::Url& b) {
  if (a.scheme() != b.scheme() || !a.host() || !b.host()) return false;
  if (ascii_lower(*a.host()) != ascii_lower(*b.host())) return false;
  // A URL without a port counts as having its scheme's default, so an https URL with port 443
  // written out has the same origin as one without it.
  auto effective = [](const url::Url& u) { return u.port() ? u.port() : url::default_port(u.scheme()); };
  return effective(a) == effective(b);
}

// Applies to requests that start later without a client of their own; a request that has already
// built its client keeps the copy it took.
void set_trusted_roots(std::optional<std::string> pem) {
  std::lock_guard hold(g_roots_lock);
  g_test_roots = std::move(pem);
}

// Sends the request and follows redirects until an answer is not one. Method, headers and body are
// loop state: a redirect may rewrite them, and the next hop sends what is left.
std::expected<FetchResponse, std::string> request(FetchRequest r) {
  std::shared_ptr<zoda::HttpClient> client =
      r.client ? r.client : std::make_shared<zoda::CurlHttpClient>(std::nullopt, trusted_roots());
  url::Url current = std::move(r.url);
  std::string method = std::move(r.method);
  HeaderMap headers = std::move(r.headers);
  std::string body = std::move(r.body);
  for (uint32_t hops = 0;; ++hops) {
    // Method, headers and body are copied, since a later hop may need them again. The timeout is
    // given to each hop, so a chain of redirects can take longer in total than one hop_timeout_ms.
    zoda::http_client::HttpRequest hop{method, current.href(), headers, body, 0, hop_timeout_ms, body_limit};
    auto answer = zoda::http_client::send_blocking(*client, std::move(hop));
    if (!answer) return std::unexpected(fmt::format("fetching {} failed: {}", current.href(), answer.error()));
    if (!is_redirect(answer->status)) {
      // Only the final answer's body is judged; a redirect's body is never used, so its size does
      // not matter.
      if (answer->body_too_large)
        return std::unexpected(
            fmt::format("response body from {} exceeded the {} byte limit", current.href(), body_limit));
      std::string text = support::text::is_utf8(answer->body) ? std::move(answer->body)
                                                              : support::text::from_utf8_lossy(answer->body);
      return FetchResponse{answer->status, current.href(), std::move(text)};
    }
    const std::string* location = header(*answer, "location");
    if (!location) return std::unexpected(fmt::format("redirect from {} has no Location header", current.href()));
    // Runs before parsing, so the parser gets only ASCII. The position in the message counts from
    // zero.
    for (size_t i = 0; i < location->size(); ++i) {
      auto b = static_cast<unsigned char>((*location)[i]);
      if ((b < 0x20 && b != '\t') || b > 0x7E)
        return std::unexpected(fmt::format("redirect from {} has an invalid Location: byte {:#04x} at {} is not visible ASCII",
                                           current.href(), b, i));
    }
    // The current URL is the base, so a relative Location can be resolved.
    std::optional<url::Url> next = url::parse(*location, &current);
    if (!next)
      return std::unexpected(
          fmt::format("redirect from {} is invalid: `{}` is not a valid URL", current.href(), *location));
    uint16_t status = answer->status;
    // A POST answered with 301 or 302 goes on as a GET without a body, and so does anything but
    // HEAD after a 303. A PUT after a 302, or a POST after a 307, keeps its method and body. This
    // must come before the checks below, which judge the request as it would be sent: a POST whose
    // only header is content-type becomes a GET without headers and may then cross to another
    // origin.
    if (((status == 301 || status == 302) && method == "POST") || (status == 303 && method != "HEAD")) {
      method = "GET";
      body.clear();
      std::erase_if(headers, [](const auto& h) { return h.first == "content-length" || h.first == "content-type"; });
    }
    if (auto refusal = authorize_request(r.capabilities, method, *next))
      return std::unexpected("redirect target refused: " + *refusal);
    // Moving up from http to https passes this test, but it is a change of origin and must still
    // meet the two rules below.
    if (scheme_of(current) == "https" && scheme_of(*next) != "https")
      return std::unexpected(fmt::format("redirect from {} to {} refused because it is an HTTPS downgrade",
                                         current.href(), next->href()));
    bool same = same_origin(current, *next);
    // Only GET may cross origins, so even a HEAD is refused here.
    if (method != "GET" && !same)
      return std::unexpected(fmt::format("cross-origin redirect from {} to {} refused because it would replay a {} request",
                                         current.href(), next->href(), method));
    // Any header left stops a cross-origin redirect, since each was meant for the first origin;
    // Authorization merely gets its own wording.
    if (!headers.empty() && !same) {
      bool authorization = std::ranges::any_of(headers, [](const auto& h) { return h.first == "authorization"; });
      return std::unexpected(fmt::format("cross-origin redirect from {} to {} refused because {}", current.href(),
                                         next->href(),
                                         authorization ? "the request carries Authorization"
                                                       : "caller-supplied request headers would be replayed"));
    }
    // hops counts the redirects already followed. With a limit of 2, say, the answers at hops 0
    // and 1 are followed and a third redirect, at hops 2, is refused.
    if (hops == redirect_limit) return std::unexpected(fmt::format("fetch exceeded the {} redirect limit", redirect_limit));
    current = std::move(*next);
  }
}

JSValue response_to_js(JSContext* ctx, const FetchResponse& response) {
  JSValue object = JS_NewObject(ctx);
  if (JS_IsException(object)) return object;
  // JS_SetPropertyStr takes the value even when it fails, so `v` is not freed here. The && chain
  // below stops at the first failure, before later values are created.
  auto set = [&](const char* name, JSValue v) { return !JS_IsException(v) && JS_SetPropertyStr(ctx, object, name, v) >= 0; };
  // Both functions hold the body; the engine's strings cannot change, so one string serves.
  JSValue body = JS_NewStringLen(ctx, response.body.data(), response.body.size());
  if (JS_IsException(body)) {
    JS_FreeValue(ctx, object);
    return body;
  }
  // The function object takes its own reference to the body, which is why this function's
  // reference can be freed once both exist.
  auto with_body = [&](JSCFunctionData* f) { return JS_NewCFunctionData(ctx, f, 0, 0, 1, &body); };
  bool ok = set("status", JS_NewInt32(ctx, response.status)) &&
            set("ok", JS_NewBool(ctx, response.status >= 200 && response.status <= 299)) &&
            set("url", JS_NewStringLen(ctx, response.url.data(), response.url.size())) &&
            set("text", with_body(&response_text)) && set("json", with_body(&response_json));
  JS_FreeValue(ctx, body);
  if (!ok) {
    JS_FreeValue(ctx, object);
    return JS_EXCEPTION;
  }
  return object;
}

// Puts `fetch` on the global object, replacing a property of that name if the context has one. The
// 2 is the function's `length` as scripts see it; fetch_native itself copes with fewer arguments.
EngineResult<void> install(JSContext* ctx) {
  JSValue global = JS_GetGlobalObject(ctx);
  int r = JS_SetPropertyStr(ctx, global, "fetch", JS_NewCFunction(ctx, &fetch_native, "fetch", 2));
  JS_FreeValue(ctx, global);
  if (r < 0) return std::unexpected(EngineError::exception());
  return {};
}

}  // namespace rizi_vivuz::engine::quickjs::standard::fetch
