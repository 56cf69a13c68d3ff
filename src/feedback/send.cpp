/*
 * Checks a draft and its screenshots, then posts them from a detached thread and reports back
 * through a oneshot channel. send runs every check on the calling thread, and a failed check
 * settles at once without starting the worker. The worker calls the blocking post, deletes the
 * shots if the feedback was accepted, and only then sends the outcome to the waiting coroutine.
 * Every failure arrives as a sentence for the person, whether it came from a check, the network or
 * the server's status.
 */
#include "src/feedback/send.h"

#include <fmt/core.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#include "src/build_info/build_info.h"
#include "src/feedback/shots.h"
#include "src/feedback/validate.h"
#include "src/persist/persist.h"
#include "src/telemetry/files.h"
#include "src/telemetry/report.h"
#include "zoda/async/oneshot.h"
#include "zoda/platform/curl_http_client.h"

namespace mirvo_app::feedback {

namespace {

namespace http = zoda::http_client;

constexpr uint32_t send_timeout_ms = 60'000;
constexpr size_t send_answer_limit = 64 * 1024;

std::string send_unreachable() { return "Couldn't reach the feedback server. Check your connection and try again."; }

std::string send_answer_text(uint16_t status) {
  switch (status) {
    case 400: return "The server couldn't accept this feedback. Check the message and email.";
    case 413: return "The feedback is too large. Shorten the message or remove a screenshot.";
    case 429: return "Too many, try in a minute.";
    case 503: return "Not taking feedback right now. Try again later.";
    default: return "The feedback server returned an unexpected answer. Try again later.";
  }
}

// A multipart/form-data body under a boundary none of its parts holds.
struct SendForm {
  std::string boundary;
  std::string body;
};

// Reads all files before building anything, so one unreadable or oversized screenshot yields
// nothing rather than a partial form.
std::optional<SendForm> send_form(std::string_view feedback, const std::vector<std::string>& screenshots) {
  std::vector<std::string> files;
  for (const std::string& path : screenshots) {
    auto bytes = persist::read_file(path, max_shot_bytes);
    if (!bytes) return std::nullopt;
    files.push_back(std::move(*bytes));
  }
  std::string boundary;
  auto used = [&](std::string_view text) { return text.find(boundary) != std::string_view::npos; };
  // The boundary is "mirvo-" and 32 hex digits, drawn again if it occurs in the JSON or in any
  // file, since a match inside a part would end that part early.
  do {
    boundary = fmt::format("mirvo-{:016x}{:016x}", telemetry::random_u64(), telemetry::random_u64());
  } while (used(feedback) || std::ranges::any_of(files, used));
  SendForm form{boundary, {}};
  std::string& out = form.body;
  out += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"feedback\"\r\n";
  out += "Content-Type: application/json\r\n\r\n";
  out += feedback;
  // The line break before each boundary belongs to the delimiter, not to the part ahead of it, so
  // the JSON and image bytes arrive unchanged.
  for (size_t i = 0; i < files.size(); ++i) {
    const std::filesystem::path path(screenshots[i]);
    // attach names its files .png or .jpg, so whatever is not .png is labelled JPEG.
    const bool png = path.extension() == ".png";
    out += "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"" +
           path.filename().string() + "\"\r\n";
    out += png ? "Content-Type: image/png\r\n\r\n" : "Content-Type: image/jpeg\r\n\r\n";
    out += files[i];
  }
  out += "\r\n--" + boundary + "--\r\n";
  return form;
}

zoda::Async<SendResult> send_settle(std::string failure) { co_return std::unexpected(std::move(failure)); }

zoda::Async<SendResult> send_wait(zoda::oneshot::Receiver<SendResult> outcome) {
  // An empty result means the sender was destroyed without sending, which happens when the worker
  // thread could not start.
  std::optional<SendResult> result = co_await outcome;
  if (!result) co_return std::unexpected(std::string("The feedback request was lost."));
  co_return std::move(*result);
}

}  // namespace

std::optional<std::string> endpoint() {
  return telemetry::service_address("MIRVO_FEEDBACK_URL", build_info::feedback_service(), "/v1/feedback");
}

std::expected<void, std::string> post(const std::string& url, std::string_view body,
                                      const std::vector<std::string>& screenshots,
                                      std::shared_ptr<http::HttpClient> client) {
  http::HttpRequest request;
  request.method = "POST";
  request.url = url;
  // No wait for a "100 Continue" the service may never send.
  request.headers = {{"Expect", ""}};
  if (screenshots.empty()) {
    request.headers.emplace_back("content-type", "application/json");
    request.body = std::string(body);
  } else {
    // The files are read again here, after send has checked them, so one deleted in between is
    // still reported.
    std::optional<SendForm> form = send_form(body, screenshots);
    if (!form) return std::unexpected(std::string("A screenshot is gone. Remove it and add it again."));
    request.headers.emplace_back("content-type", "multipart/form-data; boundary=" + form->boundary);
    request.body = std::move(form->body);
  }
  // Redirects are not followed, so the feedback goes only to the address given.
  request.max_redirects = 0;
  request.timeout_ms = send_timeout_ms;
  request.max_body_bytes = send_answer_limit;
  if (!client) client = std::make_shared<zoda::CurlHttpClient>();
  http::HttpResult answer = http::send_blocking(*client, std::move(request));
  // Status 0 counts as no answer at all and gets the same text as a failed request.
  if (!answer || answer->status == 0) return std::unexpected(send_unreachable());
  // Only 204 is success; even a 200 falls through to the "unexpected answer" text.
  if (answer->status == 204) return {};
  return std::unexpected(send_answer_text(answer->status));
}

zoda::Async<SendResult> send(support::json::Value draft, std::vector<std::string> references,
                             std::shared_ptr<http::HttpClient> client) {
  if (auto checked = validate(draft); !checked) return send_settle(std::move(checked.error()));
  const support::json::Value* images = draft.find("images");
  // The draft's count must equal the references actually passed: a draft that says 2 with one
  // reference is refused, so what was previewed matches what is sent.
  if (references.size() > max_shots || !images || !images->is_integer() || images->as_u64() != references.size())
    return send_settle("Up to 3 screenshots.");
  std::vector<std::string> paths;
  for (const std::string& reference : references) {
    // Each reference becomes a path inside the shots folder here, and the first bad one stops the
    // whole send.
    auto path = shot_file(reference);
    if (!path) return send_settle(std::move(path.error()));
    paths.push_back(std::move(*path));
  }
  std::optional<std::string> url = endpoint();
  if (!url) return send_settle(send_unreachable());
  auto [sender, receiver] = zoda::oneshot::channel<SendResult>();
  try {
    // The closure owns everything the worker needs, because send returns while the post is still
    // running.
    std::thread([sender = std::move(sender), url = std::move(*url), draft = std::move(draft), paths = std::move(paths),
                 client = std::move(client)]() mutable {
      SendResult sent = post(url, support::json::to_string(draft), paths, std::move(client));
      // Shots are cleared only after acceptance, so a failed send leaves them in place for another
      // try with the same references. Clearing before the outcome is sent means they are gone when
      // the form hears of success.
      if (sent) clear_shots();
      std::move(sender).send(std::move(sent));
    }).detach();
  } catch (const std::system_error&) {
    // The thread never started: its sender went with the closure, and the wait hears so.
  }
  return send_wait(std::move(receiver));
}

}  // namespace mirvo_app::feedback
