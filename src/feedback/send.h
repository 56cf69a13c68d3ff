// Sending feedback: the draft's JSON alone, or a multipart form with the screenshots, posted to
// the feedback service on a worker thread of its own.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "zoda/async/async.h"

namespace zoda::http_client {
class HttpClient;
}

namespace mirvo_app::feedback {

// The service's address: MIRVO_FEEDBACK_URL when it is set to non-empty text, else the built-in
// one with the path "/v1/feedback". None when the variable names anything but an http or https
// address: then nothing can be sent.
std::optional<std::string> endpoint();

// Posts the body: as application/json without screenshots, else as a multipart form with the
// part "feedback" (the body, application/json) and one file part "image" per screenshot, in
// order. Blocking, at most about a minute. Success on 204; else one sentence for the person.
// `client`: the curl client when none.
std::expected<void, std::string> post(const std::string& url, std::string_view body,
                                      const std::vector<std::string>& screenshots,
                                      std::shared_ptr<zoda::http_client::HttpClient> client = nullptr);

// Checks the draft and its screenshot references, then posts it on a worker thread and deletes
// the screenshots once it was taken. Settles with success or the sentence that says why nothing
// was sent ("Up to 3 screenshots.", "The feedback request was lost.", the checks' and post's).
using SendResult = std::expected<void, std::string>;
zoda::Async<SendResult> send(support::json::Value draft, std::vector<std::string> references,
                             std::shared_ptr<zoda::http_client::HttpClient> client = nullptr);

}  // namespace mirvo_app::feedback
