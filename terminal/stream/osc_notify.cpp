// Payload parsers of the remaining commands: OSC 9 and its numbered sub-commands, kitty (OSC 99)
// and rxvt (OSC 777) notifications, iTerm2's OSC 1337, kitty text sizing (OSC 66), pointer
// shapes (OSC 22) and icon names (OSC 1).
#include <algorithm>
#include <array>
#include <string>

#include "terminal/stream/osc_encoding.h"
#include "terminal/stream/osc_parsers.h"
#include "terminal/stream/stream_log.h"

namespace terminal::osc::parsers {
namespace {

// A decimal number that fits `max`; none when empty, not all digits, or larger.
std::optional<uint64_t> notify_number(std::string_view text, uint64_t max) {
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // The test runs before the multiplication, so `v` cannot wrap even when `max` is UINT64_MAX.
    // With `max` 15, "15" reaches v=1, digit=5 and (15-5)/10=1, which passes; "16" gives
    // (15-6)/10=0, and 1 > 0 yields none. `max` must be at least 9, or `max - digit` could wrap.
    if (v > (max - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

// substr clamps its length, so a text shorter than the prefix just compares unequal and callers
// need no size check.
bool notify_starts(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// OSC 9;4;<state>[;<percentage>].
bool notify_progress(std::string_view p, Command& out) {
  // The caller has matched "4;", so the state is the character at index 2, and the size test
  // guards that read. False leaves `out` untouched, and osc9::parse carries on: "4;9" ends up as a
  // plain notification.
  if (p.size() < 3 || p[2] < '0' || p[2] > '4') return false;
  using State = Progress::State;
  const auto state = static_cast<State>(p[2] - '0');
  std::optional<uint8_t> percentage;
  if (state == State::set || state == State::error || state == State::pause) {
    const std::string_view rest = p.substr(3);
    if (!rest.empty() && rest[0] == ';') {
      // The limit is the whole 64-bit range so that a large figure is clamped instead of refused:
      // ";250" gives 100. Text after the ';' that is not a number leaves the percentage absent,
      // even for `set`, which gets 0 only when there is no ';' at all.
      if (std::optional<uint64_t> v = notify_number(rest.substr(1), UINT64_MAX)) {
        percentage = static_cast<uint8_t>(std::min<uint64_t>(*v, 100));
      }
    } else if (state == State::set) {
      percentage = 0;
    }
  }
  out.kind = Kind::progress_report;
  out.progress = Progress{state, percentage};
  return true;
}

bool notify_emulation(std::string_view p, Command& out) {
  // The mode is built apart from `out`, so a false return leaves the command as it was and
  // osc9::parse can go on: "10;7" becomes a plain notification. Bytes after the digit at index 3
  // are not looked at.
  EmulationMode mode;
  if (p.size() == 2) {
    mode = EmulationMode{true, true};
  } else if (p.size() >= 4 && p[2] == ';') {
    switch (p[3]) {
      case '0': mode = EmulationMode{false, false}; break;
      case '1': mode = EmulationMode{true, true}; break;
      case '2': mode = EmulationMode{std::nullopt, false}; break;
      case '3': mode = EmulationMode{std::nullopt, true}; break;
      default: return false;
    }
  } else {
    return false;
  }
  out.kind = Kind::emulation_mode;
  out.emulation = mode;
  return true;
}

bool notify_text(Kind kind, std::string_view text, Command& out) {
  out.kind = kind;
  out.text = text;
  return true;
}

}  // namespace

bool osc9::parse(std::string_view p, Command& out) {
  // The forms are tried in turn, and what none of them accepts falls through to the notification
  // at the end, so this parser returns true for every payload. "10", "11;" and "12" cannot be
  // caught here, because this prefix wants ';' as the second byte.
  if (notify_starts(p, "1;")) {
    // A pause of at most ten seconds; a number that cannot be read is 100 ms.
    const std::optional<uint64_t> ms = notify_number(p.substr(2), UINT16_MAX);
    out.kind = Kind::pause_request;
    // "20000" is capped to 10000, whereas "70000" is over the 16-bit limit given to notify_number
    // and an empty number is none, so both of those give 100.
    out.pause_ms = static_cast<uint16_t>(ms ? std::min<uint64_t>(*ms, 10000) : 100);
    return true;
  }
  if (notify_starts(p, "10") && notify_emulation(p, out)) return true;
  if (notify_starts(p, "11;")) return notify_text(Kind::console_comment, p.substr(3), out);
  // The two characters alone decide; whatever follows them is dropped, and the mark carries no
  // options.
  if (notify_starts(p, "12")) {
    out.kind = Kind::prompt_mark;
    out.prompt = PromptMark{PromptAction::fresh_line_new_prompt, {}};
    return true;
  }
  if (notify_starts(p, "2;")) return notify_text(Kind::message_box, p.substr(2), out);
  if (notify_starts(p, "3;")) {
    out.kind = Kind::tab_title;
    // With nothing after "3;" `tab_title` is not assigned, and the command carries only its kind.
    if (p.size() > 2) out.tab_title = p.substr(2);
    return true;
  }
  if (notify_starts(p, "4;") && notify_progress(p, out)) return true;
  if (notify_starts(p, "5")) {
    out.kind = Kind::wait_for_input;
    return true;
  }
  if (notify_starts(p, "6;")) return notify_text(Kind::gui_macro, p.substr(2), out);
  if (notify_starts(p, "7;")) return notify_text(Kind::run_process, p.substr(2), out);
  if (notify_starts(p, "8;")) return notify_text(Kind::print_env_var, p.substr(2), out);
  if (notify_starts(p, "9;")) return notify_text(Kind::working_directory, p.substr(2), out);
  // Everything else, an empty payload included, is a plain notification.
  out.kind = Kind::desktop_notification;
  out.notification = Notification{{}, p};
  return true;
}

bool rxvt_extension::parse(std::string_view p, Command& out) {
  const size_t semicolon = p.find(';');
  if (semicolon == std::string_view::npos) return false;
  if (p.substr(0, semicolon) != "notify") {
    stream_log::warn_sequence("osc", "unknown rxvt extension: ", p.substr(0, semicolon));
    return false;
  }
  // Only the first ';' of the remainder splits, so a body may hold more of them:
  // "notify;Build;done; 3 warnings" has the title "Build" and the body "done; 3 warnings". An
  // empty title or body is accepted, but the second ';' is required.
  const std::string_view rest = p.substr(semicolon + 1);
  const size_t title_end = rest.find(';');
  if (title_end == std::string_view::npos) {
    stream_log::write(stream_log::Level::warn, "osc", "rxvt notify extension is missing the title");
    return false;
  }
  out.kind = Kind::desktop_notification;
  out.notification = Notification{rest.substr(0, title_end), rest.substr(title_end + 1)};
  return true;
}

namespace {

// The bytes a kitty notification's encoding value may hold.
bool notify_is_metadata_byte(char c) {
  // This set is wider than the value alphabet of kitty_metadata, so replacing the scan below with
  // ValueIterator would change which `e` fields count.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-_+./,(){}[]*&^%$#@!`~=?").find(c) != std::string_view::npos;
}

// The value of the first `e` field whose value is made of metadata bytes.
std::optional<std::string_view> notify_encoding(std::string_view metadata) {
  for (;;) {
    const size_t colon = metadata.find(':');
    const std::string_view field = metadata.substr(0, colon);
    const size_t equals = field.find('=');
    if (equals != std::string_view::npos && kitty_metadata::trim(field.substr(0, equals)) == "e") {
      const std::string_view value = kitty_metadata::trim(field.substr(equals + 1));
      bool clean = true;
      // An empty value has no byte to fail on, so "e=" is returned as an empty text and ends the
      // search. A value with a byte outside the set, such as an inner blank, is passed over and a
      // later `e` field may still count.
      for (char c : value) clean = clean && notify_is_metadata_byte(c);
      if (clean) return value;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    metadata.remove_prefix(colon + 1);
  }
}

}  // namespace

bool kitty_desktop_notification::parse(std::string_view p, Command& out) {
  const size_t semicolon = p.find(';');
  if (semicolon == std::string_view::npos) {
    stream_log::write(stream_log::Level::warn, "osc", "kitty notification without a payload");
    return false;
  }
  const std::string_view metadata = p.substr(0, semicolon);
  const std::string_view payload = p.substr(semicolon + 1);
  // Base64 payloads (e=1) may be longer: they encode at most as much text.
  const size_t max = notify_encoding(metadata) == "1" ? 4096 : 2048;
  // Without a usable `e` field the optional compares unequal to "1", which selects the limit of
  // 2048. The length is tested first, so the UTF-8 scan below only runs over payloads within the
  // limit.
  if (payload.size() > max) {
    stream_log::warn_value("osc", "kitty notification payload too long, max=" + std::to_string(max) + " size=",
                           payload.size());
    return false;
  }
  if (!encoding::isSafeUtf8(payload)) {
    stream_log::write(stream_log::Level::warn, "osc", "kitty notification payload is not safe UTF-8");
    return false;
  }
  out.kind = Kind::kitty_notification;
  out.kitty = KittyPayload{metadata, payload};
  return true;
}

namespace {

// The keys of OSC 1337, in the order of their numbers.
constexpr std::array<std::string_view, 36> iterm2_keys = {
    "AddAnnotation", "AddHiddenAnnotation", "Block", "Button", "ClearCapturedOutput", "ClearScrollback", "Copy",
    "CopyToClipboard", "CurrentDir", "CursorShape", "Custom", "Disinter", "EndCopy", "File", "FileEnd", "FilePart",
    "HighlightCursorLine", "MultipartFile", "OpenURL", "PopKeyLabels", "PushKeyLabels", "RemoteHost",
    "ReportCellSize", "ReportVariable", "RequestAttention", "RequestUpload", "SetBackgroundImageFile",
    "SetBadgeFormat", "SetColors", "SetKeyLabel", "SetMark", "SetProfile", "SetUserVar",
    "ShellIntegrationVersion", "StealFocus", "UnicodeVersion",
};

// Folds ASCII letters only, whatever the locale: adding 32 turns 'A' (65) into 'a' (97). Other
// bytes must be equal as they stand.
bool iterm2_same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool iterm2::parse(std::string_view p, Command& out) {
  const size_t equals = p.find('=');
  // Without '=' the position is npos, which makes the whole payload the key. Only the first '='
  // splits, so base64 padding stays in the value: "Copy=:aGk=" gives ":aGk=".
  const std::string_view key = p.substr(0, equals);
  const std::string_view value = equals == std::string_view::npos ? std::string_view{} : p.substr(equals + 1);
  std::optional<std::string_view> known;
  // The bounds are the lengths of the shortest keys ("Copy", "File") and the longest
  // ("ShellIntegrationVersion"). A new key outside them would not match until they are widened.
  if (key.size() >= 4 && key.size() <= 23) {
    for (std::string_view k : iterm2_keys) {
      // `known` takes the table's spelling and not the payload's, so the exact comparisons below
      // also work for "copy" or "COPY".
      if (iterm2_same(key, k)) known = k;
    }
  }
  if (!known) {
    stream_log::warn_sequence("osc", "unknown iTerm2 OSC key: ", key);
    return false;
  }
  if (*known == "Copy") {
    // ":?" would read the clipboard, which this form does not offer.
    if (value.empty() || value[0] != ':' || value == ":" || value == ":?") return false;
    out.kind = Kind::clipboard_data;
    // The leading ':' is cut off and the rest is handed on still encoded; nothing here checks that
    // it is base64.
    out.clipboard = ClipboardData{'c', value.substr(1)};
    return true;
  }
  if (*known == "CurrentDir") {
    if (value.empty()) return false;
    out.kind = Kind::working_directory;
    out.text = value;
    return true;
  }
  // The other keys are understood and ignored.
  return false;
}

bool kitty_text_sizing::parse(std::string_view p, Command& out) {
  const size_t semicolon = p.find(';');
  if (semicolon == std::string_view::npos) {
    stream_log::write(stream_log::Level::warn, "osc", "text sizing without text");
    return false;
  }
  std::string_view metadata = p.substr(0, semicolon);
  const std::string_view text = p.substr(semicolon + 1);
  if (text.size() > 4096) {
    stream_log::warn_value("osc", "text sizing text too long size=", text.size());
    return false;
  }
  if (!encoding::isSafeUtf8(text)) {
    stream_log::write(stream_log::Level::warn, "osc", "text sizing text is not safe UTF-8");
    return false;
  }
  TextSizing sizing;
  sizing.text = text;
  while (!metadata.empty()) {
    const size_t colon = metadata.find(':');
    const std::string_view field = metadata.substr(0, colon);
    // Moving on before the field is judged lets `continue` go straight to the next one. A trailing
    // ':' leaves nothing and ends the loop, while an empty field between two colons is warned
    // about.
    metadata = colon == std::string_view::npos ? std::string_view{} : metadata.substr(colon + 1);
    // The key is one byte directly followed by '=', with no trimming of blanks. 15 is the largest
    // bound of the keys below and keeps the later narrowing to uint8_t exact: "s=16" fails here,
    // while "s=9" passes and is refused by the range 1 to 7.
    const std::optional<uint64_t> v = field.size() >= 3 && field[1] == '=' ? notify_number(field.substr(2), 15) : std::nullopt;
    if (!v) {
      stream_log::warn_sequence("osc", "invalid text sizing field: ", field);
      continue;
    }
    const auto value = static_cast<uint8_t>(*v);
    auto set = [&](uint8_t& slot, uint8_t low, uint8_t high) {
      // A refused value leaves the slot as it was, so "s=2:s=9" ends with scale 2. Bad fields are
      // logged but do not fail the command.
      if (value >= low && value <= high) {
        slot = value;
      } else {
        stream_log::warn_sequence("osc", "invalid text sizing value: ", field);
      }
    };
    switch (field[0]) {
      case 's': set(sizing.scale, 1, 7); break;
      case 'w': set(sizing.width, 0, 7); break;
      case 'n': set(sizing.numerator, 0, 15); break;
      case 'd': set(sizing.denominator, 0, 15); break;
      case 'v': set(sizing.vertical, 0, 2); break;
      case 'h': set(sizing.horizontal, 0, 2); break;
      default: stream_log::warn_sequence("osc", "unknown text sizing key: ", field); break;
    }
  }
  out.kind = Kind::text_sizing;
  out.sizing = sizing;
  return true;
}

bool mouse_shape::parse(std::string_view p, Command& out) {
  // The name is passed on unchecked, and an empty one still makes a command.
  out.kind = Kind::pointer_shape;
  out.text = p;
  return true;
}

bool change_window_icon::parse(std::string_view p, Command& out) {
  out.kind = Kind::icon_change;
  out.text = p;
  return true;
}

}  // namespace terminal::osc::parsers
