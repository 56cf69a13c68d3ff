// Program status reports (OSC 7501): how a program running in a terminal, typically a coding
// agent, tells what it is doing. The wire form is ESC ] 7501 ; payload, ended by BEL or ST; the
// payload is "?" (which states and kinds does the terminal understand?) or a report made of
// `key=value` fields separated by ":".
//
// This validates a payload exactly as the terminal library will, so that the check can move
// into the library's parser unchanged, and reads the fields a valid report carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace mirvo_core::program_status {

enum class State : uint8_t { Idle, Working, Done, Blocked, Error, Clear };
std::string_view state_name(State state);

enum class Failure : uint8_t {
  InvalidState,     // no `state`, or not one of the six words
  InvalidId,        // an empty `id` segment, or one holding a byte outside its alphabet
  InvalidText,      // `title` or `msg` that is not base64 of escape-code-safe UTF-8
  TooLong,          // a key, `id`, `app`, `title` or `msg` over its limit
  SequenceTooLong,  // a payload over max_payload bytes
};
// "InvalidState", ...
std::string_view failure_name(Failure failure);

// The longest payload (after "7501;") that is looked at.
inline constexpr size_t max_payload = 4087;
// The most bytes a `title` or `msg` may decode to.
inline constexpr size_t max_decoded = 2048;

struct Report {
  State state;
  std::string_view payload;  // the whole payload; the other fields are read from it again
};
struct Query {
  bool bel = true;  // the query ended with BEL (else ST): the reply ends the same way
};

// Validates a payload (the bytes after "7501;").
[[nodiscard]] std::expected<std::variant<Report, Query>, Failure> parse(std::string_view payload, bool bel);

// The values of one key, in order: each field "key=value" whose trimmed key is `key` yields its
// trimmed value; a value with a byte outside the value alphabet is passed over.
class ValueIterator {
 public:
  ValueIterator(std::string_view payload, std::string_view key) : rest_(payload), key_(key) {}
  std::optional<std::string_view> next();

 private:
  std::string_view rest_;
  std::string_view key_;
  bool done_ = false;
};

// A base64 text field: padded when it ends in "=", else unpadded; at most max_decoded bytes;
// the text must be escape-code-safe UTF-8. The empty value is the empty text.
[[nodiscard]] std::expected<std::string, Failure> decode_text(std::string_view encoded);

// Valid UTF-8 without C0 controls, DEL or C1 controls.
bool is_safe_utf8(std::string_view bytes);

// What a valid report says. Of repeated keys the last counts. `kind` is read only in the blocked
// state and `progress` only when working or blocked (digits, at most 100); `app` only when every
// byte is a letter, digit, "_", ".", "+" or "-"; texts that do not decode are empty.
struct Fields {
  State state = State::Idle;
  std::string id;
  std::string app;
  std::string title;    // at most 192 bytes
  std::string message;  // `msg`
  std::string kind;     // "permission", "question" or "auth"
  std::optional<uint8_t> progress;
};
Fields read_fields(const Report& report);

// The answer to a capability query: ESC ] 7501;?:states=...:kinds=... and the query's terminator.
std::string query_reply(bool bel);

}  // namespace mirvo_core::program_status
