// The Win32 input mode of Windows consoles, as programs reached through a terminal may ask for it
// (CSI ? 9001 h on, CSI ? 9001 l off): tracked per terminal from its output, and the encoding of
// Enter while it is on.
#pragma once

#include <string>
#include <string_view>

namespace mirvo_app::win32_keys {

struct Win32Input {
  // The last bytes of the output so far: a switch split between two chunks is still seen.
  std::string carry;  // at most 7 bytes, one less than a switch sequence
  bool mode = false;

  // Follows one chunk of the terminal's output.
  void watch(std::string_view chunk);
};

// Key down and key up records of Enter: ESC [ Vk;Sc;Uc;Kd;Cs;Rc _ each.
std::string enter(bool shift, bool ctrl, bool alt);

}  // namespace mirvo_app::win32_keys
