// The text fields' default key bindings, all in the context "Input" (which the code editor's
// "Input mode=editor" still matches).
//
// The key table is kept as written with the command modifier (59 rows); Linux installs its own
// variant of it: the text-editing chords on Ctrl, Alt left free for the window manager and the
// application, no Emacs-style or command-arrow duplicates of Home, End and the word keys, and no
// character palette (X11 has none).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zoda/keymap/action.h"

#include "zoda/fwd.h"

namespace zoda::keymap::binding {
class KeyBinding;
}

namespace dedo_rive::input::state {

inline constexpr std::string_view kInputContext = "Input";

// One row of the key table: the keystroke, the registered name of its action, and the action
// itself (Enter with its flags).
struct KeyMapRow {
  std::string_view keystroke;
  std::string_view action;
  zoda::BoxedAction (*make)();
};

// The 59 rows, in order.
std::span<const KeyMapRow> key_table();

// One binding of the Linux variant: a row of the key table (numbered from 1) and the keystroke
// Linux binds its action to. A row may be bound twice (Copy also on ctrl-insert).
struct LinuxKey {
  uint8_t row;
  std::string_view keystroke;
};
std::span<const LinuxKey> linux_key_map();

// The bindings `init` installs, in order.
std::vector<zoda::keymap::binding::KeyBinding> default_bindings();

// Adds the default bindings to the application's key map in one call. The kit's start-up calls
// it once.
void init(zoda::App& cx);

}  // namespace dedo_rive::input::state
