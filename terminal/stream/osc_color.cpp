// Payload parsers of the colour commands. Xterm's forms stop at the first malformed part and
// keep the requests before it; the kitty form skips malformed items one by one.
#include <string>

#include "terminal/stream/osc_parsers.h"
#include "terminal/stream/stream_log.h"

namespace terminal::osc {

// The table follows the declaration order of KittyColorName, because the enumerator itself is the
// index. There is no bounds check, so a new enumerator needs its string at the same position.
const char* kitty_color_name(KittyColorName name) {
  static constexpr const char* names[] = {
      "foreground", "background", "selection_foreground", "selection_background", "cursor", "cursor_text",
      "visual_bell", "second_transparent_background",
  };
  return names[static_cast<size_t>(name)];
}

namespace {

// The pieces between ';', empty ones skipped.
struct ColorTokens {
  std::string_view rest;

  // Consumes `rest` from the front, so each piece is handed out once. For "1;;?" it yields "1",
  // then "?", then nullopt.
  std::optional<std::string_view> next() {
    while (!rest.empty()) {
      const size_t semicolon = rest.find(';');
      const std::string_view token = rest.substr(0, semicolon);
      // A ';' at the very end makes semicolon + 1 equal to the size, for which substr returns an
      // empty view and does not throw.
      rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
      if (!token.empty()) return token;
    }
    return std::nullopt;
  }
};

// A decimal number of at most `max`, or none.
std::optional<uint16_t> color_number(std::string_view text, uint16_t max) {
  if (text.empty()) return std::nullopt;
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
    // Checking after each digit keeps v small: it is at most 65535 before the multiplication, so a
    // long digit string cannot overflow 32 bits. Leading zeros are accepted, so "007" gives 7.
    if (v > max) return std::nullopt;
  }
  return static_cast<uint16_t>(v);
}

// OSC 4 indices name the palette below 256 and the special colours 0 to 4 from 256 to 260.
std::optional<ColorTarget> color_palette_target(std::string_view token, bool special_only) {
  // The bound 511 is wider than the targets: 261 to 511 pass here and are refused by the last
  // return.
  const std::optional<uint16_t> index = color_number(token, 511);
  if (!index) return std::nullopt;
  if (special_only) {
    if (*index > 4) return std::nullopt;
    return ColorTarget{ColorTarget::Kind::special, static_cast<uint8_t>(*index)};
  }
  if (*index < 256) return ColorTarget{ColorTarget::Kind::palette, static_cast<uint8_t>(*index)};
  // 256 is subtracted so both commands store the same index: 257 in OSC 4 and 1 in OSC 5 both
  // become special colour 1.
  if (*index <= 260) return ColorTarget{ColorTarget::Kind::special, static_cast<uint8_t>(*index - 256)};
  return std::nullopt;
}

// A value token: "?" asks, anything else must be a colour.
std::optional<ColorRequest> color_value(std::string_view value, ColorTarget target) {
  if (value == "?") return ColorRequest{ColorRequest::Kind::query, target, {}};
  auto rgb = terminal::color::RGB::parse(value);
  if (!rgb) return std::nullopt;
  return ColorRequest{ColorRequest::Kind::set, target, *rgb};
}

// OSC 4 and OSC 5: index and value pairs.
bool color_pairs(std::string_view payload, bool special_only, RequestList<ColorRequest>& out) {
  ColorTokens tokens{payload};
  // Returns false only when a push fails. Malformed input ends the loop with true, so earlier
  // requests stand: "1;?;300;?" keeps the query for palette entry 1 and stops at 300.
  while (std::optional<std::string_view> index = tokens.next()) {
    const std::optional<ColorTarget> target = color_palette_target(*index, special_only);
    if (!target) return true;
    const std::optional<std::string_view> value = tokens.next();
    if (!value) return true;
    const std::optional<ColorRequest> request = color_value(*value, *target);
    if (!request) return true;
    if (!out.push(*request)) return false;
  }
  return true;
}

// OSC 104 and OSC 105: the listed entries, or all of them when none is valid.
bool color_resets(std::string_view payload, bool special_only, RequestList<ColorRequest>& out) {
  ColorTokens tokens{payload};
  while (std::optional<std::string_view> token = tokens.next()) {
    const std::optional<ColorTarget> target = color_palette_target(*token, special_only);
    // An invalid token is passed over and does not end the list: "1;x;2" resets entries 1 and 2.
    if (target && !out.push(ColorRequest{ColorRequest::Kind::reset, *target, {}})) return false;
  }
  // The emptiness of `out` is what says that no token was valid, so the caller must pass in an
  // empty list.
  if (!out.empty()) return true;
  return out.push(ColorRequest{special_only ? ColorRequest::Kind::reset_special : ColorRequest::Kind::reset_palette, {}, {}});
}

}  // namespace

// Each token applies to the next colour number, beginning at `first`: OSC 10 with "?;?" queries 10
// and then 11. Tokens left over after 19 are ignored. As in the pair parser, false means only that
// memory ran out.
bool parsers::color::parseGetSetDynamicColor(uint8_t first, std::string_view payload, RequestList<ColorRequest>& out) {
  ColorTokens tokens{payload};
  for (uint8_t number = first; number <= 19; ++number) {
    // Empty pieces are skipped by the tokenizer and do not advance the number, so ";?" after OSC
    // 10 queries 10, not 11.
    const std::optional<std::string_view> token = tokens.next();
    if (!token) return true;
    const std::optional<ColorRequest> request = color_value(*token, ColorTarget{ColorTarget::Kind::dynamic, number});
    if (!request) return true;
    if (!out.push(*request)) return false;
  }
  return true;
}

// Picks the form by command number and always leaves a color_operation behind, possibly with no
// requests, so a consumer must cope with an empty list.
void parsers::color::parse(uint16_t number, std::string_view payload, Command& out) {
  out.kind = Kind::color_operation;
  out.color.source = number;
  RequestList<ColorRequest>& requests = out.color.requests;
  bool ok = true;
  if (number == 4) {
    ok = color_pairs(payload, false, requests);
  } else if (number == 5) {
    ok = color_pairs(payload, true, requests);
  } else if (number >= 10 && number <= 19) {
    ok = parseGetSetDynamicColor(static_cast<uint8_t>(number), payload, requests);
  } else if (number == 104) {
    ok = color_resets(payload, false, requests);
  } else if (number == 105) {
    ok = color_resets(payload, true, requests);
  } else if (number >= 110 && number <= 119) {
    // Only a bare reset: an empty payload or nothing but ';'.
    if (payload.find_first_not_of(';') == std::string_view::npos) {
      // The dynamic target is the number of the matching set command: 110 resets 10 and 119 resets
      // 19.
      ok = requests.push(ColorRequest{ColorRequest::Kind::reset,
                                      ColorTarget{ColorTarget::Kind::dynamic, static_cast<uint8_t>(number - 100)},
                                      {}});
    }
  }
  // Reached only when a push failed. The requests already stored are dropped too, so a command cut
  // short by lack of memory is not applied in part.
  if (!ok) {
    requests.clear();
    stream_log::warn_value("osc", "failed to parse OSC color request err=OutOfMemory state=", number);
  }
}

namespace {

// Tries the names first, then a palette index from 0 to 255. The match is exact, so a key with a
// space around it is unknown.
std::optional<KittyColorKey> kitty_color_key(std::string_view key) {
  // The shortest name, "cursor", has 6 characters and the longest,
  // "second_transparent_background", has 29. Other lengths skip the comparisons; a name outside
  // this range would need new bounds.
  if (key.size() >= 6 && key.size() <= 29) {
    for (uint8_t i = 0; i <= static_cast<uint8_t>(KittyColorName::second_transparent_background); ++i) {
      const auto name = static_cast<KittyColorName>(i);
      if (key == kitty_color_name(name)) return KittyColorKey{false, 0, name};
    }
  }
  if (const std::optional<uint16_t> index = color_number(key, 255)) {
    // For an index key the name is only a filler, so readers must test is_index first.
    return KittyColorKey{true, static_cast<uint8_t>(*index), KittyColorName::foreground};
  }
  return std::nullopt;
}

std::string_view kitty_color_trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

// Handles one "key=value" item per pass and returns false only when the request limit is exceeded.
// An empty payload still makes one pass, which logs the empty key and yields a command without
// requests.
bool parsers::kitty_color::parse(std::string_view payload, Command& out) {
  RequestList<KittyColorRequest>& requests = out.kitty_color;
  for (;;) {
    const size_t semicolon = payload.find(';');
    const std::string_view item = payload.substr(0, semicolon);
    // Counts stored requests, not items, so skipped keys use up nothing. Once 526 are stored, one
    // further item of whatever content drops the command, before `kind` is set.
    if (requests.size() >= kitty_color_max_requests) {
      stream_log::write(stream_log::Level::warn, "osc", "exceeded limit for number of keys in kitty color protocol, ignoring");
      requests.clear();
      return false;
    }
    const size_t equals = item.find('=');
    const std::string_view key = item.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view{} : kitty_color_trim(item.substr(equals + 1));
    std::optional<KittyColorKey> parsed_key;
    if (key.empty()) {
      stream_log::write(stream_log::Level::warn, "osc", "zero length key in kitty color protocol");
    } else if (!(parsed_key = kitty_color_key(key))) {
      stream_log::warn_sequence("osc", "unknown key in kitty color protocol: ", key);
    }
    if (parsed_key) {
      std::optional<KittyColorRequest> request;
      // A key without '=' and a key with nothing but spaces after it both arrive here as empty, so
      // "cursor" and "cursor=" are the same reset.
      if (value.empty()) {
        request = KittyColorRequest{KittyColorRequest::Kind::reset, *parsed_key, {}};
      } else if (value == "?") {
        request = KittyColorRequest{KittyColorRequest::Kind::query, *parsed_key, {}};
      } else if (auto rgb = terminal::color::RGB::parse(value)) {
        request = KittyColorRequest{KittyColorRequest::Kind::set, *parsed_key, *rgb};
      } else {
        stream_log::warn_sequence("osc", "invalid color in kitty color protocol: ", value);
      }
      // Unlike the xterm forms, a failed push loses this one request, and the loop goes on with
      // the earlier ones kept.
      if (request && !requests.push(*request)) {
        stream_log::write(stream_log::Level::warn, "osc", "out of memory adding a kitty color request");
      }
    }
    if (semicolon == std::string_view::npos) break;
    payload.remove_prefix(semicolon + 1);
  }
  out.kind = Kind::kitty_color_request;
  return true;
}

}  // namespace terminal::osc
