// Payload parsers of the clipboard commands: OSC 52, and the splitting of the kitty clipboard
// (OSC 5522) and drag-and-drop (OSC 72) commands, whose protocols read the parts.
#include "terminal/stream/osc_parsers.h"

namespace terminal::osc::parsers {

bool clipboard_operation::parse(std::string_view payload, Command& out) {
  if (payload.empty()) return false;
  uint8_t selection = 'c';
  std::string_view data;
  if (payload[0] == ';') {
    data = payload.substr(1);
  } else {
    // One selection byte, then ';': "cs;..." names two and is refused.
    if (payload.size() < 2 || payload[1] != ';') return false;
    selection = static_cast<uint8_t>(payload[0]);
    data = payload.substr(2);
  }
  out.kind = Kind::clipboard_data;
  out.clipboard = ClipboardData{selection, data};
  return true;
}

namespace {

KittyPayload clipboard_split(std::string_view payload) {
  const size_t semicolon = payload.find(';');
  if (semicolon == std::string_view::npos) return KittyPayload{payload, std::nullopt};
  return KittyPayload{payload.substr(0, semicolon), payload.substr(semicolon + 1)};
}

}  // namespace

bool kitty_clipboard_protocol::parse(std::string_view payload, Command& out) {
  out.kind = Kind::kitty_clipboard;
  out.kitty = clipboard_split(payload);
  return true;
}

bool kitty_dnd_protocol::parse(std::string_view payload, Command& out) {
  out.kind = Kind::kitty_dnd;
  out.kitty = clipboard_split(payload);
  return true;
}

}  // namespace terminal::osc::parsers
