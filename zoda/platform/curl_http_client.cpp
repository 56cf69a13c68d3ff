// HTTP through libcurl, opened on the first request: its TLS, compression and name-lookup
// libraries are a large part of the loader's start-up work, and most sessions send none.
#include "zoda/platform/curl_http_client.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "zoda/base/shared_library.h"

namespace zoda::http_client {

namespace {

// The entry points of libcurl that a transfer calls.
struct Curl {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

// The entry points with the library's global state set up, or why there is no HTTP; loaded once.
const zoda::Result<Curl>& curl_api() {
  // A function-local static is initialised by one thread while others wait, so the global set-up
  // below runs once. A failure is kept as well: later requests get the same error without another
  // attempt to load.
  static const zoda::Result<Curl> api = []() -> zoda::Result<Curl> {
    zoda::Result<zoda::SharedLibrary> library = zoda::SharedLibrary::open("libcurl.so.4");
    if (!library) return std::unexpected(std::move(library.error()));
    Curl curl{};
    library->resolve(curl.global_init, "curl_global_init");
    library->resolve(curl.easy_init, "curl_easy_init");
    library->resolve(curl.easy_setopt, "curl_easy_setopt");
    library->resolve(curl.easy_perform, "curl_easy_perform");
    library->resolve(curl.easy_getinfo, "curl_easy_getinfo");
    library->resolve(curl.easy_strerror, "curl_easy_strerror");
    library->resolve(curl.easy_cleanup, "curl_easy_cleanup");
    library->resolve(curl.slist_append, "curl_slist_append");
    library->resolve(curl.slist_free_all, "curl_slist_free_all");
    if (zoda::Result<void> complete = library->complete(); !complete) return std::unexpected(std::move(complete.error()));
    curl.global_init(CURL_GLOBAL_DEFAULT);
    return curl;
  }();
  return api;
}

struct CurlDeleter {
  // Reads the table unchecked: a handle exists only after curl_api() succeeded, and unique_ptr
  // does not call its deleter for null.
  void operator()(CURL* curl) const { curl_api()->easy_cleanup(curl); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_api()->slist_free_all(list); }
};

// What the callbacks of one transfer write into.
struct Transfer {
  HttpResponse response;
  // The default stands for no limit.
  size_t limit = SIZE_MAX;
  // Never exceeds the limit, because on_body cuts the last piece to fit; the subtraction there
  // relies on this.
  size_t received = 0;
  // Borrowed from the request, which outlives the transfer. When null, the body collects in the
  // response.
  BodySink* sink = nullptr;
  // Tells a refusal apart from an oversized body, since libcurl reports a write error for both.
  bool sink_refused = false;
  bool (*cancelled)() = nullptr;
};

Transfer& transfer_of(void* user) { return *static_cast<Transfer*>(user); }

// Hands a piece on; false when the sink refused it.
bool keep_body(Transfer& t, std::string_view piece) {
  t.received += piece.size();
  if (!t.sink) {
    t.response.body.append(piece);
    return true;
  }
  if (t.sink->write(piece)) return true;
  t.sink_refused = true;
  return false;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  Transfer& t = transfer_of(user);
  size_t n = size * count;
  // Comparing with the room left avoids the overflow that adding to the received count could
  // cause. With a limit of 10, 8 received and a piece of 5, the room is 2: two bytes are kept, the
  // flag is set and the transfer stops.
  if (n > t.limit - t.received) {
    (void)keep_body(t, std::string_view(data, t.limit - t.received));
    t.response.body_too_large = true;
    return 0;  // stops the transfer
  }
  // Any count other than the one libcurl passed in makes it end the transfer with a write error.
  return keep_body(t, std::string_view(data, n)) ? n : 0;
}

// The result is a view into the argument and lives no longer than it does.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// Called at least once a second while the transfer runs; non-zero stops it.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const Transfer& t = transfer_of(user);
  // Called without a null test because perform registers this callback only when the request has a
  // cancel function.
  return t.cancelled() ? 1 : 0;
}

// The headers of the last response only: every status line (one per redirect) starts afresh.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  Transfer& t = transfer_of(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t.response.headers.clear();
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    // Splits at the first colon only, so "X: a:b" gives the name X and the value a:b. Lines
    // without a colon, such as the blank one ending the headers, are skipped.
    t.response.headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                    std::string(trimmed(line.substr(colon + 1))));
  }
  return size * count;
}

// Runs one transfer to its end on the calling thread. An HTTP status such as 404 is an ordinary
// response here; the error side is for transfers that could not start, failed, were cancelled or
// had their body refused.
HttpResult perform(const HttpRequest& request, const std::optional<std::string>& user_agent,
                   const std::optional<std::string>& trusted_roots) {
  const zoda::Result<Curl>& api = curl_api();
  if (!api) return std::unexpected<std::string>("curl: " + api.error().to_string());
  const Curl& lib = *api;
  std::unique_ptr<CURL, CurlDeleter> curl(lib.easy_init());
  if (!curl) return std::unexpected<std::string>("curl: could not start a transfer");
  Transfer transfer;
  transfer.sink = request.body_sink.get();
  if (request.max_body_bytes) {
    transfer.limit = *request.max_body_bytes;
    // A length announced past the limit ends the transfer before the body comes.
    lib.easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, curl_off_t(*request.max_body_bytes));
  }
  // Zeroed so that an empty text later means libcurl wrote no message. It has to stay alive
  // through the transfer, as libcurl keeps the pointer.
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  lib.easy_setopt(c, CURLOPT_URL, request.url.c_str());
  lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  lib.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, request.https_redirects_only ? "https" : "http,https");
  // No limit means no following: a redirect then comes back as the response.
  lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.max_redirects > 0 ? 1L : 0L);
  lib.easy_setopt(c, CURLOPT_MAXREDIRS, long(request.max_redirects));
  lib.easy_setopt(c, CURLOPT_TIMEOUT_MS, long(request.timeout_ms));
  // Keeps libcurl from using signals for time-outs, which would affect the whole process when
  // transfers run on several threads.
  lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Large bodies arrive in fewer, larger pieces.
  lib.easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024L);
  lib.easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // the limit holds for the decoded body
  lib.easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  lib.easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  lib.easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
  lib.easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  if (request.cancelled) {
    transfer.cancelled = request.cancelled;
    lib.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
    lib.easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // Progress reports are off by default; without this on_progress would not be called.
    lib.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  if (user_agent) lib.easy_setopt(c, CURLOPT_USERAGENT, user_agent->c_str());
  if (trusted_roots) {
    // The copy flag gives libcurl its own bytes, so this local may go out of scope before the
    // transfer runs.
    curl_blob roots{const_cast<char*>(trusted_roots->data()), trusted_roots->size(), CURL_BLOB_COPY};
    lib.easy_setopt(c, CURLOPT_CAINFO_BLOB, &roots);
    // Drops the default certificate directory, which could otherwise be consulted besides the
    // given roots.
    lib.easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  if (request.method != "GET") {
    lib.easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // A POST without a body still takes this branch, so it goes out as a POST with length zero.
    if (!request.body.empty() || request.method == "POST") {
      // libcurl keeps this pointer without copying, so the request's body must stay unchanged
      // until the transfer ends. The explicit size on the next line lets the body contain zero
      // bytes.
      lib.easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
      lib.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
  }
  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    // Answers the head of the list, or null with the old list untouched; in that case the old list
    // is still owned here and is freed on return.
    curl_slist* appended = lib.slist_append(headers.get(), line.c_str());
    if (!appended) return std::unexpected<std::string>("curl: out of memory");
    (void)headers.release();
    // Ownership was released first because the new head normally is the old one: resetting while
    // still owning it would free the list just extended.
    headers.reset(appended);
  }
  // The list is not copied either, so its owner lives until this function returns.
  if (headers) lib.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  CURLcode code = lib.easy_perform(c);
  // A long because libcurl writes one through the pointer; it stays 0 when no response arrived.
  long status = 0;
  lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = uint16_t(status);
  // When the announced length ends the transfer, on_body has not set the flag, so it is set here.
  if (code == CURLE_FILESIZE_EXCEEDED) transfer.response.body_too_large = true;
  // Tested before the size case: a sink can refuse the final cut piece, which leaves both flags
  // set, and the refusal then wins.
  if (transfer.sink_refused) return std::unexpected<std::string>("curl: the body's receiver refused it");
  // Going over the limit is answered as a response, with the flag set and whatever part of the
  // body was kept, not as an error.
  if ((code == CURLE_WRITE_ERROR || code == CURLE_FILESIZE_EXCEEDED) && transfer.response.body_too_large)
    return std::move(transfer.response);
  // A cancelled transfer ends here too, as libcurl reports an abort by callback.
  if (code != CURLE_OK) {
    // The buffer's text is more specific than the general one for the code, so it is preferred.
    std::string cause = std::strlen(error) ? error : lib.easy_strerror(code);
    return std::unexpected<std::string>("curl: " + cause);
  }
  return std::move(transfer.response);
}

// Takes its parameters by value so that the coroutine frame owns them: the future may be polled
// after the client is gone.
Async<HttpResult> send_with_curl(HttpRequest request, std::optional<std::string> user_agent,
                                 std::optional<std::string> trusted_roots) {
  co_return perform(request, user_agent, trusted_roots);
}

}  // namespace

CurlHttpClient::CurlHttpClient(std::optional<std::string> user_agent, std::optional<std::string> trusted_roots)
    : user_agent_(std::move(user_agent)), trusted_roots_(std::move(trusted_roots)) {}

Async<HttpResult> CurlHttpClient::send(HttpRequest request) {
  return send_with_curl(std::move(request), user_agent_, trusted_roots_);
}

}  // namespace zoda::http_client
