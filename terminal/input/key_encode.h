#pragma once
// The key encoder: one key event to the bytes a program in the terminal expects, either in the
// legacy xterm encodings or in the kitty keyboard protocol, as the terminal's modes and flags
// ask. Pure: it allocates nothing and changes nothing.
#include <cstddef>
#include <cstdint>

#include "terminal/input/key.h"

namespace terminal {
struct Terminal;
}

namespace terminal::input::key_encode {

// Which alt key counts as alt (the other one types characters).
enum class OptionAsAlt : uint32_t { none = 0, both = 1, left = 2, right = 3 };

// The kitty keyboard protocol's flags.
namespace kitty_flag {
inline constexpr uint8_t disambiguate = 1;
inline constexpr uint8_t report_events = 2;
inline constexpr uint8_t report_alternates = 4;
inline constexpr uint8_t report_all = 8;
inline constexpr uint8_t report_associated = 16;
inline constexpr uint8_t all = 31;
}  // namespace kitty_flag

struct Options {
  bool cursor_keys_application = false;        // DEC mode 1
  bool keypad_application = false;             // DEC mode 66
  bool keypad_application_suppressed = false;  // DEC mode 1035: mode 66 has no effect
  bool alt_escape_prefix = false;              // DEC mode 1036
  bool modify_other_keys_2 = false;            // xterm modifyOtherKeys state 2
  uint8_t kitty_flags = 0;                     // 0: the legacy encoding
  OptionAsAlt option_as_alt = OptionAsAlt::none;
  bool backarrow_backspace = false;  // DEC mode 67: backspace sends BS

  // The options the terminal's modes and flags ask for now; `option_as_alt` is none, for the
  // caller to set from its own setting.
  static Options from_terminal(const Terminal& terminal);

  bool alt_counts(Mods mods) const;
  bool keypad_is_application() const { return keypad_application && !keypad_application_suppressed; }
};

// Writes the encoding of `event` into `out` (which may be null) as far as `capacity` allows and
// returns its full length: a result above `capacity` means it did not fit and `out` holds a
// prefix. 0: the event encodes to nothing.
size_t encode(const KeyEvent& event, const Options& options, uint8_t* out, size_t capacity);

}  // namespace terminal::input::key_encode
