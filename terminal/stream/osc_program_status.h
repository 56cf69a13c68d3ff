// Program status reports (OSC 7501): how a program running in a terminal, typically a coding
// agent, tells what it is doing. The wire form is ESC ] 7501 ; payload, ended by BEL or ST. The
// payload is "?" (which states and kinds does the terminal understand?) or a report made of
// `key=value` fields separated by ':':
//
//   state   idle, working, done, blocked, error or clear (required; the last well-formed one counts)
//   id      1 to 8 segments joined by '/', each 1 to 32 bytes of letters, digits and "_.+-";
//           at most 128 bytes
//   app     at most 32 bytes
//   title   base64 of escape-code-safe UTF-8, at most 256 bytes encoded and 192 decoded
//   msg     the same, at most 2,732 bytes encoded and 2,048 decoded
//   kind    permission, question or auth (read with state blocked)
//   progress 0 to 100 (read with states working and blocked)
//
// Keys are at most 16 bytes; values hold only letters, digits and "_.+-,/=" (others are passed
// over as if absent). A report that breaks a rule is dropped whole. This is the one definition
// of the format: whoever reads reports validates them here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "terminal/expected.h"
#include "terminal/stream/osc.h"

namespace terminal::osc::parsers::program_status {

enum class StatusError : uint8_t {
  InvalidState,     // no `state`, or not one of the six words
  InvalidId,        // an empty `id` segment, or one holding ',' or '='
  InvalidText,      // `title` or `msg` that is not base64 of escape-code-safe UTF-8
  TooLong,          // a key, `id`, `app`, `title` or `msg` over its limit
  SequenceTooLong,  // a payload over max_payload bytes
};
const char* error_name(StatusError error);

// The longest payload (the bytes after "7501;") that is looked at.
inline constexpr size_t max_payload = 4087;
// The most bytes a `title` or `msg` may decode to, and the most a title may keep.
inline constexpr size_t max_decoded = 2048;
inline constexpr size_t max_title = 192;

// The answer to a capability query, between ESC ] and the query's own terminator. It does
// not list `clear`, which needs no support from the reader.
inline constexpr std::string_view capability_reply =
    "7501;?:states=idle,working,done,blocked,error:kinds=permission,question,auth";

// Validates a payload: a query, or a report with its state and the whole payload.
Expected<ProgramStatus, StatusError> parse(std::string_view payload);

// A `title` or `msg` value: padded base64 when it ends in '=', else unpadded; the decoded text
// lands in `out` and must be escape-code-safe UTF-8. The empty value is the empty text.
Expected<std::string_view, StatusError> decodeText(std::string_view encoded, std::span<uint8_t, max_decoded> out);

const char* state_name(ProgramState state);

}  // namespace terminal::osc::parsers::program_status
