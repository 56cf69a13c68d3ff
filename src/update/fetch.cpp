/*
 * Fetches texts and files over HTTP with one shared set of limits. Both fetch_text and download go
 * through get, which refuses an address that fetchable rejects, sends the request on the calling
 * thread and turns an unsuccessful answer into an error text. They differ in where the body goes:
 * fetch_text leaves it in the response, while download hands get a FileSink that writes and hashes
 * each chunk as it arrives. The certificate override is the state shared between calls, and each
 * request reads it afresh.
 */
#include "src/update/fetch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "src/core_bin/core_bin.h"
#include "src/update/sha256.h"
#include "support/error.h"
#include "support/text.h"
#include "zoda/platform/curl_http_client.h"

namespace mirvo_app::update {

namespace {

namespace http = zoda::http_client;

constexpr uint32_t text_timeout_ms = 30'000;
constexpr uint32_t fetch_redirects = 5;

// The override is read by whichever thread makes a request, so `pem` is touched only while `lock`
// is held.
struct TrustedRoots {
  std::mutex lock;
  std::optional<std::string> pem;
};

TrustedRoots& trusted_roots() {
  static TrustedRoots cell;
  return cell;
}

// Returns a copy, so the lock is released before the transfer starts and a slow download doesn't
// block set_trusted_roots.
std::optional<std::string> roots_now() {
  TrustedRoots& cell = trusted_roots();
  std::lock_guard hold(cell.lock);
  return cell.pem;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The host of an http(s) address, lower-cased and without brackets; none when it has no plain one.
std::optional<std::string> url_host(std::string_view rest) {
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return std::nullopt;  // no user names at all
  // A bracketed IPv6 host contains colons itself, so it must be handled before the port is cut
  // off: "[::1]:8080" gives "::1", where the cut at the first ":" would give "[".
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return lower_ascii(authority.substr(1, close - 1));
  }
  return lower_ascii(authority.substr(0, authority.find(':')));
}

std::string fetch_failure(std::string_view url, std::string_view why) {
  return std::string(url) + ": " + std::string(why);
}

// Runs a request on this thread: the client's transfer happens when its future is first polled.
http::HttpResult send_here(http::HttpRequest request) {
  http::CurlHttpClient client(std::nullopt, roots_now());
  return http::send_blocking(client, std::move(request));
}

// The request's answer when it is a success; else the error text for `url`.
std::expected<http::HttpResponse, std::string> get(std::string_view url, uint64_t limit, uint32_t timeout_ms,
                                                   std::shared_ptr<http::BodySink> sink) {
  if (!fetchable(url)) return std::unexpected(fetch_failure(url, "only https addresses are fetched, or http ones on this machine"));
  http::HttpRequest request{"GET", std::string(url), {}, {}};
  request.max_redirects = fetch_redirects;
  request.timeout_ms = timeout_ms;
  request.max_body_bytes = size_t(limit);
  // The check at the top sees only the first address; this setting extends the rule to the
  // addresses that redirects lead to.
  request.https_redirects_only = true;
  request.body_sink = std::move(sink);
  http::HttpResult answer = send_here(std::move(request));
  if (!answer) return std::unexpected(fetch_failure(url, answer.error()));
  // The status is tested before the size, so an error page that is also too large is reported by
  // its status.
  if (answer->status < 200 || answer->status > 299)
    return std::unexpected(fetch_failure(url, "the server answered " + std::to_string(answer->status)));
  if (answer->body_too_large)
    return std::unexpected(fetch_failure(url, "the answer is over " + std::to_string(limit) + " bytes"));
  return std::move(*answer);
}

// Writes what arrives into the file and hashes it on the way.
class FileSink final : public http::BodySink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  bool write(std::string_view bytes) override {
    // Hashing and counting come before the loop, because the loop consumes `bytes`. If a write
    // then fails, both values cover data that never reached the file, and download discards them.
    digest_.add(bytes);
    size_ += bytes.size();
    // One write may take only part of the chunk, so the loop goes on with the rest until nothing
    // is left; an interrupted call is repeated.
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The stored error must not be zero, since download reads zero as "no write failed"; EIO
        // stands in when errno has no value.
        error_ = errno ? errno : EIO;
        return false;
      }
      bytes.remove_prefix(size_t(n));
    }
    return true;
  }
  int error() const { return error_; }
  uint64_t size() const { return size_; }
  std::string hex() { return digest_.hex(); }

 private:
  int fd_;
  int error_ = 0;
  uint64_t size_ = 0;
  Sha256 digest_;
};

}  // namespace

std::string releases() {
  return core_bin::releases_base();
}

bool fetchable(std::string_view url) {
  // Rejects control characters, spaces, backslashes and non-ASCII bytes. The cast matters where
  // char is signed: a byte such as 0xc3 would be negative there and the upper bound would miss it.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f || c == '\\') return false;
  // Without "://" the scheme here is the whole text. The next line must reject that case before
  // `scheme.size() + 3` is used as an offset, since substr throws when the offset lies past the
  // end.
  const std::string scheme = lower_ascii(url.substr(0, url.find("://")));
  if (url.find("://") == std::string_view::npos) return false;
  std::optional<std::string> host = url_host(url.substr(scheme.size() + 3));
  if (!host || host->empty()) return false;
  if (scheme == "https") return true;
  return scheme == "http" && (*host == "127.0.0.1" || *host == "::1" || *host == "localhost");
}

std::expected<std::string, std::string> fetch_text(std::string_view url, size_t limit) {
  auto answer = get(url, limit, text_timeout_ms, nullptr);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!support::text::is_utf8(answer->body)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return std::move(answer->body);
}

std::expected<Download, std::string> download(std::string_view url, const std::string& file, uint64_t limit,
                                              uint32_t timeout_ms) {
  // O_EXCL makes an existing file an error instead of overwriting it. This failure returns before
  // the unlink below, so a file that was already there is left alone.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(file + ": " + support::Error::os(errno).message());
  auto sink = std::make_shared<FileSink>(fd);
  auto answer = get(url, limit, timeout_ms, sink);
  // Closed before anything is judged, so the descriptor is released on success and failure alike.
  // The result is kept because a write error may surface only at close.
  const int closed = ::close(fd) == 0 ? 0 : errno;
  std::string why;
  // A failed write also stops the transfer, so the sink's error is looked at first: it gives the
  // file and the system's reason, where the request's error would hide them.
  if (sink->error()) why = file + ": " + support::Error::os(sink->error()).message();
  else if (!answer) why = std::move(answer.error());
  else if (closed) why = file + ": " + support::Error::os(closed).message();
  if (!why.empty()) {
    ::unlink(file.c_str());
    return std::unexpected(std::move(why));
  }
  return Download{sink->size(), sink->hex()};
}

void set_trusted_roots(std::optional<std::string> pem) {
  TrustedRoots& cell = trusted_roots();
  std::lock_guard hold(cell.lock);
  cell.pem = std::move(pem);
}

}  // namespace mirvo_app::update
