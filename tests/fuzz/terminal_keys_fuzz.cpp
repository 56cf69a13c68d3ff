// Key presses as bytes for arbitrary key events under arbitrary keyboard modes: the first bytes
// choose the modifiers, the Alt side and the key (a known name or raw text), the rest is the
// program output that set the modes and the key's text. Never a crash.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/terminal/input_keys.h"
#include "src/vt/vt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static constexpr std::array<std::string_view, 24> names = {
      "a", "i", "[", "m", "-", "_", "!", "~", "enter", "escape", "space", "tab", "backspace", "up",
      "f1", "f12", "f13", "f+5", "f256", "shift", "", "é", "pageup", "delete"};
  const uint8_t mods = data[0], pick = data[1], split = data[2];
  std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const size_t cut = std::min<size_t>(split, rest.size());
  zoda::Keystroke key;
  key.modifiers = {.control = bool(mods & 1), .alt = bool(mods & 2), .shift = bool(mods & 4),
                   .platform = bool(mods & 8), .function = bool(mods & 16)};
  if (mods & 32) key.alt_side = (mods & 64) ? zoda::platform::keystroke::AltSide::Right
                                            : zoda::platform::keystroke::AltSide::Left;
  key.key = pick < names.size() ? std::string(names[pick]) : std::string(rest.substr(0, cut % 8));
  if (mods & 128) key.key_char = std::string(rest.substr(0, cut));
  static mirvo_app::vt::Vt emulator(20, 4);
  emulator.write(rest.substr(cut));
  (void)mirvo_app::terminal::key_bytes(emulator, key);
  // Leave the modes as a fresh input finds them.
  emulator.write("\x1b" "c\x1b[?9001l");
  return 0;
}
