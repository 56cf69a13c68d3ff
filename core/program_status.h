// Program status reports (OSC 7501): how a program running in a terminal, typically a coding
// agent, tells what it is doing. The terminal library validates each report as it parses the
// output; the core reads the fields of a valid report into the terminal's record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirvo_core::program_status {

// The report's state, in the order the terminal library numbers them.
enum class State : uint8_t { Idle, Working, Done, Blocked, Error, Clear };
std::string_view state_name(State state);

// A report that passed validation.
struct Report {
  State state;
  std::string_view payload;  // the whole payload (after "7501;"); the other fields are read from it
};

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

}  // namespace mirvo_core::program_status
