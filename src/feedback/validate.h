// The checks a feedback draft passes before anything is sent.
#pragma once

#include <expected>
#include <string>

#include "support/json.h"

namespace mirvo_app::feedback {

// The most a message may hold, in UTF-16 code units (the length a script sees), and an e-mail
// address, in bytes.
inline constexpr size_t max_message_units = 4000;
inline constexpr size_t max_email_bytes = 254;

// Success, or the first failure: "Write a message first.", "Keep the message to 4000
// characters." or "Enter a plain email address, or leave it blank." An `email` that is not a
// string passes.
std::expected<void, std::string> validate(const support::json::Value& draft);

}  // namespace mirvo_app::feedback
