#pragma once
// The metadata of a kitty drag-and-drop command (OSC 72): pairs separated by ':', each a
// one-character key, '=' and a non-empty value. Any other key, an empty value, a character
// the key does not allow or a stray separator makes the whole command one to ignore.
#include <optional>
#include <string_view>

#include "terminal/screen/kitty/dnd_drop.h"

namespace terminal::kitty {

// The keys, a key given twice keeping its last value; none when the text is malformed. One
// ':' at the very end is accepted.
std::optional<DndKeys> parse_dnd_metadata(std::string_view text);

}  // namespace terminal::kitty
