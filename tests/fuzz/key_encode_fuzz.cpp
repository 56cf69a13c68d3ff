// The key encoder on arbitrary events and options: it must never crash or write past its
// buffer, and a buffer that is too small must report the same length as one with room, its
// bytes a prefix of the full sequence.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "terminal/input/key_encode.h"

namespace {

void key_fuzz_expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "key encoder: %s\n", what);
  std::abort();
}

}  // namespace

// Input: 11 bytes of options and event fields, then the event's text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 11) return 0;
  using terminal::input::key_encode::OptionAsAlt;
  terminal::input::key_encode::Options o;
  o.cursor_keys_application = data[0] & 1;
  o.keypad_application = data[0] & 2;
  o.keypad_application_suppressed = data[0] & 4;
  o.alt_escape_prefix = data[0] & 8;
  o.modify_other_keys_2 = data[0] & 16;
  o.backarrow_backspace = data[0] & 32;
  o.kitty_flags = data[1] & 31;
  o.option_as_alt = static_cast<OptionAsAlt>(data[1] >> 5);  // 4 to 7 lie outside the table

  terminal::input::KeyEvent e;
  e.action = static_cast<terminal::input::Action>(data[2] & 3);
  e.composing = data[2] & 4;
  e.key = static_cast<terminal::input::Key>(data[3]);  // 176 and above lie outside the table
  e.mods.bits = static_cast<uint16_t>(data[4] | data[5] << 8);
  e.consumed_mods.bits = static_cast<uint16_t>(data[6] | data[7] << 8);
  e.unshifted_codepoint = static_cast<uint32_t>(data[8] | data[9] << 8 | (data[10] & 0x3F) << 16);
  // The text in a buffer of its own size, so reading past it is caught.
  std::vector<char> text(data + 11, data + size);
  e.text = std::string_view(text.data(), text.size());

  const size_t full = terminal::input::key_encode::encode(e, o, nullptr, 0);
  std::vector<uint8_t> room(full);
  key_fuzz_expect(terminal::input::key_encode::encode(e, o, room.data(), room.size()) == full,
                  "the length with room differs from the measured one");
  if (full > 0) {
    const size_t cut = data[0] % full;
    std::vector<uint8_t> small(cut);
    key_fuzz_expect(terminal::input::key_encode::encode(e, o, small.data(), cut) == full,
                    "a short buffer reports another length");
    key_fuzz_expect(cut == 0 || std::memcmp(small.data(), room.data(), cut) == 0,
                    "a short buffer holds other bytes");
  }
  return 0;
}
