/*
 * Validates program status payloads and turns them into a ProgramStatus or the first error met.
 * The checks run from cheap to costly: total length, the "?" query, key lengths, ids, encoded
 * lengths, then decoding of the texts and finally the state word. Decoding serves validation only:
 * the result carries the raw payload, so a reader that wants a title or message calls decodeText
 * with a buffer of its own. The two-argument parse wraps this for the OSC dispatcher, logging
 * failures and filling the command only on success.
 */
#include "terminal/stream/osc_program_status.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "terminal/stream/osc_encoding.h"
#include "terminal/stream/osc_parsers.h"
#include "terminal/stream/stream_log.h"

namespace terminal::osc::parsers::program_status {
namespace {

using kitty_metadata::ValueIterator;

constexpr size_t status_max_key = 16;
constexpr size_t status_max_id = 128;
// The segment limits do not imply the total: four full segments with their slashes take 4*32+3 =
// 131 bytes, already over 128.
constexpr size_t status_max_id_segments = 8;
constexpr size_t status_max_id_segment = 32;
constexpr size_t status_max_app = 32;
constexpr size_t status_max_title = 256;
// Padded base64 of 2048 bytes is 683 blocks of 4 characters, which is 2732; in the same way 192
// bytes of title take 64 blocks, or 256.
constexpr size_t status_max_msg = 2732;

// Letters, digits and "_.+-": the bytes of an `id` segment.
bool status_is_segment_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '+' || c == '-';
}

// Every field holding '=' has a trimmed key of at most 16 bytes, known or not.
bool status_keys_fit(std::string_view payload) {
  // ValueIterator yields the fields of one known key, so the limit on unknown keys needs this walk
  // over all fields.
  for (;;) {
    const size_t colon = payload.find(':');
    const std::string_view field = payload.substr(0, colon);
    const size_t equals = field.find('=');
    if (equals != std::string_view::npos && kitty_metadata::trim(field.substr(0, equals)).size() > status_max_key) {
      return false;
    }
    if (colon == std::string_view::npos) return true;
    payload.remove_prefix(colon + 1);
  }
}

std::optional<StatusError> status_check_id(std::string_view id) {
  if (id.size() > status_max_id) return StatusError::TooLong;
  size_t segments = 0;
  for (;;) {
    const size_t slash = id.find('/');
    const std::string_view segment = id.substr(0, slash);
    if (++segments > status_max_id_segments) return StatusError::TooLong;
    // A leading, trailing or doubled '/' shows up here as an empty segment, as does an empty id.
    if (segment.empty()) return StatusError::InvalidId;
    if (segment.size() > status_max_id_segment) return StatusError::TooLong;
    for (char c : segment) {
      // The ids come from ValueIterator, which has already passed over values with bytes outside
      // its alphabet, so ',' and '=' are what can fail here.
      if (!status_is_segment_byte(c)) return StatusError::InvalidId;
    }
    if (slash == std::string_view::npos) return std::nullopt;
    id.remove_prefix(slash + 1);
  }
}

bool status_values_fit(std::string_view payload, std::string_view key, size_t limit) {
  ValueIterator values(payload, key);
  // Every occurrence is measured, so an overlong value fails the report even when a later field of
  // the same key replaces it.
  while (std::optional<std::string_view> value = values.next()) {
    if (value->size() > limit) return false;
  }
  return true;
}

std::optional<std::string_view> status_last(std::string_view payload, std::string_view key) {
  ValueIterator values(payload, key);
  std::optional<std::string_view> last;
  while (std::optional<std::string_view> value = values.next()) last = value;
  return last;
}

// The index is the numeric value of ProgramState, both in parse and in state_name, so the order
// must follow the enum. state_name returns `data()` as a C string, which needs entries made from
// literals.
constexpr std::array<std::string_view, 6> status_words = {"idle", "working", "done", "blocked", "error", "clear"};

}  // namespace

const char* error_name(StatusError error) {
  switch (error) {
    case StatusError::InvalidState: return "InvalidState";
    case StatusError::InvalidId: return "InvalidId";
    case StatusError::InvalidText: return "InvalidText";
    case StatusError::TooLong: return "TooLong";
    case StatusError::SequenceTooLong: return "SequenceTooLong";
  }
  return "InvalidState";
}

const char* state_name(ProgramState state) {
  const auto i = static_cast<size_t>(state);
  return i < status_words.size() ? status_words[i].data() : "clear";
}

Expected<std::string_view, StatusError> decodeText(std::string_view encoded, std::span<uint8_t, max_decoded> out) {
  const std::optional<size_t> size = encoding::base64_decoded_size(encoded);
  if (!size) return Unexpected(StatusError::InvalidText);
  // 2731 unpadded characters imply 682*3+2 = 2048 bytes and pass; 2732 without '=' imply 2049 and
  // are too long.
  if (*size > max_decoded) return Unexpected(StatusError::TooLong);
  // The decoder may write up to a whole block past the implied size before it knows better.
  uint8_t scratch[max_decoded + 3];
  if (encoding::base64_max_length(encoded) > sizeof scratch) return Unexpected(StatusError::TooLong);
  const std::optional<size_t> written = encoding::base64_decode_exact(encoded, scratch);
  if (!written) return Unexpected(StatusError::InvalidText);
  std::copy_n(scratch, *written, out.data());
  // The view points into `out`, so it lasts only as long as that buffer and until the next decode
  // into it.
  const std::string_view text(reinterpret_cast<const char*>(out.data()), *written);
  if (!encoding::isSafeUtf8(text)) return Unexpected(StatusError::InvalidText);
  return text;
}

Expected<ProgramStatus, StatusError> parse(std::string_view payload) {
  if (payload.size() > max_payload) return Unexpected(StatusError::SequenceTooLong);
  if (payload == "?") return ProgramStatus{true, {}, ProgramState::clear};

  if (!status_keys_fit(payload)) return Unexpected(StatusError::TooLong);
  ValueIterator ids(payload, "id");
  while (std::optional<std::string_view> id = ids.next()) {
    if (std::optional<StatusError> failure = status_check_id(*id)) return Unexpected(*failure);
  }
  if (!status_values_fit(payload, "app", status_max_app) || !status_values_fit(payload, "title", status_max_title) ||
      !status_values_fit(payload, "msg", status_max_msg)) {
    return Unexpected(StatusError::TooLong);
  }
  // One buffer serves both texts, since the title is finished with before the message overwrites
  // it.
  std::array<uint8_t, max_decoded> text;
  if (std::optional<std::string_view> title = status_last(payload, "title")) {
    auto decoded = decodeText(*title, text);
    if (!decoded) return Unexpected(decoded.error());
    if (decoded->size() > max_title) return Unexpected(StatusError::TooLong);
  }
  if (std::optional<std::string_view> message = status_last(payload, "msg")) {
    auto decoded = decodeText(*message, text);
    if (!decoded) return Unexpected(decoded.error());
  }

  std::optional<std::string_view> word;
  ValueIterator states(payload, "state");
  while (std::optional<std::string_view> value = states.next()) {
    // An empty value does not displace an earlier word: "state=done:state=" is still done.
    if (!value->empty()) word = value;
  }
  if (word) {
    for (size_t i = 0; i < status_words.size(); ++i) {
      if (status_words[i] == *word) return ProgramStatus{false, payload, static_cast<ProgramState>(i)};
    }
  }
  return Unexpected(StatusError::InvalidState);
}

}  // namespace terminal::osc::parsers::program_status

namespace terminal::osc::parsers {

bool program_status::parse(std::string_view payload, Command& out) {
  // One argument selects the validating overload, not this function again.
  auto parsed = parse(payload);
  if (!parsed) {
    if (parsed.error() == StatusError::SequenceTooLong) {
      stream_log::warn_value("osc", "OSC 7501 sequence too long len=", payload.size());
    } else {
      stream_log::warn_sequence("osc", std::string("invalid OSC 7501 report err=error.") + error_name(parsed.error()), {});
    }
    return false;
  }
  out.kind = Kind::program_status;
  out.status = *parsed;
  return true;
}

}  // namespace terminal::osc::parsers
