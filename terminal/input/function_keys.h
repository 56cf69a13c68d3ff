#pragma once
// The legacy (xterm) sequences of the function keys: cursor and editing keys, F1 to F25, the
// numeric keypad, escape, enter, tab and backspace, each with the modifier parameter
// 1 + shift 1 + alt 2 + ctrl 4 + super 8.
#include <cstdint>

#include "terminal/input/key.h"
#include "terminal/input/key_encode.h"
#include "terminal/input/writer.h"

namespace terminal::input::function_keys {

// Whether the key has legacy sequences; every such key has one for any modifiers and modes.
bool has_sequence(Key key);

// Writes the key's sequence for the shift, ctrl, alt and super bits in `mods` under the cursor,
// keypad, modifyOtherKeys and backarrow settings of `options`. Keys without sequences write
// nothing.
void write(Key key, uint16_t mods, const key_encode::Options& options, Writer& out);

}  // namespace terminal::input::function_keys
