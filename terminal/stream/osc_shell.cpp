// Payload parsers of the commands that describe the shell's text and state: the working
// directory (OSC 7), hyperlinks (OSC 8), semantic prompt marks (OSC 133) and context signals
// (OSC 3008). Their values are data: nothing here interprets a path or a link.
#include <charconv>
#include <cstring>

#include "terminal/stream/osc_parsers.h"
#include "terminal/stream/stream_log.h"

namespace terminal::osc::parsers {

bool report_pwd::parse(std::string_view payload, Command& out) {
  // The payload is handed on as it came, and an empty one also makes a command.
  out.kind = Kind::working_directory;
  out.text = payload;
  return true;
}

bool hyperlink::parse(std::string_view payload, Command& out) {
  // The first ';' ends the options, so a link may itself contain ';'. The options are split at ':'
  // below.
  const size_t semicolon = payload.find(';');
  if (semicolon == std::string_view::npos) return false;
  std::string_view params = payload.substr(0, semicolon);
  const std::string_view uri = payload.substr(semicolon + 1);

  std::optional<std::string_view> id;
  for (;;) {
    const size_t colon = params.find(':');
    const std::string_view item = params.substr(0, colon);
    const size_t equals = item.find('=');
    // An item without '=' ends the options; later ones are not read.
    if (equals == std::string_view::npos) break;
    const std::string_view key = item.substr(0, equals);
    const std::string_view value = item.substr(equals + 1);
    if (key == "id") {
      // The last id with a value wins. An empty one counts as no id, so "id=;" still ends a link,
      // whereas "id=a;" is refused below.
      if (!value.empty()) id = value;
    } else {
      stream_log::warn_sequence("osc", "unknown hyperlink option: ", key);
    }
    if (colon == std::string_view::npos) break;
    params.remove_prefix(colon + 1);
  }

  if (uri.empty()) {
    // Ending a link names no link.
    if (id) return false;
    out.kind = Kind::link_end;
    return true;
  }
  out.kind = Kind::link_start;
  out.link = Link{uri, id};
  return true;
}

bool semantic_prompt::parse(std::string_view payload, Command& out) {
  if (payload.empty()) return false;
  PromptAction action;
  switch (payload[0]) {
    case 'L':
      // This is the one mark that takes no options, so even "L;" is refused.
      if (payload.size() != 1) return false;
      action = PromptAction::fresh_line;
      break;
    case 'A': action = PromptAction::fresh_line_new_prompt; break;
    case 'N': action = PromptAction::new_command; break;
    case 'P': action = PromptAction::prompt_start; break;
    case 'B': action = PromptAction::end_prompt_start_input; break;
    case 'I': action = PromptAction::end_prompt_start_input_terminate_eol; break;
    case 'C': action = PromptAction::end_input_start_output; break;
    case 'D': action = PromptAction::end_command; break;
    default: return false;
  }
  std::string_view options;
  if (payload.size() > 1) {
    // The letter must stand alone or be followed by ';', so "Ax" is refused while "A" and "A;"
    // both give empty options. The options are stored unread; option, readOption, command_line and
    // exit_code interpret them on demand.
    if (payload[1] != ';') return false;
    options = payload.substr(2);
  }
  out.kind = Kind::prompt_mark;
  out.prompt = PromptMark{action, options};
  return true;
}

std::optional<std::string_view> semantic_prompt::option(std::string_view options, std::string_view key) {
  for (;;) {
    const size_t semicolon = options.find(';');
    const std::string_view item = options.substr(0, semicolon);
    const size_t equals = item.find('=');
    // The first match wins, and only the first '=' splits: "cmdline=a=b" gives "a=b". When there
    // is no '=', npos makes the whole item the key. A value cannot contain ';', because items are
    // cut there first.
    if (item.substr(0, equals) == key) return equals == std::string_view::npos ? std::string_view{} : item.substr(equals + 1);
    if (semicolon == std::string_view::npos) return std::nullopt;
    options.remove_prefix(semicolon + 1);
  }
}

std::optional<PromptKind> semantic_prompt::readOption(std::string_view options) {
  for (;;) {
    const size_t semicolon = options.find(';');
    const std::string_view item = options.substr(0, semicolon);
    // An item that passes this test is either a bare "k" or starts with "k=", so a size of 3 means
    // that index 2 is the single letter.
    if (item.substr(0, item.find('=')) == "k") {
      // The first k decides, and only as exactly k=<letter>.
      if (item.size() != 3) return std::nullopt;
      switch (item[2]) {
        case 'i': return PromptKind::initial;
        case 'r': return PromptKind::right;
        case 'c': return PromptKind::continuation;
        case 's': return PromptKind::secondary;
        default: return std::nullopt;
      }
    }
    if (semicolon == std::string_view::npos) return std::nullopt;
    options.remove_prefix(semicolon + 1);
  }
}

namespace {

// Shell quoting's backslash escapes; false on any other escape or a backslash at the end.
bool prompt_unescape(std::string_view text, char* out, size_t& length) {
  // Each escape turns two bytes into one and other bytes are copied, so the output is never longer
  // than `text`. On failure `out` may already hold part of the result, and the caller must
  // disregard `length`.
  length = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      if (++i == text.size()) return false;
      switch (text[i]) {
        case 'e': c = '\x1b'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'v': c = '\v'; break;
        case ' ': case '"': case '$': case '\'': case '\\': c = text[i]; break;
        default: return false;
      }
    }
    out[length++] = c;
  }
  return true;
}

int prompt_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool prompt_percent_decode(std::string_view text, char* out, size_t& length) {
  length = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out[length++] = text[i];
      continue;
    }
    // A missing digit at the end of the text counts as -1, the same as a character that is not
    // hexadecimal, so "%4" and "%zz" both fail. "%20" gives 2*16+0 = 32, a space. A '+' is copied
    // as it is.
    const int hi = i + 1 < text.size() ? prompt_hex(text[i + 1]) : -1;
    const int lo = i + 2 < text.size() ? prompt_hex(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) return false;
    out[length++] = static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

}  // namespace

size_t semantic_prompt::command_line(std::string_view options, char* out) {
  size_t length = 0;
  // When `cmdline` is present it decides alone: a malformed value returns 0 without a look at
  // `cmdline_url`.
  if (std::optional<std::string_view> value = option(options, "cmdline")) {
    std::string_view v = *value;
    // The `$'` form is tested first because its opener is two bytes long. An unquoted value is
    // unescaped in the same way as a quoted one.
    const bool dollar = v.size() >= 2 && v.substr(0, 2) == "$'";
    const bool quote = !dollar && !v.empty() && v[0] == '\'';
    if (dollar || quote) {
      const size_t opener = dollar ? 2 : 1;
      // An opener without its closing quote (or alone) gives no command line.
      if (v.size() < opener + 1 || v.back() != '\'') return 0;
      // Both quotes are cut off before unescaping. The size test above keeps a lone opener from
      // serving as its own closing quote. If the last quote was itself escaped, the text now ends
      // in a backslash and prompt_unescape refuses it.
      v = v.substr(opener, v.size() - opener - 1);
    }
    return prompt_unescape(v, out, length) ? length : 0;
  }
  if (std::optional<std::string_view> value = option(options, "cmdline_url")) {
    return prompt_percent_decode(*value, out, length) ? length : 0;
  }
  return 0;
}

std::optional<int32_t> semantic_prompt::exit_code(std::string_view options) {
  std::string_view first = options.substr(0, options.find(';'));
  // from_chars takes a '-' but not a '+'.
  if (!first.empty() && first[0] == '+') first.remove_prefix(1);
  // Only one sign is allowed. "+5" has become "5" and is read, "++5" still starts with '+', and
  // "+-5" is caught by looking back at the first byte of `options`.
  if (first.empty() || first[0] == '+' || (first[0] == '-' && !options.empty() && options[0] == '+')) return std::nullopt;
  int32_t code = 0;
  const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), code);
  // The whole option must be consumed, so "12abc" gives none; a number beyond 32 bits sets the
  // error and gives none too. "1;x=y" gives 1, as `first` stops at the ';'.
  if (error != std::errc() || end != first.data() + first.size()) return std::nullopt;
  return code;
}

bool context_signal::parse(std::string_view payload, Command& out) {
  bool is_end;
  std::string_view rest;
  if (payload.substr(0, 6) == "start=") {
    is_end = false;
    rest = payload.substr(6);
  } else if (payload.substr(0, 4) == "end=") {
    is_end = true;
    rest = payload.substr(4);
  } else {
    // At most ten bytes of an unknown payload are logged, and an empty one is refused silently.
    if (!payload.empty()) stream_log::warn_sequence("osc", "OSC 3008: invalid payload: ", payload.substr(0, 10));
    return false;
  }
  if (rest.empty()) {
    stream_log::warn_sequence("osc", "OSC 3008: no context ID: ", payload);
    return false;
  }
  const size_t semicolon = rest.find(';');
  const std::string_view id = rest.substr(0, semicolon);
  // `rest` can be non-empty while the ID is empty, as in "start=;a=b", so the ID needs its own
  // test.
  if (id.empty() || id.size() > 64) {
    stream_log::warn_value("osc", "OSC 3008: context ID length ", id.size());
    return false;
  }
  for (char c : id) {
    // Plain char may be signed; the conversion keeps the range test and the logged value within 0
    // to 255.
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte > 0x7E) {
      stream_log::warn_value("osc", "OSC 3008: invalid character 0x", byte, true);
      return false;
    }
  }
  out.kind = Kind::context_signal;
  // "start=abc;a=b" gives the ID "abc" and the remainder "a=b", which is passed on unchecked. The
  // same remainder is accepted after "end=".
  out.context = ContextSignal{id, is_end, semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1)};
  return true;
}

}  // namespace terminal::osc::parsers
