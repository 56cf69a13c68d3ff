// Feedback drafts: the small JSON object a person (or an agent) reviews in full before anything
// is sent.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/json.h"

namespace mirvo_app::feedback {

// {"v": 1, "from", "message", "email", "app": {version, os, arch, channel}, "core": {version},
//  "layout", "images"}. `from` is "agent" only for exactly "agent"; the message and e-mail lose
// their surrounding white space (an empty e-mail is null); a layout other than the shipped ones
// is reported as "other".
support::json::Value draft(std::string_view message, std::string_view email, uint64_t images, std::string_view from,
                           std::string_view layout);

}  // namespace mirvo_app::feedback
