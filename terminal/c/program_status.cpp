// The program-status adapter: an OSC 7501 report reaches the callback as a record whose fields
// are read from the report's "key=value:key=value" text. A key given more than once counts
// with its last well-formed value; a field that does not pass its rule is left empty.
#include <algorithm>

#include "terminal/c/terminal.h"

namespace terminal::c {
namespace {

namespace st = stream_terminal;

constexpr size_t status_max_title = 192;
constexpr size_t status_max_message = 2048;

bool status_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view status_trim(std::string_view s) {
  while (!s.empty() && status_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && status_space(s.back())) s.remove_suffix(1);
  return s;
}

bool status_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The bytes a report's values may hold; a value with any other byte is passed over.
bool status_value_byte(char c) {
  return status_alnum(c) || c == '_' || c == '.' || c == '+' || c == '-' || c == ',' || c == '/' || c == '=';
}

// The bytes an application name may hold.
bool status_app_byte(char c) { return status_alnum(c) || c == '_' || c == '.' || c == '+' || c == '-'; }

template <class Pred>
bool status_all(std::string_view s, Pred pred) {
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

// The last well-formed value of `key` among the fields, or none.
std::optional<std::string_view> status_last(std::string_view payload, std::string_view key) {
  std::optional<std::string_view> last;
  for (size_t pos = 0; pos <= payload.size();) {
    const size_t colon = payload.find(':', pos);
    const size_t end = colon == std::string_view::npos ? payload.size() : colon;
    const std::string_view field = payload.substr(pos, end - pos);
    pos = end + 1;
    const size_t eq = field.find('=');
    if (eq == std::string_view::npos || status_trim(field.substr(0, eq)) != key) continue;
    const std::string_view value = status_trim(field.substr(eq + 1));
    if (status_all(value, status_value_byte)) last = value;
  }
  return last;
}

int status_sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Text that may be shown as it is: valid UTF-8 without C0 controls, DEL or C1 controls.
bool status_safe_text(std::string_view s) {
  if (!stream::detail::valid_utf8(s)) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b < 0x20 || b == 0x7F) return false;
    // U+0080 to U+009F are the two bytes C2 80 to C2 9F.
    if (b == 0xC2 && i + 1 < s.size() && static_cast<uint8_t>(s[i + 1]) < 0xA0) return false;
  }
  return true;
}

// Base64 text, padded (when it ends with '=') or not, decoded into `out`: the decoded length,
// or none when it is not base64, does not fit `room` bytes, or is not safe text.
std::optional<size_t> status_decode_text(std::string_view text, uint8_t* out, size_t room) {
  size_t pad = 0;
  if (!text.empty() && text.back() == '=') {
    if (text.size() % 4 != 0) return std::nullopt;
    while (pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    if (pad > 2) return std::nullopt;
  } else if (text.size() % 4 == 1) {
    return std::nullopt;
  }
  const std::string_view body = text.substr(0, text.size() - pad);
  const size_t rest = body.size() % 4;
  const size_t decoded = body.size() / 4 * 3 + (rest != 0 ? rest - 1 : 0);
  if (decoded > room) return std::nullopt;
  uint32_t acc = 0;
  int bits = 0;
  size_t written = 0;
  for (char c : body) {
    const int v = status_sextet(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[written++] = static_cast<uint8_t>(acc >> bits);
    }
  }
  if (!status_safe_text(std::string_view(reinterpret_cast<const char*>(out), written))) return std::nullopt;
  return written;
}

// The decoded text of the last `key` value, cut to `keep` bytes; empty when there is none or it
// does not decode.
dededoz_string status_text(std::string_view payload, std::string_view key, uint8_t* buf, size_t keep) {
  std::optional<std::string_view> value = status_last(payload, key);
  if (!value) return c_string(std::string_view{});
  const std::optional<size_t> n = status_decode_text(*value, buf, status_max_message);
  if (!n) return c_string(std::string_view{});
  return c_string(std::span<const uint8_t>(buf, std::min(*n, keep)));
}

uint32_t status_kind(std::string_view payload) {
  const std::optional<std::string_view> kind = status_last(payload, "kind");
  if (kind == "permission") return 1;
  if (kind == "question") return 2;
  if (kind == "auth") return 3;
  return 0;
}

// A percentage written with digits only, at most 100; 255 otherwise.
uint8_t status_progress(std::string_view payload) {
  const std::optional<std::string_view> text = status_last(payload, "progress");
  if (!text || text->empty()) return 255;
  uint32_t v = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return 255;
    v = std::min<uint32_t>(v * 10 + static_cast<uint32_t>(c - '0'), 1000);
  }
  return v <= 100 ? static_cast<uint8_t>(v) : 255;
}

}  // namespace

void Effects::programStatusTrampoline(Handler& h, const st::ProgramStatusReport& report) {
  dededoz_terminal t = handle_of(h);
  if (!t->callbacks.program_status) return;
  const std::string_view payload = report.payload;
  const bool blocked = report.state == st::ProgramState::blocked;
  const bool busy = blocked || report.state == st::ProgramState::working;

  dededoz_program_status record{};
  record.size = sizeof(record);
  record.state = static_cast<uint32_t>(report.state);
  record.kind = blocked ? status_kind(payload) : 0;
  record.progress = busy ? status_progress(payload) : 255;
  record.id = c_string(status_last(payload, "id").value_or(std::string_view{}));
  const std::string_view app = status_last(payload, "app").value_or(std::string_view{});
  record.app = c_string(status_all(app, status_app_byte) ? app : std::string_view{});
  uint8_t title[status_max_message];
  uint8_t message[status_max_message];
  record.title = status_text(payload, "title", title, status_max_title);
  record.message = status_text(payload, "msg", message, status_max_message);
  t->callbacks.program_status(t, t->user_data, &record);
}

}  // namespace terminal::c
