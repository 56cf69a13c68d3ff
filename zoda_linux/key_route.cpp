/*
 * Picks one of two routes for a key press from its text, its modifiers and the window's state,
 * then runs the steps until one answers true.
 */
#include "zoda_linux/key_route.h"

namespace zoda_linux::key_route {

bool is_printable(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as below 0x20.
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return false;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return false;
  }
  return true;
}

bool press_key(const zoda::Keystroke& keystroke, bool is_held, KeyPressSteps& steps) {
  const zoda::Modifiers& m = keystroke.modifiers;
  // Alt and Shift are left out: text typed with them can still reach the input method first.
  bool command_held = m.control || m.platform || m.function;
  bool input_method_first = false;
  if (steps.composing()) {
    input_method_first = true;
  } else if (keystroke.key_char && !command_held) {
    // Enter carries "\n" (0x0a), so it fails here and goes to the bindings first.
    input_method_first = is_printable(*keystroke.key_char) && steps.input_method_active() &&
                         steps.prefers_input_method();
  } else {
    input_method_first = !keystroke.key_char && !command_held;
  }

  if (input_method_first) return steps.input_method() || steps.dispatch();
  if (steps.dispatch()) return true;
  if (is_held && keystroke.key_char && steps.insert_held()) return true;
  return steps.input_method();
}

}  // namespace zoda_linux::key_route
