/*
 * Checks a draft's message before its email and returns at the first failure, so a draft with both
 * wrong is told only about the message.
 */
#include "src/feedback/validate.h"

#include "src/settings/text.h"

namespace mirvo_app::feedback {

namespace {

// UTF-16 code units of UTF-8 text: one per character, two past the Basic Multilingual Plane.
size_t validate_utf16_length(std::string_view text) {
  size_t units = 0;
  for (unsigned char c : text) {
    // Continuation bytes (10xxxxxx) add nothing, so "é" (C3 A9) counts 1, while an emoji's lead
    // byte F0 passes both tests and counts 2.
    if ((c & 0xC0) != 0x80) ++units;  // a character starts here
    if (c >= 0xF0) ++units;           // and needs a surrogate pair
  }
  return units;
}

bool validate_plain_address(std::string_view address) {
  const size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  // With the '@' last, this is an empty view, which the dot test then refuses.
  const std::string_view domain = address.substr(at + 1);
  const size_t dot = domain.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == domain.size()) return false;
  if (domain.find('@') != std::string_view::npos) return false;
  if (address.size() > max_email_bytes) return false;
  return !settings::has_white_space(address);
}

}  // namespace

std::expected<void, std::string> validate(const support::json::Value& draft) {
  const support::json::Value* message = draft.find("message");
  if (!message || !message->is_string() || message->as_string()->empty())
    return std::unexpected(std::string("Write a message first."));
  if (validate_utf16_length(*message->as_string()) > max_message_units)
    return std::unexpected(std::string("Keep the message to 4000 characters."));
  const support::json::Value* email = draft.find("email");
  if (!email || !email->is_string()) return {};
  if (!validate_plain_address(*email->as_string()))
    return std::unexpected(std::string("Enter a plain email address, or leave it blank."));
  return {};
}

}  // namespace mirvo_app::feedback
