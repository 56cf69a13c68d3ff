#include "core/program_status.h"

#include <array>

#include <simdutf.h>

#include "support/text.h"

namespace mirvo_core::program_status {

namespace {

constexpr size_t status_max_key = 16;
constexpr size_t status_max_id = 128;
constexpr size_t status_max_id_segments = 8;
constexpr size_t status_max_id_segment = 32;
constexpr size_t status_max_app = 32;
constexpr size_t status_max_title = 256;
constexpr size_t status_max_title_decoded = 192;
constexpr size_t status_max_msg = 2732;

bool status_is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view status_trim(std::string_view s) {
  while (!s.empty() && status_is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && status_is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool status_is_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Letters, digits and "_.+-": an `id` segment and an `app` name.
bool status_is_name_byte(char c) { return status_is_alnum(c) || c == '_' || c == '.' || c == '+' || c == '-'; }

// The 69 bytes a value may hold: the name bytes plus ",", "/" and "=".
bool status_is_value_byte(char c) { return status_is_name_byte(c) || c == ',' || c == '/' || c == '='; }

bool status_all(std::string_view s, bool (*accept)(char)) {
  for (char c : s)
    if (!accept(c)) return false;
  return true;
}

// Calls `visit(trimmed key)` for every field that holds "=".
template <class Visit>
bool status_each_key(std::string_view payload, Visit visit) {
  for (;;) {
    const size_t colon = payload.find(':');
    const std::string_view field = payload.substr(0, colon);
    const size_t equals = field.find('=');
    if (equals != std::string_view::npos && !visit(status_trim(field.substr(0, equals)))) return false;
    if (colon == std::string_view::npos) return true;
    payload.remove_prefix(colon + 1);
  }
}

std::optional<Failure> status_check_id(std::string_view id) {
  if (id.size() > status_max_id) return Failure::TooLong;
  size_t segments = 0;
  for (;;) {
    const size_t slash = id.find('/');
    const std::string_view segment = id.substr(0, slash);
    if (++segments > status_max_id_segments) return Failure::TooLong;
    if (segment.empty()) return Failure::InvalidId;
    if (segment.size() > status_max_id_segment) return Failure::TooLong;
    if (!status_all(segment, status_is_name_byte)) return Failure::InvalidId;
    if (slash == std::string_view::npos) return std::nullopt;
    id.remove_prefix(slash + 1);
  }
}

// Every value of `key` at most `limit` bytes.
std::optional<Failure> status_check_lengths(std::string_view payload, std::string_view key, size_t limit) {
  ValueIterator values(payload, key);
  while (std::optional<std::string_view> value = values.next())
    if (value->size() > limit) return Failure::TooLong;
  return std::nullopt;
}

std::optional<std::string_view> status_last(std::string_view payload, std::string_view key) {
  ValueIterator values(payload, key);
  std::optional<std::string_view> last;
  while (std::optional<std::string_view> value = values.next()) last = value;
  return last;
}

std::optional<State> status_state_of(std::string_view word) {
  static constexpr std::array<std::string_view, 6> words = {"idle", "working", "done", "blocked", "error", "clear"};
  for (size_t i = 0; i < words.size(); ++i)
    if (words[i] == word) return static_cast<State>(i);
  return std::nullopt;
}

}  // namespace

std::string_view state_name(State state) {
  switch (state) {
    case State::Idle: return "idle";
    case State::Working: return "working";
    case State::Done: return "done";
    case State::Blocked: return "blocked";
    case State::Error: return "error";
    case State::Clear: return "clear";
  }
  return "idle";
}

std::string_view failure_name(Failure failure) {
  switch (failure) {
    case Failure::InvalidState: return "InvalidState";
    case Failure::InvalidId: return "InvalidId";
    case Failure::InvalidText: return "InvalidText";
    case Failure::TooLong: return "TooLong";
    case Failure::SequenceTooLong: return "SequenceTooLong";
  }
  return "InvalidState";
}

std::optional<std::string_view> ValueIterator::next() {
  while (!done_) {
    const size_t colon = rest_.find(':');
    const std::string_view field = rest_.substr(0, colon);
    if (colon == std::string_view::npos)
      done_ = true;
    else
      rest_.remove_prefix(colon + 1);
    const size_t equals = field.find('=');
    if (equals == std::string_view::npos || status_trim(field.substr(0, equals)) != key_) continue;
    const std::string_view value = status_trim(field.substr(equals + 1));
    if (status_all(value, status_is_value_byte)) return value;
  }
  return std::nullopt;
}

bool is_safe_utf8(std::string_view bytes) {
  if (!support::text::is_utf8(bytes)) return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 || c == 0x7F) return false;
    // U+0080 to U+009F are the only code points encoded as C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) < 0xA0) return false;
  }
  return true;
}

std::expected<std::string, Failure> decode_text(std::string_view encoded) {
  if (encoded.empty()) return std::string();
  size_t size = 0;
  if (encoded.back() == '=') {
    if (encoded.size() % 4 != 0) return std::unexpected(Failure::InvalidText);
    const size_t padding = encoded.size() >= 2 && encoded[encoded.size() - 2] == '=' ? 2 : 1;
    size = encoded.size() / 4 * 3 - padding;
  } else {
    const size_t rest = encoded.size() % 4;
    if (rest == 1) return std::unexpected(Failure::InvalidText);
    size = encoded.size() / 4 * 3 + (rest == 0 ? 0 : rest - 1);
  }
  if (size > max_decoded) return std::unexpected(Failure::TooLong);
  std::string out(simdutf::maximal_binary_length_from_base64(encoded.data(), encoded.size()), '\0');
  const simdutf::result r = simdutf::base64_to_binary(encoded.data(), encoded.size(), out.data());
  if (r.error != simdutf::error_code::SUCCESS) return std::unexpected(Failure::InvalidText);
  out.resize(r.count);
  if (!is_safe_utf8(out)) return std::unexpected(Failure::InvalidText);
  return out;
}

std::expected<std::variant<Report, Query>, Failure> parse(std::string_view payload, bool bel) {
  if (payload.size() > max_payload) return std::unexpected(Failure::SequenceTooLong);
  if (payload == "?") return Query{bel};

  if (!status_each_key(payload, [](std::string_view key) { return key.size() <= status_max_key; }))
    return std::unexpected(Failure::TooLong);
  ValueIterator ids(payload, "id");
  while (std::optional<std::string_view> id = ids.next())
    if (std::optional<Failure> failure = status_check_id(*id)) return std::unexpected(*failure);
  for (const auto& [key, limit] : {std::pair<std::string_view, size_t>{"app", status_max_app},
                                   {"title", status_max_title},
                                   {"msg", status_max_msg}})
    if (std::optional<Failure> failure = status_check_lengths(payload, key, limit)) return std::unexpected(*failure);
  if (std::optional<std::string_view> title = status_last(payload, "title")) {
    auto text = decode_text(*title);
    if (!text) return std::unexpected(text.error());
    if (text->size() > status_max_title_decoded) return std::unexpected(Failure::TooLong);
  }
  if (std::optional<std::string_view> message = status_last(payload, "msg")) {
    auto text = decode_text(*message);
    if (!text) return std::unexpected(text.error());
  }

  std::optional<std::string_view> word;
  ValueIterator states(payload, "state");
  while (std::optional<std::string_view> value = states.next())
    if (!value->empty()) word = value;
  const std::optional<State> state = word ? status_state_of(*word) : std::nullopt;
  if (!state) return std::unexpected(Failure::InvalidState);
  return Report{*state, payload};
}

Fields read_fields(const Report& report) {
  Fields fields;
  fields.state = report.state;
  const auto last = [&](std::string_view key) { return status_last(report.payload, key).value_or(""); };
  fields.id = last("id");
  if (const std::string_view app = last("app"); status_all(app, status_is_name_byte)) fields.app = app;
  fields.title = decode_text(last("title")).value_or("");
  if (fields.title.size() > status_max_title_decoded) fields.title.resize(status_max_title_decoded);
  fields.message = decode_text(last("msg")).value_or("");
  if (report.state == State::Blocked) {
    const std::string_view kind = last("kind");
    if (kind == "permission" || kind == "question" || kind == "auth") fields.kind = kind;
  }
  if (report.state == State::Working || report.state == State::Blocked) {
    const std::string_view progress = last("progress");
    if (!progress.empty() && status_all(progress, [](char c) { return c >= '0' && c <= '9'; })) {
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

std::string query_reply(bool bel) {
  std::string reply = "\x1b]7501;?:states=idle,working,done,blocked,error:kinds=permission,question,auth";
  reply += bel ? "\x07" : "\x1b\\";
  return reply;
}

}  // namespace mirvo_core::program_status
