#include "core/program_status.h"

#include <algorithm>
#include <array>

#include "terminal/stream/osc_encoding.h"
#include "terminal/stream/osc_program_status.h"

namespace mirvo_core::program_status {

namespace {

namespace library = terminal::osc::parsers::program_status;

// The library's states, numbered alike.
static_assert(static_cast<int>(State::Idle) == static_cast<int>(terminal::osc::ProgramState::idle));
static_assert(static_cast<int>(State::Working) == static_cast<int>(terminal::osc::ProgramState::working));
static_assert(static_cast<int>(State::Done) == static_cast<int>(terminal::osc::ProgramState::done));
static_assert(static_cast<int>(State::Blocked) == static_cast<int>(terminal::osc::ProgramState::blocked));
static_assert(static_cast<int>(State::Error) == static_cast<int>(terminal::osc::ProgramState::error));
static_assert(static_cast<int>(State::Clear) == static_cast<int>(terminal::osc::ProgramState::clear));

// Letters, digits and "_.+-".
bool status_is_name_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '+' || c == '-';
}

std::string_view status_last(std::string_view payload, std::string_view key) {
  terminal::osc::kitty_metadata::ValueIterator values(payload, key);
  std::string_view last;
  while (std::optional<std::string_view> value = values.next()) last = *value;
  return last;
}

std::string status_decoded(std::string_view encoded) {
  std::array<uint8_t, library::max_decoded> buffer;
  auto text = library::decodeText(encoded, buffer);
  return text ? std::string(*text) : std::string();
}

}  // namespace

std::string_view state_name(State state) {
  return library::state_name(static_cast<terminal::osc::ProgramState>(state));
}

Fields read_fields(const Report& report) {
  Fields fields;
  fields.state = report.state;
  const auto last = [&](std::string_view key) { return status_last(report.payload, key); };
  fields.id = last("id");
  if (const std::string_view app = last("app"); std::all_of(app.begin(), app.end(), status_is_name_byte)) fields.app = app;
  fields.title = status_decoded(last("title"));  // validation kept it within 192 bytes
  fields.message = status_decoded(last("msg"));
  if (report.state == State::Blocked) {
    const std::string_view kind = last("kind");
    if (kind == "permission" || kind == "question" || kind == "auth") fields.kind = kind;
  }
  if (report.state == State::Working || report.state == State::Blocked) {
    const std::string_view progress = last("progress");
    if (!progress.empty() && std::all_of(progress.begin(), progress.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      unsigned value = 0;
      for (char c : progress) {
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 100) break;
      }
      if (value <= 100) fields.progress = static_cast<uint8_t>(value);
    }
  }
  return fields;
}

}  // namespace mirvo_core::program_status
